// The manual mode's packages view: the cards and their drawers, the look-up
// of another account's package, and the deletion of an own package.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { conectado } = require("./apoio/pagina");
const { abrirNoManual, textos, chaveFocada, toast } = require("./apoio/manual");
const { resumoPacote, saida, resposta } = require("./apoio/registros");

const PACOTES = [
  resumoPacote("ana.um", { links: 1 }),
  resumoPacote("ana.docs", { links: 2, notas: 1, arquivos: 3, descricao: "Manuais" }),
  resumoPacote("quorvel.ajuda", { links: 5, sistema: true }),
];
const registro = (identificador, favoritos, mudancas = {}) => ({
  identificador,
  descricao: null,
  sistema: false,
  com_pastas: false,
  notas: 0,
  arquivos: 0,
  links: favoritos.length,
  favoritos,
  ...mudancas,
});

async function abrirPacotes(t, { pacotes = PACOTES, estado, padrao = {}, respostas } = {}) {
  const p = await abrirNoManual(t, {
    arvore: { pastas: [], itens: [] },
    estado,
    respostas,
    padrao: { pacotes: { ok: pacotes }, ...padrao },
  });
  await p.$("[data-aba=pacotes]").click();
  await p.page.waitForSelector("#mn-corpo .mn-topo-meta:not(:empty), #mn-corpo .mn-ver-pacote");
  return p;
}

const cartoes = (p) =>
  p.page.evaluate(() =>
    [...document.querySelectorAll(".mn-pasta")].map((c) => [
      c.querySelector(".mn-nome").textContent,
      c.querySelector(".mn-meta").textContent,
      c.querySelector(".mn-ger") !== null,
    ]),
  );

test("o botão de novo pacote tem esse nome, nas duas línguas, também para o leitor de tela", async (t) => {
  const p = await abrirPacotes(t);
  for (const [idioma, nome] of [
    ["pt", "Novo pacote"],
    ["en", "New package"],
  ]) {
    await p.$(`[data-idioma=${idioma}]`).click();
    const botao = p.page.getByRole("button", { name: nome, exact: true });
    assert.equal(await botao.getAttribute("id"), "mn-novo", idioma);
    assert.equal(await botao.getAttribute("title"), nome, idioma);
  }
});

test("os cartões: linha de contagens, só os próprios excluíveis, a busca, e a conta sem pacotes", async (t) => {
  const p = await abrirPacotes(t);
  assert.equal(await p.texto(".mn-topo"), "~/Pacotes_3 pacotes");
  assert.deepEqual(await cartoes(p), [
    ["ana.um", "1 link", false],
    ["ana.docs", "2 links · 1 nota · 3 arquivos · Manuais", false],
    ["quorvel.ajuda", "5 links · do sistema", false],
  ]);
  assert.equal(await p.$(".mn-ver-pacote").count(), 1);
  await p.$("#mn-gerenciar").click();
  assert.deepEqual(
    (await cartoes(p)).map((c) => c[2]),
    [true, true, false],
  );

  await p.$("#pedido").fill("manu");
  assert.deepEqual(await textos(p, "#mn-corpo > .mn-resumo"), ['1 pacote para "manu"']);
  assert.deepEqual(
    (await cartoes(p)).map((c) => c[0]),
    ["ana.docs"],
  );
  assert.equal(await p.$(".mn-ver-pacote").count(), 0);
  await p.$("#pedido").fill("nada");
  assert.deepEqual(await textos(p, "#mn-corpo > .mn-resumo"), ['0 pacotes para "nada"']);

  const vazia = await abrirPacotes(t, { pacotes: [] });
  assert.deepEqual(await textos(vazia, "#mn-corpo > .mn-resumo"), ["Você ainda não tem pacotes."]);
  assert.equal(await vazia.$(".mn-ver-pacote").count(), 1);
});

