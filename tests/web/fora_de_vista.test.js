// A call of the manual mode answered while the person is not there for it
// (she went to the assistant mode, the connect screen came over the mode, or
// she is in another box or in the sign-out question): the box the answer
// opens waits for her. Every way back and the sign-out keep working
// meanwhile; once she is back, or out of what held her, the box is there
// with the focus on it, as when a box opens, each box in the order its
// answer came. A notice the mode says meanwhile waits for her too.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { estado, conectado } = require("./apoio/pagina");
const { abrirNoManual, noMenu, noDialogo, preencher, toast } = require("./apoio/manual");
const { saida, resposta } = require("./apoio/registros");

const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Segredo" },
    { id: 2, pai: null, nome: "Ferramentas" },
  ],
  itens: [{ id: "n11", t: "nota", nome: "Compras", pasta: null }],
  max_niveis: 3,
};
const NOTA = resposta(saida.nota("Compras", "pão e leite"));
const MUDOU = 'A nota "Compras" mudou no site. Salvar assim?';
const PERGUNTA = resposta(saida.confirmar(MUDOU, { aviso: true }));

// Each call: how the person starts it (held at the service by then, with no
// box of the mode left open), its answer, and the box that answer opens:
// its title and where its focus goes.
const CHAMADAS = [
  {
    nome: "a pasta excluída, segundo passo",
    comando: "pasta_excluir",
    iniciar: async (p) => {
      await noMenu(p, "px:1", "Excluir pasta");
      await noDialogo(p, "Excluir");
    },
    entrada: { erro: "CONFIRMAR:A pasta Segredo tem 2 itens. Confirme para excluir." },
    caixa: ["Excluir", "Cancelar"],
  },
  {
    nome: "a nota salva, com pergunta",
    comando: "manual",
    iniciar: async (p) => {
      await p.responder("abrir_nota", { ok: NOTA });
      await noMenu(p, "it:n11", "Editar");
      await p.$("#mn-modal button[type=submit]").click();
      await p.page.keyboard.press("Escape");
    },
    entrada: { ok: PERGUNTA },
    caixa: ["Atenção", MUDOU],
  },
  {
    nome: "a nota aberta na sua linha",
    comando: "abrir_nota",
    iniciar: (p) => p.$('[data-chave="it:n11"]').click(),
    entrada: { ok: NOTA },
    caixa: ["Compras", "pão e leite"],
  },
  {
    nome: "o pacote criado",
    comando: "pacote_criar",
    iniciar: async (p) => {
      await noMenu(p, "px:1", "Criar pacote desta pasta");
      await preencher(p, { nome: "segredos" });
      await p.page.keyboard.press("Escape");
    },
    entrada: { ok: { resumo: { pastas: 1 }, identificador: "ana.segredos", codigo: "abcd-1234" } },
    caixa: ["Pacote criado", "Copiar código"],
  },
];

// The ways back to the manual mode from the assistant mode.
const VOLTAS = {
  tab: (p) => p.page.keyboard.press("Tab"),
  botao: (p) => p.$("#modo").click(),
  aba: (p) => p.$('.cab-aba[data-aba="pastas"]').click(),
};

// What shows: the mode, the open box's title, and what has the focus (a
// question's text by that text, an element of the page's own by its id, a
// field by its name, anything else by its text).
const tela = (p) =>
  p.page.evaluate(() => {
    const foco = document.activeElement;
    const caixa = document.querySelector("#mn-modal .mn-caixa-t");
    return {
      manual: window.manual,
      caixa: caixa?.getClientRects().length ? caixa.textContent : null,
      foco: foco.matches(".mn-pergunta")
        ? foco.textContent
        : foco.id || foco.getAttribute("name") || foco.textContent.trim(),
    };
  });

// The answers released have reached the page: the stand-in answers at once,
// and a few turns of the task queue apply them.
const assentar = (p) => p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 50)));

