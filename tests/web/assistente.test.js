// The assistant mode: requests and each kind of reply, the confirmation
// strip, choices, the folder list with its children, the note view's keys
// and the result list's keys and mouse.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado } = require("./apoio/pagina");
const { favorito, pasta, pastaRef, notaResumo, saida, resposta } = require("./apoio/registros");
const { MANTER_MANUAL_FALSO } = require("./apoio/manual");

// A connected page in the assistant mode; rule-routed requests unless a test says otherwise.
// `antes` may set a stand-in `Manual`, which then takes the manual mode's place.
async function pagina(t, { estado = {}, respostas = {}, padrao = {}, antes } = {}) {
  const p = await abrir(t, {
    antes: antes && antes + "\n" + MANTER_MANUAL_FALSO,
    respostas,
    padrao: { estado_app: { ok: conectado(estado) }, precisa_ia: { ok: false }, ...padrao },
  });
  await p.principal();
  return p;
}

// The stand-in answers at once, so one turn of the page's task queue applies a reply.
const assentar = (p) => p.page.evaluate(() => new Promise((ok) => setTimeout(ok, 20)));
const tecla = async (p, ...teclas) => {
  for (const k of teclas) await p.page.keyboard.press(k);
  await assentar(p);
};
async function pedir(p, texto, ...respostas) {
  if (respostas.length) await p.responder("pedir", ...respostas.map((r) => ({ ok: r })));
  await p.$("#pedido").fill(texto);
  await tecla(p, "Enter");
}

// What the assistant mode shows.
const tela = (p) =>
  p.page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const linhas = [...$("lista").children];
    return {
      status: $("status").textContent,
      classe: $("status").className,
      linhas: linhas.map((li) => [
        li.className,
        li.children[0].textContent,
        li.children[1].textContent,
      ]),
      sel: linhas.findIndex((li) => li.getAttribute("aria-selected") === "true"),
      pergunta: $("confirmacao").hidden ? null : $("pergunta").textContent,
      dica: $("confirmacao").hidden ? null : $("teclas-confirmar").textContent,
      perigo: $("confirmacao").classList.contains("perigo"),
      nota: $("nota").hidden ? null : $("nota-titulo").textContent,
      campo: $("pedido").value,
    };
  });
const linhas = async (p) => (await tela(p)).linhas;
const quantas = async (p, nome) => (await p.chamadasDe(nome)).length;

const LOTERIA = favorito(
  1,
  "Loteria <b>oficial</b>",
  "https://www.loterias.example.gov.br/megasena",
  pastaRef(3, "Jogos"),
);
const SEM_URL = favorito(2, "Endereço estranho", "nada disso");
const DOCS = favorito(7, "Docs", "http://docs.example.org:8080/a?b=1");

test("cada tipo de resposta de pedir vai para o seu lugar, com o tempo da IA só quando ela respondeu", async (t) => {
  const p = await pagina(t);
  const casos = [
    {
      r: resposta(saida.favoritos("Achei 2 · loteria", [LOTERIA, SEM_URL])),
      status: "Achei 2 · loteria",
      linhas: [
        ["", "Loteria <b>oficial</b>", "loterias.example.gov.br  ·  Jogos"],
        ["", "Endereço estranho", "nada disso"],
      ],
    },
    {
      r: resposta(saida.favoritos("Achei 1", [DOCS]), "ia", 2300),
      status: "Achei 1  (IA, 2.3 s)",
      linhas: [["", "Docs", "docs.example.org"]],
    },
    {
      // The count is the service's folders only; "Notas" comes last.
      r: resposta(saida.pastas([pasta(4, "Dev", 1), pasta(5, "Receitas", 12)])),
      status: "2 pastas · Enter ou clique abre e fecha",
      linhas: [
        ["pasta", "▸ Dev", "1 link"],
        ["pasta", "▸ Receitas", "12 links"],
        ["pasta", "▸ Sem pasta", "links fora das pastas"],
        ["pasta", "▸ Notas", "suas notas"],
      ],
    },
    {
      r: resposta(saida.mensagem("Não achei nada."), "ia", 1049),
      status: "Não achei nada.  (IA, 1.0 s)",
      linhas: [],
    },
    {
      r: resposta(saida.escolher("Qual deles?", [LOTERIA, DOCS])),
      status: "Qual deles? · Enter escolhe",
      linhas: [
        ["", "Loteria <b>oficial</b>", "loterias.example.gov.br  ·  Jogos"],
        ["", "Docs", "docs.example.org"],
      ],
    },
    {
      r: resposta(
        saida.notas("Suas notas", [
          notaResumo(8, "Compras", "pão e leite"),
          notaResumo(9, "Vazia"),
        ]),
      ),
      status: "Suas notas · Enter abre",
      linhas: [
        ["", "Compras", "pão e leite"],
        ["", "Vazia", "(vazia)"],
      ],
    },
    {
      r: resposta(saida.notas("Nenhuma nota com isso", [])),
      status: "Nenhuma nota com isso",
      linhas: [],
    },
    {
      r: resposta(saida.escolherNota("Qual nota?", [notaResumo(8, "Compras", "pão")])),
      status: "Qual nota? · Enter escolhe",
      linhas: [["", "Compras", "pão"]],
    },
    {
      r: resposta(
        saida.nota("Compras", "<script>x()</script> pão", "https://quorvel.example/n/8"),
        "ia",
        500,
      ),
      status: "(IA, 0.5 s)",
      linhas: [],
      nota: "Compras",
    },
    { r: resposta(saida.nota("Direta", "")), status: "", linhas: [], nota: "Direta" },
    {
      r: resposta(
        saida.confirmar(
          'Adicionar "Docs" (http://docs.example.org) sem pasta?\nAtenção: já existe.',
        ),
      ),
      status: "",
      linhas: [],
      pergunta: 'Adicionar "Docs" (http://docs.example.org) sem pasta?\nAtenção: já existe.',
      dica: "Enter Sim · Esc Não",
    },
  ];
  for (const [n, caso] of casos.entries()) {
    await pedir(p, `pedido ${n}`, caso.r);
    const v = await tela(p);
    const rotulo = JSON.stringify(caso.r.saida);
    assert.deepEqual(
      [v.status, v.classe, v.linhas, v.sel, v.nota, v.pergunta, v.dica, v.campo],
      [
        caso.status,
        "status",
        caso.linhas,
        caso.linhas.length ? 0 : -1,
        caso.nota ?? null,
        caso.pergunta ?? null,
        caso.dica ?? null,
        `pedido ${n}`,
      ],
      rotulo,
    );
  }
  assert.deepEqual(
    (await p.chamadasDe("pedir")).map((a) => a.texto),
    casos.map((_, n) => `pedido ${n}`),
  );
  // The note's text and the titles went in as text.
  assert.equal(await p.page.locator("#nota-conteudo script, #lista b").count(), 0);
});

