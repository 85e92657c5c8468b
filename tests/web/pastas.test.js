// The manual mode's folder view: blocks and tree, the trail, the search
// across folders, opening items, the upload, the reload and the keyboard.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado } = require("./apoio/pagina");
const { linhasDeItem } = require("./apoio/arvore");
const {
  abrirNoManual,
  textos,
  chaveFocada,
  toast,
  registrarToasts,
  rolagemParada,
} = require("./apoio/manual");
const { saida, resposta, resumoPacote } = require("./apoio/registros");

const MIB = 1048576;

// Names that sort only with accents and case ignored and digit runs read as
// numbers; two folders whose parents form a loop (bad data of the service).
const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Trabalho" },
    { id: 2, pai: 1, nome: "Relatórios" },
    { id: 3, pai: 2, nome: "2024" },
    { id: 4, nome: "abelha" },
    { id: 5, nome: "Ábaco" },
    { id: 6, pai: null, nome: "Casa" },
    { id: 7, nome: "Vazia" },
    { id: 8, pai: 9, nome: "Laço A" },
    { id: 9, pai: 8, nome: "Laço B" },
    { id: 10, pai: 6, nome: "Sala 10" },
    { id: 11, pai: 6, nome: "Sala 2" },
    { id: 12, pai: 6, nome: "Sala 1" },
    { id: 13, pai: 6, nome: "Sala 3" },
    { id: 14, pai: 6, nome: "Sala 4" },
  ],
  itens: [
    { id: "n2", t: "nota", nome: "item 10", d: "2024-03-05T10:00:00Z", pasta: null },
    { id: "l1", t: "link", nome: "Busca", url: "https://www.google.com/", pasta: null },
    { id: "n3", t: "nota", nome: "item 2", d: "2024-03-06" },
    { id: "p4", t: "pdf", nome: "Relatório 2024.pdf", tam: 1572864, d: "2024-01-02", pasta: 3 },
    { id: "i5", t: "img", nome: "foto.png", tam: 2048, pasta: 2 },
    { id: "l6", t: "link", nome: "FTP", url: "ftp://x.org/a", pasta: 1 },
    { id: "l7", t: "link", nome: "No laço", url: "https://a.b/", pasta: 8 },
    { id: "x8", t: "video", nome: "tipo desconhecido", pasta: null },
  ],
  uso: 1574912,
  limite: 10 * MIB,
  max_niveis: 3,
};

const comPastas = (mudancas) => ({ ...ARVORE, ...mudancas });

// The same account with forty links more outside the folders: the body scrolls.
const LONGA = comPastas({
  itens: [
    ...ARVORE.itens,
    ...Array.from({ length: 40 }, (_, i) => ({
      id: "l" + (100 + i),
      t: "link",
      nome: "Site " + i,
      url: `https://s${i}.org/`,
    })),
  ],
});

const abrirManual = (t, opcoes = {}) => abrirNoManual(t, { arvore: ARVORE, ...opcoes });
const recarregar = async (p) => {
  const antes = (await p.chamadasDe("arvore")).length;
  await p.emitir("janela-aberta");
  await p.esperarChamada("arvore", antes + 1);
};

test("os blocos no topo: ordem, contagens, subpastas, fichas, itens sem pasta e o uso", async (t) => {
  const p = await abrirManual(t);
  assert.equal(await p.texto(".px-cab"), "Pastas14 pastas · 7 itens");
  assert.deepEqual(await textos(p, ".px-bl .px-nm"), [
    "Ábaco",
    "abelha",
    "Casa",
    "Trabalho",
    "Vazia",
  ]);
  const bloco = (id) =>
    p.page.evaluate((id) => {
      const b = document.querySelector(`.px-bl[data-chave="px:${id}"]`);
      const txt = (s) => [...b.querySelectorAll(s)].map((e) => e.textContent);
      return {
        qt: txt(".px-qt")[0],
        subs: txt(".px-subs span"),
        chips: txt(".px-ch"),
        title: b.title,
      };
    }, id);
  // A count of 0 shows; so does the single "vazia" chip.
  assert.deepEqual(await bloco(7), { qt: "0", subs: [], chips: ["vazia"], title: "Vazia" });
  assert.deepEqual(await bloco(6), {
    qt: "0",
    subs: ["Sala 1", "Sala 2", "+3"],
    chips: ["vazia"],
    title: "Casa",
  });
  assert.deepEqual(await bloco(1), {
    qt: "3",
    subs: ["Relatórios"],
    chips: ["1 link", "1 PDF", "1 imagem"],
    title: "Trabalho",
  });
  // Links first, then notes, a name ending in 2 before one ending in 10; an unknown kind is left out.
  assert.deepEqual(await textos(p, ".px-itens .px-nm"), ["Busca", "item 2", "item 10"]);
  assert.deepEqual(await textos(p, ".px-itens .px-mt"), ["google.com", "06/03/2024", "05/03/2024"]);
  assert.deepEqual(await textos(p, ".px-itens .px-th"), ["G", "", ""]);
  assert.equal(await p.texto(".px-rot"), "Sem pasta");
  assert.equal(await p.texto(".px-uso"), "PDFs e imagens: 1,5 MB de 10 MB");
  assert.deepEqual(await textos(p, ".px-acs .px-btn"), [
    "+ pasta",
    "+ link",
    "+ nota",
    "+ arquivo",
    "⋯",
  ]);
  assert.equal(
    await p.texto(".px-dica"),
    "Botão direito numa pasta ou item para ver todas as opções.",
  );

  // The other language: its words, its dates and its decimal sign.
  await p.$(".cab-idioma[data-idioma=en]").click();
  assert.equal(await p.texto(".px-uso"), "PDFs and images: 1.5 MB of 10 MB");
  assert.deepEqual(await textos(p, ".px-itens .px-mt"), ["google.com", "03/06/2024", "03/05/2024"]);
  assert.deepEqual((await bloco(1)).chips, ["1 link", "1 PDF", "1 image"]);
  assert.deepEqual((await bloco(7)).chips, ["empty"]);
});

