// An open question, dialog or menu keeps the focus while the page works
// behind it: the window shown again (which reloads and redraws the manual
// view), a new read of the connection state, an error toast. Tab goes round
// inside an open box, and the button a question focuses shows it at once. The
// note box opens on the note's text, which the keys scroll. After a context
// menu the focus stays in its place in the list. Past the page's last control
// Tab comes back to its first, and Shift+Tab the other way.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado, estado } = require("./apoio/pagina");
const { abrirNoManual, rolagemParada } = require("./apoio/manual");
const { resumoPacote, saida, resposta } = require("./apoio/registros");

const ARVORE = {
  pastas: [{ id: 1, pai: null, nome: "Dev" }],
  itens: [
    { id: "l10", t: "link", nome: "Docs", url: "https://d.io/", pasta: 1 },
    { id: "n11", t: "nota", nome: "Ideias", pasta: null },
  ],
};

const PACOTES = [resumoPacote("ana.um", { links: 1 })];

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
    ["menu", () => p.$('[data-chave="px:1"] + .px-mais').click(), "menuitem"],
    ["diálogo", () => p.page.locator(".px-acs .px-btn", { hasText: "pasta" }).click(), "nome"],
    // The person moved on to a field after the first: she types there.
    [
      "formulário, num campo depois do primeiro",
      async () => {
        await p.page.locator(".px-acs .px-btn", { hasText: "nota" }).click();
        await p.$("#mn-modal [name=texto]").click();
      },
      "texto",
    ],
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

// The open box (of a manual-mode dialog or the sign-out question) and whether
// the focus is inside it; where the pointer lands on the frame around it.
const noAberto = (p) =>
  p.page.evaluate(() => {
    const caixa = document.querySelector(".mn-modal:not([hidden]) .mn-caixa");
    return caixa !== null && caixa.contains(document.activeElement);
  });
// Every control of the open box that the keyboard can reach, and the place of
// the focused one among them (-1: none of them).
const controlesDaCaixa = (p) =>
  p.page.evaluate(() => {
    const controles = [
      ...document.querySelectorAll(
        ".mn-modal:not([hidden]) .mn-caixa :is(button, input, select, textarea, a[href], [tabindex])",
      ),
    ].filter((el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0);
    return { n: controles.length, focado: controles.indexOf(document.activeElement) };
  });
const ponteiroAtras = (p) =>
  p.page.evaluate(() =>
    [".barra-titulo", ".cab-aba", "#pedido", "#trocar-chave", "#sair"]
      .map((seletor) => {
        const r = document.querySelector(seletor).getBoundingClientRect();
        const alvo = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return alvo.closest(".mn-modal:not([hidden])") ? null : seletor;
      })
      .filter(Boolean),
  );

// Shift+Tab as the program's web view hands it to the page: GTK's key for it
// (ISO_Left_Tab) has no key name there, so only the physical key says Tab.
async function shiftTabDoGtk(p) {
  const cdp = await p.page.context().newCDPSession(p.page);
  for (const type of ["rawKeyDown", "keyUp"])
    await cdp.send("Input.dispatchKeyEvent", {
      type,
      key: "Unidentified",
      code: "Tab",
      windowsVirtualKeyCode: 9,
      modifiers: 8,
    });
  await cdp.detach();
}

test("um formulário, uma pergunta, a caixa da nota e a saída prendem o Tab, que passa por cada controle; nada atrás do fundo se alcança", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    padrao: { abrir_nota: { ok: resposta(saida.nota("Ideias", "texto", "https://i.io/")) } },
  });
  const casos = [
    ["formulário", () => p.page.locator(".px-acs .px-btn", { hasText: "+ pasta" }).click()],
    // A form with a list of folders among its fields.
    ["+ link", () => p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click()],
    [
      "pergunta",
      async () => {
        await p.$('[data-chave="it:n11"]').click({ button: "right" });
        await p.page.locator(".px-ctx button", { hasText: "Apagar" }).click();
      },
    ],
    ["nota", () => p.$('[data-chave="it:n11"]').click()],
    ["saída", () => p.$("#sair").click()],
  ];
  for (const [nome, abrirCaixa] of casos) {
    await abrirCaixa();
    await p.page.waitForSelector(".mn-modal:not([hidden]) .mn-caixa");
    const controles = (await controlesDaCaixa(p)).n;
    const inicio = await p.page.evaluate(() => document.activeElement.outerHTML);
    // Round the box and back, a step past each end: each way reaches every
    // control of the box. Every button it reaches shows the focus mark.
    for (const tecla of ["Tab", "Shift+Tab"]) {
      const alcancados = new Set();
      for (let i = 0; i <= controles; i++) {
        await p.page.keyboard.press(tecla);
        assert.ok(await noAberto(p), `${nome}: ${tecla} ${i + 1}`);
        alcancados.add((await controlesDaCaixa(p)).focado);
        const botao = await p.page.evaluate(() => {
          const el = document.activeElement;
          return el.tagName === "BUTTON" && [el.textContent, getComputedStyle(el).outlineStyle];
        });
        if (botao) assert.equal(botao[1], "solid", `${nome}: ${botao[0]}`);
      }
      assert.deepEqual(
        [...alcancados].sort((a, b) => a - b),
        [...Array(controles).keys()],
        `${nome}: ${tecla}`,
      );
    }
    assert.equal(await p.page.evaluate(() => document.activeElement.outerHTML), inicio, nome);
    // Shift+Tab as the program's web view sends it takes the same step back.
    await p.page.keyboard.press("Shift+Tab");
    const atras = await p.page.evaluate(() => document.activeElement.outerHTML);
    await p.page.keyboard.press("Tab");
    await shiftTabDoGtk(p);
    assert.equal(await p.page.evaluate(() => document.activeElement.outerHTML), atras, nome);
    // A click on the box's text leaves no control focused; Tab comes back into it.
    await p.page.evaluate(() => document.activeElement.blur());
    await p.page.keyboard.press("Tab");
    assert.ok(await noAberto(p), nome + " depois de perder o foco");
    assert.deepEqual(await ponteiroAtras(p), [], nome);
    await p.page.keyboard.press("Escape");
  }
  assert.equal(await p.visivel("#tela-principal"), true);
});

