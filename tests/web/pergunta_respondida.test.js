// A yes, a choice or a no acts only on what its own question showed. The
// native side keeps one change waiting for an answer, and every reply of a
// request, a manual write, a choice or an opened note takes that place: a
// question of one mode may lose its change to a reply of the other mode, to a
// request that was overtaken, or to one the page dropped when the person
// switched modes. The stand-in keeps that one place as the native side does,
// so `feitas` tells which question's change a yes carried out; an answer
// whose change is gone says so where the person is, and nothing is done.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrirNoManual, registrarToasts } = require("./apoio/manual");
const { saida, resposta, favorito, notaResumo } = require("./apoio/registros");

const ARVORE = {
  pastas: [{ id: 1, pai: null, nome: "Leituras" }],
  itens: [{ id: "n11", t: "nota", nome: "Compras", pasta: null }],
  max_niveis: 3,
};
const RECUSA = "Nada foi feito: esta pergunta não vale mais. Peça de novo.";

// The questions, as each mode shows them.
const EXCLUIR_NOTA = 'Excluir a nota "Compras"?';
const ADICIONAR = "Adicionar exemplo.org sem pasta?";
const DUPLICADO = "Você já salvou esse link em Leituras. Salvar mesmo assim?";
const EXCLUIR_PACOTE = 'Excluir o pacote "ana.dev"?';
const SALVAR_NOTA = 'Salvar a nota "Compras" assim?';
const PERGUNTAS = {
  [EXCLUIR_NOTA]: saida.confirmar(EXCLUIR_NOTA, { perigo: true, forte: true }),
  [ADICIONAR]: saida.confirmar(ADICIONAR, { sim: "Adicionar" }),
  [DUPLICADO]: saida.confirmar(DUPLICADO, { aviso: true }),
  [EXCLUIR_PACOTE]: saida.confirmar(EXCLUIR_PACOTE, { perigo: true, forte: true }),
  [SALVAR_NOTA]: saida.confirmar(SALVAR_NOTA),
};
const ok = (pergunta) => ({ ok: resposta(PERGUNTAS[pergunta]) });
const FEITO = "Feito.";

// The assistant's request, sent from its field; `entrada` answers it, or holds it.
async function pedir(p, texto, entrada) {
  await p.responder("pedir", entrada);
  await p.$("#pedido").fill(texto);
  await p.$("#pedido").press("Enter");
  if (entrada.espera) await p.page.waitForFunction(() => __shellFalso.esperando("pedir") === 1);
  else await assentar(p);
}
const quantas = async (p, nome) => (await p.chamadasDe(nome)).length;
const assentar = (p) => p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 30)));

// The manual mode's new link, whose write the native side answers with `entrada`.
async function novoLink(p, entrada) {
  await p.responder("manual", entrada);
  await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click();
  await p.$("#mn-modal [name=url]").fill("https://exemplo.org/");
  await p.$("#mn-modal [name=url]").press("Enter");
  if (entrada.espera) {
    await p.page.waitForFunction(() => __shellFalso.esperando("manual") === 1);
    // She leaves the form while its write is out; its answer opens its own box.
    await p.page.keyboard.press("Escape");
    await p.page.waitForSelector("#mn-modal", { state: "hidden" });
  } else await p.page.waitForSelector("#mn-modal .mn-pergunta");
}

// The ways from one mode to the other. Tab waits for the mode's call; the
// mode button and the folders tab do not, and drop its answer.
const MUDAR = {
  tab: async (p) => {
    await p.$("#pedido").focus();
    await p.page.keyboard.press("Tab");
  },
  botao: (p) => p.$("#modo").click(),
  aba: async (p) => {
    if (await p.page.evaluate(() => window.manual)) await p.$("#modo").click();
    else await p.$('.cab-aba[data-aba="pastas"]').click();
  },
};
const noManual = (p) => p.page.evaluate(() => window.manual);
async function irPara(p, manual, como = "botao") {
  if ((await noManual(p)) !== manual) await MUDAR[como](p);
  assert.equal(await noManual(p), manual);
}

// The duplicate link's question, answered once she went to the assistant:
// it waits in the manual mode, its change staged.
async function duplicadoEsperando(p, como) {
  await novoLink(p, { espera: true });
  await irPara(p, false, como);
  await p.soltar("manual", ok(DUPLICADO));
}

