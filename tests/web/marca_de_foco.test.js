// Every control the keyboard reaches shows where the focus is, in both visual
// sets. Focused, a control differs from itself at rest by a ring (an outline
// or a box shadow) of at least 3:1 against what lies around it, and not cut
// off by a box that clips it, or by a ground or text colour of at least 3:1
// against the one it replaces, or a border of that contrast all round it (a
// bar on one side is too thin a sign). Each screen of the page is walked
// control by control, each focused as the keyboard focuses it, also one that
// its list shows only half; focused, the control stands whole in view with
// its outline. Every control without such a mark, or not in view, is named.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, estado, conectado, atualizacao } = require("./apoio/pagina");
const { abrirNoManual } = require("./apoio/manual");
const { favorito, pasta, resumoPacote, saida, resposta } = require("./apoio/registros");

// ------------------------------------------------------------ colours

// A computed colour, as the engine writes it, in sRGB from 0 to 1.
function cor(texto) {
  const m = /^(rgba?|color)\((?:srgb )?([^)]*)\)$/.exec(texto);
  if (!m) throw new Error("cor que o teste não lê: " + texto);
  const v = m[2]
    .split(/[\s,/]+/)
    .filter(Boolean)
    .map(Number);
  const escala = m[1] === "color" ? 1 : 255;
  return { r: v[0] / escala, g: v[1] / escala, b: v[2] / escala, a: v[3] ?? 1 };
}

// `c` painted over the opaque colour `fundo`, `opacidade` applied to it.
const sobre = (c, fundo, opacidade = 1) => {
  const a = c.a * opacidade;
  const mistura = (k) => c[k] * a + fundo[k] * (1 - a);
  return { r: mistura("r"), g: mistura("g"), b: mistura("b"), a: 1 };
};

// The backgrounds of the ancestors, nearest first, painted one over the other.
function compor(fundos) {
  const camadas = [];
  for (const texto of fundos) {
    camadas.push(cor(texto));
    if (camadas.at(-1).a >= 0.999) break;
  }
  return camadas.reduceRight((baixo, c) => sobre(c, baixo), { r: 1, g: 1, b: 1, a: 1 });
}

const luminancia = ({ r, g, b }) => {
  const canal = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * canal(r) + 0.7152 * canal(g) + 0.0722 * canal(b);
};
const contraste = (x, y) => {
  const [a, b] = [luminancia(x), luminancia(y)].sort((m, n) => n - m);
  return (a + 0.05) / (b + 0.05);
};

// The shadows of a computed box-shadow: colour, offsets, blur, spread, inset.
function sombras(texto) {
  if (texto === "none") return [];
  const partes = [""];
  let nivel = 0;
  for (const c of texto) {
    nivel += c === "(" ? 1 : c === ")" ? -1 : 0;
    if (c === "," && nivel === 0) partes.push("");
    else partes[partes.length - 1] += c;
  }
  return partes.map((parte) => {
    const s = parte.trim();
    const corTexto = /^(?:rgba?|color)\([^)]*\)/.exec(s)[0];
    const resto = s.slice(corTexto.length).trim().split(/\s+/);
    const [x, y, blur = 0, spread = 0] = resto.filter((v) => v !== "inset").map(parseFloat);
    return { texto: s, cor: cor(corTexto), x, y, blur, spread, inset: resto.includes("inset") };
  });
}

// ------------------------------------------------------------ the mark

const MINIMO = 3;

// What the look of a control is made of, read in the page. `atras`: the
// backgrounds of its ancestors, nearest first; `cortes`: the boxes of the
// ancestors that clip what they hold (overflow, paint containment).
function retrato(el) {
  // A transition runs to its end: the look that stays is the one measured.
  for (const animacao of document.getAnimations())
    if (animacao.effect.getComputedTiming().endTime !== Infinity) animacao.finish();
  const e = getComputedStyle(el);
  let opacidade = 1;
  const atras = [];
  const cortes = [{ left: 0, top: 0, right: innerWidth, bottom: innerHeight }];
  for (let a = el; a; a = a.parentElement) {
    const ea = getComputedStyle(a);
    opacidade *= Number(ea.opacity);
    if (a === el) continue;
    atras.push(ea.backgroundColor);
    const corta =
      ea.overflowX !== "visible" ||
      ea.overflowY !== "visible" ||
      /paint|strict|content/.test(ea.contain) ||
      ea.contentVisibility === "auto";
    if (corta) {
      const r = a.getBoundingClientRect();
      const left = r.left + a.clientLeft;
      const top = r.top + a.clientTop;
      cortes.push({ left, top, right: left + a.clientWidth, bottom: top + a.clientHeight });
    }
  }
  const r = el.getBoundingClientRect();
  const lados = ["Top", "Right", "Bottom", "Left"].map((l) => ({
    largura: parseFloat(e[`border${l}Width`]),
    estilo: e[`border${l}Style`],
    cor: e[`border${l}Color`],
  }));
  return {
    visivel: e.visibility === "visible",
    focoVisivel: el.matches(":focus-visible"),
    fundo: e.backgroundColor,
    texto: e.color,
    lados,
    contorno: {
      estilo: e.outlineStyle,
      largura: parseFloat(e.outlineWidth),
      distancia: parseFloat(e.outlineOffset),
      cor: e.outlineColor,
    },
    sombra: e.boxShadow,
    opacidade,
    atras,
    cortes,
    caixa: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
  };
}