test("a caixa da nota abre com o foco no texto, que as setas, as teclas de página, Home e End rolam, e o Tab segue para os botões", async (t) => {
  // Forty paragraphs of two lines and no link: nothing in the text can take
  // the focus itself, and a page down is far from its end.
  const conteudo = Array.from(
    { length: 40 },
    (_, k) => `Parágrafo ${k + 1} da nota, que ocupa mais de uma linha da caixa.`,
  ).join("\n\n");
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const p = await abrirNoManual(t, {
        arvore: ARVORE,
        guardado: { "quorvel.visual": visual },
        padrao: { abrir_nota: { ok: resposta(saida.nota("Ideias", conteudo)) } },
      });
      await p.$('[data-chave="it:n11"]').focus();
      await p.page.keyboard.press("Enter");
      await p.page.waitForSelector(".mn-nota-corpo p");
      // The text, a region named by the note's title, has the focus; no button
      // that deletes has it.
      const corpo = p.page.getByRole("region", { name: "Ideias" });
      assert.deepEqual(
        await corpo.evaluate((el) => [
          el === document.activeElement,
          document.activeElement.matches(".mn-bt-perigo"),
        ]),
        [true, false],
      );
      // Each key: which way the text moved, and whether it then shows its
      // top, its last line or neither.
      const passos = [
        ["ArrowDown", "desce", "meio"],
        ["PageDown", "desce", "meio"],
        ["ArrowUp", "sobe", "meio"],
        ["End", "desce", "fim"],
        ["PageUp", "sobe", "meio"],
        ["Home", "sobe", "topo"],
      ];
      const rolagem = () => corpo.evaluate((el) => el.scrollTop);
      for (const [tecla, sentido, lugar] of passos) {
        const antes = await rolagem();
        await p.page.keyboard.press(tecla);
        await rolagemParada(p, ".mn-nota-corpo");
        const depois = await rolagem();
        const mostra = await corpo.evaluate((el) => {
          const ultima = el.lastElementChild.getBoundingClientRect();
          const caixa = el.getBoundingClientRect();
          if (el.scrollTop === 0) return "topo";
          return ultima.top >= caixa.top && ultima.bottom <= caixa.bottom ? "fim" : "meio";
        });
        assert.deepEqual(
          [depois > antes ? "desce" : depois < antes ? "sobe" : "parado", mostra],
          [sentido, lugar],
          tecla,
        );
      }
      // Tab goes on from the text to the first button, and Shift+Tab back to it.
      const focado = () =>
        corpo.evaluate((el) =>
          el === document.activeElement ? "texto" : document.activeElement.textContent,
        );
      assert.equal(await focado(), "texto");
      await p.page.keyboard.press("Tab");
      assert.equal(await focado(), "Excluir");
      await p.page.keyboard.press("Shift+Tab");
      assert.equal(await focado(), "texto");
    });
  }
});