test("só um texto novo é pedido; o mesmo texto ativa a linha, e nada se pede enquanto um pedido corre", async (t) => {
  const p = await pagina(t, {
    respostas: { pedir: [{ ok: resposta(saida.favoritos("2 links", [DOCS, LOTERIA])) }] },
  });
  await pedir(p, "docs");
  // Enter on the same text opens the selected link and hides the window.
  await tecla(p, "ArrowDown", "Enter");
  assert.deepEqual(await p.chamadasDe("abrir"), [{ url: LOTERIA.url }]);
  assert.equal(await quantas(p, "esconder"), 1);
  assert.equal(await quantas(p, "pedir"), 1);

  // One more space is a new request; a blank field is none.
  await pedir(p, "docs ", resposta(saida.mensagem("ok")));
  await pedir(p, "   ");
  assert.deepEqual(
    (await p.chamadasDe("pedir")).map((a) => a.texto),
    ["docs", "docs "],
  );

  // A request that needs the AI while it is not ready says it is loading.
  await p.definirPadrao("precisa_ia", { ok: true });
  await p.responder("pedir", { espera: true });
  await pedir(p, "acha meu site de loteria");
  assert.deepEqual(
    [(await tela(p)).status, (await tela(p)).classe],
    ["carregando a IA local (só na primeira vez, uns 20 s)", "status pensando"],
  );
  // While it runs: Enter with new text is ignored and keeps the text, Tab does not switch.
  await p.$("#pedido").fill("outra coisa");
  await tecla(p, "Enter", "Tab");
  assert.equal(await quantas(p, "pedir"), 3);
  assert.deepEqual(
    await p.page.evaluate(() => [
      window.manual,
      document.activeElement.id,
      document.querySelector("#pedido").value,
    ]),
    [false, "pedido", "outra coisa"],
  );
  await p.soltar("pedir", { erro: "esse pedido precisa da IA, que não está ligada" });
  await assentar(p);
  assert.deepEqual(await tela(p).then((v) => [v.status, v.classe, v.linhas, v.campo]), [
    "esse pedido precisa da IA, que não está ligada",
    "status erro",
    [],
    "outra coisa",
  ]);

  // Once the AI is ready the waiting text is "pensando".
  await p.emitir("ia-status", { status: "pronta", erro: null });
  await p.responder("pedir", { espera: true });
  await tecla(p, "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.classe]), [
    "pensando",
    "status pensando",
  ]);
  await p.soltar("pedir", { ok: resposta(saida.mensagem("feito")) });
});

const NOTA_MUDOU = "A nota mudou enquanto você confirmava. Peça de novo para ver a versão atual.";

