// The note renderer's time on hostile notes against an ordinary note of the
// same length, in the system's chromium: the best of five runs of each, the
// two measured in turn, and for the repeated patterns the slowest of their
// three forms (alone, one per line, between spaces). A renderer that rescans
// the line at every unmatched "[" or backtick, or tries every split of a
// run of blanks, takes seconds to minutes here; one that stays linear costs
// about what the ordinary note costs.
// Run: LANG=C.UTF-8 node --test bench/web/markdown.bench.js
"use strict";

const os = require("node:os");
const { test } = require("node:test");
const { abrir } = require("../../tests/web/apoio/pagina");
const { notasHostis, notasExtremas } = require("../../tests/web/apoio/notas_hostis");

// A note as people write them: headings, paragraphs with some marks and a
// link, tasks, a quote, a table and a code block.
const MODELO = [
  "## Reunião de planejamento",
  "",
  "Pauta da semana com **prioridades** e alguns _detalhes_ do `deploy`; ver [o quadro](https://exemplo.org/quadro).",
  "A segunda linha do parágrafo segue sem marca nenhuma, só texto corrido para ler com calma.",
  "",
  "- [ ] revisar o orçamento do trimestre",
  "- [x] enviar a ata para a equipe",
  "- ligar para o fornecedor às 15h",
  "1. primeiro passo",
  "2. segundo passo",
  "",
  "> Lembrete: o prazo é sexta.",
  "",
  "| item | dono |",
  "| ---- | ---- |",
  "| ata  | ana  |",
  "",
  "```",
  "npm run build",
  "```",
  "",
].join("\n");

const ordinaria = (tamanho) => MODELO.repeat(Math.ceil(tamanho / MODELO.length)).slice(0, tamanho);

const TAMANHO = 100000;

// Each case: a name and its notes; the case costs what its slowest note costs.
function casos() {
  const hostis = notasHostis(TAMANHO);
  const porPadrao = [];
  for (let i = 0; i < hostis.length; i += 3)
    porPadrao.push([JSON.stringify(hostis[i].slice(0, 6)) + "…", hostis.slice(i, i + 3)]);
  const [titulo, item, tarefa, formas, blocos] = notasExtremas(TAMANHO, Math.ceil(TAMANHO / 3) * 4);
  return [
    ...porPadrao,
    ["título de brancos até CR", [titulo]],
    ["item de brancos até U+2028", [item]],
    ["tarefa de brancos até U+2029", [tarefa]],
    ["uma linha de 133 mil ênfases", [formas]],
    ["133 mil citações", [blocos]],
  ];
}

// In the page: the best of five runs of the renderer on the note and on the
// ordinary note, taken in turn, and the nodes each made; or the error.
function medirNoNavegador([nota, comum]) {
  const medir = (texto) => {
    const inicio = performance.now();
    markdown(texto);
    return performance.now() - inicio;
  };
  // Every node the renderer made: the blocks and all below them.
  const nos = (texto) =>
    markdown(texto).reduce((n, bloco) => {
      const passo = document.createTreeWalker(bloco);
      for (n++; passo.nextNode();) n++;
      return n;
    }, 0);
  try {
    const ms = [Infinity, Infinity];
    for (let k = 0; k < 5; k++)
      [ms[0], ms[1]] = [Math.min(ms[0], medir(nota)), Math.min(ms[1], medir(comum))];
    return { ms, nos: [nos(nota), nos(comum)] };
  } catch (erro) {
    return { erro: String(erro) };
  }
}

const carga = () =>
  os
    .loadavg()
    .map((c) => c.toFixed(1))
    .join(", ");

test(
  "markdown: notas hostis contra uma nota comum do mesmo tamanho",
  { timeout: 1800000 },
  async (t) => {
    const p = await abrir(t);
    await p.pronta();
    t.diagnostic(`carga da máquina (1, 5, 15 min): ${carga()}`);
    let pior = 0;
    for (const [nome, notas] of casos()) {
      // The case's slowest note, or its first error.
      let caso = null;
      for (const nota of notas) {
        const r = await p.page.evaluate(medirNoNavegador, [nota, ordinaria(nota.length)]);
        if (r.erro || !caso || (!caso.erro && r.ms[0] > caso.ms[0]))
          caso = { ...r, tamanho: nota.length };
        if (r.erro) break;
      }
      if (caso.erro) {
        t.diagnostic(`${nome}: ${caso.erro}`);
        continue;
      }
      const [ms, comum] = caso.ms;
      const [nos, nosComum] = caso.nos;
      const porNo = (tempo, n) => ((tempo * 1000) / n).toFixed(2);
      pior = Math.max(pior, ms / comum);
      t.diagnostic(
        `${nome}: ${ms.toFixed(1)} ms, ${(ms / comum).toFixed(1)} × a nota comum de ${caso.tamanho} caracteres ` +
          `(${comum.toFixed(1)} ms); ${nos} nós contra ${nosComum}, ${porNo(ms, nos)} µs por nó contra ${porNo(comum, nosComum)}`,
      );
    }
    t.diagnostic(`a pior razão: ${pior.toFixed(1)} ×`);
    t.diagnostic(`carga ao fim: ${carga()}`);
  },
);
