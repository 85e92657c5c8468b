// The visual set and the folder-listing style, set on the document element
// while the head is parsed, so that the first paint already has both; then
// the header buttons that change them. This script runs first, so it also
// starts `Pagina`, the page helpers' object, with the storage wrapper that
// every script uses; manual.js adds the helpers it shares with app.js.
(() => {
  "use strict";

  // The web view's storage may refuse reads and writes: a refused read is no
  // stored value, and a refused write is dropped, so the choice then lasts as
  // long as the page.
  const armazenamento = Object.freeze({
    ler(chave) {
      try {
        return localStorage.getItem(chave);
      } catch {
        return null;
      }
    },
    gravar(chave, valor) {
      try {
        localStorage.setItem(chave, valor);
      } catch {
        // kept for this run only
      }
    },
  });

  const raiz = document.documentElement;

  // Each choice: the root's attribute, its buttons' attribute, its storage key,
  // its values (the first is the default) and the event fired after a click.
  const ESCOLHAS = [
    {
      atributo: "data-visual",
      botao: "data-visual-set",
      guardado: "quorvel.visual",
      valores: ["matrix", "claro"],
    },
    {
      atributo: "data-modo",
      botao: "data-modo-set",
      guardado: "quorvel.modo_pastas",
      valores: ["blocos", "arvore"],
      evento: "modo-mudou",
    },
  ];

  function aplicar(escolha, valor) {
    const [padrao, outro] = escolha.valores;
    raiz.setAttribute(escolha.atributo, valor === outro ? outro : padrao);
    const atual = raiz.getAttribute(escolha.atributo);
    for (const b of document.querySelectorAll("[" + escolha.botao + "]"))
      b.setAttribute("aria-pressed", String(b.getAttribute(escolha.botao) === atual));
  }

  for (const escolha of ESCOLHAS) aplicar(escolha, armazenamento.ler(escolha.guardado));

  // The buttons did not exist while the head was parsed.
  document.addEventListener("DOMContentLoaded", () => {
    for (const escolha of ESCOLHAS) aplicar(escolha, raiz.getAttribute(escolha.atributo));
  });

  document.addEventListener("click", (e) => {
    if (!(e.target instanceof Element)) return;
    for (const escolha of ESCOLHAS) {
      const botao = e.target.closest("[" + escolha.botao + "]");
      if (!botao) continue;
      aplicar(escolha, botao.getAttribute(escolha.botao));
      armazenamento.gravar(escolha.guardado, raiz.getAttribute(escolha.atributo));
      if (escolha.evento) document.dispatchEvent(new CustomEvent(escolha.evento));
    }
  });

  // The page helpers' object: `armazenamento` here; manual.js adds the rest.
  Object.assign(window, { Pagina: { armazenamento } });
})();
