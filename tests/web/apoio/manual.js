// Opening the page in the manual mode's folder view, and what its tests read.
"use strict";

const { abrir, conectado } = require("./pagina");

// `arvore` is the reply of the folder tree; the other options go to `abrir`.
async function abrirNoManual(
  t,
  { arvore, estado = conectado(), guardado = {}, respostas, padrao, ...resto } = {},
) {
  const p = await abrir(t, {
    ...resto,
    guardado: { "quorvel.modo": "manual", ...guardado },
    respostas,
    padrao: { estado_app: { ok: estado }, arvore: { ok: arvore }, ...padrao },
  });
  await p.page.waitForSelector("#mn-corpo .px-cab");
  return p;
}

const textos = (p, seletor) => p.page.locator(seletor).allTextContents();
const chaveFocada = (p) => p.page.evaluate(() => document.activeElement.getAttribute("data-chave"));
const toast = (p) =>
  p.page.evaluate(() => {
    const el = document.querySelector("#mn-toast");
    return [el.className, el.textContent];
  });

// Every toast the page shows from now on, as [class, text] when it is shown.
// A short toast may be hidden again before a slow step (a large file read and
// sent) is over, so a test reads what was said, not what is still showing.
async function registrarToasts(p) {
  await p.page.evaluate(() => {
    const el = document.querySelector("#mn-toast");
    window.__toastsMostrados = [];
    // Each toast sets its text, which always replaces the node; its class is set
    // in the same task, before this runs.
    new MutationObserver(() =>
      window.__toastsMostrados.push([el.className, el.textContent]),
    ).observe(el, {
      childList: true,
    });
  });
  return {
    lidos: () => p.page.evaluate(() => window.__toastsMostrados),
    esperar: (n) => p.page.waitForFunction((n) => window.__toastsMostrados.length >= n, n),
  };
}

// An entry of the context menu of the element with the key `chave`.
const noMenu = async (p, chave, entrada) => {
  await p.$(`[data-chave="${chave}"]`).click({ button: "right" });
  await p.page.locator(".px-ctx button", { hasText: entrada }).click();
};
const noDialogo = (p, texto) =>
  p.page.locator("#mn-modal button", { hasText: texto }).first().click();
// Fills the open form's fields and sends it with Enter in the first.
const preencher = async (p, valores) => {
  for (const [nome, valor] of Object.entries(valores))
    await p.$(`#mn-modal [name=${nome}]`).fill(valor);
  await p.$(`#mn-modal [name=${Object.keys(valores)[0]}]`).press("Enter");
};

// Waits until the element (the body unless named) no longer scrolls: a key's
// scrolling may be animated.
const rolagemParada = (p, seletor = "#mn-corpo") =>
  p.page.evaluate(
    (seletor) =>
      new Promise((ok) => {
        const el = document.querySelector(seletor);
        let antes = -1;
        let iguais = 0;
        const olhar = () => {
          iguais = el.scrollTop === antes ? iguais + 1 : 0;
          antes = el.scrollTop;
          if (iguais >= 10) ok();
          else requestAnimationFrame(olhar);
        };
        olhar();
      }),
    seletor,
  );

// Put after a test's script that sets a stand-in `window.Manual`: the page's
// own manual.js still runs, for the helpers it shares with app.js, while the
// stand-in stays the `Manual` that app.js drives.
const MANTER_MANUAL_FALSO = `{
  const falso = window.Manual;
  Object.defineProperty(window, "Manual", { get: () => falso, set() {}, enumerable: true });
}`;

module.exports = {
  abrirNoManual,
  textos,
  chaveFocada,
  toast,
  registrarToasts,
  noMenu,
  noDialogo,
  preencher,
  rolagemParada,
  MANTER_MANUAL_FALSO,
};