// A ring `fora` px beyond the box (less than zero: inside it) still reads as
// one when no more than `cortesAceitos` of its sides are cut off.
function anelInteiro(f, fora, cortesAceitos = 1) {
  const c = f.caixa;
  const anel = {
    left: c.left - fora,
    top: c.top - fora,
    right: c.right + fora,
    bottom: c.bottom + fora,
  };
  const cortados = new Set();
  for (const corte of f.cortes) {
    if (corte.left > anel.left + 0.5) cortados.add("left");
    if (corte.top > anel.top + 0.5) cortados.add("top");
    if (corte.right < anel.right - 0.5) cortados.add("right");
    if (corte.bottom < anel.bottom - 0.5) cortados.add("bottom");
  }
  return cortados.size <= cortesAceitos;
}

// How far beyond the box of the focused look `f` its outline reaches: a
// control stands whole in view with it.
const alcanceDoContorno = ({ contorno: o }) =>
  ["none", "hidden"].includes(o.estilo) ? 0 : Math.max(0, o.distancia + o.largura);

// Null when the focused look `f` marks the focus against the look at rest
// `r`; otherwise what is missing.
function faltaDeMarca(r, f) {
  if (!f.focoVisivel) return "o foco do teclado não aparece como tal (:focus-visible)";
  if (!f.visivel) return "invisível com o foco";
  const atras = compor(f.atras);
  const fundoF = sobre(cor(f.fundo), atras, f.opacidade);
  const fundoR = sobre(cor(r.fundo), compor(r.atras), r.visivel ? r.opacidade : 0);
  const medidas = [];

  // A ring: an outline, or a shadow that is a solid band of at least 1 px.
  const aneis = [];
  const o = f.contorno;
  const mesmoContorno = JSON.stringify(o) === JSON.stringify(r.contorno);
  if (!mesmoContorno && !["none", "hidden"].includes(o.estilo) && o.largura >= 1)
    aneis.push({
      nome: "contorno",
      cor: cor(o.cor),
      dentro: o.distancia + o.largura <= 0,
      fora: o.distancia + o.largura,
    });
  const emRepouso = new Set(sombras(r.sombra).map((s) => s.texto));
  for (const s of sombras(f.sombra))
    if (!emRepouso.has(s.texto) && s.spread - s.blur / 2 >= 1)
      aneis.push({ nome: "sombra", cor: s.cor, dentro: s.inset, fora: s.inset ? 0 : s.spread });
  for (const anel of aneis) {
    const c = contraste(
      sobre(anel.cor, anel.dentro ? fundoF : atras, f.opacidade),
      anel.dentro ? fundoF : atras,
    );
    if (c >= MINIMO && anelInteiro(f, anel.fora)) return null;
    medidas.push(`${anel.nome} ${c.toFixed(2)}${anelInteiro(f, anel.fora) ? "" : " cortado"}`);
  }

  // A change of ground, border or text colour.
  const fundo = contraste(fundoF, fundoR);
  if (fundo >= MINIMO) return null;
  medidas.push(`fundo ${fundo.toFixed(2)}`);
  const borda = Math.min(
    ...f.lados.map((lado, k) => {
      if (lado.largura < 1 || ["none", "hidden"].includes(lado.estilo)) return 1;
      const antes = r.lados[k];
      const antesVisto =
        antes.largura >= 1 && !["none", "hidden"].includes(antes.estilo)
          ? sobre(cor(antes.cor), fundoR, r.opacidade)
          : fundoR;
      return contraste(sobre(cor(lado.cor), fundoF, f.opacidade), antesVisto);
    }),
  );
  if (borda >= MINIMO) return null;
  medidas.push(`borda ${borda.toFixed(2)}`);
  const texto = contraste(
    sobre(cor(f.texto), fundoF, f.opacidade),
    sobre(cor(r.texto), fundoR, r.opacidade),
  );
  if (texto >= MINIMO) return null;
  medidas.push(`texto ${texto.toFixed(2)}`);
  return medidas.join(", ");
}

