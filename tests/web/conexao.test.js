// Start-up, the reading of the connection state, the connect screen (key and
// site), the key change and signing out.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, estado, conectado } = require("./apoio/pagina");
const { abrirNoManual, noMenu, noDialogo } = require("./apoio/manual");

const telas = (p) =>
  p.page.evaluate(() => ({
    chave: !document.querySelector("#tela-chave").hidden,
    principal: !document.querySelector("#tela-principal").hidden,
  }));
const umPouco = (p) => p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 50)));

// The service's refusal of a key, and a key typed and refused, its answer
// under the field.
const RECUSA = "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.";
async function chaveRecusada(p) {
  await p.responder("conectar", { erro: RECUSA });
  await p.$("#chave").fill("qvk_errada123");
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(
    (e) => document.querySelector("#erro-chave").textContent === e,
    RECUSA,
  );
}

// A second account, and each account's folders as the service reads them.
const BIA = conectado({ apelido: "bia", nome_chave: "Chave da Bia", conexao: 2 });
const PASTA = { ana: "Segredo da Ana", bia: "Pasta da Bia" };
const ARVORE = Object.fromEntries(
  Object.entries(PASTA).map(([conta, nome]) => [
    conta,
    { pastas: [{ id: 1, pai: null, nome }], itens: [], max_niveis: 3 },
  ]),
);

// Answers the folder reads held at the service, oldest first: the first
// `daAnterior` with the previous account's folders, the rest with `nova`.
const responderLeituras = (p, daAnterior, nova = ARVORE.bia) =>
  p.page.evaluate(
    ([anterior, nova, n]) => {
      for (let i = 0; __shellFalso.soltar("arvore", { ok: i < n ? anterior : nova }); i++);
    },
    [ARVORE.ana, nova, daAnterior],
  );

// The accounts' folders the manual mode's body shows.
const pastasNaTela = (p) =>
  p.page.evaluate(
    (nomes) => nomes.filter((n) => document.querySelector("#mn-corpo").textContent.includes(n)),
    Object.values(PASTA),
  );

// A new visit of the connect screen from the main screen.
async function trocar(p) {
  await p.$("#trocar-chave").click();
  await p.telaChave();
}

// bia's key typed on the connect screen, and the main screen with her account.
async function conectarBia(p) {
  await p.definirPadrao("estado_app", { ok: BIA });
  await p.responder("conectar", { ok: BIA });
  await p.$("#chave").fill("qvk_bia");
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(
    () =>
      !document.querySelector("#tela-principal").hidden &&
      document.querySelector("#apelido").textContent === "bia",
  );
}

// The browser sign-in refused, its answer under its button.
async function siteRecusado(p) {
  await p.responder("entrar_site", { erro: "Você não autorizou o Quorvel Desktop no site." });
  await p.$("#entrar-site").click();
  await p.page.waitForSelector("#erro-site:not(:empty)");
}

test("partida: modo pedido ao lado nativo, idioma, e nenhuma tela até a primeira leitura", async (t) => {
  const p = await abrir(t, { respostas: { estado_app: [{ espera: true }] } });
  await p.esperarChamada("estado_app");
  assert.deepEqual(
    (await p.chamadas()).map((c) => [c.nome, c.args]),
    [
      ["definir_modo", { manual: false }],
      ["estado_app", {}],
    ],
  );
  assert.deepEqual(await telas(p), { chave: false, principal: false });
  assert.equal(await p.visivel(".barra-titulo"), true);

  // A key before the first state read follows the connect screen's rule.
  await p.page.keyboard.press("Escape");
  await p.esperarChamada("esconder");

  await p.soltar("estado_app", { ok: estado({ atalho_ok: false }) });
  await p.telaChave();
  assert.equal(await p.foco(), "chave");
  assert.equal(
    await p.texto("#dica-atalho"),
    'O atalho Ctrl+Alt+Q não funcionou aqui (comum no Wayland). Cadastre o comando "quorvel-desktop --toggle" como atalho do seu desktop. No Hyprland: bind = CTRL ALT, Q, exec, quorvel-desktop --toggle',
  );
  assert.deepEqual(
    await p.page.evaluate(() => [
      document.querySelector("#cancelar-chave").hidden,
      document.querySelector("#chave-atual").hidden,
    ]),
    [true, true],
  );
});

test("cada leitura do estado decide a tela, o acesso em uso, o indicador e as dicas", async (t) => {
  const p = await abrir(t);
  await p.telaChave();
  const casos = [
    {
      estado: conectado({ ia: "pronta" }),
      esperado: {
        tela: "principal",
        apelido: "ana",
        status: "",
        ia: "IA ✓",
        atalho: "Atalho: Ctrl+Alt+Q abre e fecha esta janela.",
      },
    },
    {
      estado: conectado({ pode_escrever: false, ia: "erro", erro_ia: "sem memória" }),
      esperado: {
        tela: "principal",
        apelido: "ana",
        status:
          'Esta chave só pode ver. Para guardar e organizar, crie uma com "Adicionar e organizar favoritos e pastas".',
        ia: "IA ✗",
      },
    },
    {
      estado: conectado({ apelido: "bia", pode_notas: false }),
      esperado: {
        tela: "principal",
        apelido: "bia",
        status:
          'Esta chave não vê notas. Para usar notas, troque por uma com "Ver notas" e "Criar e editar notas".',
        ia: "IA",
      },
    },
    { estado: estado(), esperado: { tela: "chave", ia: "IA" } },
  ];
  let leituras = 1;
  for (const { estado: e, esperado } of casos) {
    await p.definirPadrao("estado_app", { ok: e });
    await p.emitir("estado-mudou");
    await p.esperarChamada("estado_app", ++leituras);
    await (esperado.tela === "chave" ? p.telaChave() : p.principal());
    const r = await p.page.evaluate(() => ({
      apelido: document.querySelector("#apelido").textContent,
      status: document.querySelector("#status").textContent,
      ia: document.querySelector("#ia").textContent,
      atalho: document.querySelector("#dica-atalho").textContent,
      foco: document.activeElement.id,
    }));
    assert.equal(r.ia, esperado.ia);
    assert.equal(r.foco, esperado.tela === "chave" ? "chave" : "pedido");
    if (esperado.tela === "principal") {
      assert.equal(r.apelido, esperado.apelido);
      if (esperado.status) assert.equal(r.status, esperado.status);
    }
    if (esperado.atalho) assert.equal(r.atalho, esperado.atalho);
  }
});

test("uma resposta atrasada do estado não vence a da leitura mais nova", async (t) => {
  const p = await abrir(t, {
    respostas: { estado_app: [{ espera: true }, { ok: conectado({ apelido: "nova" }) }] },
  });
  await p.esperarChamada("estado_app");
  await p.emitir("estado-mudou");
  await p.principal();
  assert.equal(await p.texto("#apelido"), "nova");
  await p.soltar("estado_app", { ok: estado() });
  await umPouco(p);
  assert.deepEqual(await telas(p), { chave: false, principal: true });
  assert.equal(await p.texto("#apelido"), "nova");
});