test("o botão, ou o texto, que uma pergunta aberta por um clique foca mostra o foco desde o começo", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    padrao: {
      pasta_excluir: { erro: "CONFIRMAR:A pasta tem 1 item." },
      pacotes: { ok: PACOTES },
    },
  });
  const menu = async (chave, entrada) => {
    await p.$(`[data-chave="${chave}"]`).click({ button: "right" });
    await p.page.locator(".px-ctx button", { hasText: entrada }).click();
  };
  const casos = [
    ["sair", () => p.$("#sair").click(), "Cancelar"],
    ["apagar um item", () => menu("it:n11", "Apagar"), "Cancelar"],
    ["excluir uma pasta", () => menu("px:1", "Excluir pasta"), "Cancelar"],
    [
      "atenção",
      async () => {
        await p.responder("manual", {
          ok: resposta(saida.confirmar('"Docs" já está salvo.', { aviso: true })),
        });
        await menu("px:1", "Novo link aqui");
        await p.$("#mn-modal [name=url]").fill("https://d.io/");
        await p.page.locator("#mn-modal .mn-bt", { hasText: "Salvar" }).click();
        await p.page.waitForSelector("#mn-modal .mn-pergunta");
      },
      '"Docs" já está salvo.',
    ],
    [
      "excluir um pacote",
      async () => {
        await p.responder("manual", {
          ok: resposta(saida.confirmar("Excluir o pacote ana.um?", { perigo: true, forte: true })),
        });
        await p.$("[data-aba=pacotes]").click();
        await p.$("#mn-gerenciar").click();
        await p.$(".mn-ger .mn-ic").first().click();
        await p.page.waitForSelector("#mn-modal .mn-pergunta");
      },
      "Cancelar",
    ],
  ];
  for (const [nome, abrirPergunta, focado] of casos) {
    await abrirPergunta();
    assert.deepEqual(
      await p.page.evaluate(() => {
        const el = document.activeElement;
        const estilo = getComputedStyle(el);
        return [
          el.textContent,
          estilo.outlineStyle !== "none" && parseFloat(estilo.outlineWidth) > 0,
        ];
      }),
      [focado, true],
      nome,
    );
    await p.page.keyboard.press("Escape");
  }
});

// A folder of thirty links beside a short one: the body scrolls, in both listings.
const LONGA = {
  pastas: [
    { id: 1, pai: null, nome: "Casa" },
    { id: 2, pai: 1, nome: "Horta" },
    { id: 3, pai: null, nome: "Trabalho" },
  ],
  itens: [
    ...Array.from({ length: 30 }, (_, k) => ({
      id: `l${k + 1}`,
      t: "link",
      nome: `Link ${String(k + 1).padStart(2, "0")}`,
      url: `https://l${k + 1}.exemplo/`,
      pasta: 1,
    })),
    { id: "n40", t: "nota", nome: "Nota da horta", pasta: 2 },
  ],
  max_niveis: 3,
};
const semItem = (id) => ({ ...LONGA, itens: LONGA.itens.filter((i) => i.id !== id) });

// Where the focus is: the key of the row that has it ("⋯" when it is the
// row's options button, beside the row in its place or inside a tree row),
// and what is wrong with it: out of the body's view, or without the
// keyboard's mark.
const ondeEstaOFoco = (p) =>
  p.page.evaluate(async () => {
    await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
    const el = document.activeElement;
    const linha = el.closest(".px-lugar")?.querySelector(".nav") ?? el.closest("[data-chave]");
    if (!linha) return el.id || el.tagName;
    const c = document.querySelector("#mn-corpo").getBoundingClientRect();
    const r = el.getBoundingClientRect();
    return [
      (el === linha ? "" : "⋯ de ") + linha.getAttribute("data-chave"),
      r.top >= c.top - 1 && r.bottom <= c.bottom + 1 ? "" : " fora da vista",
      el.matches(":focus-visible") ? "" : " sem marca",
    ].join("");
  });