// ------------------------------------------------------------ walking a screen

// Marks the controls of the screen inside `escopo` that the keyboard can
// reach, and the regions the page focuses by itself (tabindex -1); an options
// button that shows only on its focused row counts too.
const marcarControles = (escopo) => {
  for (const velho of document.querySelectorAll("[data-alvo-foco]"))
    velho.removeAttribute("data-alvo-foco");
  const controles = [...document.querySelectorAll(escopo)].flatMap((raiz) => [
    ...raiz.querySelectorAll("button, input, select, textarea, a[href], [tabindex]"),
  ]);
  const alvos = controles.filter(
    (el) =>
      !el.disabled &&
      el.getClientRects().length > 0 &&
      (el.tabIndex >= 0 || el.hasAttribute("tabindex")),
  );
  alvos.forEach((el, k) => el.setAttribute("data-alvo-foco", k));
  return alvos.length;
};

const nomeDe = (el) => {
  const classe = el.classList[0] ? "." + el.classList[0] : "";
  const rotulo = el.getAttribute("aria-label") || el.name || el.textContent;
  return `${el.tagName.toLowerCase()}${el.id ? "#" + el.id : classe} "${rotulo.trim().replace(/\s+/g, " ").slice(0, 28)}"`;
};

// At rest: the focus where the keyboard leaves it just before the control,
// on the region that holds it or on the row or block whose options button it
// is (the button shows only then), or on nothing.
const repousar = (el) => {
  const dono =
    (el.parentElement && el.parentElement.closest('[tabindex]:not([tabindex="-1"])')) ||
    el.closest(".px-lugar")?.querySelector(".nav");
  if (dono && dono !== el) dono.focus();
  else if (document.activeElement) document.activeElement.blur();
};

// Where Tab finds a control that the list holding it has not yet brought
// into view: half under the list's bottom edge, where a footer may stand.
const meioEncoberto = (el) => {
  for (let a = el.parentElement; a; a = a.parentElement) {
    if (!/auto|scroll/.test(getComputedStyle(a).overflowY) || a.scrollHeight <= a.clientHeight)
      continue;
    const r = el.getBoundingClientRect();
    const borda = a.getBoundingClientRect().top + a.clientTop + a.clientHeight;
    a.scrollTop += r.top + r.height / 2 - borda;
    return;
  }
};

// The page's half of the measure, put in before the page's own scripts.
const MEDIDAS = `window.__foco = {
  retrato: ${retrato},
  marcar: ${marcarControles},
  repousar: ${repousar},
  meioEncoberto: ${meioEncoberto},
  nome: ${nomeDe},
  naBorda: ${anelNaBorda},
};`;

// Names the controls of the screen that show no mark of the keyboard's focus.
async function semMarca(p, tela, escopo) {
  await p.page.mouse.move(0, 0);
  const n = await p.page.evaluate((escopo) => __foco.marcar(escopo), escopo);
  assert.ok(n > 0, `${tela}: nenhum controle em ${escopo}`);
  const faltas = [];
  for (let k = 0; k < n; k++) {
    const alvo = p.$(`[data-alvo-foco="${k}"]`);
    await p.page.keyboard.press("Shift");
    const repouso = await alvo.evaluate((el) => (__foco.repousar(el), __foco.retrato(el)));
    // A key first: the focus that follows is the keyboard's.
    await p.page.keyboard.press("Shift");
    const [nome, focado] = await alvo.evaluate((el) => {
      __foco.meioEncoberto(el);
      el.focus();
      return [__foco.nome(el), document.activeElement === el && __foco.retrato(el)];
    });
    const falta = !focado
      ? "não recebe o foco"
      : !anelInteiro(focado, alcanceDoContorno(focado), 0)
        ? "não fica inteiro à vista"
        : faltaDeMarca(repouso, focado);
    if (falta) faltas.push(`${tela}: ${nome} (${falta})`);
  }
  return faltas;
}

// The selected row of the assistant's result list is where the arrow keys
// are while the focus stays in the request field: each row, once ArrowDown
// selects it, is marked against itself before.
async function linhasSemMarca(p, tela) {
  const n = await p.$("#lista > li").count();
  assert.ok(n > 1, tela);
  const faltas = [];
  for (let k = 1; k < n; k++) {
    const linha = p.$(`#lista > li >> nth=${k}`);
    const antes = await linha.evaluate((el) => __foco.retrato(el));
    await p.page.keyboard.press("ArrowDown");
    const depois = await linha.evaluate((el) => ({
      ...__foco.retrato(el),
      focoVisivel: el.getAttribute("aria-selected") === "true",
    }));
    const falta = faltaDeMarca(antes, depois);
    if (falta) faltas.push(`${tela}: ${await linha.evaluate((el) => __foco.nome(el))} (${falta})`);
  }
  return faltas;
}