test("o tamanho em KB e MB", async (t) => {
  const p = await abrirManual(t);
  const casos = [
    [0, "1 KB"],
    [1536, "2 KB"],
    [MIB - 1, "1024 KB"],
    [MIB, "1 MB"],
    [1572864, "1,5 MB"],
    [10 * MIB, "10 MB"],
  ];
  for (const [bytes, esperado] of casos) {
    await p.definirPadrao("arvore", { ok: comPastas({ uso: bytes }) });
    await recarregar(p);
    await p.page.waitForFunction(
      (e) => document.querySelector(".px-uso").textContent.includes(e + " de"),
      esperado,
    );
    assert.equal(await p.texto(".px-uso"), `PDFs e imagens: ${esperado} de 10 MB`);
  }
});

test("a trilha segue a pasta aberta quando ela muda de lugar ou some", async (t) => {
  const p = await abrirManual(t);
  await p.$('.px-bl[data-chave="px:1"]').click();
  assert.equal(await chaveFocada(p), "voltar");
  await p.$('.px-bl[data-chave="px:2"]').click();
  assert.deepEqual(await textos(p, ".px-trilha > *"), [
    "Pastas",
    "/",
    "Trabalho",
    "/",
    "Relatórios",
  ]);
  assert.equal(await p.texto(".px-cab .px-meta"), "2 itens");
  assert.deepEqual(await textos(p, ".px-acs .px-btn"), [
    "+ pasta",
    "+ link",
    "+ nota",
    "+ arquivo",
    "⋯",
  ]);
  await p.$('.px-bl[data-chave="px:3"]').click();
  // At the deepest level no further folder can be made.
  assert.deepEqual(await textos(p, ".px-acs .px-btn"), ["+ link", "+ nota", "+ arquivo", "⋯"]);
  await p.$(".px-trilha .px-tr >> nth=1").click();
  assert.equal(await p.texto(".px-aqui"), "Trabalho");

  await p.$('.px-bl[data-chave="px:2"]').click();
  const movida = ARVORE.pastas.map((f) => (f.id === 2 ? { ...f, pai: 6 } : f));
  await p.definirPadrao("arvore", { ok: comPastas({ pastas: movida }) });
  await recarregar(p);
  await p.page.waitForFunction(() =>
    document.querySelector(".px-trilha").textContent.includes("Casa"),
  );
  assert.deepEqual(await textos(p, ".px-trilha > *"), ["Pastas", "/", "Casa", "/", "Relatórios"]);

  const semElas = movida.filter((f) => f.id !== 2 && f.id !== 3);
  await p.definirPadrao("arvore", { ok: comPastas({ pastas: semElas }) });
  await recarregar(p);
  await p.page.waitForFunction(() => document.querySelector(".px-aqui")?.textContent === "Casa");
  assert.deepEqual(await textos(p, ".px-trilha > *"), ["Pastas", "/", "Casa"]);

  await p.definirPadrao("arvore", { ok: comPastas({ pastas: [] }) });
  await recarregar(p);
  await p.page.waitForFunction(() => !document.querySelector(".px-trilha"));
  assert.equal(await p.texto(".px-cab"), "Pastas0 pastas · 7 itens");
});

test("a árvore: guias, dobras guardadas, vazias que entram, e pais em laço sem travar", async (t) => {
  const p = await abrirManual(t, {
    guardado: { "quorvel.modo_pastas": "arvore", "quorvel.arvore_fechadas": "[6]" },
  });
  const linhas = () =>
    p.page.evaluate(() =>
      [...document.querySelectorAll(".px-ar")].map(
        (r) =>
          r.querySelector(".px-ar-g").textContent +
          (r.querySelector(".px-ar-c")?.textContent ?? "") +
          r.querySelector(".px-nm").textContent +
          (r.getAttribute("aria-expanded") === null ? "" : " " + r.getAttribute("aria-expanded")),
      ),
    );
  assert.deepEqual(await linhas(), [
    "├─ Ábaco",
    "├─ abelha",
    "├─ ▸Casa false",
    "├─ ▾Trabalho true",
    "│  ├─ ▾Relatórios true",
    "│  │  ├─ ▾2024 true",
    "│  │  │  └─ Relatório 2024.pdf",
    "│  │  └─ foto.png",
    "│  └─ FTP",
    "├─ Vazia",
    "├─ Busca",
    "├─ item 2",
    "└─ item 10",
  ]);
  assert.equal(await p.texto(".px-ar-fim"), "14 pastas, 7 itens");

  // A click folds; the focus stays on the row across the redraw, and the fold is stored.
  await p.$('[data-chave="pa:2"]').focus();
  await p.$('[data-chave="pa:2"] .px-nm').click();
  assert.equal(await chaveFocada(p), "pa:2");
  assert.equal(await p.$('[data-chave="pa:2"]').getAttribute("aria-expanded"), "false");
  assert.deepEqual(JSON.parse(await p.guardado("quorvel.arvore_fechadas")).sort(), [2, 6]);
  // The options button is not the row: a click or a double click on it opens
  // the folder's menu, which stays; the folder is neither folded nor entered.
  const cliques = [
    ["pa:2", "click", "Relatórios"],
    ["pa:2", "dblclick", "Relatórios"],
    ["pa:7", "dblclick", "Vazia"],
  ];
  for (const [chave, clique, nome] of cliques) {
    await p.$(`[data-chave="${chave}"]`).focus();
    await p.$(`[data-chave="${chave}"] .px-mais`)[clique]();
    assert.deepEqual(
      await p.page.evaluate(() => ({
        menu: document.querySelector(".px-ctx")?.getAttribute("aria-label") ?? null,
        dobrada: document.querySelector('[data-chave="pa:2"]')?.getAttribute("aria-expanded"),
        naArvore: document.querySelector(".px-arvore") !== null,
      })),
      { menu: nome, dobrada: "false", naArvore: true },
      `${clique} em ${nome}`,
    );
    await p.page.keyboard.press("Escape");
  }
  // An empty folder has no expander and a click enters it.
  await p.$('[data-chave="pa:7"]').click();
  assert.equal(await p.texto(".px-aqui"), "Vazia");
  assert.equal(await p.$(".px-arvore").count(), 0);
  assert.equal(
    await p.texto(".mn-resumo"),
    "Pasta vazia. Use + link, + nota e + arquivo, ou o botão direito.",
  );

  // The loop is reached only through the search; its path and walk end.
  await p.$("#pedido").fill("laço");
  assert.deepEqual(await textos(p, ".px-achou .px-btn"), ["Laço B / Laço A", "Laço A / Laço B"]);
  await p.$('[data-chave="bp:8"]').click();
  assert.equal(await p.$("#pedido").inputValue(), "");
  assert.deepEqual(await textos(p, ".px-trilha > *"), ["Pastas", "/", "Laço B", "/", "Laço A"]);
  assert.deepEqual(await linhas(), ["├─ Laço B", "└─ No laço"]);
  assert.equal(await p.texto(".px-ar-fim"), "1 pasta, 1 item");
});

