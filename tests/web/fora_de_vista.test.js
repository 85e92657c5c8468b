// A call of the manual mode answered while the mode is not on screen (the
// person went to the assistant mode, or the connect screen came over it):
// the box the answer opens waits for her. Every way back and the sign-out
// keep working meanwhile, and back in the manual mode the box is there with
// the focus on it, as when a box opens.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { estado } = require("./apoio/pagina");
const { abrirNoManual, noMenu, noDialogo, preencher } = require("./apoio/manual");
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
const PERGUNTA = resposta(
  saida.confirmar('A nota "Compras" mudou no site. Salvar assim?', { aviso: true }),
);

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
    caixa: ["Atenção", "Salvar mesmo assim"],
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

// What shows: the mode, the open box's title, and the text of what has the
// focus (an element of the page's own, by its id).
const tela = (p) =>
  p.page.evaluate(() => {
    const foco = document.activeElement;
    const caixa = document.querySelector("#mn-modal .mn-caixa-t");
    return {
      manual: window.manual,
      caixa: caixa?.getClientRects().length ? caixa.textContent : null,
      foco: foco.id || foco.textContent.trim(),
    };
  });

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
// the focus, and Enter answers it.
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
      assert.deepEqual(await tela(p), {
        manual: true,
        caixa: "Atenção",
        foco: "Salvar mesmo assim",
      });
      await p.responder("confirmar", { ok: 'Nota "Compras" salva.' });
      await p.page.keyboard.press("Enter");
      await p.esperarChamada("confirmar");
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
      // What had the focus as it opened is out of sight: the search field takes it.
      assert.equal(await p.foco(), "pedido");
    });
});
