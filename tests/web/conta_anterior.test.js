// What the previous account asked of the manual mode, answered by a slow
// service only after another account took its place and after its own reads:
// a read, a write, its question, its confirmation, an opened file. Nothing of
// it shows on the new account's screen, then or after a redraw or a reload,
// nothing further is sent on its connection, and the new account's own
// writes go at once.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { conectado, estado } = require("./apoio/pagina");
const {
  abrirNoManual,
  registrarToasts,
  toast,
  noMenu,
  noDialogo,
  preencher,
} = require("./apoio/manual");
const { saida, resposta, resumoPacote, pasta } = require("./apoio/registros");

// Two accounts with the same ids and shapes, so that an answer of one read
// against the other's tree would name something there.
const conta = (apelido, nome, conexao) => ({
  apelido,
  estado: conectado({ apelido, nome_chave: "Chave de " + nome, conexao }),
  pastas: [`Segredo de ${nome}`, `Ferramentas de ${nome}`],
  arvore: {
    pastas: [
      { id: 1, pai: null, nome: `Segredo de ${nome}` },
      { id: 2, pai: null, nome: `Ferramentas de ${nome}` },
    ],
    itens: [
      { id: "l10", t: "link", nome: `Site de ${nome}`, url: "https://s.exemplo/", pasta: null },
      { id: "n11", t: "nota", nome: `Nota de ${nome}`, pasta: null },
      { id: "p12", t: "pdf", nome: `${apelido}.pdf`, tam: 10, pasta: null },
    ],
    max_niveis: 3,
  },
});
const CONTAS = { ana: conta("ana", "Ana", 1), bia: conta("bia", "Bia", 2) };
const outra = (p) => (p.conta === "ana" ? CONTAS.bia : CONTAS.ana);

const umPouco = (p) => p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 50)));
const botao = (p, texto) => p.page.locator(".px-acs .px-btn", { hasText: texto }).click();
const abrirForm = (p, texto, valores) => botao(p, texto).then(() => preencher(p, valores));
const NOTA = (nome) => resposta(saida.nota(`Nota de ${nome}`, "texto"));
const PERGUNTA = (nome) =>
  resposta(
    saida.confirmar(`A nota "Nota de ${nome}" mudou no site. Salvar assim?`, { aviso: true }),
  );

// The key of `para` typed on the connect screen.
async function chaveDe(p, para) {
  await p.responder("conectar", { ok: para.estado });
  await p.$("#chave").fill("qvk_" + para.apelido);
  await p.page.keyboard.press("Enter");
}

// The ways another account takes the place of the one in use.
const CAMINHOS = {
  async bandeja(p, para) {
    await p.emitir("trocar-chave");
    await p.telaChave();
    await chaveDe(p, para);
  },
  async sair(p, para) {
    await p.definirPadrao("estado_app", { ok: estado() });
    await p.$("#sair").click();
    await p.$("#sair-sim").click();
    await p.telaChave();
    await p.definirPadrao("estado_app", { ok: para.estado });
    await chaveDe(p, para);
  },
  async site(p, para) {
    await p.emitir("trocar-chave");
    await p.telaChave();
    await p.responder("entrar_site", { ok: para.estado });
    await p.$("#entrar-site").click();
  },
};

// Moves the page to the other account by `caminho`; its folders show, or
// its tree read fails with `falha`.
async function trocarDeConta(p, caminho, falha = null) {
  const para = outra(p);
  await p.definirPadrao("estado_app", { ok: para.estado });
  await p.definirPadrao("arvore", falha ? { erro: falha } : { ok: para.arvore });
  await CAMINHOS[caminho](p, para);
  await p.page.waitForFunction(
    ([apelido, mostra]) =>
      document.querySelector("#apelido").textContent === apelido &&
      document.querySelector(mostra[0]).textContent.includes(mostra[1]),
    [para.apelido, falha ? ["#mn-toast", falha] : ["#mn-corpo", para.pastas[0]]],
  );
  await p.definirPadrao("arvore", { ok: para.arvore });
  p.conta = para.apelido;
}