test("a busca cobre todas as pastas, com o caminho de cada item, e Esc a limpa", async (t) => {
  const p = await abrirManual(t);
  await p.$('.px-bl[data-chave="px:6"]').click();
  await p.$("#pedido").focus();
  await p.page.keyboard.type("RELAT 2024");
  await p.page.waitForSelector(".px-it");
  assert.equal(await p.texto(".px-cab"), 'Busca"RELAT 2024" em todas as pastas');
  assert.deepEqual(await textos(p, ".px-it .px-mt"), [
    "Trabalho / Relatórios / 2024 · 1,5 MB · 02/01/2024",
  ]);
  assert.equal(await p.$(".px-achou").count(), 0);
  assert.equal(await p.$(".px-acs").count(), 0);

  // Enter opens the first item found.
  await p.page.keyboard.press("Enter");
  await p.esperarChamada("abrir_pdf_nota");
  assert.deepEqual(await p.chamadasDe("abrir_pdf_nota"), [{ id: 4, nome: "Relatório 2024.pdf" }]);
  assert.deepEqual(await toast(p), ["mn-toast visivel", "Abrindo Relatório 2024.pdf…"]);

  // Folders only: Enter does nothing.
  await p.$("#pedido").fill("sala");
  assert.equal((await textos(p, ".px-achou .px-btn")).length, 5);
  await p.page.keyboard.press("Enter");
  assert.equal(await p.foco(), "pedido");

  await p.$("#pedido").fill("nada disso");
  assert.equal(await p.texto(".mn-resumo"), 'Nada encontrado para "nada disso".');
  // A switch of language keeps the search the field shows.
  await p.$("[data-idioma=en]").click();
  assert.equal(await p.texto(".mn-resumo"), 'Nothing found for "nada disso".');
  await p.$("[data-idioma=pt]").click();
  await p.$("#pedido").focus();

  // Escape empties the search and shows the open folder again; the next one hides the window.
  await p.page.keyboard.press("Escape");
  assert.equal(await p.$("#pedido").inputValue(), "");
  assert.equal(await p.texto(".px-aqui"), "Casa");
  assert.equal(await p.foco(), "pedido");
  assert.equal((await p.chamadasDe("esconder")).length, 0);
  await p.page.keyboard.press("Escape");
  await p.esperarChamada("esconder");
});