test("as gavetas: carregando, lista de links que abrem pelo lado nativo, com pastas, vazio e falha", async (t) => {
  const lista = registro("ana.um", [
    { titulo: "Docs", url: "https://d.io/", pasta: "Ref" },
    { titulo: "Outro", url: "javascript:alert(1)", pasta: null },
  ]);
  const p = await abrirPacotes(t, {
    respostas: {
      pacote: [
        { espera: true },
        { ok: registro("ana.docs", [], { com_pastas: true, links: 2, notas: 1, arquivos: 1 }) },
        { ok: registro("quorvel.ajuda", []) },
        { erro: "Conecte sua chave primeiro." },
      ],
    },
    padrao: { abrir: { ok: null } },
  });
  const gaveta = (id) =>
    p.page.evaluate((id) => {
      const c = document.querySelector(`[data-chave="pk:${id}"]`).closest(".mn-pasta");
      const g = c.querySelector(".mn-gaveta");
      return [c.className, g && g.textContent];
    }, id);
  await p.$('[data-chave="pk:ana.um"]').click();
  assert.deepEqual(await gaveta("ana.um"), ["mn-pasta aberta", "carregando…"]);
  await p.soltar("pacote", { ok: lista });
  await p.page.waitForSelector(".mn-link-a");
  assert.deepEqual(
    await p.page.evaluate(() =>
      [...document.querySelectorAll(".mn-link-a")].map((a) => [
        a.getAttribute("href"),
        a.dataset.url,
        a.textContent,
      ]),
    ),
    [
      ["#", "https://d.io/", ">DocsRef"],
      ["#", "javascript:alert(1)", ">Outro"],
    ],
  );
  await p.$(".mn-link-a").first().click();
  await p.esperarChamada("esconder");
  assert.deepEqual(await p.chamadasDe("abrir"), [{ url: "https://d.io/" }]);
  assert.equal(await p.$('[data-chave="pka:ana.um"]').count(), 1);

  await p.$('[data-chave="pk:ana.docs"]').click();
  await p.page.waitForSelector('[data-chave="pka:ana.docs"]');
  assert.equal(
    (await gaveta("ana.docs"))[1],
    "Pacote com pastas: 2 links, 1 notas, 1 arquivos. Carregue para ver tudo numa pasta nova.Carregar pacote",
  );
  await p.$('[data-chave="pk:quorvel.ajuda"]').click();
  await p.page.waitForSelector(".mn-vazia");
  assert.deepEqual(await gaveta("quorvel.ajuda"), ["mn-pasta aberta", "Pacote vazio"]);

  // Open closes; a failed read closes again with a toast.
  await p.$('[data-chave="pk:quorvel.ajuda"]').click();
  assert.deepEqual(await gaveta("quorvel.ajuda"), ["mn-pasta", null]);
  await p.$('[data-chave="pk:quorvel.ajuda"]').click();
  await p.page.waitForFunction(() => document.querySelector("#mn-toast").textContent !== "");
  assert.deepEqual(await toast(p), ["mn-toast visivel erro", "Conecte sua chave primeiro."]);
  assert.deepEqual(await gaveta("quorvel.ajuda"), ["mn-pasta", null]);
});

