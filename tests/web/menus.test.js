// The folder view's context menus and the direct actions behind them:
// folder forms, moves, deletions with the service's second step, packages.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { conectado } = require("./apoio/pagina");
const { abrirNoManual, rolagemParada, textos, toast } = require("./apoio/manual");
const { saida, resposta } = require("./apoio/registros");

// Dev / Sub / Fundo reach the level limit; Casa holds only a link.
const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Dev" },
    { id: 2, pai: 1, nome: "Sub" },
    { id: 3, pai: 2, nome: "Fundo" },
    { id: 4, pai: null, nome: "Casa" },
  ],
  itens: [
    { id: "l10", t: "link", nome: "Docs", url: "https://d.io/", pasta: null },
    { id: "n11", t: "nota", nome: "Ideias", pasta: 1 },
    { id: "p12", t: "pdf", nome: "a.pdf", tam: 10, pasta: 1 },
    { id: "l13", t: "link", nome: "Mapa", url: "https://m.br/", pasta: 4 },
  ],
  max_niveis: 3,
};

const SEM_DIREITOS = {
  pode_escrever: false,
  pode_excluir: false,
  pode_notas: false,
  pode_pacotes_escrever: false,
};

const emArvore = { "quorvel.modo_pastas": "arvore" };

// The open menu's entries: "-" for a separator, "!" after a danger entry.
const entradas = (p) =>
  p.page.evaluate(() =>
    [...document.querySelectorAll(".px-ctx > hr, .px-ctx > button")].map((e) =>
      e.tagName === "HR" ? "-" : e.textContent + (e.classList.contains("perigo") ? "!" : ""),
    ),
  );
const menuDe = async (p, seletor) => {
  await p.page.keyboard.press("Escape");
  await p.$(seletor).click({ button: "right" });
  return entradas(p);
};
const escolher = (p, texto) => p.page.locator(".px-ctx button", { hasText: texto }).click();
const noDialogo = (p, texto) => p.page.locator("#mn-modal button", { hasText: texto }).click();
const esperarToast = (p, texto) =>
  p.page.waitForFunction((x) => document.querySelector("#mn-toast").textContent === x, texto);

test("as entradas de cada menu seguem os direitos, o tipo e o limite de níveis", async (t) => {
  const casos = [
    [
      SEM_DIREITOS,
      {
        '[data-chave="pa:1"]': ["Abrir", "-", "-"],
        '[data-chave="it:l10"]': ["Abrir o site", "Copiar o endereço"],
        '[data-chave="it:n11"]': ["Abrir"],
        '[data-chave="it:p12"]': ["Abrir"],
        ".px-ar-fim": ["-", "Atualizar"],
      },
    ],
    [
      {},
      {
        '[data-chave="pa:2"]': [
          "Abrir",
          "-",
          "Nova subpasta",
          "Novo link aqui",
          "Nova nota aqui",
          "Enviar PDF ou imagem aqui",
          "-",
          "Renomear",
          "Mover para…",
          "Criar pacote desta pasta",
          "-",
          "Excluir pasta!",
        ],
        // At the level limit: no subfolder.
        '[data-chave="pa:3"] .px-nm': [
          "Abrir",
          "-",
          "Novo link aqui",
          "Nova nota aqui",
          "Enviar PDF ou imagem aqui",
          "-",
          "Renomear",
          "Mover para…",
          "Criar pacote desta pasta",
          "-",
          "Excluir pasta!",
        ],
        '[data-chave="it:l10"]': [
          "Abrir o site",
          "Editar",
          "Copiar o endereço",
          "Mover para…",
          "-",
          "Apagar!",
        ],
        '[data-chave="it:n11"]': ["Abrir", "Editar", "Mover para…", "-", "Apagar!"],
        '[data-chave="it:p12"]': ["Abrir", "Mover para…", "-", "Apagar!"],
        ".px-dica": [
          "Nova pasta",
          "Novo link aqui",
          "Nova nota aqui",
          "Enviar PDF ou imagem aqui",
          "-",
          "Criar pacote com tudo",
          "Carregar pacote",
          "-",
          "Atualizar",
        ],
      },
    ],
  ];
  for (const [direitos, menus] of casos) {
    const p = await abrirNoManual(t, {
      arvore: ARVORE,
      estado: conectado(direitos),
      guardado: emArvore,
    });
    // A tree row's options button shows only on the hovered or focused row.
    const botaoMais = () =>
      p.page.evaluate(
        () => getComputedStyle(document.querySelector('[data-chave="pa:4"] .px-mais')).visibility,
      );
    assert.equal(await botaoMais(), "hidden");
    await p.$('[data-chave="pa:4"]').focus();
    assert.equal(await botaoMais(), "visible");
    for (const [seletor, esperado] of Object.entries(menus))
      assert.deepEqual(await menuDe(p, seletor), esperado, seletor);
  }
});