test("as setas, Enter, Esc, / e Ctrl+C; uma letra digitada fora vai para a busca", async (t) => {
  const p = await abrirManual(t);
  const tecla = (k) => p.page.keyboard.press(k);
  await p.$("#pedido").focus();
  await tecla("ArrowUp");
  assert.equal(await chaveFocada(p), "it:n2");
  await tecla("ArrowDown");
  assert.equal(await chaveFocada(p), "it:n2"); // no wrap at the bottom
  await tecla("ArrowUp");
  assert.equal(await chaveFocada(p), "it:n3");

  // Ctrl+C on a row without an address keeps the default; on a link row it copies.
  await tecla("Control+c");
  assert.equal((await p.chamadasDe("copiar")).length, 0);
  await tecla("ArrowUp");
  assert.equal(await chaveFocada(p), "it:l1");
  await tecla("Control+c");
  await p.esperarChamada("copiar");
  assert.deepEqual(await p.chamadasDe("copiar"), [{ texto: "https://www.google.com/" }]);
  await p.page.waitForFunction(() => document.querySelector("#mn-toast").textContent !== "");
  assert.deepEqual(await toast(p), ["mn-toast visivel", "Link copiado: https://www.google.com/"]);

  // A letter, c and a space included, typed on a block goes to the search field.
  await p.$('.px-bl[data-chave="px:1"]').focus();
  await p.page.keyboard.type("c t");
  assert.equal(await p.foco(), "pedido");
  assert.equal(await p.$("#pedido").inputValue(), "c t");
  await tecla("Escape");

  // Down from the field to the first block, Enter enters, Esc goes up a level per press, then to the field.
  await tecla("ArrowDown");
  assert.equal(await chaveFocada(p), "px:5");
  for (let i = 0; i < 3; i++) await tecla("ArrowDown");
  assert.equal(await chaveFocada(p), "px:1");
  await tecla("Enter");
  assert.equal(await p.texto(".px-aqui"), "Trabalho");
  await tecla("ArrowDown");
  await tecla("ArrowRight");
  assert.equal(await p.texto(".px-aqui"), "Relatórios");
  await tecla("ArrowLeft");
  assert.equal(await p.texto(".px-aqui"), "Trabalho");
  await tecla("Escape");
  assert.equal(await p.$(".px-aqui").count(), 0);
  assert.equal(await chaveFocada(p), "px:5");
  await tecla("Escape");
  assert.equal(await p.foco(), "pedido");
  await tecla("ArrowDown");
  await tecla("/");
  assert.equal(await p.foco(), "pedido");
  assert.equal(await p.$("#pedido").inputValue(), "");

  // In the tree the arrows fold and unfold.
  await p.page.evaluate(() => document.querySelector("[data-modo-set=arvore]").click());
  await p.$('[data-chave="pa:1"]').focus();
  await tecla("ArrowLeft");
  assert.equal(await p.$('[data-chave="pa:1"]').getAttribute("aria-expanded"), "false");
  await tecla("ArrowRight");
  assert.equal(await p.$('[data-chave="pa:1"]').getAttribute("aria-expanded"), "true");
  await tecla("ArrowRight");
  assert.equal(await chaveFocada(p), "pa:2");
  assert.equal((await p.chamadasDe("esconder")).length, 0);
});

// The controls the keyboard reaches that lie inside another it reaches:
// focused, such a control is not heard by a screen reader. A tree item is
// the exception: it may hold a button, which is heard, and the tree is heard
// as a tree only when its rows hold theirs.
const controlesDentroDeOutros = (p) =>
  p.page.evaluate(() => {
    const SELETOR = "button, input, select, textarea, a[href], [tabindex]";
    const alcancavel = (el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0;
    const nome = (el) => (el.getAttribute("aria-label") || el.textContent).trim().slice(0, 30);
    return [...document.querySelectorAll(SELETOR)].filter(alcancavel).flatMap((el) => {
      const dono = el.parentElement?.closest(SELETOR);
      return dono && alcancavel(dono) && dono.getAttribute("role") !== "treeitem"
        ? [`${nome(el)} em ${nome(dono)}`]
        : [];
    });
  });

// The focused element as the browser's accessibility tree gives it.
async function focadoParaLeitor(p) {
  const cdp = await p.page.context().newCDPSession(p.page);
  try {
    const { result } = await cdp.send("Runtime.evaluate", { expression: "document.activeElement" });
    const { nodes } = await cdp.send("Accessibility.getPartialAXTree", {
      objectId: result.objectId,
      fetchRelatives: false,
    });
    return [nodes[0].role?.value, nodes[0].name?.value, nodes[0].ignored];
  } finally {
    await cdp.detach();
  }
}

test("o ⋯ de um bloco, de uma linha e da árvore tem nome para o leitor de tela, e nenhum controle fica dentro de outro, senão numa linha da árvore", async (t) => {
  const pacote = resumoPacote("ana.um", { links: 1 });
  const p = await abrirManual(t, {
    padrao: {
      pacotes: { ok: [pacote] },
      pacote: { ok: { ...pacote, favoritos: [{ titulo: "Docs", url: "https://d.io/" }] } },
    },
  });
  const tecla = (k) => p.page.keyboard.press(k);
  const tituloDoMenu = () =>
    p.page.evaluate(() => document.querySelector(".px-ctx .px-ctx-t")?.textContent ?? null);
  const emArvore = (sim) =>
    p.page.evaluate(
      (sim) => document.querySelector(`[data-modo-set=${sim ? "arvore" : "blocos"}]`).click(),
      sim,
    );
  // [listing, how it opens, a row, the name of its options button, its menu's title]
  const casos = [
    ["árvore: pasta", () => emArvore(true), "pa:6", "Opções de Casa", "Casa"],
    ["árvore: item", async () => {}, "it:n3", "Opções de item 2", "item 2"],
    ["blocos", () => emArvore(false), "px:6", "Opções de Casa", "Casa"],
    ["linha sem pasta", async () => {}, "it:l1", "Opções de Busca", "Busca"],
    [
      "linha de uma pasta",
      () => p.page.evaluate(() => document.querySelector('[data-chave="px:1"]').click()),
      "it:l6",
      "Opções de FTP",
      "FTP",
    ],
    [
      "busca",
      () => p.$("#pedido").fill("relat"),
      "it:p4",
      "Opções de Relatório 2024.pdf",
      "Relatório 2024.pdf",
    ],
  ];
  for (const [caso, abrirListagem, chave, nome, titulo] of casos) {
    await abrirListagem();
    await p.page.waitForSelector(`[data-chave="${chave}"]`);
    assert.deepEqual(await controlesDentroDeOutros(p), [], caso);
    // The row by the keys, then Tab to its options button, which the
    // accessibility tree names; Enter opens the row's menu, and so does the
    // menu key; Shift+Tab goes back to the row.
    const aoBotao = async () => {
      await p.$(`[data-chave="${chave}"]`).focus();
      await tecla("Tab");
      // A scroll closes the menu: it opens once the row stands still.
      await rolagemParada(p);
    };
    await aoBotao();
    assert.deepEqual(await focadoParaLeitor(p), ["button", nome, false], caso);
    await tecla("Enter");
    assert.equal(await tituloDoMenu(), titulo, caso);
    await tecla("Escape");
    await aoBotao();
    await p.page.evaluate(() => {
      const mais = document.activeElement;
      mais.dispatchEvent(new KeyboardEvent("keydown", { key: "ContextMenu", bubbles: true }));
      mais.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    });
    assert.equal(await tituloDoMenu(), titulo, caso + ", tecla de menu");
    await tecla("Escape");
    await aoBotao();
    await tecla("Shift+Tab");
    assert.equal(await chaveFocada(p), chave, caso);
  }
  // The packages view, with a card open and the delete buttons shown.
  await p.$("#pedido").fill("");
  await p.$("[data-aba=pacotes]").click();
  await p.$('[data-chave="pk:ana.um"]').click();
  await p.page.waitForSelector(".mn-link-a");
  await p.$("#mn-gerenciar").click();
  await p.page.waitForSelector(".mn-ger");
  assert.deepEqual(await controlesDentroDeOutros(p), [], "pacotes");
});

test("uma seta no campo de busca foca um elemento que fica inteiro à vista", async (t) => {
  const p = await abrirManual(t, { arvore: LONGA });
  const focadoAVista = async () => {
    await rolagemParada(p);
    return p.page.evaluate(() => {
      const corpo = document.querySelector("#mn-corpo");
      const visivel = corpo.getBoundingClientRect();
      const r = document.activeElement.getBoundingClientRect();
      return {
        chave: document.activeElement.getAttribute("data-chave"),
        aVista: r.top >= visivel.top && r.bottom <= visivel.top + corpo.clientHeight,
      };
    });
  };
  await p.$("#pedido").focus();
  await p.page.keyboard.press("ArrowUp");
  assert.deepEqual(await focadoAVista(), { chave: "it:n2", aVista: true });
  // The body scrolled to its end: down from the field to the first element.
  await p.$("#pedido").focus();
  await p.page.keyboard.press("ArrowDown");
  assert.deepEqual(await focadoAVista(), { chave: "px:5", aVista: true });
  // With nothing to step to, the arrows stay with the field's caret.
  await p.$("#pedido").fill("nada disso");
  await p.page.keyboard.press("ArrowUp");
  assert.deepEqual(
    await p.page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart]),
    ["pedido", 0],
  );
});

