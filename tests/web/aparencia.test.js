// How the page lays itself out in the window's viewport, in both languages
// and both visual sets: questions and their buttons inside the box, folder
// blocks that show their names, the note of the assistant mode in the free
// height, the toast beside a full-height box, and a visible keyboard focus.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado, atualizacao } = require("./apoio/pagina");
const { abrirNoManual } = require("./apoio/manual");
const { resumoPacote, saida, resposta } = require("./apoio/registros");

const CONJUNTOS = [
  { idioma: "pt", visual: "matrix" },
  { idioma: "en", visual: "claro" },
  { idioma: "pt", visual: "claro" },
  { idioma: "en", visual: "matrix" },
];
const guardadoDe = ({ idioma, visual }) => ({ "quorvel.idioma": idioma, "quorvel.visual": visual });

// Names that tell folders apart only past their first few letters.
const ARVORE = {
  pastas: [
    { id: 1, pai: null, nome: "Arquivos" },
    { id: 2, pai: null, nome: "Estudos" },
    { id: 3, pai: null, nome: "Muitos links" },
    { id: 4, pai: null, nome: "Receitas de família" },
    { id: 5, pai: 3, nome: "Japão" },
  ],
  itens: [
    { id: "l1", t: "link", nome: "Passagens", url: "https://voos.exemplo/", pasta: 3 },
    { id: "n2", t: "nota", nome: "Lista de compras", pasta: null },
  ],
  max_niveis: 3,
};

// The box of the open dialog and where the given elements lie against it.
const dentroDaCaixa = (p, seletor) =>
  p.page.evaluate((seletor) => {
    const caixa = document.querySelector("#mn-modal .mn-caixa").getBoundingClientRect();
    return [...document.querySelectorAll(seletor)].map((e) => {
      const r = e.getBoundingClientRect();
      return (
        r.left >= caixa.left &&
        r.right <= caixa.right &&
        r.top >= caixa.top &&
        r.bottom <= caixa.bottom
      );
    });
  }, seletor);

async function excluirPasta(p, idioma, rejeicao) {
  await p.responder("pasta_excluir", { erro: rejeicao });
  await p.$('[data-chave="px:3"]').click({ button: "right" });
  await p.page
    .locator(".px-ctx button", { hasText: idioma === "pt" ? "Excluir pasta" : "Delete folder" })
    .click();
  await p.page.waitForSelector("#mn-modal .mn-pergunta");
}

test("uma pergunta quebra só o que não cabe na linha", async (t) => {
  const longo = "https://exemplo.org/" + "x".repeat(90);
  const p = await abrirNoManual(t, { arvore: ARVORE });
  await excluirPasta(
    p,
    "pt",
    `CONFIRMAR:A pasta tem 4 itens e 3 subpastas; o computador apaga tudo da conta. ${longo}`,
  );
  await p.$("#mn-modal .mn-bt-perigo").click();
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-modal .mn-pergunta").textContent.includes("\n"),
  );
  const r = await p.page.evaluate(() => {
    const pergunta = document.querySelector("#mn-modal .mn-pergunta");
    const texto = pergunta.firstChild;
    const linhas = (inicio, fim) => {
      const faixa = document.createRange();
      faixa.setStart(texto, inicio);
      faixa.setEnd(texto, fim);
      return new Set([...faixa.getClientRects()].map((q) => Math.round(q.top))).size;
    };
    const palavras = [...texto.data.matchAll(/\S+/g)];
    return {
      partidas: palavras
        .filter((m) => m[0].length < 30 && linhas(m.index, m.index + m[0].length) > 1)
        .map((m) => m[0]),
      longoEmLinhas: linhas(texto.data.indexOf("https"), texto.data.indexOf("https") + 110),
      cabe: pergunta.scrollWidth <= pergunta.clientWidth,
    };
  });
  // Ordinary words stay whole; the address too long for a line breaks inside the box.
  assert.deepEqual(r, { partidas: [], longoEmLinhas: r.longoEmLinhas, cabe: true });
  assert.ok(r.longoEmLinhas > 1);
});