test("o menu fica dentro da área, abre pela tecla no canto do alvo, e some por fora, rolagem e Esc", async (t) => {
  const p = await abrirNoManual(t, { arvore: ARVORE });
  const posicao = () =>
    p.page.evaluate(() => {
      const m = document.querySelector(".px-ctx").getBoundingClientRect();
      const a = document.querySelector("#manual").getBoundingClientRect();
      return {
        esquerda: m.left - a.left,
        topo: m.top - a.top,
        direita: a.right - m.right,
        baixo: a.bottom - m.bottom,
      };
    });
  const area = await p.$("#manual").boundingBox();
  await p.page.mouse.click(area.x + area.width - 2, area.y + area.height - 2, { button: "right" });
  const junto = await posicao();
  assert.equal(Math.round(junto.direita), 4);
  assert.equal(Math.round(junto.baixo), 4);
  assert.equal(await p.page.evaluate(() => document.activeElement.textContent), "Nova pasta");

  // The menu key: both coordinates 0, so 10 px into the focused row.
  await p.page.evaluate(() => {
    const bloco = document.querySelector('[data-chave="px:4"]');
    bloco.dispatchEvent(
      new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 0, clientY: 0 }),
    );
  });
  const bloco = await p.$('[data-chave="px:4"]').boundingBox();
  const pelaTecla = await posicao();
  assert.equal(Math.round(pelaTecla.esquerda), Math.round(bloco.x + 10 - area.x));
  assert.equal(Math.round(pelaTecla.topo), Math.round(bloco.y + 10 - area.y));
  assert.equal(await p.$(".px-ctx").getAttribute("aria-label"), "Casa");
  // WebKitGTK aims the menu key's event just below the focused row, often at
  // the background: the row with the focus is still the one meant.
  await p.page.keyboard.press("Escape");
  const aoLado = { x: area.x + area.width - 6, y: area.y + area.height - 6 };
  const teclaDeMenu = (ponto) =>
    p.page.evaluate(({ x, y }) => {
      const bloco = document.querySelector('[data-chave="px:4"]');
      bloco.focus();
      bloco.dispatchEvent(new KeyboardEvent("keydown", { key: "ContextMenu", bubbles: true }));
      if (x !== undefined) {
        const fundo = document.elementFromPoint(x, y);
        fundo.dispatchEvent(
          new MouseEvent("contextmenu", {
            bubbles: true,
            cancelable: true,
            clientX: x,
            clientY: y,
          }),
        );
      }
    }, ponto);
  await teclaDeMenu(aoLado);
  assert.equal(await p.$(".px-ctx").getAttribute("aria-label"), "Casa");
  assert.deepEqual(await posicao(), pelaTecla);
  await p.page.keyboard.press("Escape");
  // A key whose event never came is forgotten by the next press of the pointer.
  await teclaDeMenu({});
  await p.page.mouse.click(aoLado.x, aoLado.y, { button: "right" });
  assert.equal(await p.$(".px-ctx").getAttribute("aria-label"), "Pastas");
  await p.page.keyboard.press("Escape");
  await teclaDeMenu(aoLado);
  // The arrows wrap around; Escape closes.
  await p.page.keyboard.press("ArrowUp");
  assert.equal(await p.page.evaluate(() => document.activeElement.textContent), "Excluir pasta");
  await p.page.keyboard.press("Escape");
  assert.equal(await p.$(".px-ctx").count(), 0);

  await p.$('[data-chave="px:4"]').click({ button: "right" });
  await p.page.mouse.click(5, 5);
  assert.equal(await p.$(".px-ctx").count(), 0);
  await p.$('[data-chave="px:4"]').click({ button: "right" });
  await p.page.evaluate(() =>
    document.querySelector("#mn-corpo").dispatchEvent(new Event("scroll")),
  );
  assert.equal(await p.$(".px-ctx").count(), 0);

  // No menu of the page in the packages view or over a dialog.
  await p.$("[data-aba=pacotes]").click();
  await p.$("#mn-corpo").click({ button: "right", position: { x: 20, y: 20 } });
  assert.equal(await p.$(".px-ctx").count(), 0);
});