test("a árvore funda: o nome fica com o espaço, a meta inteira ou nada, e o nome inteiro na dica; cada jeito de listar abre no seu topo", async (t) => {
  const d = "2024-10-12T10:00:00Z";
  const nomes = [
    "Horta em apartamento",
    "Horta em apartamento — parte 2",
    "Horta em apartamento (atualizado)",
    "Regar",
    "Vasos",
    "Adubo caseiro",
    "Sementes e mudas",
  ];
  const arvore = {
    pastas: [
      { id: 1, pai: null, nome: "Casa" },
      { id: 2, pai: 1, nome: "Varanda" },
      { id: 3, pai: 2, nome: "Plantas" },
      ...Array.from({ length: 30 }, (_, k) => ({ id: 10 + k, pai: null, nome: "Pasta " + k })),
    ],
    itens: nomes.map((nome, k) =>
      k % 2
        ? { id: "n" + k, t: "nota", nome, d, pasta: 3 }
        : { id: "l" + k, t: "link", nome, url: `https://horta${k}.exemplo/`, pasta: 3 },
    ),
    max_niveis: 3,
  };
  const p = await abrirManual(t, { arvore });
  // In blocks, scrolled down; the tree then opens at its top.
  await p.page.evaluate(() => (document.querySelector("#mn-corpo").scrollTop = 400));
  assert.ok(await p.page.evaluate(() => document.querySelector("#mn-corpo").scrollTop > 0));
  await p.$("[data-modo-set=arvore]").click();
  assert.equal(await p.page.evaluate(() => document.querySelector("#mn-corpo").scrollTop), 0);

  // A name past its row's width takes a second line.
  const linhas = (await linhasDeItem(p)).map((l) => ({
    dica: l.dica,
    nomeCortado: l.linhasDoNome > 1,
    meta: l.meta,
  }));
  assert.deepEqual(linhas.map((l) => l.dica).sort(), [...nomes].sort());
  assert.deepEqual(
    linhas.filter((l) => l.meta === "cortada" || (l.nomeCortado && l.meta !== "nada")),
    [],
  );
  // Short names leave room for the whole meta; the longest take two lines, without it.
  assert.ok(linhas.some((l) => l.meta === "inteira"));
  assert.ok(linhas.some((l) => l.nomeCortado));

  // The tree scrolled down; the blocks then open at their top too.
  await p.page.evaluate(() => (document.querySelector("#mn-corpo").scrollTop = 400));
  assert.ok(await p.page.evaluate(() => document.querySelector("#mn-corpo").scrollTop > 0));
  await p.$("[data-modo-set=blocos]").click();
  assert.equal(await p.page.evaluate(() => document.querySelector("#mn-corpo").scrollTop), 0);
});

