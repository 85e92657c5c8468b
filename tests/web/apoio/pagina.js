// The page in the system's chromium, served as the shell serves it, with the
// stand-in of the shell's global object put in before the page's scripts.
// One browser and one server per test file; each page in a browser context of
// its own, whose storage starts empty.
// Every page is checked when its test ends: no policy violation, no uncaught
// error, no call or event outside the native contract, and no text shown with
// a placeholder left without its value.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after } = require("node:test");
const { chromium } = require("playwright-core");
const servidor = require("./servidor");

const instalarShellFalso = require("./shell_falso");
const COMANDOS = require("./comandos.json");

const FONTE_SHELL_FALSO = fs.readFileSync(path.join(__dirname, "shell_falso.js"), "utf8");

let partida = null;

// The closed network refuses background connections: none are started.
// Each launch gets a fresh profile folder of its own, removed when it closes.
function iniciar() {
  partida ??= (async () => {
    const local = await servidor.iniciar();
    try {
      const navegador = await chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        headless: true,
        args: [
          "--no-sandbox",
          "--disable-gpu",
          "--disable-quic",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
        ],
      });
      return { navegador, local };
    } catch (erro) {
      await local.parar();
      throw erro;
    }
  })();
  return partida;
}

// A context whose page has closed is emptied and kept for a later page: the
// first page of a new context costs the browser about a second of work, which
// two hundred pages make minutes on a small machine. A blank page of its own
// keeps a kept context alive.
const livres = [];

async function contextoLivre(navegador) {
  const livre = livres.pop();
  if (livre) return livre;
  const contexto = await navegador.newContext({
    locale: "pt-BR",
    viewport: { width: 301, height: 659 },
  });
  const guarda = await contexto.newPage();
  return { contexto, guarda, cdp: await contexto.newCDPSession(guarda) };
}

// Any other page of the context closed and everything the origin stored
// cleared; a context that cannot be emptied is closed instead.
async function devolver(livre, origem) {
  try {
    for (const pagina of livre.contexto.pages()) if (pagina !== livre.guarda) await pagina.close();
    await livre.cdp.send("Storage.clearDataForOrigin", { origin: origem, storageTypes: "all" });
    livres.push(livre);
  } catch {
    await livre.contexto.close().catch(() => {});
  }
}

after(async () => {
  if (!partida) return;
  const { navegador, local } = await partida;
  await navegador.close();
  await local.parar();
});

// The connection state as `estado_app` sends it, keys in the native order.
const estado = (mudancas = {}) => ({ ...instalarShellFalso.ESTADO_DESCONECTADO, ...mudancas });
const conectado = (mudancas = {}) =>
  estado({
    conectado: true,
    apelido: "ana",
    nome_chave: "Notebook de casa",
    pode_escrever: true,
    pode_excluir: true,
    pode_notas: true,
    pode_pacotes: true,
    pode_pacotes_escrever: true,
    conexao: 1,
    ...mudancas,
  });
const atualizacao = (mudancas = {}) => ({
  pode: true,
  atual: "0.2.1",
  nova: null,
  notas: null,
  ...mudancas,
});

// Before the page's scripts: the stored values (once, not again on a reload),
// a storage that refuses every use, the browser's language tag.
function preparo({ guardado, armazenamentoQuebrado, idiomaNavegador }) {
  if (guardado && !sessionStorage.getItem("__semeado")) {
    sessionStorage.setItem("__semeado", "1");
    for (const [chave, valor] of Object.entries(guardado)) localStorage.setItem(chave, valor);
  }
  if (armazenamentoQuebrado) {
    const recusar = () => {
      throw new DOMException("armazenamento recusado", "SecurityError");
    };
    Storage.prototype.getItem = recusar;
    Storage.prototype.setItem = recusar;
  }
  if (idiomaNavegador !== undefined)
    Object.defineProperty(Navigator.prototype, "language", {
      get: () => idiomaNavegador,
      configurable: true,
    });
  // What the first frame can show: the choices on the root as the body
  // starts, while the document is still being parsed, and the colours at the
  // first animation frame, which comes before the first paint.
  window.__primeiroQuadro = null;
  const escolhas = () => ({
    visual: document.documentElement.getAttribute("data-visual"),
    modo: document.documentElement.getAttribute("data-modo"),
  });
  let noCorpo = null;
  const observador = new MutationObserver(() => {
    if (!document.body) return;
    noCorpo = escolhas();
    observador.disconnect();
  });
  observador.observe(document, { childList: true, subtree: true });
  requestAnimationFrame(() => {
    window.__primeiroQuadro = {
      noCorpo,
      ...escolhas(),
      fundo: getComputedStyle(document.body).backgroundColor,
    };
  });
}

