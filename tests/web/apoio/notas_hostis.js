// Notes on which a renderer that rescans the rest of the line at every
// unmatched "[" or backtick takes minutes instead of milliseconds: each
// pattern repeated up to the length, alone, one per line, and between spaces.
"use strict";

const PADROES = ["[", "`", "**a", "*", "_x", "![a](", "[a](b", "- [", "# ", "| "];

function notasHostis(tamanho) {
  const longa = (pedaco) => pedaco.repeat(Math.ceil(tamanho / pedaco.length)).slice(0, tamanho);
  return PADROES.flatMap((pedaco) => [longa(pedaco), longa(pedaco + "\n"), longa(pedaco + " ")]);
}

// Notes that a backtracking pattern, or a call given every node as one
// argument, cannot take: a heading, an item and a task whose run of `brancos`
// blanks ends at a line separator other than the line feed (each split of the
// run is tried again), one line made of `nos` inline forms, and `nos` blocks.
function notasExtremas(brancos, nos) {
  const b = " ".repeat(brancos);
  return [
    `# ${b}x\ry`,
    `- ${b}x\u2028y`,
    `1. [x] ${b}x\u2029y`,
    "_a_".repeat(nos),
    "> a\n".repeat(nos),
  ];
}

module.exports = { notasHostis, notasExtremas };
