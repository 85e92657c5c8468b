// The manual mode's staged writes: the forms that send one operation to the
// native side, the questions its flags bring, and the note editor.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrirNoManual, chaveFocada, toast } = require("./apoio/manual");
const { saida, resposta } = require("./apoio/registros");

const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Dev" },
    { id: 2, pai: null, nome: "casa" },
  ],
  itens: [{ id: "n5", t: "nota", nome: "Compras", d: "2024-03-05", pasta: 1 }],
  max_niveis: 3,
};

const PERGUNTA = 'Adicionar "Docs" (https://d.io) em Dev?';
const confirmar = (flags) => ({ ok: resposta(saida.confirmar(PERGUNTA, flags)) });

// What the open dialog shows: its title, question, buttons, focus and classes.
const caixa = (p) =>
  p.page.evaluate(() => {
    const c = document.querySelector("#mn-modal .mn-caixa");
    if (!c) return null;
    return {
      titulo: c.querySelector(".mn-caixa-t").textContent,
      classe: c.className,
      pergunta: c.querySelector(".mn-pergunta")?.textContent ?? null,
      botoes: [...c.querySelectorAll(".mn-botoes .mn-bt")].map((b) => b.textContent),
      foco:
        document.activeElement.textContent ||
        document.activeElement.name ||
        document.activeElement.id,
      erro: c.querySelector(".mn-erro")?.textContent ?? null,
    };
  });

async function formLink(p, valores) {
  await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).first().click();
  for (const [nome, valor] of Object.entries(valores))
    if (nome === "pasta") await p.$(`#mn-modal [name=${nome}]`).selectOption(valor);
    else await p.$(`#mn-modal [name=${nome}]`).fill(valor);
  await p.$("#mn-modal [name=url]").press("Enter");
}

test("o formulário de link manda a operação inteira e, sem bandeiras, grava na hora e recarrega", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    padrao: { manual: confirmar({}), confirmar: { ok: "Adicionado: Docs em Dev" } },
  });
  // Folders by name, case and accents ignored, after "Sem pasta".
  await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click();
  assert.deepEqual(await p.page.locator("#mn-modal [name=pasta] option").allTextContents(), [
    "Sem pasta",
    "casa",
    "Dev",
  ]);
  assert.equal((await caixa(p)).foco, "url");
  await p.page.keyboard.press("Escape");

  const casos = [
    [
      { url: "https://d.io", pasta: "1" },
      { url: "https://d.io", titulo: "", pasta: 1, pasta_nova: "" },
    ],
    [
      { titulo: "T", pasta: "1", pasta_nova: "  Nova  " },
      { url: "", titulo: "T", pasta: null, pasta_nova: "Nova" },
    ],
    [{ url: " x " }, { url: " x ", titulo: "", pasta: null, pasta_nova: "" }],
  ];
  for (const [n, [valores, op]] of casos.entries()) {
    await formLink(p, valores);
    await p.esperarChamada("arvore", n + 2);
    assert.deepEqual((await p.chamadasDe("manual")).at(-1), {
      op: { op: "adicionar_link", ...op },
      conexao: 1,
    });
    assert.equal(await caixa(p), null);
    assert.deepEqual(await toast(p), ["mn-toast visivel", "Adicionado: Docs em Dev"]);
  }
  assert.equal((await p.chamadasDe("confirmar")).length, 3);
});