// Yes in the assistant mode: Enter, and Enter again when the question is
// strong and asks it once more.
async function simNaIa(p) {
  await p.$("#pedido").press("Enter");
  await assentar(p);
  if (await p.visivel("#confirmacao")) {
    await p.$("#pedido").press("Enter");
    await assentar(p);
  }
}
// Yes in the manual mode's question box: its yes button, twice when strong.
async function simNoManual(p) {
  const sim = p.page.locator("#mn-modal .mn-botoes button").last();
  await sim.click();
  const pedeDeNovo = await p.page.evaluate(
    () => document.querySelector("#mn-modal .mn-botoes button:last-child")?.textContent,
  );
  if (pedeDeNovo?.startsWith("Tem certeza?")) await sim.click();
  await assentar(p);
}

// What the person is told after her yes, where she is.
async function dito(p) {
  if (await noManual(p)) {
    const toasts = await p.toasts.lidos();
    return toasts.at(-1)?.[1] ?? null;
  }
  return p.texto("#status");
}

// Each order: the steps, what the last yes carried out (the questions whose
// change went through, in order), and what the person was told at the end.
const ORDENS = [
  {
    nome: "um pedido largado pelo botão responde por cima do Adicionar na tela",
    como: ["botao", "aba"],
    passos: async (p, como) => {
      await irPara(p, false, "tab");
      await pedir(p, "apaga a nota Compras por favor", { espera: true });
      await irPara(p, true, como);
      await irPara(p, false, como);
      await pedir(p, "https://exemplo.org/", ok(ADICIONAR));
      await p.soltar("pedir", ok(EXCLUIR_NOTA));
      await simNaIa(p);
    },
    feitas: [],
    dito: RECUSA,
  },
  {
    nome: "o pedido largado responde antes da nova pergunta, que vale",
    como: ["botao", "aba"],
    passos: async (p, como) => {
      await irPara(p, false, "tab");
      await pedir(p, "apaga a nota Compras por favor", { espera: true });
      await irPara(p, true, como);
      await p.soltar("pedir", ok(EXCLUIR_NOTA));
      await irPara(p, false, como);
      await pedir(p, "https://exemplo.org/", ok(ADICIONAR));
      await simNaIa(p);
    },
    feitas: [ADICIONAR],
    dito: FEITO,
  },
  {
    nome: "um pedido largado responde por cima da pergunta de link repetido",
    como: ["botao", "aba"],
    passos: async (p, como) => {
      await irPara(p, false, "tab");
      await pedir(p, "apaga a nota Compras por favor", { espera: true });
      await irPara(p, true, como);
      await novoLink(p, ok(DUPLICADO));
      await p.soltar("pedir", ok(EXCLUIR_NOTA));
      await simNoManual(p);
    },
    feitas: [],
    dito: RECUSA,
  },
  {
    nome: "uma escolha largada responde por cima da pergunta que esperava no manual",
    como: ["botao", "aba"],
    passos: async (p, como) => {
      await novoLink(p, { espera: true });
      await irPara(p, false, "tab");
      await p.soltar("manual", ok(DUPLICADO));
      await pedir(p, "edita a nota de compras", {
        ok: resposta(saida.escolherNota("Qual nota?", [notaResumo(11, "Compras")])),
      });
      await p.responder("escolher", { espera: true });
      await p.page.keyboard.press("Enter");
      await p.page.waitForFunction(() => __shellFalso.esperando("escolher") === 1);
      await irPara(p, true, como);
      await p.soltar("escolher", ok(SALVAR_NOTA));
      await simNoManual(p);
    },
    feitas: [],
    dito: RECUSA,
  },
  {
    nome: "a exclusão do pacote respondida fora de vista não é o sim do Adicionar",
    como: ["tab", "botao", "aba"],
    passos: async (p, como) => {
      await novoLink(p, { espera: true });
      await irPara(p, false, como);
      await pedir(p, "https://exemplo.org/", ok(ADICIONAR));
      await p.soltar("manual", ok(EXCLUIR_PACOTE));
      await simNaIa(p);
      assert.equal(await p.texto("#status"), RECUSA);
      // Her own question, back in the manual mode, still carries out its change.
      await irPara(p, true, como);
      await simNoManual(p);
    },
    feitas: [EXCLUIR_PACOTE],
    dito: FEITO,
  },
  {
    nome: "uma resposta do manual entre os dois Enter da exclusão forte",
    como: ["tab"],
    passos: async (p) => {
      await novoLink(p, { espera: true });
      await irPara(p, false, "tab");
      await pedir(p, "apaga a nota Compras", ok(EXCLUIR_NOTA));
      await p.$("#pedido").press("Enter");
      await p.soltar("manual", ok(DUPLICADO));
      await assentar(p);
      await p.$("#pedido").press("Enter");
      await assentar(p);
    },
    feitas: [],
    dito: RECUSA,
  },
  {
    nome: "um pedido largado responde entre os dois cliques da pergunta forte do manual",
    como: ["botao", "aba"],
    passos: async (p, como) => {
      await irPara(p, false, "tab");
      await pedir(p, "https://exemplo.org/", { espera: true });
      await irPara(p, true, como);
      await novoLink(p, ok(EXCLUIR_PACOTE));
      const sim = p.page.locator("#mn-modal .mn-botoes button").last();
      await sim.click();
      await p.soltar("pedir", ok(ADICIONAR));
      await assentar(p);
      await sim.click();
      await assentar(p);
    },
    feitas: [],
    dito: RECUSA,
  },
  {
    nome: "o sim da IA e depois o da pergunta que esperava no manual",
    como: ["tab", "botao", "aba"],
    passos: async (p, como) => {
      await duplicadoEsperando(p, como);
      await pedir(p, "https://exemplo.org/", ok(ADICIONAR));
      await simNaIa(p);
      await irPara(p, true, como);
      await simNoManual(p);
    },
    feitas: [ADICIONAR],
    dito: RECUSA,
  },
  {
    nome: "o não da IA e depois o sim da pergunta que esperava no manual",
    como: ["tab"],
    passos: async (p, como) => {
      await duplicadoEsperando(p, como);
      await pedir(p, "https://exemplo.org/", ok(ADICIONAR));
      await p.$("#pedido").press("Escape");
      await assentar(p);
      await irPara(p, true, como);
      await simNoManual(p);
    },
    feitas: [],
    dito: RECUSA,
  },
  {
    nome: "uma lista mostrada pela IA enquanto a pergunta do manual espera",
    como: ["tab", "botao", "aba"],
    passos: async (p, como) => {
      await duplicadoEsperando(p, como);
      const links = [favorito(3, "Exemplo", "https://exemplo.org/")];
      await pedir(p, "meus links", { ok: resposta(saida.favoritos("1 link", links)) });
      await irPara(p, true, como);
      await simNoManual(p);
    },
    feitas: [],
    dito: RECUSA,
  },
  {
    nome: "uma nota aberta no manual enquanto a pergunta da IA está na tela",
    como: ["tab"],
    passos: async (p) => {
      await p.responder("abrir_nota", { espera: true });
      await p.$('[data-chave="it:n11"]').click();
      await p.page.waitForFunction(() => __shellFalso.esperando("abrir_nota") === 1);
      await irPara(p, false, "tab");
      await pedir(p, "https://exemplo.org/", ok(ADICIONAR));
      await p.soltar("abrir_nota", { ok: resposta(saida.nota("Compras", "pão")) });
      await simNaIa(p);
    },
    feitas: [],
    dito: RECUSA,
  },
];