test("mover: nem a própria subárvore nem fundo demais; o item sem pasta vê todas", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    guardado: emArvore,
    padrao: { pasta_mover: { ok: null }, item_mover: { erro: "Pasta não encontrada." } },
  });
  const destinos = () =>
    p.page.evaluate(() =>
      [...document.querySelectorAll("#mn-modal .px-dest")].map((b) => [
        b.textContent,
        b.style.paddingLeft,
      ]),
    );
  await p.$('[data-chave="pa:1"]').click({ button: "right" });
  await escolher(p, "Mover para…");
  assert.equal(await p.texto("#mn-modal .mn-caixa-t"), 'Mover "Dev" para…');
  assert.deepEqual(await destinos(), []);
  assert.equal(await p.texto("#mn-modal .mn-resumo"), "Não há outra pasta para onde mover.");
  await noDialogo(p, "Cancelar");

  await p.$('[data-chave="pa:2"]').click({ button: "right" });
  await escolher(p, "Mover para…");
  assert.deepEqual(await destinos(), [
    ["Início (fora de outras pastas)", ""],
    ["Casa", "8px"],
  ]);
  await noDialogo(p, "Casa");
  await esperarToast(p, "Movido para Casa");
  assert.deepEqual(await p.chamadasDe("pasta_mover"), [{ id: 2, pai: 4, conexao: 1 }]);

  await p.$('[data-chave="it:l10"]').click({ button: "right" });
  await escolher(p, "Mover para…");
  assert.deepEqual(await destinos(), [
    ["Casa", "8px"],
    ["Dev", "8px"],
    ["Sub", "20px"],
    ["Fundo", "32px"],
  ]);
  await noDialogo(p, "Fundo");
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-toast").classList.contains("erro"),
  );
  assert.deepEqual(await toast(p), ["mn-toast visivel erro", "Pasta não encontrada."]);
  assert.deepEqual(await p.chamadasDe("item_mover"), [
    { tipo: "link", id: 10, pasta: 3, conexao: 1 },
  ]);
});

test("mover com trinta pastas: cada destino fica com a sua linha e a lista rola", async (t) => {
  const pastas = Array.from({ length: 30 }, (_, k) => ({
    id: k + 1,
    pai: null,
    nome: "Pasta de exemplo " + (k + 1),
  }));
  const p = await abrirNoManual(t, { arvore: { pastas, itens: [], max_niveis: 3 } });
  await p.$('[data-chave="px:1"]').click({ button: "right" });
  await escolher(p, "Mover para…");
  const r = await p.page.evaluate(() => {
    const lista = document.querySelector("#mn-modal .px-dests");
    const destinos = [...lista.querySelectorAll(".px-dest")];
    return {
      destinos: destinos.length,
      espremidos: destinos.filter((b) => b.clientHeight < b.scrollHeight).map((b) => b.textContent),
      altura: lista.clientHeight,
      rola: lista.scrollHeight > lista.clientHeight,
    };
  });
  assert.deepEqual(r, { destinos: 29, espremidos: [], altura: r.altura, rola: true });
  assert.ok(r.altura <= 300, String(r.altura));
});