test("conectar com uma chave: aceita, recusada, e aceita mas não guardada no cofre", async (t) => {
  const casos = [
    {
      nome: "aceita",
      conectar: { ok: conectado() },
      depois: conectado(),
      esperado: {
        tela: "principal",
        erro: "",
        campo: "",
        chaveAtual: 'Chave atual: "Notebook de casa" (ana).',
      },
    },
    {
      nome: "recusada",
      conectar: {
        erro: "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.",
      },
      depois: estado(),
      esperado: {
        tela: "chave",
        erro: "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.",
        campo: "  qvl_abc  ",
        chaveAtual: "",
      },
    },
    {
      // The native side already switched to the new key when the store failed.
      nome: "cofre",
      conectar: { erro: "não consegui guardar o acesso no cofre do sistema: coleção trancada" },
      depois: conectado({ nome_chave: "Chave nova" }),
      esperado: {
        tela: "chave",
        erro: "não consegui guardar o acesso no cofre do sistema: coleção trancada",
        campo: "  qvl_abc  ",
        chaveAtual: 'Chave atual: "Chave nova" (ana).',
      },
    },
  ];
  for (const caso of casos) {
    await t.test(caso.nome, async (t) => {
      const p = await abrir(t, {
        respostas: { estado_app: [{ ok: estado() }, { ok: caso.depois }] },
      });
      await p.telaChave();
      await p.page.evaluate(() => {
        document.querySelector("#pedido").value = "pedido antigo";
      });
      await p.responder("conectar", { espera: true });
      await p.$("#chave").fill("  qvl_abc  ");
      await p.page.keyboard.press("Enter");
      await p.esperarChamada("conectar");
      assert.equal(await p.texto("#erro-chave"), "Testando a chave…");
      await p.soltar("conectar", caso.conectar);
      await p.esperarChamada("estado_app", 2);
      await p.page.waitForFunction(
        (e) => document.querySelector("#erro-chave").textContent === e,
        caso.esperado.erro,
      );
      await (caso.esperado.tela === "chave" ? p.telaChave() : p.principal());
      const r = await p.page.evaluate(() => ({
        campo: document.querySelector("#chave").value,
        chaveAtual: document.querySelector("#chave-atual").textContent,
        pedido: document.querySelector("#pedido").value,
      }));
      // The key goes as typed; the native side trims it.
      assert.deepEqual(await p.chamadasDe("conectar"), [{ chave: "  qvl_abc  " }]);
      assert.equal(r.campo, caso.esperado.campo);
      assert.equal(r.chaveAtual, caso.esperado.chaveAtual);
      // A connection that took leaves nothing of what was on the screen before.
      assert.equal(r.pedido, caso.nome === "recusada" ? "pedido antigo" : "");
    });
  }
});

