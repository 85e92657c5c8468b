// The page's two languages: the choice at start, the lookup, counted words
// and the switch.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const vm = require("node:vm");
const { abrir, conectado } = require("./apoio/pagina");

test("a escolha do idioma na partida", async (t) => {
  const casos = [
    { guardado: "en", navegador: "pt-BR", idioma: "en" },
    { guardado: "fr", navegador: "en-GB", idioma: "en" },
    { navegador: "pt-PT", idioma: "pt" },
    { navegador: "PT-br", idioma: "pt" },
    { navegador: "", idioma: "pt" },
    { navegador: "de-DE", idioma: "en" },
    { guardado: "pt", navegador: "en-US", idioma: "pt" },
    { quebrado: true, navegador: "en-US", idioma: "en" },
  ];
  for (const caso of casos) {
    await t.test(JSON.stringify(caso), async (t) => {
      const p = await abrir(t, {
        guardado: caso.guardado ? { "quorvel.idioma": caso.guardado } : undefined,
        armazenamentoQuebrado: caso.quebrado,
        idiomaNavegador: caso.navegador,
      });
      await p.pronta();
      const r = await p.page.evaluate(() => ({
        idioma,
        lang: document.documentElement.lang,
        pressionado: document.querySelector("[data-idioma][aria-pressed=true]").dataset.idioma,
      }));
      assert.deepEqual(r, {
        idioma: caso.idioma,
        lang: caso.idioma === "en" ? "en" : "pt-BR",
        pressionado: caso.idioma,
      });
      // The choice at start is never stored.
      if (!caso.quebrado) assert.equal(await p.guardado("quorvel.idioma"), caso.guardado ?? null);
    });
  }
});

test("t preenche os marcadores, cai para o português e para a chave; contar escolhe singular ou plural", async (t) => {
  const p = await abrir(t);
  await p.pronta();
  const casos = [
    // [key, values, Portuguese, English]
    [
      "atu.nova",
      { v: "0.3.0" },
      "Versão 0.3.0 do Quorvel disponível.",
      "Quorvel version 0.3.0 is available.",
    ],
    ["busca.nada", undefined, 'Nada encontrado para "".', 'Nothing found for "".'],
    ["atu.baixando", { p: 0 }, "Baixando a atualização… 0%", "Downloading the update… 0%"],
    [
      "px.resumo",
      { p: 2, l: null, a: 1 },
      "2 pastas ·  links ·  notas · 1 arquivos",
      "2 folders ·  links ·  notes · 1 files",
    ],
    // An inserted value is not read again as a placeholder; odd braces stay.
    [
      "px.opcoes.de",
      { nome: "{nome} {x-y}" },
      "Opções de {nome} {x-y}",
      "Options for {nome} {x-y}",
    ],
    // Not a key: a native yes-label, or a ready text with placeholders.
    ["Salvar", undefined, "Salvar", "Salvar"],
    ["{a} e {b} {}", { a: "um" }, "um e  {}", "um e  {}"],
    // Names that every object inherits are no keys and no values.
    ["constructor", undefined, "constructor", "constructor"],
    ["x{toString}", {}, "x", "x"],
    [
      "sair.pergunta",
      { apelido: "ana" },
      "Sair da conta ana?\nA chave",
      "Log out of ana?\nThe key",
    ],
  ];
  const contagens = [
    [1, "pasta", "pastas", "1 pasta", "1 folder"],
    [0, "pasta", "pastas", "0 pastas", "0 folders"],
    [2, "pdf.um", "pdf.varios", "2 PDFs", "2 PDFs"],
    [1, "item", "itens", "1 item", "1 item"],
    [12345, "link", "links", "12345 links", "12345 links"],
  ];
  const rodar = () =>
    p.page.evaluate(
      ([casos, contagens]) => ({
        textos: casos.map(([chave, valores]) => t(chave, valores ?? undefined)),
        contagens: contagens.map(([n, um, varios]) => contar(n, um, varios)),
      }),
      [casos, contagens],
    );
  const cortar = (texto, esperado) => texto.slice(0, esperado.length);
  for (const [coluna, definir] of [
    [2, "pt"],
    [3, "en"],
  ]) {
    await p.page.evaluate((i) => definirIdioma(i), definir);
    const r = await rodar();
    assert.deepEqual(
      r.textos.map((texto, i) => cortar(texto, casos[i][coluna])),
      casos.map((c) => c[coluna]),
      definir,
    );
    assert.deepEqual(
      r.contagens,
      contagens.map((c) => c[coluna + 1]),
      definir,
    );
  }
  // These lookups leave values out on purpose.
  await p.page.evaluate(() => (__textos.semValor.length = 0));
});