const aba = (p, nome) => p.$(`.cab-aba[data-aba="${nome}"]`).click();

// What the screen shows of the accounts: the names of their folders in the
// body, the open dialog's title and what its field holds.
const tela = (p) =>
  p.page.evaluate(
    (nomes) => ({
      pastas: nomes.filter((n) => document.querySelector("#mn-corpo").textContent.includes(n)),
      caixa: document.querySelector("#mn-modal .mn-caixa-t")?.textContent ?? null,
      titulo: document.querySelector("#mn-modal [name=titulo]")?.value ?? null,
      erro: document.querySelector("#mn-modal .mn-erro")?.textContent ?? null,
    }),
    [...CONTAS.ana.pastas, ...CONTAS.bia.pastas],
  );

// Whether the packages view lists a package of the previous account's.
async function pacoteDaAnteriorNaLista(p) {
  await aba(p, "pacotes");
  await p.page.waitForSelector("#mn-corpo .mn-ver-pacote");
  const texto = await p.texto("#mn-corpo");
  await aba(p, "pastas");
  return texto.includes(".segredo");
}

// Each read of the previous account, as the writes below, with what else of
// the new account's screen would show it (`depois`).
const LEITURAS = [
  {
    comando: "arvore",
    iniciar: (p) => p.emitir("janela-aberta"),
    respostas: [(de) => ({ ok: de.arvore }), { erro: "Sem conexão com o serviço." }],
  },
  {
    // A package loaded while a reload is out leaves its folder to open after
    // the reload, which the next account's reload must not do.
    comando: "arvore",
    nome: "arvore, com um pacote carregado",
    recarregar: true,
    iniciar: async (p) => {
      await p.emitir("janela-aberta");
      await p.page.waitForFunction(() => __shellFalso.esperando("arvore") === 1);
      await p.responder("pacote_carregar", { ok: { pasta_id: 2, pasta: "Ferramentas" } });
      await p.page.locator(".px-acs .px-btn", { hasText: "⋯" }).click();
      await p.page.locator(".px-ctx button", { hasText: "Carregar pacote" }).click();
      await preencher(p, { identificador: "x.ferramentas" });
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
    },
    respostas: [(de) => ({ ok: de.arvore })],
  },
  {
    comando: "carregar_tudo",
    // Only a first read in the packages view reads the folder choices alone:
    // the account comes in with its tree read failing.
    iniciar: async (p) => {
      await trocarDeConta(p, "bandeja", "Sem conexão com o serviço.");
      await aba(p, "pacotes");
    },
    respostas: [
      (de) => ({
        ok: { pastas: de.arvore.pastas.map((x) => pasta(x.id, x.nome, 0)), favoritos: [] },
      }),
    ],
    depois: async (p) => {
      await botao(p, "+ link");
      const opcoes = await p.page.locator("#mn-modal [name=pasta] option").allTextContents();
      await p.page.keyboard.press("Escape");
      return opcoes;
    },
    esperado: (para) => ["Sem pasta", ...[...para.pastas].sort()],
  },
  {
    comando: "pacotes",
    iniciar: (p) => aba(p, "pacotes"),
    respostas: [(de) => ({ ok: [resumoPacote(de.apelido + ".segredo")] })],
    depois: pacoteDaAnteriorNaLista,
    esperado: () => false,
  },
  {
    comando: "pacote",
    nome: "pacote, aberto na lista",
    iniciar: async (p) => {
      await aba(p, "pacotes");
      await p.responder("pacotes", { ok: [resumoPacote("x.lista")] });
      await p.emitir("janela-aberta");
      await p.$('[data-chave="pk:x.lista"]').click();
    },
    respostas: [{ erro: "O pacote não existe mais." }],
  },
  {
    comando: "pacote",
    nome: "pacote, visto pelo nome",
    iniciar: async (p) => {
      await aba(p, "pacotes");
      await p.$('[data-chave="pkv"]').fill("ana.segredo");
      await p.$('[data-chave="pkv"]').press("Enter");
    },
    respostas: [
      (de) => ({
        ok: { identificador: de.apelido + ".segredo", com_pastas: false, favoritos: [] },
      }),
    ],
    depois: pacoteDaAnteriorNaLista,
    esperado: () => false,
  },
  {
    comando: "abrir_nota",
    iniciar: (p) => p.$('[data-chave="it:n11"]').click(),
    respostas: [(de) => ({ ok: NOTA(de.apelido) })],
  },
];