test("recusa e falha ficam na linha de erro com os valores; um segundo envio no meio não sai", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    respostas: {
      manual: [
        { ok: resposta(saida.mensagem("Copie um link e peça de novo.")) },
        { erro: "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova." },
        { espera: true },
      ],
    },
  });
  await formLink(p, { titulo: "Sem endereço" });
  const erro = (texto) =>
    p.page.waitForFunction(
      (x) => document.querySelector("#mn-modal .mn-erro").textContent === x,
      texto,
    );
  await erro("Copie um link e peça de novo.");
  assert.equal(await p.page.locator("#mn-modal .mn-erro").getAttribute("class"), "mn-erro");
  assert.equal(await p.$("#mn-modal [name=titulo]").inputValue(), "Sem endereço");

  await p.$("#mn-modal [name=url]").press("Enter");
  await erro("Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.");
  assert.equal(await p.$("#mn-modal button[type=submit]").isEnabled(), true);

  // Held: the waiting text shows, the button is off, and Enter again sends nothing.
  await p.$("#mn-modal [name=url]").press("Enter");
  await p.page.waitForFunction(() => __shellFalso.esperando("manual") === 1);
  assert.equal((await caixa(p)).erro, "buscando o título do site…");
  await p.$("#mn-modal [name=url]").press("Enter");
  await p.page.keyboard.down("Control");
  await p.$("#mn-modal [name=url]").press("Enter");
  await p.page.keyboard.up("Control");
  assert.equal((await p.chamadasDe("manual")).length, 3);
  await p.soltar("manual", { ok: resposta(saida.mensagem("Essa pasta não existe mais.")) });
  await erro("Essa pasta não existe mais.");
});

// The button is off while its form is sent, which takes the focus from it:
// refused, the form gives it back, with its ring, where Enter sends again,
// unless she has gone to a field of the form meanwhile.
test("recusado, o envio pelo botão devolve o foco ao botão", async (t) => {
  const recusa = "Sua chave não pode salvar links.";
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    respostas: { manual: [{ espera: true }, { erro: recusa }, { espera: true }] },
  });
  await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).first().click();
  await p.$("#mn-modal [name=url]").fill("https://novo.exemplo/");
  const botao = p.$("#mn-modal button[type=submit]");
  await botao.focus();
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(() => __shellFalso.esperando("manual") === 1);
  await p.soltar("manual", { erro: recusa });
  await p.page.waitForFunction(
    (x) => document.querySelector("#mn-modal .mn-erro").textContent === x,
    recusa,
  );
  assert.deepEqual(
    await botao.evaluate((el) => [el === document.activeElement, el.matches(":focus-visible")]),
    [true, true],
  );
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(
    () => __shellFalso.chamadas.filter((c) => c.nome === "manual").length === 2,
  );

  // She went back to a field meanwhile: the refusal leaves her there.
  await p.page.waitForFunction(
    () => !document.querySelector("#mn-modal button[type=submit]").disabled,
  );
  await botao.focus();
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(() => __shellFalso.esperando("manual") === 1);
  await p.$("#mn-modal [name=url]").focus();
  await p.soltar("manual", { erro: recusa });
  await p.page.waitForFunction(
    () => !document.querySelector("#mn-modal button[type=submit]").disabled,
  );
  assert.equal(await p.page.evaluate(() => document.activeElement.name), "url");
});