test("uma chave por vez: outro Enter enquanto a primeira é testada não envia nada", async (t) => {
  // Two Enters, the first key held at the service; the field stays editable.
  const duasChaves = async (p) => {
    await p.responder("conectar", { espera: true }, { espera: true });
    await p.$("#chave").fill("qvk_primeira");
    await p.page.keyboard.press("Enter");
    await p.esperarChamada("conectar");
    await p.$("#chave").fill("qvk_segunda");
    await p.page.keyboard.press("Enter");
    await umPouco(p);
    assert.deepEqual(await p.chamadasDe("conectar"), [{ chave: "qvk_primeira" }]);
    assert.equal(await p.texto("#erro-chave"), "Testando a chave…");
  };
  const enviaDeNovo = async (p, antes) => {
    await p.page.keyboard.press("Enter");
    await p.esperarChamada("conectar", antes + 1);
    assert.deepEqual((await p.chamadasDe("conectar")).at(-1), { chave: "qvk_segunda" });
  };

  await t.test("a resposta mostrada é a da primeira, e depois dela a segunda vai", async (t) => {
    const p = await abrir(t, { padrao: { estado_app: { ok: estado() } } });
    await p.telaChave();
    await duasChaves(p);
    await p.soltar("conectar", { erro: RECUSA });
    await p.page.waitForFunction(
      (e) => document.querySelector("#erro-chave").textContent === e,
      RECUSA,
    );
    assert.equal(await p.$("#chave").inputValue(), "qvk_segunda");
    await enviaDeNovo(p, 1);
  });

  // The visit left by each road with the first key still at the service: the
  // test ends natively too (the stand-in, as the native side, then refuses
  // it with "Cancelado." whatever the service said), the next visit sends its
  // own key on its first Enter, and the first key's late answer shows nothing
  // under it and frees no hold of it: one key at the service, and only its
  // own refusal under it.
  const caminhos = [
    // [name, connected at the start, the road off the screen, the way back to it]
    ["Cancelar", true, (p) => p.$("#cancelar-chave").click(), trocar],
    ["Esc sem conta", false, (p) => p.page.keyboard.press("Escape"), async () => {}],
    ["trocar chave pela bandeja", true, (p) => p.emitir("trocar-chave"), async () => {}],
    [
      "entrada pelo site que conecta",
      true,
      // The access in use changes to the sign-in's: the first key's late
      // "Cancelado." must not pass for a refusal of a key that switched it.
      async (p) => {
        const peloSite = conectado({ nome_chave: "oauth:Quorvel Desktop" });
        await p.responder("entrar_site", { ok: peloSite });
        await p.definirPadrao("estado_app", { ok: peloSite });
        await p.$("#entrar-site").click();
        await p.principal();
      },
      trocar,
    ],
  ];
  // The first key's answer on its way before the Cancelar and reaching the
  // page after it. Connected natively in the instant before the cancel came
  // (accepted, or refused afterwards by the store that was to keep it), it
  // leaves nothing of the previous account under the account now in use, and
  // the store's refusal is said where the main screen of the mode shows
  // errors; refused without having connected, it changes and says nothing.
  // In the manual mode the body shows the folders of the account in use
  // once the service answers, whether its reads come at once or are held
  // there, one of them asked by a show before the key change and answered
  // only afterwards.
  const COFRE = "não consegui guardar o acesso no cofre do sistema: o pedido de senha foi fechado";
  const instante = [
    // [name, the answer, the state read after it, what shows]
    ["aceita", { ok: BIA }, BIA, { apelido: "bia", pedido: "", dito: "", pasta: PASTA.bia }],
    [
      "não guardada no cofre",
      { erro: COFRE },
      BIA,
      { apelido: "bia", pedido: "", dito: COFRE, pasta: PASTA.bia },
    ],
    // Refused by the service before the cancel came: no account changed.
    [
      "recusada antes do cancelamento",
      { erro: RECUSA },
      conectado(),
      { apelido: "ana", pedido: "pedido antigo", dito: "", pasta: PASTA.ana },
    ],
  ];
  const modos = [
    ["modo IA", null],
    ["modo manual, leituras presas", "presas"],
    ["modo manual, leituras na hora", "na hora"],
  ];
  for (const [modo, leituras] of modos)
    for (const [nome, resposta, depois, esperado] of instante)
      await t.test(`a primeira respondida logo depois do Cancelar, ${modo}: ${nome}`, async (t) => {
        const manual = leituras !== null;
        const p = manual
          ? await abrirNoManual(t, { arvore: ARVORE.ana })
          : await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
        await p.principal();
        if (manual) await p.page.getByText(PASTA.ana).waitFor();
        await p.page.evaluate(() => {
          document.querySelector("#pedido").value = "pedido antigo";
        });
        const daConta = depois.apelido === "bia" ? ARVORE.bia : ARVORE.ana;
        if (leituras === "presas") {
          await p.definirPadrao("arvore", { espera: true });
          await p.emitir("janela-aberta");
          await p.esperarChamada("arvore", 2);
        }
        await trocar(p);
        await duasChaves(p);
        await p.definirPadrao("estado_app", { ok: depois });
        if (leituras === "na hora") await p.definirPadrao("arvore", { ok: daConta });
        await p.page.evaluate((r) => {
          __shellFalso.soltar("conectar", r);
          document.querySelector("#cancelar-chave").click();
        }, resposta);
        // Where the main screen of the mode says an error.
        const linha = manual ? "#mn-toast" : "#status";
        await p.page.waitForFunction(
          ([linha, e]) =>
            !document.querySelector("#tela-principal").hidden &&
            document.querySelector("#apelido").textContent === e.apelido &&
            document.querySelector("#pedido").value === e.pedido &&
            document.querySelector(linha).textContent === e.dito,
          [linha, esperado],
        );
        await umPouco(p);
        if (leituras === "presas") await responderLeituras(p, 1, daConta);
        if (manual)
          await p.page.waitForFunction(
            (nome) => document.querySelector("#mn-corpo").textContent.includes(nome),
            esperado.pasta,
          );
        await umPouco(p);
        const tela = await p.page.evaluate(
          (linha) => ({
            apelido: document.querySelector("#apelido").textContent,
            pedido: document.querySelector("#pedido").value,
            dito: document.querySelector(linha).textContent,
          }),
          linha,
        );
        assert.deepEqual(
          { ...tela, pastas: await pastasNaTela(p) },
          {
            apelido: esperado.apelido,
            pedido: esperado.pedido,
            dito: esperado.dito,
            pastas: manual ? [esperado.pasta] : [],
          },
        );
        assert.equal(await p.texto("#erro-chave"), "");
        if (esperado.dito) assert.equal(await p.visivel(linha), true);
      });
  // The first key's refusal decided natively before its cancel came, because
  // the browser sign-in connected first: a key that never connected, whose
  // refusal says and changes nothing. The sign-in's account, its folders and
  // what the person has typed since stay.
  const MUDOU =
    "A conexão mudou enquanto este acesso era conferido (uma saída ou outra entrada), então ele não foi usado nem guardado.";
  const peloSite = conectado({ apelido: "bia", nome_chave: "oauth:Quorvel Desktop" });
  for (const manual of [false, true])
    await t.test(
      `recusada porque a entrada pelo site conectou, ${manual ? "modo manual" : "modo IA"}`,
      async (t) => {
        const p = manual
          ? await abrirNoManual(t, { arvore: ARVORE.ana })
          : await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
        await p.principal();
        await trocar(p);
        await duasChaves(p);
        await p.definirPadrao("estado_app", { ok: peloSite });
        await p.definirPadrao("arvore", { ok: ARVORE.bia });
        await p.responder("entrar_site", { ok: peloSite });
        await p.$("#entrar-site").click();
        await p.page.waitForFunction(
          () =>
            !document.querySelector("#tela-principal").hidden &&
            document.querySelector("#apelido").textContent === "bia",
        );
        await p.esperarChamada("cancelar_chave");
        if (manual) await p.page.getByText(PASTA.bia).waitFor();
        await p.page.evaluate(() => {
          document.querySelector("#pedido").value = "pedido da bia";
        });
        const antes = (await p.chamadas()).length;
        await p.soltar("conectar", { erro: MUDOU }, { antesDoCancelamento: true });
        await umPouco(p);
        await umPouco(p);
        assert.deepEqual(
          await p.page.evaluate(() => ({
            apelido: document.querySelector("#apelido").textContent,
            pedido: document.querySelector("#pedido").value,
            dito: ["#status", "#mn-toast", "#erro-chave"].map(
              (s) => document.querySelector(s).textContent,
            ),
          })),
          { apelido: "bia", pedido: "pedido da bia", dito: ["", "", ""] },
        );
        assert.deepEqual(await pastasNaTela(p), manual ? [PASTA.bia] : []);
        assert.deepEqual((await p.chamadas()).slice(antes), []);
      },
    );

  // The same refusal with the person already on a new visit of the screen
  // (the tray's "trocar chave" ends the one the key was sent from): the main
  // screen's lines are out of sight there, so it shows under the key field,
  // beside the access it concerns, which the person may keep or replace.
  await t.test("não guardada no cofre, com a pessoa já em outra troca de chave", async (t) => {
    const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
    await p.principal();
    await p.page.evaluate(() => {
      document.querySelector("#pedido").value = "pedido antigo";
    });
    await trocar(p);
    await duasChaves(p);
    await p.definirPadrao("estado_app", { ok: BIA });
    await p.page.evaluate(
      (r) => {
        __shellFalso.soltar("conectar", r);
        __shellFalso.emitir("trocar-chave");
      },
      { erro: COFRE },
    );
    await p.page.waitForFunction(
      (e) => document.querySelector("#erro-chave").textContent === e,
      COFRE,
    );
    await umPouco(p);
    assert.deepEqual(await telas(p), { chave: true, principal: false });
    assert.deepEqual(
      await p.page.evaluate(() => ({
        chaveAtual: document.querySelector("#chave-atual").textContent,
        campo: document.querySelector("#chave").value,
        pedido: document.querySelector("#pedido").value,
      })),
      { chaveAtual: 'Chave atual: "Chave da Bia" (bia).', campo: "", pedido: "" },
    );
  });

  for (const [nome, comConta, sair, voltar] of caminhos) {
    await t.test(`a visita deixada com a primeira ainda em teste: ${nome}`, async (t) => {
      const p = await abrir(t, {
        padrao: { estado_app: { ok: comConta ? conectado() : estado() } },
      });
      if (comConta) {
        await p.principal();
        await trocar(p);
      } else {
        await p.telaChave();
      }
      await duasChaves(p);
      await sair(p);
      await p.esperarChamada("cancelar_chave");
      await voltar(p);
      await p.telaChave();
      assert.equal(await p.$("#chave").inputValue(), "");
      await p.$("#chave").fill("qvk_segunda");
      await enviaDeNovo(p, 1);

      await p.soltar("conectar", { erro: RECUSA });
      await umPouco(p);
      assert.equal(await p.texto("#erro-chave"), "Testando a chave…");
      assert.equal(await p.$("#chave").inputValue(), "qvk_segunda");
      await p.page.keyboard.press("Enter");
      await umPouco(p);
      assert.equal((await p.chamadasDe("conectar")).length, 2);

      await p.soltar("conectar", { erro: RECUSA });
      await p.page.waitForFunction(
        (e) => document.querySelector("#erro-chave").textContent === e,
        RECUSA,
      );
      assert.equal((await p.chamadasDe("cancelar_chave")).length, 1);
    });
  }
});