// ------------------------------------------------------------ the screens

const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Casa" },
    { id: 2, pai: 1, nome: "Varanda" },
    { id: 3, pai: 2, nome: "Horta" },
    { id: 4, pai: null, nome: "Trabalho" },
  ],
  itens: [
    { id: "l10", t: "link", nome: "Docs", url: "https://d.io/", pasta: null },
    { id: "n11", t: "nota", nome: "Ideias", pasta: null },
    { id: "p12", t: "pdf", nome: "contas.pdf", tam: 2048, pasta: 1 },
    { id: "l13", t: "link", nome: "Mapa da horta", url: "https://m.br/", pasta: 3 },
  ],
  max_niveis: 3,
};

const PACOTES = [
  resumoPacote("ana.um", { links: 1 }),
  resumoPacote("ana.vazio"),
  resumoPacote("quorvel.ajuda", { links: 5, sistema: true }),
];
const PACOTE_UM = {
  ...PACOTES[0],
  favoritos: [{ titulo: "Docs", url: "https://d.io/", pasta: "Casa" }],
};
const PACOTE_VAZIO = { ...PACOTES[1], favoritos: [] };

const NOTA = saida.nota(
  "Ideias",
  "Plantar em [vasos](https://vasos.exemplo/) e regar.\n\n- [x] comprar terra",
  "https://q.exemplo/n/11",
);

const fora = (p) => p.page.keyboard.press("Escape");
const menuDe = async (p, chave, entrada) => {
  await p.$(`[data-chave="${chave}"]`).click({ button: "right" });
  if (entrada) await p.page.locator(".px-ctx button", { hasText: entrada }).click();
};
const botaoDeAcao = (p, texto) => p.page.locator(".px-acs .px-btn", { hasText: texto }).click();
const NA_CAIXA = "#mn-modal:not([hidden]) .mn-caixa";
const caixa = (p) => p.page.waitForSelector(NA_CAIXA);
// The note's box, opened by a click on its row.
const abrirNota = async (p) => {
  await p.$('[data-chave="it:n11"]').click();
  await caixa(p);
};

