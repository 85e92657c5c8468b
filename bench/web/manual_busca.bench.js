// What one change of the manual mode costs the page, in the system's chromium,
// with 300 links and with 2,000 (the most that the program's full load of
// links holds; LINKS=300,2000,3000 picks other sizes):
//  - a keystroke in the search field: a word typed letter by letter and then
//    erased, so the hits grow and shrink and the last key goes back to the
//    folder view;
//  - a fold of a folder in the tree and its unfold;
//  - a change of language and back.
// Each is timed from the event to the document laid out again, with the nodes
// the page put into the document, beside a bare insertion of the same nodes
// (bench/web/manual_medida.js, which bench/shell/manual_bench.cpp runs in the
// program's own engine). The load average is printed before and after.
// ANTES=<git revision> also runs that revision's scripts and the manual mode's
// style sheet (web/*.js, web/manual.css), the two alternating, so a change of
// the page is measured against the page before it.
// Run: LANG=C.UTF-8 node --test bench/web/manual_busca.bench.js
"use strict";

const { execFileSync } = require("node:child_process");
const os = require("node:os");
const path = require("node:path");
const { test } = require("node:test");
const { abrirNoManual } = require("../../tests/web/apoio/manual");
const { arvore, medirNaPagina } = require("./manual_medida");

const RAIZ = path.resolve(__dirname, "../..");
const TAMANHOS = (process.env.LINKS || "300,2000").split(",").map(Number);
const RODADAS = Number(process.env.RODADAS || 5);
const PALAVRA = "projeto";

// The page's scripts and the manual mode's style sheet at a git revision,
// served in place of the working tree's.
function scriptsDe(revisao) {
  const trocar = {};
  for (const arquivo of ["tema.js", "i18n.js", "manual.js", "app.js", "manual.css"])
    trocar[arquivo] = execFileSync("git", ["show", `${revisao}:web/${arquivo}`], {
      cwd: RAIZ,
      encoding: "utf8",
    });
  return trocar;
}

const carga = () =>
  os
    .loadavg()
    .map((v) => v.toFixed(2))
    .join(" ");

const mediana = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (v) => mediana(v).toFixed(2) + " ms";

// The word typed letter by letter, then erased.
function teclas() {
  const valores = [];
  for (let i = 1; i <= PALAVRA.length; i++) valores.push(PALAVRA.slice(0, i));
  for (let i = PALAVRA.length - 1; i >= 0; i--) valores.push(PALAVRA.slice(0, i));
  return valores.map((v) => ["digitar", v]);
}

function relatar(t, titulo, medidas) {
  const pagina = mediana(medidas.map((m) => m.ms));
  const nua = mediana(medidas.map((m) => m.criar + m.inserir));
  const nos = medidas.map((m) => m.nos);
  t.diagnostic(
    `${titulo} ${pagina.toFixed(2)} ms (nós novos: mediana ${mediana(nos)}, máx ${Math.max(...nos)}); ` +
      `inserção nua dos mesmos nós ${nua.toFixed(2)} ms (criar ${ms(medidas.map((m) => m.criar))}, ` +
      `inserir e dispor ${ms(medidas.map((m) => m.inserir))}); página/nua ${(pagina / nua).toFixed(2)}×`,
  );
  return pagina;
}

async function medir(t, links, rotulo, trocar) {
  const dados = arvore(links);
  const busca = await abrirNoManual(t, { arvore: dados, trocar });
  const acoes = Array.from({ length: RODADAS }, teclas).flat();
  const tecla = relatar(
    t,
    `${links} links, ${rotulo}: tecla na busca`,
    await busca.page.evaluate(medirNaPagina, acoes),
  );
  const emArvore = await abrirNoManual(t, {
    arvore: dados,
    trocar,
    guardado: { "quorvel.modo_pastas": "arvore" },
  });
  const dobras = Array.from({ length: RODADAS }, () => [
    ["dobrar", 1],
    ["dobrar", 1],
  ]).flat();
  const idiomas = Array.from({ length: RODADAS }, () => [
    ["idioma", "en"],
    ["idioma", "pt"],
  ]).flat();
  const dobra = relatar(
    t,
    `${links} links, ${rotulo}: dobra na árvore`,
    await emArvore.page.evaluate(medirNaPagina, dobras),
  );
  const idioma = relatar(
    t,
    `${links} links, ${rotulo}: troca de idioma na árvore`,
    await emArvore.page.evaluate(medirNaPagina, idiomas),
  );
  return { tecla, dobra, idioma };
}

for (const links of TAMANHOS)
  test(`manual: uma tecla na busca, uma dobra e o idioma com ${links} links`, async (t) => {
    t.diagnostic(`carga média no início: ${carga()}`);
    const antes = process.env.ANTES ? scriptsDe(process.env.ANTES) : null;
    const atual = [];
    const anterior = [];
    // Alternating, so a change of the machine's load falls on both.
    for (let i = 0; i < (antes ? 2 : 1); i++) {
      atual.push(await medir(t, links, "esta árvore", undefined));
      if (antes) anterior.push(await medir(t, links, `em ${process.env.ANTES}`, antes));
    }
    if (antes)
      for (const k of ["tecla", "dobra", "idioma"]) {
        const razao = mediana(atual.map((m) => m[k])) / mediana(anterior.map((m) => m[k]));
        t.diagnostic(
          `${links} links: ${k}, esta árvore / ${process.env.ANTES}: ${razao.toFixed(2)}×`,
        );
      }
    t.diagnostic(`carga média no fim: ${carga()}`);
  });