// Each write of the previous account: how the person starts it (the command
// is held at the service by then), the answers tried, each by one of the ways
// or by all of them (`todos`), and the answers of the steps before the held
// one (`antes`).
const todos = (entrada) => ({ entrada, caminhos: Object.keys(CAMINHOS) });
const ESCRITAS = [
  {
    comando: "pasta_criar",
    iniciar: (p) => abrirForm(p, "+ pasta", { nome: "Nova" }),
    respostas: [{ ok: null }],
  },
  {
    comando: "pasta_renomear",
    iniciar: async (p) => {
      await noMenu(p, "px:1", "Renomear");
      await preencher(p, { nome: "Outro nome" });
    },
    respostas: [{ erro: "Você não tem essa pasta." }],
  },
  {
    comando: "link_editar",
    iniciar: async (p) => {
      await noMenu(p, "it:l10", "Editar");
      await preencher(p, { titulo: "Novo título" });
    },
    respostas: [{ ok: null }],
  },
  {
    comando: "pasta_mover",
    iniciar: async (p) => {
      await noMenu(p, "px:1", "Mover para…");
      await p.page.locator(".px-dest", { hasText: "Ferramentas" }).click();
    },
    respostas: [{ ok: null }],
  },
  {
    comando: "item_mover",
    iniciar: async (p) => {
      await noMenu(p, "it:l10", "Mover para…");
      await p.page.locator(".px-dest", { hasText: "Ferramentas" }).click();
    },
    respostas: [{ erro: "O destino não existe mais." }],
  },
  {
    comando: "item_excluir",
    iniciar: async (p) => {
      await noMenu(p, "it:l10", "Apagar");
      await noDialogo(p, "Excluir");
    },
    respostas: [{ ok: null }],
  },
  {
    comando: "pasta_excluir",
    iniciar: async (p) => {
      await noMenu(p, "px:1", "Excluir pasta");
      await noDialogo(p, "Excluir");
    },
    respostas: [
      todos({ erro: "CONFIRMAR:A pasta Segredo tem 2 itens. Confirme para excluir." }),
      { erro: "A pasta não pôde ser excluída." },
    ],
  },
  {
    comando: "pasta_excluir",
    nome: "pasta_excluir, segundo passo",
    antes: { pasta_excluir: [{ erro: "CONFIRMAR:A pasta Segredo tem 2 itens. Confirme." }] },
    iniciar: async (p) => {
      await noMenu(p, "px:1", "Excluir pasta");
      await noDialogo(p, "Excluir");
      await noDialogo(p, "Tem certeza? Excluir de vez");
    },
    respostas: [{ ok: null }],
  },
  {
    comando: "pacote_criar",
    iniciar: async (p) => {
      await noMenu(p, "px:1", "Criar pacote desta pasta");
      await preencher(p, { nome: "pacote-secreto" });
    },
    respostas: [
      todos({ ok: { resumo: { pastas: 1 }, identificador: "ana.pacote", codigo: "abcd-1234" } }),
    ],
  },
  {
    comando: "pacote_carregar",
    recarregar: true,
    iniciar: async (p) => {
      await p.page.locator(".px-acs .px-btn", { hasText: "⋯" }).click();
      await p.page.locator(".px-ctx button", { hasText: "Carregar pacote" }).click();
      await preencher(p, { identificador: "ana.ferramentas" });
    },
    // The folder it names is in the next account's tree too: opened at the
    // next reload, it would show there.
    respostas: [{ ok: { pasta_id: 2, pasta: "Ferramentas da Ana" } }],
  },
  {
    comando: "enviar_pdf_nota",
    iniciar: async (p) => {
      const escolha = p.page.waitForEvent("filechooser");
      await botao(p, "+ arquivo");
      await (
        await escolha
      ).setFiles({ name: "a.pdf", mimeType: "application/pdf", buffer: Buffer.alloc(8) });
    },
    respostas: [{ erro: "O serviço recusou o arquivo." }],
  },
  {
    comando: "abrir_pdf_nota",
    iniciar: (p) => p.$('[data-chave="it:p12"]').click(),
    respostas: [{ erro: "O arquivo não foi encontrado." }],
  },
  {
    comando: "manual",
    nome: "manual, a nota salva",
    iniciar: async (p) => {
      await p.responder("abrir_nota", { ok: NOTA(p.conta) });
      await noMenu(p, "it:n11", "Editar");
      await p.$("#mn-modal button[type=submit]").click();
    },
    respostas: [todos({ ok: PERGUNTA("Ana") })],
  },
  {
    comando: "manual",
    nome: "manual, sem pergunta",
    iniciar: (p) => abrirForm(p, "+ nota", { titulo: "Lista" }),
    respostas: [
      { ok: resposta(saida.confirmar('Criar a nota "Lista"?')) },
      { erro: "O serviço está fora do ar." },
    ],
  },
  {
    comando: "confirmar",
    antes: { manual: [{ ok: PERGUNTA("Ana") }] },
    iniciar: async (p) => {
      await abrirForm(p, "+ nota", { titulo: "Lista" });
      await noDialogo(p, "Salvar mesmo assim");
    },
    respostas: [{ ok: 'Nota "Lista" criada.' }, { erro: "A nota mudou de novo." }],
  },
];

