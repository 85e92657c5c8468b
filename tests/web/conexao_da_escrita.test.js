// A write goes only on the connection it was asked on. The native side may
// change its connection (a key the person connects, a browser sign-in, a
// sign-out) well before the page hears of it: it answers the change's own
// command only after storing the access. Every staging, answer and write of
// the page names the connection of the account on its screen, and the
// stand-in, as the native side, refuses one that names a connection no
// longer in place; the page never stages a refused write again.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado, estado } = require("./apoio/pagina");
const { abrirNoManual, noMenu, registrarToasts } = require("./apoio/manual");
const { saida, resposta } = require("./apoio/registros");

const ANA = conectado();
const BIA = conectado({ apelido: "bia", nome_chave: "Chave da Bia", conexao: 2 });
const ARVORE = {
  pastas: [{ id: 1, pai: null, nome: "Leituras" }],
  itens: [{ id: "n11", t: "nota", nome: "Compras", pasta: null }],
  max_niveis: 3,
};
const TROCADA = "Nada foi feito: a conexão mudou enquanto isso. Peça de novo.";
// A staged write that asks nothing: the page confirms it at once.
const PREPARADA = { ok: resposta(saida.confirmar("Salvar?")) };

const umPouco = (p) => p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 50)));
const botao = (p, texto) => p.page.locator(".px-acs .px-btn", { hasText: texto }).click();
const naCaixa = (p, nome) => p.$(`#mn-modal [name=${nome}]`);

// The writes that ask nothing, each sent from its form, which she then
// leaves while it is out.
const ESCRITAS = {
  "+ link": async (p) => {
    await botao(p, "+ link");
    await naCaixa(p, "url").fill("https://exemplo.org/");
    await naCaixa(p, "url").press("Enter");
  },
  "+ nota": async (p) => {
    await botao(p, "+ nota");
    await naCaixa(p, "titulo").fill("Feira");
    await naCaixa(p, "texto").fill("- pão");
    await naCaixa(p, "titulo").press("Enter");
  },
  "a nota editada": async (p) => {
    await p.responder("abrir_nota", { ok: resposta(saida.nota("Compras", "- pão")) });
    await noMenu(p, "it:n11", "Editar");
    await naCaixa(p, "texto").fill("- pão e leite");
    await naCaixa(p, "texto").press("Control+Enter");
  },
};

// She leaves the form while its write is out; the editor, holding a text
// she changed, asks once before it goes.
async function deixar(p) {
  while (await p.visivel("#mn-modal")) {
    await p.page.keyboard.press("Escape");
    await umPouco(p);
  }
}

// The key typed on the connect screen and held: the native side decides it,
// putting the new connection in place, before the page hears its answer.
async function chaveDecidida(p) {
  await p.responder("conectar", { espera: true });
  await p.$("#chave").fill("qvk_bia");
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(() => __shellFalso.esperando("conectar") === 1);
  await p.decidir("conectar", { ok: BIA });
  return "conectar";
}

// The ways the connection changes while the write is out: each leaves its
// command decided and not yet answered, and names it.
const TROCAS = {
  async bandeja(p) {
    await p.emitir("trocar-chave");
    await p.telaChave();
    return chaveDecidida(p);
  },
  async rodape(p) {
    await p.$("#trocar-chave").click();
    await p.telaChave();
    return chaveDecidida(p);
  },
  async site(p) {
    await p.$("#trocar-chave").click();
    await p.telaChave();
    await p.$("#entrar-site").click();
    await p.esperarChamada("entrar_site");
    await p.decidir("entrar_site", { ok: BIA });
    return "entrar_site";
  },
  async sair(p) {
    await p.responder("desconectar", { espera: true });
    await p.$("#sair").click();
    await p.$("#sair-sim").click();
    await p.page.waitForFunction(() => __shellFalso.esperando("desconectar") === 1);
    await p.decidir("desconectar", { ok: null });
    return "desconectar";
  },
};

// The calls that stage or confirm, and the connection each named.
const nomeadas = async (p) =>
  (await p.chamadas())
    .filter((c) => c.nome === "manual" || c.nome === "confirmar")
    .map((c) => [c.nome, c.args.conexao]);