test("confirmação: Enter sim, Esc não, dois Enter se forte; o Enter que se repete sozinho não confirma", async (t) => {
  const p = await pagina(t, {
    respostas: {
      confirmar: [{ ok: "Adicionado: Docs" }, { erro: NOTA_MUDOU }, { ok: "Pacote excluído: dev" }],
    },
  });
  // Enter held down from sending the request repeats; the repeats answer nothing.
  await p.responder("pedir", { ok: resposta(saida.confirmar('Adicionar "Docs"?')) });
  await p.$("#pedido").fill("guarda docs.example.org");
  await p.page.keyboard.down("Enter");
  await assentar(p);
  await p.page.keyboard.down("Enter");
  await p.page.keyboard.down("Enter");
  await assentar(p);
  assert.equal(await quantas(p, "confirmar"), 0);
  assert.equal((await tela(p)).pergunta, 'Adicionar "Docs"?');
  await p.page.keyboard.up("Enter");
  // The sign-out question and the mode switch wait.
  await p.$("#sair").click();
  await p.$("#modo").click();
  assert.deepEqual(
    await p.page.evaluate(() => [document.querySelector("#sair-caixa").hidden, window.manual]),
    [true, false],
  );
  await tecla(p, "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.classe, v.pergunta, v.campo]), [
    "Adicionado: Docs",
    "status",
    null,
    "",
  ]);

  // A failed confirmation keeps the text, and Enter on it then does nothing.
  await pedir(p, "muda a nota", resposta(saida.confirmar("Mudar a nota?")));
  await tecla(p, "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.classe, v.pergunta, v.campo]), [
    NOTA_MUDOU,
    "status erro",
    null,
    "muda a nota",
  ]);
  await tecla(p, "Enter");
  assert.deepEqual([await quantas(p, "pedir"), await quantas(p, "confirmar")], [2, 2]);

  // Strong: the first Enter only changes the hint; Escape after it still cancels.
  const forte = resposta(
    saida.confirmar("Excluir o pacote dev (3 links)?", { perigo: true, forte: true }),
    "ia",
    1234,
  );
  await pedir(p, "exclui o pacote dev", forte);
  assert.deepEqual(await tela(p).then((v) => [v.status, v.dica, v.perigo]), [
    "(IA, 1.2 s)",
    "Enter duas vezes para excluir · Esc Não",
    true,
  ]);
  await tecla(p, "Enter");
  assert.equal((await tela(p)).dica, "Tem certeza? Enter de novo exclui · Esc Não");
  await tecla(p, "Escape");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.pergunta]), ["Cancelado.", null]);
  assert.equal(await quantas(p, "cancelar"), 1);
  assert.equal(await quantas(p, "confirmar"), 2);

  await pedir(p, "exclui o pacote dev de novo", forte);
  await tecla(p, "Enter", "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.campo]), ["Pacote excluído: dev", ""]);
  // A dangerous question that is not strong takes one Enter.
  await pedir(p, "exclui o link", resposta(saida.confirmar("Excluir?", { perigo: true })));
  assert.deepEqual(await tela(p).then((v) => [v.dica, v.perigo]), ["Enter Sim · Esc Não", true]);
  await tecla(p, "Escape");
  assert.equal(await quantas(p, "cancelar"), 2);
  assert.equal(await p.page.locator("#teclas-confirmar kbd").count(), 2);
});

test("escolher: a linha escolhida vai pelo índice; falha mantém a lista; Esc cancela", async (t) => {
  const lista = resposta(saida.escolher("Qual deles?", [LOTERIA, DOCS, SEM_URL]));
  const p = await pagina(t, {
    respostas: {
      escolher: [
        { erro: "Nada para escolher." },
        { ok: resposta(saida.confirmar('Mover "Docs" para Dev?')) },
        { ok: resposta(saida.nota("Compras", "pão", null)) },
      ],
    },
  });
  await pedir(p, "move docs pra dev", lista);
  await tecla(p, "ArrowDown", "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.classe, v.linhas.length, v.sel]), [
    "Nada para escolher.",
    "status erro",
    3,
    1,
  ]);
  // The failed choice used up its list's change: the list still shows, and
  // a second Enter is told so, with nothing done.
  await tecla(p, "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas.length]), [
    "Nada foi feito: esta lista não vale mais. Peça de novo.",
    3,
  ]);
  await pedir(p, "move o docs pra dev", lista);
  await tecla(p, "ArrowDown", "Enter");
  assert.deepEqual(await p.chamadasDe("escolher"), [
    { indice: 1, pendente: 1, conexao: 1 },
    { indice: 1, pendente: 1, conexao: 1 },
    { indice: 1, pendente: 2, conexao: 1 },
  ]);
  assert.equal((await tela(p)).pergunta, 'Mover "Docs" para Dev?');
  await tecla(p, "Escape");

  await pedir(
    p,
    "abre a nota de compras",
    resposta(saida.escolherNota("Qual nota?", [notaResumo(8, "Compras")])),
  );
  await tecla(p, "Enter");
  assert.deepEqual((await p.chamadasDe("escolher")).at(-1), { indice: 0, pendente: 4, conexao: 1 });
  assert.equal((await tela(p)).nota, "Compras");

  // Escape in a choice cancels it on the native side; elsewhere it hides the window.
  await pedir(p, "move de novo", lista);
  await tecla(p, "Escape");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas]), ["Cancelado.", []]);
  assert.deepEqual([await quantas(p, "cancelar"), await quantas(p, "esconder")], [2, 0]);
});

