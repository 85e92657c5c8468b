// A question may open while the person is doing something else: an answer
// comes as she types in the search field, has a context menu open or stands
// on a control, or it waited in line behind the box she is leaving. The key
// she presses next was meant for that, and a key held down repeats into
// what opens: neither answers the question. A question that deletes nothing
// starts on its own text, where Enter and Space do nothing until she moves
// to a button; a repeat acts in no box; a box closes an open menu first. In
// the assistant mode, Enter on text she typed for her next request sends
// that request, never a yes.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado } = require("./apoio/pagina");
const { abrirNoManual, noMenu, preencher } = require("./apoio/manual");
const { saida, resposta } = require("./apoio/registros");

const ARVORE = {
  pastas: [{ id: 1, pai: null, nome: "Leituras" }],
  itens: [
    { id: "l10", t: "link", nome: "Docs", url: "https://d.io/", pasta: null },
    { id: "n11", t: "nota", nome: "Compras", pasta: 1 },
  ],
  max_niveis: 3,
};
const DUPLICADO = "Você já salvou esse link em Leituras. Salvar mesmo assim?";
const PUBLICO =
  "Sem código, qualquer pessoa que souber o nome do pacote vai poder carregar estas notas e arquivos. Criar assim mesmo?";

// A key held down, as the engine sends its repeats: keydowns marked as
// repeats, then its release, wherever the focus is by then. With `aqui`,
// the key goes down where the focus is, first.
const TECLAS_CRUAS = {
  Enter: { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r" },
  " ": { key: " ", code: "Space", windowsVirtualKeyCode: 32, text: " " },
  Escape: { key: "Escape", code: "Escape", windowsVirtualKeyCode: 27 },
};
async function repetir(cdp, nome, { aqui = false } = {}) {
  const tecla = TECLAS_CRUAS[nome];
  const tipo = tecla.text ? "keyDown" : "rawKeyDown";
  if (aqui) await cdp.send("Input.dispatchKeyEvent", { type: tipo, ...tecla });
  for (let n = 0; n < 2; n++)
    await cdp.send("Input.dispatchKeyEvent", { type: tipo, autoRepeat: true, ...tecla });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...tecla });
}

// The manual mode with its folders drawn, and a way to send raw keys.
async function abrirComPastas(t, padrao) {
  const p = await abrirNoManual(t, { arvore: ARVORE, padrao });
  await p.page.getByText("Leituras").first().waitFor();
  p.cdp = await p.page.context().newCDPSession(p.page);
  return p;
}

// One page goes through the rounds; a round that fails leaves its page
// behind, and the next one starts on a new page.
function rodadas(abrirPagina) {
  let livre = null;
  return async (rodada) => {
    const p = livre ?? (await abrirPagina());
    livre = null;
    await rodada(p);
    livre = p;
  };
}

// The stand-in answers at once; a few turns of the task queue apply it.
const assentar = (p) => p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 30)));

// Where the focus is: a question's text as "texto", an element by its id,
// its key in the listing, or its text.
const focado = (p) =>
  p.page.evaluate(() => {
    const el = document.activeElement;
    if (el.matches(".mn-pergunta")) return "texto";
    return el.id || el.getAttribute("data-chave") || el.textContent.trim();
  });

// The box in front, what holds the focus, and whether a menu is still open.
const naTela = (p) =>
  p.page.evaluate(() => {
    const titulo = document.querySelector("#mn-modal:not([hidden]) .mn-caixa-t");
    return {
      caixa: titulo ? titulo.textContent : null,
      noTexto: document.activeElement.matches("#mn-modal .mn-pergunta"),
      menus: document.querySelectorAll(".px-ctx").length,
    };
  });

// The keys she may press as the question opens.
const TECLAS_DELA = {
  Enter: (p) => p.page.keyboard.press("Enter"),
  Espaço: (p) => p.page.keyboard.press(" "),
  "Enter segurado": (p, cdp) => repetir(cdp, "Enter"),
};