// The manual mode: [screen, how it opens, where its controls are, how it closes].
const TELAS_MANUAL = [
  ["pastas em blocos, cabeçalho, aviso de versão e rodapé", async () => {}, "body"],
  [
    "dentro de uma pasta",
    (p) => p.$('[data-chave="px:1"]').click(),
    "#mn-corpo",
    (p) => p.$("[data-aba=pastas]").click(),
  ],
  ["busca", (p) => p.$("#pedido").fill("a"), "#mn-corpo", (p) => p.$("#pedido").fill("")],
  [
    "árvore",
    (p) => p.$("[data-modo-set=arvore]").click(),
    "#mn-corpo",
    (p) => p.$("[data-modo-set=blocos]").click(),
  ],
  ["menu de uma pasta", (p) => menuDe(p, "px:1"), ".px-ctx", fora],
  ["menu de um item", (p) => menuDe(p, "it:l10"), ".px-ctx", fora],
  ["nova pasta", (p) => botaoDeAcao(p, "+ pasta").then(() => caixa(p)), NA_CAIXA, fora],
  ["novo link", (p) => botaoDeAcao(p, "+ link").then(() => caixa(p)), NA_CAIXA, fora],
  ["nova nota", (p) => botaoDeAcao(p, "+ nota").then(() => caixa(p)), NA_CAIXA, fora],
  ["renomear", (p) => menuDe(p, "px:1", "Renomear").then(() => caixa(p)), NA_CAIXA, fora],
  ["editar link", (p) => menuDe(p, "it:l10", "Editar").then(() => caixa(p)), NA_CAIXA, fora],
  ["mover", (p) => menuDe(p, "it:l10", "Mover para").then(() => caixa(p)), NA_CAIXA, fora],
  ["criar pacote", (p) => menuDe(p, "px:4", "Criar pacote").then(() => caixa(p)), NA_CAIXA, fora],
  [
    "pacote criado",
    async (p) => {
      await menuDe(p, "px:4", "Criar pacote");
      await p.$(`${NA_CAIXA} [name=nome]`).fill("trabalho");
      await p.$(`${NA_CAIXA} [name=codigo]`).selectOption("sim");
      await p.$(`${NA_CAIXA} .mn-bt-cheio`).click();
      await p.page.waitForSelector(`${NA_CAIXA} code`);
    },
    NA_CAIXA,
    fora,
  ],
  ["apagar um item", (p) => menuDe(p, "it:l10", "Apagar").then(() => caixa(p)), NA_CAIXA, fora],
  [
    "excluir uma pasta, segundo passo",
    async (p) => {
      await menuDe(p, "px:4", "Excluir pasta");
      await p.$(`${NA_CAIXA} .mn-bt-perigo`).click();
      await p.page.waitForFunction(
        (s) => document.querySelector(s + " .mn-pergunta").textContent.includes("\n"),
        NA_CAIXA,
      );
    },
    NA_CAIXA,
    fora,
  ],
  [
    "atenção antes de salvar",
    async (p) => {
      await p.responder("manual", {
        ok: resposta(saida.confirmar('"Docs" já está salvo.', { aviso: true })),
      });
      await botaoDeAcao(p, "+ link");
      await p.$(`${NA_CAIXA} [name=url]`).fill("https://d.io/");
      await p.$(`${NA_CAIXA} .mn-bt-cheio`).click();
      await p.page.waitForSelector(`${NA_CAIXA} .mn-pergunta`);
    },
    NA_CAIXA,
    fora,
  ],
  ["caixa da nota", abrirNota, NA_CAIXA, fora],
  [
    "editar nota",
    async (p) => {
      await abrirNota(p);
      await p.page.locator(`${NA_CAIXA} .mn-bt-cheio`).click();
      await p.page.waitForSelector(`${NA_CAIXA} textarea`);
    },
    NA_CAIXA,
    fora,
  ],
  [
    "carregar pacote",
    async (p) => {
      await p.$(".px-acs .px-btn >> text=⋯").click();
      await p.page.locator(".px-ctx button", { hasText: "Carregar pacote" }).click();
      await caixa(p);
    },
    NA_CAIXA,
    fora,
  ],
  ["sair", (p) => p.$("#sair").click(), "#sair-caixa .mn-caixa", fora],
  [
    "pacotes com Gerenciar",
    async (p) => {
      await p.$("[data-aba=pacotes]").click();
      await p.$('[data-chave="pk:ana.um"]').click();
      await p.page.waitForSelector(".mn-link-a");
      await p.$('[data-chave="pk:ana.vazio"]').click();
      await p.page.waitForSelector(".mn-vazia");
      await p.$("#mn-gerenciar").click();
    },
    "#manual",
  ],
];

test("todo controle mostra o foco do teclado, nos dois conjuntos visuais", async (t) => {
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const faltas = [];
      const guardado = { "quorvel.visual": visual };

      // The connect screen, and its wait for the site's sign-in.
      const c = await abrir(t, {
        antes: MEDIDAS,
        guardado,
        padrao: { estado_app: { ok: estado() }, entrar_site: { espera: true } },
      });
      await c.telaChave();
      faltas.push(...(await semMarca(c, "tela de conexão", "body")));
      await c.$("#entrar-site").click();
      await c.page.waitForSelector("#entrando:not([hidden])");
      faltas.push(...(await semMarca(c, "entrando pelo site", "#entrando")));

      // The assistant mode: its header and footer, the result rows, the
      // confirmation strip and the note view.
      const a = await abrir(t, {
        antes: MEDIDAS,
        guardado,
        padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
      });
      await a.principal();
      faltas.push(...(await semMarca(a, "modo assistente", "body")));
      const pedir = async (s) => {
        await a.responder("pedir", { ok: resposta(s) });
        await a.$("#pedido").fill("x" + Math.random());
        await a.page.keyboard.press("Enter");
      };
      await pedir(
        saida.favoritos("Achei", [
          favorito(1, "Docs", "https://d.io/"),
          favorito(2, "Mapa", "https://m.br/", { id: 1, nome: "Casa" }),
          favorito(3, "Receitas", "https://r.br/"),
        ]),
      );
      await a.page.waitForSelector("#lista > li >> nth=2");
      faltas.push(...(await linhasSemMarca(a, "resultados")));
      await pedir(saida.pastas([pasta(1, "Casa", 2), pasta(2, "Trabalho", 0)]));
      await a.page.waitForSelector("#lista > li.pasta >> nth=1");
      faltas.push(...(await linhasSemMarca(a, "pastas do assistente")));
      await pedir(saida.confirmar("Apagar o link Docs?", { perigo: true }));
      await a.page.waitForSelector("#confirmacao:not([hidden])");
      faltas.push(...(await semMarca(a, "faixa de confirmação", "#tela-principal > header")));
      await a.page.keyboard.press("Escape");
      await pedir(NOTA);
      await a.page.waitForSelector("#nota:not([hidden]) a");
      faltas.push(...(await semMarca(a, "nota do assistente", "#nota")));

      // The manual mode, screen by screen.
      const m = await abrirNoManual(t, {
        antes: MEDIDAS,
        arvore: ARVORE,
        guardado,
        respostas: { pacote: [{ ok: PACOTE_UM }] },
        padrao: {
          pacotes: { ok: PACOTES },
          pacote: { ok: PACOTE_VAZIO },
          abrir_nota: { ok: resposta(NOTA) },
          pasta_excluir: { erro: "CONFIRMAR:A pasta tem 1 item." },
          pacote_criar: {
            ok: { identificador: "ana.trabalho", codigo: "K7Q2", resumo: { pastas: 1 } },
          },
        },
      });
      await m.emitir("atualizacao", atualizacao({ nova: "0.3.0" }));
      await m.page.waitForSelector("#atualiza:not([hidden])");
      for (const [tela, abrirTela, escopo, fecharTela] of TELAS_MANUAL) {
        await abrirTela(m);
        faltas.push(...(await semMarca(m, tela, escopo)));
        if (fecharTela) await fecharTela(m);
      }
      assert.deepEqual(faltas, []);
    });
  }
});

