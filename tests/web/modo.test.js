// The IA/MANUAL switch with its stored choice, the edition without the
// assistant, the header tabs, the AI indicator and the window's reopening.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado, estado } = require("./apoio/pagina");
const { MANTER_MANUAL_FALSO } = require("./apoio/manual");

const vista = (p) =>
  p.page.evaluate(() => ({
    manual: window.manual,
    chave: document.querySelector("#modo").dataset.modo,
    switchVisivel: !document.querySelector("#modo").hidden,
    ia: !document.querySelector("#ia").hidden,
    status: !document.querySelector("#status").hidden,
    frame: !document.querySelector("#manual").hidden,
    campo: document.querySelector("#pedido").placeholder,
    teclas: document.querySelector("#teclas").textContent,
  }));

test("a troca de modo é guardada, pedida ao lado nativo e retomada na próxima partida", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  assert.deepEqual(await vista(p), {
    manual: false,
    chave: "ia",
    switchVisivel: true,
    ia: true,
    status: true,
    frame: false,
    campo: "buscar ou pedir…",
    teclas: "↑↓ · Enter abre · Ctrl+C copia · Tab manual",
  });

  await p.$("#modo").click();
  assert.deepEqual(await vista(p), {
    manual: true,
    chave: "manual",
    switchVisivel: true,
    ia: false,
    status: false,
    frame: true,
    campo: "buscar…",
    teclas: "/ busca · ↑↓ navega · Enter abre · Tab IA",
  });
  assert.equal(await p.guardado("quorvel.modo"), "manual");
  assert.equal(await p.foco(), "pedido");

  // Tab in the request field goes back; the status line names the mode.
  await p.page.keyboard.press("Tab");
  assert.equal((await vista(p)).manual, false);
  assert.equal(
    await p.texto("#status"),
    'Modo IA: peça do seu jeito, ex.: "guarda esse site na pasta Dev".',
  );
  assert.equal(await p.foco(), "pedido");

  // A header tab in the assistant mode switches to the manual mode.
  await p.$("[data-aba=pacotes]").click();
  assert.equal((await vista(p)).manual, true);
  assert.equal(await p.foco(), "pedido");
  assert.deepEqual(
    (await p.chamadasDe("definir_modo")).map((a) => a.manual),
    [false, true, false, true],
  );

  await p.page.reload();
  await p.principal();
  assert.equal((await vista(p)).manual, true);
  const depois = (await p.chamadas()).filter((c) => c.nome === "definir_modo");
  assert.deepEqual(depois.at(-1).args, { manual: true });
});

test("a edição sem assistente fixa o modo manual na primeira leitura, sem guardar nem pedir", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado({ tem_ia: false }) } } });
  await p.principal();
  assert.deepEqual(await vista(p), {
    manual: true,
    chave: "manual",
    switchVisivel: false,
    ia: false,
    status: false,
    frame: true,
    campo: "buscar…",
    teclas: "/ busca · ↑↓ navega · Enter abre · Ctrl+C copia",
  });
  // Neither the switch nor Tab changes anything now, and Tab leaves the focus in the field.
  await p.page.evaluate(() => window.alternarModo());
  await p.$("#pedido").focus();
  await p.page.keyboard.press("Tab");
  assert.equal((await vista(p)).manual, true);
  assert.equal(await p.foco(), "pedido");
  assert.equal(await p.guardado("quorvel.modo"), null);
  assert.deepEqual(await p.chamadasDe("definir_modo"), [{ manual: false }]);
});

test("a troca de modo funciona com o armazenamento recusado, só nesta execução", async (t) => {
  const p = await abrir(t, {
    armazenamentoQuebrado: true,
    padrao: { estado_app: { ok: conectado() } },
  });
  await p.principal();
  await p.$("#modo").click();
  assert.equal((await vista(p)).manual, true);
});

test("o indicador da IA segue o estado e os eventos", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  const casos = [
    [{ status: "carregando", erro: null }, "IA…", "Carregando a IA local…"],
    [{ status: "pronta", erro: null }, "IA ✓", "IA local pronta (roda no seu computador)"],
    [{ status: "erro", erro: "faltou memória" }, "IA ✗", "A IA local não iniciou: faltou memória"],
    [
      { status: "desligada", erro: "faltou memória" },
      "IA",
      "A IA local não iniciou: faltou memória",
    ],
    [{ status: "desligada", erro: "" }, "IA", "IA local desligada (liga quando você pede algo)"],
  ];
  for (const [payload, rotulo, dica] of casos) {
    await p.emitir("ia-status", payload);
    const r = await p.page.evaluate(() => {
      const ia = document.querySelector("#ia");
      return [ia.textContent, ia.title, ia.dataset.status, window.estadoIaAtual];
    });
    assert.deepEqual(r, [rotulo, dica, payload.status, payload.status], JSON.stringify(payload));
  }
});