// Where she is when the duplicate link's answer comes: `estar` puts her
// there, `sair` (for a box in line) takes her out of what holds the
// question back, and `volta` is where the focus goes back once the question
// is answered.
const ONDE = {
  "digitando na busca": {
    estar: async (p) => {
      await p.$("#pedido").click();
      await p.page.keyboard.type("doc");
    },
    volta: "pedido",
    depois: (p) => p.$("#pedido").fill(""),
  },
  "com um menu aberto": {
    estar: (p) => p.$('[data-chave="it:l10"]').click({ button: "right" }),
    volta: "it:l10",
  },
  "no sair do rodapé": { estar: (p) => p.$("#sair").focus(), volta: "sair" },
  "saindo da pergunta de saída": {
    estar: (p) => p.$("#sair").click(),
    sair: (p) => p.page.keyboard.press("Escape"),
    volta: "pedido",
  },
  "saindo de um formulário": {
    estar: async (p) => {
      await p.page.locator(".px-acs .px-btn", { hasText: "+ pasta" }).click();
      await p.page.keyboard.type("Receitas");
    },
    sair: (p) => p.page.keyboard.press("Escape"),
    volta: "+ pasta",
  },
};

// The two questions that start on the yes button no longer: how each is
// brought before her, its title and yes, and how many times it was carried
// out since `antes`.
const PERGUNTAS = {
  "link repetido": {
    titulo: "Atenção",
    sim: "Salvar mesmo assim",
    // Sent, and left while its write is out: its answer opens the question.
    enviar: async (p) => {
      await p.responder("manual", { espera: true });
      await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click();
      await preencher(p, { url: "https://d.io/" });
      await p.page.waitForFunction(() => __shellFalso.esperando("manual") === 1);
      await p.page.keyboard.press("Escape");
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
    },
    responder: (p) =>
      p.soltar("manual", { ok: resposta(saida.confirmar(DUPLICADO, { aviso: true })) }),
    feitas: (p, antes) => p.page.evaluate((n) => __shellFalso.feitas.length - n, antes.feitas),
    fim: (p) => p.page.waitForSelector("#mn-modal", { state: "hidden" }),
  },
  "pacote público": {
    titulo: "Atenção",
    sim: "Criar pacote",
    // It opens on her own submit of the package's form, never from the line.
    enviar: async (p) => {
      await noMenu(p, "px:1", "Criar pacote desta pasta");
      await p.$("#mn-modal [name=codigo]").selectOption("nao");
      await p.$("#mn-modal [name=nome]").fill("leituras");
    },
    responder: (p) => p.$("#mn-modal [name=nome]").press("Enter"),
    feitas: async (p, antes) =>
      (await p.chamadasDe("pacote_criar")).slice(antes.pacotes).filter((a) => a.publico === true)
        .length,
    // Its result stays on screen until she is done with it.
    fim: async (p) => {
      await p.page.waitForSelector("#mn-modal .mn-caixa-t:text-is('Pacote criado')");
      await p.page.keyboard.press("Escape");
      await p.page.waitForSelector("#mn-modal", { state: "hidden" });
    },
  },
};

const CASOS = [
  ...Object.entries(ONDE).map(([onde, lugar]) => ["link repetido", onde, lugar]),
  ["pacote público", "enviando o formulário do pacote", {}],
];

test("uma tecla para outra coisa, ou a repetição de uma segurada, não responde a pergunta", async (t) => {
  const rodada = rodadas(() =>
    abrirComPastas(t, {
      confirmar: { ok: "Adicionado: d.io" },
      pacote_criar: { ok: { resumo: { pastas: 1 }, identificador: "ana.leituras", codigo: "" } },
    }),
  );
  for (const [qual, onde, lugar] of CASOS)
    for (const [tecla, pressionar] of Object.entries(TECLAS_DELA))
      await t.test(`${qual}, ${onde}, ${tecla}`, () =>
        rodada(async (p) => {
          const pergunta = PERGUNTAS[qual];
          const antes = await p.page.evaluate(() => ({
            feitas: __shellFalso.feitas.length,
            pacotes: __shellFalso.chamadas.filter((c) => c.nome === "pacote_criar").length,
          }));
          await pergunta.enviar(p);
          if (lugar.estar) await lugar.estar(p);
          await pergunta.responder(p);
          if (lugar.sair) await lugar.sair(p);
          await p.page.waitForSelector("#mn-modal .mn-pergunta");

          await pressionar(p, p.cdp);
          await assentar(p);
          assert.deepEqual(
            { ...(await naTela(p)), feitas: await pergunta.feitas(p, antes) },
            { caixa: pergunta.titulo, noTexto: true, menus: 0, feitas: 0 },
          );

          // She can still answer it from the keyboard: Tab to its yes, Enter.
          await p.page.keyboard.press("Tab");
          await p.page.keyboard.press("Tab");
          assert.equal(await focado(p), pergunta.sim);
          await p.page.keyboard.press("Enter");
          await pergunta.fim(p);
          assert.equal(await pergunta.feitas(p, antes), 1);
          if (lugar.volta) assert.equal(await focado(p), lugar.volta);
          if (lugar.depois) await lugar.depois(p);
        }),
      );
});