test("nas linhas de item, nomes que começam iguais se leem diferentes: o nome longo passa a uma segunda linha e só depois dela é cortado", async (t) => {
  const iguais = [
    "Orçamento da reforma da cozinha — parte 2",
    "Orçamento da reforma da cozinha (atualizado)",
  ];
  const comprido =
    "Orçamento da reforma da cozinha com a lista de materiais, prazos e fornecedores de cada etapa da obra";
  const arvore = {
    pastas: [{ id: 1, pai: null, nome: "Casa" }],
    itens: [...iguais, comprido, "Sifão"].map((nome, k) => ({
      id: "l" + k,
      t: "link",
      nome,
      url: `https://loja${k}.exemplo/`,
      pasta: 1,
    })),
    max_niveis: 3,
  };
  const p = await abrirManual(t, { arvore });
  // Each row's name: how many lines it takes (against the one-line name
  // "Sifão"), whether it is cut, and whether the meta line below it shows whole.
  const nomes = () =>
    p.page.evaluate(() => {
      const linhas = [...document.querySelectorAll(".px-it")];
      const nome = (linha) => linha.querySelector(".px-nm");
      const umaLinha = nome(linhas.find((l) => nome(l).textContent === "Sifão")).clientHeight;
      return Object.fromEntries(
        linhas.map((linha) => {
          const nm = nome(linha);
          const mt = linha.querySelector(".px-mt").getBoundingClientRect();
          const r = linha.getBoundingClientRect();
          return [
            nm.textContent,
            [
              Math.round(nm.clientHeight / umaLinha),
              nm.scrollHeight > nm.clientHeight + 1 || nm.scrollWidth > nm.clientWidth + 1
                ? "cortado"
                : "inteiro",
              mt.top >= r.top && mt.bottom <= r.bottom ? "meta" : "sem meta",
            ],
          ];
        }),
      );
    });
  // Inside the folder, and among the results of a search, with their path.
  const telas = [
    ["dentro da pasta", () => p.$('[data-chave="px:1"]').click()],
    ["busca", () => p.$("#pedido").fill("a")],
  ];
  for (const [tela, abrirTela] of telas) {
    await abrirTela();
    await p.page.waitForSelector(".px-it");
    assert.deepEqual(
      await nomes(),
      {
        [iguais[0]]: [2, "inteiro", "meta"],
        [iguais[1]]: [2, "inteiro", "meta"],
        [comprido]: [2, "cortado", "meta"],
        Sifão: [1, "inteiro", "meta"],
      },
      tela,
    );
    const [a, b] = await Promise.all(
      iguais.map((nome) => p.page.locator(".px-it .px-nm", { hasText: nome }).screenshot()),
    );
    assert.ok(!a.equals(b), tela);
  }
});

// A folder found by a search is named by its whole path; a long one, in
// either listing style, wraps inside the window: the listing never scrolls
// sideways, and the found folder, focused from the field, shows whole.
test("uma pasta achada pela busca com nome longo quebra dentro da janela", async (t) => {
  const longa = "Pasta com um nome bem comprido para ver como quebra na tela pequena";
  const arvore = {
    pastas: [
      { id: 1, pai: null, nome: "Projetos" },
      { id: 2, pai: 1, nome: longa },
      { id: 3, pai: 1, nome: "Enderecocomumapalavrasemespacoquenaocabenumalinha" },
    ],
    itens: [],
    max_niveis: 3,
  };
  for (const listagem of ["blocos", "arvore"]) {
    await t.test(listagem, async (t) => {
      const p = await abrirManual(t, { arvore, guardado: { "quorvel.modo_pastas": listagem } });
      await p.$("#pedido").fill("p");
      await p.page.waitForSelector(".px-achou .px-btn");
      await p.page.keyboard.press("ArrowDown");
      const medidas = await p.page.evaluate(() => {
        const corpo = document.getElementById("mn-corpo").getBoundingClientRect();
        return {
          deLado:
            document.getElementById("mn-corpo").scrollWidth >
            document.getElementById("mn-corpo").clientWidth,
          foraDaJanela: [...document.querySelectorAll(".px-achou .px-btn")]
            .filter((b) => {
              const r = b.getBoundingClientRect();
              return r.left < corpo.left || r.right > corpo.right;
            })
            .map((b) => b.textContent),
          focado: document.activeElement.matches(".px-achou .px-btn"),
        };
      });
      assert.deepEqual(medidas, { deLado: false, foraDaJanela: [], focado: true });
    });
  }
});

test("uma recarga pedida durante outra é descartada; foco e rolagem ficam onde estavam", async (t) => {
  const p = await abrirManual(t, { arvore: LONGA });
  await p.$('[data-chave="it:l130"]').focus();
  const rolagem = await p.page.evaluate(() => document.querySelector("#mn-corpo").scrollTop);
  assert.ok(rolagem > 0);

  // Reloads asked for by the page (the window shown again also moves the focus to the field).
  await p.definirPadrao("arvore", { espera: true });
  await p.page.evaluate(() => Manual.recarregar());
  await p.esperarChamada("arvore", 2);
  await p.page.evaluate(() => Manual.recarregar());
  await p.page.evaluate(() => Manual.entrar());
  assert.equal((await p.chamadasDe("arvore")).length, 2);
  await p.soltar("arvore", { ok: LONGA });
  await p.page.waitForFunction(() => window.__shellFalso.esperando("arvore") === 0);
  assert.equal((await p.chamadasDe("arvore")).length, 2);
  assert.equal(await chaveFocada(p), "it:l130");
  assert.equal(await p.page.evaluate(() => document.querySelector("#mn-corpo").scrollTop), rolagem);

  // A failed read keeps the tree on screen and says why.
  await p.definirPadrao("arvore", { erro: "sem conexão com o Quorvel: recusada" });
  await p.emitir("janela-aberta");
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-toast").classList.contains("erro"),
  );
  assert.deepEqual(await toast(p), [
    "mn-toast visivel erro",
    "sem conexão com o Quorvel: recusada",
  ]);
  assert.equal(await p.$('[data-chave="it:l130"]').count(), 1);
});