test("os destinos pelas setas: o foco anda de um a outro, sempre inteiro à vista e marcado, e o Enter move para o que se vê", async (t) => {
  // An item without a folder sees all thirty folders: thirty targets in a list that scrolls.
  const pastas = Array.from({ length: 30 }, (_, k) => ({
    id: k + 1,
    pai: null,
    nome: "Pasta " + String(k + 1).padStart(2, "0"),
  }));
  const p = await abrirNoManual(t, {
    arvore: {
      pastas,
      itens: [{ id: "l50", t: "link", nome: "Solto", url: "https://s.io/", pasta: null }],
      max_niveis: 3,
    },
    guardado: emArvore,
    padrao: { item_mover: { ok: null } },
  });
  // The row stands below the thirty folders. Scrolled into view by the click
  // itself, the body's scroll event could come after the menu opened, on a
  // busy machine, and close it: the row is brought into view first.
  await p.$('[data-chave="it:l50"]').scrollIntoViewIfNeeded();
  await rolagemParada(p);
  await p.$('[data-chave="it:l50"]').click({ button: "right" });
  await escolher(p, "Mover para…");
  await p.page.waitForSelector("#mn-modal .px-dest");
  // The focused target, and what is wrong with it: out of the list's visible
  // box, or without the keyboard's mark.
  const focado = () =>
    p.page.evaluate(async () => {
      await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
      const el = document.activeElement;
      const lista = document.querySelector("#mn-modal .px-dests");
      const c = lista.getBoundingClientRect();
      const topo = c.top + lista.clientTop;
      const r = el.getBoundingClientRect();
      const estilo = getComputedStyle(el);
      return [
        el.textContent,
        r.top >= topo - 0.5 && r.bottom <= topo + lista.clientHeight + 0.5 ? "" : " fora da vista",
        el.matches(".px-dest:focus-visible") &&
        (estilo.outlineStyle !== "none" || estilo.boxShadow !== "none")
          ? ""
          : " sem marca",
      ].join("");
    });
  // The box opens on "Cancelar"; past it and the close button Tab reaches the first target.
  await p.page.keyboard.press("Tab");
  await p.page.keyboard.press("Tab");
  const noTopo = () => p.page.evaluate(() => document.querySelector(".px-dests").scrollTop === 0);
  const casos = [
    // [keys, the target then focused, whether the list must stand at its top]
    [["ArrowUp"], "Pasta 01", true],
    [Array(6).fill("ArrowDown"), "Pasta 07"],
    [["End"], "Pasta 30"],
    [["ArrowDown"], "Pasta 30"],
    [["ArrowUp", "ArrowUp"], "Pasta 28"],
    // The list scrolls only to keep the focused target in view.
    [["Home", "ArrowDown", "ArrowDown"], "Pasta 03", true],
    // A page key steps to the last target seen whole, or a page further.
    [["PageDown"], "Pasta 12"],
    [["PageDown"], "Pasta 23"],
    [["PageUp"], "Pasta 13"],
    [["Home"], "Pasta 01", true],
    [Array(6).fill("ArrowDown"), "Pasta 07"],
  ];
  for (const [teclas, esperado, topo] of casos) {
    for (const tecla of teclas) await p.page.keyboard.press(tecla);
    // An arrow's own scrolling is animated: what it leaves in view is read once it stops.
    await rolagemParada(p, "#mn-modal .px-dests");
    assert.equal(await focado(), esperado, teclas.join(" "));
    if (topo) assert.ok(await noTopo(), teclas.join(" "));
  }
  await p.page.keyboard.press("Enter");
  await esperarToast(p, "Movido para Pasta 07");
  assert.deepEqual(await p.chamadasDe("item_mover"), [
    { tipo: "link", id: 50, pasta: 7, conexao: 1 },
  ]);
});