test("nenhuma leitura de pastas cruza de conta: a tela mostra as pastas da conta em uso", async (t) => {
  // With the service slow, every folder read is held there until the test
  // answers it, those asked while ana was in use with her folders.
  const casos = [
    // [name, what the person does, reads of ana's still out, the account and folders shown]
    [
      "a chave da bia conecta com uma leitura da ana fora",
      async (p) => {
        await p.emitir("janela-aberta");
        await trocar(p);
        await conectarBia(p);
      },
      1,
      ["bia", PASTA.bia],
    ],
    [
      "a janela mostrada na tela da chave não lê as pastas da conta que sai",
      async (p) => {
        await trocar(p);
        await p.emitir("janela-aberta");
        await umPouco(p);
        assert.equal((await p.chamadasDe("arvore")).length, 1, "a tela da chave não lê as pastas");
        await conectarBia(p);
      },
      0,
      ["bia", PASTA.bia],
    ],
    [
      "sair com uma leitura da ana fora, e a bia entra",
      async (p) => {
        await p.emitir("janela-aberta");
        await p.definirPadrao("estado_app", { ok: estado() });
        await p.$("#sair").click();
        await p.$("#sair-sim").click();
        await p.telaChave();
        await conectarBia(p);
      },
      1,
      ["bia", PASTA.bia],
    ],
    // No account changed: the read still out is the one the screen waits for.
    [
      "trocar a chave e cancelar com uma leitura da ana fora",
      async (p) => {
        await p.emitir("janela-aberta");
        await trocar(p);
        await p.$("#cancelar-chave").click();
        await p.principal();
      },
      1,
      ["ana", PASTA.ana],
    ],
  ];
  for (const [nome, passos, daAnterior, [apelido, pasta]] of casos)
    await t.test(nome, async (t) => {
      const p = await abrirNoManual(t, { arvore: ARVORE.ana });
      await p.page.getByText(PASTA.ana).waitFor();
      await p.definirPadrao("arvore", { espera: true });
      await passos(p);
      await responderLeituras(p, daAnterior);
      await p.page.waitForFunction(
        (nome) => document.querySelector("#mn-corpo").textContent.includes(nome),
        pasta,
      );
      await umPouco(p);
      assert.equal(await p.texto("#apelido"), apelido);
      assert.deepEqual(await pastasNaTela(p), [pasta]);
      assert.equal(await p.texto("#mn-toast"), "");
    });
});

// A browser sign-in whose refusal the native side decided before the cancel
// the page sent came: after another connection of the person took, or once
// the person left it, that refusal says and changes nothing. In the IA mode
// with the site's own text, in the manual mode with the native side's word
// that the connection changed.
// ana's page (connected by `inicial`), in either mode, on a key change whose
// browser sign-in the native side has already decided `entrada` for: no
// cancel changes it, and it reaches the page at `entregar`.
async function entradaDecidida(t, manual, entrada, inicial = conectado()) {
  const p = manual
    ? await abrirNoManual(t, {
        estado: inicial,
        arvore: ARVORE.ana,
        padrao: { arvore: { ok: ARVORE.bia } },
      })
    : await abrir(t, { padrao: { estado_app: { ok: inicial } } });
  await p.principal();
  await trocar(p);
  await p.$("#entrar-site").click();
  await p.esperarChamada("entrar_site");
  await p.decidir("entrar_site", entrada);
  return p;
}

test("a recusa tardia de uma entrada pelo site deixada não diz nem muda nada", async (t) => {
  const recusas = [
    ["modo IA", false, "Você não autorizou o Quorvel Desktop no site."],
    [
      "modo manual",
      true,
      "A conexão mudou enquanto este acesso era conferido (uma saída ou outra entrada), então ele não foi usado nem guardado.",
    ],
  ];
  // A sign-in left with no other connection since may still have connected
  // before the store refused it: the state is read again, and as it shows
  // the account the person left it on, nothing else happens.
  const casos = [
    // [name, what the person does while the refusal is on its way, the screen
    // then, the calls the refusal brings]
    [
      "uma chave conectou",
      async (p) => {
        await conectarBia(p);
        await p.esperarChamada("cancelar_entrada");
      },
      { principal: true, apelido: "bia" },
      [],
    ],
    [
      "Cancelar e depois sair",
      async (p) => {
        await p.$("#cancelar-chave").click();
        await p.principal();
        await p.definirPadrao("estado_app", { ok: estado() });
        await p.$("#sair").click();
        await p.$("#sair-sim").click();
        await p.telaChave();
      },
      { principal: false, apelido: "" },
      [],
    ],
    [
      "Cancelar e depois outra troca de chave",
      async (p) => {
        await p.$("#cancelar-chave").click();
        await p.principal();
        await trocar(p);
      },
      { principal: false, apelido: "ana" },
      ["estado_app"],
    ],
  ];
  for (const [modo, manual, recusa] of recusas)
    for (const [nome, passos, esperado, chamadas] of casos)
      await t.test(`${nome}, ${modo}`, async (t) => {
        const p = await entradaDecidida(t, manual, { erro: recusa });
        await passos(p);
        if (esperado.principal)
          await p.page.evaluate(() => {
            document.querySelector("#pedido").value = "pedido da bia";
          });
        const antes = (await p.chamadas()).length;
        await p.entregar("entrar_site");
        await p.page.waitForSelector("#entrando", { state: "hidden" });
        await umPouco(p);
        assert.deepEqual(
          await p.page.evaluate(() => ({
            principal: !document.querySelector("#tela-principal").hidden,
            apelido: document.querySelector("#apelido").textContent,
            pedido: document.querySelector("#pedido").value,
            dito: ["#status", "#mn-toast", "#erro-chave", "#erro-site"]
              .map((s) => document.querySelector(s).textContent)
              .join(""),
          })),
          { ...esperado, pedido: esperado.principal ? "pedido da bia" : "", dito: "" },
        );
        assert.deepEqual(
          (await p.chamadas()).slice(antes).map((c) => c.nome),
          chamadas,
        );
        if (manual && esperado.principal) assert.deepEqual(await pastasNaTela(p), [PASTA.bia]);
      });
});

// Each place where the page says something that holds a text: its look (an
// error's is in its class), whether the person can see it there, and the
// text. The line naming the access in use joins them where it is asked for.
const LUGARES = ["#status", "#mn-toast", "#erro-chave", "#erro-site"];
const ditos = (p, lugares = LUGARES) =>
  p.page.evaluate(async (lugares) => {
    const aviso = document.querySelector("#mn-toast");
    await Promise.allSettled(aviso.getAnimations().map((a) => a.finished));
    return lugares
      .map((seletor) => document.querySelector(seletor))
      .filter((el) => el.textContent !== "")
      .map((el) => [
        "#" + el.id,
        el.className,
        el.checkVisibility({ opacityProperty: true, visibilityProperty: true }),
        el.textContent,
      ]);
  }, lugares);

