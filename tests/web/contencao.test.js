// The tree's rows out of view are kept out of layout (content-visibility): a
// row held so takes the height of a row drawn, so the tree keeps its scroll
// height and every row its place whether rows are in view or not.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrirNoManual } = require("./apoio/manual");

const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Dev" },
    { id: 2, pai: 1, nome: "Web" },
  ],
  itens: Array.from({ length: 300 }, (_, k) => ({
    id: `l${k}`,
    t: k % 7 === 0 ? "nota" : "link",
    nome: `site ${k}`,
    url: `https://s${k}.org/`,
    d: "2024-03-06",
    pasta: k % 3 === 0 ? 2 : 1,
  })),
};

test("as linhas da árvore fora da vista guardam a altura e o lugar das desenhadas", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    guardado: { "quorvel.modo_pastas": "arvore" },
  });
  // The tree's geometry and how many rows are held out of layout, after a frame.
  const geometria = () =>
    p.page.evaluate(async () => {
      await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
      const corpo = document.getElementById("mn-corpo");
      const linhas = [...corpo.querySelectorAll(".px-ar")];
      return {
        altura: corpo.scrollHeight,
        topos: linhas.map((l) => l.offsetTop),
        fora: linhas.filter(
          (l) => !l.firstElementChild.checkVisibility({ contentVisibilityAuto: true }),
        ).length,
      };
    });
  const contida = await geometria();
  assert.ok(
    contida.topos.length > 300 && contida.fora > 200,
    `${contida.fora} linhas fora da vista`,
  );
  await p.page.evaluate(() => {
    const folha = [...document.styleSheets].find((s) => s.href && s.href.endsWith("/manual.css"));
    folha.insertRule(".px-ar { content-visibility: visible !important; }", folha.cssRules.length);
  });
  const desenhada = await geometria();
  assert.equal(desenhada.fora, 0);
  assert.deepEqual([contida.altura, contida.topos], [desenhada.altura, desenhada.topos]);
});