test("cliques respeitam a chamada em curso: um duplo clique escolhe ou abre uma vez só", async (t) => {
  const p = await pagina(t, {
    respostas: { escolher: [{ espera: true }] },
    padrao: { escolher: { ok: resposta(saida.mensagem("Movido.")) } },
  });
  await pedir(p, "move docs", resposta(saida.escolher("Qual deles?", [LOTERIA, DOCS])));
  // A click while `escolher` runs does nothing.
  await p.$("#lista li").nth(1).click();
  await p.$("#lista li").nth(0).click();
  assert.deepEqual(await p.chamadasDe("escolher"), [{ indice: 1, pendente: 1, conexao: 1 }]);
  // Nor does Escape cancel the choice under it.
  await tecla(p, "Escape");
  assert.deepEqual([await quantas(p, "cancelar"), await quantas(p, "esconder")], [0, 0]);
  await p.soltar("escolher", { ok: resposta(saida.escolher("E agora?", [LOTERIA, DOCS])) });
  await assentar(p);
  // With answers that come at once, the second click of a double click still does not act.
  await p.$("#lista li").nth(0).dblclick();
  await assentar(p);
  assert.deepEqual(await p.chamadasDe("escolher"), [
    { indice: 1, pendente: 1, conexao: 1 },
    { indice: 0, pendente: 2, conexao: 1 },
  ]);
  assert.equal((await tela(p)).status, "Movido.");

  await pedir(p, "docs", resposta(saida.favoritos("2 links", [LOTERIA, DOCS])));
  await p.$("#lista li").nth(1).dblclick();
  await assentar(p);
  assert.deepEqual(await p.chamadasDe("abrir"), [{ url: DOCS.url }]);
  assert.equal(await quantas(p, "esconder"), 1);
  // Pressing a row leaves the focus in the request field.
  assert.equal(await p.foco(), "pedido");
});

test("lista de pastas: abrir, fechar e andar com as setas, filhos pedidos de novo, Sem pasta e Notas", async (t) => {
  const dev = [
    favorito(11, "Repositório", "https://www.codigo.example/r"),
    favorito(12, "Manual", "https://man.example/"),
  ];
  const p = await pagina(t, {
    respostas: {
      links_da_pasta: [
        { ok: dev },
        { erro: "sem conexão com o Quorvel: recusada" },
        { ok: dev },
        { ok: [] },
      ],
      executar: [
        { ok: resposta(saida.notas("Suas notas", [notaResumo(8, "Compras", "")])) },
        { ok: resposta(saida.notas("Suas notas", [])) },
      ],
      abrir_nota: [{ ok: resposta(saida.nota("Compras", "pão", "https://quorvel.example/n/8")) }],
    },
  });
  await pedir(p, "minhas pastas", resposta(saida.pastas([pasta(4, "Dev", 2)])));
  await tecla(p, "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas, v.sel]), [
    "Dev: 2 links · Enter abre o site",
    [
      ["pasta", "▾ Dev", "2 links"],
      ["sub", "Repositório", "codigo.example"],
      ["sub", "Manual", "man.example"],
      ["pasta", "▸ Sem pasta", "links fora das pastas"],
      ["pasta", "▸ Notas", "suas notas"],
    ],
    0,
  ]);
  // Right on an open folder goes to its first child; Left from any child goes back to it.
  await tecla(p, "ArrowRight");
  assert.equal((await tela(p)).sel, 1);
  await tecla(p, "ArrowDown", "ArrowRight");
  assert.equal((await tela(p)).sel, 2);
  await tecla(p, "ArrowLeft");
  assert.equal((await tela(p)).sel, 0);
  // Left closes; Left on a closed folder does nothing.
  await tecla(p, "ArrowLeft", "ArrowLeft");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas.length, v.sel]), ["", 3, 0]);

  // Reopening fetches again; a failure leaves the folder closed and the list as it was.
  await tecla(p, "ArrowRight");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.classe, v.linhas.length]), [
    "sem conexão com o Quorvel: recusada",
    "status erro",
    3,
  ]);
  await tecla(p, "ArrowRight");
  assert.equal((await tela(p)).linhas[0][1], "▾ Dev");
  assert.deepEqual(await p.chamadasDe("links_da_pasta"), [
    { pasta: 4 },
    { pasta: 4 },
    { pasta: 4 },
  ]);

  // Left and Right with new text in the field move the caret instead.
  await p.$("#pedido").fill("abc");
  await tecla(p, "ArrowLeft");
  assert.deepEqual(
    await p.page.evaluate(() => document.querySelector("#pedido").selectionStart),
    2,
  );
  assert.equal((await tela(p)).linhas.length, 5);
  await p.$("#pedido").fill("minhas pastas");

  // "Sem pasta" asks for the links outside every folder; empty, it shows "(vazia)".
  await p.$("#lista li").nth(3).click();
  await assentar(p);
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas.slice(3, 5), v.sel]), [
    "Sem pasta: 0 links · Enter abre o site",
    [
      ["pasta", "▾ Sem pasta", "links fora das pastas"],
      ["sub", "(vazia)", ""],
    ],
    3,
  ]);
  assert.deepEqual((await p.chamadasDe("links_da_pasta")).at(-1), { pasta: null });

  // "Notas" lists the notes through `executar`; a note opens and Escape comes back to the same place.
  await tecla(p, "ArrowDown", "ArrowDown", "Enter");
  assert.deepEqual(await p.chamadasDe("executar"), [
    { acao: { acao: "listar_notas" }, conexao: 1 },
  ]);
  const antes = await tela(p);
  assert.deepEqual(
    [antes.status, antes.linhas.slice(5), antes.sel],
    [
      "Notas: 1 nota · Enter abre a nota",
      [
        ["pasta", "▾ Notas", "suas notas"],
        ["sub", "Compras", "(vazia)"],
      ],
      5,
    ],
  );
  await tecla(p, "ArrowDown", "Enter");
  assert.deepEqual(await p.chamadasDe("abrir_nota"), [{ id: 8, conexao: 1 }]);
  assert.deepEqual(await tela(p).then((v) => [v.nota, v.linhas]), ["Compras", []]);
  await tecla(p, "Escape");
  assert.deepEqual(await tela(p), { ...antes, sel: 6 });

  // Closing and reopening "Notas" fetches again; no notes reads "(nenhuma nota)".
  await tecla(p, "ArrowLeft", "ArrowLeft", "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas.slice(5)]), [
    "Notas: 0 notas · Enter abre a nota",
    [
      ["pasta", "▾ Notas", "suas notas"],
      ["sub", "(nenhuma nota)", ""],
    ],
  ]);
  assert.equal(await quantas(p, "executar"), 2);

  // A link child opens its site; a new folder reply closes every folder.
  await p.$("#lista li").nth(1).click();
  await assentar(p);
  assert.deepEqual((await p.chamadasDe("abrir")).at(-1), { url: dev[0].url });
  await pedir(p, "pastas", resposta(saida.pastas([pasta(4, "Dev", 2)])));
  assert.deepEqual(
    (await linhas(p)).map((l) => l[1]),
    ["▸ Dev", "▸ Sem pasta", "▸ Notas"],
  );
});