// The call started in the manual mode and held; the person goes to the
// assistant mode, where its answer comes.
async function respondidaNaIa(p, chamada) {
  await p.responder(chamada.comando, { espera: true });
  await chamada.iniciar(p);
  await p.page.waitForFunction((c) => __shellFalso.esperando(c) === 1, chamada.comando);
  assert.equal(await p.visivel("#mn-modal"), false, "nenhuma caixa aberta antes da volta");
  await p.$("#pedido").focus();
  await p.page.keyboard.press("Tab");
  await p.soltar(chamada.comando, chamada.entrada);
  await p.page.waitForSelector("#mn-modal .mn-caixa", { state: "attached" });
  assert.deepEqual(await tela(p), { manual: false, caixa: null, foco: "pedido" });
}

async function abrirComPastas(t) {
  const p = await abrirNoManual(t, { arvore: ARVORE });
  await p.page.getByText("Segredo").first().waitFor();
  return p;
}

test("a caixa aberta por uma resposta no modo IA espera a pessoa voltar ao manual", async (t) => {
  // One page goes through the rounds; a round that fails leaves its page
  // behind, and the next one starts on a new page.
  let pagina = null;
  for (const chamada of CHAMADAS)
    for (const [volta, voltar] of Object.entries(VOLTAS))
      await t.test(`${chamada.nome}, ${volta}`, async () => {
        const p = pagina ?? (await abrirComPastas(t));
        pagina = null;
        await respondidaNaIa(p, chamada);
        await voltar(p);
        const [titulo, foco] = chamada.caixa;
        assert.deepEqual(await tela(p), { manual: true, caixa: titulo, foco });
        // The box answers its keys: Escape closes it, and the search field
        // takes the focus back.
        await p.page.keyboard.press("Escape");
        await p.page.waitForSelector("#mn-modal", { state: "hidden" });
        assert.deepEqual(await tela(p), { manual: true, caixa: null, foco: "pedido" });
        pagina = p;
      });
});

// The sign-out ends such a box as it ends any open question: nothing of it
// is sent, neither its second step nor its no.
test("a saída encerra a caixa que esperava no modo manual", async (t) => {
  for (const chamada of CHAMADAS.slice(0, 2))
    await t.test(chamada.nome, async (t) => {
      const p = await abrirComPastas(t);
      await respondidaNaIa(p, chamada);
      const desde = (await p.chamadas()).length;
      await p.definirPadrao("estado_app", { ok: estado() });
      await p.$("#sair").click();
      await p.$("#sair-sim").click();
      await p.telaChave();
      assert.deepEqual(
        (await p.chamadas()).slice(desde).map((c) => c.nome),
        ["desconectar", "estado_app"],
      );
      assert.equal(await p.page.locator("#mn-modal .mn-caixa").count(), 0);
      assert.equal(await p.foco(), "chave");
    });
});

// A question answered while a key change shows the connect screen: once
// the person leaves that screen, by Cancelar or Escape, the question has
// the focus, and Enter answers it once she is on its yes.
test("a pergunta respondida atrás da tela de conexão tem o foco quando ela sai", async (t) => {
  const saidas = {
    cancelar: (p) => p.$("#cancelar-chave").click(),
    esc: (p) => p.page.keyboard.press("Escape"),
  };
  for (const [saida, sair] of Object.entries(saidas))
    await t.test(saida, async (t) => {
      const p = await abrirComPastas(t);
      await p.responder("manual", { espera: true });
      await p.responder("abrir_nota", { ok: NOTA });
      await noMenu(p, "it:n11", "Editar");
      await p.$("#mn-modal button[type=submit]").click();
      await p.esperarChamada("manual");
      await p.emitir("trocar-chave");
      await p.telaChave();
      await p.soltar("manual", { ok: PERGUNTA });
      await p.page.waitForSelector("#mn-modal .mn-caixa-t:text('Atenção')", { state: "attached" });
      await sair(p);
      await p.principal();
      assert.deepEqual(await tela(p), { manual: true, caixa: "Atenção", foco: MUDOU });
      await p.responder("confirmar", { ok: 'Nota "Compras" salva.' });
      await p.page.keyboard.press("Tab");
      await p.page.keyboard.press("Tab");
      assert.equal((await tela(p)).foco, "Salvar mesmo assim");
      await p.page.keyboard.press("Enter");
      await p.esperarChamada("confirmar");
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
      // What had the focus as it opened is out of sight: the search field takes it.
      assert.equal(await p.foco(), "pedido");
    });
});

