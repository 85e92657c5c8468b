// A redraw of the manual mode keeps the elements that stay: a keystroke in
// the search, a fold in the tree, a change of language and a reload write
// only what changed, so the focus, the caret and the scroll stay put, and
// what a kept element does follows what it now shows.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrirNoManual, chaveFocada } = require("./apoio/manual");

const links = (n, pasta) =>
  Array.from({ length: n }, (_, k) => ({
    id: `l${pasta}${k}`,
    t: "link",
    nome: `site ${k}`,
    url: `https://s${k}.org/`,
    pasta,
  }));
const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Dev" },
    { id: 2, pai: 1, nome: "Web" },
    { id: 3, pai: null, nome: "Casa" },
  ],
  itens: [...links(30, 1), ...links(3, 2), ...links(30, 3)],
};

// Marks the body's elements by key (a tree row has one; a row of a folder or
// of the search has two, its control's and its place's, which holds the
// control and its options button); `mantidos` then tells, of the keys still
// there, how many are the very same nodes, and how many are there at all.
const marcar = (p) =>
  p.page.evaluate(() => {
    window.__antes = new Map(
      [...document.querySelectorAll("#mn-corpo [data-chave]")].map((el) => [el.dataset.chave, el]),
    );
  });
const mantidos = (p) =>
  p.page.evaluate(() => {
    const agora = [...document.querySelectorAll("#mn-corpo [data-chave]")].filter((el) =>
      __antes.has(el.dataset.chave),
    );
    return [agora.filter((el) => __antes.get(el.dataset.chave) === el).length, agora.length];
  });
const rolagem = (p) => p.page.evaluate(() => document.querySelector("#mn-corpo").scrollTop);

test("uma tecla na busca, uma dobra e o idioma mantêm os elementos que ficam, o foco e a rolagem", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    guardado: { "quorvel.modo_pastas": "arvore" },
  });

  // A fold: every other row stays, and so do the focus and the scroll.
  await p.$('[data-chave="it:l325"]').focus();
  const embaixo = await rolagem(p);
  assert.ok(embaixo > 0);
  await marcar(p);
  await p.$('[data-chave="pa:2"]').click();
  await p.$('[data-chave="it:l325"]').focus();
  assert.equal(await p.$('[data-chave="it:l20"]').count(), 0, "a pasta dobrou");
  assert.deepEqual(await mantidos(p), [63, 63]);
  assert.equal(await chaveFocada(p), "it:l325");
  assert.equal(await rolagem(p), embaixo);

  // The language: the same rows, now labelled in English, focus and scroll kept.
  await marcar(p);
  await p.page.evaluate(() => definirIdioma("en"));
  assert.deepEqual(await mantidos(p), [63, 63]);
  assert.equal(await chaveFocada(p), "it:l325");
  assert.equal(await rolagem(p), embaixo);
  assert.equal(
    await p.$('[data-chave="it:l325"] .px-mais').getAttribute("aria-label"),
    "Options for site 25",
  );

  // Keystrokes: narrowing keeps the hits that stay, widening keeps them too;
  // the caret stays where it was typed.
  await p.$("#pedido").fill("site 2");
  await marcar(p);
  await p.page.keyboard.type("5");
  assert.deepEqual(await mantidos(p), [4, 4]);
  await marcar(p);
  await p.page.keyboard.press("Backspace");
  const [iguais, total] = await mantidos(p);
  assert.deepEqual([iguais, total], [4, 4]);
  assert.deepEqual(
    await p.page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart]),
    ["pedido", "site 2".length],
  );
});

test("um elemento mantido faz o que mostra depois de uma recarga que mudou o item", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    padrao: { abrir: { ok: null }, esconder: { ok: null } },
  });
  await p.$('[data-chave="px:1"]').click();
  await marcar(p);
  const mudada = {
    ...ARVORE,
    itens: ARVORE.itens.map((i) =>
      i.id === "l13" ? { ...i, nome: "novo", url: "https://novo.org/" } : i,
    ),
  };
  await p.definirPadrao("arvore", { ok: mudada });
  await p.emitir("janela-aberta");
  await p.esperarChamada("arvore", 2);
  await p.page.waitForFunction(
    () => document.querySelector('[data-chave="it:l13"] .px-nm').textContent === "novo",
  );
  assert.deepEqual(await mantidos(p), [63, 63]);
  await p.$('[data-chave="it:l13"]').click();
  await p.esperarChamada("abrir");
  assert.deepEqual(await p.chamadasDe("abrir"), [{ url: "https://novo.org/" }]);
});