test("ver outro pacote: vazio não faz nada, erro na linha, achado entra aberto e focado; o digitado sobrevive", async (t) => {
  const p = await abrirPacotes(t, {
    respostas: {
      pacote: [
        { erro: "O identificador é apelido.nome (ex.: exemplo_ab.ferramentas)." },
        { espera: true },
        { ok: registro("bia.receitas", [{ titulo: "Bolo", url: "https://b.br/", pasta: null }]) },
      ],
    },
  });
  const campo = p.$(".mn-ver-pacote input");
  await campo.press("Enter");
  assert.equal((await p.chamadasDe("pacote")).length, 0);
  await campo.fill("bia");
  await campo.press("Enter");
  await p.page.waitForFunction(
    () => document.querySelector(".mn-ver-pacote .mn-erro").textContent !== "",
  );
  assert.equal(
    await p.texto(".mn-ver-pacote .mn-erro"),
    "O identificador é apelido.nome (ex.: exemplo_ab.ferramentas).",
  );

  // A card's reply that redraws the view while typing keeps the text and the focus.
  await p.$('[data-chave="pk:ana.um"]').click();
  await campo.fill("bia.rece");
  await p.soltar("pacote", { ok: registro("ana.um", []) });
  await p.page.waitForSelector(".mn-vazia");
  await p.page.keyboard.type("itas");
  assert.equal(await p.$(".mn-ver-pacote input").inputValue(), "bia.receitas");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector('[data-chave="pk:bia.receitas"][aria-expanded="true"]');
  assert.equal(await chaveFocada(p), "pk:bia.receitas");
  assert.deepEqual((await cartoes(p)).at(-1), ["bia.receitas", "1 link", false]);
  assert.equal(await p.$(".mn-ver-pacote input").inputValue(), "");
  assert.equal(await p.texto(".mn-topo-meta"), "3 pacotes");
});

// The form is kept across redraws, so that a reply never takes what is being
// typed; a change of language still writes all of it anew.
test("o formulário de ver pacote segue a troca de idioma, com o digitado", async (t) => {
  const p = await abrirPacotes(t);
  await p.$(".mn-ver-pacote input").fill("bia.rece");
  const formulario = () =>
    p.page.evaluate(() =>
      [...document.querySelectorAll(".mn-ver-pacote label, .mn-ver-pacote button")].map(
        (el) => el.textContent,
      ),
    );
  for (const [idioma, rotulo, textos] of [
    [
      "en",
      "View a package by its identifier",
      ["View", "Load package", "Open Packages on the site"],
    ],
    ["pt", "Ver um pacote pelo identificador", ["Ver", "Carregar pacote", "Abrir Pacotes no site"]],
  ]) {
    await p.$(`[data-idioma=${idioma}]`).click();
    assert.deepEqual(await formulario(), [rotulo, ...textos], idioma);
    const campo = p.page.getByRole("textbox", { name: rotulo, exact: true });
    assert.equal(await campo.inputValue(), "bia.rece", idioma);
  }
});

test("excluir o próprio pacote: escrita forte com dois cliques, e a lista recarregada", async (t) => {
  const p = await abrirPacotes(t, {
    padrao: {
      manual: {
        ok: resposta(
          saida.confirmar(
            "Excluir o pacote ana.um (1 links)?\nQuem tiver o identificador deixa de ver.",
            {
              perigo: true,
              forte: true,
            },
          ),
        ),
      },
      confirmar: { ok: "Pacote excluído: ana.um" },
    },
  });
  await p.$("#mn-gerenciar").click();
  await p.$(".mn-ger .mn-ic").first().click();
  await p.page.waitForSelector("#mn-modal.mn-modal:not([hidden]) .mn-caixa.perigo");
  assert.deepEqual(await p.chamadasDe("manual"), [
    { op: { op: "excluir_pacote", identificador: "ana.um" }, conexao: 1 },
  ]);
  assert.equal(await p.page.evaluate(() => document.activeElement.textContent), "Cancelar");
  await p.$("#mn-modal .mn-bt-perigo").click();
  await p.$("#mn-modal .mn-bt-perigo").click();
  await p.page.waitForFunction(
    () => document.querySelector("#mn-toast").textContent === "Pacote excluído: ana.um",
  );
  await p.esperarChamada("pacotes", 2);
  assert.equal((await p.chamadasDe("confirmar")).length, 1);

  // Without the right to write packages: no delete button, no load buttons.
  const leitor = await abrirPacotes(t, { estado: conectado({ pode_pacotes_escrever: false }) });
  await leitor.$("#mn-gerenciar").click();
  assert.equal(await leitor.$(".mn-ger").count(), 0);
  assert.equal(await leitor.$(".mn-ver-pacote .px-btn").count(), 0);
});