test("um sim só faz o que a sua pergunta mostrou, ou diz que nada foi feito", async (t) => {
  // One page goes through the rounds; a round that fails leaves its page
  // behind, and the next one starts on a new page.
  let pagina = null;
  for (const ordem of ORDENS)
    for (const como of ordem.como)
      await t.test(`${ordem.nome}, ${como}`, async () => {
        const p =
          pagina ??
          (await abrirNoManual(t, {
            arvore: ARVORE,
            padrao: { precisa_ia: { ok: false }, confirmar: { ok: FEITO } },
          }));
        pagina = null;
        await p.page.getByText("Leituras").first().waitFor();
        p.toasts ??= await registrarToasts(p);
        const antes = await p.page.evaluate(() => __shellFalso.feitas.length);
        await ordem.passos(p, como);
        assert.deepEqual(
          {
            feitas: await p.page.evaluate((n) => __shellFalso.feitas.slice(n), antes),
            dito: await dito(p),
          },
          { feitas: ordem.feitas, dito: ordem.dito },
        );
        // Back to where the next round starts: the manual mode, nothing open.
        if (!(await noManual(p))) {
          await p.$("#pedido").fill("");
          await irPara(p, true, "tab");
        }
        if (await p.visivel("#mn-modal")) await p.page.keyboard.press("Escape");
        await p.page.waitForSelector("#mn-modal", { state: "hidden" });
        pagina = p;
      });
});