// Every browser sign-in is named "oauth:" and the application's name at the
// service: two accounts that both came in through the site differ only by
// their nickname.
const CIA = conectado({ apelido: "cia", nome_chave: "oauth:Quorvel Desktop", conexao: 3 });
const ANA_PELO_SITE = conectado({ nome_chave: CIA.nome_chave, conexao: 4 });

const cancelarTroca = async (p) => {
  await p.$("#cancelar-chave").click();
  await p.principal();
};

// A browser sign-in whose success the native side decided before the person
// moved on (a key of hers connected, or she left the key change), delivered
// after she began something on the account then shown. The page shows the
// account the native side holds: the one on screen changes nothing, another
// one takes its place and is named where the mode says things, in sight and
// not as an error.
test("o sucesso tardio de uma entrada pelo site deixada mostra a conta do lado nativo, e só uma troca é dita", async (t) => {
  const casos = [
    // [name, what the person does meanwhile, the account the native side
    // holds, the account shown at first, whether the native side's word that
    // the state changed, which it sends before its answer, is read and
    // applied before the answer comes]
    ["uma chave conectou, e o lado nativo ficou com a do site", conectarBia, CIA],
    ["uma chave conectou, e o lado nativo ficou com ela", conectarBia, BIA],
    ["Cancelar, e o lado nativo ficou com a do site", cancelarTroca, CIA],
    ["Cancelar, as duas contas entraram pelo site", cancelarTroca, CIA, ANA_PELO_SITE],
    [
      "Cancelar, e o aviso do lado nativo vem antes da resposta",
      cancelarTroca,
      CIA,
      conectado(),
      true,
    ],
  ];
  for (const manual of [false, true])
    for (const [nome, passos, fica, inicial, avisado] of casos)
      await t.test(`${nome}, ${manual ? "modo manual" : "modo IA"}`, async (t) => {
        const p = await entradaDecidida(t, manual, { ok: CIA }, inicial);
        await passos(p);
        const naTela = await p.texto("#apelido");
        // What she began on the account shown: a note's form with its title
        // typed, or a request typed.
        if (manual) {
          await p.page.locator(".px-acs .px-btn", { hasText: "+ nota" }).click();
          await p.$("#mn-modal [name=titulo]").fill("título dela");
        } else await p.$("#pedido").fill("pedido dela");
        await p.definirPadrao("estado_app", { ok: fica });
        const mostra = () =>
          p.page.waitForFunction(
            (a) => document.querySelector("#apelido").textContent === a,
            fica.apelido,
          );
        if (avisado) {
          await p.emitir("estado-mudou");
          await mostra();
        }
        await p.entregar("entrar_site");
        await p.page.waitForSelector("#entrando", { state: "hidden" });
        await mostra();
        await umPouco(p);
        const trocou = fica.apelido !== naTela;
        assert.deepEqual(
          {
            ...(await p.page.evaluate(() => ({
              principal: !document.querySelector("#tela-principal").hidden,
              pedido: document.querySelector("#pedido").value,
              titulo: document.querySelector("#mn-modal [name=titulo]")?.value ?? null,
            }))),
            ditos: await ditos(p),
          },
          {
            principal: true,
            pedido: trocou || manual ? "" : "pedido dela",
            titulo: !trocou && manual ? "título dela" : null,
            ditos: trocou
              ? [
                  manual
                    ? ["#mn-toast", "mn-toast visivel", true, "Conectado pelo site como cia."]
                    : ["#status", "status", true, "Conectado pelo site como cia."],
                ]
              : [],
          },
        );
        if (manual) assert.deepEqual(await pastasNaTela(p), [trocou ? PASTA.bia : PASTA[naTela]]);
      });
});

// A state that names another account takes the previous one's work off the
// screen, whichever read brings it. ana left a browser sign-in (Cancelar)
// that the native side had already decided, and began deleting a folder, its
// second step waiting in its box. The sign-in's late answer reads the state,
// and while that read is out the tray's key change starts another, which
// brings cia: the earlier read is never applied. ana's box goes, the late
// answer is said beside the access in use, and back on cia's screen Tab and
// Enter send nothing on her connection.
test("a conta trazida por uma leitura que passou à frente da leitura de uma resposta tardia tira a tela da anterior", async (t) => {
  const COFRE = "não consegui guardar o acesso no cofre do sistema: coleção trancada";
  const CHAVE_ATUAL = ["#chave-atual", "dica", true, "Conectado pelo site como cia."];
  const respostas = [
    // [name, the sign-in's late answer, what the connect screen says then]
    ["sucesso", { ok: CIA }, [CHAVE_ATUAL]],
    ["recusa", { erro: COFRE }, [["#erro-chave", "erro", true, COFRE], CHAVE_ATUAL]],
  ];
  // The two reads held at the service, answered the earlier first or the later first.
  const ordens = [
    [
      "a ultrapassada responde primeiro",
      async (p) => {
        await p.soltar("estado_app", { ok: CIA });
        await p.soltar("estado_app", { ok: CIA });
      },
    ],
    [
      "a da bandeja responde primeiro",
      async (p) => {
        await p.decidir("estado_app", { ok: CIA });
        await p.soltar("estado_app", { ok: CIA });
        await p.telaChave();
        await umPouco(p);
        await p.entregar("estado_app");
      },
    ],
  ];
  for (const [nome, entrada, naTelaDeConexao] of respostas)
    for (const [ordem, responder] of ordens)
      await t.test(`${nome}, ${ordem}`, async (t) => {
        const p = await abrirNoManual(t, { arvore: ARVORE.ana });
        await p.page.getByText(PASTA.ana).waitFor();
        // Her first step goes on her own connection; its answer, the second
        // step, comes once the native side decided the sign-in she left.
        await p.responder("pasta_excluir", { espera: true });
        await noMenu(p, "px:1", "Excluir pasta");
        await noDialogo(p, "Excluir");
        await p.esperarChamada("pasta_excluir");
        await trocar(p);
        await p.$("#entrar-site").click();
        await p.esperarChamada("entrar_site");
        await p.decidir("entrar_site", entrada);
        await cancelarTroca(p);
        await p.soltar("pasta_excluir", { erro: "CONFIRMAR:A pasta tem 2 itens. Confirme." });
        await p.page.getByText("Tem certeza? Excluir de vez").waitFor();

        const leituras = (await p.chamadasDe("estado_app")).length;
        await p.definirPadrao("estado_app", { espera: true });
        await p.definirPadrao("arvore", { ok: ARVORE.bia });
        await p.entregar("entrar_site");
        await p.esperarChamada("estado_app", leituras + 1);
        await p.emitir("trocar-chave");
        await p.esperarChamada("estado_app", leituras + 2);
        await p.definirPadrao("estado_app", { ok: CIA });
        await responder(p);
        await p.page.waitForSelector("#entrando", { state: "hidden" });
        await p.telaChave();
        await umPouco(p);
        assert.deepEqual(
          {
            caixa: await p.page.evaluate(() => !document.querySelector("#mn-modal").hidden),
            ditos: await ditos(p, [...LUGARES, "#chave-atual"]),
          },
          { caixa: false, ditos: naTelaDeConexao },
        );

        await p.page.keyboard.press("Escape");
        await p.principal();
        await p.page.getByText(PASTA.bia).waitFor();
        await p.page.keyboard.press("Tab");
        await p.page.keyboard.press("Enter");
        await umPouco(p);
        assert.equal(await p.texto("#apelido"), "cia");
        assert.deepEqual(await p.chamadasDe("pasta_excluir"), [
          { id: 1, confirmar: false, conexao: 1 },
        ]);
      });
});