test("janela-aberta seleciona o pedido na tela principal e não mexe na tela de conexão", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  await p.$("#pedido").fill("último pedido");
  await p.page.evaluate(() => document.querySelector("#fechar").focus());
  await p.emitir("janela-aberta");
  assert.deepEqual(
    await p.page.evaluate(() => {
      const c = document.querySelector("#pedido");
      return [document.activeElement.id, c.selectionStart, c.selectionEnd];
    }),
    ["pedido", 0, "último pedido".length],
  );

  await p.$("#trocar-chave").click();
  await p.telaChave();
  await p.$("#chave").fill("qvl_");
  await p.emitir("janela-aberta");
  assert.equal(await p.foco(), "chave");
  assert.equal(await p.page.locator("#chave").inputValue(), "qvl_");
});

// The engine may hand the page a key before its word that the window has the
// keyboard: that key acts where the show puts the focus, not where the focus
// was before the hide, and a letter is typed into the request field. With no
// key, the focus is placed when that word comes.
test("uma tecla logo depois de janela-aberta age onde a mostra pôs o foco", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  await p.page.evaluate(() => {
    document.querySelector("#fechar").focus();
    document.hasFocus = () => false;
    window.ondeAgiu = [];
    document.addEventListener("keydown", () => ondeAgiu.push(document.activeElement.id));
  });
  await p.emitir("janela-aberta");
  assert.equal(await p.foco(), "fechar");
  await p.page.keyboard.type("x");
  assert.deepEqual(
    await p.page.evaluate(() => [ondeAgiu, document.querySelector("#pedido").value]),
    [["pedido"], "x"],
  );

  // Without a key, the window's word that it has the keyboard places the focus.
  await p.page.evaluate(() => document.querySelector("#fechar").focus());
  await p.emitir("janela-aberta");
  assert.equal(await p.foco(), "fechar");
  await p.page.evaluate(() => {
    document.hasFocus = () => true;
    window.dispatchEvent(new FocusEvent("focus"));
  });
  assert.deepEqual(
    await p.page.evaluate(() => {
      const c = document.querySelector("#pedido");
      return [document.activeElement.id, c.selectionStart, c.selectionEnd];
    }),
    ["pedido", 0, 1],
  );
});

// The shell's word that the view has the keyboard comes after the toolkit has
// told a screen reader of the bare view: the control that holds the focus is
// taken once more then, so it is heard last, with the keys typed since the
// show left as typed. Once a show: a later word moves nothing.
test("depois de janela-aberta, a vista com o teclado foca de novo o controle onde está, uma vez", async (t) => {
  const p = await abrir(t, { padrao: { estado_app: { ok: conectado() } } });
  await p.principal();
  await p.page.evaluate(() => {
    window.focados = [];
    document.addEventListener("focus", (e) => focados.push(e.target.id), true);
  });
  await p.emitir("janela-aberta");
  await p.page.keyboard.type("abc");
  await p.emitir("shell:foco-na-vista");
  await p.emitir("shell:foco-na-vista");
  assert.deepEqual(
    await p.page.evaluate(() => {
      const c = document.querySelector("#pedido");
      return [focados, c.value, c.selectionStart, c.selectionEnd];
    }),
    [["pedido", "pedido"], "abc", 3, 3],
  );
});

test("o modo manual é guiado só pelo objeto Manual, que também bloqueia a saída e a troca", async (t) => {
  const antes = `window.Manual = (() => {
    const log = [];
    let ocupado = false;
    return {
      log,
      ocupar: (v) => { ocupado = v; },
      mostrar: (v) => log.push(["mostrar", v]),
      entrar: () => log.push(["entrar"]),
      recarregar: () => log.push(["recarregar"]),
      aba: (a) => log.push(["aba", a]),
      zerar: () => log.push(["zerar"]),
      tecla: (e) => log.push(["tecla", e.key]),
      ocupado: () => ocupado,
    };
  })();`;
  const p = await abrir(t, {
    antes: antes + "\n" + MANTER_MANUAL_FALSO,
    guardado: { "quorvel.modo": "manual" },
    padrao: { estado_app: { ok: conectado() } },
  });
  await p.principal();
  await p.emitir("janela-aberta");
  await p.$("[data-aba=pacotes]").click();
  await p.page.keyboard.press("ArrowDown");

  // While a dialog of the manual mode is open: no sign-out question, no switch, no tab.
  await p.page.evaluate(() => Manual.ocupar(true));
  await p.$("#sair").click();
  await p.$("#modo").click();
  await p.$("[data-aba=pastas]").click();
  assert.equal(await p.visivel("#sair-caixa"), false);
  await p.page.evaluate(() => Manual.ocupar(false));

  await p.$("#sair").click();
  await p.definirPadrao("estado_app", { ok: estado() });
  await p.$("#sair-sim").click();
  await p.telaChave();
  assert.deepEqual(await p.page.evaluate(() => Manual.log), [
    ["mostrar", true],
    ["entrar"],
    ["recarregar"],
    ["aba", "pacotes"],
    ["tecla", "ArrowDown"],
    ["zerar"],
  ]);
});