test("excluir pasta: o segundo passo pedido pelo serviço, sem a frase dele, e a vista sobe", async (t) => {
  const p = await abrirNoManual(t, { arvore: ARVORE });
  const perguntaAberta = () => p.page.waitForSelector("#mn-modal .mn-pergunta");
  const excluir = async (respostas) => {
    await p.responder("pasta_excluir", ...respostas);
    await p.$('[data-chave="px:4"]').click({ button: "right" });
    await escolher(p, "Excluir pasta");
    await perguntaAberta();
    assert.equal(await p.texto("#mn-modal .mn-pergunta"), 'Excluir a pasta "Casa"?');
    assert.equal(await p.page.evaluate(() => document.activeElement.textContent), "Cancelar");
    await p.$("#mn-modal .mn-bt-perigo").click();
  };
  const frases = [
    ["CONFIRMAR:A pasta tem 2 itens. Mande confirmar=true para excluir.", "A pasta tem 2 itens."],
    ["CONFIRMAR:Confirme para excluir a pasta.", ""],
    ["CONFIRMAR:Tem itens; confirmar? Sim. Ok", "Tem itens; confirmar? Sim. Ok"],
  ];
  for (const [rejeicao, resto] of frases) {
    await excluir([{ erro: rejeicao }]);
    await p.page.waitForFunction(() =>
      document.querySelector("#mn-modal .mn-bt-perigo")?.textContent.startsWith("Tem"),
    );
    assert.equal(await p.texto("#mn-modal .mn-pergunta"), resto + "\n\nExcluir mesmo assim?");
    await noDialogo(p, "Cancelar");
  }
  assert.deepEqual(
    (await p.chamadasDe("pasta_excluir")).map((a) => a.confirmar),
    [false, false, false],
  );

  // Another refusal is only shown; the confirmed second call deletes.
  await excluir([{ erro: "Sem permissão." }]);
  await esperarToast(p, "Sem permissão.");
  await excluir([{ erro: "CONFIRMAR:Tem itens. Confirme." }, { ok: null }]);
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-modal .mn-bt-perigo")?.textContent.startsWith("Tem"),
  );
  await p.$("#mn-modal .mn-bt-perigo").click();
  await esperarToast(p, "Pasta excluída");
  assert.deepEqual((await p.chamadasDe("pasta_excluir")).slice(-2), [
    { id: 4, confirmar: false, conexao: 1 },
    { id: 4, confirmar: true, conexao: 1 },
  ]);

  // Deleting the folder the view is in, asked once since the service does not ask: the view goes up.
  await p.responder("pasta_excluir", { ok: null });
  await p.$('[data-chave="px:1"]').click();
  await p.$('[data-chave="px:2"]').click();
  await p.$(".px-aqui").click({ button: "right" });
  await escolher(p, "Excluir pasta");
  await perguntaAberta();
  await p.$("#mn-modal .mn-bt-perigo").click();
  await esperarToast(p, "Pasta excluída");
  assert.equal(await p.texto(".px-aqui"), "Dev");
});

test("apagar um item pergunta antes: nada sai antes do sim, e um não não manda nada", async (t) => {
  // Each way to an item's deletion (its menu, the note box's button) and each way to say no.
  const casos = [
    {
      abrir: { item: "it:l10" },
      pergunta: 'Apagar o link "Docs"? Não dá para desfazer.',
      nao: (p) => noDialogo(p, "Cancelar"),
      enviado: { tipo: "link", id: 10, conexao: 1 },
      apagado: "Apagado",
    },
    {
      abrir: { item: "it:n11", pelaCaixa: true },
      guardado: { "quorvel.idioma": "en" },
      pergunta: 'Delete the note "Ideias"? This cannot be undone.',
      nao: (p) => p.page.keyboard.press("Escape"),
      enviado: { tipo: "nota", id: 11, conexao: 1 },
      apagado: "Deleted",
    },
    {
      abrir: { item: "it:p12" },
      pergunta: 'Apagar o PDF "a.pdf"? Não dá para desfazer.',
      nao: (p) => p.page.mouse.click(5, 5),
      enviado: { tipo: "arquivo", id: 12, conexao: 1 },
      apagado: "Apagado",
    },
  ];
  for (const caso of casos) {
    await t.test(caso.pergunta, async (t) => {
      const p = await abrirNoManual(t, {
        arvore: ARVORE,
        guardado: { ...emArvore, ...caso.guardado },
        padrao: {
          item_excluir: { ok: null },
          abrir_nota: { ok: resposta(saida.nota("Ideias", "x")) },
        },
      });
      const pedirExclusao = async () => {
        if (caso.abrir.pelaCaixa) {
          await p.$(`[data-chave="${caso.abrir.item}"]`).click();
          await p.page.waitForSelector("#mn-modal .mn-nota-corpo");
          await p.$("#mn-modal .mn-bt-perigo").click();
        } else {
          await p.$(`[data-chave="${caso.abrir.item}"]`).click({ button: "right" });
          await p.$(".px-ctx button.perigo").click();
        }
        await p.page.waitForSelector("#mn-modal .mn-pergunta");
        assert.equal(await p.texto("#mn-modal .mn-pergunta"), caso.pergunta);
      };
      await pedirExclusao();
      await caso.nao(p);
      assert.equal(await p.visivel("#mn-modal"), false);
      await pedirExclusao();
      assert.deepEqual(await p.chamadasDe("item_excluir"), []);
      await p.$("#mn-modal .mn-bt-perigo").click();
      await esperarToast(p, caso.apagado);
      assert.deepEqual(await p.chamadasDe("item_excluir"), [caso.enviado]);
    });
  }
});