// What the person is in when an answer comes, how she leaves it, and what
// shows meanwhile: the sign-out question keeps the focus, so that a stray
// Enter answers it and not a box behind it; the form keeps what she typed.
const NA_FRENTE = {
  "a pergunta de saída": {
    abrir: (p) => p.$("#sair").click(),
    enquanto: { manual: true, caixa: null, foco: "sair-nao" },
    sair: (p) => p.page.keyboard.press("Enter"),
  },
  "a pergunta de saída, que o serviço recusa": {
    abrir: (p) => p.$("#sair").click(),
    enquanto: { manual: true, caixa: null, foco: "sair-nao" },
    sair: async (p) => {
      await p.responder("desconectar", { erro: "Sem conexão com o Quorvel." });
      await p.$("#sair-sim").click();
      await p.page.waitForSelector("#mn-toast.erro");
    },
  },
  "+ nota com um título digitado": {
    abrir: async (p) => {
      await p.page.locator(".px-acs .px-btn", { hasText: "+ nota" }).click();
      await p.page.keyboard.type("Lista da feira");
    },
    enquanto: { manual: true, caixa: "Nova nota", foco: "titulo" },
    digitado: "Lista da feira",
    sair: (p) => p.page.locator("#mn-modal .mn-bt", { hasText: "Cancelar" }).click(),
  },
};

test("a caixa de uma resposta espera a pessoa sair da pergunta ou do formulário em que está", async (t) => {
  let pagina = null;
  for (const chamada of CHAMADAS)
    for (const [nome, frente] of Object.entries(NA_FRENTE))
      await t.test(`${chamada.nome}, com ${nome}`, async () => {
        const p = pagina ?? (await abrirComPastas(t));
        pagina = null;
        await p.responder(chamada.comando, { espera: true });
        await chamada.iniciar(p);
        await p.page.waitForFunction((c) => __shellFalso.esperando(c) === 1, chamada.comando);
        await frente.abrir(p);
        await p.soltar(chamada.comando, chamada.entrada);
        await assentar(p);
        assert.deepEqual(await tela(p), frente.enquanto);
        if (frente.digitado)
          assert.equal(await p.$("#mn-modal [name=titulo]").inputValue(), frente.digitado);
        else assert.equal(await p.visivel("#sair-caixa"), true);
        await frente.sair(p);
        const [titulo, foco] = chamada.caixa;
        assert.deepEqual(await tela(p), { manual: true, caixa: titulo, foco });
        assert.equal(await p.visivel("#sair-caixa"), false);
        await p.page.keyboard.press("Escape");
        await p.page.waitForSelector("#mn-modal", { state: "hidden" });
        pagina = p;
      });
});