test("sem o direito de ver notas, a pasta Notas não aparece", async (t) => {
  const p = await pagina(t, { estado: { pode_notas: false } });
  await pedir(p, "pastas", resposta(saida.pastas([])));
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas]), [
    "0 pastas · Enter ou clique abre e fecha",
    [["pasta", "▸ Sem pasta", "links fora das pastas"]],
  ]);
});

test("teclas da lista e da nota: setas e página presas nas pontas, passar o mouse, Ctrl+C, Esc esconde", async (t) => {
  const muitos = Array.from({ length: 40 }, (_, i) =>
    favorito(100 + i, `Link ${i}`, `https://s${i}.example/`),
  );
  const p = await pagina(t, {
    respostas: { abrir: [{ erro: "Endereço recusado (só http e https)." }] },
  });
  await pedir(p, "links", resposta(saida.favoritos("40 links", muitos)));
  await tecla(p, "ArrowUp");
  assert.equal((await tela(p)).sel, 0);
  for (let i = 0; i < 45; i++) await p.page.keyboard.press("ArrowDown");
  const rolagem = () => p.page.evaluate(() => document.querySelector("#lista").scrollTop);
  assert.equal((await tela(p)).sel, 39);
  assert.ok((await rolagem()) > 0, "a linha escolhida foi rolada para a vista");

  // The page keys move by the rows in view less one, the row chosen kept in
  // view, and stop at the ends.
  const naVista = () =>
    p.page.evaluate(() => {
      const lista = document.querySelector("#lista").getBoundingClientRect();
      const linha = document.querySelector("#lista li[aria-selected=true]").getBoundingClientRect();
      // Within the pixel that the fractional layout leaves at the end.
      return linha.top >= lista.top - 1 && linha.bottom <= lista.bottom + 1;
    });
  const porPagina = await p.page.evaluate(() => {
    const lista = document.querySelector("#lista");
    return Math.floor(lista.clientHeight / lista.firstElementChild.offsetHeight) - 1;
  });
  assert.ok(porPagina > 1);
  await tecla(p, "PageUp");
  assert.deepEqual([(await tela(p)).sel, await naVista()], [39 - porPagina, true]);
  for (let i = 0; i < 10; i++) await p.page.keyboard.press("PageUp");
  await assentar(p);
  assert.deepEqual([(await tela(p)).sel, await naVista()], [0, true]);
  await tecla(p, "PageDown");
  assert.deepEqual([(await tela(p)).sel, await naVista()], [porPagina, true]);
  for (let i = 0; i < 10; i++) await p.page.keyboard.press("PageDown");
  await assentar(p);
  assert.deepEqual([(await tela(p)).sel, await naVista()], [39, true]);

  // Hovering selects without scrolling.
  const topo = await rolagem();
  const alvo = p.$("#lista li[aria-selected=true]").locator("xpath=preceding-sibling::li[2]");
  await alvo.hover();
  assert.equal((await tela(p)).sel, 37);
  assert.equal(await rolagem(), topo);

  // Ctrl+C copies the selected link, unless the field has text selected.
  await tecla(p, "Control+c");
  assert.deepEqual(await p.chamadasDe("copiar"), [{ texto: "https://s37.example/" }]);
  assert.equal((await tela(p)).status, "Link copiado: https://s37.example/");
  await p.page.evaluate(() => document.querySelector("#pedido").select());
  await tecla(p, "Control+c");
  assert.equal(await quantas(p, "copiar"), 1);

  // A refused address shows the error and the window stays.
  await p.page.evaluate(() => document.querySelector("#pedido").setSelectionRange(0, 0));
  await tecla(p, "Enter");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.classe]), [
    "Endereço recusado (só http e https).",
    "status erro",
  ]);
  assert.equal(await quantas(p, "esconder"), 0);
  // Escape hides the window and keeps the list for the next opening.
  await tecla(p, "Escape");
  assert.equal(await quantas(p, "esconder"), 1);
  assert.equal((await linhas(p)).length, 40);

  // On a folder row Ctrl+C copies nothing.
  await pedir(p, "pastas", resposta(saida.pastas([pasta(4, "Dev", 2)])));
  await tecla(p, "Control+c");
  assert.equal(await quantas(p, "copiar"), 1);

  // The note view: arrows scroll it, Enter opens its address, Escape with no list saved empties all.
  const longa = Array.from({ length: 80 }, (_, i) => `linha ${i}`).join("\n");
  await pedir(p, "nota longa", resposta(saida.nota("Longa", longa, "https://quorvel.example/n/9")));
  await tecla(p, "ArrowDown", "ArrowDown", "ArrowUp");
  const nota = () =>
    p.page.evaluate(() => {
      const n = document.querySelector("#nota");
      return { topo: n.scrollTop, altura: n.clientHeight, fim: n.scrollHeight - n.clientHeight };
    });
  assert.equal((await nota()).topo, 60);
  // The page keys: a screen less an arrow's step, down to the end and back.
  await tecla(p, "PageDown");
  const { altura, fim } = await nota();
  assert.equal((await nota()).topo, altura);
  for (let i = 0; i < 20; i++) await tecla(p, "PageDown");
  assert.equal((await nota()).topo, fim);
  await tecla(p, "PageUp");
  assert.equal((await nota()).topo, fim - altura + 60);
  await tecla(p, "Enter");
  assert.deepEqual((await p.chamadasDe("abrir")).at(-1), { url: "https://quorvel.example/n/9" });
  await tecla(p, "Escape");
  assert.deepEqual(await tela(p).then((v) => [v.nota, v.status, v.linhas]), [null, "", []]);
  assert.equal(await quantas(p, "esconder"), 1);
});

