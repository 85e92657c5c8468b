// The update banner: the tray's check, the offer, the installation with its
// progress, a failed installation, and the dismiss button's language.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, atualizacao } = require("./apoio/pagina");

const faixa = (p) =>
  p.page.evaluate(() => ({
    visivel: !document.querySelector("#atualiza").hidden,
    texto: document.querySelector("#atualiza-texto").textContent,
    sim: document.querySelector("#atualiza-sim").hidden
      ? null
      : document.querySelector("#atualiza-sim").textContent,
    nao: document.querySelector("#atualiza-nao").hidden
      ? null
      : document.querySelector("#atualiza-nao").textContent,
  }));

test("a busca pela bandeja sempre responde", async (t) => {
  const casos = [
    [
      { ok: atualizacao({ pode: false }) },
      "Versão 0.2.1. Esta cópia não se atualiza sozinha: baixe o app na página de download do site.",
      null,
      "ok",
    ],
    [
      { ok: atualizacao({ nova: "0.3.0", notas: "Mais rápido." }) },
      "Versão 0.3.0 do Quorvel disponível.",
      "Atualizar",
      "depois",
    ],
    [{ ok: atualizacao() }, "Você já tem a versão mais nova (0.2.1).", null, "ok"],
    [
      { erro: "Não deu para procurar atualização: sem rede" },
      "Não deu para procurar atualização: sem rede",
      null,
      "ok",
    ],
  ];
  const p = await abrir(t);
  await p.pronta();
  assert.equal((await faixa(p)).visivel, false);
  for (const [i, [resposta, texto, sim, nao]] of casos.entries()) {
    await p.responder("atualizacao_verificar", { espera: true });
    await p.emitir("procurar-atualizacao");
    // Clicks on the tray's item while a check runs wait for its answer.
    await p.emitir("procurar-atualizacao");
    assert.deepEqual(await faixa(p), {
      visivel: true,
      texto: "Procurando atualização…",
      sim: null,
      nao: "ok",
    });
    assert.equal((await p.chamadasDe("atualizacao_verificar")).length, i + 1);
    await p.soltar("atualizacao_verificar", resposta);
    await p.page.waitForFunction(
      (t) => document.querySelector("#atualiza-texto").textContent === t,
      texto,
    );
    assert.deepEqual(await faixa(p), { visivel: true, texto, sim, nao });
  }
  await p.$("#atualiza-nao").click();
  assert.equal((await faixa(p)).visivel, false);
});

test("instalar: progresso, nada a dispensar durante a instalação, e uma falha que devolve o ok", async (t) => {
  const p = await abrir(t);
  await p.pronta();
  await p.emitir("atualizacao", atualizacao({ nova: "0.3.0" }));
  assert.deepEqual(await faixa(p), {
    visivel: true,
    texto: "Versão 0.3.0 do Quorvel disponível.",
    sim: "Atualizar",
    nao: "depois",
  });

  await p.$("#atualiza-sim").click();
  await p.esperarChamada("atualizacao_instalar");
  assert.deepEqual(await faixa(p), {
    visivel: true,
    texto: "Baixando a atualização… 0%",
    sim: null,
    nao: null,
  });
  for (const [progresso, texto] of [
    [[100, null], "Baixando a atualização… 0%"],
    [[500, 0], "Baixando a atualização… 0%"],
    [[1, 3], "Baixando a atualização… 33%"],
    [[2999, 3000], "Baixando a atualização… 99%"],
  ]) {
    await p.emitir("atualizacao-progresso", progresso);
    assert.equal((await faixa(p)).texto, texto, JSON.stringify(progresso));
  }
  // While installing, a new offer and the tray's check are ignored.
  await p.emitir("atualizacao", atualizacao({ nova: "0.4.0" }));
  await p.emitir("procurar-atualizacao");
  assert.equal((await faixa(p)).texto, "Baixando a atualização… 99%");
  assert.equal((await p.chamadasDe("atualizacao_verificar")).length, 0);

  await p.soltar("atualizacao_instalar", {
    erro: "A atualização falhou (nada foi trocado): assinatura inválida",
  });
  await p.page.waitForSelector("#atualiza-nao:not([hidden])");
  assert.deepEqual(await faixa(p), {
    visivel: true,
    texto: "A atualização falhou (nada foi trocado): assinatura inválida",
    sim: null,
    nao: "ok",
  });

  // A new check is taken again, and an offer can be installed to its end.
  await p.responder("atualizacao_verificar", { ok: atualizacao({ nova: "0.3.0" }) });
  await p.emitir("procurar-atualizacao");
  await p.page.waitForSelector("#atualiza-sim:not([hidden])");
  await p.responder("atualizacao_instalar", { ok: null });
  await p.$("#atualiza-sim").click();
  await p.page.waitForFunction(
    () => document.querySelector("#atualiza-texto").textContent === "Pronto, reabrindo…",
  );
});

test("uma busca que termina depois do Atualizar não tira a faixa da instalação", async (t) => {
  const p = await abrir(t);
  await p.pronta();
  // The tray's check in flight, an offer from the watcher meanwhile, and
  // "Atualizar"; then the check fails, or finds nothing newer.
  for (const fimDaBusca of [
    { erro: "Não deu para procurar atualização: sem rede" },
    { ok: atualizacao() },
  ]) {
    await p.responder("atualizacao_verificar", { espera: true });
    await p.responder("atualizacao_instalar", { espera: true });
    await p.emitir("procurar-atualizacao");
    await p.emitir("atualizacao", atualizacao({ nova: "0.3.0" }));
    await p.$("#atualiza-sim").click();

    await p.soltar("atualizacao_verificar", fimDaBusca);
    // Once the page has taken the check's end (a task later), the banner is the installation's.
    await p.page.evaluate(() => new Promise((pronto) => setTimeout(pronto)));
    assert.deepEqual(await faixa(p), {
      visivel: true,
      texto: "Baixando a atualização… 0%",
      sim: null,
      nao: null,
    });
    // The installation's own end still shows.
    await p.soltar("atualizacao_instalar", {
      erro: "A atualização falhou (nada foi trocado): sem rede",
    });
    await p.page.waitForSelector("#atualiza-nao:not([hidden])");
    assert.equal((await faixa(p)).texto, "A atualização falhou (nada foi trocado): sem rede");
  }
});

test("trocar o idioma dá ao botão de dispensar o texto do seu estado no idioma novo", async (t) => {
  const p = await abrir(t);
  await p.pronta();
  await p.responder("atualizacao_verificar", { ok: atualizacao() });
  await p.emitir("procurar-atualizacao");
  await p.page.waitForFunction(() =>
    document.querySelector("#atualiza-texto").textContent.startsWith("Você já"),
  );
  await p.page.evaluate(() => definirIdioma("en"));
  // The message keeps the text it was given; the button follows the language.
  assert.deepEqual(await faixa(p), {
    visivel: true,
    texto: "Você já tem a versão mais nova (0.2.1).",
    sim: null,
    nao: "ok",
  });

  await p.emitir("atualizacao", atualizacao({ nova: "0.3.0" }));
  assert.deepEqual(await faixa(p), {
    visivel: true,
    texto: "Quorvel version 0.3.0 is available.",
    sim: "Update",
    nao: "later",
  });
  await p.page.evaluate(() => definirIdioma("pt"));
  assert.deepEqual(await faixa(p), {
    visivel: true,
    texto: "Quorvel version 0.3.0 is available.",
    sim: "Atualizar",
    nao: "depois",
  });
});
