// What the folder view's tests read of the tree's item rows.
"use strict";

// Each item row, in order: its name and tooltip, how many lines the name
// takes, whether the row fits it (the name inside, the row no taller than its
// name and borders need or the least height of a row, and above the next
// row), and how much of the meta's text shows inside the box that clips it:
// "inteira", "cortada" or "nada".
const linhasDeItem = (p) =>
  p.page.evaluate(() => {
    const todas = [...document.querySelectorAll(".px-ar")];
    return [...document.querySelectorAll(".px-ar-i")].map((linha) => {
      const [nm, mt] = [".px-nm", ".px-mt"].map((s) => linha.querySelector(s));
      const [rl, rn, rm] = [linha, nm, mt].map((e) => e.getBoundingClientRect());
      const faixa = document.createRange();
      faixa.selectNodeContents(mt);
      const rt = faixa.getBoundingClientRect();
      const visto =
        Math.max(0, Math.min(rt.right, rm.right) - Math.max(rt.left, rm.left)) *
        Math.max(0, Math.min(rt.bottom, rm.bottom) - Math.max(rt.top, rm.top));
      const proxima = todas[todas.indexOf(linha) + 1];
      return {
        nome: nm.textContent,
        dica: nm.title,
        linhasDoNome: Math.round(rn.height / parseFloat(getComputedStyle(nm).lineHeight)),
        justa:
          rn.top >= rl.top &&
          rn.bottom <= rl.bottom &&
          rl.height <= Math.max(22, rn.height + 2) + 0.5 &&
          (!proxima || rl.bottom <= proxima.getBoundingClientRect().top + 0.5),
        meta: visto === 0 ? "nada" : visto >= rt.width * rt.height - 0.5 ? "inteira" : "cortada",
      };
    });
  });

module.exports = { linhasDeItem };