// Keys only: the row reached and its menu opened by the menu key, an entry
// chosen with the arrows and Enter, and a control of a dialog with Tab.
async function menuPelaTecla(p, chave) {
  await p.page.keyboard.press("Shift");
  await p.page.evaluate((chave) => {
    const linha = document.querySelector(`[data-chave="${chave}"]`);
    linha.focus();
    linha.scrollIntoView({ block: "nearest" });
  }, chave);
  // A scroll closes the menu: the menu key comes once the row stands still.
  await rolagemParada(p);
  await p.page.evaluate((chave) => {
    const linha = document.querySelector(`[data-chave="${chave}"]`);
    linha.dispatchEvent(new KeyboardEvent("keydown", { key: "ContextMenu", bubbles: true }));
    linha.dispatchEvent(
      new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 0, clientY: 0 }),
    );
  }, chave);
}
const texto = (p) => p.page.evaluate(() => document.activeElement.textContent);
async function teclasAte(p, tecla, alvo) {
  for (let k = 0; k < 40 && (await texto(p)) !== alvo; k++) await p.page.keyboard.press(tecla);
  assert.equal(await texto(p), alvo);
}
async function escolher(p, entrada) {
  await teclasAte(p, "ArrowDown", entrada);
  await p.page.keyboard.press("Enter");
}
async function responderNaCaixa(p, botao) {
  await p.page.waitForSelector("#mn-modal:not([hidden]) .mn-caixa");
  await teclasAte(p, "Tab", botao);
  await p.page.keyboard.press("Enter");
}

test("depois de um menu o foco fica no lugar: na linha dele, ou na que toma o lugar da linha que saiu, à vista e marcado", async (t) => {
  // An entry chosen with the keys, then what its dialog is answered with.
  const entrada = (nome, resposta) => async (p) => {
    await escolher(p, nome);
    if (resposta) await resposta(p);
  };
  const sim = (p) => responderNaCaixa(p, "Excluir");
  const casos = [
    // [case, listing, row, what the keys do, the tree read afterwards, where the focus ends]
    ["entrada sem caixa", "blocos", "it:l5", entrada("Copiar o endereço"), null, "it:l5"],
    [
      "caixa cancelada",
      "blocos",
      "it:l5",
      entrada("Mover para…", async (p) => {
        await p.page.waitForSelector("#mn-modal .px-dest");
        await p.page.keyboard.press("Escape");
      }),
      null,
      "it:l5",
    ],
    ["Tab no menu", "blocos", "it:l5", (p) => p.page.keyboard.press("Tab"), null, "⋯ de it:l5"],
    ["item apagado", "blocos", "it:l5", entrada("Apagar", sim), semItem("l5"), "it:l6"],
    ["último item apagado", "blocos", "it:l30", entrada("Apagar", sim), semItem("l30"), "it:l29"],
    [
      "item movido para outra pasta",
      "blocos",
      "it:l5",
      entrada("Mover para…", (p) => responderNaCaixa(p, "Trabalho")),
      { ...LONGA, itens: LONGA.itens.map((i) => (i.id === "l5" ? { ...i, pasta: 3 } : i)) },
      "it:l6",
    ],
    [
      "pasta apagada com o que tem dentro",
      "arvore",
      "pa:1",
      entrada("Excluir pasta", sim),
      { pastas: [LONGA.pastas[2]], itens: [], max_niveis: 3 },
      "pa:3",
    ],
    // The note editor, opened from the row or from the note's box, and left unchanged.
    [
      "editor da nota cancelado",
      "arvore",
      "it:n40",
      entrada("Editar", (p) => responderNaCaixa(p, "Cancelar")),
      null,
      "it:n40",
    ],
    [
      "editor aberto da caixa da nota e fechado pelo Esc",
      "arvore",
      "it:n40",
      entrada("Abrir", async (p) => {
        await responderNaCaixa(p, "Editar");
        await p.page.waitForSelector("#mn-modal textarea:focus");
        await p.page.keyboard.press("Escape");
      }),
      null,
      "it:n40",
    ],
    [
      "pasta renomeada que vai para o alto",
      "arvore",
      "pa:3",
      entrada("Renomear", async (p) => {
        await p.page.waitForSelector("#mn-modal [name=nome]");
        await p.page.keyboard.type("Arquivo");
        await p.page.keyboard.press("Enter");
      }),
      { ...LONGA, pastas: LONGA.pastas.map((x) => (x.id === 3 ? { ...x, nome: "Arquivo" } : x)) },
      "pa:3",
    ],
  ];
  for (const [caso, listagem, chave, teclas, depois, esperado] of casos) {
    await t.test(caso, async (t) => {
      const p = await abrirNoManual(t, {
        arvore: LONGA,
        guardado: { "quorvel.modo_pastas": listagem },
        padrao: {
          item_excluir: { ok: null },
          item_mover: { ok: null },
          pasta_excluir: { ok: null },
          pasta_renomear: { ok: null },
          abrir_nota: { ok: resposta(saida.nota("Nota da horta", "Regar às sete.")) },
        },
      });
      if (listagem === "blocos") {
        await p.$('[data-chave="px:1"]').focus();
        await p.page.keyboard.press("Enter");
        await p.page.waitForSelector('[data-chave="voltar"]');
      }
      const leituras = (await p.chamadasDe("arvore")).length;
      if (depois) await p.responder("arvore", { ok: depois });
      await menuPelaTecla(p, chave);
      await teclas(p);
      if (depois) {
        await p.esperarChamada("arvore", leituras + 1);
        await p.page.waitForFunction(
          () => !document.querySelector(".px-ctx, #mn-modal:not([hidden])"),
        );
      }
      assert.equal(await ondeEstaOFoco(p), esperado);
    });
  }
});

