// The visual set and the folder-listing style: applied before the first
// paint, changed by the header buttons, kept in the storage.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado } = require("./apoio/pagina");

const ESCURO = "rgb(4, 10, 6)";
const CLARO = "rgb(245, 246, 244)";

test("as escolhas guardadas já valem no primeiro quadro", async (t) => {
  const casos = [
    { guardado: {}, visual: "matrix", modo: "blocos", fundo: ESCURO },
    { guardado: { "quorvel.visual": "claro" }, visual: "claro", modo: "blocos", fundo: CLARO },
    {
      guardado: { "quorvel.modo_pastas": "arvore" },
      visual: "matrix",
      modo: "arvore",
      fundo: ESCURO,
    },
    {
      guardado: { "quorvel.visual": "azul", "quorvel.modo_pastas": "lista" },
      visual: "matrix",
      modo: "blocos",
      fundo: ESCURO,
    },
    {
      guardado: { "quorvel.visual": "claro" },
      quebrado: true,
      visual: "matrix",
      modo: "blocos",
      fundo: ESCURO,
    },
  ];
  for (const caso of casos) {
    await t.test(JSON.stringify(caso), async (t) => {
      const p = await abrir(t, { guardado: caso.guardado, armazenamentoQuebrado: caso.quebrado });
      await p.page.waitForFunction(() => window.__primeiroQuadro);
      assert.deepEqual(await p.page.evaluate(() => window.__primeiroQuadro), {
        noCorpo: { visual: caso.visual, modo: caso.modo },
        visual: caso.visual,
        modo: caso.modo,
        fundo: caso.fundo,
      });
      // The buttons, parsed after the choice was made, show it pressed.
      const pressionados = await p.page.evaluate(() =>
        [...document.querySelectorAll("[data-visual-set], [data-modo-set]")]
          .filter((b) => b.getAttribute("aria-pressed") === "true")
          .map((b) => b.dataset.visualSet || b.dataset.modoSet),
      );
      assert.deepEqual(pressionados, [caso.visual, caso.modo]);
    });
  }
});

test("os botões do cabeçalho trocam o conjunto visual e o jeito de listar", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  await p.page.evaluate(() => {
    window.__modoMudou = 0;
    document.addEventListener("modo-mudou", () => window.__modoMudou++);
  });
  const situacao = () =>
    p.page.evaluate(() => ({
      visual: document.documentElement.dataset.visual,
      modo: document.documentElement.dataset.modo,
      fundo: getComputedStyle(document.body).backgroundColor,
      guardados: [
        localStorage.getItem("quorvel.visual"),
        localStorage.getItem("quorvel.modo_pastas"),
      ],
      eventos: window.__modoMudou,
      pressionados: [
        ...document.querySelectorAll(
          "[aria-pressed=true][data-visual-set], [aria-pressed=true][data-modo-set]",
        ),
      ].map((b) => b.dataset.visualSet || b.dataset.modoSet),
    }));

  // A click on the icon inside the button counts as one on the button; a
  // change of set fires no event.
  await p.$("[data-visual-set=claro] svg").click();
  assert.deepEqual(await situacao(), {
    visual: "claro",
    modo: "blocos",
    fundo: CLARO,
    guardados: ["claro", null],
    eventos: 0,
    pressionados: ["claro", "blocos"],
  });

  // The listing style fires "modo-mudou" on every click, also on the pressed button.
  await p.$("[data-modo-set=arvore]").click();
  await p.$("[data-modo-set=arvore] svg").click();
  assert.deepEqual(await situacao(), {
    visual: "claro",
    modo: "arvore",
    fundo: CLARO,
    guardados: ["claro", "arvore"],
    eventos: 2,
    pressionados: ["claro", "arvore"],
  });
  assert.equal(await p.foco(), "pedido");

  // In the narrow window the header's buttons show their icons only, named by
  // their tooltips, and the whole row fits, in both languages.
  for (const idioma of ["pt", "en"]) {
    await p.page.evaluate((i) => definirIdioma(i), idioma);
    const r = await p.page.evaluate(() => ({
      rotulos: [...document.querySelectorAll(".tema button span")].map(
        (s) => getComputedStyle(s).display !== "none",
      ),
      nomes: [...document.querySelectorAll(".tema button")].map((b) => b.title),
      cabe:
        document.querySelector("nav.cab").scrollWidth <=
        document.querySelector("nav.cab").clientWidth,
    }));
    assert.deepEqual(r, {
      rotulos: [false, false, false, false],
      nomes:
        idioma === "pt"
          ? ["Matrix", "Claro", "Blocos", "Árvore"]
          : ["Matrix", "Light", "Blocks", "Tree"],
      cabe: true,
    });
  }
});