// Before the page's scripts: every text the page looks up with `t` gets a
// value for each placeholder it fills (one without a value shows as nothing).
// The page's `t` is wrapped as the page puts it on the window (through a
// setter on the window's prototype, so that it still arrives as the page's own
// global); the wrapper hands `t` the values through a proxy that notes each
// name asked for.
function vigiarTextos() {
  const semValor = [];
  let vigiado = false;
  Object.defineProperty(window, "__textos", { value: { semValor, vigiado: () => vigiado } });
  const vigiar = (t) =>
    function (chave, valores) {
      const dados = valores ?? {};
      const pedidos = new Set();
      const anotar = (nome) => typeof nome === "string" && pedidos.add(nome);
      const espiao = new Proxy(dados, {
        get: (alvo, nome) => (anotar(nome), Reflect.get(alvo, nome)),
        has: (alvo, nome) => (anotar(nome), Reflect.has(alvo, nome)),
        getOwnPropertyDescriptor: (alvo, nome) => (
          anotar(nome),
          Reflect.getOwnPropertyDescriptor(alvo, nome)
        ),
      });
      const texto = t(chave, espiao);
      for (const nome of pedidos)
        if (!Object.prototype.hasOwnProperty.call(dados, nome))
          semValor.push(`t("${chave}") sem {${nome}}`);
      return texto;
    };
  Object.defineProperty(Object.getPrototypeOf(window), "t", {
    configurable: true,
    get: () => undefined,
    set(t) {
      vigiado = true;
      Object.defineProperty(this, "t", {
        value: vigiar(t),
        writable: true,
        enumerable: true,
        configurable: true,
      });
    },
  });
}

// Opens the page for the test `t`. Options: `respostas` and `padrao` for the
// stand-in (see shell_falso.js), `guardado`, `armazenamentoQuebrado`,
// `idiomaNavegador`, `antes` (a page script run before the page's own),
// `trocar` ({arquivo: source} served in place of the page's own file).
async function abrir(t, opcoes = {}) {
  const { navegador, local } = await iniciar();
  const livre = await contextoLivre(navegador);
  const page = await livre.contexto.newPage();
  const erros = [];
  page.on("pageerror", (e) => erros.push(e.message));
  const config = {
    comandos: COMANDOS,
    respostas: opcoes.respostas || {},
    padrao: opcoes.padrao || {},
  };
  await page.addInitScript({
    content: `${FONTE_SHELL_FALSO}\ninstalarShellFalso(${JSON.stringify(config)});`,
  });
  await page.addInitScript(vigiarTextos);
  await page.addInitScript(preparo, {
    guardado: opcoes.guardado,
    armazenamentoQuebrado: opcoes.armazenamentoQuebrado,
    idiomaNavegador: opcoes.idiomaNavegador,
  });
  if (opcoes.antes) await page.addInitScript({ content: opcoes.antes });
  for (const [arquivo, fonte] of Object.entries(opcoes.trocar || {}))
    await page.route("**/" + arquivo, (rota) =>
      rota.fulfill({
        contentType: arquivo.endsWith(".css") ? "text/css" : "text/javascript",
        body: fonte,
      }),
    );

  const p = {
    page,
    erros,
    endereco: local.endereco,
    $: (seletor) => page.locator(seletor),
    chamadas: () => page.evaluate(() => __shellFalso.chamadas),
    async chamadasDe(nome) {
      return (await p.chamadas()).filter((c) => c.nome === nome).map((c) => c.args);
    },
    // Waits until the command was called `n` times in all.
    async esperarChamada(nome, n = 1) {
      await page.waitForFunction(
        ([nome, n]) => __shellFalso.chamadas.filter((c) => c.nome === nome).length >= n,
        [nome, n],
      );
    },
    emitir: (evento, payload = null) =>
      page.evaluate(([e, d]) => __shellFalso.emitir(e, d), [evento, payload]),
    soltar: (nome, entrada, opcoes) =>
      page.evaluate(([n, e, o]) => __shellFalso.soltar(n, e, o), [nome, entrada, opcoes]),
    decidir: (nome, entrada) =>
      page.evaluate(([n, e]) => __shellFalso.decidir(n, e), [nome, entrada]),
    entregar: (nome) => page.evaluate((n) => __shellFalso.entregar(n), nome),
    responder: (nome, ...entradas) =>
      page.evaluate(([n, e]) => __shellFalso.responder(n, ...e), [nome, entradas]),
    definirPadrao: (nome, entrada) =>
      page.evaluate(([n, e]) => __shellFalso.definirPadrao(n, e), [nome, entrada]),
    texto: (seletor) => page.locator(seletor).textContent(),
    visivel: (seletor) => page.locator(seletor).isVisible(),
    foco: () => page.evaluate(() => document.activeElement && document.activeElement.id),
    guardado: (chave) => page.evaluate((c) => localStorage.getItem(c), chave),
    // The first state read has been applied: one of the screens shows.
    pronta: () => page.waitForSelector("#tela-chave:not([hidden]), #tela-principal:not([hidden])"),
    // The main screen, or the connect screen, shows.
    principal: () => page.waitForSelector("#tela-principal:not([hidden])"),
    telaChave: () => page.waitForSelector("#tela-chave:not([hidden])"),
    async verificar() {
      const { falhas, violacoes, textos } = await page.evaluate(() => ({
        falhas: __shellFalso.falhas,
        violacoes: __shellFalso.violacoes,
        textos: __textos.vigiado() ? __textos.semValor : ["a página não pôs t em window"],
      }));
      assert.deepEqual(violacoes, [], "violações da política de segurança");
      assert.deepEqual(erros, [], "erros não tratados na página");
      assert.deepEqual(falhas, [], "chamadas ou eventos fora do contrato");
      assert.deepEqual(textos, [], "textos com marcadores sem valor");
    },
  };

  t.after(async () => {
    try {
      await p.verificar();
    } finally {
      await devolver(livre, new URL(local.endereco).origin);
    }
  });
  await page.goto(local.endereco);
  return p;
}

module.exports = { abrir, estado, conectado, atualizacao };