test("os dois passos de uma exclusão mostram os dois botões inteiros numa linha, com o foco em Cancelar", async (t) => {
  for (const conjunto of CONJUNTOS) {
    await t.test(JSON.stringify(conjunto), async (t) => {
      const p = await abrirNoManual(t, { arvore: ARVORE, guardado: guardadoDe(conjunto) });
      await excluirPasta(p, conjunto.idioma, "CONFIRMAR:A pasta tem 2 itens.");
      for (const passo of [1, 2]) {
        assert.deepEqual(
          await dentroDaCaixa(p, "#mn-modal .mn-botoes .mn-bt"),
          [true, true],
          "passo " + passo,
        );
        assert.equal(
          await p.page.evaluate(
            () =>
              new Set(
                [...document.querySelectorAll("#mn-modal .mn-botoes .mn-bt")].map(
                  (b) => b.offsetTop,
                ),
              ).size,
          ),
          1,
          "passo " + passo + " numa linha",
        );
        assert.equal(
          await p.page.evaluate(() => document.activeElement.classList.contains("mn-bt-perigo")),
          false,
          "passo " + passo,
        );
        if (passo === 1) {
          await p.$("#mn-modal .mn-bt-perigo").click();
          await p.page.waitForFunction(() =>
            document.querySelector("#mn-modal .mn-pergunta").textContent.includes("\n"),
          );
        }
      }
    });
  }
});

test("um botão cheio ou de perigo com o foco do teclado fica cheio, só com o contorno a mais", async (t) => {
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const p = await abrirNoManual(t, { arvore: ARVORE, guardado: { "quorvel.visual": visual } });
      // Its look resting and with the keyboard's focus.
      const olhar = () =>
        p.page.evaluate(() => {
          const e = getComputedStyle(document.activeElement);
          return {
            fundo: e.backgroundColor,
            texto: e.color,
            borda: e.borderTopColor,
            contorno: e.outlineStyle,
          };
        });
      const comparar = async (seletor, nome) => {
        await p.page.mouse.move(1, 1);
        await p.page.evaluate((s) => {
          const botao = document.querySelector(s);
          botao.focus();
          botao.blur();
          document.activeElement.blur();
        }, seletor);
        const repouso = await p.page.evaluate((s) => {
          const e = getComputedStyle(document.querySelector(s));
          return { fundo: e.backgroundColor, texto: e.color, borda: e.borderTopColor };
        }, seletor);
        await p.page.keyboard.press("Shift");
        await p.$(seletor).evaluate((b) => b.focus());
        assert.deepEqual(await olhar(), { ...repouso, contorno: "solid" }, nome);
      };
      // The folder's second step, "Tem certeza? Excluir de vez".
      await excluirPasta(p, "pt", "CONFIRMAR:A pasta tem 2 itens.");
      await p.$("#mn-modal .mn-bt-perigo").click();
      await p.page.waitForFunction(() =>
        document.querySelector("#mn-modal .mn-pergunta").textContent.includes("\n"),
      );
      await p.page.keyboard.press("Tab");
      assert.equal(
        await p.page.evaluate(() => document.activeElement.textContent),
        "Tem certeza? Excluir de vez",
      );
      await comparar("#mn-modal .mn-bt-perigo", "perigo");
      await p.page.keyboard.press("Escape");
      // A form's submit button.
      await p.page.locator(".px-acs .px-btn", { hasText: "+ pasta" }).click();
      await comparar("#mn-modal .mn-bt-cheio", "cheio");
    });
  }
});