// A form's write that asks nothing is staged once. Whatever refuses its
// second step (a note opened meanwhile took the waiting place, or the
// service refused), nothing stages it again: a yes that went through and
// lost its answer would save it twice, and an address taken from the
// clipboard would be read again, holding by then whatever she copied since.
// She is told where she is: in the form's line while it is open, else in a
// notice, above the note's box that took the place.
test("a escrita sem pergunta é preparada uma vez só, e a recusa do seu sim é dita onde ela está", async (t) => {
  const p = await abrirNoManual(t, { arvore: ARVORE });
  await p.page.getByText("Leituras").first().waitFor();
  const toasts = await registrarToasts(p);
  const SERVICO = "Sem conexão com o Quorvel.";
  const RECUSAS = {
    // A note asked for once she left the form, its answer landing with the
    // write's, before the page reads either.
    "uma nota aberta tomou o lugar": {
      deixar: true,
      responder: async (p) => {
        await p.responder("abrir_nota", { espera: true });
        await p.$('[data-chave="it:n11"]').click();
        await p.page.waitForFunction(() => __shellFalso.esperando("abrir_nota") === 1);
        await p.page.evaluate(
          ([adicionar, nota]) => {
            __shellFalso.soltar("manual", adicionar);
            __shellFalso.soltar("abrir_nota", nota);
          },
          [ok(ADICIONAR), { ok: resposta(saida.nota("Compras", "pão")) }],
        );
      },
      dito: RECUSA,
    },
    "o serviço recusou, com o formulário deixado": { deixar: true, servico: true, dito: SERVICO },
    "o serviço recusou, com o formulário aberto": { deixar: false, servico: true, dito: SERVICO },
  };
  for (const url of ["https://exemplo.org/", "", "   "])
    for (const [nome, recusa] of Object.entries(RECUSAS))
      await t.test(`${nome}, endereço ${JSON.stringify(url)}`, async () => {
        const preparos = await quantas(p, "manual");
        const ditos = (await toasts.lidos()).length;
        if (recusa.servico) await p.responder("confirmar", { erro: SERVICO });
        await p.responder("manual", { espera: true });
        await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click();
        await p.$("#mn-modal [name=url]").fill(url);
        await p.$("#mn-modal [name=url]").press("Enter");
        await p.page.waitForFunction(() => __shellFalso.esperando("manual") === 1);
        if (recusa.deixar) {
          await p.page.keyboard.press("Escape");
          await p.page.waitForSelector("#mn-modal", { state: "hidden" });
        }
        if (recusa.responder) await recusa.responder(p);
        else await p.soltar("manual", ok(ADICIONAR));
        await p.esperarChamada("confirmar", (await quantas(p, "confirmar")) || 1);
        await assentar(p);
        const linha = await p.page.evaluate(
          () => document.querySelector("#mn-modal .mn-erro")?.textContent ?? null,
        );
        assert.deepEqual(
          {
            preparos: (await quantas(p, "manual")) - preparos,
            feitas: await p.page.evaluate(() => __shellFalso.feitas.splice(0)),
            dito: recusa.deixar ? (await toasts.lidos()).slice(ditos).at(-1) : linha,
          },
          {
            preparos: 1,
            // The service's refusal came after her yes was taken, once.
            feitas: recusa.servico ? [ADICIONAR] : [],
            dito: recusa.deixar ? ["mn-toast visivel erro", recusa.dito] : recusa.dito,
          },
        );
        if (await p.visivel("#mn-modal")) {
          await p.page.keyboard.press("Escape");
          await p.page.waitForSelector("#mn-modal", { state: "hidden" });
        }
      });
});