test("abrir itens: links só http(s), notas numa caixa com Markdown, arquivos pelo lado nativo", async (t) => {
  const nota = resposta(saida.nota("Compras", "# Lista\n- [x] pão\n[site](https://m.br)"));
  const p = await abrirManual(t, {
    estado: conectado({ pode_notas: false }),
    padrao: { abrir_nota: { ok: nota } },
    respostas: { abrir_pdf_nota: [{ erro: "O servidor não devolveu um PDF nem uma imagem." }] },
  });
  // Without the right to notes: no note or file buttons.
  assert.deepEqual(await textos(p, ".px-acs .px-btn"), ["+ pasta", "+ link", "⋯"]);

  await p.$('[data-chave="px:1"]').click();
  await p.$('[data-chave="it:l6"]').click();
  assert.deepEqual(await toast(p), ["mn-toast visivel erro", "Só abro endereços http ou https."]);
  assert.equal((await p.chamadasDe("abrir")).length, 0);

  await p.$('[data-chave="px:2"]').click();
  await p.$('[data-chave="it:i5"]').click();
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-toast").classList.contains("erro"),
  );
  assert.deepEqual(await toast(p), [
    "mn-toast visivel erro",
    "O servidor não devolveu um PDF nem uma imagem.",
  ]);

  await p.$(".px-tr >> nth=0").click();
  await p.$('[data-chave="it:l1"]').click();
  await p.esperarChamada("esconder");
  assert.deepEqual(await p.chamadasDe("abrir"), [{ url: "https://www.google.com/" }]);

  // The note box: the rendered note, no Site without a link, no Excluir or Editar without the right.
  await p.$('[data-chave="it:n3"]').focus();
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#mn-modal:not([hidden]) .mn-caixa.larga");
  assert.deepEqual(await p.chamadasDe("abrir_nota"), [{ id: 3, conexao: 1 }]);
  assert.equal(await p.texto("#mn-modal .mn-caixa-t"), "Compras");
  assert.equal(
    await p.page.evaluate(() => document.querySelector(".mn-nota-corpo").innerHTML),
    '<h3>Lista</h3><ul><li class="tarefa feita">☑ pão</li></ul><p><a title="https://m.br" href="#">site</a></p>',
  );
  assert.equal(await p.$("#mn-modal .mn-bt").count(), 0);
  assert.equal(await p.page.evaluate(() => Manual.ocupado()), true);
  await p.$(".mn-nota-corpo a").click();
  await p.esperarChamada("abrir", 2);
  assert.deepEqual((await p.chamadasDe("abrir")).at(-1), { url: "https://m.br" });
  await p.page.keyboard.press("Escape");
  assert.equal(await p.visivel("#mn-modal"), false);
  assert.equal(await chaveFocada(p), "it:n3");
});

test("a caixa da nota com link e direitos; o clique fora a fecha", async (t) => {
  const nota = resposta(saida.nota("N", "", "https://quorvel.exemplo/n/3"));
  const p = await abrirManual(t, { padrao: { abrir_nota: { ok: nota } } });
  await p.$('[data-chave="it:n3"]').click();
  await p.page.waitForSelector(".mn-caixa");
  assert.deepEqual(await textos(p, "#mn-modal .mn-bt"), ["Site", "Excluir", "Editar"]);
  assert.equal(await p.$("#mn-modal .mn-bt >> nth=0").getAttribute("title"), "Abrir no site");
  assert.equal(await chaveFocada(p), null);
  // The note's text has the focus, not one of the buttons.
  assert.equal(await p.page.evaluate(() => document.activeElement.className), "nota mn-nota-corpo");
  await p.$("#mn-modal .mn-bt >> nth=0").click();
  await p.esperarChamada("esconder");
  assert.deepEqual(await p.chamadasDe("abrir"), [{ url: "https://quorvel.exemplo/n/3" }]);
  await p.page.mouse.click(5, 5);
  assert.equal(await p.visivel("#mn-modal"), false);
});

test("o envio: até 10 MiB exatos, o nome codificado, sem pasta no topo, e um segundo envio avisado", async (t) => {
  const p = await abrirManual(t, { padrao: { enviar_pdf_nota: { espera: true } } });
  const toasts = await registrarToasts(p);
  const escolher = async (nome, bytes) => {
    const escolha = p.page.waitForEvent("filechooser");
    await p.$(".px-acs .px-btn >> text=+ arquivo").click();
    await (
      await escolha
    ).setFiles({ name: nome, mimeType: "application/pdf", buffer: Buffer.alloc(bytes) });
  };
  const ditos = [];
  const disse = async (...toast) => {
    ditos.push(toast);
    await toasts.esperar(ditos.length);
    assert.deepEqual(await toasts.lidos(), ditos);
  };

  await escolher("grande.pdf", 10 * MIB + 1);
  await disse("mn-toast visivel erro", "O arquivo pode ter até 10 MB.");

  await escolher("relatório final.pdf", 10 * MIB);
  await p.esperarChamada("enviar_pdf_nota");
  await disse("mn-toast visivel", "Enviando relatório final.pdf…");
  // Chosen while the first one is still going: not sent, and said so.
  await escolher("outro.pdf", 10);
  await disse(
    "mn-toast visivel erro",
    "Espere terminar o que está sendo salvo e envie o arquivo de novo.",
  );
  const envios = (await p.chamadas()).filter((c) => c.nome === "enviar_pdf_nota");
  assert.deepEqual(
    envios.map((c) => [c.bytes, c.cabecalhos]),
    [[10 * MIB, { "x-nome": "relat%C3%B3rio%20final.pdf", "x-pasta": "", "x-conexao": "1" }]],
  );

  await p.soltar("enviar_pdf_nota", { ok: { id: 9, nome: "relatório final.pdf" } });
  await p.esperarChamada("arvore", 2);
  await disse("mn-toast visivel", "Enviado: relatório final.pdf");

  // Into a folder: its id; a refusal is shown as it comes.
  await p.$('[data-chave="px:7"]').click();
  await escolher("b.pdf", 3);
  await p.esperarChamada("enviar_pdf_nota", 2);
  assert.deepEqual(
    (await p.chamadas()).filter((c) => c.nome === "enviar_pdf_nota").at(-1).cabecalhos,
    {
      "x-nome": "b.pdf",
      "x-pasta": "7",
      "x-conexao": "1",
    },
  );
  await disse("mn-toast visivel", "Enviando b.pdf…");
  await p.soltar("enviar_pdf_nota", {
    erro: "Só dá para enviar PDF ou imagem (JPG, PNG, WebP, GIF).",
  });
  await disse("mn-toast visivel erro", "Só dá para enviar PDF ou imagem (JPG, PNG, WebP, GIF).");
});

