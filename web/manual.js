// The manual mode: its state, the element and icon builders, the search
// words, the reload of the account's data, the keyboard, the folder view
// (blocks and tree), the dialog box and the toast. Everything stays inside
// this script's scope; `app.js` drives the mode through the one object
// `Manual` published at the end.
(() => {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const invoke = (...args) => window.shell.invoke(...args);
  const direitos = () => window.pode || {};
  // A rejection of the native side is one text; anything else is shown as text too.
  const texto = (erro) => (typeof erro === "string" ? erro : String(erro));

  // ---------------------------------------------------------------- state

  let visivel = false; // the mode is on screen
  let carregado = false; // a folder load succeeded since the start or the last reset
  let carregando = false; // a reload runs
  let vista = "pastas"; // "pastas" or "pacotes"
  let pastas = []; // folder choices of the link forms
  let pastasNotas = []; // folder choices of the note forms
  let pacotes = null; // the account's own packages; null while not loaded
  const pacotesAbertos = new Map(); // identifier → opened package, or "carregando"
  let gerenciar = false; // the packages view shows its delete buttons
  let busca = ""; // the search field's trimmed value as of its last change
  let dialogo = null; // {cancelar, voltar, chave} of the open dialog box
  let trabalhando = false; // a write runs; writes go one at a time
  let abrirDepois = null; // {pastaNova} to show after the next reload
  let tempoToast = null;

  let arv = null; // the last tree read, with its indexes
  let dentro = []; // folder ids from the top level down to the open folder
  const fechadas = lerFechadas(); // folded folders of the tree
  let menuAberto = null; // the open context menu

  // ---------------------------------------------------------------- builders

  // Text from people goes in only as text nodes and attribute values. A child
  // 0 is a count and shows; a string "false" is an attribute value and stays.
  function h(tag, props, ...filhos) {
    const el = document.createElement(tag);
    for (const [nome, valor] of Object.entries(props || {})) {
      if (valor === undefined || valor === null || valor === false) continue;
      if (nome === "text") el.textContent = String(valor);
      else if (nome === "class") el.className = valor;
      else if (nome.startsWith("on")) el.addEventListener(nome.slice(2), valor);
      else el.setAttribute(nome, valor === true ? "" : String(valor));
    }
    for (const filho of filhos.flat()) {
      if (filho === undefined || filho === null || filho === false || filho === "") continue;
      el.append(typeof filho === "object" ? filho : String(filho));
    }
    return el;
  }

  const SVG = "http://www.w3.org/2000/svg";

  function svg(caixa, classe, partes) {
    const el = document.createElementNS(SVG, "svg");
    el.setAttribute("viewBox", caixa);
    el.setAttribute("aria-hidden", "true");
    el.setAttribute("class", classe);
    for (const [tag, atributos, conteudo] of partes) {
      const parte = document.createElementNS(SVG, tag);
      for (const [nome, valor] of Object.entries(atributos)) parte.setAttribute(nome, String(valor));
      if (conteudo !== undefined) parte.textContent = conteudo;
      el.append(parte);
    }
    return el;
  }

  const linha = (d) => () => svg("0 0 24 24", "ic", [["path", { d }]]);

  const icone = {
    pasta: () =>
      svg("0 0 32 26", "ic-pasta", [
        ["path", { class: "ic-tras", d: "M2 4.5A1.5 1.5 0 013.5 3h8l2.5 2.5h14.5A1.5 1.5 0 0130 7v15.5a1.5 1.5 0 01-1.5 1.5h-25A1.5 1.5 0 012 22.5z" }],
        ["rect", { class: "ic-papel", x: 6, y: 6.5, width: 20, height: 14, rx: 1.2 }],
        ["path", { class: "ic-frente", d: "M2 11a1.5 1.5 0 011.5-1.5h25A1.5 1.5 0 0130 11v11.5a1.5 1.5 0 01-1.5 1.5h-25A1.5 1.5 0 012 22.5z" }],
      ]),
    seta: linha("M19 9l-7 7-7-7"),
    lixo: linha("M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6"),
    mais: linha("M12 5v14M5 12h14"),
    folha: linha("M7 3h7l5 5v13H7z M14 3v5h5"),
    pastas: linha("M3 7a2 2 0 012-2h4l2 2h8a2 2 0 012 2v8a2 2 0 01-2 2H5a2 2 0 01-2-2V7z"),
    nota: linha("M9 3h6v3H9z M9 4.5H6v16h12v-16h-3 M9 11h6 M9 15h4"),
    imagem: () =>
      svg("0 0 24 24", "ic", [
        ["rect", { x: 3, y: 4, width: 18, height: 16, rx: 2 }],
        ["circle", { cx: 8.5, cy: 9.5, r: 1.6 }],
        ["path", { d: "M21 16l-5-5-8 8" }],
      ]),
  };

  function botaoIcone(nome, dica, fn, perigo) {
    return h(
      "button",
      { type: "button", class: perigo ? "mn-ic perigo" : "mn-ic", title: dica, "aria-label": dica, onclick: fn },
      icone[nome](),
    );
  }

  // ---------------------------------------------------------------- search words and sizes

  const norm = (s) =>
    String(s ?? "")
      .normalize("NFD")
      .replace(/\p{M}/gu, "")
      .toLowerCase();
  const palavras = () => norm(busca).split(/\s+/).filter(Boolean);
  function bate(textoAlvo, ps) {
    const n = norm(textoAlvo);
    return ps.every((p) => n.includes(p));
  }

  const MIB = 1048576;

  function tamanho(bytes) {
    const b = Number(bytes) || 0;
    if (b < MIB) return Math.max(1, Math.round(b / 1024)) + " KB";
    return String(Math.round((b * 10) / MIB) / 10).replace(".", t("decimal")) + " MB";
  }

  function dataTexto(d) {
    const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(typeof d === "string" ? d : "");
    if (!m) return "";
    const [, ano, mes, dia] = m;
    return document.documentElement.lang === "en" ? `${mes}/${dia}/${ano}` : `${dia}/${mes}/${ano}`;
  }

  // ---------------------------------------------------------------- reload

  async function recarregar() {
    if (!visivel || carregando) return;
    carregando = true;
    try {
      if (vista === "pastas" || arv !== null) await recarregarArvore();
      else pastas = (await invoke("carregar_tudo")).pastas;
      carregado = true;
      if (vista === "pacotes" || pacotes !== null) {
        const antes = pacotes || [];
        const novos = direitos().pode_pacotes ? await invoke("pacotes") : [];
        pacotes = novos;
        const ficam = new Set(novos.map((p) => p.identificador));
        for (const p of antes) if (!ficam.has(p.identificador)) pacotesAbertos.delete(p.identificador);
      }
      if (abrirDepois) {
        if (pastaPor(abrirDepois.pastaNova)) dentro = ids(caminhoDe(abrirDepois.pastaNova));
        abrirDepois = null;
      }
    } catch (erro) {
      avisar(texto(erro), true);
    } finally {
      carregando = false;
      desenhar();
    }
  }

  // ---------------------------------------------------------------- the tree

  const ORDEM_T = { link: 0, nota: 1, pdf: 2, img: 3 };
  const colacao = new Intl.Collator("pt", { numeric: true, sensitivity: "base" });
  const porNome = (a, b) => colacao.compare(String(a.nome ?? ""), String(b.nome ?? ""));
  const paiDe = (p) => p.pai ?? null;
  const ids = (lista) => lista.map((p) => p.id);

  // The reply with its indexes: folders by id, children by parent, items by
  // folder, each list sorted once per read. Items of other kinds are not shown.
  function indexar(resposta) {
    const r = resposta && typeof resposta === "object" ? resposta : {};
    const lista = Array.isArray(r.pastas) ? r.pastas.filter((p) => p && typeof p === "object") : [];
    const itens = Array.isArray(r.itens)
      ? r.itens.filter((i) => i && Object.prototype.hasOwnProperty.call(ORDEM_T, i.t))
      : [];
    const porId = new Map(lista.map((p) => [p.id, p]));
    const filhasDe = new Map();
    for (const p of lista) {
      const pai = paiDe(p);
      if (!filhasDe.has(pai)) filhasDe.set(pai, []);
      filhasDe.get(pai).push(p);
    }
    for (const l of filhasDe.values()) l.sort(porNome);
    const itensDePasta = new Map();
    for (const i of itens) {
      const pasta = i.pasta ?? null;
      if (!itensDePasta.has(pasta)) itensDePasta.set(pasta, []);
      itensDePasta.get(pasta).push(i);
    }
    for (const l of itensDePasta.values()) l.sort((a, b) => ORDEM_T[a.t] - ORDEM_T[b.t] || porNome(a, b));
    return { ...r, pastas: lista, itens, porId, filhasDe, itensDePasta };
  }

  async function recarregarArvore() {
    arv = indexar(await invoke("arvore"));
    pastas = arv.pastas.map((p) => ({ id: p.id, nome: nomeCaminho(p.id), links: 0 })).sort(porNome);
    pastasNotas = pastas;
    const restantes = dentro.filter((id) => pastaPor(id));
    dentro = restantes.length ? ids(caminhoDe(restantes.at(-1))) : [];
  }

  const pastaPor = (id) => (arv && id !== null && id !== undefined ? arv.porId.get(id) : undefined);
  const filhas = (id) => (arv && arv.filhasDe.get(id ?? null)) || [];
  const itensDe = (id) => (arv && arv.itensDePasta.get(id ?? null)) || [];
  const atualP = () => (dentro.length ? dentro.at(-1) : null);
  const numero = (idItem) => Number(String(idItem).slice(1));
  const tipoServidor = (item) => (item.t === "link" ? "link" : item.t === "nota" ? "nota" : "arquivo");
  const maxNiveis = () => (arv && Number.isInteger(arv.max_niveis) ? arv.max_niveis : 3);

  // Up the parents, at most 20 steps and never twice through one folder, so
  // parents that form a loop end the walk.
  function caminhoDe(id) {
    const caminho = [];
    const vistos = new Set();
    for (let p = pastaPor(id); p && !vistos.has(p.id) && caminho.length < 20; p = pastaPor(paiDe(p))) {
      vistos.add(p.id);
      caminho.unshift(p);
    }
    return caminho;
  }

  const nivelDe = (id) => caminhoDe(id).length;

  function descendentes(id) {
    const achados = new Set([id]);
    const fila = [id];
    while (fila.length)
      for (const f of filhas(fila.pop()))
        if (!achados.has(f.id)) {
          achados.add(f.id);
          fila.push(f.id);
        }
    return achados;
  }

  const itensAbaixo = (id) => [...descendentes(id)].flatMap((d) => itensDe(d));
  const totalDe = (id) => itensAbaixo(id).length;
  const nomeCaminho = (id) =>
    id === null || id === undefined
      ? t("sem.pasta")
      : caminhoDe(id)
          .map((p) => p.nome)
          .join(" / ");

  function dominio(url) {
    try {
      return new URL(url).hostname.replace(/^www\./, "");
    } catch {
      return String(url ?? "");
    }
  }

  const modoArvore = () => document.documentElement.getAttribute("data-modo") === "arvore";

  function lerFechadas() {
    try {
      const lidas = JSON.parse(localStorage.getItem("quorvel.arvore_fechadas"));
      return new Set(Array.isArray(lidas) ? lidas : []);
    } catch {
      return new Set();
    }
  }

  function dobrar(id) {
    if (!fechadas.delete(id)) fechadas.add(id);
    try {
      localStorage.setItem("quorvel.arvore_fechadas", JSON.stringify([...fechadas]));
    } catch {
      // the folds then last as long as the page
    }
    desenhar();
  }

  // ---------------------------------------------------------------- redraw

  function desenhar() {
    if (!visivel) return;
    const corpo = $("mn-corpo");
    const focado = document.activeElement;
    const chave = focado && corpo.contains(focado) ? focado.getAttribute("data-chave") : null;
    const rolagem = corpo.scrollTop;
    const partes = !carregado ? [resumo(t("carregando"))] : vista === "pastas" ? vistaPastas() : vistaPacotes();
    corpo.replaceChildren(...partes.flat().filter(Boolean));
    corpo.scrollTop = rolagem;
    if (chave !== null) porChave(chave)?.focus({ preventScroll: true });

    $("mn-gerenciar").classList.toggle("ativo", gerenciar);
    document.querySelector(".mn-acoes").hidden = vista === "pastas";
    $("mn-pastas").hidden = true;
    $("mn-pastas").disabled = true;
    $("mn-novo").disabled = false;
    $("mn-novo").title = t("pk.novo");
    for (const aba of document.querySelectorAll("[data-aba]"))
      aba.classList.toggle("ativa", visivel && aba.getAttribute("data-aba") === vista);
  }

  const porChave = (chave) =>
    [...$("mn-corpo").querySelectorAll("[data-chave]")].find((el) => el.getAttribute("data-chave") === chave);
  const resumo = (textoResumo) => h("p", { class: "mn-resumo", text: textoResumo });

  // The packages view is drawn by its own functions; until then it shows its loading line.
  const vistaPacotes = () => (pacotes === null ? [resumo(t("carregando"))] : []);

  // ---------------------------------------------------------------- folder view

  function entrarEm(id) {
    fecharMenu();
    dentro = id === null ? [] : ids(caminhoDe(id));
    $("pedido").value = "";
    busca = "";
    $("mn-corpo").scrollTop = 0;
    desenhar();
    $("mn-corpo").querySelector(".nav")?.focus({ preventScroll: true });
  }

  function subir() {
    if (dentro.length) entrarEm(dentro.length > 1 ? dentro.at(-2) : null);
  }

  function vistaPastas() {
    if (!arv) return [resumo(t("carregando"))];
    const ps = palavras();
    if (ps.length) return vistaBusca(ps);
    const atual = atualP();
    const subs = filhas(atual);
    const its = itensDe(atual);
    const partes = [cabecalho(atual), botoesTopo(atual)];
    if (atual === null) partes.push(h("p", { class: "px-dica", text: t("px.dica") }));
    if (modoArvore()) partes.push(arvoreDe(atual));
    else {
      if (subs.length > 0) partes.push(h("div", { class: "px-grade" }, subs.map(blocoPasta)));
      if (its.length > 0) {
        if (atual === null) partes.push(h("p", { class: "px-rot", text: t("sem.pasta") }));
        partes.push(h("div", { class: "px-itens" }, its.map((i) => linhaItem(i, false))));
      }
    }
    if (subs.length === 0 && its.length === 0)
      partes.push(resumo(t(atual === null ? "px.vazio" : "px.pasta.vazia")));
    if (atual === null && arv.limite)
      partes.push(h("p", { class: "px-uso", text: t("px.uso", { a: tamanho(arv.uso || 0), b: tamanho(arv.limite) }) }));
    return partes;
  }

  function vistaBusca(ps) {
    const achadas = arv.pastas.filter((p) => bate(p.nome, ps));
    const itens = arv.itens.filter((i) => bate(String(i.nome ?? "") + " " + String(i.url ?? ""), ps));
    const partes = [
      h(
        "div",
        { class: "px-cab" },
        h("h2", { class: "px-h1", text: t("px.busca") }),
        h("span", { class: "px-meta", text: t("px.busca.em", { q: busca }) }),
      ),
    ];
    if (achadas.length > 0)
      partes.push(
        h(
          "div",
          { class: "px-achou" },
          achadas.map((p) =>
            h("button", {
              type: "button",
              class: "px-btn nav",
              "data-chave": "bp:" + p.id,
              "data-px-pasta": p.id,
              text: nomeCaminho(p.id),
              onclick: () => entrarEm(p.id),
            }),
          ),
        ),
      );
    if (itens.length > 0) partes.push(h("div", { class: "px-itens" }, itens.map((i) => linhaItem(i, true))));
    if (achadas.length === 0 && itens.length === 0) partes.push(resumo(t("busca.nada", { q: busca })));
    return partes;
  }

  function cabecalho(atual) {
    if (atual === null)
      return h(
        "div",
        { class: "px-cab" },
        h("h2", { class: "px-h1", text: t("aba.pastas") }),
        h("span", {
          class: "px-meta",
          text: contar(arv.pastas.length, "pasta", "pastas") + " · " + contar(arv.itens.length, "item", "itens"),
        }),
      );
    const caminho = caminhoDe(atual);
    const aqui = caminho.at(-1);
    const pai = caminho.length > 1 ? caminho.at(-2).id : null;
    return h(
      "div",
      { class: "px-cab" },
      h("button", {
        type: "button",
        class: "px-voltar nav",
        "data-chave": "voltar",
        title: t("px.voltar"),
        "aria-label": t("px.voltar"),
        text: "‹",
        onclick: () => entrarEm(pai),
      }),
      h(
        "div",
        { class: "px-trilha" },
        h("button", { type: "button", class: "px-tr", text: t("aba.pastas"), onclick: () => entrarEm(null) }),
        caminho
          .slice(0, -1)
          .map((p) => [
            h("span", { class: "px-sep", text: "/" }),
            h("button", { type: "button", class: "px-tr", text: p.nome, onclick: () => entrarEm(p.id) }),
          ])
          .flat(),
        h("span", { class: "px-sep", text: "/" }),
        h("span", { class: "px-aqui", "data-px-pasta": aqui.id, text: aqui.nome }),
      ),
      h("span", { class: "px-meta", text: contar(totalDe(atual), "item", "itens") }),
    );
  }

  function botoesTopo(atual) {
    const pode = direitos();
    const botao = (chave, fn) => h("button", { type: "button", class: "px-btn", text: t(chave), onclick: fn });
    return h(
      "div",
      { class: "px-acs" },
      pode.pode_escrever &&
        (atual === null || nivelDe(atual) < maxNiveis()) &&
        botao("b.pasta", () => formPastaNova(atual)),
      pode.pode_escrever && botao("b.link", () => formNovo(atual)),
      pode.pode_notas && [botao("b.nota", () => formNovaNota(atual)), botao("b.arquivo", () => enviarPdf(atual))],
      h("button", {
        type: "button",
        class: "px-btn",
        text: "⋯",
        title: t("px.mais.opcoes"),
        "aria-label": t("px.mais.opcoes"),
        onclick: (e) => {
          const r = e.currentTarget.getBoundingClientRect();
          menuFundo(r.left, r.bottom + 2);
        },
      }),
    );
  }

  const noMais = (e) => e.target instanceof Element && e.target.closest(".px-mais") !== null;

  // The options button of a block or row; its click is never the row's.
  function botaoMais(nome, abrirMenu) {
    return h("button", {
      type: "button",
      class: "px-mais",
      text: "⋯",
      title: t("px.opcoes"),
      "aria-label": t("px.opcoes.de", { nome }),
      onclick: (e) => {
        e.stopPropagation();
        const r = e.currentTarget.getBoundingClientRect();
        abrirMenu(r.left, r.bottom + 2);
      },
    });
  }

  const TIPOS_CHIP = [
    ["link", "link", "links"],
    ["nota", "nota", "notas"],
    ["pdf", "pdf.um", "pdf.varios"],
    ["img", "imagem", "imagens"],
  ];

  // What every focusable element of a folder carries, in the blocks and the tree.
  const atributosPasta = (p, classe, prefixo, papel) => ({
    class: classe,
    tabindex: 0,
    role: papel,
    "data-chave": prefixo + p.id,
    "data-px-pasta": p.id,
    title: nomeCaminho(p.id),
  });

  function blocoPasta(p) {
    const subs = filhas(p.id);
    const abaixo = itensAbaixo(p.id);
    const chips = TIPOS_CHIP.map(([tipo, um, varios]) => [tipo, abaixo.filter((i) => i.t === tipo).length, um, varios])
      .filter(([, n]) => n > 0)
      .map(([tipo, n, um, varios]) => h("span", { class: "px-ch px-" + tipo, text: contar(n, um, varios) }));
    return h(
      "div",
      { ...atributosPasta(p, "px-bl nav", "px:", "button"), onclick: (e) => noMais(e) || entrarEm(p.id) },
      h(
        "div",
        { class: "px-bl-t" },
        icone.pastas(),
        h("span", { class: "px-nm", text: p.nome }),
        h("span", { class: "px-qt" }, abaixo.length),
        botaoMais(p.nome, (x, y) => menuPasta(p, x, y)),
      ),
      subs.length > 0 &&
        h(
          "div",
          { class: "px-subs" },
          subs.slice(0, 2).map((s) => h("span", { text: s.nome })),
          subs.length > 2 && h("span", { text: "+" + (subs.length - 2) }),
        ),
      h("div", { class: "px-chs" }, chips.length > 0 ? chips : h("span", { class: "px-ch", text: t("vazia.curta") })),
    );
  }

  function metaDe(i) {
    if (i.t === "link") return dominio(i.url);
    if (i.t === "nota") return dataTexto(i.d);
    const data = dataTexto(i.d);
    return tamanho(i.tam || 0) + (data ? " · " + data : "");
  }

  // What every row of an item carries, in the blocks listing, the search and the tree.
  const atributosItem = (i, classe) => ({
    class: classe,
    tabindex: 0,
    "data-chave": "it:" + i.id,
    "data-px-item": i.id,
    "data-url": i.t === "link" ? i.url : null,
    title: i.t === "link" ? i.url : i.nome,
    onclick: (e) => noMais(e) || abrirItem(i),
  });

  function miniatura(i) {
    const classe = "px-th px-th-" + i.t;
    if (i.t === "link") return h("span", { class: classe, text: ([...dominio(i.url)][0] || "?").toUpperCase() });
    if (i.t === "pdf") return h("span", { class: classe, text: "PDF" });
    return h("span", { class: classe }, icone[i.t === "nota" ? "nota" : "imagem"]());
  }

  function linhaItem(i, comCaminho) {
    return h(
      "div",
      { ...atributosItem(i, "px-it nav"), role: "button" },
      miniatura(i),
      h(
        "span",
        { class: "px-tx" },
        h("span", { class: "px-nm", text: i.nome }),
        h("span", { class: "px-mt", text: (comCaminho ? nomeCaminho(i.pasta ?? null) + " · " : "") + metaDe(i) }),
      ),
      botaoMais(i.nome, (x, y) => menuItem(i, x, y)),
    );
  }

  // The tree as flat rows, walking from the root; a folder is walked once at
  // most, so parents that form a loop cannot make the walk run away.
  function arvoreDe(raiz) {
    const linhas = [];
    const vistos = new Set([raiz]);
    const andar = (id, guia) => {
      const subs = filhas(id).filter((p) => !vistos.has(p.id));
      for (const p of subs) vistos.add(p.id);
      const filhos = [...subs.map((p) => ({ p })), ...itensDe(id).map((i) => ({ i }))];
      filhos.forEach((f, k) => {
        const ultimo = k === filhos.length - 1;
        const ramo = guia + (ultimo ? "└─ " : "├─ ");
        if (f.i) return linhas.push(linhaItemArvore(f.i, ramo));
        const vazia = filhas(f.p.id).every((s) => vistos.has(s.id)) && itensDe(f.p.id).length === 0;
        const dobrada = !vazia && fechadas.has(f.p.id);
        linhas.push(linhaPastaArvore(f.p, ramo, vazia, dobrada));
        if (!vazia && !dobrada) andar(f.p.id, guia + (ultimo ? "   " : "│  "));
      });
    };
    andar(raiz, "");
    if (!linhas.length) return [];
    const [nPastas, nItens] =
      raiz === null ? [arv.pastas.length, arv.itens.length] : [descendentes(raiz).size - 1, totalDe(raiz)];
    return [
      h("div", { class: "px-arvore", role: "tree" }, linhas),
      h("p", { class: "px-ar-fim", text: contar(nPastas, "pasta", "pastas") + ", " + contar(nItens, "item", "itens") }),
    ];
  }

  const ramoEMarca = (ramo, marca) => [
    h("span", { class: "px-ar-g", "aria-hidden": "true", text: ramo }),
    h("span", { class: "px-ar-c", "aria-hidden": "true", text: marca }),
  ];

  function linhaPastaArvore(p, ramo, vazia, dobrada) {
    const total = totalDe(p.id);
    return h(
      "div",
      {
        ...atributosPasta(p, "px-ar px-ar-p nav", "pa:", "treeitem"),
        "aria-expanded": vazia ? null : String(!dobrada),
        onclick: (e) => noMais(e) || (vazia ? entrarEm(p.id) : dobrar(p.id)),
        ondblclick: (e) => noMais(e) || entrarEm(p.id),
      },
      ramoEMarca(ramo, vazia ? "" : dobrada ? "▸" : "▾"),
      icone.pastas(),
      h("span", { class: "px-nm", text: p.nome }),
      h("span", { class: "px-qt", text: total > 0 ? String(total) : "" }),
      botaoMais(p.nome, (x, y) => menuPasta(p, x, y)),
    );
  }

  function linhaItemArvore(i, ramo) {
    const marca =
      i.t === "nota"
        ? icone.nota()
        : i.t === "img"
          ? icone.imagem()
          : h("span", { text: i.t === "pdf" ? "PDF" : "↗" });
    return h(
      "div",
      { ...atributosItem(i, "px-ar px-ar-i px-" + i.t + " nav"), role: "treeitem" },
      h("span", { class: "px-ar-g", "aria-hidden": "true", text: ramo }),
      h("span", { class: "px-ar-ic" }, marca),
      h("span", { class: "px-nm", text: i.nome }),
      h("span", { class: "px-mt", text: metaDe(i) }),
      botaoMais(i.nome, (x, y) => menuItem(i, x, y)),
    );
  }

  // ---------------------------------------------------------------- opening items

  function abrirItem(i) {
    if (i.t === "link") {
      if (/^https?:\/\//i.test(String(i.url ?? ""))) abrirLink(i.url);
      else avisar(t("px.so.http"), true);
    } else if (i.t === "nota") verNotaPx(i);
    else abrirPdf(i);
  }

  async function abrirLink(url) {
    try {
      await invoke("abrir", { url });
      await invoke("esconder");
    } catch (erro) {
      avisar(texto(erro), true);
    }
  }

  async function verNotaPx(i) {
    let saida;
    try {
      saida = (await invoke("abrir_nota", { id: numero(i.id) })).saida;
    } catch (erro) {
      avisar(texto(erro), true);
      return;
    }
    const pode = direitos();
    const botao = (classe, chave, fn, dica) =>
      h("button", { type: "button", class: classe, text: t(chave), title: dica, onclick: fn });
    abrirCaixa(
      String(saida.titulo ?? ""),
      [
        h("div", { class: "nota mn-nota-corpo" }, window.markdown(String(saida.conteudo ?? ""))),
        h(
          "div",
          { class: "mn-botoes" },
          saida.link && botao("mn-bt", "site", () => abrirLink(saida.link), t("abrir.site")),
          pode.pode_notas && [
            botao("mn-bt mn-bt-perigo", "excluir", () => {
              fecharCaixa();
              excluirItem(i);
            }),
            botao("mn-bt mn-bt-cheio", "editar", () => formEditarNota(numero(i.id), saida)),
          ],
        ),
      ],
      { larga: true },
    );
  }

  async function abrirPdf(i) {
    avisar(t("pdf.abrindo", { nome: i.nome }));
    try {
      await invoke("abrir_pdf_nota", { id: numero(i.id), nome: String(i.nome ?? "") });
    } catch (erro) {
      avisar(texto(erro), true);
    }
  }

  // ---------------------------------------------------------------- upload

  const LIMITE_ARQUIVO = 10 * MIB;

  function enviarPdf(pasta) {
    const entrada = h("input", {
      type: "file",
      class: "mn-escondido",
      accept: "application/pdf,.pdf,image/jpeg,image/png,image/webp,image/gif",
      onchange: () => enviarEscolhido(entrada, pasta),
    });
    document.body.append(entrada);
    entrada.click();
  }

  async function enviarEscolhido(entrada, pasta) {
    const arquivo = entrada.files && entrada.files[0];
    entrada.remove();
    if (!arquivo) return;
    if (arquivo.size > LIMITE_ARQUIVO) return avisar(t("pdf.grande"), true);
    // A file chosen while another write runs is not sent, and the person hears so.
    if (trabalhando) return avisar(t("pdf.ocupado"), true);
    trabalhando = true;
    avisar(t("pdf.enviando", { nome: arquivo.name }));
    try {
      const bytes = new Uint8Array(await arquivo.arrayBuffer());
      await invoke("enviar_pdf_nota", bytes, {
        headers: { "x-nome": encodeURIComponent(arquivo.name), "x-pasta": pasta === null ? "" : String(pasta) },
      });
    } catch (erro) {
      avisar(texto(erro), true);
      return;
    } finally {
      trabalhando = false;
    }
    avisar(t("pdf.enviado", { nome: arquivo.name }));
    await recarregar();
  }

  // ---------------------------------------------------------------- menus and forms

  // The context menus, the folder and item actions and the forms are drawn by
  // their own functions; until they exist these entry points do nothing.
  function fecharMenu() {
    if (menuAberto) menuAberto.remove();
    menuAberto = null;
  }
  function menuPasta() {}
  function menuItem() {}
  function menuFundo() {}
  function formPastaNova() {}
  function formNovo() {}
  function formNovaNota() {}
  function formEditarNota() {}
  function formPacoteCompleto() {}
  function excluirItem() {}

  // ---------------------------------------------------------------- dialog box and toast

  function abrirCaixa(titulo, conteudo, opcoes = {}) {
    const voltar = document.activeElement;
    const host = $("mn-modal");
    const caixa = h(
      "div",
      { class: opcoes.larga ? "mn-caixa larga" : "mn-caixa", role: "dialog", "aria-label": titulo },
      h(
        "div",
        { class: "mn-caixa-topo" },
        h("span", { class: "mn-caixa-t", text: titulo }),
        h("button", {
          type: "button",
          class: "mn-x",
          text: "×",
          title: t("fechar"),
          "aria-label": t("fechar"),
          onclick: () => dialogo && dialogo.cancelar(),
        }),
      ),
      conteudo,
    );
    host.replaceChildren(caixa);
    host.hidden = false;
    // The row that opened the box may be redrawn meanwhile: its key finds it again.
    const chave = voltar && $("mn-corpo").contains(voltar) ? voltar.getAttribute("data-chave") : null;
    dialogo = { cancelar: fecharCaixa, voltar, chave };
    // With no field and no button (a note shown without rights or link), the close button.
    (
      caixa.querySelector("input:not([type=hidden]), textarea, select") ||
      caixa.querySelector(".mn-bt") ||
      caixa.querySelector(".mn-x")
    ).focus();
  }

  function fecharCaixa() {
    const host = $("mn-modal");
    host.hidden = true;
    host.replaceChildren();
    const antes = dialogo;
    dialogo = null;
    let alvo = antes && antes.voltar;
    if (!alvo || !alvo.isConnected || alvo === document.body)
      alvo = (antes && antes.chave !== null && porChave(antes.chave)) || $("pedido");
    alvo.focus({ preventScroll: true });
  }

  function avisar(mensagem, erro = false) {
    const toast = $("mn-toast");
    toast.textContent = mensagem;
    toast.className = erro ? "mn-toast visivel erro" : "mn-toast visivel";
    clearTimeout(tempoToast);
    tempoToast = setTimeout(
      () => {
        toast.className = "mn-toast";
        tempoToast = null;
      },
      erro ? 6000 : 3000,
    );
  }

  // ---------------------------------------------------------------- keyboard

  function aoDigitar() {
    if (!visivel) return;
    busca = $("pedido").value.trim();
    $("mn-corpo").scrollTop = 0;
    desenhar();
  }

  const navegaveis = () =>
    [...$("mn-corpo").querySelectorAll(".nav")].filter((el) => el.getClientRects().length > 0);

  function focar(el) {
    el.focus({ preventScroll: true });
    el.scrollIntoView({ block: "nearest" });
  }

  function mover(passo) {
    const lista = navegaveis();
    if (!lista.length) return;
    const i = lista.indexOf(document.activeElement);
    if (i < 0) focar(passo > 0 ? lista[0] : lista.at(-1));
    else if (i + passo < 0) $("pedido").focus();
    else focar(lista[Math.min(i + passo, lista.length - 1)]);
  }

  function teclaMenu(e) {
    if (e.key === "Escape") {
      e.preventDefault();
      fecharMenu();
      document.activeElement?.blur();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const entradas = [...menuAberto.querySelectorAll("button")];
      if (!entradas.length) return;
      const n = entradas.length;
      const i = entradas.indexOf(document.activeElement);
      const passo = e.key === "ArrowDown" ? 1 : -1;
      entradas[i < 0 ? (passo > 0 ? 0 : n - 1) : (i + passo + n) % n].focus();
    } else if (e.key === "Tab") fecharMenu();
  }

  function teclaDialogo(e) {
    if (e.key === "Escape") {
      e.preventDefault();
      dialogo.cancelar();
    } else if (e.key === "Enter" && e.ctrlKey && e.target instanceof HTMLTextAreaElement && e.target.form) {
      e.preventDefault();
      e.target.form.requestSubmit();
    }
  }

  // Arrows left and right outside the search field in the folder view.
  function flechaPastas(direita, alvo) {
    const chave = (alvo && alvo.getAttribute("data-chave")) || "";
    const id = Number(chave.slice(3));
    if (chave.startsWith("pa:") && alvo.hasAttribute("aria-expanded")) {
      const aberta = alvo.getAttribute("aria-expanded") === "true";
      if (direita) aberta ? mover(1) : dobrar(id);
      else aberta ? dobrar(id) : subir();
    } else if (chave.startsWith("pa:")) direita ? mover(1) : subir();
    else if (chave.startsWith("px:")) direita ? entrarEm(id) : subir();
    else if (!direita) subir();
  }

  function limparBusca(focarCampo) {
    $("pedido").value = "";
    aoDigitar();
    if (focarCampo) $("pedido").focus();
  }

  function tecla(e) {
    if (menuAberto) return teclaMenu(e);
    if (dialogo) return teclaDialogo(e);
    const campo = $("pedido");
    const alvo = document.activeElement;
    const noCampo = alvo === campo;
    if (!noCampo && alvo instanceof Element && alvo.matches("input, select, textarea")) {
      if (e.key === "Escape") {
        e.preventDefault();
        campo.focus();
      }
      return;
    }
    const corpo = $("mn-corpo");
    switch (e.key) {
      case "ArrowDown":
      case "ArrowUp":
        if (!noCampo) e.preventDefault();
        return mover(e.key === "ArrowDown" ? 1 : -1);
      case "ArrowRight":
      case "ArrowLeft": {
        if (noCampo) return;
        e.preventDefault();
        const direita = e.key === "ArrowRight";
        if (vista === "pastas") return flechaPastas(direita, alvo);
        if (!direita) alvo?.closest(".mn-pasta")?.querySelector(".mn-capa-bt")?.focus();
        return;
      }
      case "Enter":
        if (noCampo) {
          e.preventDefault();
          if (busca) corpo.querySelector(".mn-link-a, .px-it")?.click();
          else corpo.querySelector(".nav")?.focus();
        } else if (alvo instanceof Element && alvo.matches(".px-bl, .px-it, .px-ar")) {
          e.preventDefault();
          alvo.click();
        }
        return;
      case "Escape":
        e.preventDefault();
        if (busca) limparBusca(true);
        else if (noCampo) invoke("esconder").catch(() => {});
        else if (vista === "pastas" && dentro.length) subir();
        else campo.focus();
        return;
      case "/":
        if (noCampo) return;
        e.preventDefault();
        campo.focus();
        campo.select();
        return;
    }
    if (e.ctrlKey && (e.key === "c" || e.key === "C")) {
      const url = !noCampo && alvo instanceof Element ? alvo.getAttribute("data-url") : null;
      if (url === null) return;
      e.preventDefault();
      invoke("copiar", { texto: url }).then(
        () => avisar(t("copiado", { url })),
        () => {},
      );
      return;
    }
    // A character typed anywhere else lands in the search field.
    if (!noCampo && !e.ctrlKey && !e.altKey && !e.metaKey && [...e.key].length === 1) {
      campo.focus();
      campo.setSelectionRange(campo.value.length, campo.value.length);
    }
  }

  // ---------------------------------------------------------------- the object of app.js

  function zerar() {
    if (dialogo) dialogo.cancelar();
    pastas = [];
    pastasNotas = [];
    pacotes = null;
    pacotesAbertos.clear();
    carregado = false;
    busca = "";
    gerenciar = false;
    vista = "pastas";
    arv = null;
    dentro = [];
    fecharMenu();
    $("mn-corpo").replaceChildren();
  }

  const Manual = Object.freeze({
    mostrar(sim) {
      visivel = Boolean(sim);
      $("manual").hidden = !visivel;
      if (!visivel && dialogo) dialogo.cancelar();
      busca = "";
    },
    entrar() {
      if (!visivel) return;
      desenhar();
      recarregar();
    },
    recarregar() {
      if (!dialogo) recarregar();
    },
    aba(nome) {
      if (dialogo) return;
      fecharMenu();
      vista = nome === "pacotes" ? "pacotes" : "pastas";
      if (vista === "pastas") dentro = [];
      $("mn-corpo").scrollTop = 0;
      desenhar();
      if (vista === "pastas" ? arv === null : pacotes === null) recarregar();
    },
    zerar,
    tecla,
    ocupado: () => dialogo !== null,
  });

  // ---------------------------------------------------------------- wiring

  $("pedido").addEventListener("input", aoDigitar);
  $("mn-gerenciar").addEventListener("click", () => {
    gerenciar = !gerenciar;
    desenhar();
  });
  $("mn-novo").addEventListener("click", () => formPacoteCompleto(null));
  document.addEventListener("idioma-mudou", desenhar);
  document.addEventListener("modo-mudou", desenhar);
  $("mn-modal").addEventListener("mousedown", (e) => {
    if (e.target === e.currentTarget && dialogo) dialogo.cancelar();
  });

  Object.defineProperty(window, "Manual", { value: Manual, enumerable: true });
})();