test("a pergunta de cada combinação de bandeiras, e toda saída sem sim manda cancelar", async (t) => {
  const p = await abrirNoManual(t, { arvore: ARVORE, padrao: { confirmar: { ok: "Feito" } } });
  const casos = [
    // A question that deletes nothing starts on its own text.
    [
      { aviso: true },
      "Atenção",
      ["Cancelar", "Salvar mesmo assim"],
      PERGUNTA,
      "mn-caixa",
      "Cancelar",
    ],
    [
      { aviso: true, sim: "Criar pacote" },
      "Confirmar",
      ["Cancelar", "Criar pacote"],
      PERGUNTA,
      "mn-caixa",
      "×",
    ],
    [
      { aviso: true, sim: "Adicionar" },
      "Confirmar",
      ["Cancelar", "Carregar"],
      PERGUNTA,
      "mn-caixa",
      "Escape",
    ],
    [{ perigo: true }, "Excluir", ["Cancelar", "Excluir"], "Cancelar", "mn-caixa perigo", "fora"],
    [
      { forte: true, perigo: true },
      "Excluir",
      ["Cancelar", "Excluir"],
      "Cancelar",
      "mn-caixa perigo",
      "Cancelar",
    ],
  ];
  for (const [n, [flags, titulo, botoes, foco, classe, saidaPor]] of casos.entries()) {
    await p.responder("manual", confirmar(flags));
    await formLink(p, { url: "https://d.io" });
    await p.page.waitForSelector("#mn-modal .mn-pergunta");
    assert.deepEqual(await caixa(p), {
      titulo,
      classe,
      pergunta: PERGUNTA,
      botoes,
      foco,
      erro: null,
    });
    if (saidaPor === "Cancelar")
      await p.page.locator("#mn-modal .mn-bt", { hasText: "Cancelar" }).click();
    else if (saidaPor === "×") await p.$("#mn-modal .mn-x").click();
    else if (saidaPor === "Escape") await p.page.keyboard.press("Escape");
    else await p.page.mouse.click(5, 5);
    assert.equal(await caixa(p), null);
    await p.esperarChamada("cancelar", n + 1);
  }
  assert.equal((await p.chamadasDe("confirmar")).length, 0);

  // Strong: the first yes only asks again; the second one confirms, once.
  await p.responder("manual", confirmar({ perigo: true, forte: true }));
  await formLink(p, { url: "https://d.io" });
  const sim = p.$("#mn-modal .mn-bt-perigo");
  await sim.click();
  assert.equal(await sim.textContent(), "Tem certeza? Excluir de vez");
  assert.equal((await p.chamadasDe("confirmar")).length, 0);
  await sim.dblclick();
  await p.page.waitForFunction(() => document.querySelector("#mn-toast").textContent === "Feito");
  assert.equal((await p.chamadasDe("confirmar")).length, 1);
  assert.equal(await caixa(p), null);
});

test("editor da nota: o texto lido vai como original; uma confirmação recusada não perde o texto", async (t) => {
  const nota = { ...saida.nota("Compras", "- pão"), pasta: { id: 1, nome: "Dev" } };
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    padrao: {
      abrir_nota: { ok: resposta(nota) },
      manual: confirmar({}),
      confirmar: {
        erro: "A nota mudou enquanto você confirmava. Peça de novo para ver a versão atual.",
      },
    },
  });
  await p.$('[data-chave="px:1"]').click();
  await p.$('[data-chave="it:n5"]').click();
  await p.page.locator("#mn-modal .mn-bt", { hasText: "Editar" }).click();
  const editor = await caixa(p);
  assert.equal(editor.titulo, "Editar nota");
  assert.equal(editor.classe, "mn-caixa larga");
  assert.equal(editor.foco, "texto");
  assert.equal(await p.$("#mn-modal [name=pasta]").inputValue(), "1");
  // The caret at the end: what is typed goes after the text.
  await p.page.keyboard.type(" e leite");
  await p.page.keyboard.press("Control+Enter");
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-modal .mn-erro")?.textContent.startsWith("A nota mudou"),
  );
  assert.deepEqual((await p.chamadasDe("manual")).at(-1), {
    op: {
      op: "editar_nota",
      id: 5,
      titulo: "Compras",
      original: "- pão",
      conteudo: "- pão e leite",
      pasta: 1,
      pasta_nova: "",
    },
    conexao: 1,
  });
  assert.equal(await p.$("#mn-modal [name=texto]").inputValue(), "- pão e leite");

  // Changed text: the first Escape only warns, the second discards; the focus
  // goes back to the row the note's box was opened from.
  await p.page.keyboard.press("Escape");
  assert.equal(
    (await caixa(p)).erro,
    "O texto mudou. Esc ou um clique fora, de novo, descarta; Salvar guarda.",
  );
  await p.page.keyboard.press("Escape");
  assert.equal(await caixa(p), null);
  assert.equal(await chaveFocada(p), "it:n5");
  assert.equal((await p.chamadasDe("cancelar")).length, 0);
});