// A box opened by a click puts the focus in it all the same, and a stray
// Enter or a Tab goes from there: the control it focuses shows its mark from
// the first, though the keyboard has not been used yet.
test("a caixa da nota aberta por um clique mostra o foco onde o põe, nos dois conjuntos", async (t) => {
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const p = await abrirNoManual(t, {
        antes: MEDIDAS,
        arvore: ARVORE,
        guardado: { "quorvel.visual": visual },
        padrao: { abrir_nota: { ok: resposta(NOTA) } },
      });
      await abrirNota(p);
      await p.page.mouse.move(0, 0);
      const [nome, focado, repouso] = await p.page.evaluate(() => {
        const el = document.activeElement;
        const focado = __foco.retrato(el);
        el.blur();
        return [__foco.nome(el), focado, __foco.retrato(el)];
      });
      assert.equal(faltaDeMarca(repouso, { ...focado, focoVisivel: true }), null, nome);
    });
  }
});

// Once the pointer has been used, the window's engine no longer counts a
// focus that the page moves by script as the keyboard's, not even when keys
// move it: the arrows, the page keys and Tab along a listing, a menu or a
// box, and a menu or a box that opens on a control or gives the focus back
// to the one it was opened from. :focus-visible does not match there, and
// the control's own look on focus is all that marks it. Chromium counts real
// keys again, so the keys here reach the page as events of its own, which no
// engine counts as typing: the focus then looks as it does in the window. A
// case whose focus this engine still counts as the keyboard's measures
// nothing, and says so.

// Sends a key ("End", "Shift+Tab") to the focused element as the page's own event.
const teclaDaPagina = (p, tecla) =>
  p.page.evaluate((tecla) => {
    const partes = tecla.split("+");
    (document.activeElement ?? document.body).dispatchEvent(
      new KeyboardEvent("keydown", {
        key: partes.at(-1),
        shiftKey: partes.includes("Shift"),
        bubbles: true,
        cancelable: true,
      }),
    );
  }, tecla);

// In the page: the focused control, when it is one `onde` names, focused and
// at rest (the focus off it for a moment, then back as the page puts it).
function focadoEmRepouso(onde) {
  const el = document.activeElement;
  if (!el || !el.matches(onde)) return { fora: el ? __foco.nome(el) : "nada" };
  const focado = __foco.retrato(el);
  el.blur();
  const repouso = __foco.retrato(el);
  el.focus({ preventScroll: true });
  return { nome: __foco.nome(el), focado, repouso };
}

// A box opened by `abrirCaixa`, closed by a click on its "Cancelar".
const fechadaComClique = (abrirCaixa) => async (p) => {
  await abrirCaixa(p);
  await p.page.locator(`${NA_CAIXA} .mn-bt`, { hasText: "Cancelar" }).click();
  await p.page.waitForSelector("#mn-modal", { state: "hidden" });
};
const abrirMover = (p) => menuDe(p, "it:l10", "Mover para").then(() => caixa(p));
const naAbaPacotes = (p) => p.$("[data-aba=pacotes]").click();
// A link's row keeps the focus its click gave it: the pointer's.
const cliqueNoLink = (nome) => (p) => p.page.locator(".px-it", { hasText: nome }).click();

