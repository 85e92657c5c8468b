// Notes on which a renderer that rescans the rest of the line at every
// unmatched "[" or backtick takes minutes instead of milliseconds: each
// pattern repeated up to the length, alone, one per line, and between spaces.
"use strict";

const PADROES = ["[", "`", "**a", "*", "_x", "![a](", "[a](b", "- [", "# ", "| "];

function notasHostis(tamanho) {
  const longa = (pedaco) => pedaco.repeat(Math.ceil(tamanho / pedaco.length)).slice(0, tamanho);
  return PADROES.flatMap((pedaco) => [longa(pedaco), longa(pedaco + "\n"), longa(pedaco + " ")]);
}

module.exports = { notasHostis };