test("formulários de pasta e link: comandos com o digitado, nada mudou sem comando, erro na linha", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    guardado: emArvore,
    padrao: { pasta_criar: { erro: "Informe o nome da pasta." }, link_editar: { ok: null } },
  });
  await p.$('[data-chave="pa:1"]').click({ button: "right" });
  await escolher(p, "Nova subpasta");
  assert.equal(await p.texto("#mn-modal .mn-caixa-t"), "Nova subpasta em Dev");
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(
    () => document.querySelector("#mn-modal .mn-erro").textContent === "Informe o nome da pasta.",
  );
  assert.deepEqual(await p.chamadasDe("pasta_criar"), [{ nome: "", pai: 1, conexao: 1 }]);
  await p.page.keyboard.press("Escape");

  await p.$('[data-chave="pa:1"]').click({ button: "right" });
  await escolher(p, "Renomear");
  assert.equal(await p.$("#mn-modal [name=nome]").inputValue(), "Dev");
  await p.$("#mn-modal [name=nome]").fill("  Dev ");
  await p.page.keyboard.press("Enter");
  await esperarToast(p, "Nada mudou");
  assert.deepEqual(await p.chamadasDe("pasta_renomear"), []);

  await p.$('[data-chave="it:l10"]').click({ button: "right" });
  await escolher(p, "Editar");
  await p.$("#mn-modal [name=titulo]").fill(" Docs 2 ");
  await p.page.keyboard.press("Enter");
  await esperarToast(p, "Link salvo");
  assert.deepEqual(await p.chamadasDe("link_editar"), [
    { id: 10, titulo: " Docs 2 ", url: "https://d.io/", conexao: 1 },
  ]);
});