test("uma resposta que chega depois da troca de modo é descartada", async (t) => {
  const antes = `window.Manual = { log: [], mostrar() {}, entrar() {}, recarregar() {}, aba() {}, zerar() {},
    tecla(e) { this.log.push(e.key); }, ocupado: () => false };`;
  const p = await pagina(t, { antes, respostas: { pedir: [{ espera: true }] } });
  await pedir(p, "exclui o pacote dev");
  await p.$("#modo").click();
  await p.soltar("pedir", {
    ok: resposta(saida.confirmar("Excluir o pacote dev?", { perigo: true, forte: true })),
  });
  await assentar(p);
  assert.deepEqual(await tela(p).then((v) => [v.pergunta, v.status]), [null, ""]);
  await tecla(p, "Enter", "Enter");
  assert.deepEqual(await p.page.evaluate(() => Manual.log), ["Enter", "Enter"]);
  assert.equal(await quantas(p, "confirmar"), 0);
  // Back in the assistant mode a new request goes at once.
  await tecla(p, "Tab");
  await pedir(p, "docs", resposta(saida.favoritos("1 link", [DOCS])));
  assert.equal((await linhas(p)).length, 1);
});

// One request at a time: the answer of one from before a switch of mode,
// coming while the request made since is still out, does not let a third go.
test("a resposta de antes da troca de modo não deixa um terceiro pedido sair enquanto o segundo corre", async (t) => {
  const antes = `window.Manual = { mostrar() {}, entrar() {}, recarregar() {}, aba() {}, zerar() {},
    tecla() {}, ocupado: () => false };`;
  const p = await pagina(t, { antes, respostas: { pedir: [{ espera: true }, { espera: true }] } });
  await pedir(p, "primeiro");
  await p.$("#modo").click();
  await tecla(p, "Tab");
  await pedir(p, "segundo");
  await p.soltar("pedir", { ok: resposta(saida.mensagem("do primeiro")) });
  await assentar(p);
  await pedir(p, "terceiro");
  assert.deepEqual(
    (await p.chamadasDe("pedir")).map((a) => a.texto),
    ["primeiro", "segundo"],
  );
  await p.soltar("pedir", { ok: resposta(saida.mensagem("do segundo")) });
  await assentar(p);
  assert.deepEqual(await tela(p).then((v) => [v.status, v.campo]), ["do segundo", "terceiro"]);
});