test("a dica de teclas da confirmação só quebra entre as suas partes", async (t) => {
  const p = await abrir(t, {
    padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
  });
  await p.principal();
  // Each part of the hint between its dots, and the lines it stands on.
  const partesEmLinhas = () =>
    p.page.evaluate(() => {
      const dica = document.getElementById("teclas-confirmar");
      const posicoes = [];
      const textos = document.createTreeWalker(dica, NodeFilter.SHOW_TEXT);
      while (textos.nextNode())
        for (let i = 0; i < textos.currentNode.data.length; i++)
          posicoes.push([textos.currentNode, i]);
      const altura = parseFloat(getComputedStyle(dica).lineHeight);
      const partes = dica.textContent.split(" · ");
      let inicio = 0;
      return partes.map((parte) => {
        const faixa = document.createRange();
        faixa.setStart(...posicoes[inicio]);
        const [no, i] = posicoes[inicio + parte.length - 1];
        faixa.setEnd(no, i + 1);
        inicio += parte.length + 3;
        const rs = [...faixa.getClientRects()].filter((r) => r.width > 0);
        const alto = Math.max(...rs.map((r) => r.bottom)) - Math.min(...rs.map((r) => r.top));
        return [parte, alto < 1.5 * altura ? 1 : 2];
      });
    });
  const forte = resposta(
    saida.confirmar("Excluir o pacote dev (3 links)?", { perigo: true, forte: true }),
  );
  await p.responder("pedir", { ok: forte }, { ok: resposta(saida.confirmar("Excluir?")) });
  await p.$("#pedido").fill("exclui o pacote dev");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#confirmacao:not([hidden])");
  assert.deepEqual(await partesEmLinhas(), [
    ["Enter duas vezes para excluir", 1],
    ["Esc Não", 1],
  ]);
  await p.page.keyboard.press("Enter");
  assert.deepEqual(await partesEmLinhas(), [
    ["Tem certeza? Enter de novo exclui", 1],
    ["Esc Não", 1],
  ]);
  await p.page.keyboard.press("Escape");
  await p.page.waitForSelector("#confirmacao", { state: "hidden" });
  await p.$("#pedido").fill("exclui");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#confirmacao:not([hidden])");
  assert.deepEqual(await partesEmLinhas(), [
    ["Enter Sim", 1],
    ["Esc Não", 1],
  ]);
});

test("o formulário de link: a lista de pastas como os campos de texto, e a dica da URL inteira", async (t) => {
  for (const conjunto of CONJUNTOS) {
    await t.test(JSON.stringify(conjunto), async (t) => {
      const p = await abrirNoManual(t, { arvore: ARVORE, guardado: guardadoDe(conjunto) });
      await p.page.locator(".px-acs .px-btn", { hasText: "+ link" }).click();
      const r = await p.page.evaluate(() => {
        const form = document.querySelector("#mn-modal form");
        const [url, titulo, lista] = ["url", "titulo", "pasta"].map((n) =>
          form.querySelector(`[name=${n}]`),
        );
        // The list leaves room on its right for its arrow.
        const aparencia = (el) => {
          const e = getComputedStyle(el);
          const { height } = el.getBoundingClientRect();
          return [height, e.backgroundColor, e.color, e.borderTopColor, e.borderRadius].concat([
            e.paddingTop,
            e.paddingBottom,
            e.paddingLeft,
          ]);
        };
        // The hint: the placeholder whole inside the field, or a line of its
        // own under it, which then describes the field as the placeholder did.
        const dica = window.t("f.url.dica");
        let inteira;
        if (url.placeholder) {
          url.value = url.placeholder;
          inteira = url.placeholder === dica && url.scrollWidth <= url.clientWidth;
          url.value = "";
        } else {
          const linha = [...form.querySelectorAll("*")].find((e) => e.textContent === dica);
          inteira =
            linha !== undefined &&
            linha.id !== "" &&
            url.getAttribute("aria-describedby") === linha.id &&
            linha.getBoundingClientRect().top >= url.getBoundingClientRect().bottom &&
            linha.scrollWidth <= linha.clientWidth &&
            linha.getClientRects().length === 1;
        }
        return { campo: aparencia(titulo), lista: aparencia(lista), inteira };
      });
      assert.deepEqual(r.lista, r.campo);
      assert.equal(r.inteira, true);
    });
  }
});

test("os blocos mostram o nome das pastas, e nenhum botão da fileira de ações fica sozinho numa linha", async (t) => {
  for (const conjunto of CONJUNTOS) {
    await t.test(JSON.stringify(conjunto), async (t) => {
      const p = await abrirNoManual(t, { arvore: ARVORE, guardado: guardadoDe(conjunto) });
      const r = await p.page.evaluate(() => ({
        cortados: [...document.querySelectorAll(".px-bl .px-nm")]
          .filter((n) => n.scrollWidth > n.clientWidth || n.scrollHeight > n.clientHeight)
          .map((n) => n.textContent),
        porLinha: Object.values(
          [...document.querySelectorAll(".px-acs .px-btn")].reduce((linhas, b) => {
            linhas[b.offsetTop] = (linhas[b.offsetTop] || 0) + 1;
            return linhas;
          }, {}),
        ),
        blocosPorLinha: new Set(
          [...document.querySelectorAll(".px-bl")].map((b) => b.getBoundingClientRect().top),
        ).size,
      }));
      assert.deepEqual(r.cortados, []);
      assert.ok(Math.min(...r.porLinha) >= 2, JSON.stringify(r.porLinha));
      // Four blocks, two to a row.
      assert.equal(r.blocosPorLinha, 2);
    });
  }
});