// Every call of the table out at once, answered one after the other: each
// box waits for the one before it, whether the answers come with the person
// in the manual mode, in the assistant, or in the sign-out question, left
// for a sign-out that the service then refuses (the later answers come while
// that refusal is out, when the first box is still in line). None is lost,
// and the question left by Escape says its no.
test("respostas seguidas: cada caixa espera a anterior, na ordem em que as respostas chegaram", async (t) => {
  const nada = async () => {};
  const onde = {
    "no modo manual": { ir: nada, depoisDaPrimeira: nada, voltar: nada },
    "no modo IA": {
      ir: async (p) => {
        await p.$("#pedido").focus();
        await p.page.keyboard.press("Tab");
      },
      depoisDaPrimeira: nada,
      voltar: (p) => p.page.keyboard.press("Tab"),
    },
    "na pergunta de saída": {
      ir: async (p) => {
        await p.responder("desconectar", { espera: true });
        await p.$("#sair").click();
      },
      depoisDaPrimeira: async (p) => {
        await p.$("#sair-sim").click();
        await p.esperarChamada("desconectar");
      },
      voltar: async (p) => {
        await p.soltar("desconectar", { erro: "Sem conexão com o Quorvel." });
        await assentar(p);
      },
    },
  };
  // The note's save holds the one place for writes until its answer, where
  // the package's form would not send: that form goes first.
  const partida = [0, 3, 2, 1].map((k) => CHAMADAS[k]);
  for (const [nome, { ir, depoisDaPrimeira, voltar }] of Object.entries(onde))
    await t.test(nome, async (t) => {
      const p = await abrirComPastas(t);
      for (const chamada of partida) {
        await p.responder(chamada.comando, { espera: true });
        await chamada.iniciar(p);
        await p.page.waitForFunction((c) => __shellFalso.esperando(c) === 1, chamada.comando);
      }
      await ir(p);
      for (const [k, chamada] of CHAMADAS.entries()) {
        await p.soltar(chamada.comando, chamada.entrada);
        if (k === 0) await depoisDaPrimeira(p);
      }
      await assentar(p);
      await voltar(p);
      for (const { caixa } of CHAMADAS) {
        const [titulo, foco] = caixa;
        assert.deepEqual(await tela(p), { manual: true, caixa: titulo, foco });
        await p.page.keyboard.press("Escape");
      }
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
      assert.deepEqual(
        (await p.chamadas())
          .filter((c) => ["cancelar", "confirmar", "pasta_excluir"].includes(c.nome))
          .map((c) => c.nome),
        ["pasta_excluir", "cancelar"],
      );
    });
});

// A form's or a question's answer closes that box only: sent, then left by
// Escape, its answer leaves alone the form she opened since and what she
// typed there.
test("a resposta de um formulário ou de uma pergunta que ela deixou não fecha o formulário aberto depois", async (t) => {
  const DUPLICADO = "Esse link já está salvo. Salvar mesmo assim?";
  const casos = [
    {
      nome: "a pasta criada",
      comando: "pasta_criar",
      enviar: async (p) => {
        await p.page.locator(".px-acs .px-btn", { hasText: "+ pasta" }).click();
        await preencher(p, { nome: "Receitas" });
      },
      entrada: { ok: null },
      dito: "Pasta criada",
    },
    {
      nome: "o link salvo sem pergunta",
      comando: "confirmar",
      enviar: async (p) => {
        await p.responder("manual", { ok: resposta(saida.confirmar("Adicionar exemplo.org?")) });
        await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click();
        await preencher(p, { url: "https://exemplo.org/" });
      },
      entrada: { ok: "Adicionado: exemplo.org" },
      dito: "Adicionado: exemplo.org",
    },
    {
      nome: "o sim da pergunta de link repetido",
      comando: "confirmar",
      enviar: async (p) => {
        await p.responder("manual", {
          ok: resposta(saida.confirmar(DUPLICADO, { aviso: true })),
        });
        await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click();
        await preencher(p, { url: "https://exemplo.org/" });
        await noDialogo(p, "Salvar mesmo assim");
      },
      entrada: { erro: "O serviço está fora do ar." },
      dito: "O serviço está fora do ar.",
    },
  ];
  for (const caso of casos)
    await t.test(caso.nome, async (t) => {
      const p = await abrirComPastas(t);
      await p.responder(caso.comando, { espera: true });
      await caso.enviar(p);
      await p.esperarChamada(caso.comando);
      await p.page.keyboard.press("Escape");
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
      const frente = NA_FRENTE["+ nota com um título digitado"];
      await frente.abrir(p);
      await p.soltar(caso.comando, caso.entrada);
      await p.page.waitForFunction(
        (d) => document.querySelector("#mn-toast").textContent === d,
        caso.dito,
      );
      await assentar(p);
      assert.deepEqual(await tela(p), frente.enquanto);
      assert.equal(await p.$("#mn-modal [name=titulo]").inputValue(), frente.digitado);
    });
});