const PAGINAS = {
  manual: (t, guardado) =>
    abrirNoManual(t, {
      antes: MEDIDAS,
      arvore: ARVORE,
      guardado,
      padrao: {
        pacotes: { ok: PACOTES },
        pacote: { ok: PACOTE_UM },
        manual: { ok: resposta(saida.confirmar("Excluir o pacote?", { perigo: true })) },
      },
    }),
  conexao: async (t, guardado) => {
    const p = await abrir(t, {
      antes: MEDIDAS,
      guardado,
      padrao: { estado_app: { ok: estado() }, entrar_site: { espera: true } },
    });
    await p.telaChave();
    return p;
  },
};

// [case, its page, what the pointer does, the controls the focus must be on,
// the steps that move the focus]. A step is a key, or a function; null
// checks the focus where the pointer's action left it.
const DEPOIS_DO_PONTEIRO = [
  [
    "os alvos da caixa de mover",
    "manual",
    abrirMover,
    ".px-dest",
    ["Shift+Tab", "ArrowUp", "Home", "ArrowDown", "End", "PageUp", "PageDown"],
  ],
  [
    "um alvo da caixa de mover focado pelo script, depois de um clique na caixa",
    "manual",
    (p) => abrirMover(p).then(() => p.$(`${NA_CAIXA} .mn-caixa-t`).click()),
    ".px-dest",
    [(p) => p.$(".px-dest >> nth=1").evaluate((el) => el.focus())],
  ],
  [
    "o menu de um item aberto pelo botão direito",
    "manual",
    (p) => menuDe(p, "it:l10"),
    ".px-ctx button",
    [null, "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"],
  ],
  [
    "as pastas e os itens, depois de um clique num link",
    "manual",
    cliqueNoLink("Docs"),
    ".nav",
    ["ArrowUp", "ArrowUp", "End"],
  ],
  [
    "uma pasta aberta por um clique",
    "manual",
    (p) => p.$('[data-chave="px:1"]').click(),
    ".nav",
    [null, "ArrowDown", "ArrowDown"],
  ],
  [
    "as pastas achadas numa busca, depois de um clique num link",
    "manual",
    async (p) => {
      await p.$("#pedido").fill("a");
      await cliqueNoLink("Mapa da horta")(p);
    },
    ".nav",
    ["Home", "ArrowDown"],
  ],
  [
    "o botão que abriu uma caixa",
    "manual",
    fechadaComClique((p) => botaoDeAcao(p, "+ pasta").then(() => caixa(p))),
    ".px-acs .px-btn",
    [null],
  ],
  [
    "as opções de uma linha, depois de uma entrada do seu menu",
    "manual",
    async (p) => {
      await p.$('.px-lugar:has([data-chave="it:l10"]) > .px-mais').click();
      await p.page.locator(".px-ctx button", { hasText: "Copiar o endereço" }).click();
    },
    ".px-mais",
    [null],
  ],
  [
    "os pacotes e seus links, depois de um clique num pacote",
    "manual",
    async (p) => {
      await naAbaPacotes(p);
      await p.$('[data-chave="pk:ana.um"]').click();
      await p.page.waitForSelector(".mn-link-a");
    },
    ".nav",
    ["ArrowDown", "ArrowLeft", "ArrowDown", "ArrowDown", "ArrowDown"],
  ],
  [
    "o + Novo dos pacotes",
    "manual",
    fechadaComClique((p) => naAbaPacotes(p).then(() => p.$("#mn-novo").click())),
    "#mn-novo",
    [null],
  ],
  [
    "o botão de um pacote",
    "manual",
    fechadaComClique(async (p) => {
      await naAbaPacotes(p);
      await p.$("#mn-gerenciar").click();
      await p.$(".mn-ic >> nth=0").click();
    }),
    ".mn-ic",
    [null],
  ],
  [
    "a espera do site e o botão de entrar",
    "conexao",
    (p) => p.$("#entrar-site").click(),
    "#entrando button, #entrar-site",
    [
      null,
      async (p) => {
        await p.$("#cancelar-site").click();
        await p.page.waitForFunction(() => document.activeElement.id === "entrar-site");
      },
    ],
  ],
];