test("a nota do modo assistente ocupa a altura livre logo abaixo da linha de status", async (t) => {
  const p = await abrir(t, {
    padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
  });
  await p.principal();
  const pedir = async (r) => {
    await p.responder("pedir", { ok: r });
    await p.$("#pedido").fill("x" + Math.random());
    await p.page.keyboard.press("Enter");
  };
  // A list before it, emptied by the note.
  await pedir(resposta(saida.notas("Suas notas", [])));
  await pedir(resposta(saida.nota("Compras", "pão\n\nleite")));
  await p.page.waitForSelector("#nota:not([hidden])");
  const r = await p.page.evaluate(() => {
    const caixa = (id) => document.getElementById(id).getBoundingClientRect();
    const [status, nota, rodape] = [
      caixa("status"),
      caixa("nota"),
      document.querySelector("footer").getBoundingClientRect(),
    ];
    return { abaixoDoStatus: nota.top - status.bottom, acimaDoRodape: rodape.top - nota.bottom };
  });
  assert.deepEqual(r, { abaixoDoStatus: 0, acimaDoRodape: 0 });
});

test("a linha de status quebra um texto longo sem espaço dentro da janela", async (t) => {
  const p = await abrir(t, {
    padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
  });
  await p.principal();
  // A file name longer than the line, with nowhere to break it.
  const longo = "/opt/modelos/" + "quorvel_modelo_q4_k_m_".repeat(6) + ".gguf";
  await p.responder("pedir", { erro: `A IA local não iniciou: ${longo}` });
  await p.$("#pedido").fill("x");
  await p.page.keyboard.press("Enter");
  await p.page.waitForSelector("#status.erro");
  const r = await p.page.evaluate(() => {
    const status = document.getElementById("status");
    return {
      cabe: status.scrollWidth <= status.clientWidth,
      pagina: document.documentElement.scrollWidth <= innerWidth,
      linhas: Math.round(status.getBoundingClientRect().height) > 40,
    };
  });
  assert.deepEqual(r, { cabe: true, pagina: true, linhas: true });
});

test("uma nota não rola para o lado: só a palavra longa demais quebra, nas duas vistas da nota", async (t) => {
  const longo = "https://exemplo.org/" + "x".repeat(120);
  const conteudo = `Veja ${longo} e \`${"y".repeat(90)}\` antes de sábado.\n\n## Título ${"z".repeat(60)}\n- item ${longo}`;
  // Whether the note fits its width, and the ordinary words of its text that a line break split.
  const medir = (p, seletor) =>
    p.page.evaluate((seletor) => {
      const nota = document.querySelector(seletor);
      const faixa = document.createRange();
      const partidas = [];
      const textos = document.createTreeWalker(nota, NodeFilter.SHOW_TEXT);
      while (textos.nextNode())
        for (const m of textos.currentNode.data.matchAll(/\S+/g)) {
          if (m[0].length >= 30) continue;
          faixa.setStart(textos.currentNode, m.index);
          faixa.setEnd(textos.currentNode, m.index + m[0].length);
          if (new Set([...faixa.getClientRects()].map((q) => Math.round(q.top))).size > 1)
            partidas.push(m[0]);
        }
      return { cabe: nota.scrollWidth <= nota.clientWidth, partidas };
    }, seletor);

  const ia = await abrir(t, {
    padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
  });
  await ia.principal();
  await ia.responder("pedir", { ok: resposta(saida.nota("Compras", conteudo)) });
  await ia.$("#pedido").fill("compras");
  await ia.page.keyboard.press("Enter");
  await ia.page.waitForSelector("#nota:not([hidden])");
  assert.deepEqual(await medir(ia, "#nota"), { cabe: true, partidas: [] });

  const manual = await abrirNoManual(t, {
    arvore: ARVORE,
    padrao: {
      abrir_nota: { ok: resposta(saida.nota("Compras", conteudo, "https://q.exemplo/n/2")) },
    },
  });
  await manual.$('[data-chave="it:n2"]').click();
  await manual.page.waitForSelector("#mn-modal .mn-caixa.larga");
  assert.deepEqual(await medir(manual, "#mn-modal .mn-nota-corpo"), { cabe: true, partidas: [] });
});