// The answer of a request from before a switch of mode, coming once the
// request made since is answered, belongs to what the switch cleared: the
// list or the note the later request shows stays as it is.
test("a resposta de antes da troca de modo, vinda depois da seguinte, não tira o que esta mostra", async (t) => {
  const antes = `window.Manual = { mostrar() {}, entrar() {}, recarregar() {}, aba() {}, zerar() {},
    tecla() {}, ocupado: () => false };`;
  const casos = [
    // [name, the later request's answer, the earlier one's, the rows and the
    // note the later one shows]
    [
      "a lista, e a resposta",
      resposta(saida.favoritos("1 link", [DOCS])),
      { ok: resposta(saida.mensagem("do primeiro")) },
      [["Docs"], null],
    ],
    [
      "a nota, e a falha",
      resposta(saida.nota("Ideias", "texto da nota")),
      { erro: "O serviço está fora do ar." },
      [[], "Ideias"],
    ],
  ];
  for (const [nome, segunda, primeira, mostra] of casos)
    await t.test(nome, async (t) => {
      const p = await pagina(t, { antes, respostas: { pedir: [{ espera: true }] } });
      await pedir(p, "primeiro");
      await p.$("#modo").click();
      await tecla(p, "Tab");
      await pedir(p, "segundo", segunda);
      const mostrado = await tela(p);
      assert.deepEqual([mostrado.linhas.map((l) => l[1]), mostrado.nota], mostra);
      await p.soltar("pedir", primeira);
      await assentar(p);
      assert.deepEqual(await tela(p), mostrado);
    });
});

// Each row of the list, with the mark a test put on its node (null for a node made since).
const nos = (p) =>
  p.page.evaluate(() =>
    [...document.querySelectorAll("#lista > li")].map((li) => [
      li.__marca ?? null,
      li.children[0].textContent,
      li.children[1].textContent,
    ]),
  );
const marcar = (p) =>
  p.page.evaluate(() => {
    for (const li of document.querySelectorAll("#lista > li"))
      li.__marca = li.children[0].textContent;
  });

test("uma resposta redesenha o que mudou: as linhas que ficam são os mesmos nós, as que mudaram são reescritas", async (t) => {
  const RENOMEADA = favorito(
    1,
    "Loteria nova",
    "https://loterias.example.gov.br/",
    pastaRef(5, "Sorte"),
  );
  const NOVO = favorito(9, "Novo", "https://novo.example/");
  const p = await pagina(t, {
    respostas: {
      links_da_pasta: [{ ok: [favorito(11, "Um", "https://um.example/"), DOCS] }],
    },
  });
  await pedir(p, "loteria", resposta(saida.favoritos("3 links", [LOTERIA, DOCS, SEM_URL])));
  await marcar(p);

  // While the next request runs, the rows stay but answer neither keys nor clicks.
  await p.responder("pedir", { espera: true });
  await pedir(p, "docs");
  assert.equal((await linhas(p)).length, 3);
  await tecla(p, "ArrowDown");
  await p.$("#lista li >> nth=1").click();
  assert.equal((await tela(p)).sel, 0);
  assert.equal(await quantas(p, "abrir"), 0);
  await p.soltar("pedir", {
    ok: resposta(saida.favoritos("3 links · docs", [DOCS, RENOMEADA, NOVO])),
  });
  await assentar(p);
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas, v.sel]), [
    "3 links · docs",
    [
      ["", "Docs", "docs.example.org"],
      ["", "Loteria nova", "loterias.example.gov.br  ·  Sorte"],
      ["", "Novo", "novo.example"],
    ],
    0,
  ]);
  assert.deepEqual(await nos(p), [
    ["Docs", "Docs", "docs.example.org"],
    ["Loteria <b>oficial</b>", "Loteria nova", "loterias.example.gov.br  ·  Sorte"],
    [null, "Novo", "novo.example"],
  ]);

  // Opening a folder keeps every folder row; the opened one is rewritten, its children come in.
  await pedir(p, "pastas", resposta(saida.pastas([pasta(4, "Dev", 2), pasta(3, "Jogos", 1)])));
  await marcar(p);
  await tecla(p, "Enter");
  assert.deepEqual(await nos(p), [
    ["▸ Dev", "▾ Dev", "2 links"],
    [null, "Um", "um.example"],
    [null, "Docs", "docs.example.org"],
    ["▸ Jogos", "▸ Jogos", "1 link"],
    ["▸ Sem pasta", "▸ Sem pasta", "links fora das pastas"],
    ["▸ Notas", "▸ Notas", "suas notas"],
  ]);
  assert.equal((await tela(p)).sel, 0);

  // A failed request, or one that waits for the local AI, empties the list.
  await p.responder("pedir", { erro: "Conecte sua chave primeiro." });
  await pedir(p, "de novo");
  assert.deepEqual(await tela(p).then((v) => [v.status, v.linhas]), [
    "Conecte sua chave primeiro.",
    [],
  ]);
  await pedir(p, "docs", resposta(saida.favoritos("1 link", [DOCS])));
  await p.definirPadrao("precisa_ia", { ok: true });
  await p.responder("pedir", { espera: true });
  await pedir(p, "acha a loteria");
  assert.deepEqual(await linhas(p), []);
  await p.soltar("pedir", { ok: resposta(saida.favoritos("1 link", [LOTERIA]), "ia", 900) });
});

