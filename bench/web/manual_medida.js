// What the manual mode's benchmarks share, in chromium (manual_busca.bench.js)
// and in the program's own engine (bench/shell/manual_bench.cpp): the account
// they load and the measuring that runs in the page. A classic script that is
// also a CommonJS module, so that the engine's bench can run its text in the
// page as it is.
"use strict";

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

// Runs in the page: each action timed, with the nodes it added and a bare
// insertion of what it drew. An action is ["digitar", value of the field],
// ["dobrar", folder id] or ["idioma", code]. Each is timed from the event to
// the end of the frame that shows it: the action runs at the start of a frame
// (in an animation-frame callback), and the time is read in the first task
// after that frame's rendering (script, style, layout and the paint of the
// visible part). So what the engine leaves for the frame counts too: rows
// kept out of layout until the engine knows whether they are in view
// (content-visibility) are laid out there when they are. Beside each one, a
// bare insertion of the same nodes: deep copies of what the page drew, made
// (cloneNode) and inserted into a twin of the manual body in the same way,
// no page code involved.
async function medirNaPagina(acoes) {
  const corpo = document.getElementById("mn-corpo");
  const campo = document.getElementById("pedido");
  const contar = (no) => 1 + [...no.childNodes].reduce((s, f) => s + contar(f), 0);
  let nos = 0; // added to the body since the last action began
  const observador = new MutationObserver((registros) => {
    for (const r of registros) for (const no of r.addedNodes) nos += contar(no);
  });
  observador.observe(corpo, { childList: true, subtree: true });
  // `fazer` at the start of a frame; the milliseconds to that frame's end.
  const noQuadro = (fazer) =>
    new Promise((fim) =>
      requestAnimationFrame(() => {
        const inicio = performance.now();
        fazer();
        setTimeout(() => fim(performance.now() - inicio));
      }),
    );
  const agir = {
    digitar: (valor) => {
      campo.value = valor;
      campo.dispatchEvent(new Event("input", { bubbles: true }));
    },
    dobrar: (id) => corpo.querySelector(`.px-ar-p[data-chave="pa:${id}"]`).click(),
    idioma: (codigo) => window.definirIdioma(codigo),
  };
  // The same nodes without the page: copied, then inserted into a twin of the body.
  const nua = async () => {
    const gemeo = corpo.cloneNode(false);
    gemeo.removeAttribute("id");
    corpo.hidden = true;
    corpo.after(gemeo);
    await noQuadro(() => {});
    let criar = 0;
    const ms = await noQuadro(() => {
      const inicio = performance.now();
      const copias = [...corpo.childNodes].map((no) => no.cloneNode(true));
      criar = performance.now() - inicio;
      gemeo.replaceChildren(...copias);
    });
    gemeo.remove();
    corpo.hidden = false;
    await noQuadro(() => {});
    return { criar, inserir: ms - criar };
  };
  const medidas = [];
  for (const [tipo, valor] of acoes) {
    await noQuadro(() => {});
    nos = 0;
    const ms = await noQuadro(() => agir[tipo](valor));
    medidas.push({ tipo, ms, nos, ...(await nua()) });
  }
  observador.disconnect();
  return medidas;
}

if (typeof module !== "undefined") module.exports = { arvore, medirNaPagina };