// What only a write or a staged write's answer sends.
const ESCREVEM = new Set([...ESCRITAS.map((e) => e.comando), "cancelar", "confirmar"]);

// Opens the page with ana's account, and records the toasts from then on.
async function abrirComAna(t, opcoes = {}) {
  const p = await abrirNoManual(t, {
    ...opcoes,
    estado: CONTAS.ana.estado,
    arvore: CONTAS.ana.arvore,
  });
  p.conta = "ana";
  await p.page.getByText(CONTAS.ana.pastas[0]).waitFor();
  p.toasts = await registrarToasts(p);
  return p;
}

test("nada do que a conta anterior pediu aparece na tela da nova nem sai pela sua conexão", async (t) => {
  const rodadas = [];
  let k = 0;
  for (const pedido of [...LEITURAS, ...ESCRITAS])
    for (const r of pedido.respostas)
      for (const caminho of r.caminhos ?? [Object.keys(CAMINHOS)[k++ % 3]])
        rodadas.push({ pedido, entrada: r.entrada ?? r, caminho });

  // One page goes through the rounds, the accounts taking turns; a round that
  // fails leaves its page behind, and the next one starts on a new page.
  let pagina = null;
  for (const { pedido, entrada, caminho } of rodadas) {
    const rotulo = typeof entrada === "function" ? "seus dados" : JSON.stringify(entrada);
    await t.test(
      `${pedido.nome ?? pedido.comando} → ${rotulo.slice(0, 40)}, ${caminho}`,
      async () => {
        const p = pagina ?? (await abrirComAna(t));
        pagina = null;
        for (const [comando, entradas] of Object.entries(pedido.antes ?? {}))
          await p.responder(comando, ...entradas);
        await p.responder(pedido.comando, { espera: true });
        await pedido.iniciar(p);
        await p.page.waitForFunction((c) => __shellFalso.esperando(c) === 1, pedido.comando);
        // A dialog keeps the sign-out's button from the person: she closes it
        // first, leaving its write out.
        if (caminho === "sair" && (await p.visivel("#mn-modal")))
          await p.page.keyboard.press("Escape");
        const desde = (await p.chamadas()).length;
        const de = CONTAS[p.conta];
        await trocarDeConta(p, caminho);
        const para = CONTAS[p.conta];
        // Nothing the earlier account staged went on when the account changed:
        // no question answered, no step further.
        assert.deepEqual(
          (await p.chamadas()).slice(desde).filter((c) => ESCREVEM.has(c.nome)),
          [],
          "na troca de conta",
        );

        // The new account's person writes while the earlier write is still out:
        // her upload and her note go at once, and she is still at the note's
        // form, its answer in its line, when the earlier answer comes.
        if (pedido.comando === "enviar_pdf_nota") {
          await p.responder("enviar_pdf_nota", { ok: { id: 9, nome: "a.pdf" } });
          const ditos = (await p.toasts.lidos()).length;
          await pedido.iniciar(p);
          await p.toasts.esperar(ditos + 2);
          assert.deepEqual((await p.toasts.lidos()).slice(ditos), [
            ["mn-toast visivel", "Enviando a.pdf…"],
            ["mn-toast visivel", "Enviado: a.pdf"],
          ]);
        }
        await botao(p, "+ nota");
        await p.$("#mn-modal [name=titulo]").fill("rascunho de " + para.apelido);
        await p.responder("manual", { ok: resposta(saida.mensagem("Dê um título à nota.")) });
        await p.$("#mn-modal [name=titulo]").press("Enter");
        await p.page.waitForSelector("#mn-modal .mn-erro:text('Dê um título à nota.')");
        const chamadas = (await p.chamadas()).length;
        const ditos = (await p.toasts.lidos()).length;
        await p.soltar(pedido.comando, typeof entrada === "function" ? entrada(de) : entrada);
        await umPouco(p);
        assert.deepEqual(
          {
            tela: await tela(p),
            chamadas: (await p.chamadas()).slice(chamadas).map((c) => c.nome),
            toasts: (await p.toasts.lidos()).slice(ditos),
          },
          {
            tela: {
              pastas: para.pastas,
              caixa: "Nova nota",
              titulo: "rascunho de " + para.apelido,
              erro: "Dê um título à nota.",
            },
            chamadas: [],
            toasts: [],
          },
          `a resposta de ${pedido.comando} da conta de ${de.apelido}`,
        );

        await p.page.keyboard.press("Escape");
        if (pedido.depois) assert.deepEqual(await pedido.depois(p), pedido.esperado(para));

        // A redraw, and then a reload where the answer could leave a folder to
        // open, show the new account's folders, at its top.
        await p.$("#pedido").fill("s");
        await p.$("#pedido").fill("");
        assert.deepEqual((await tela(p)).pastas, para.pastas, "depois de redesenhar");
        if (pedido.recarregar) {
          const leituras = (await p.chamadasDe("arvore")).length;
          await p.emitir("janela-aberta");
          await p.esperarChamada("arvore", leituras + 1);
          await umPouco(p);
          assert.deepEqual((await tela(p)).pastas, para.pastas, "depois de recarregar");
        }
        pagina = p;
      },
    );
  }
});