// A box opened by a key still held down (Enter on what opens it) takes that
// key's repeats, and so does one that opens under a held Escape or Space:
// no repeat acts in a box, nor types into its field, and the release of a
// Space whose repeat reached a button does not press it. A Space held down
// in a field still types its repeats there.
test("a repetição de uma tecla segurada não faz nada numa caixa", async (t) => {
  const rodada = rodadas(() =>
    abrirComPastas(t, {
      pacote_criar: {
        ok: { resumo: { pastas: 1 }, identificador: "ana.leituras", codigo: "K7Q2" },
      },
    }),
  );
  // Each box: how it opens, the command its focused control would send.
  const CAIXAS = {
    "nova pasta": {
      abrir: (p) => p.page.locator(".px-acs .px-btn", { hasText: "+ pasta" }).click(),
      comando: "pasta_criar",
    },
    "mover para": {
      abrir: (p) => noMenu(p, "it:l10", "Mover para…"),
      comando: "item_mover",
    },
    "pacote criado": {
      abrir: async (p) => {
        await noMenu(p, "px:1", "Criar pacote desta pasta");
        await preencher(p, { nome: "leituras" });
        await p.page.waitForSelector("#mn-modal .mn-caixa-t:text-is('Pacote criado')");
      },
      comando: "copiar",
    },
  };
  const naCaixa = (p) =>
    p.page.evaluate(() => ({
      caixa: document.querySelector("#mn-modal:not([hidden]) .mn-caixa-t")?.textContent ?? null,
      foco: document.activeElement.getAttribute("name") || document.activeElement.textContent,
      campo: document.querySelector("#mn-modal input[type=text]")?.value ?? null,
    }));
  for (const [nome, caixa] of Object.entries(CAIXAS))
    for (const tecla of ["Enter", " ", "Escape"])
      await t.test(`${nome}, ${tecla === " " ? "Espaço" : tecla}`, () =>
        rodada(async (p) => {
          await caixa.abrir(p);
          const antes = {
            ...(await naCaixa(p)),
            chamadas: (await p.chamadasDe(caixa.comando)).length,
          };
          await repetir(p.cdp, tecla);
          await assentar(p);
          assert.deepEqual(
            { ...(await naCaixa(p)), chamadas: (await p.chamadasDe(caixa.comando)).length },
            antes,
          );
          if (tecla === " " && antes.campo !== null) {
            await repetir(p.cdp, tecla, { aqui: true });
            assert.equal((await naCaixa(p)).campo, antes.campo + "   ");
          }
          await p.page.keyboard.press("Escape");
          await p.page.waitForSelector("#mn-modal", { state: "hidden" });
        }),
      );
});

// The assistant mode, its stand-in answering at once (a request with a
// message), raw keys and the clipboard at hand.
async function abrirAssistente(t) {
  const p = await abrir(t, {
    padrao: {
      estado_app: { ok: conectado() },
      precisa_ia: { ok: false },
      pedir: { ok: resposta(saida.mensagem("2 links")) },
      confirmar: { ok: "Adicionado: Docs" },
    },
  });
  await p.principal();
  p.cdp = await p.page.context().newCDPSession(p.page);
  await p.page.context().grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: new URL(p.endereco).origin,
  });
  return p;
}

const PEDIDO = "guarda docs.example.org";
const ENVIA = "Enter envia o que você digitou · Esc Não";

