// Deep in the tree a row has room for a score of letters, and names that
// begin alike read differently there all the same: a name too long for its
// row takes a second line, inside its row, and only past that line is it cut.
// The meta after a name shows whole or not at all, a row of two lines that
// the arrows reach stands whole in view, and the row with the focus shows its
// whole name.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrirNoManual } = require("./apoio/manual");
const { linhasDeItem } = require("./apoio/arvore");

const d = "2024-10-12T10:00:00Z";
// Pairs that share their first 25 characters and more; names that leave
// room for their meta, and names that fit alone but not with it.
const PARES = [
  ["Horta em apartamento — varanda sul", "Horta em apartamento — varanda norte"],
  ["Adubação orgânica caseira — húmus", "Adubação orgânica caseira — esterco"],
];
const CURTOS = ["Podar", "Regar"];
const MEDIOS = ["Adubo caseiro", "Sementes e mudas"];
// Enough rows after them that the tree scrolls.
const OUTROS = Array.from({ length: 40 }, (_, k) => `Tomate cereja, muda número ${k}`);

const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Casa" },
    { id: 2, pai: 1, nome: "Varanda" },
    { id: 3, pai: 2, nome: "Plantas" },
  ],
  itens: [...PARES.flat(), ...CURTOS, ...MEDIOS, ...OUTROS].map((nome, k) =>
    k % 2
      ? { id: "n" + k, t: "nota", nome, d, pasta: 3 }
      : { id: "l" + k, t: "link", nome, url: `https://h${k}.exemplo/`, pasta: 3 },
  ),
  max_niveis: 3,
};

test("na árvore funda, nomes que começam iguais se leem diferentes, em duas linhas que a linha acompanha", async (t) => {
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const p = await abrirNoManual(t, {
        arvore: ARVORE,
        guardado: { "quorvel.visual": visual, "quorvel.modo_pastas": "arvore" },
      });
      await p.page.waitForSelector(".px-arvore");
      const porNome = Object.fromEntries(
        (await linhasDeItem(p)).map(({ nome, linhasDoNome, justa, meta }) => [
          nome,
          { linhasDoNome, justa, meta },
        ]),
      );
      for (const par of PARES) {
        // What the person sees of each name differs.
        const [a, b] = await Promise.all(
          par.map((nome) => p.page.locator(".px-ar-i .px-nm", { hasText: nome }).screenshot()),
        );
        assert.ok(!a.equals(b), par.join(" | "));
        for (const nome of par)
          assert.deepEqual(porNome[nome], { linhasDoNome: 2, justa: true, meta: "nada" }, nome);
      }
      for (const nome of CURTOS)
        assert.deepEqual(porNome[nome], { linhasDoNome: 1, justa: true, meta: "inteira" }, nome);
      for (const nome of MEDIOS)
        assert.deepEqual(porNome[nome], { linhasDoNome: 1, justa: true, meta: "nada" }, nome);
      assert.deepEqual(
        Object.entries(porNome).filter(([, l]) => l.meta === "cortada" || !l.justa),
        [],
      );

      // Up from the search field to the last row, a row of two lines, and
      // up again: each stands whole in the body's view.
      await p.$("#pedido").focus();
      for (let k = 0; k < 3; k++) {
        await p.page.keyboard.press("ArrowUp");
        const aVista = await p.page.evaluate(async () => {
          await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
          const corpo = document.querySelector("#mn-corpo");
          const c = corpo.getBoundingClientRect();
          const r = document.activeElement.getBoundingClientRect();
          return [
            document.activeElement.querySelector(".px-nm").textContent,
            r.top >= c.top && r.bottom <= c.top + corpo.clientHeight,
          ];
        });
        assert.deepEqual(aVista, [aVista[0], true]);
        assert.equal(porNome[aVista[0]].linhasDoNome, 2, aVista[0]);
      }
    });
  }
});