// The account's write answered, and its notice still showing, just before
// another account takes its place: the notice goes with it.
test("o aviso de uma escrita da conta anterior sai com ela", async (t) => {
  const casos = [
    ["bandeja", "pasta_criar", { ok: null }, (p) => abrirForm(p, "+ pasta", { nome: "Nova" })],
    [
      "site",
      "item_excluir",
      { erro: "O serviço está fora do ar." },
      async (p) => {
        await noMenu(p, "it:l10", "Apagar");
        await noDialogo(p, "Excluir");
      },
    ],
  ];
  for (const [caminho, comando, entrada, escrever] of casos)
    await t.test(`${comando}, ${caminho}`, async (t) => {
      const p = await abrirComAna(t);
      await p.responder(comando, entrada);
      await escrever(p);
      await p.page.waitForSelector("#mn-toast.visivel");
      await trocarDeConta(p, caminho);
      assert.deepEqual(await toast(p), ["mn-toast", ""]);
    });
});

// Holds every file read until the test lets it go (`__lerArquivo`).
const LEITURA_SEGURA = `{
  const ler = Blob.prototype.arrayBuffer;
  window.__lerArquivo = null;
  Blob.prototype.arrayBuffer = function () {
    return new Promise((ok) => (window.__lerArquivo = () => ok(ler.call(this))));
  };
}`;