// Four hundred links in a folder beside twenty subfolders, every seventh
// with a name long enough for two lines of the tree.
const CHEIA = {
  pastas: [
    { id: 1, pai: null, nome: "Casa" },
    ...Array.from({ length: 20 }, (_, k) => ({ id: 10 + k, pai: 1, nome: `Cômodo ${k + 1}` })),
  ],
  itens: Array.from({ length: 400 }, (_, k) => ({
    id: `l${k + 1}`,
    t: "link",
    nome:
      `Link ${String(k + 1).padStart(3, "0")}` +
      (k % 7 ? "" : " de um nome que não cabe em uma linha"),
    url: `https://l${k + 1}.exemplo/`,
    pasta: 1,
  })),
  max_niveis: 3,
};

// The rows the arrows walk, the place of the focused one among them, whether
// it shows whole in the body's view (with the margin a block keeps for its
// tab) and marked, and whether it is the first or the last row seen whole.
const linhaFocada = async (p) => {
  await rolagemParada(p);
  return p.page.evaluate(() => {
    const corpo = document.querySelector("#mn-corpo");
    const topo = corpo.getBoundingClientRect().top + corpo.clientTop;
    const [cima, baixo] = [topo, topo + corpo.clientHeight];
    const inteira = (el) => {
      const r = el.getBoundingClientRect();
      const margem = parseFloat(getComputedStyle(el).scrollMarginTop) || 0;
      return r.top - margem >= cima - 0.5 && r.bottom <= baixo + 0.5;
    };
    const linhas = [...corpo.querySelectorAll(".nav")].filter((el) => el.getClientRects().length);
    const i = linhas.indexOf(document.activeElement);
    const inteiras = linhas.flatMap((el, k) => (inteira(el) ? [k] : []));
    return {
      i,
      n: linhas.length,
      inteira: i >= 0 && inteira(linhas[i]),
      marcada: i >= 0 && linhas[i].matches(":focus-visible"),
      ponta: i === inteiras[0] ? "primeira" : i === inteiras.at(-1) ? "última" : "",
      // Where the listing stands: at its very top, at its very end, or between.
      rolagem:
        corpo.scrollTop === 0
          ? "topo"
          : corpo.scrollTop + corpo.clientHeight >= corpo.scrollHeight - 1
            ? "fim"
            : "",
    };
  });
};