test("criar pacote: escopo com notas pede código, sem código pergunta; o resultado e o código copiado", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    guardado: emArvore,
    padrao: { copiar: { ok: null } },
    respostas: {
      pacote_criar: [
        { erro: "Já existe um pacote com esse nome." },
        {
          ok: {
            resumo: { pastas: 3, links: 0, notas: 1, arquivos: 1 },
            identificador: "ana.dev",
            codigo: "",
          },
        },
        {
          ok: {
            resumo: { pastas: 1, links: 1, notas: 0, arquivos: 0 },
            identificador: "ana.casa",
            codigo: "ab12-cd34",
          },
        },
      ],
    },
  });
  const criar = async (pasta) => {
    await p.$(`[data-chave="pa:${pasta}"]`).click({ button: "right" });
    await escolher(p, "Criar pacote desta pasta");
    await p.$("#mn-modal [name=nome]").fill("dev");
  };
  await criar(1);
  assert.equal(await p.$("#mn-modal [name=codigo]").inputValue(), "sim");
  await p.$("#mn-modal [name=codigo]").selectOption("nao");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#mn-modal .mn-pergunta");
  assert.equal(await p.texto("#mn-modal .mn-caixa-t"), "Atenção");
  // It deletes nothing: it starts on its own text, which she reads first.
  assert.equal(
    await p.page.evaluate(() => document.activeElement.textContent),
    "Sem código, qualquer pessoa que souber o nome do pacote vai poder carregar estas notas e arquivos. Criar assim mesmo?",
  );
  await noDialogo(p, "Cancelar");
  assert.equal(await p.visivel("#mn-modal"), false);

  // Accepted as public; a refusal after the question goes to a toast.
  for (const esperado of ["Já existe um pacote com esse nome.", null]) {
    await criar(1);
    await p.$("#mn-modal [name=codigo]").selectOption("nao");
    await p.page.keyboard.press("Enter");
    await p.$("#mn-modal .mn-bt-cheio").click();
    if (esperado) await esperarToast(p, esperado);
  }
  await p.page.waitForSelector("#mn-modal .mn-caixa-t:text-is('Pacote criado')");
  assert.deepEqual(
    await textos(p, "#mn-modal .mn-pergunta, #mn-modal .mn-resumo, #mn-modal .mn-bt"),
    [
      "3 pastas · 0 links · 1 notas · 1 arquivos",
      "Nome para carregar: ana.dev",
      "Sem código: público para quem souber o nome.",
      "Pronto",
    ],
  );
  await noDialogo(p, "Pronto");
  assert.deepEqual((await p.chamadasDe("pacote_criar")).at(-1), {
    nome: "dev",
    descricao: "",
    pasta: 1,
    codigo: false,
    publico: true,
    conexao: 1,
  });

  // Only links: no code by default and no question.
  await criar(4);
  assert.equal(await p.$("#mn-modal [name=codigo]").inputValue(), "nao");
  await p.$("#mn-modal [name=codigo]").selectOption("sim");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#mn-modal code:text-is('ab12-cd34')");
  assert.deepEqual(await textos(p, "#mn-modal .mn-pergunta, #mn-modal .mn-resumo"), [
    "1 pastas · 1 links · 0 notas · 0 arquivos",
    "Nome para carregar: ana.casa",
    "Código: ab12-cd34",
    "Passe o código só para quem você quiser. Ele também aparece na página de pacotes do site.",
  ]);
  assert.equal(await p.page.evaluate(() => document.activeElement.textContent), "Copiar código");
  await p.page.keyboard.press("Enter");
  await esperarToast(p, "Código copiado");
  assert.deepEqual(await p.chamadasDe("copiar"), [{ texto: "ab12-cd34" }]);
  assert.equal((await p.chamadasDe("pacote_criar")).at(-1).codigo, true);
});

test("carregar pacote leva à pasta nova; sem o direito, só o aviso", async (t) => {
  const depois = {
    ...ARVORE,
    pastas: [...ARVORE.pastas, { id: 9, pai: null, nome: "ferramentas" }],
  };
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    respostas: { arvore: [{ ok: ARVORE }, { ok: depois }] },
    padrao: { pacote_carregar: { ok: { pasta_id: 9, pasta: "ferramentas" } } },
  });
  await p.$(".px-dica").click({ button: "right" });
  await escolher(p, "Carregar pacote");
  await p.$("#mn-modal [name=identificador]").fill("ana.ferramentas");
  await p.page.keyboard.press("Enter");
  await esperarToast(p, 'Carregado em "ferramentas"');
  await p.page.waitForSelector(".px-aqui:text-is('ferramentas')");
  assert.deepEqual(await p.chamadasDe("pacote_carregar"), [
    { identificador: "ana.ferramentas", codigo: "", conexao: 1 },
  ]);

  const sem = await abrirNoManual(t, {
    arvore: ARVORE,
    estado: conectado({ pode_pacotes_escrever: false }),
  });
  await sem.$("[data-aba=pacotes]").click();
  await sem.$("#mn-novo").click();
  await sem.page.waitForFunction(() =>
    document.querySelector("#mn-toast").classList.contains("erro"),
  );
  assert.match((await toast(sem))[1], /^Seu acesso não pode criar nem carregar pacotes/);
  assert.equal(await sem.visivel("#mn-modal"), false);
});