// The request field as chromium's accessibility tree gives it to a screen
// reader: its role, the list it controls and whether that is expanded, and
// the row it points at as [id, role, name, selected]; besides, whether each
// row has an id of its own.
async function ligacao(p) {
  const cdp = await p.page.context().newCDPSession(p.page);
  try {
    const no = async (alvo) =>
      (await cdp.send("Accessibility.getPartialAXTree", { ...alvo, fetchRelatives: false }))
        .nodes[0];
    const { result } = await cdp.send("Runtime.evaluate", {
      expression: 'document.querySelector("#pedido")',
    });
    const campo = await no({ objectId: result.objectId });
    const propriedade = (n, nome) => n.properties?.find((x) => x.name === nome)?.value;
    const ativa = propriedade(campo, "activedescendant")?.relatedNodes[0];
    const linha = ativa && (await no({ backendNodeId: ativa.backendDOMNodeId }));
    const ids = await p.page.evaluate(() =>
      [...document.querySelectorAll("#lista > li")].map((li) => li.id),
    );
    return {
      papel: campo.role.value,
      controla: propriedade(campo, "controls")?.relatedNodes.map((n) => n.idref) ?? null,
      aberta: propriedade(campo, "expanded")?.value ?? null,
      ativa: linha
        ? [ativa.idref, linha.role.value, linha.name.value, propriedade(linha, "selected")?.value]
        : null,
      ids: ids.every((id) => id !== "") && new Set(ids).size === ids.length,
    };
  } finally {
    await cdp.detach();
  }
}

test("o campo aponta a linha escolhida a cada passo, e nada quando a lista esvazia ou no modo manual", async (t) => {
  const antes = `window.Manual = { mostrar() {}, entrar() {}, recarregar() {}, aba() {}, zerar() {},
    tecla() {}, ocupado: () => false };`;
  const p = await pagina(t, {
    antes,
    respostas: {
      links_da_pasta: [{ ok: [DOCS] }],
      executar: [{ ok: resposta(saida.notas("Suas notas", [notaResumo(8, "Compras", "pão")])) }],
      abrir_nota: [{ ok: resposta(saida.nota("Compras", "pão")) }],
    },
  });
  const fechada = { papel: "combobox", controla: ["lista"], aberta: false, ativa: null };
  const na = (id, nome) => ({
    papel: "combobox",
    controla: ["lista"],
    aberta: true,
    ativa: [id, "option", nome, true],
  });
  const LOTERIA_LIDA = "Loteria <b>oficial</b> loterias.example.gov.br · Jogos";
  const passos = [
    ["o modo do assistente, sem lista", () => {}, fechada],
    [
      "uma resposta com linhas",
      () => pedir(p, "links", resposta(saida.favoritos("3 links", [LOTERIA, DOCS, SEM_URL]))),
      na("lista-0", LOTERIA_LIDA),
    ],
    ["↓", () => tecla(p, "ArrowDown"), na("lista-1", "Docs docs.example.org")],
    [
      "↓ até a ponta",
      () => tecla(p, "ArrowDown", "ArrowDown"),
      na("lista-2", "Endereço estranho nada disso"),
    ],
    ["↑", () => tecla(p, "ArrowUp"), na("lista-1", "Docs docs.example.org")],
    ["o mouse", () => p.$("#lista li >> nth=0").hover(), na("lista-0", LOTERIA_LIDA)],
    [
      "uma pasta",
      () => pedir(p, "pastas", resposta(saida.pastas([pasta(4, "Dev", 1)]))),
      na("lista-0", "▸ Dev 1 link"),
    ],
    [
      "a pasta aberta e o seu filho",
      () => tecla(p, "ArrowRight", "ArrowRight"),
      na("lista-1", "Docs docs.example.org"),
    ],
    [
      "a pasta das notas",
      () => tecla(p, "ArrowDown", "ArrowDown", "Enter"),
      na("lista-3", "▾ Notas suas notas"),
    ],
    ["a nota aberta", () => tecla(p, "ArrowDown", "Enter"), fechada],
    ["de volta da nota", () => tecla(p, "Escape"), na("lista-4", "Compras pão")],
    ["uma resposta sem linhas", () => pedir(p, "oi", resposta(saida.mensagem("Oi."))), fechada],
    [
      "o modo manual",
      async () => {
        await pedir(p, "docs", resposta(saida.favoritos("1 link", [DOCS])));
        await tecla(p, "Tab");
      },
      { papel: "textbox", controla: null, aberta: null, ativa: null },
    ],
    ["de volta ao assistente", () => tecla(p, "Tab"), fechada],
  ];
  for (const [passo, fazer, esperada] of passos) {
    await fazer();
    await assentar(p);
    assert.deepEqual(await ligacao(p), { ...esperada, ids: true }, passo);
  }
});