test("entrar pelo site: cancelar não mostra nada, recusa e tempo esgotado mostram o texto nativo", async (t) => {
  const p = await abrir(t);
  await p.telaChave();
  const entrando = () =>
    p.page.evaluate(() => ({
      espera: !document.querySelector("#entrando").hidden,
      desligado: document.querySelector("#entrar-site").disabled,
      erro: document.querySelector("#erro-site").textContent,
    }));

  await p.$("#entrar-site").click();
  await p.esperarChamada("entrar_site");
  assert.deepEqual(await entrando(), { espera: true, desligado: true, erro: "" });
  // The stand-in wakes the waiting sign-in with "Cancelado.", as the native side does.
  await p.$("#cancelar-site").click();
  await p.page.waitForSelector("#entrando", { state: "hidden" });
  assert.deepEqual(await entrando(), { espera: false, desligado: false, erro: "" });

  for (const erro of [
    "O tempo para autorizar acabou. Tente de novo.",
    "Você não autorizou o Quorvel Desktop no site.",
  ]) {
    await p.responder("entrar_site", { erro });
    await p.$("#entrar-site").click();
    await p.page.waitForFunction(
      (e) => document.querySelector("#erro-site").textContent === e,
      erro,
    );
    assert.deepEqual(await entrando(), { espera: false, desligado: false, erro });
  }

  await p.responder("entrar_site", { ok: conectado({ nome_chave: "oauth:Quorvel Desktop" }) });
  await p.definirPadrao("estado_app", { ok: conectado({ nome_chave: "oauth:Quorvel Desktop" }) });
  await p.$("#entrar-site").click();
  await p.principal();
  assert.equal(await p.texto("#erro-site"), "");

  // The access in use, as the key change shows it.
  await p.$("#trocar-chave").click();
  await p.telaChave();
  assert.equal(await p.texto("#chave-atual"), "Conectado pelo site como ana.");
});

test("o foco na entrada pelo site: no cancelar durante a espera, de volta ao botão quando ela acaba sem conexão", async (t) => {
  const recusa = "Você não autorizou o Quorvel Desktop no site.";
  const restaurado = conectado({ apelido: "velho", nome_chave: "Chave guardada" });
  const foco = (p) =>
    p.page.evaluate(() => ({
      id: document.activeElement.id,
      marcado: document.activeElement.matches(":focus-visible"),
    }));
  const terminar = (entrada) => (p) => p.soltar("entrar_site", entrada);
  const chaveCerta = async (p) => {
    await p.responder("conectar", { ok: conectado() });
    await p.definirPadrao("estado_app", { ok: conectado() });
    await p.$("#chave").fill("qvk_certa");
    await p.page.keyboard.press("Enter");
  };
  // The person goes on to type a key while the browser waits.
  const paraAChave = async (p) => {
    await p.$("#chave").click();
    await terminar({ erro: recusa })(p);
  };
  const casos = [
    // [name, the state a read during the wait finds, how the wait ends, the focus after]
    ["cancelada", estado(), (p) => p.page.keyboard.press("Enter"), "entrar-site"],
    ["recusada", estado(), terminar({ erro: recusa }), "entrar-site"],
    // The focus stays where the person typing put it.
    ["recusada com o foco já no campo da chave", estado(), paraAChave, "chave"],
    [
      "com o tempo esgotado",
      estado(),
      terminar({ erro: "O tempo para autorizar acabou. Tente de novo." }),
      "entrar-site",
    ],
    // The screen goes: the main screen puts the focus in its field.
    ["com uma chave conectada", estado(), chaveCerta, "pedido"],
    [
      "cancelada com o acesso guardado já de volta",
      restaurado,
      (p) => p.page.keyboard.press("Enter"),
      "pedido",
    ],
  ];
  const semConta = (t) => abrir(t, { padrao: { estado_app: { ok: estado() } } });
  // The endings that stay on the screen follow one another on one page: each
  // next try starts where the last one left the focus.
  const mesmaTela = await semConta(t);
  await mesmaTela.telaChave();
  for (const [nome, durante, fim, destino] of casos) {
    await t.test(nome, async (t) => {
      const p = destino === "pedido" ? await semConta(t) : mesmaTela;
      await p.telaChave();
      // Reached by the keyboard, from the key field.
      for (let i = 0; i < 5 && (await p.foco()) !== "entrar-site"; i++)
        await p.page.keyboard.press("Shift+Tab");
      const iniciadas = (await p.chamadasDe("entrar_site")).length;
      await p.page.keyboard.press("Enter");
      await p.esperarChamada("entrar_site", iniciadas + 1);
      // A state read during the wait leaves the focus where it is.
      await p.definirPadrao("estado_app", { ok: durante });
      const lidas = (await p.chamadasDe("estado_app")).length;
      await p.emitir("estado-mudou");
      await p.esperarChamada("estado_app", lidas + 1);
      await umPouco(p);
      assert.deepEqual(await foco(p), { id: "cancelar-site", marcado: true });

      await fim(p);
      await p.page.waitForSelector("#entrando", { state: "hidden" });
      // The native side asks for a state read whenever a sign-in ends.
      const antes = (await p.chamadasDe("estado_app")).length;
      await p.emitir("estado-mudou");
      await p.esperarChamada("estado_app", antes + 1);
      await umPouco(p);
      assert.deepEqual(await telas(p), {
        chave: destino !== "pedido",
        principal: destino === "pedido",
      });
      assert.deepEqual(await foco(p), { id: destino, marcado: true });
    });
  }
});

