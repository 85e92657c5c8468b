// The note renderer's time on hostile notes of 100,000 characters, in the
// system's chromium: the slowest of each pattern's three forms, over five
// runs. A linear renderer stays in milliseconds; one that rescans the line at
// every unmatched "[" or backtick takes minutes.
// Run: LANG=C.UTF-8 node --test bench/web/markdown.bench.js
"use strict";

const { test } = require("node:test");
const { abrir } = require("../../tests/web/apoio/pagina");
const { notasHostis } = require("../../tests/web/apoio/notas_hostis");

test("markdown: notas hostis de 100 mil caracteres", async (t) => {
  const p = await abrir(t);
  await p.pronta();
  const notas = notasHostis(100000);
  const ms = await p.page.evaluate((lista) => {
    const medir = (s) => {
      const inicio = performance.now();
      markdown(s);
      return performance.now() - inicio;
    };
    return lista.map((s) => Math.min(...[1, 2, 3, 4, 5].map(() => medir(s))));
  }, notas);
  for (let i = 0; i < notas.length; i += 3) {
    const pior = Math.max(...ms.slice(i, i + 3));
    t.diagnostic(`${JSON.stringify(notas[i].slice(0, 6))}…: ${pior.toFixed(1)} ms`);
  }
  t.diagnostic(`a mais lenta: ${Math.max(...ms).toFixed(1)} ms`);
});