// The strip's hint (null while it is hidden), the field, the status line,
// and what reached the stand-in: the requests' texts, the numbers of the
// questions cancelled and how many yeses.
const assistente = (p) =>
  p.page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const de = (nome) => __shellFalso.chamadas.filter((c) => c.nome === nome).map((c) => c.args);
    return {
      dica: $("confirmacao").hidden ? null : $("teclas-confirmar").textContent,
      campo: $("pedido").value,
      status: $("status").textContent,
      pedidos: de("pedir").map((a) => a.texto),
      cancelados: de("cancelar").map((a) => a.pendente),
      sins: de("confirmar").length,
    };
  });

// Her request `texto` sent and held; `enquanto` runs while it is out, then
// the question comes. Gives the question's number.
async function perguntar(
  p,
  {
    texto = PEDIDO,
    enquanto = async () => {},
    pergunta = saida.confirmar('Adicionar "Docs"?'),
  } = {},
) {
  await p.$("#pedido").fill(texto);
  await p.responder("pedir", { espera: true });
  await p.page.keyboard.press("Enter");
  await p.page.waitForFunction(() => __shellFalso.esperando("pedir") === 1);
  await enquanto();
  await p.soltar("pedir", { ok: resposta(pergunta) });
  await p.page.waitForSelector("#confirmacao:not([hidden])");
  return p.page.evaluate(() => __shellFalso.aguardando().numero);
}

const colar = async (p, texto) => {
  await p.page.evaluate((x) => navigator.clipboard.writeText(x), texto);
  await p.page.keyboard.press("Control+V");
};

// What she types for her next request, in two halves, and what the field
// then holds.
const DIGITADO = {
  letras: {
    metades: [(p) => p.page.keyboard.type("pa"), (p) => p.page.keyboard.type("stas")],
    campo: PEDIDO + "pastas",
  },
  "Ctrl+A e letras": {
    metades: [
      async (p) => {
        await p.page.keyboard.press("Control+a");
        await p.page.keyboard.type("pa");
      },
      (p) => p.page.keyboard.type("stas"),
    ],
    campo: "pastas",
  },
  colado: { metades: [(p) => colar(p, "pa"), (p) => colar(p, "stas")], campo: PEDIDO + "pastas" },
  Backspace: {
    metades: [(p) => p.page.keyboard.press("Backspace"), (p) => p.page.keyboard.press("Backspace")],
    campo: PEDIDO.slice(0, -2),
  },
};

// When she starts: how many of the halves go in before the question comes.
const QUANDO = {
  "enquanto o pedido corre": 2,
  "quando a pergunta chega no meio": 1,
  "com a pergunta já na tela": 0,
};

// In the assistant mode she moves on to her next request without looking:
// whatever she types, from whenever she starts, goes into the field, and
// her Enter sends it: the question is dropped with its change, never
// answered yes, and nothing she typed is lost. The hint says what Enter
// does from her first key.
test("no assistente, o que ela digita com a pergunta na tela vai para o campo e Enter pede, não responde", async (t) => {
  const p = await abrirAssistente(t);
  for (const [quando, antes] of Object.entries(QUANDO))
    for (const [oQue, { metades, campo }] of Object.entries(DIGITADO)) {
      const rodada = `${oQue}, ${quando}`;
      const inicio = await assistente(p);
      const numero = await perguntar(p, {
        enquanto: async () => {
          for (const metade of metades.slice(0, antes)) await metade(p);
        },
      });
      await p.page.evaluate(() => {
        window.__vigia?.disconnect();
        window.__dicas = 0;
        window.__vigia = new MutationObserver((r) => (window.__dicas += r.length));
        window.__vigia.observe(document.getElementById("teclas-confirmar"), { childList: true });
      });
      for (const metade of metades.slice(antes)) await metade(p);
      await assentar(p);
      // The hint is heard as it changes: written again only when it says
      // something else, once if she starts over the strip.
      assert.deepEqual(
        await p.page.evaluate(() => [
          document.querySelector("#teclas-confirmar").textContent,
          document.querySelector("#pedido").value,
          window.__dicas,
        ]),
        [ENVIA, campo, antes === 0 ? 1 : 0],
        rodada,
      );
      await p.page.keyboard.press("Enter");
      await assentar(p);
      const fim = await assistente(p);
      assert.deepEqual(
        {
          dica: fim.dica,
          campo: fim.campo,
          status: fim.status,
          pedidos: fim.pedidos.slice(inicio.pedidos.length),
          cancelados: fim.cancelados.slice(inicio.cancelados.length),
          sins: fim.sins,
        },
        {
          dica: null,
          campo,
          status: "2 links",
          pedidos: [PEDIDO, campo],
          cancelados: [numero],
          sins: 0,
        },
        rodada,
      );
    }
});