// The write's staging answered before the page hears of the new connection
// ("antes"), or after ("depois"): either way it is not staged again nor
// confirmed on the new one, and the new account's screen says nothing of it.
test("uma escrita pedida numa conexão não é preparada nem confirmada noutra", async (t) => {
  const nomes = Object.keys(ESCRITAS);
  let k = 0;
  for (const [troca, trocar] of Object.entries(TROCAS))
    for (const ordem of ["antes", "depois"]) {
      const escrita = nomes[k++ % nomes.length];
      await t.test(`${escrita}, ${troca}, a preparação respondida ${ordem}`, async (t) => {
        const p = await abrirNoManual(t, { arvore: ARVORE });
        await p.page.getByText("Leituras").first().waitFor();
        const toasts = await registrarToasts(p);
        await p.responder("manual", { espera: true });
        await ESCRITAS[escrita](p);
        await p.page.waitForFunction(() => __shellFalso.esperando("manual") === 1);
        await deixar(p);
        const comando = await trocar(p);
        await p.definirPadrao("estado_app", { ok: troca === "sair" ? estado() : BIA });
        if (ordem === "antes") {
          await p.soltar("manual", PREPARADA);
          await p.esperarChamada("confirmar");
          await umPouco(p);
        }
        await p.entregar(comando);
        if (troca === "sair") await p.telaChave();
        else
          await p.page.waitForFunction(
            () =>
              document.querySelector("#apelido").textContent === "bia" &&
              !document.querySelector("#tela-principal").hidden,
          );
        if (ordem === "depois") await p.soltar("manual", PREPARADA);
        await umPouco(p);
        assert.deepEqual(
          {
            nomeadas: await nomeadas(p),
            feitas: await p.page.evaluate(() => __shellFalso.feitas),
            aviso: await p.texto("#mn-toast"),
            status: await p.texto("#status"),
          },
          {
            nomeadas:
              ordem === "antes"
                ? [
                    ["manual", 1],
                    ["confirmar", 1],
                  ]
                : [["manual", 1]],
            feitas: [],
            aviso: "",
            status: "",
          },
        );
        // The refusal was the page's own to drop: nothing of it ever showed
        // on the new account's screen.
        assert.ok(
          (await toasts.lidos()).every(([, texto]) => texto === "" || texto === TROCADA),
          JSON.stringify(await toasts.lidos()),
        );
      });
    }
});

// The native side connected bia while the screen still shows ana's account:
// a browser sign-in she left, decided before her cancel came. What she sends
// from ana's screen meanwhile names ana's connection, and nothing of it is
// staged or written on bia's; she is told where she is. Once the page hears
// of bia, her screen takes its place.
test("o que ela manda da tela de uma conta depois que o lado nativo trocou de conexão não sai na nova", async (t) => {
  const CASOS = {
    "+ link": {
      fazer: ESCRITAS["+ link"],
      dito: (p) => p.texto("#mn-modal .mn-erro"),
    },
    "+ pasta": {
      fazer: async (p) => {
        await botao(p, "+ pasta");
        await naCaixa(p, "nome").fill("Nova");
        await naCaixa(p, "nome").press("Enter");
      },
      dito: (p) => p.texto("#mn-modal .mn-erro"),
    },
    "um pedido ao assistente": {
      ia: true,
      fazer: async (p) => {
        await p.$("#pedido").fill("https://exemplo.org/");
        await p.$("#pedido").press("Enter");
      },
      dito: (p) => p.texto("#status"),
    },
  };
  for (const [nome, caso] of Object.entries(CASOS))
    await t.test(nome, async (t) => {
      const padrao = {
        manual: PREPARADA,
        precisa_ia: { ok: false },
        pedir: PREPARADA,
        pasta_criar: { ok: null },
      };
      const p = caso.ia
        ? await abrir(t, { padrao: { ...padrao, estado_app: { ok: ANA } } })
        : await abrirNoManual(t, { arvore: ARVORE, padrao });
      await p.principal();
      await p.$("#trocar-chave").click();
      await p.telaChave();
      await p.$("#entrar-site").click();
      await p.esperarChamada("entrar_site");
      await p.decidir("entrar_site", { ok: BIA });
      await p.$("#cancelar-chave").click();
      await p.principal();
      if (!caso.ia) await p.page.getByText("Leituras").first().waitFor();
      await caso.fazer(p);
      await p.page.waitForFunction(
        ([t, ia]) =>
          (ia ? document.querySelector("#status") : document.querySelector("#mn-modal .mn-erro"))
            ?.textContent === t,
        [TROCADA, Boolean(caso.ia)],
      );
      assert.deepEqual(
        {
          dito: await caso.dito(p),
          feitas: await p.page.evaluate(() => __shellFalso.feitas),
          // Every call that stages or writes named ana's connection.
          outras: (await p.chamadas())
            .filter((c) => ["manual", "confirmar", "pedir", "pasta_criar"].includes(c.nome))
            .filter((c) => c.args.conexao !== 1).length,
          pastasCriadas: (await p.chamadasDe("pasta_criar")).length,
        },
        { dito: TROCADA, feitas: [], outras: 0, pastasCriadas: nome === "+ pasta" ? 1 : 0 },
      );
      await p.definirPadrao("estado_app", { ok: BIA });
      await p.entregar("entrar_site");
      await p.page.waitForFunction(() => document.querySelector("#apelido").textContent === "bia");
    });
});