test("um aviso de antes some quando a caixa da nota toma a janela; um aviso de dentro dela aparece", async (t) => {
  const nota = resposta(
    saida.nota("Lista de compras", "pão\n".repeat(60), "https://q.exemplo/n/2"),
  );
  const p = await abrirNoManual(t, {
    arvore: ARVORE,
    padrao: {
      abrir_nota: { ok: nota },
      pasta_excluir: { ok: null },
      abrir: { erro: "Não deu para abrir o navegador." },
    },
  });
  const aviso = () =>
    p.page.evaluate(() => {
      const toast = document.querySelector("#mn-toast");
      const [a, c] = [toast, document.querySelector("#mn-modal .mn-caixa")].map((e) =>
        e.getBoundingClientRect(),
      );
      return {
        texto: toast.textContent,
        mostrado: toast.classList.contains("visivel"),
        sobre: a.top < c.bottom && a.bottom > c.top,
      };
    });
  const perguntarExclusao = async (id) => {
    await p.$(`[data-chave="px:${id}"]`).click({ button: "right" });
    await p.page.locator(".px-ctx button", { hasText: "Excluir pasta" }).click();
    await p.page.waitForSelector("#mn-modal .mn-pergunta");
  };

  // A folder deleted; while its toast shows, a question opens beside it, then a note.
  await perguntarExclusao(1);
  await p.$("#mn-modal .mn-bt-perigo").click();
  await p.page.waitForFunction(
    () => document.querySelector("#mn-toast").textContent === "Pasta excluída",
  );
  await perguntarExclusao(2);
  assert.deepEqual(await aviso(), { texto: "Pasta excluída", mostrado: true, sobre: false });
  await p.page.keyboard.press("Escape");
  await p.$('[data-chave="it:n2"]').click();
  await p.page.waitForSelector("#mn-modal .mn-caixa.larga");
  assert.deepEqual(await aviso(), { texto: "Pasta excluída", mostrado: false, sobre: true });

  // What the box's own buttons report still shows.
  await p.$("#mn-modal .mn-bt >> text=Site").click();
  await p.page.waitForFunction(() =>
    document.querySelector("#mn-toast").classList.contains("visivel"),
  );
  assert.deepEqual(await aviso(), {
    texto: "Não deu para abrir o navegador.",
    mostrado: true,
    sobre: true,
  });
});

// Every control that the keyboard reaches on a screen, as a picture of it
// and its surroundings, resting and focused from the keyboard: the two differ.
async function focoInvisivel(p) {
  await p.page.mouse.move(1, 1);
  const alvos = await p.page.evaluate(() => {
    const vistos = [
      ...document.querySelectorAll("button, input, select, textarea, a[href], [tabindex]"),
    ].filter((e) => {
      const r = e.getBoundingClientRect();
      return (
        !e.disabled && r.width > 0 && r.top >= 3 && r.bottom <= innerHeight - 3 && e.tabIndex >= 0
      );
    });
    vistos.forEach((e, i) => e.setAttribute("data-alvo-foco", i));
    return vistos.length;
  });
  const sem = [];
  for (let i = 0; i < alvos; i++) {
    const alvo = p.$(`[data-alvo-foco="${i}"]`);
    const caixa = await alvo.boundingBox();
    const clip = {
      x: Math.max(0, caixa.x - 3),
      y: caixa.y - 3,
      width: caixa.width + 6,
      height: caixa.height + 6,
    };
    const foto = () => p.page.screenshot({ clip, animations: "disabled", caret: "hide" });
    await p.page.evaluate(() => document.activeElement && document.activeElement.blur());
    const repouso = await foto();
    // A key press first: the focus that follows is the keyboard's.
    await p.page.keyboard.press("Shift");
    const focou = await alvo.evaluate((e) => {
      e.focus({ preventScroll: true });
      return document.activeElement === e;
    });
    if (focou && repouso.equals(await foto()))
      sem.push(
        await alvo.evaluate(
          (e) =>
            `${e.className || e.tagName} ${e.getAttribute("aria-pressed") === "true" ? "(pressionado) " : ""}${e.textContent.trim().slice(0, 16)}`,
        ),
      );
  }
  return sem;
}