test("trocar para inglês reescreve a página, guarda a escolha e avisa uma vez", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  await p.page.evaluate(() => {
    window.__mudancas = 0;
    document.addEventListener("idioma-mudou", () => window.__mudancas++);
  });
  await p.$("[data-idioma=en]").click();
  const r = await p.page.evaluate(() => ({
    lang: document.documentElement.lang,
    aba: document.querySelector("[data-aba=pastas]").textContent,
    sair: document.querySelector("#sair").textContent,
    dicaSair: [
      document.querySelector("#sair").title,
      document.querySelector("#sair").getAttribute("aria-label"),
    ],
    modo: document.querySelector("#modo").title,
    grupo: document.querySelector(".cab-idiomas").getAttribute("aria-label"),
    pressionados: [...document.querySelectorAll("[data-idioma]")].map((b) =>
      b.getAttribute("aria-pressed"),
    ),
    campo: document.querySelector("#pedido").placeholder,
    teclas: document.querySelector("#teclas").textContent,
    foco: document.activeElement.id,
    mudancas: window.__mudancas,
  }));
  assert.deepEqual(r, {
    lang: "en",
    aba: "Folders",
    sair: "log out",
    dicaSair: Array(2).fill("Log out of this account (the key is removed from this computer)"),
    modo: "Switch between AI and manual (Tab)",
    grupo: "Language",
    pressionados: ["false", "true"],
    campo: "search or ask…",
    teclas: "↑↓ · Enter opens · Ctrl+C copies · Tab manual",
    // Pressing a flag does not take the focus from the request field.
    foco: "pedido",
    mudancas: 1,
  });
  assert.equal(await p.guardado("quorvel.idioma"), "en");

  // The language already shown, or one the page does not have: nothing at all.
  await p.page.evaluate(() => {
    localStorage.removeItem("quorvel.idioma");
    definirIdioma("en");
    definirIdioma("fr");
  });
  assert.equal(await p.page.evaluate(() => window.__mudancas), 1);
  assert.equal(await p.guardado("quorvel.idioma"), null);
});

// The page's table of texts, read from its script: the object literal after
// `const TEXTOS =`, cut at its closing brace (strings and comments skipped).
function textosDaPagina() {
  const fonte = fs.readFileSync(path.join(__dirname, "..", "..", "web", "i18n.js"), "utf8");
  const inicio = fonte.indexOf("{", fonte.indexOf("const TEXTOS ="));
  assert.ok(fonte.includes("const TEXTOS =") && inicio > 0, "i18n.js sem a tabela TEXTOS");
  let nivel = 0;
  for (let i = inicio; i < fonte.length; i++) {
    const c = fonte[i];
    if (c === '"' || c === "'" || c === "`") {
      for (i++; fonte[i] !== c; i++) if (fonte[i] === "\\") i++;
    } else if (fonte.startsWith("//", i)) i = fonte.indexOf("\n", i);
    else if (fonte.startsWith("/*", i)) i = fonte.indexOf("*/", i) + 1;
    else if (c === "{") nivel++;
    else if (c === "}" && --nivel === 0)
      return vm.runInNewContext("(" + fonte.slice(inicio, i + 1) + ")");
  }
  assert.fail("a tabela TEXTOS não fecha");
}

test("cada texto tem as mesmas chaves e os mesmos marcadores nos dois idiomas", () => {
  const { pt, en } = textosDaPagina();
  assert.ok(Object.keys(pt).length > 100, "a tabela lida é pequena demais");
  assert.deepEqual(Object.keys(en).sort(), Object.keys(pt).sort());
  const marcadores = (texto) => [...new Set(texto.match(/\{[A-Za-z0-9_]+\}/g))].sort().join(" ");
  const diferentes = Object.keys(pt)
    .filter((chave) => marcadores(pt[chave]) !== marcadores(en[chave]))
    .map((chave) => `${chave}: ${pt[chave]} | ${en[chave]}`);
  assert.deepEqual(diferentes, []);
});