// A move or an upload started in the manual mode and refused while the
// assistant shows: the refusal waits for the person in the mode's notice,
// however long she stays away, and shows for its whole time once she is
// back; a move done after it does not cover it.
test("a recusa de uma mudança ou de um envio feita com o modo IA na frente é dita na volta ao manual", async (t) => {
  const mover = {
    comando: "item_mover",
    iniciar: async (p) => {
      await noMenu(p, "it:n11", "Mover para…");
      await p.page.locator(".px-dest", { hasText: "Ferramentas" }).click();
    },
  };
  const enviar = {
    comando: "enviar_pdf_nota",
    iniciar: async (p) => {
      const escolha = p.page.waitForEvent("filechooser");
      await p.page.locator(".px-acs .px-btn", { hasText: "+ arquivo" }).click();
      await (
        await escolha
      ).setFiles({ name: "a.pdf", mimeType: "application/pdf", buffer: Buffer.alloc(8) });
    },
  };
  const RECUSA_MOVER = { erro: "O destino não existe mais." };
  const RECUSA_ENVIO = { erro: "O serviço recusou o arquivo." };
  // The calls started, in order, each with its answer, and the error shown on return.
  const casos = {
    "a mudança": [[[mover, RECUSA_MOVER]], RECUSA_MOVER.erro],
    "o envio": [[[enviar, RECUSA_ENVIO]], RECUSA_ENVIO.erro],
    "o envio, e depois uma mudança feita": [
      [
        [enviar, RECUSA_ENVIO],
        [mover, { ok: null }],
      ],
      RECUSA_ENVIO.erro,
    ],
  };
  for (const [nome, [chamadas, erro]] of Object.entries(casos))
    await t.test(nome, async (t) => {
      const p = await abrirComPastas(t);
      await p.page.clock.install();
      for (const [chamada] of chamadas) {
        await p.responder(chamada.comando, { espera: true });
        await chamada.iniciar(p);
        await p.esperarChamada(chamada.comando);
      }
      await p.$("#pedido").focus();
      await p.page.keyboard.press("Tab");
      for (const [chamada, entrada] of chamadas) await p.soltar(chamada.comando, entrada);
      await assentar(p);
      // Longer away than a notice of an error shows.
      await p.page.clock.fastForward(7000);
      await p.page.keyboard.press("Tab");
      assert.equal(await p.page.evaluate(() => window.manual), true);
      assert.deepEqual(await toast(p), ["mn-toast visivel erro", erro]);
      await p.page.clock.fastForward(5500);
      assert.deepEqual(await toast(p), ["mn-toast visivel erro", erro]);
    });
});