// On a row's options button, the keys that walk the rows go from that row:
// left to themselves, the page keys scrolled the listing away from the
// focused button, and the arrows went to the listing's ends.
test("no botão de opções de uma linha, as setas, as teclas de página, Home e End partem dessa linha", async (t) => {
  const listagens = [
    ["blocos e linhas de uma pasta", "blocos", '[data-chave="px:1"]'],
    ["árvore", "arvore", null],
  ];
  // [key, the row the focus goes to, from the options button of row 5]
  const passos = [
    ["ArrowDown", (k) => k === 6],
    ["ArrowUp", (k) => k === 4],
    ["PageDown", (k) => k > 8],
    ["End", (k, n) => k === n - 1],
    ["Home", (k) => k === 0],
  ];
  for (const [caso, listagem, pasta] of listagens) {
    await t.test(caso, async (t) => {
      const p = await abrirNoManual(t, {
        arvore: CHEIA,
        guardado: { "quorvel.modo_pastas": listagem },
      });
      if (pasta) {
        await p.$(pasta).focus();
        await p.page.keyboard.press("Enter");
        await p.page.waitForSelector('[data-chave="voltar"]:focus');
      } else {
        await p.$("#pedido").focus();
        await p.page.keyboard.press("ArrowDown");
      }
      for (const [tecla, destino] of passos) {
        const mais = await p.page.evaluate(() => {
          const linhas = [...document.querySelectorAll("#mn-corpo .nav")].filter(
            (el) => el.getClientRects().length,
          );
          const linha = linhas[5];
          linha.scrollIntoView({ block: "nearest" });
          const botao = (linha.closest(".px-lugar") ?? linha).querySelector(".px-mais");
          // A tree row shows its button while the focus is in the row.
          linha.focus();
          botao.focus();
          return document.activeElement === botao;
        });
        assert.equal(mais, true, `${caso}: o botão de opções da linha 5`);
        await p.page.keyboard.press(tecla);
        const agora = await linhaFocada(p);
        assert.ok(destino(agora.i, agora.n), `${caso}: ${tecla} foi à linha ${agora.i}`);
        assert.deepEqual([agora.inteira, agora.marcada], [true, true], `${caso}: ${tecla}`);
      }
    });
  }
});

test("as teclas de página, Home e End levam o foco a uma linha inteira à vista, de onde a seta segue", async (t) => {
  const casos = [
    [
      "blocos e linhas de uma pasta",
      "blocos",
      async (p) => {
        await p.$('[data-chave="px:1"]').focus();
        await p.page.keyboard.press("Enter");
        await p.page.waitForSelector('[data-chave="voltar"]:focus');
      },
    ],
    ["árvore", "arvore", (p) => p.page.keyboard.press("ArrowDown")],
    [
      "resultados da busca",
      "blocos",
      async (p) => {
        await p.page.keyboard.type("link");
        await p.page.waitForSelector('[data-chave="it:l400"]');
        // In the field the keys move its caret.
        for (const [tecla, caret] of [
          ["Home", 0],
          ["End", 4],
        ]) {
          await p.page.keyboard.press(tecla);
          assert.deepEqual(
            await p.page.evaluate(() => [document.activeElement.id, pedido.selectionStart]),
            ["pedido", caret],
            tecla,
          );
        }
        await p.page.keyboard.press("ArrowDown");
      },
    ],
  ];
  // [key, where the focus goes, the arrow then pressed]: each page key twice
  // in a row, so that it goes a page further from the row it reached.
  const passos = [
    ["PageDown", "última", "ArrowDown"],
    ["PageDown", "última", "ArrowDown"],
    ["PageUp", "primeira", null],
    ["PageUp", "primeira", "ArrowDown"],
    ["End", "fim", "ArrowUp"],
    ["PageUp", "primeira", "ArrowDown"],
    ["Home", "início", "ArrowDown"],
    // From the search field, the arrows too go to a listing's ends with them in view.
    ["End", "fim", null],
    ["/", "campo", null],
    ["ArrowDown", "início", null],
    ["/", "campo", null],
    ["ArrowUp", "fim", null],
  ];
  for (const [caso, listagem, focarPrimeira] of casos) {
    await t.test(caso, async (t) => {
      const p = await abrirNoManual(t, {
        arvore: CHEIA,
        guardado: { "quorvel.modo_pastas": listagem },
      });
      await p.$("#pedido").focus();
      await focarPrimeira(p);
      let antes = await linhaFocada(p);
      assert.equal(antes.i, 0, caso);
      assert.ok(antes.n >= 400, caso);
      for (const [tecla, destino, seta] of passos) {
        const onde = `${caso}: ${tecla} da linha ${antes.i}`;
        await p.page.keyboard.press(tecla);
        const agora = await linhaFocada(p);
        if (destino === "campo") {
          assert.equal(await p.foco(), "pedido", onde);
          antes = agora;
          continue;
        }
        assert.deepEqual([agora.inteira, agora.marcada], [true, true], onde);
        // Home and End bring the listing's own ends into view with the row.
        if (destino === "início") assert.deepEqual([agora.i, agora.rolagem], [0, "topo"], onde);
        else if (destino === "fim")
          assert.deepEqual([agora.i, agora.rolagem], [agora.n - 1, "fim"], onde);
        else {
          assert.equal(agora.ponta, destino, onde);
          // A page, not a row: more than a few rows away.
          assert.ok(Math.abs(agora.i - antes.i) > 3, `${onde} para a ${agora.i}`);
        }
        antes = agora;
        if (!seta) continue;
        await p.page.keyboard.press(seta);
        const depois = await linhaFocada(p);
        assert.deepEqual(
          [depois.i, depois.inteira, depois.marcada],
          [antes.i + (seta === "ArrowDown" ? 1 : -1), true, true],
          `${onde}, depois ${seta}`,
        );
        antes = depois;
      }
    });
  }
});