// With nothing typed the strip answers as it always did, and a key held
// down answers nothing; a field she emptied takes her next request, not a
// yes; a yes carried out empties the field only of the request it answered.
test("no assistente, sem nada digitado Enter é o sim, Esc o não, a forte pede dois e a repetição nada", async (t) => {
  const p = await abrirAssistente(t);
  const depois = async (inicio) => {
    const v = await assistente(p);
    return {
      dica: v.dica,
      campo: v.campo,
      status: v.status,
      pedidos: v.pedidos.length - inicio.pedidos.length,
      cancelados: v.cancelados.length - inicio.cancelados.length,
      sins: v.sins - inicio.sins,
    };
  };
  // A yes carried out: the field emptied of the request it answered.
  const SIM = {
    dica: null,
    campo: "",
    status: "Adicionado: Docs",
    pedidos: 1,
    cancelados: 0,
    sins: 1,
  };
  const CASOS = {
    "Enter é o sim": {
      teclas: async () => p.page.keyboard.press("Enter"),
      fim: SIM,
    },
    "Esc é o não": {
      teclas: async () => p.page.keyboard.press("Escape"),
      fim: {
        dica: null,
        campo: "Esc é o não",
        status: "Cancelado.",
        pedidos: 1,
        cancelados: 1,
        sins: 0,
      },
    },
    "Tab não troca o modo nem sai do campo, e o Enter depois é o sim": {
      teclas: async () => {
        await p.page.keyboard.press("Tab");
        assert.deepEqual(await p.page.evaluate(() => [window.manual, document.activeElement.id]), [
          false,
          "pedido",
        ]);
        await p.page.keyboard.press("Enter");
      },
      fim: SIM,
    },
    "a forte pede dois Enter": {
      pergunta: saida.confirmar("Excluir o pacote dev?", { perigo: true, forte: true }),
      teclas: async () => {
        await p.page.keyboard.press("Enter");
        await assentar(p);
        const v = await depois(inicio);
        assert.deepEqual([v.dica, v.sins], ["Tem certeza? Enter de novo exclui · Esc Não", 0]);
        await p.page.keyboard.press("Enter");
      },
      fim: SIM,
    },
    "a repetição de um Enter segurado não responde": {
      teclas: () => repetir(p.cdp, "Enter"),
      fim: {
        dica: "Enter Sim · Esc Não",
        campo: "a repetição de um Enter segurado não responde",
        status: "",
        pedidos: 1,
        cancelados: 0,
        sins: 0,
      },
      desfazer: () => p.page.keyboard.press("Escape"),
    },
    "com o campo esvaziado por ela, Enter espera o próximo pedido": {
      teclas: async () => {
        await p.page.keyboard.press("Control+a");
        await p.page.keyboard.press("Backspace");
        await assentar(p);
        assert.equal((await assistente(p)).dica, "Enter envia o que você digitar · Esc Não");
        await p.page.keyboard.press("Enter");
        await assentar(p);
        assert.deepEqual(await depois(inicio), {
          dica: "Enter envia o que você digitar · Esc Não",
          campo: "",
          status: "",
          pedidos: 1,
          cancelados: 0,
          sins: 0,
        });
        await p.page.keyboard.type("pastas");
        await p.page.keyboard.press("Enter");
      },
      fim: { dica: null, campo: "pastas", status: "2 links", pedidos: 2, cancelados: 1, sins: 0 },
    },
    "o que ela digita enquanto o sim é salvo fica": {
      teclas: async () => {
        await p.responder("confirmar", { espera: true });
        await p.page.keyboard.press("Enter");
        await p.page.waitForFunction(() => __shellFalso.esperando("confirmar") === 1);
        await p.page.keyboard.press("Control+a");
        await p.page.keyboard.type("pastas");
        await p.soltar("confirmar", { ok: "Adicionado: Docs" });
      },
      fim: {
        dica: null,
        campo: "pastas",
        status: "Adicionado: Docs",
        pedidos: 1,
        cancelados: 0,
        sins: 1,
      },
    },
  };
  // Each round's request is its own, and its name: the last round's text
  // left in the field would not be a new request.
  let inicio;
  for (const [nome, caso] of Object.entries(CASOS)) {
    inicio = await assistente(p);
    await perguntar(p, { texto: nome, pergunta: caso.pergunta });
    await caso.teclas();
    await assentar(p);
    assert.deepEqual(await depois(inicio), caso.fim, nome);
    await caso.desfazer?.();
    await assentar(p);
  }
});