// What waited for the person goes with the account it was of: a box in line
// behind the sign-out question, or a refusal said while she was in the
// assistant, never shows once she is signed in again.
test("a saída leva o que esperava a pessoa: a caixa atrás da pergunta e a recusa no modo IA", async (t) => {
  const casos = {
    "a caixa atrás da pergunta": async (p) => {
      const [chamada] = CHAMADAS;
      await p.responder(chamada.comando, { espera: true });
      await chamada.iniciar(p);
      await p.page.waitForFunction((c) => __shellFalso.esperando(c) === 1, chamada.comando);
      await p.$("#sair").click();
      await p.soltar(chamada.comando, chamada.entrada);
    },
    "a recusa no modo IA": async (p) => {
      await p.responder("item_mover", { espera: true });
      await noMenu(p, "it:n11", "Mover para…");
      await p.page.locator(".px-dest", { hasText: "Ferramentas" }).click();
      await p.esperarChamada("item_mover");
      await p.$("#pedido").focus();
      await p.page.keyboard.press("Tab");
      await p.soltar("item_mover", { erro: "O destino não existe mais." });
      await p.$("#sair").click();
    },
  };
  for (const [nome, deixar] of Object.entries(casos))
    await t.test(nome, async (t) => {
      const p = await abrirComPastas(t);
      await deixar(p);
      await assentar(p);
      await p.definirPadrao("estado_app", { ok: estado() });
      await p.$("#sair-sim").click();
      await p.telaChave();
      await p.definirPadrao("estado_app", { ok: conectado({ apelido: "bia" }) });
      await p.emitir("estado-mudou");
      await p.principal();
      if (!(await p.page.evaluate(() => window.manual))) await p.page.keyboard.press("Tab");
      // A box of her own, opened and closed, lets nothing out of the line.
      await p.page.locator(".px-acs .px-btn", { hasText: "+ pasta" }).click();
      await p.page.keyboard.press("Escape");
      await assentar(p);
      assert.deepEqual(await tela(p), { manual: true, caixa: null, foco: "+ pasta" });
      assert.deepEqual(await toast(p), ["mn-toast", ""]);
    });
});

// A box waits in line while she reads a note in its box, and she deletes the
// note from there: the note's box gives way to the delete's own question,
// and the box in line waits for that one too, then opens when she answers.
test("a caixa que esperava a da nota espera também a pergunta de apagar a nota", async (t) => {
  let pagina = null;
  for (const chamada of [CHAMADAS[3], CHAMADAS[1]])
    await t.test(chamada.nome, async () => {
      const p = pagina ?? (await abrirComPastas(t));
      pagina = null;
      await p.responder(chamada.comando, { espera: true });
      await chamada.iniciar(p);
      await p.page.waitForFunction((c) => __shellFalso.esperando(c) === 1, chamada.comando);
      await p.responder("abrir_nota", { ok: NOTA });
      await p.$('[data-chave="it:n11"]').click();
      await p.page.waitForSelector("#mn-modal .mn-caixa-t:text('Compras')");
      await p.soltar(chamada.comando, chamada.entrada);
      await assentar(p);
      await p.page.locator("#mn-modal .mn-bt-perigo", { hasText: "Excluir" }).click();
      await assentar(p);
      assert.deepEqual(await tela(p), { manual: true, caixa: "Excluir", foco: "Cancelar" });
      await p.page.keyboard.press("Escape");
      await assentar(p);
      const [titulo, foco] = chamada.caixa;
      assert.deepEqual(await tela(p), { manual: true, caixa: titulo, foco });
      await p.page.keyboard.press("Escape");
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
      pagina = p;
    });
});

// The note's editor asked for from the note's menu, while the note is read:
// a form she opened meanwhile keeps what she typed, and the editor waits.
test("o editor pedido pelo menu da nota espera o formulário aberto enquanto a nota é lida", async (t) => {
  const p = await abrirComPastas(t);
  await p.responder("abrir_nota", { espera: true });
  await noMenu(p, "it:n11", "Editar");
  await p.page.waitForFunction(() => __shellFalso.esperando("abrir_nota") === 1);
  await p.page.locator(".px-acs .px-btn", { hasText: "+ nota" }).click();
  await p.page.keyboard.type("Lista da feira");
  await p.soltar("abrir_nota", { ok: NOTA });
  await assentar(p);
  assert.deepEqual(await tela(p), { manual: true, caixa: "Nova nota", foco: "titulo" });
  assert.equal(await p.$("#mn-modal [name=titulo]").inputValue(), "Lista da feira");
  await p.page.locator("#mn-modal .mn-bt", { hasText: "Cancelar" }).click();
  await assentar(p);
  assert.deepEqual(await tela(p), { manual: true, caixa: "Editar nota", foco: "texto" });
  assert.equal(await p.$("#mn-modal [name=texto]").inputValue(), "pão e leite");
});