test("o foco do teclado sempre aparece, também nos botões pressionados", async (t) => {
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const guardado = { "quorvel.visual": visual };
      const pacotes = [resumoPacote("ana.um", { links: 1 })];
      const p = await abrirNoManual(t, {
        arvore: ARVORE,
        guardado,
        padrao: {
          pacotes: { ok: pacotes },
          pacote: {
            ok: { ...pacotes[0], favoritos: [{ titulo: "A", url: "https://a.b/", pasta: null }] },
          },
        },
      });
      await p.emitir("atualizacao", atualizacao({ nova: "0.3.0" }));
      assert.deepEqual(await focoInvisivel(p), [], "pastas em blocos");
      await p.$("[data-aba=pacotes]").click();
      await p.$('[data-chave="pk:ana.um"]').click();
      await p.page.waitForSelector(".mn-link-a");
      await p.$("#mn-gerenciar").click();
      assert.deepEqual(await focoInvisivel(p), [], "pacotes");
    });
  }
});

// The window shows the page at this zoom: one CSS pixel is less than one of
// the screen's, and marks a pixel apart may merge.
const ZOOM_DA_JANELA = 0.85;

// The pixels of a PNG picture, row by row, as [r, g, b] from 0 to 255: the
// picture is read by a blank page of the same browser, outside the page's
// policy.
async function pixels(p, png) {
  const folha = await p.page.context().newPage();
  try {
    return await folha.evaluate(async (base64) => {
      const img = new Image();
      img.src = "data:image/png;base64," + base64;
      await img.decode();
      const tela = new OffscreenCanvas(img.width, img.height);
      const ctx = tela.getContext("2d");
      ctx.drawImage(img, 0, 0);
      const dados = ctx.getImageData(0, 0, img.width, img.height).data;
      return Array.from({ length: img.height }, (_, y) =>
        Array.from({ length: img.width }, (_, x) => {
          const k = 4 * (y * img.width + x);
          return [dados[k], dados[k + 1], dados[k + 2]];
        }),
      );
    }, png.toString("base64"));
  } finally {
    await folha.close();
  }
}

// How many marks stand apart along the row of the picture with the most ink.
// Between two marks the row falls back to near the ground, the colour that
// most pixels have: within a quarter of the distance of the farthest ink.
function marcasNaLinha(linhas) {
  const vezes = new Map();
  for (const c of linhas.flat()) vezes.set(String(c), (vezes.get(String(c)) ?? 0) + 1);
  const chao = [...vezes]
    .reduce((a, b) => (b[1] > a[1] ? b : a))[0]
    .split(",")
    .map(Number);
  const distancia = (c) => Math.max(...c.map((v, k) => Math.abs(v - chao[k])));
  const tinta = linhas.map((linha) => linha.map(distancia));
  const soma = (l) => l.reduce((a, b) => a + b, 0);
  const linha = tinta.reduce((a, b) => (soma(b) > soma(a) ? b : a));
  const limiar = Math.max(...linha) / 4;
  return linha.filter((v, x) => v > limiar && !(linha[x - 1] > limiar)).length;
}

test('o "⋯" de mais opções mostra três pontos separados no zoom da janela, nos dois conjuntos', async (t) => {
  for (const visual of ["matrix", "claro"]) {
    await t.test(visual, async (t) => {
      const p = await abrirNoManual(t, { arvore: ARVORE, guardado: { "quorvel.visual": visual } });
      await p.page.evaluate((z) => (document.documentElement.style.zoom = z), ZOOM_DA_JANELA);
      const botao = p.page.locator(".px-acs .px-btn", { hasText: "⋯" });
      // Its middle only: the ground and the dots, not the rounded border.
      const caixa = await botao.boundingBox();
      const clip = {
        x: caixa.x + caixa.width / 2 - 8,
        y: caixa.y + 3,
        width: 16,
        height: caixa.height - 6,
      };
      const foto = await p.page.screenshot({ clip, animations: "disabled" });
      assert.equal(marcasNaLinha(await pixels(p, foto)), 3);
    });
  }
});