// A key held down acts once, where it went down; its repeats act nowhere
// else: not on the sign-out question its press opened, nor on the folder
// behind the question its press closed, nor on the row its press in the
// search field moved to.
test("uma tecla segurada age uma vez, onde desceu", async (t) => {
  const rodada = rodadas(() => abrirComPastas(t));
  // Whether the view entered a folder at any moment since it was asked.
  const vigiarEntradas = (p) =>
    p.page.evaluate(() => {
      window.__entrou = false;
      new MutationObserver(() => {
        if (document.querySelector(".px-aqui")) window.__entrou = true;
      }).observe(document.querySelector("#mn-corpo"), { childList: true, subtree: true });
    });
  const entrou = (p) => p.page.evaluate(() => window.__entrou);
  const CASOS = {
    "Enter no sair do rodapé": {
      estar: (p) => p.$("#sair").focus(),
      depois: async (p) => {
        assert.deepEqual([await p.visivel("#sair-caixa"), await p.foco()], [true, "sair-nao"]);
        await p.page.keyboard.press("Escape");
      },
    },
    "Enter no Cancelar da pergunta de excluir a pasta aberta pela tecla de menu": {
      estar: async (p) => {
        await p.$('[data-chave="px:1"]').focus();
        await p.page.keyboard.press("Shift+F10");
        await p.page.locator(".px-ctx button", { hasText: "Excluir pasta" }).focus();
        await p.page.keyboard.press("Enter");
        assert.equal(await focado(p), "Cancelar");
      },
      depois: async (p) => {
        assert.deepEqual(
          [await p.visivel("#mn-modal"), await focado(p), await entrou(p)],
          [false, "px:1", false],
        );
      },
    },
    "Enter na busca, que passa à primeira linha": {
      estar: (p) => p.$("#pedido").focus(),
      depois: async (p) => {
        assert.deepEqual([await focado(p), await entrou(p)], ["px:1", false]);
        await p.$("#pedido").focus();
      },
    },
  };
  for (const [nome, caso] of Object.entries(CASOS))
    await t.test(nome, () =>
      rodada(async (p) => {
        await caso.estar(p);
        await vigiarEntradas(p);
        await repetir(p.cdp, "Enter", { aqui: true });
        await assentar(p);
        await caso.depois(p);
      }),
    );
});

// Ctrl+Enter saves the note's editor; held down on a refused save, its
// repeats, which would break lines in the text, send nothing again.
test("um Ctrl+Enter segurado no editor de nota recusado não salva de novo", async (t) => {
  const recusa = "Esta chave não pode criar notas.";
  const p = await abrirComPastas(t, { manual: { erro: recusa } });
  await p.page.locator(".px-acs .px-btn", { hasText: "+ nota" }).click();
  await p.$("#mn-modal [name=titulo]").fill("Feira");
  await p.$("#mn-modal [name=texto]").fill("- pão");
  await p.$("#mn-modal [name=texto]").focus();
  const ctrlEnter = { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, modifiers: 2 };
  await p.cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...ctrlEnter });
  await p.page.waitForFunction(
    (x) => document.querySelector("#mn-modal .mn-erro").textContent === x,
    recusa,
  );
  for (let n = 0; n < 2; n++)
    await p.cdp.send("Input.dispatchKeyEvent", {
      type: "rawKeyDown",
      autoRepeat: true,
      ...ctrlEnter,
    });
  await p.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...ctrlEnter });
  await assentar(p);
  assert.deepEqual(
    [(await p.chamadasDe("manual")).length, await p.$("#mn-modal [name=texto]").inputValue()],
    [1, "- pão"],
  );
});