test("depois do ponteiro, o foco que a página move mostra sua marca, nos dois conjuntos", async (t) => {
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const faltas = [];
      for (const [caso, pagina, ponteiro, onde, passos] of DEPOIS_DO_PONTEIRO) {
        const p = await PAGINAS[pagina](t, { "quorvel.visual": visual });
        await ponteiro(p);
        await p.page.mouse.move(0, 0);
        for (const [k, passo] of passos.entries()) {
          if (typeof passo === "string") await teclaDaPagina(p, passo);
          else if (passo) await passo(p);
          const r = await p.page.evaluate(focadoEmRepouso, onde);
          const falta = r.fora
            ? `o foco está em ${r.fora}`
            : r.focado.focoVisivel
              ? "o motor conta este foco como do teclado"
              : faltaDeMarca(r.repouso, { ...r.focado, focoVisivel: true });
          const quando = typeof passo === "string" ? passo : passo ? `passo ${k}` : "de início";
          if (falta) faltas.push(`${caso}, ${quando}: ${r.nome ?? ""} (${falta})`);
        }
      }
      assert.deepEqual(faltas, []);
    });
  }
});

// A tree row fills the tree's width, and the folder view clips it at its
// edges: the ring stays inside the row, whole on its four sides, also with
// the row scrolled flush against the view's top or bottom edge.
// Scrolls the list `lista` so that `el` lies flush with its `borda` edge
// ("top" or "bottom"), then names `el` if its ring is missing or cut there.
function anelNaBorda(el, [lista, borda, rotulo]) {
  const corpo = document.querySelector(lista);
  const vista = corpo.getBoundingClientRect().top + corpo.clientTop;
  const linha = el.getBoundingClientRect();
  corpo.scrollTop +=
    borda === "top" ? linha.top - vista : linha.bottom - (vista + corpo.clientHeight);
  return [`${rotulo ?? __foco.nome(el)} na borda ${borda}`, __foco.retrato(el)];
}

const indiceNoPai = (el) => [...el.parentElement.children].indexOf(el);

const faltaDeAnel = ([nome, f]) => {
  const o = f.contorno;
  if (["none", "hidden"].includes(o.estilo) || o.largura < 1) return `${nome}: sem anel`;
  if (!anelInteiro(f, o.distancia + o.largura, 0)) return `${nome}: anel cortado`;
  return null;
};

test("uma linha rente à borda da sua lista mostra o anel inteiro: na árvore com o foco, no assistente selecionada, nos dois conjuntos", async (t) => {
  const arvore = {
    pastas: Array.from({ length: 40 }, (_, k) => ({ id: k + 1, pai: null, nome: "Pasta " + k })),
    itens: Array.from({ length: 40 }, (_, k) => ({
      id: "l" + k,
      t: "link",
      nome: "Link " + k,
      url: `https://l${k}.exemplo/`,
      pasta: 20,
    })),
    max_niveis: 3,
  };
  const achados = Array.from({ length: 30 }, (_, k) =>
    favorito(k + 1, "Achado " + k, `https://a${k}.exemplo/`),
  );
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const guardado = { "quorvel.visual": visual };
      const faltas = [];

      const p = await abrirNoManual(t, {
        antes: MEDIDAS,
        arvore,
        guardado: { ...guardado, "quorvel.modo_pastas": "arvore" },
      });
      await p.page.waitForSelector(".px-arvore");
      await p.$("#pedido").focus();
      // Down from the search field to a folder's row, then to its first item.
      for (let k = 0; k < 21; k++) {
        await p.page.keyboard.press("ArrowDown");
        if (k < 19) continue;
        for (const borda of ["top", "bottom"])
          faltas.push(
            faltaDeAnel(
              await p.page.evaluate(
                (args) => __foco.naBorda(document.activeElement, args),
                ["#mn-corpo", borda],
              ),
            ),
          );
      }

      // The assistant's selected row, at the top and at the end of its list.
      const a = await abrir(t, {
        antes: MEDIDAS,
        guardado,
        padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
      });
      await a.principal();
      await a.responder("pedir", { ok: resposta(saida.favoritos("Achei", achados)) });
      await a.$("#pedido").fill("achados");
      await a.page.keyboard.press("Enter");
      await a.page.waitForSelector(`#lista > li >> nth=${achados.length - 1}`);
      for (const [k, borda] of [
        [0, "top"],
        [achados.length - 1, "bottom"],
      ]) {
        while ((await a.$('#lista > li[aria-selected="true"]').evaluate(indiceNoPai)) < k)
          await a.page.keyboard.press("ArrowDown");
        faltas.push(
          faltaDeAnel(
            await a
              .$('#lista > li[aria-selected="true"]')
              .evaluate(
                (el, args) => __foco.naBorda(el, args),
                ["#lista", borda, `a linha ${k} do assistente, selecionada,`],
              ),
          ),
        );
      }
      assert.deepEqual(faltas.filter(Boolean), []);
    });
  }
});