// The page's first and last controls that Tab reaches, and where the focus is
// among them, marked or not; with `focarUltimo`, the last one focused first.
const pontas = (p, focarUltimo = false) =>
  p.page.evaluate((focarUltimo) => {
    const controles = [
      ...document.querySelectorAll("button, input, select, textarea, a[href], [tabindex]"),
    ].filter((el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0);
    if (focarUltimo) controles.at(-1).focus();
    const nome = (el) => el && (el.id || el.getAttribute("data-chave") || el.textContent.trim());
    const el = document.activeElement;
    return {
      primeiro: nome(controles[0]),
      ultimo: nome(controles.at(-1)),
      foco: controles.includes(el) ? nome(el) : null,
      marcado: el.matches(":focus-visible"),
    };
  }, focarUltimo);

// The assistant's question with its keys shown: a key the page has handled already.
async function comPergunta(t) {
  const p = await abrir(t, {
    padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
  });
  await p.principal();
  await p.responder("pedir", { ok: resposta(saida.confirmar('Adicionar "Docs"?')) });
  await p.$("#pedido").fill("guarda docs");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#confirmacao:not([hidden])");
  return p;
}

test("o Tab passa do último controle da página ao primeiro, e o Shift+Tab volta, sem um passo em que nada tem o foco", async (t) => {
  // With the assistant's question shown the keys answer it and nothing can be
  // typed: Tab stays where it is.
  const casos = [
    ["tela da chave", (t) => abrir(t, { padrao: { estado_app: { ok: estado() } } })],
    ["modo manual", (t) => abrirNoManual(t, { arvore: ARVORE })],
    ["modo IA", (t) => abrir(t, { padrao: { estado_app: { ok: conectado() } } })],
    ["pergunta do assistente", comPergunta, { semVolta: true }],
  ];
  for (const [nome, abrirTela, { semVolta = false } = {}] of casos) {
    await t.test(nome, async (t) => {
      const p = await abrirTela(t);
      await p.pronta();
      // The last control, reached by the keyboard.
      await p.page.keyboard.press("Shift");
      const { primeiro, ultimo } = await pontas(p, true);
      assert.notEqual(primeiro, ultimo);
      await p.page.keyboard.press("Tab");
      assert.deepEqual(await pontas(p), {
        primeiro,
        ultimo,
        foco: semVolta ? ultimo : primeiro,
        marcado: true,
      });
      await p.page.keyboard.press("Shift+Tab");
      assert.deepEqual(await pontas(p), { primeiro, ultimo, foco: ultimo, marcado: true });
      // Shift+Tab as the program's web view gives it.
      await p.page.keyboard.press("Tab");
      await shiftTabDoGtk(p);
      assert.deepEqual(await pontas(p), { primeiro, ultimo, foco: ultimo, marcado: true });
    });
  }
});