// Names that share more than two lines of a deep row tell apart only whole:
// the row the focus is on shows its whole name, on as many lines as it takes,
// and the others keep their two lines.
test("na árvore funda, a linha com o foco mostra o nome inteiro; as outras, duas linhas", async (t) => {
  const comum = "Vocabulário de inglês para entrevistas de emprego";
  const nomes = ["perguntas comuns", "respostas prontas", "falsos cognatos", "anotações"].map(
    (fim) => `${comum} — ${fim}`,
  );
  const arvore = {
    pastas: [
      { id: 1, pai: null, nome: "Estudos" },
      { id: 2, pai: 1, nome: "Idiomas" },
      { id: 3, pai: 2, nome: "Inglês" },
    ],
    itens: nomes.map((nome, k) =>
      k === 3
        ? { id: "n" + k, t: "nota", nome, d, pasta: 3 }
        : { id: "l" + k, t: "link", nome, url: `https://en${k}.exemplo/`, pasta: 3 },
    ),
    max_niveis: 3,
  };
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const p = await abrirNoManual(t, {
        arvore,
        guardado: { "quorvel.visual": visual, "quorvel.modo_pastas": "arvore" },
      });
      await p.page.waitForSelector(".px-arvore");
      const ordem = (await linhasDeItem(p)).map((l) => l.nome);
      assert.deepEqual([...ordem].sort(), [...nomes].sort());
      await p.page.evaluate(() => document.querySelector('[data-chave="pa:3"]').focus());
      for (const nome of ordem) {
        await p.page.keyboard.press("ArrowDown");
        // The text of the focused row's name, each line of it inside the
        // name's box, the row's box and the body's view.
        const visto = await p.page.evaluate(() => {
          const linha = document.activeElement.closest(".px-ar");
          const nm = linha.querySelector(".px-nm");
          const corpo = document.querySelector("#mn-corpo").getBoundingClientRect();
          const caixas = [nm, linha].map((e) => e.getBoundingClientRect());
          caixas.push({ ...corpo.toJSON(), bottom: corpo.top + corpo.height });
          const faixa = document.createRange();
          faixa.selectNodeContents(nm);
          const dentro = [...faixa.getClientRects()].every((q) =>
            caixas.every(
              (c) =>
                q.top >= c.top - 0.5 &&
                q.bottom <= c.bottom + 0.5 &&
                q.left >= c.left - 0.5 &&
                q.right <= c.right + 0.5,
            ),
          );
          return { nome: nm.textContent, inteiro: dentro && nm.scrollHeight <= nm.clientHeight };
        });
        assert.deepEqual(visto, { nome, inteiro: true });
        const linhas = await linhasDeItem(p);
        assert.deepEqual(
          linhas.map((l) => [l.nome, l.dica, l.linhasDoNome > 2, l.justa]),
          ordem.map((n) => [n, n, n === nome, true]),
        );
      }
    });
  }
});

test("nas linhas de uma pasta e na busca, a linha com o foco mostra o nome inteiro; as outras, duas linhas", async (t) => {
  const comum =
    "Vocabulário de inglês para entrevistas de emprego em empresas de tecnologia e finanças";
  const nomes = ["perguntas comuns", "respostas prontas", "falsos cognatos", "anotações"].map(
    (fim) => `${comum} — ${fim}`,
  );
  const arvore = {
    pastas: [{ id: 1, pai: null, nome: "Inglês" }],
    itens: nomes.map((nome, k) => ({
      id: "l" + k,
      t: "link",
      nome,
      url: `https://en${k}.exemplo/`,
      pasta: 1,
    })),
    max_niveis: 3,
  };
  const casos = [
    [
      "linhas da pasta",
      async (p) => {
        await p.$('[data-chave="px:1"]').focus();
        await p.page.keyboard.press("Enter");
        await p.page.waitForSelector('[data-chave="voltar"]:focus');
      },
    ],
    [
      "busca",
      async (p) => {
        await p.page.keyboard.type("entrevistas");
        await p.page.waitForSelector('[data-chave="it:l3"]');
      },
    ],
  ];
  for (const [caso, preparar] of casos) {
    await t.test(caso, async (t) => {
      const p = await abrirNoManual(t, { arvore, guardado: { "quorvel.modo_pastas": "blocos" } });
      await p.$("#pedido").focus();
      await preparar(p);
      const vistos = [];
      for (let k = 0; vistos.length < nomes.length && k < 10; k++) {
        await p.page.keyboard.press("ArrowDown");
        const visto = await p.page.evaluate(() => {
          const el = document.activeElement;
          if (!el.matches(".px-it")) return null;
          const cortado = (nm) => nm.scrollHeight > nm.clientHeight + 0.5;
          const outras = [...document.querySelectorAll(".px-it")].filter((o) => o !== el);
          return {
            nome: el.querySelector(".px-nm").textContent,
            inteiro: !cortado(el.querySelector(".px-nm")),
            outrasCortadas: outras.every((o) => cortado(o.querySelector(".px-nm"))),
          };
        });
        if (visto) vistos.push(visto);
      }
      assert.deepEqual(
        vistos.map((v) => [v.inteiro, v.outrasCortadas]),
        nomes.map(() => [true, true]),
        caso,
      );
      assert.deepEqual(vistos.map((v) => v.nome).sort(), [...nomes].sort(), caso);
    });
  }
});