test("excluir pelo teclado: o foco vai ao cartão vizinho, à vista, e o Enter seguinte não pede outra exclusão", async (t) => {
  const quatro = ["ana.um", "ana.meio", "ana.docs", "ana.tres"].map((id) =>
    resumoPacote(id, { links: 1 }),
  );
  const sem = (...ids) => quatro.filter((x) => !ids.includes(x.identificador));
  const p = await abrirPacotes(t, {
    pacotes: [],
    respostas: {
      pacotes: [
        { ok: quatro },
        { ok: sem("ana.meio") },
        { ok: sem("ana.meio", "ana.um") },
        { ok: sem("ana.meio", "ana.um", "ana.tres") },
      ],
    },
    padrao: {
      manual: {
        ok: resposta(saida.confirmar("Excluir o pacote?", { perigo: true, forte: true })),
      },
      confirmar: { ok: "Pacote excluído" },
      pacote: { ok: registro("ana.docs", []) },
    },
  });
  await p.$("#mn-gerenciar").click();
  const teclas = async (...nomes) => {
    for (const nome of nomes) await p.page.keyboard.press(nome);
  };
  const foco = () =>
    p.page.evaluate(() => {
      const el = document.activeElement;
      return {
        onde: el.getAttribute("data-chave") ?? el.id,
        lixeira: el.closest(".mn-ger") !== null,
        marcado: el.matches(":focus-visible"),
      };
    });
  // Each package, from its card: Tab to its delete button, Enter, Tab to
  // "Excluir" and Enter twice. Where the focus is once the card is gone.
  const casos = [
    ["ana.meio", "pk:ana.docs"], // between two: the card after it, not the one before
    ["ana.um", "pk:ana.docs"], // the first: the card after it
    ["ana.tres", "pk:ana.docs"], // the last: the card before it
    ["ana.docs", "pedido"], // the only one: the search field
  ];
  for (const [id, onde] of casos) {
    await p.$(`[data-chave="pk:${id}"]`).focus();
    await teclas("Tab");
    assert.equal((await foco()).lixeira, true, id);
    await teclas("Enter");
    await p.page.waitForSelector("#mn-modal .mn-pergunta");
    await teclas("Tab", "Enter", "Enter");
    await p.page.waitForFunction((id) => !document.querySelector(`[data-chave="pk:${id}"]`), id);
    assert.deepEqual(await foco(), { onde, lixeira: false, marcado: true }, id);
    if (id !== "ana.um") continue;
    // Enter there opens the card: it asks nothing.
    await teclas("Enter");
    await p.page.waitForFunction(
      () =>
        __shellFalso.chamadas.some((c) => c.nome === "pacote") ||
        !document.querySelector("#mn-modal").hidden,
    );
    assert.equal(await p.visivel("#mn-modal"), false);
    assert.deepEqual(await p.chamadasDe("pacote"), [{ identificador: "ana.docs" }]);
  }
  assert.equal((await p.chamadasDe("confirmar")).length, 4);
});

test("identificadores que começam iguais: o cartão com o foco mostra o seu inteiro; os outros, cortados", async (t) => {
  const dono = "marina_souza_da_silva";
  const nomes = ["ferramentas_de_desenvolvimento_web", "ferramentas_de_desenvolvimento_movel"];
  const p = await abrirPacotes(t, {
    pacotes: nomes.map((n) => resumoPacote(`${dono}.${n}`, { links: 1 })),
  });
  for (const nome of nomes) {
    await p.$(`[data-chave="pk:${dono}.${nome}"]`).focus();
    const vistos = await p.page.evaluate(() =>
      [...document.querySelectorAll(".mn-capa-bt")].map((b) => {
        const n = b.querySelector(".mn-nome");
        return [b === document.activeElement, n.scrollWidth <= n.clientWidth];
      }),
    );
    assert.deepEqual(
      vistos,
      nomes.map((n) => [n === nome, n === nome]),
      nome,
    );
  }
});
