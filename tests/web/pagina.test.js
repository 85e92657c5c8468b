// The document as a whole: every script of the page runs beside the others,
// under the shell's policy, and keeps its private names to itself.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir } = require("./apoio/pagina");

// What each script publishes for the others; nothing else may reach the global scope.
const PUBLICOS = {
  "tema.js": ["Pagina"],
  "i18n.js": ["t", "contar", "aplicarIdioma", "definirIdioma", "idioma"],
  "manual.js": ["Manual"],
  "app.js": [
    "manual",
    "pode",
    "estadoIaAtual",
    "mostrarStatus",
    "alternarModo",
    "fecharSair",
    "markdown",
  ],
};

test("os scripts da página rodam juntos e guardam seus nomes privados", async (t) => {
  const antes = "window.__globaisAntes = Object.getOwnPropertyNames(window);";
  const p = await abrir(t, { antes });
  await p.pronta();

  // Each script ran to its end.
  const rodaram = await p.page.evaluate(() => ({
    "tema.js": document.documentElement.hasAttribute("data-visual"),
    "i18n.js": typeof t === "function" && document.documentElement.lang === "pt-BR",
    "manual.js": typeof Manual === "object",
    "app.js": !document.querySelector("#tela-chave").hidden,
  }));
  for (const arquivo of Object.keys(PUBLICOS))
    assert.equal(rodaram[arquivo], true, arquivo + " não rodou");

  // No script leaves a top-level declaration behind: a second script with the
  // same name would stop at its first line and leave the window blank.
  const cdp = await p.page.context().newCDPSession(p.page);
  const { names } = await cdp.send("Runtime.globalLexicalScopeNames", {});
  assert.deepEqual(names, []);

  const novos = await p.page.evaluate(() =>
    Object.getOwnPropertyNames(window)
      .filter((n) => !__globaisAntes.includes(n))
      .filter((n) => !n.startsWith("__"))
      .sort(),
  );
  const esperados = Object.values(PUBLICOS).flat().sort();
  assert.deepEqual(novos, esperados);
});

test("o documento vem com a política exata do manifesto e a página a cumpre", async (t) => {
  const p = await abrir(t);
  const resposta = await p.page.request.get(p.endereco);
  assert.equal(
    resposta.headers()["content-security-policy"],
    "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:",
  );
  await p.pronta();
  // Everything the page shows is styled by its sheets, which the policy let in.
  const fundo = await p.page.evaluate(
    () => getComputedStyle(document.querySelector(".barra-titulo")).backgroundColor,
  );
  assert.equal(fundo, "rgb(8, 20, 12)");
  // The title bar drags the window; its controls stay controls.
  assert.deepEqual(
    await p.page.evaluate(() =>
      [".barra-titulo", ".logo-icone", ".nome", "#modo", "#ia", "#fechar"].map((s) =>
        document.querySelector(s).hasAttribute("data-shell-drag-region"),
      ),
    ),
    [true, true, true, false, false, false],
  );
});

// The pages of a file share a few browser contexts, one page at a time each:
// a page opened after another finds nothing the other stored.
test("uma página não acha nada do que outra página guardou", async (t) => {
  await t.test("a primeira guarda", async (t) => {
    const p = await abrir(t, { guardado: { "quorvel.teste": "antes" } });
    await p.pronta();
    await p.page.evaluate(() => {
      localStorage.setItem("quorvel.depois", "1");
      sessionStorage.setItem("quorvel.sessao", "1");
    });
  });
  await t.test("a seguinte começa vazia", async (t) => {
    const p = await abrir(t);
    await p.pronta();
    assert.deepEqual(
      await p.page.evaluate(() => [
        localStorage.getItem("quorvel.teste"),
        localStorage.getItem("quorvel.depois"),
        sessionStorage.getItem("quorvel.sessao"),
      ]),
      [null, null, null],
    );
  });
});