// A file the shell does not hand on reaches the field as a cancel; the
// shell's reason is said in the person's language.
test("um arquivo que a shell recusa: o motivo dito nas duas línguas", async (t) => {
  const p = await abrirManual(t);
  const toasts = await registrarToasts(p);
  const casos = [
    ["pt", "nao-regular", "Isso não é um arquivo comum. Escolha um PDF ou uma imagem."],
    [
      "pt",
      "nome-ilegivel",
      "Não consigo ler o nome deste arquivo. Renomeie o arquivo e escolha de novo.",
    ],
    ["en", "nao-regular", "That is not a regular file. Choose a PDF or an image."],
    [
      "en",
      "nome-ilegivel",
      "This file's name cannot be read. Rename the file and choose it again.",
    ],
  ];
  for (const [i, [idioma, motivo]] of casos.entries()) {
    await p.$(`.cab-idioma[data-idioma=${idioma}]`).click();
    await p.emitir("shell:arquivo-recusado", { motivo });
    await toasts.esperar(i + 1);
  }
  assert.deepEqual(
    await toasts.lidos(),
    casos.map(([, , texto]) => ["mn-toast visivel erro", texto]),
  );
});

test("as abas, a recarga que segue a aba trocada no meio, a falha da primeira leitura e o zerar", async (t) => {
  const p = await abrir(t, {
    guardado: { "quorvel.modo": "manual" },
    respostas: { arvore: [{ espera: true }, { erro: "Conecte sua chave primeiro." }] },
    padrao: { estado_app: { ok: conectado() }, pacotes: { ok: [] }, arvore: { ok: ARVORE } },
  });
  await p.esperarChamada("arvore");
  assert.equal(await p.texto("#mn-corpo"), "carregando…");
  // The packages tab while the tree loads: the same reload loads the packages; a reload asked for meanwhile is dropped.
  await p.$("[data-aba=pacotes]").click();
  await p.page.evaluate(() => Manual.recarregar());
  await p.soltar("arvore", { ok: ARVORE });
  await p.esperarChamada("pacotes");
  assert.equal((await p.chamadasDe("arvore")).length, 1);
  const barra = () =>
    p.page.evaluate(() => ({
      acoes: !document.querySelector(".mn-acoes").hidden,
      pastas: document.querySelector("#mn-pastas").hidden,
      abas: [...document.querySelectorAll(".cab-aba.ativa")].map((a) => a.dataset.aba),
    }));
  await p.page.waitForFunction(() => !document.querySelector(".mn-acoes").hidden);
  assert.deepEqual(await barra(), { acoes: true, pastas: true, abas: ["pacotes"] });
  await p.$("[data-aba=pastas]").click();
  assert.deepEqual(await barra(), { acoes: false, pastas: true, abas: ["pastas"] });
  assert.equal((await p.chamadasDe("arvore")).length, 1);

  // A note box open: the tabs wait, and the reset cancels it and empties the body.
  await p.definirPadrao("abrir_nota", { ok: resposta(saida.nota("N", "x")) });
  await p.$('[data-chave="it:n3"]').click();
  await p.page.waitForSelector("#mn-modal:not([hidden])");
  await p.page.evaluate(() => Manual.aba("pacotes"));
  assert.deepEqual((await barra()).abas, ["pastas"]);
  await p.page.evaluate(() => Manual.zerar());
  assert.equal(await p.visivel("#mn-modal"), false);
  assert.equal(
    await p.page.evaluate(() => document.querySelector("#mn-corpo").childElementCount),
    0,
  );

  // After the reset the first read fails: the loading line stays, the error shows,
  // and the packages tab, with no tree ever read, loads the folder list instead.
  await p.page.evaluate(() => Manual.entrar());
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-toast").classList.contains("erro"),
  );
  assert.deepEqual(await toast(p), ["mn-toast visivel erro", "Conecte sua chave primeiro."]);
  assert.equal(await p.texto("#mn-corpo"), "carregando…");
  await p.definirPadrao("carregar_tudo", {
    ok: { pastas: [{ id: 1, nome: "Trabalho", links: 0 }], favoritos: [] },
  });
  await p.$("[data-aba=pacotes]").click();
  await p.esperarChamada("carregar_tudo");
  assert.equal((await p.chamadasDe("arvore")).length, 2);
});

test("sem o direito de ver pacotes, a vista só diz isso e o comando não é chamado", async (t) => {
  const p = await abrirManual(t, { estado: conectado({ pode_pacotes: false }) });
  await p.$("[data-aba=pacotes]").click();
  await p.page.waitForSelector("#mn-corpo .mn-topo");
  assert.deepEqual(await textos(p, "#mn-corpo > *"), [
    "~/Pacotes_",
    'Sua chave não vê pacotes. Para ver, crie uma chave com "Ver pacotes".',
  ]);
  assert.equal((await p.chamadasDe("pacotes")).length, 0);
});
