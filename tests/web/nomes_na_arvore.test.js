// Deep in the tree a row has room for a score of letters, and names that
// begin alike read differently there all the same: a name too long for its
// row takes a second line, inside its row, and only past that line is it cut.
// The meta after a name shows whole or not at all, and a row of two lines
// that the arrows reach stands whole in view.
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