test("textos longos sob os botões da tela de conexão não cobrem o que vem depois: a tela rola", async (t) => {
  const longo =
    'não consegui guardar o acesso no cofre do sistema: Object does not exist at path "/org/freedesktop/secrets/collection/login"';
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  await p.$("#trocar-chave").click();
  await p.telaChave();
  await p.responder("entrar_site", { erro: longo });
  await p.responder("conectar", { erro: longo });
  await p.$("#entrar-site").click();
  await p.page.waitForFunction(() => document.querySelector("#erro-site").textContent !== "");
  await p.$("#chave").fill("qvk_outra");
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(() =>
    document.querySelector("#erro-chave").textContent.startsWith("não consegui"),
  );
  // Each line of the screen, in its order, ends before the next begins and
  // holds all of its text.
  const faltas = await p.page.evaluate(() => {
    const tela = document.querySelector("#tela-chave");
    const linhas = [...tela.querySelectorAll("p, li, form, .entrando, button, h1")].filter(
      (el) => el.getClientRects().length > 0,
    );
    const faltas = [];
    for (const el of linhas) {
      const nome = el.id || el.className || el.tagName;
      if (el.scrollHeight > el.clientHeight + 1 && el.clientHeight > 0)
        faltas.push(`${nome}: o texto passa da caixa`);
    }
    const filhos = [...tela.children].filter((el) => el.getClientRects().length > 0);
    for (let k = 1; k < filhos.length; k++)
      if (
        filhos[k].getBoundingClientRect().top <
        filhos[k - 1].getBoundingClientRect().bottom - 0.5
      )
        faltas.push(`${filhos[k].id || filhos[k].className || filhos[k].tagName} cobre o anterior`);
    if (tela.scrollHeight <= tela.clientHeight) faltas.push("a tela não rola");
    return faltas;
  });
  assert.deepEqual(faltas, []);
});

test("um apelido, um nome de chave ou um texto longos sem espaço quebram dentro da janela na tela de conexão", async (t) => {
  const longo = "marina_souza_".repeat(6).slice(0, 70);
  const casos = [
    { nome: "apelido com chave", estado: conectado({ apelido: longo }) },
    { nome: "apelido pelo site", estado: conectado({ apelido: longo, nome_chave: "oauth:7" }) },
    { nome: "nome da chave", estado: conectado({ nome_chave: longo }) },
    { nome: "recusas sob os botões", estado: conectado(), erro: `conta ${longo} recusada` },
  ];
  for (const caso of casos) {
    await t.test(caso.nome, async (t) => {
      const p = await abrir(t, { padrao: { estado_app: { ok: caso.estado } } });
      await p.principal();
      // The main screen's footer names the account too.
      const rodape = await p.page.evaluate(() => {
        const f = document.querySelector("#tela-principal > footer");
        return f.scrollWidth <= f.clientWidth;
      });
      await trocar(p);
      if (caso.erro) {
        await p.responder("entrar_site", { erro: caso.erro });
        await p.responder("conectar", { erro: caso.erro });
        await p.$("#entrar-site").click();
        await p.$("#chave").fill("qvk_outra");
        await p.page.keyboard.press("Enter");
        await p.page.waitForFunction(
          (e) =>
            ["#erro-site", "#erro-chave"].every((s) => document.querySelector(s).textContent === e),
          caso.erro,
        );
      }
      const r = await p.page.evaluate((longo) => {
        const tela = document.querySelector("#tela-chave");
        const comONome = [...tela.querySelectorAll("p")].filter((el) =>
          el.textContent.includes(longo),
        );
        return {
          mostrado: comONome.length > 0,
          pagina: document.documentElement.scrollWidth <= innerWidth,
          tela: tela.scrollWidth <= tela.clientWidth,
          fora: comONome
            .filter((el) => {
              const caixa = el.getBoundingClientRect();
              return caixa.left < 0 || caixa.right > innerWidth || el.scrollWidth > el.clientWidth;
            })
            .map((el) => el.id),
        };
      }, longo);
      assert.deepEqual(
        { rodape, ...r },
        { rodape: true, mostrado: true, pagina: true, tela: true, fora: [] },
      );
    });
  }
});

test("trocar a chave e voltar com Esc; pela bandeja sem conta, o primeiro Esc só encerra a troca", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  await p.$("#trocar-chave").click();
  await p.telaChave();
  assert.equal(await p.texto("#chave-atual"), 'Chave atual: "Notebook de casa" (ana).');
  assert.equal(await p.visivel("#cancelar-chave"), true);
  await p.page.keyboard.press("Escape");
  await p.principal();
  assert.equal((await p.chamadasDe("esconder")).length, 0);

  await p.definirPadrao("estado_app", { ok: estado() });
  await p.emitir("estado-mudou");
  await p.telaChave();
  await p.$("#chave").fill("qvl_x");
  await p.emitir("trocar-chave");
  await p.page.waitForFunction(() => document.querySelector("#chave").value === "");
  await p.esperarChamada("estado_app", 5);
  assert.deepEqual(
    await p.page.evaluate(() => [
      document.querySelector("#cancelar-chave").hidden,
      document.querySelector("#chave-atual").hidden,
    ]),
    [true, true],
  );
  await p.page.keyboard.press("Escape");
  await p.esperarChamada("estado_app", 6);
  assert.equal((await p.chamadasDe("esconder")).length, 0);
  await p.page.keyboard.press("Escape");
  await p.esperarChamada("esconder");
});

test("sair da conta: a pergunta começa em Cancelar, o sim desconecta, a falha fica na linha de status", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();

  await p.$("#sair").click();
  assert.equal(await p.visivel("#sair-caixa"), true);
  assert.equal(
    await p.texto("#sair-texto"),
    "Sair da conta ana?\nA chave sai deste computador. Para entrar de novo, ou com outra conta, é só colar uma chave de API.",
  );
  assert.equal(await p.foco(), "sair-nao");
  // A stray Enter cancels.
  await p.page.keyboard.press("Enter");
  assert.equal(await p.visivel("#sair-caixa"), false);
  assert.equal(await p.foco(), "pedido");

  // Escape and a press on the backdrop close it too; a press inside the box does not.
  await p.$("#sair").click();
  await p.page.keyboard.press("Escape");
  assert.equal(await p.visivel("#sair-caixa"), false);
  await p.$("#sair").click();
  await p.$("#sair-texto").click();
  assert.equal(await p.visivel("#sair-caixa"), true);
  await p.$("#sair-caixa").click({ position: { x: 3, y: 3 } });
  assert.equal(await p.visivel("#sair-caixa"), false);

  await p.responder("desconectar", { erro: "erro 500 do servidor: falhou" });
  await p.$("#sair").click();
  await p.$("#sair-sim").click();
  await p.page.waitForSelector("#status.erro");
  assert.equal(await p.texto("#status"), "erro 500 do servidor: falhou");
  assert.deepEqual(await telas(p), { chave: false, principal: true });
  assert.equal(await p.foco(), "pedido");

  await p.definirPadrao("estado_app", { ok: estado() });
  await p.$("#sair").click();
  await p.$("#sair-sim").click();
  await p.telaChave();
  assert.equal(await p.foco(), "chave");
  assert.equal(await p.texto("#apelido"), "");
  assert.equal((await p.chamadasDe("desconectar")).length, 2);
});