const soltarLeitura = (p) =>
  p.page.evaluate(() => {
    const soltar = window.__lerArquivo;
    window.__lerArquivo = null;
    soltar();
  });

const pdf = (nome) => ({ name: nome, mimeType: "application/pdf", buffer: Buffer.alloc(8) });

// A file chosen for the previous account: its chooser opened in one of that
// account's folders (or at the top), the account changing while the chooser
// is open or while the chosen file is read. Nothing goes on the new
// account's connection, nothing shows, and her own upload goes at once.
test("um arquivo escolhido para a conta anterior não vai para a nova", async (t) => {
  const casos = [
    { nome: "no topo, com o seletor aberto", dentro: false, quando: "aberto", caminho: "bandeja" },
    // The person left a key test behind (Cancelar) and opened the chooser;
    // the native side had connected that key in the instant before the
    // cancel, so the account changes while the modal chooser is open.
    {
      nome: "numa pasta, com o seletor aberto",
      dentro: true,
      quando: "aberto",
      caminho: "deixada",
    },
    { nome: "numa pasta, durante a leitura", dentro: true, quando: "lendo", caminho: "bandeja" },
  ];
  for (const caso of casos)
    await t.test(`${caso.nome}, ${caso.caminho}`, async (t) => {
      const p = await abrirComAna(t, { antes: caso.quando === "lendo" ? LEITURA_SEGURA : null });
      const bia = CONTAS.bia;
      if (caso.caminho === "deixada") {
        await p.responder("conectar", { espera: true });
        await p.emitir("trocar-chave");
        await p.telaChave();
        await p.$("#chave").fill("qvk_bia");
        await p.page.keyboard.press("Enter");
        await p.esperarChamada("conectar");
        await p.$("#cancelar-chave").click();
        await p.principal();
      }
      if (caso.dentro) {
        await p.$('[data-chave="px:1"]').click();
        await p.page.waitForSelector('.px-cab:has-text("Segredo de Ana")');
      }
      const escolha = p.page.waitForEvent("filechooser");
      await botao(p, "+ arquivo");
      const seletor = await escolha;

      const trocar = async () => {
        if (caso.caminho === "bandeja") return trocarDeConta(p, "bandeja");
        await p.definirPadrao("estado_app", { ok: bia.estado });
        await p.definirPadrao("arvore", { ok: bia.arvore });
        await p.soltar("conectar", { ok: bia.estado }, { antesDoCancelamento: true });
        await p.page.waitForSelector(`#mn-corpo :text("${bia.pastas[0]}")`);
      };
      let desde, ditos;
      const depoisDaTroca = async () => {
        desde = (await p.chamadas()).length;
        ditos = (await p.toasts.lidos()).length;
      };
      if (caso.quando === "aberto") {
        await trocar();
        await depoisDaTroca();
        await seletor.setFiles(pdf("de-ana.pdf"));
      } else {
        await seletor.setFiles(pdf("de-ana.pdf"));
        await p.page.waitForFunction(() => window.__lerArquivo !== null);
        await trocar();
        await depoisDaTroca();
        await soltarLeitura(p);
      }
      await umPouco(p);
      assert.equal(await p.texto("#apelido"), "bia");

      // Her own file goes at once, at her top level.
      await p.responder("enviar_pdf_nota", { ok: { id: 9, nome: "de-bia.pdf" } });
      const dela = p.page.waitForEvent("filechooser");
      await botao(p, "+ arquivo");
      await (await dela).setFiles(pdf("de-bia.pdf"));
      if (caso.quando === "lendo") {
        await p.page.waitForFunction(() => window.__lerArquivo !== null);
        await soltarLeitura(p);
      }
      await p.toasts.esperar(ditos + 2);
      const envios = (await p.chamadas())
        .slice(desde)
        .filter((c) => c.nome === "enviar_pdf_nota")
        .map((c) => c.cabecalhos);
      assert.deepEqual(
        { envios, toasts: (await p.toasts.lidos()).slice(ditos), tela: (await tela(p)).pastas },
        {
          envios: [{ "x-nome": "de-bia.pdf", "x-pasta": "", "x-conexao": "2" }],
          toasts: [
            ["mn-toast visivel", "Enviando de-bia.pdf…"],
            ["mn-toast visivel", "Enviado: de-bia.pdf"],
          ],
          tela: bia.pastas,
        },
      );
    });
});

