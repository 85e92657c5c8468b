// An open question, dialog or menu keeps the focus while the page works
// behind it: the window shown again (which reloads and redraws the manual
// view), a new read of the connection state, an error toast.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { conectado } = require("./apoio/pagina");
const { abrirNoManual } = require("./apoio/manual");

const ARVORE = {
  pastas: [{ id: 1, pai: null, nome: "Dev" }],
  itens: [{ id: "l10", t: "link", nome: "Docs", url: "https://d.io/", pasta: 1 }],
};

const focado = (p) =>
  p.page.evaluate(() => {
    const el = document.activeElement;
    return el.id || el.getAttribute("role") || el.getAttribute("name") || el.tagName;
  });

test("uma pergunta, um diálogo ou um menu aberto fica com o foco quando a página redesenha por trás", async (t) => {
  // The edition without the assistant, where the shortcut's showing once sent the answer elsewhere.
  const p = await abrirNoManual(t, { arvore: ARVORE, estado: conectado({ tem_ia: false }) });
  // Behind the open question: the window shown again (a reload and a redraw),
  // a state read, and a reload that fails with an error toast.
  async function porTras() {
    const leituras = (await p.chamadasDe("estado_app")).length;
    await p.emitir("janela-aberta");
    await p.emitir("estado-mudou");
    await p.esperarChamada("estado_app", leituras + 1);
    // The stand-in answers at once: a few turns of the task queue apply the replies.
    await p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 50)));
  }
  const casos = [
    ["menu", () => p.$('[data-chave="px:1"] .px-mais').click(), "menuitem"],
    ["diálogo", () => p.page.locator(".px-acs .px-btn", { hasText: "pasta" }).click(), "nome"],
  ];
  for (const [nome, abrirPergunta, foco] of casos) {
    await abrirPergunta();
    assert.equal(await focado(p), foco, nome);
    await porTras();
    assert.equal(await focado(p), foco, nome + " depois de redesenhar");
    await p.page.keyboard.press("Escape");
  }

  // The sign-out question, answered with Tab and Enter after all that.
  await p.$("#sair").click();
  assert.equal(await focado(p), "sair-nao");
  await p.definirPadrao("arvore", { erro: "Sem conexão com o Quorvel." });
  await porTras();
  await p.page.waitForSelector("#mn-toast.erro");
  assert.equal(await focado(p), "sair-nao");
  await p.page.keyboard.press("Tab");
  await p.page.keyboard.press("Enter");
  await p.esperarChamada("desconectar");
});