test("sair recusado no modo manual: o texto aparece no aviso do modo, a conta fica e o foco volta ao campo", async (t) => {
  const p = await abrirNoManual(t, {
    arvore: { pastas: [], itens: [], max_niveis: 3 },
    padrao: { desconectar: { erro: "O cofre recusou: bloqueado" } },
  });
  await p.$("#sair").click();
  assert.equal(await p.foco(), "sair-nao");
  await p.page.keyboard.press("Tab");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#mn-toast.visivel.erro");
  assert.equal(await p.texto("#mn-toast"), "O cofre recusou: bloqueado");
  assert.deepEqual(await telas(p), { chave: false, principal: true });
  assert.equal(await p.visivel("#sair-caixa"), false);
  assert.equal(await p.foco(), "pedido");
  assert.equal((await p.chamadasDe("desconectar")).length, 1);
});

test("nenhuma chave digitada sobrevive à sua tela: cancelada, conectada ou escondida, e depois de sair", async (t) => {
  // The steps the cases are made of.
  const chaveCerta = async (p) => {
    await p.responder("conectar", { ok: conectado() });
    await p.$("#chave").fill("qvk_certa");
    await p.page.keyboard.press("Enter");
  };
  const site = (entrada) => async (p) => {
    await p.responder("entrar_site", entrada);
    await p.$("#entrar-site").click();
    if ("erro" in entrada) await p.page.waitForSelector("#erro-site:not(:empty)");
  };
  // A key half typed, and the browser's wait under way.
  const siteEsperando = async (p) => {
    await p.$("#chave").fill("qvk_pela_metade");
    await site({ espera: true })(p);
    await p.page.waitForSelector("#entrando:not([hidden])");
  };
  const tecla = (nome) => (p) => p.page.keyboard.press(nome);
  const clicar = (seletor) => (p) => p.$(seletor).click();
  const chamou = (nome) => (p) => p.esperarChamada(nome);
  const casos = [
    ["Cancelar", [trocar, chaveRecusada, clicar("#cancelar-chave")]],
    ["Esc", [trocar, siteRecusado, chaveRecusada, tecla("Escape")]],
    ["conectada pela chave", [trocar, siteRecusado, chaveCerta]],
    [
      "conectada pelo site com uma chave no campo",
      [trocar, chaveRecusada, site({ ok: conectado() })],
    ],
    // The browser's wait ends with the screen: authorised later, it would
    // switch the account behind the main screen.
    [
      "cancelada com o site esperando",
      [trocar, siteEsperando, tecla("Escape"), chamou("cancelar_entrada")],
    ],
    // No account: Esc hides the window and the screen stays for the next show.
    ["escondida com Esc, sem conta", [chaveRecusada, tecla("Escape"), chamou("esconder")], true],
  ];
  for (const [nome, passos, semConta = false] of casos) {
    await t.test(nome, async (t) => {
      const p = await abrir(t, {
        padrao: { estado_app: { ok: semConta ? estado() : conectado() } },
      });
      await (semConta ? p.telaChave() : p.principal());
      for (const passo of passos) await passo(p);
      if (!semConta) {
        await p.principal();
        await p.definirPadrao("estado_app", { ok: estado() });
        await p.$("#sair").click();
        await p.$("#sair-sim").click();
      }
      await p.telaChave();
      await p.page.waitForSelector("#entrando", { state: "hidden" });
      assert.deepEqual(
        await p.page.evaluate(() => ({
          campo: document.querySelector("#chave").value,
          erroChave: document.querySelector("#erro-chave").textContent,
          erroSite: document.querySelector("#erro-site").textContent,
          site: !document.querySelector("#entrar-site").disabled,
        })),
        { campo: "", erroChave: "", erroSite: "", site: true },
      );
      const enviadas = (await p.chamadasDe("conectar")).length;
      await p.$("#chave").focus();
      await p.page.keyboard.press("Enter");
      await umPouco(p);
      assert.equal((await p.chamadasDe("conectar")).length, enviadas);
      assert.equal(await p.texto("#erro-chave"), "");
    });
  }
});

test("o acesso guardado restaurado na partida não tira a tela da conexão que a pessoa pediu", async (t) => {
  const restaurado = conectado({ apelido: "velho", nome_chave: "Chave guardada" });
  const pelaChave = async (p) => {
    await p.responder("conectar", { espera: true });
    await p.$("#chave").fill("qvk_digitada");
    await p.page.keyboard.press("Enter");
    await p.esperarChamada("conectar");
  };
  const peloSite = async (p) => {
    await p.$("#entrar-site").click();
    await p.esperarChamada("entrar_site");
  };
  // Both asked for and refused before the restore lands: nothing holds the screen.
  const recusados = async (p) => {
    await siteRecusado(p);
    await chaveRecusada(p);
  };
  // What the main screen leaves behind on the connect screen: nothing.
  const principalSemRastro = async (p, apelido) => {
    await p.principal();
    assert.equal(await p.texto("#apelido"), apelido);
    assert.deepEqual(
      await p.page.evaluate(() => [
        document.querySelector("#chave").value,
        document.querySelector("#erro-chave").textContent,
        document.querySelector("#erro-site").textContent,
      ]),
      ["", "", ""],
    );
  };
  const casos = [
    // [name, the person's request, its command, its answer, the state after it, what shows]
    ["a chave aceita", pelaChave, "conectar", { ok: conectado() }, conectado(), "principal"],
    ["a chave recusada", pelaChave, "conectar", { erro: RECUSA }, restaurado, "chave"],
    ["o site aprovado", peloSite, "entrar_site", { ok: conectado() }, conectado(), "principal"],
    // The restore takes the screen, and what was typed and said there with it.
    ["a chave e o site já recusados", recusados, null, null, null, "principal"],
  ];
  for (const [nome, pedir, comando, resposta, depois, tela] of casos) {
    await t.test(nome, async (t) => {
      const p = await abrir(t, { padrao: { estado_app: { ok: estado() } } });
      await p.telaChave();
      await pedir(p);
      // The restore lands first and says so.
      await p.definirPadrao("estado_app", { ok: restaurado });
      const lidas = (await p.chamadasDe("estado_app")).length;
      await p.emitir("estado-mudou");
      await p.esperarChamada("estado_app", lidas + 1);
      await umPouco(p);
      if (!comando) {
        await principalSemRastro(p, "velho");
        return;
      }
      assert.deepEqual(await telas(p), { chave: true, principal: false });
      assert.deepEqual(await p.chamadasDe("cancelar_entrada"), []);
      if (comando === "conectar") assert.equal(await p.$("#chave").inputValue(), "qvk_digitada");

      await p.definirPadrao("estado_app", { ok: depois });
      await p.soltar(comando, resposta);
      if (tela === "principal") {
        await principalSemRastro(p, "ana");
        return;
      }
      // Refused where it was asked: the answer shows beside the access now
      // in use, which the person may keep.
      await p.page.waitForFunction(
        (e) => document.querySelector("#erro-chave").textContent === e,
        RECUSA,
      );
      assert.deepEqual(await telas(p), { chave: true, principal: false });
      assert.equal(await p.texto("#chave-atual"), 'Chave atual: "Chave guardada" (velho).');
      await p.$("#cancelar-chave").click();
      await p.principal();
      assert.equal(await p.texto("#apelido"), "velho");
    });
  }
});
