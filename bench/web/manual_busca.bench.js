// What one change of the manual mode costs the page, in the system's chromium,
// with 300 links and with 2,000 (the most that the program's full load of
// links holds; LINKS=300,2000,3000 picks other sizes):
//  - a keystroke in the search field: a word typed letter by letter and then
//    erased, so the hits grow and shrink and the last key goes back to the
//    folder view;
//  - a fold of a folder in the tree and its unfold;
//  - a change of language and back.
// Each is timed from the event to the document laid out again (script, style
// and layout; the paint of the visible part is left out, as it does not grow
// with the list), with the nodes the page put into the document. Beside each
// one, a bare insertion of the same nodes: deep copies of what the page drew,
// made (cloneNode) and then inserted and laid out in a twin of the manual
// body, no page code involved.
// ANTES=<git revision> also runs that revision's scripts (web/*.js), the two
// alternating, so a change of the page is measured against the code before it.
// Run: LANG=C.UTF-8 node --test bench/web/manual_busca.bench.js
"use strict";

const { execFileSync } = require("node:child_process");
const path = require("node:path");
const { test } = require("node:test");
const { abrirNoManual } = require("../../tests/web/apoio/manual");

const RAIZ = path.resolve(__dirname, "../..");
const TAMANHOS = (process.env.LINKS || "300,2000").split(",").map(Number);
const RODADAS = Number(process.env.RODADAS || 5);
const PALAVRA = "projeto";

// An account shaped like a real one: twelve folders with two subfolders each,
// links spread over them and one in ten without a folder, titles of two words
// from a small vocabulary and a number, so each letter of the search narrows
// the hits by a different amount.
const VOCABULARIO = [
  "receita",
  "projeto",
  "viagem",
  "música",
  "leitura",
  "filme",
  "curso",
  "notícia",
  "jogo",
  "saúde",
  "código",
  "casa",
  "banco",
  "escola",
  "mapa",
  "loja",
];
function arvore(links) {
  const pastas = [];
  for (let i = 1; i <= 12; i++) {
    pastas.push({ id: i, pai: null, nome: `${VOCABULARIO[i % VOCABULARIO.length]} ${i}` });
    for (const j of [1, 2]) pastas.push({ id: 100 * i + j, pai: i, nome: `parte ${j} de ${i}` });
  }
  const itens = [];
  for (let k = 1; k <= links; k++) {
    const a = VOCABULARIO[(k * 7) % VOCABULARIO.length];
    const b = VOCABULARIO[(k * 11 + 3) % VOCABULARIO.length];
    const pasta = k % 10 === 0 ? null : pastas[k % pastas.length].id;
    itens.push({
      id: "l" + k,
      t: "link",
      nome: `${a} ${b} ${k}`,
      url: `https://site${k % 97}.exemplo.test/${a}/${k}`,
      pasta,
    });
  }
  return { pastas, itens, uso: 0, limite: 0, max_niveis: 3 };
}

// The page's scripts at a git revision, served in place of the working tree's.
function scriptsDe(revisao) {
  const trocar = {};
  for (const arquivo of ["tema.js", "i18n.js", "manual.js", "app.js"])
    trocar[arquivo] = execFileSync("git", ["show", `${revisao}:web/${arquivo}`], {
      cwd: RAIZ,
      encoding: "utf8",
    });
  return trocar;
}

// Runs in the page: each action timed, with the nodes it added and a bare
// insertion of what it drew. An action is ["digitar", value of the field],
// ["dobrar", folder id] or ["idioma", code].
function medirNaPagina(acoes) {
  const corpo = document.getElementById("mn-corpo");
  const campo = document.getElementById("pedido");
  const contar = (no) => 1 + [...no.childNodes].reduce((s, f) => s + contar(f), 0);
  const observador = new MutationObserver(() => {});
  observador.observe(corpo, { childList: true, subtree: true });
  const dispor = () => corpo.getBoundingClientRect() && document.body.offsetHeight;
  const agir = {
    digitar: (valor) => {
      campo.value = valor;
      campo.dispatchEvent(new Event("input", { bubbles: true }));
    },
    dobrar: (id) => corpo.querySelector(`.px-ar-p[data-chave="pa:${id}"]`).click(),
    idioma: (codigo) => window.definirIdioma(codigo),
  };
  // The same nodes without the page: copied, then inserted into a twin of the body.
  const nua = () => {
    const gemeo = corpo.cloneNode(false);
    gemeo.removeAttribute("id");
    let inicio = performance.now();
    const copias = [...corpo.childNodes].map((no) => no.cloneNode(true));
    const criar = performance.now() - inicio;
    corpo.hidden = true;
    corpo.after(gemeo);
    dispor();
    inicio = performance.now();
    gemeo.replaceChildren(...copias);
    dispor();
    const inserir = performance.now() - inicio;
    gemeo.remove();
    corpo.hidden = false;
    dispor();
    return { criar, inserir };
  };
  const medidas = acoes.map(([tipo, valor]) => {
    dispor();
    observador.takeRecords();
    const inicio = performance.now();
    agir[tipo](valor);
    dispor();
    const ms = performance.now() - inicio;
    let nos = 0;
    for (const r of observador.takeRecords()) for (const no of r.addedNodes) nos += contar(no);
    return { tipo, ms, nos, ...nua() };
  });
  observador.disconnect();
  return medidas;
}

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
  relatar(
    t,
    `${links} links, ${rotulo}: dobra na árvore`,
    await emArvore.page.evaluate(medirNaPagina, dobras),
  );
  relatar(
    t,
    `${links} links, ${rotulo}: troca de idioma na árvore`,
    await emArvore.page.evaluate(medirNaPagina, idiomas),
  );
  return tecla;
}

for (const links of TAMANHOS)
  test(`manual: uma tecla na busca, uma dobra e o idioma com ${links} links`, async (t) => {
    const antes = process.env.ANTES ? scriptsDe(process.env.ANTES) : null;
    const atual = [];
    const anterior = [];
    // Alternating, so a change of the machine's load falls on both.
    for (let i = 0; i < (antes ? 2 : 1); i++) {
      atual.push(await medir(t, links, "esta árvore", undefined));
      if (antes) anterior.push(await medir(t, links, `em ${process.env.ANTES}`, antes));
    }
    if (antes)
      t.diagnostic(
        `${links} links: tecla, esta árvore / ${process.env.ANTES}: ${(mediana(atual) / mediana(anterior)).toFixed(2)}×`,
      );
  });