// Writes go one at a time, and the native side keeps one staged write: a
// write of the previous account, ending after the new account's first
// write began, leaves the place to that write. Her upload meanwhile waits,
// and goes once her write is done.
test("a escrita da conta anterior, ao terminar, deixa o lugar da escrita da nova", async (t) => {
  const p = await abrirComAna(t);
  await p.responder("manual", { espera: true }, { espera: true });
  await abrirForm(p, "+ nota", { titulo: "de ana" });
  await p.esperarChamada("manual");
  await p.page.keyboard.press("Escape");
  await trocarDeConta(p, "bandeja");
  await abrirForm(p, "+ nota", { titulo: "de bia" });
  await p.esperarChamada("manual", 2);
  await p.page.keyboard.press("Escape");
  await p.soltar("manual", { ok: resposta(saida.confirmar('Criar a nota "de ana"?')) });
  await umPouco(p);

  const ditos = (await p.toasts.lidos()).length;
  const enviar = async (nome) => {
    const escolha = p.page.waitForEvent("filechooser");
    await botao(p, "+ arquivo");
    await (await escolha).setFiles(pdf(nome));
  };
  await enviar("cedo.pdf");
  await p.toasts.esperar(ditos + 1);
  assert.deepEqual((await p.toasts.lidos()).slice(ditos), [
    ["mn-toast visivel erro", "Espere terminar o que está sendo salvo e envie o arquivo de novo."],
  ]);

  await p.responder("confirmar", { ok: 'Nota "de bia" criada.' });
  await p.soltar("manual", { ok: resposta(saida.confirmar('Criar a nota "de bia"?')) });
  await p.toasts.esperar(ditos + 2);
  await p.responder("enviar_pdf_nota", { ok: { id: 9, nome: "depois.pdf" } });
  await enviar("depois.pdf");
  await p.toasts.esperar(ditos + 4);
  assert.deepEqual(
    (await p.chamadas())
      .filter((c) => ["confirmar", "enviar_pdf_nota"].includes(c.nome))
      .map((c) => c.cabecalhos?.["x-nome"] ?? c.nome),
    ["confirmar", "depois.pdf"],
  );
});

// A notice of the previous account goes with it, and so does its timer: the
// new account's error notice, shown at once, stays its own six seconds, not
// the three left of the notice before it.
test("o tempo do aviso da conta anterior não encurta o aviso da nova", async (t) => {
  const p = await abrirComAna(t);
  await p.page.evaluate(() => {
    const el = document.querySelector("#mn-toast");
    window.__avisos = [];
    new MutationObserver(() => __avisos.push([performance.now(), el.textContent])).observe(el, {
      childList: true,
    });
  });
  await p.responder("pasta_criar", { ok: null });
  await abrirForm(p, "+ pasta", { nome: "Nova" });
  await p.page.waitForSelector("#mn-toast.visivel");
  await trocarDeConta(p, "bandeja", "Sem conexão com o serviço.");
  const [[antes], ...depois] = await p.page.evaluate(() => __avisos.filter(([, texto]) => texto));
  assert.deepEqual(
    depois.map(([, texto]) => texto),
    ["Sem conexão com o serviço."],
  );
  await p.page.waitForFunction((t0) => performance.now() > t0 + 3500, antes);
  assert.deepEqual(await toast(p), ["mn-toast visivel erro", "Sem conexão com o serviço."]);
});
