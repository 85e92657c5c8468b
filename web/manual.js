// The manual mode: its state, the element and icon builders, the search
// words, the reload of the account's data, the keyboard, the folder view
// (blocks and tree), the context menus and direct actions, the forms and
// staged writes, the packages view, the dialog box and the toast. Everything
// stays inside this script's scope; `app.js` drives the mode through the one
// object `Manual` published at the end. The helpers it shares with `app.js`
// (the element builder among them) go into `Pagina` at the top.
(() => {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const invoke = (...args) => window.shell.invoke(...args);
  const direitos = () => window.pode || {};

  // The texts of the language, read through here so that a redraw knows
  // which elements follow the language (see `reusar`).
  let leuIdioma = false; // whether what is being made read the language
  const t = (...args) => ((leuIdioma = true), window.t(...args));
  const contar = (...args) => ((leuIdioma = true), window.contar(...args));

  // ---------------------------------------------------------------- page helpers

  // What this script shares with app.js: each piece is written here once and
  // added to `Pagina`, the page helpers' object that tema.js starts; app.js
  // reaches them there when it calls them. The redraw in place that keeps
  // what stays (`igualarFilhos`) is shared too, from further down.

  // What `h` asked each element to do on each event. The element listens
  // through `despachar`, so that a redraw that keeps an element hands it the
  // actions of its new version by handing over this record.
  const acoes = new WeakMap();
  const despachar = (e) => acoes.get(e.currentTarget)[e.type](e);

  // Text from people goes in only as text nodes and attribute values. A child
  // 0 is a count and shows; a string "false" is an attribute value and stays.
  // Children may come in lists (one level deep), appended one at a time, so
  // any number of them can be given.
  function h(tag, props, ...filhos) {
    const el = document.createElement(tag);
    if (props)
      for (const nome in props) {
        const valor = props[nome];
        if (valor === undefined || valor === null || valor === false) continue;
        if (nome === "text") el.textContent = String(valor);
        else if (nome === "class") el.className = valor;
        else if (nome.startsWith("on")) ouvir(el, nome.slice(2), valor);
        else el.setAttribute(nome, valor === true ? "" : String(valor));
      }
    for (const filho of filhos)
      if (Array.isArray(filho)) for (const f of filho) filhoDe(el, f);
      else filhoDe(el, filho);
    return el;
  }

  function ouvir(el, evento, fn) {
    if (!acoes.has(el)) acoes.set(el, {});
    const dele = acoes.get(el);
    if (!Object.hasOwn(dele, evento)) el.addEventListener(evento, despachar);
    dele[evento] = fn;
  }

  function filhoDe(el, filho) {
    if (filho === undefined || filho === null || filho === false || filho === "") return;
    el.append(typeof filho === "object" ? filho : String(filho));
  }

  // A rejection of the native side is one text; anything else is shown as text too.
  const texto = (erro) => (typeof erro === "string" ? erro : String(erro));

  // What a native call whose era ended rejects with: its answer, or its
  // failure, belonged to what was there before (another account, the other
  // mode) and is neither shown nor said.
  const DESCARTADA = Symbol("descartada");

  // The commands that stage a change, answer a question or write. Each names
  // the connection it is meant for, and the native side carries it out on
  // that connection only: what the person asked of one account is never
  // staged or sent on the next one, whatever changed meanwhile at the native
  // side that the page has not heard of yet. (The upload names it in its
  // header "x-conexao".)
  const NOMEIAM_A_CONEXAO = new Set([
    "pedir",
    "executar",
    "escolher",
    "manual",
    "confirmar",
    "cancelar",
    "abrir_nota",
    "pasta_criar",
    "pasta_renomear",
    "pasta_mover",
    "pasta_excluir",
    "item_mover",
    "item_excluir",
    "link_editar",
    "pacote_criar",
    "pacote_carregar",
  ]);

  // An era of native calls. `virar` ends it: every call still out then
  // rejects with DESCARTADA when it comes back, whatever it brought.
  // `chamar` makes a call of the era now; `desta` gives the caller of the era
  // now, for a task of several steps (a question and its yes, a second step):
  // once that era ended, a step asked of it is not sent and rejects with
  // DESCARTADA at once. The caller's `viva` tells whether its era still holds.
  // A caller names the connection that `conexaoAgora` gave when it was made
  // (its `conexao`): every step of a task names the one the task began on.
  function epoca(conexaoAgora) {
    let vez = 0;
    const da = (dela, conexao) => {
      const chamar = async (nome, args, ...resto) => {
        if (dela !== vez) throw DESCARTADA;
        const nomeados = NOMEIAM_A_CONEXAO.has(nome) ? { ...args, conexao } : args;
        try {
          const resposta = await invoke(nome, nomeados, ...resto);
          if (dela !== vez) throw DESCARTADA;
          return resposta;
        } catch (erro) {
          throw dela !== vez ? DESCARTADA : erro;
        }
      };
      chamar.viva = () => dela === vez;
      chamar.conexao = conexao;
      return chamar;
    };
    return {
      get vez() {
        return vez;
      },
      virar() {
        vez++;
      },
      chamar: (nome, ...args) => da(vez, conexaoAgora())(nome, ...args),
      desta: () => da(vez, conexaoAgora()),
    };
  }

  // Runs `passo`; a rejection is handed to `mostrar` as its text (and as
  // itself). Resolves true when `passo` went through.
  async function tentar(passo, mostrar) {
    try {
      await passo();
      return true;
    } catch (erro) {
      mostrar(texto(erro), erro);
      return false;
    }
  }

  // The host name of an address without a leading "www." (empty when it has
  // none); an address that does not parse is given back as text.
  function dominio(url) {
    try {
      return new URL(url).hostname.replace(/^www\./, "");
    } catch {
      return String(url ?? "");
    }
  }

  // Native steps that both modes take, each through the caller's own command call.
  async function copiar(chamar, textoCopiado, dizer) {
    await chamar("copiar", { texto: textoCopiado });
    dizer();
  }

  async function abrirEEsconder(chamar, url) {
    await chamar("abrir", { url });
    await chamar("esconder");
  }

  // A strong question takes two yeses: the first only calls `primeiro`, which
  // asks again. Gives the yes handler, which answers true once it is time to
  // carry out.
  function duasVezes(forte, primeiro) {
    let falta = Boolean(forte);
    return () => {
      if (!falta) return true;
      falta = false;
      primeiro();
      return false;
    };
  }

  // The program's web view names no key for Shift+Tab (GTK gives it as
  // ISO_Left_Tab): its physical key says Tab.
  const nomeDaTecla = (e) => (e.key === "Unidentified" && e.code === "Tab" ? "Tab" : e.key);

  // A key table is a list of states, tried in order: {quando, teclas, outras,
  // so}. The first state that holds and binds the key (by its name in
  // `teclas`, else `outras`) takes it, and its default action is cancelled
  // unless the binding answers false; a state marked `so` ends the search
  // whether or not it took the key.
  function teclar(tabela, e) {
    const nome = nomeDaTecla(e);
    for (const estado of tabela) {
      if (!estado.quando()) continue;
      const acao = Object.hasOwn(estado.teclas, nome) ? estado.teclas[nome] : estado.outras;
      if (acao && acao(e) !== false) {
        e.preventDefault();
        return;
      }
      if (estado.so) return;
    }
  }

  // A key held down repeats by itself into whatever its first press brought
  // in front: the question or the box it opened, the folder it entered, the
  // list a request brought, the page behind the box it closed. The repeats
  // of Enter, Space and Escape act nowhere: they only type, into the field
  // where the key went down (a Space, or an Enter that breaks a line). Their
  // default is cancelled too, so a button a repeat reaches is not left
  // pressed for the key's release. Gives whether `e` is such a repeat; every
  // keydown of the page goes through it.
  const ondeDesceu = new Map(); // key → where its last press, not a repeat, went
  function repeticaoQueNaoAge(e) {
    if (e.key !== "Enter" && e.key !== " " && e.key !== "Escape") return false;
    if (!e.repeat) {
      ondeDesceu.set(e.key, e.target);
      return false;
    }
    const digita =
      !e.ctrlKey &&
      (e.key === " "
        ? e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement
        : e.key === "Enter" && e.target instanceof HTMLTextAreaElement);
    return !(digita && ondeDesceu.get(e.key) === e.target);
  }

  // Focuses the element `passo` (1 or -1) from the focused one in a ring of
  // `elementos`: past the last comes the first and the other way, and from
  // outside the ring the first, or the last going back.
  function focarEmVolta(elementos, passo) {
    const n = elementos.length;
    if (!n) return;
    const i = elementos.indexOf(document.activeElement);
    elementos[i < 0 ? (passo > 0 ? 0 : n - 1) : (i + passo + n) % n].focus();
  }

  // The controls inside `raiz` that Tab reaches, in the order it reaches them.
  const controlesDe = (raiz) =>
    [...raiz.querySelectorAll("button, input, select, textarea, a[href], [tabindex]")].filter(
      (el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0,
    );

  // Tab and Shift+Tab while a box is open: they go round its controls, and
  // from anywhere outside into it, so that nothing behind its backdrop takes
  // the focus. From the box's own text (where a question starts) they go to
  // the control after it or before it, as from a control there.
  function prenderTab(caixa, e) {
    const controles = controlesDe(caixa);
    const passo = e.shiftKey ? -1 : 1;
    const aqui = document.activeElement;
    if (!aqui || !caixa.contains(aqui) || controles.includes(aqui))
      return focarEmVolta(controles, passo);
    const depois = controles.findIndex(
      (el) => aqui.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING,
    );
    const k = depois < 0 ? controles.length : depois;
    controles[(k - (passo > 0 ? 0 : 1) + controles.length) % controles.length]?.focus();
  }

  // Tab on the page's last control, or Shift+Tab on its first, that nothing
  // else took: the web view would hand the focus to the window, which has
  // nothing else to focus, and for one key no control would show it. The
  // page's controls go round instead. Gives whether it moved the focus.
  function darAVolta(e) {
    if (nomeDaTecla(e) !== "Tab" || e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey)
      return false;
    const controles = controlesDe(document.body);
    const ponta = e.shiftKey ? controles[0] : controles.at(-1);
    if (!ponta || document.activeElement !== ponta) return false;
    focarEmVolta(controles, e.shiftKey ? -1 : 1);
    return true;
  }

  Object.assign(Pagina, {
    h,
    texto,
    DESCARTADA,
    epoca,
    tentar,
    dominio,
    copiar,
    abrirEEsconder,
    duasVezes,
    teclar,
    repeticaoQueNaoAge,
    prenderTab,
    darAVolta,
    igualarFilhos,
  });

  // ---------------------------------------------------------------- state

  let visivel = false; // the mode is on screen
  let carregado = false; // a folder load succeeded since the start or the last reset
  let carregando = false; // a reload runs
  let falhouLeitura = false; // the last reload failed
  let vista = "pastas"; // "pastas" or "pacotes"
  let pastas = []; // folder choices of the link forms
  let pastasNotas = []; // folder choices of the note forms
  let pacotes = null; // the account's own packages; null while not loaded
  const pacotesAbertos = new Map(); // identifier → opened package, or "carregando"
  let verPacote = null; // {chave, form, campo}: the packages view's look-up form
  let gerenciar = false; // the packages view shows its delete buttons
  let busca = ""; // the search field's trimmed value as of its last change
  let dialogo = null; // {cancelar, voltar, chave} of the open dialog box
  // The boxes answers opened while the person was in another one, in the
  // order the answers came: each opens when she is out of what is in front.
  const naFila = [];
  let abrirDepois = null; // {pastaNova} to show after the next reload
  // Every native call of the mode belongs to the account it was made for: a
  // reset turns the era, and a call still out then, a read or a write, is
  // the account before it's; its answer or failure never reaches the screen
  // and starts nothing further (a question, a second step, a confirmation).
  // What such a write did is not said: it concerns an account no longer here.
  const conta = epoca(() => direitos().conexao ?? null);
  const nativo = (nome, ...args) => conta.chamar(nome, ...args);
  // The write that runs: writes go one at a time. Its place belongs to the
  // account too: a reset frees it, so the next account writes at once, and
  // the earlier write, ending afterwards, leaves the new one's place alone.
  let escrita = null;
  let tempoToast = null;

  let arv = null; // the last tree read, with its indexes
  let dentro = []; // folder ids from the top level down to the open folder
  const FECHADAS = "quorvel.arvore_fechadas"; // where the folds are stored
  const fechadas = lerFechadas(); // folded folders of the tree
  let menuAberto = null; // the open context menu
  let antesDoMenu = null; // what had the focus when the menu opened

  // ---------------------------------------------------------------- builders

  const SVG = "http://www.w3.org/2000/svg";

  function svg(caixa, classe, partes) {
    const el = document.createElementNS(SVG, "svg");
    el.setAttribute("viewBox", caixa);
    el.setAttribute("aria-hidden", "true");
    el.setAttribute("class", classe);
    for (const [tag, atributos, conteudo] of partes) {
      const parte = document.createElementNS(SVG, tag);
      for (const [nome, valor] of Object.entries(atributos))
        parte.setAttribute(nome, String(valor));
      if (conteudo !== undefined) parte.textContent = conteudo;
      el.append(parte);
    }
    return el;
  }

  const linha = (d) => () => svg("0 0 24 24", "ic", [["path", { d }]]);

  const icone = {
    pasta: () =>
      svg("0 0 32 26", "ic-pasta", [
        [
          "path",
          {
            class: "ic-tras",
            d: "M2 4.5A1.5 1.5 0 013.5 3h8l2.5 2.5h14.5A1.5 1.5 0 0130 7v15.5a1.5 1.5 0 01-1.5 1.5h-25A1.5 1.5 0 012 22.5z",
          },
        ],
        ["rect", { class: "ic-papel", x: 6, y: 6.5, width: 20, height: 14, rx: 1.2 }],
        [
          "path",
          {
            class: "ic-frente",
            d: "M2 11a1.5 1.5 0 011.5-1.5h25A1.5 1.5 0 0130 11v11.5a1.5 1.5 0 01-1.5 1.5h-25A1.5 1.5 0 012 22.5z",
          },
        ],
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
      {
        type: "button",
        class: perigo ? "mn-ic perigo" : "mn-ic",
        title: dica,
        "aria-label": dica,
        onclick: fn,
      },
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
    leuIdioma = true;
    return document.documentElement.lang === "en" ? `${mes}/${dia}/${ano}` : `${dia}/${mes}/${ano}`;
  }

  // ---------------------------------------------------------------- reload

  async function recarregar() {
    if (!visivel || carregando) return;
    carregando = true;
    const vez = conta.vez;
    const ler = conta.desta();
    const leu = await tentar(async () => {
      if (vista === "pastas" || arv !== null) await recarregarArvore(ler);
      else pastas = (await ler("carregar_tudo")).pastas;
      carregado = true;
      falhouLeitura = false;
      if (vista === "pacotes" || pacotes !== null) {
        const antes = pacotes || [];
        const novos = direitos().pode_pacotes ? await ler("pacotes") : [];
        pacotes = novos;
        const ficam = new Set(novos.map((p) => p.identificador));
        for (const p of antes)
          if (!ficam.has(p.identificador)) pacotesAbertos.delete(p.identificador);
      }
      if (abrirDepois) {
        if (pastaPor(abrirDepois.pastaNova)) dentro = ids(caminhoDe(abrirDepois.pastaNova));
        abrirDepois = null;
      }
    }, avisarErro);
    // A reset meanwhile dropped this read and began the next account's.
    if (vez !== conta.vez) return;
    if (!leu) falhouLeitura = true;
    carregando = false;
    const voltarAoLugar = lugarDoFoco();
    desenhar();
    voltarAoLugar();
  }

  // Where the keyboard's focus was in the body before a redraw with new data,
  // and what keeps it there afterwards. A row that left the view (deleted, or
  // moved to another folder) hands the focus to the row that took its place,
  // the one after it or else the one before, or the search field when none is
  // left: the focus lost would send the next arrow to the top of a long list.
  // A row that changed place (renamed, or moved within the tree) keeps the
  // focus, and is brought into view when it was in view before.
  function lugarDoFoco() {
    const corpo = $("mn-corpo");
    const focado = document.activeElement;
    const linha = focado instanceof Element && corpo.contains(focado) ? linhaDe(focado) : null;
    if (!linha) return () => {};
    const lista = [...corpo.querySelectorAll(".nav")];
    const k = lista.indexOf(linha);
    const depois = [...lista.slice(k + 1), ...lista.slice(0, k).reverse()].map((el) =>
      el.getAttribute("data-chave"),
    );
    const aVista = (el) => {
      const c = corpo.getBoundingClientRect();
      const r = el.getBoundingClientRect();
      return r.bottom > c.top && r.top < c.bottom;
    };
    const eraVista = aVista(linha);
    return () => {
      const agora = document.activeElement;
      if (agora instanceof Element && corpo.contains(agora)) {
        if (eraVista && !aVista(agora)) agora.scrollIntoView({ block: "nearest" });
        return;
      }
      if (agora && agora !== document.body) return;
      const porChaveAgora = new Map(
        [...corpo.querySelectorAll(".nav")].map((el) => [el.getAttribute("data-chave"), el]),
      );
      const vizinha = depois
        .map((chave) => porChaveAgora.get(chave))
        .find((el) => el && el.getClientRects().length > 0);
      if (vizinha) focar(vizinha);
      else $("pedido").focus();
    };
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
    for (const l of itensDePasta.values())
      l.sort((a, b) => ORDEM_T[a.t] - ORDEM_T[b.t] || porNome(a, b));
    return { ...r, pastas: lista, itens, porId, filhasDe, itensDePasta };
  }

  async function recarregarArvore(ler) {
    arv = indexar(await ler("arvore"));
    leitura++;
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
  const tipoServidor = (item) =>
    item.t === "link" ? "link" : item.t === "nota" ? "nota" : "arquivo";
  const maxNiveis = () => (arv && Number.isInteger(arv.max_niveis) ? arv.max_niveis : 3);

  // Up the parents, at most 20 steps and never twice through one folder, so
  // parents that form a loop end the walk.
  function caminhoDe(id) {
    const caminho = [];
    const vistos = new Set();
    for (
      let p = pastaPor(id);
      p && !vistos.has(p.id) && caminho.length < 20;
      p = pastaPor(paiDe(p))
    ) {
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

  const modoArvore = () => document.documentElement.getAttribute("data-modo") === "arvore";

  // Stored folds that are not a list are none.
  function lerFechadas() {
    let lidas = null;
    try {
      lidas = JSON.parse(Pagina.armazenamento.ler(FECHADAS));
    } catch {
      // not JSON
    }
    return new Set(Array.isArray(lidas) ? lidas : []);
  }

  function dobrar(id) {
    if (!fechadas.delete(id)) fechadas.add(id);
    Pagina.armazenamento.gravar(FECHADAS, JSON.stringify([...fechadas]));
    desenhar();
  }

  // ---------------------------------------------------------------- redraw

  function desenhar() {
    if (!visivel) return;
    const corpo = $("mn-corpo");
    const focado = document.activeElement;
    const chave = focado && corpo.contains(focado) ? focado.getAttribute("data-chave") : null;
    const rolagem = corpo.scrollTop;
    presentes = new Map(
      [...corpo.querySelectorAll("[data-chave]")].map((el) => [el.getAttribute("data-chave"), el]),
    );
    const partes = !carregado
      ? [resumo(t("carregando"))]
      : vista === "pastas"
        ? vistaPastas()
        : vistaPacotes();
    igualarFilhos(corpo, partes.flat().filter(Boolean));
    presentes = new Map();
    idiomaDesenhado = window.idioma;
    arvoreDesenhada = modoArvore();
    corpo.scrollTop = rolagem;
    if (chave !== null) porChave(chave)?.focus({ preventScroll: true });

    $("mn-gerenciar").classList.toggle("ativo", gerenciar);
    document.querySelector(".mn-acoes").hidden = vista === "pastas";
    // The bar shows only in the packages view, where "+ Novo" makes a package.
    $("mn-novo").title = t("pk.novo");
    $("mn-novo").setAttribute("aria-label", t("pk.novo"));
    for (const aba of document.querySelectorAll("[data-aba]"))
      aba.classList.toggle("ativa", visivel && aba.getAttribute("data-aba") === vista);
  }

  const porChave = (chave) =>
    [...$("mn-corpo").querySelectorAll("[data-chave]")].find(
      (el) => el.getAttribute("data-chave") === chave,
    );

  // ---------------------------------------------------------------- keeping what stays

  // A redraw builds the view anew and then brings the body to it in place:
  // an element that stays keeps its node, and with it the focus, the
  // selection and the scroll, and only what changed is written into it. So a
  // keystroke in the search, a fold or a change of language costs what
  // changes on screen, not the whole list. Elements with a `data-chave` are
  // matched by it; the others by their tag and first class, in order.

  let presentes = new Map(); // during a redraw: the body's elements by `data-chave`
  let leitura = 0; // counts the tree reads: what an element shows follows from the read
  const feitos = new WeakMap(); // element → what it was made from (see `reusar`)
  let idiomaDesenhado = null; // the language of the last redraw
  let arvoreDesenhada = false; // the last redraw listed the folders as a tree

  // The element of the body that has this key and was made from the same
  // things (its form, the tree read, `assinatura`, and the language if its
  // making read it), as it is; else a new one from `construir`. A row whose
  // only words are labels written by `rotular` is kept through a change of
  // language, and only those labels are written again, so that the change
  // costs what it changes on screen. What it returns goes only into a
  // `grupo` or the body's list, so that building the view moves no element.
  function reusar(forma, chave, assinatura, construir) {
    const origem = [forma, leitura, assinatura].join("|");
    const atual = presentes.get(chave);
    const feito = atual && feitos.get(atual);
    if (
      feito &&
      feito.origem === origem &&
      (feito.idioma === null || feito.idioma === window.idioma)
    ) {
      if (idiomaDesenhado !== window.idioma) rotularDeNovo(atual);
      return atual;
    }
    const antes = leuIdioma;
    leuIdioma = false;
    const el = construir();
    feitos.set(el, { origem, idioma: leuIdioma ? window.idioma : null });
    leuIdioma = antes;
    return el;
  }

  // Labels in the language (titles, names for assistive technology) that an
  // element writes on itself when made and again when the language changes.
  const rotulos = new WeakMap(); // element → writes its labels
  function rotular(el, escrever) {
    rotulos.set(el, escrever);
    const antes = leuIdioma;
    escrever(el);
    leuIdioma = antes;
    return el;
  }

  function rotularDeNovo(el) {
    rotulos.get(el)?.(el);
    for (const dentro of el.querySelectorAll("*")) rotulos.get(dentro)?.(dentro);
  }

  // A container of elements that may be kept from the last redraw: its
  // children are placed only when the body is brought to the new view. A
  // view gives it among its own parts, never inside another element.
  const pendentes = new WeakMap();
  function grupo(tag, props, filhos) {
    const el = h(tag, props);
    pendentes.set(el, filhos);
    return el;
  }

  function filhosDe(el) {
    const filhos = pendentes.get(el);
    if (filhos === undefined) return [...el.childNodes];
    pendentes.delete(el);
    return filhos;
  }

  // A new element going into the document takes its pending children first.
  function montar(no) {
    if (pendentes.has(no)) for (const filho of filhosDe(no)) no.append(montar(filho));
    return no;
  }

  const chaveDe = (no) =>
    no.nodeType === Node.ELEMENT_NODE ? no.getAttribute("data-chave") : null;
  function tipoDe(no) {
    if (no.nodeType !== Node.ELEMENT_NODE) return no.nodeName;
    const classe = no.getAttribute("class");
    return no.nodeName + "." + (classe === null ? "" : classe.split(" ", 1)[0]);
  }
  // Whether `novo` goes where `velho` is: the same node, or one of the same key or type.
  function par(velho, novo) {
    if (velho === novo) return true;
    if (novo.parentNode === velho.parentNode || velho.nodeName !== novo.nodeName) return false;
    const chave = chaveDe(velho);
    return chave === chaveDe(novo) && (chave !== null || tipoDe(velho) === tipoDe(novo));
  }

  // Brings the children of `pai` to `novos`: each new node takes the place
  // of an old child of the same key (or, without a key, of the same type)
  // when there is one, which it then writes over; the rest come and go.
  function igualarFilhos(pai, novos) {
    const velhos = pai.childNodes;
    // Most often each new child goes where the old one of its place is.
    if (velhos.length === novos.length && novos.every((novo, k) => par(velhos[k], novo))) {
      for (let k = 0; k < novos.length; k++)
        if (velhos[k] !== novos[k]) igualar(velhos[k], novos[k]);
      return;
    }
    const porChaveVelha = new Map();
    const porTipoVelho = new Map();
    const mantidos = new Set(novos);
    for (const velho of pai.childNodes) {
      if (mantidos.has(velho)) continue;
      const chave = chaveDe(velho);
      if (chave !== null) porChaveVelha.set(chave, velho);
      else {
        const tipo = tipoDe(velho);
        if (!porTipoVelho.has(tipo)) porTipoVelho.set(tipo, []);
        porTipoVelho.get(tipo).push(velho);
      }
    }
    const finais = novos.map((novo) => {
      if (novo.parentNode === pai) return novo;
      const chave = chaveDe(novo);
      const velho =
        chave !== null ? porChaveVelha.get(chave) : porTipoVelho.get(tipoDe(novo))?.shift();
      if (chave !== null) porChaveVelha.delete(chave);
      if (!velho || velho.nodeName !== novo.nodeName) return montar(novo);
      return igualar(velho, novo);
    });
    encaixar(pai, finais);
  }

  // Writes `novo` over `velho`, which stays in its place: attributes,
  // actions, what it was made from and its children.
  function igualar(velho, novo) {
    if (velho.nodeType !== Node.ELEMENT_NODE) {
      if (velho.data !== novo.data) velho.data = novo.data;
      return velho;
    }
    // A copy that shows the same takes over only what it does.
    if (!pendentes.has(novo) && velho.isEqualNode(novo)) {
      assumir(velho, novo);
      return velho;
    }
    const antes = velho.attributes;
    for (let k = antes.length - 1; k >= 0; k--)
      if (!novo.hasAttribute(antes[k].name)) velho.removeAttribute(antes[k].name);
    for (const { name, value } of novo.attributes)
      if (velho.getAttribute(name) !== value) velho.setAttribute(name, value);
    assumirProprio(velho, novo);
    igualarFilhos(velho, filhosDe(novo));
    return velho;
  }

  // `velho` takes the actions and the origin of `novo`, which shows the same.
  function assumirProprio(velho, novo) {
    const minhas = acoes.get(velho) ?? {};
    const deles = acoes.get(novo) ?? {};
    for (const evento in minhas)
      if (!Object.hasOwn(deles, evento)) velho.removeEventListener(evento, despachar);
    for (const evento in deles)
      if (!Object.hasOwn(minhas, evento)) velho.addEventListener(evento, despachar);
    acoes.set(velho, deles);
    if (feitos.has(novo)) feitos.set(velho, feitos.get(novo));
    else feitos.delete(velho);
    if (rotulos.has(novo)) rotulos.set(velho, rotulos.get(novo));
    else rotulos.delete(velho);
  }

  function assumir(velho, novo) {
    assumirProprio(velho, novo);
    for (
      let a = velho.firstElementChild, b = novo.firstElementChild;
      a;
      a = a.nextElementSibling, b = b.nextElementSibling
    )
      assumir(a, b);
  }

  // Puts `nos` as the children of `pai` in this order, moving only what is out of place.
  function encaixar(pai, nos) {
    const ficam = new Set(nos);
    for (const filho of [...pai.childNodes]) if (!ficam.has(filho)) filho.remove();
    let atual = pai.firstChild;
    for (const no of nos) {
      if (no === atual) atual = atual.nextSibling;
      else pai.insertBefore(no, atual);
    }
  }
  const resumo = (textoResumo) => h("p", { class: "mn-resumo", text: textoResumo });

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
      if (subs.length > 0) partes.push(grupo("div", { class: "px-grade" }, subs.map(blocoPasta)));
      if (its.length > 0) {
        if (atual === null) partes.push(h("p", { class: "px-rot", text: t("sem.pasta") }));
        partes.push(
          grupo(
            "div",
            { class: "px-itens" },
            its.map((i) => linhaItem(i, false)),
          ),
        );
      }
    }
    if (subs.length === 0 && its.length === 0)
      partes.push(resumo(t(atual === null ? "px.vazio" : "px.pasta.vazia")));
    if (atual === null && arv.limite)
      partes.push(
        h("p", {
          class: "px-uso",
          text: t("px.uso", { a: tamanho(arv.uso || 0), b: tamanho(arv.limite) }),
        }),
      );
    return partes;
  }

  function vistaBusca(ps) {
    const achadas = arv.pastas.filter((p) => bate(p.nome, ps));
    const itens = arv.itens.filter((i) =>
      bate(String(i.nome ?? "") + " " + String(i.url ?? ""), ps),
    );
    const partes = [
      h(
        "div",
        { class: "px-cab" },
        h("h2", { class: "px-h1", text: t("px.busca") }),
        h("span", { class: "px-meta", text: t("px.busca.em", { q: busca }) }),
      ),
    ];
    const achada = (p) =>
      reusar("achada", "bp:" + p.id, "", () =>
        h("button", {
          type: "button",
          class: "px-btn nav",
          "data-chave": "bp:" + p.id,
          "data-px-pasta": p.id,
          text: nomeCaminho(p.id),
          onclick: () => entrarEm(p.id),
        }),
      );
    if (achadas.length > 0) partes.push(grupo("div", { class: "px-achou" }, achadas.map(achada)));
    if (itens.length > 0)
      partes.push(
        grupo(
          "div",
          { class: "px-itens" },
          itens.map((i) => linhaItem(i, true)),
        ),
      );
    if (achadas.length === 0 && itens.length === 0)
      partes.push(resumo(t("busca.nada", { q: busca })));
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
          text:
            contar(arv.pastas.length, "pasta", "pastas") +
            " · " +
            contar(arv.itens.length, "item", "itens"),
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
        h("button", {
          type: "button",
          class: "px-tr",
          text: t("aba.pastas"),
          onclick: () => entrarEm(null),
        }),
        caminho
          .slice(0, -1)
          .map((p) => [
            h("span", { class: "px-sep", text: "/" }),
            h("button", {
              type: "button",
              class: "px-tr",
              text: p.nome,
              onclick: () => entrarEm(p.id),
            }),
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
    const botao = (chave, fn) =>
      h("button", { type: "button", class: "px-btn", text: t(chave), onclick: fn });
    return h(
      "div",
      { class: "px-acs" },
      pode.pode_escrever &&
        (atual === null || nivelDe(atual) < maxNiveis()) &&
        botao("b.pasta", () => formPastaNova(atual)),
      pode.pode_escrever && botao("b.link", () => formNovo(atual)),
      pode.pode_notas && [
        botao("b.nota", () => formNovaNota(atual)),
        botao("b.arquivo", () => enviarPdf(atual)),
      ],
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

  // The options button of a block or row; its click is never the row's (a
  // tree row holds its button).
  function botaoMais(nome, abrirMenu) {
    const botao = h("button", {
      type: "button",
      class: "px-mais",
      text: "⋯",
      onclick: (e) => {
        e.stopPropagation();
        const r = e.currentTarget.getBoundingClientRect();
        abrirMenu(r.left, r.bottom + 2);
      },
    });
    return rotular(botao, (el) => {
      el.title = t("px.opcoes");
      el.setAttribute("aria-label", t("px.opcoes.de", { nome }));
    });
  }

  // A block or a folder's row stands in its place beside its options button:
  // a button inside a control whose role is a button is not heard when it
  // takes the focus, so a screen reader said nothing. The button lies over
  // the room that the control keeps for it (`vaga`), where it showed when it
  // was inside. The place carries what the context menu reads of the row,
  // for its button too, and a key of its own for the redraw that keeps it.
  // A tree row holds its button instead (see `linhaDaArvore`).
  const chaveDoLugar = (chave) => "lugar:" + chave;
  const vaga = () => h("span", { class: "px-vaga", "aria-hidden": "true" });
  const lugar = (dados, controle, mais) =>
    h(
      "div",
      {
        class: "px-lugar",
        "data-chave": chaveDoLugar(controle.getAttribute("data-chave")),
        ...dados,
      },
      controle,
      mais,
    );

  // The row whose control or options button `el` is.
  const linhaDe = (el) =>
    el.closest(".nav") ?? el.closest(".px-lugar")?.querySelector(".nav") ?? null;

  // A row is named by the parts of it that a screen reader is to hear, each
  // by the id it carries, and heard apart as the eye sees them: named by its
  // whole content, the engine ran them together ("Casa 57Jardinagem
  // Reforma54 links"). What is only drawn (an icon, a thumbnail's letter)
  // is hidden from it besides.
  const idDaParte = (chave, parte) => parte + "-" + chave;
  const nomeNasPartes = (chave, ...partes) => ({
    "aria-labelledby": partes
      .filter(Boolean)
      .map((parte) => idDaParte(chave, parte))
      .join(" "),
  });

  const TIPOS_CHIP = [
    ["link", "link", "links"],
    ["nota", "nota", "notas"],
    ["pdf", "pdf.um", "pdf.varios"],
    ["img", "imagem", "imagens"],
  ];

  // What the control of a folder carries, in the blocks and the tree.
  const atributosPasta = (p, classe, prefixo, papel) => ({
    class: classe,
    tabindex: 0,
    role: papel,
    "data-chave": prefixo + p.id,
    title: nomeCaminho(p.id),
  });

  const blocoPasta = (p) =>
    reusar("bloco", chaveDoLugar("px:" + p.id), "", () => novoBlocoPasta(p));

  function novoBlocoPasta(p) {
    const subs = filhas(p.id);
    const abaixo = itensAbaixo(p.id);
    const chips = TIPOS_CHIP.map(([tipo, um, varios]) => [
      tipo,
      abaixo.filter((i) => i.t === tipo).length,
      um,
      varios,
    ])
      .filter(([, n]) => n > 0)
      .map(([tipo, n, um, varios]) =>
        h("span", { class: "px-ch px-" + tipo, text: contar(n, um, varios) }),
      );
    const chave = "px:" + p.id;
    return lugar(
      { "data-px-pasta": p.id },
      h(
        "div",
        {
          ...atributosPasta(p, "px-bl nav", "px:", "button"),
          ...nomeNasPartes(chave, "nm", "qt", subs.length > 0 && "subs", "chs"),
          onclick: () => entrarEm(p.id),
        },
        h(
          "div",
          { class: "px-bl-t" },
          icone.pastas(),
          h("span", { class: "px-nm", id: idDaParte(chave, "nm"), text: p.nome }),
          h("span", { class: "px-qt", id: idDaParte(chave, "qt") }, abaixo.length),
          vaga(),
        ),
        subs.length > 0 &&
          h(
            "div",
            { class: "px-subs", id: idDaParte(chave, "subs") },
            subs.slice(0, 2).map((s) => h("span", { text: s.nome })),
            subs.length > 2 && h("span", { text: "+" + (subs.length - 2) }),
          ),
        h(
          "div",
          { class: "px-chs", id: idDaParte(chave, "chs") },
          chips.length > 0 ? chips : h("span", { class: "px-ch", text: t("vazia.curta") }),
        ),
      ),
      botaoMais(p.nome, (x, y) => menuPasta(p.id, x, y)),
    );
  }

  function metaDe(i) {
    if (i.t === "link") return dominio(i.url);
    if (i.t === "nota") return dataTexto(i.d);
    const data = dataTexto(i.d);
    return tamanho(i.tam || 0) + (data ? " · " + data : "");
  }

  // What the control of an item carries, in the blocks listing, the search
  // and the tree.
  const atributosItem = (i, classe, papel) => ({
    class: classe,
    tabindex: 0,
    role: papel,
    "data-chave": "it:" + i.id,
    "data-url": i.t === "link" ? i.url : null,
    title: i.t === "link" ? i.url : i.nome,
    onclick: () => abrirItem(i),
  });

  // An item's control in its place, beside its options button.
  const lugarDoItem = (i, controle) =>
    lugar(
      { "data-px-item": i.id },
      controle,
      botaoMais(i.nome, (x, y) => menuItem(i.id, x, y)),
    );

  function miniatura(i) {
    const props = { class: "px-th px-th-" + i.t, "aria-hidden": "true" };
    if (i.t === "link")
      return h("span", { ...props, text: ([...dominio(i.url)][0] || "?").toUpperCase() });
    if (i.t === "pdf") return h("span", { ...props, text: "PDF" });
    return h("span", props, icone[i.t === "nota" ? "nota" : "imagem"]());
  }

  const linhaItem = (i, comCaminho) =>
    reusar(comCaminho ? "linha-caminho" : "linha", chaveDoLugar("it:" + i.id), "", () =>
      novaLinhaItem(i, comCaminho),
    );

  function novaLinhaItem(i, comCaminho) {
    return lugarDoItem(
      i,
      h(
        "div",
        atributosItem(i, "px-it nav", "button"),
        miniatura(i),
        h(
          "span",
          { class: "px-tx" },
          h("span", { class: "px-nm", text: i.nome }),
          h("span", {
            class: "px-mt",
            text: (comCaminho ? nomeCaminho(i.pasta ?? null) + " · " : "") + metaDe(i),
          }),
        ),
        vaga(),
      ),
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
      raiz === null
        ? [arv.pastas.length, arv.itens.length]
        : [descendentes(raiz).size - 1, totalDe(raiz)];
    return [
      grupo("div", { class: "px-arvore", role: "tree" }, linhas),
      h("p", {
        class: "px-ar-fim",
        text: contar(nPastas, "pasta", "pastas") + ", " + contar(nItens, "item", "itens"),
      }),
    ];
  }

  // A tree row holds its options button: a screen reader hears a tree only
  // where nothing but tree items (and groups) stands between the tree and
  // its rows, and a tree item may hold a button. The row is named by its
  // name alone: not by its count, its meta or its button's label, which its
  // content would add, nor by its tooltip (a link's address). The name is
  // the row's own attribute, not a reference to its name's text: a row out
  // of view is not laid out, and the engine reads no text there, so such a
  // reference named it by its button's label. The rows stand side by side,
  // so each says how deep it lies, as its branch draws it (three characters
  // a level).
  const linhaDaArvore = (props, nome, ramo, ...filhos) =>
    h("div", { ...props, "aria-label": nome, "aria-level": ramo.length / 3 }, ...filhos);

  const ramoEMarca = (ramo, marca) => [
    h("span", { class: "px-ar-g", "aria-hidden": "true", text: ramo }),
    h("span", { class: "px-ar-c", "aria-hidden": "true", text: marca }),
  ];

  const linhaPastaArvore = (p, ramo, vazia, dobrada) =>
    reusar("pasta-arvore", "pa:" + p.id, [ramo, vazia, dobrada].join("|"), () =>
      novaLinhaPastaArvore(p, ramo, vazia, dobrada),
    );

  function novaLinhaPastaArvore(p, ramo, vazia, dobrada) {
    const total = totalDe(p.id);
    return linhaDaArvore(
      {
        ...atributosPasta(p, "px-ar px-ar-p nav", "pa:", "treeitem"),
        "data-px-pasta": p.id,
        "aria-expanded": vazia ? null : String(!dobrada),
        onclick: () => (vazia ? entrarEm(p.id) : dobrar(p.id)),
        ondblclick: (e) => noMais(e) || entrarEm(p.id),
      },
      p.nome,
      ramo,
      ramoEMarca(ramo, vazia ? "" : dobrada ? "▸" : "▾"),
      icone.pastas(),
      h("span", { class: "px-nm", text: p.nome }),
      h("span", { class: "px-qt", text: total > 0 ? String(total) : "" }),
      botaoMais(p.nome, (x, y) => menuPasta(p.id, x, y)),
    );
  }

  const linhaItemArvore = (i, ramo) =>
    reusar("item-arvore", "it:" + i.id, ramo, () => novaLinhaItemArvore(i, ramo));

  function novaLinhaItemArvore(i, ramo) {
    const marca =
      i.t === "nota"
        ? icone.nota()
        : i.t === "img"
          ? icone.imagem()
          : h("span", { text: i.t === "pdf" ? "PDF" : "↗" });
    return linhaDaArvore(
      {
        ...atributosItem(i, "px-ar px-ar-i px-" + i.t + " nav", "treeitem"),
        "data-px-item": i.id,
      },
      i.nome,
      ramo,
      h("span", { class: "px-ar-g", "aria-hidden": "true", text: ramo }),
      h("span", { class: "px-ar-ic", "aria-hidden": "true" }, marca),
      // Deep in the tree the name may be cut: it reads whole as its tooltip.
      h(
        "span",
        { class: "px-ar-tx" },
        h("span", { class: "px-nm", text: i.nome, title: i.nome }),
        h("span", { class: "px-mt", text: metaDe(i) }),
      ),
      botaoMais(i.nome, (x, y) => menuItem(i.id, x, y)),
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

  const abrirLink = (url) => tentar(() => abrirEEsconder(invoke, url), avisarErro);

  const verNotaPx = (i) =>
    tentar(async () => {
      const { saida } = await nativo("abrir_nota", { id: numero(i.id) });
      await naVez(null, () => mostrarNotaPx(i, saida));
    }, avisarErro);

  function mostrarNotaPx(i, saida) {
    const pode = direitos();
    const botao = (classe, chave, fn, dica) =>
      h("button", { type: "button", class: classe, text: t(chave), title: dica, onclick: fn });
    // The note's text is what the box is opened for, and it may run far below
    // the box: it takes the focus, so that the arrows, the page keys, Home and
    // End scroll it also where it holds no link, and so that a stray Enter
    // lands on nothing that deletes.
    const corpo = h(
      "div",
      {
        class: "nota mn-nota-corpo",
        tabindex: "0",
        role: "region",
        "aria-labelledby": TITULO_DA_CAIXA,
      },
      window.markdown(String(saida.conteudo ?? "")),
    );
    abrirCaixa(
      String(saida.titulo ?? ""),
      [
        corpo,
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
      { larga: true, foco: corpo },
    );
  }

  function abrirPdf(i) {
    avisar(t("pdf.abrindo", { nome: i.nome }));
    return tentar(
      () => nativo("abrir_pdf_nota", { id: numero(i.id), nome: String(i.nome ?? "") }),
      avisarErro,
    );
  }

  // ---------------------------------------------------------------- upload

  const LIMITE_ARQUIVO = 10 * MIB;

  // The hidden field lives only while its chooser is open: one left behind
  // would be a Tab stop past the footer that shows no focus, and its Enter
  // would open the chooser again. The file goes to the account the chooser
  // was opened for, into that account's folder, even when reading it
  // outlasts that account: chosen after it is gone, it goes nowhere.
  function enviarPdf(pasta) {
    const chamar = conta.desta();
    const entrada = h("input", {
      type: "file",
      class: "mn-escondido",
      accept: "application/pdf,.pdf,image/jpeg,image/png,image/webp,image/gif",
      onchange: () => enviarEscolhido(entrada, pasta, chamar),
      oncancel: () => entrada.remove(),
    });
    document.body.append(entrada);
    entrada.click();
  }

  // A file the shell does not hand to the page (no regular file, or a name
  // it cannot pass on) reaches the field as a cancel; the shell says why.
  const RECUSAS = { "nao-regular": "pdf.nao.arquivo", "nome-ilegivel": "pdf.nome.ilegivel" };
  window.shell
    .listen("shell:arquivo-recusado", (e) => {
      const chave = RECUSAS[e.payload && e.payload.motivo];
      if (chave) avisar(t(chave), true);
    })
    .catch(() => {});

  async function enviarEscolhido(entrada, pasta, chamar) {
    const arquivo = entrada.files && entrada.files[0];
    entrada.remove();
    if (!arquivo || !chamar.viva()) return;
    if (arquivo.size > LIMITE_ARQUIVO) return avisar(t("pdf.grande"), true);
    // A file chosen while another write runs is not sent, and the person hears so.
    const enviado = await umaEscrita(
      () => {
        avisar(t("pdf.enviando", { nome: arquivo.name }));
        return tentar(async () => {
          const bytes = new Uint8Array(await arquivo.arrayBuffer());
          await chamar("enviar_pdf_nota", bytes, {
            headers: {
              "x-nome": encodeURIComponent(arquivo.name),
              "x-pasta": pasta === null ? "" : String(pasta),
              "x-conexao": chamar.conexao === null ? "" : String(chamar.conexao),
            },
          });
        }, avisarErro);
      },
      () => {
        avisar(t("pdf.ocupado"), true);
        return false;
      },
    );
    if (!enviado) return;
    avisar(t("pdf.enviado", { nome: arquivo.name }));
    await recarregar();
  }

  // ---------------------------------------------------------------- context menus

  const se = (condicao, ...entradas) => (condicao ? entradas : []);

  function fecharMenu() {
    if (menuAberto) menuAberto.remove();
    menuAberto = null;
    antesDoMenu = null;
  }

  // An entry chosen, or Tab, gives the focus back to the row or button the
  // menu was opened on before it goes on: the entry that held it is gone, and
  // a dialog the entry opens then returns to that row when it closes, not to
  // the search field, far from the place in a long list.
  function devolverDoMenu() {
    const antes = antesDoMenu;
    fecharMenu();
    if (antes && antes.isConnected && antes !== document.body) antes.focus({ preventScroll: true });
  }

  // Opens at the point, pushed back inside the manual area with 4 px to spare.
  function menu(x, y, titulo, entradas) {
    fecharMenu();
    const el = h(
      "div",
      { class: "px-ctx", role: "menu", "aria-label": titulo || t("px.opcoes") },
      titulo && h("p", { class: "px-ctx-t", text: titulo }),
      entradas.map((e) =>
        e === "-"
          ? h("hr")
          : h("button", {
              type: "button",
              role: "menuitem",
              class: e[2] ? "perigo" : null,
              text: t(e[0]),
              onclick: () => {
                devolverDoMenu();
                e[1]();
              },
            }),
      ),
    );
    const area = $("manual");
    area.append(el);
    const r = area.getBoundingClientRect();
    el.style.left = Math.max(4, Math.min(x - r.left, r.width - el.offsetWidth - 4)) + "px";
    el.style.top = Math.max(4, Math.min(y - r.top, r.height - el.offsetHeight - 4)) + "px";
    antesDoMenu = document.activeElement;
    menuAberto = el;
    el.querySelector("button")?.focus();
  }

  function menuPasta(id, x, y) {
    const p = pastaPor(id);
    if (!p) return;
    const pode = direitos();
    menu(x, y, p.nome, [
      ["m.abrir", () => entrarEm(id)],
      "-",
      ...se(pode.pode_escrever && nivelDe(id) < maxNiveis(), [
        "m.subpasta",
        () => formPastaNova(id),
      ]),
      ...se(pode.pode_escrever, ["m.link", () => formNovo(id)]),
      ...se(
        pode.pode_notas,
        ["m.nota", () => formNovaNota(id)],
        ["m.arquivo", () => enviarPdf(id)],
      ),
      "-",
      ...se(
        pode.pode_escrever,
        ["m.renomear", () => formRenomear(id)],
        ["m.mover", () => escolherDestino({ pasta: id }, p.nome)],
      ),
      ...se(pode.pode_pacotes_escrever, ["m.pacote", () => formPacoteCompleto(id)]),
      ...se(pode.pode_excluir, "-", ["m.excluir", () => excluirPasta(id), true]),
    ]);
  }

  function menuItem(idItem, x, y) {
    const i = arv && arv.itens.find((item) => item.id === idItem);
    if (!i) return;
    const pode = direitos();
    const link = i.t === "link";
    const muda = link ? pode.pode_escrever : pode.pode_notas;
    const apaga = link ? pode.pode_excluir : pode.pode_notas;
    menu(x, y, i.nome, [
      [link ? "m.abrir.site" : "m.abrir", () => abrirItem(i)],
      ...se(muda && link, ["m.editar", () => formEditarLink(i)]),
      ...se(muda && i.t === "nota", ["m.editar", () => editarNota(numero(i.id))]),
      ...se(link, ["m.copiar", () => copiarLink(i.url)]),
      ...se(muda, ["m.mover", () => escolherDestino({ item: i }, i.nome)]),
      ...se(apaga, "-", ["m.apagar", () => excluirItem(i), true]),
    ]);
  }

  function menuFundo(x, y) {
    const atual = atualP();
    const pode = direitos();
    menu(x, y, atual === null ? t("aba.pastas") : pastaPor(atual)?.nome, [
      ...se(pode.pode_escrever && (atual === null || nivelDe(atual) < maxNiveis()), [
        "m.pasta",
        () => formPastaNova(atual),
      ]),
      ...se(pode.pode_escrever, ["m.link", () => formNovo(atual)]),
      ...se(
        pode.pode_notas,
        ["m.nota", () => formNovaNota(atual)],
        ["m.arquivo", () => enviarPdf(atual)],
      ),
      ...se(
        pode.pode_pacotes_escrever,
        "-",
        [atual === null ? "m.pacote.tudo" : "m.pacote", () => formPacoteCompleto(atual)],
        ["m.carregar", () => formCarregarPacote("")],
      ),
      "-",
      ["m.atualizar", () => recarregar()],
    ]);
  }

  // A failed copy says nothing.
  const copiarLink = (url) =>
    copiar(invoke, url, () => avisar(t("copiado", { url }))).catch(() => {});

  // The menu key's own event is aimed by the engine at a point of its choice
  // near the focused row (WebKitGTK: just below its corner, where the
  // background often lies), so a menu key pressed on a row is remembered until
  // its event comes; a press of the pointer forgets it.
  let pelaTecla = false;
  const aoTeclar = (e) => {
    pelaTecla = e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey);
  };
  const aoPressionar = () => {
    pelaTecla = false;
  };

  // Right-click and the menu key on the folder view.
  function aoMenuDeContexto(e) {
    const daTecla = pelaTecla;
    pelaTecla = false;
    if (vista !== "pastas" || !arv || dialogo) return;
    const foco = document.activeElement;
    const alvo =
      daTecla && foco instanceof Element && $("mn-corpo").contains(foco)
        ? foco
        : e.target instanceof Element
          ? e.target
          : null;
    const item = alvo && alvo.closest("[data-px-item]");
    const pasta = !item && alvo && alvo.closest("[data-px-pasta]");
    let [x, y] = [e.clientX, e.clientY];
    if ((daTecla || (x === 0 && y === 0)) && alvo) {
      const r = alvo.getBoundingClientRect();
      [x, y] = [r.left + 10, r.top + 10];
    }
    e.preventDefault();
    if (item) menuItem(item.getAttribute("data-px-item"), x, y);
    else if (pasta) menuPasta(Number(pasta.getAttribute("data-px-pasta")), x, y);
    else menuFundo(x, y);
  }

  // ---------------------------------------------------------------- direct actions

  // What an action returns when it opened a dialog of its own that stays.
  const MANTER = Symbol("manter");

  // The action yields the toast text, MANTER or false (abandoned); a
  // rejection of its command goes into the form's error line.
  function formAcao(titulo, campos, rotulo, acao) {
    formularioCom(titulo, campos, rotulo, async (valores, erro) => {
      let resultado = false;
      await tentar(
        async () => (resultado = await acao(valores)),
        (mensagem, motivo) => motivo === DESCARTADA || mostrarErro(erro, mensagem),
      );
      if (resultado === false) return false;
      if (resultado !== MANTER) {
        // Only the form that asked: another box she opened meanwhile stays.
        if (erro.isConnected) fecharCaixa();
        avisar(resultado);
      }
      await recarregar();
      return true;
    });
  }

  const campoNomePasta = (valor) => ({
    nome: "nome",
    rotulo: t("f.nome.pasta"),
    dica: t("f.nome.pasta.dica"),
    valor,
  });

  function formPastaNova(pai) {
    const titulo =
      pai === null ? t("nova.pasta") : t("px.subpasta.em", { nome: pastaPor(pai)?.nome ?? "" });
    formAcao(titulo, [campoNomePasta()], t("f.criar.pasta"), async (v) => {
      await nativo("pasta_criar", { nome: v.nome, pai });
      return t("px.pasta.criada");
    });
  }

  function formRenomear(id) {
    const p = pastaPor(id);
    if (!p) return;
    formAcao(
      t("editar.pasta"),
      [{ ...campoNomePasta(p.nome), dica: undefined }],
      t("f.salvar"),
      async (v) => {
        if (v.nome.trim() === p.nome) return t("px.nada.mudou");
        await nativo("pasta_renomear", { id, nome: v.nome });
        return t("px.pasta.renomeada");
      },
    );
  }

  function formEditarLink(i) {
    formAcao(
      t("f.editar"),
      [
        { nome: "titulo", rotulo: t("f.titulo"), valor: i.nome },
        { nome: "url", rotulo: t("f.url"), valor: i.url },
      ],
      t("f.salvar"),
      async (v) => {
        await nativo("link_editar", { id: numero(i.id), titulo: v.titulo, url: v.url });
        return t("px.link.salvo");
      },
    );
  }

  // `sujeito` is {pasta: id} or {item}. A folder never goes into its own
  // subtree, nor so deep that its lowest folder passes the level limit.
  function escolherDestino(sujeito, nome) {
    const ehPasta = sujeito.pasta !== undefined;
    const proibidas = ehPasta ? descendentes(sujeito.pasta) : new Set();
    const lugar = ehPasta ? paiDe(pastaPor(sujeito.pasta) || {}) : (sujeito.item.pasta ?? null);
    let altura = 1;
    if (ehPasta) {
      const base = nivelDe(sujeito.pasta);
      for (const d of proibidas) altura = Math.max(altura, nivelDe(d) - base + 1);
    }
    const destino = (texto, onclick) =>
      h("button", { type: "button", class: "px-dest", text: texto, onclick });
    const escolher = (alvo) => () => {
      fecharCaixa();
      moverPara(sujeito, alvo);
    };
    const botoes = arv.pastas
      .filter(
        (p) =>
          !proibidas.has(p.id) &&
          p.id !== lugar &&
          (!ehPasta || nivelDe(p.id) + altura <= maxNiveis()),
      )
      .map((p) => ({ p, caminho: nomeCaminho(p.id) }))
      .sort((a, b) => colacao.compare(a.caminho, b.caminho))
      .map(({ p, caminho }) => {
        const botao = destino(p.nome, escolher(p.id));
        botao.title = caminho;
        botao.style.paddingLeft = 8 + (nivelDe(p.id) - 1) * 12 + "px";
        return botao;
      });
    if (lugar !== null)
      botoes.unshift(destino(t(ehPasta ? "px.inicio" : "sem.pasta"), escolher(null)));
    abrirCaixa(t("px.mover.x", { nome }), [
      botoes.length ? h("div", { class: "px-dests" }, botoes) : resumo(t("px.sem.destino")),
      h("div", { class: "mn-botoes" }, botaoCancelar()),
    ]);
  }

  // Arrows, Home and End on a choice of the targets' list in a box step the
  // focus along the list, stopping at its ends as the listings do, and the
  // page keys a page along it as they do in the listings. Left to themselves
  // the arrows would scroll the list away from the focused choice, and Enter
  // would then choose one the person no longer sees; the list scrolls only to
  // keep the focused choice whole in view. Elsewhere in a box (a form's
  // fields) the keys keep their own effect.
  function passoNaLista(e) {
    const focado = document.activeElement;
    const caixa = focado instanceof Element ? focado.closest(".px-dests") : null;
    if (!caixa || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return false;
    const lista = [...caixa.querySelectorAll(".px-dest")];
    const i = lista.indexOf(focado);
    const pagina = { PageDown: 1, PageUp: -1 }[e.key];
    if (pagina) return focar(umaPagina(lista, focado, vistaDe(caixa), pagina));
    const destino = { ArrowDown: i + 1, ArrowUp: i - 1, Home: 0, End: lista.length - 1 }[e.key];
    focar(lista[Math.max(0, Math.min(destino, lista.length - 1))]);
  }

  // The part of a scrolled list that shows its choices whole.
  function vistaDe(el) {
    const r = el.getBoundingClientRect();
    return { top: r.top + el.clientTop, bottom: r.top + el.clientTop + el.clientHeight };
  }

  async function moverPara(sujeito, alvo) {
    const ehPasta = sujeito.pasta !== undefined;
    const movido = await tentar(
      () =>
        ehPasta
          ? nativo("pasta_mover", { id: sujeito.pasta, pai: alvo })
          : nativo("item_mover", {
              tipo: tipoServidor(sujeito.item),
              id: numero(sujeito.item.id),
              pasta: alvo,
            }),
      avisarErro,
    );
    if (!movido) return;
    avisar(
      t("px.movido", {
        nome: alvo !== null ? nomeCaminho(alvo) : t(ehPasta ? "px.inicio" : "sem.pasta"),
      }),
    );
    await recarregar();
  }

  // Resolves true for yes; every other way out of the box is no.
  function perguntarTela(titulo, textoPergunta, rotuloSim, perigo = true) {
    return new Promise((resolver) => {
      const responder = (sim) => {
        fecharCaixa();
        resolver(sim);
      };
      abrirPergunta(
        titulo,
        textoPergunta,
        botaoSim(rotuloSim, perigo, () => responder(true)),
        perigo,
        () => responder(false),
      );
    });
  }

  const ARTIGO_TIPO = { link: "px.o.link", nota: "px.a.nota", pdf: "px.o.pdf", img: "px.a.imagem" };

  async function excluirItem(i) {
    const pergunta = t("px.apagar.conf", { tipo: t(ARTIGO_TIPO[i.t]), nome: i.nome });
    if (!(await perguntarTela(t("p.excluir"), pergunta, t("p.excluir")))) return;
    if (
      !(await tentar(
        () => nativo("item_excluir", { tipo: tipoServidor(i), id: numero(i.id) }),
        avisarErro,
      ))
    )
      return;
    avisar(t("px.apagado"));
    await recarregar();
  }

  // The service's closing sentence that asks for the confirmation: the page
  // asks in its own words instead.
  const FRASE_CONFIRMAR = /\s*[^.]*confirm[^.]*\.?\s*$/i;
  const PREFIXO_CONFIRMAR = "CONFIRMAR:";

  async function excluirPasta(id) {
    const p = pastaPor(id);
    if (!p) return;
    // Both steps go to the account the folder is of: the second is never
    // asked of another.
    const chamar = conta.desta();
    if (
      !(await perguntarTela(
        t("p.excluir"),
        t("px.excluir.pasta", { nome: p.nome }),
        t("p.excluir"),
      ))
    )
      return;
    try {
      await chamar("pasta_excluir", { id, confirmar: false });
    } catch (erro) {
      if (erro === DESCARTADA) return;
      const motivo = texto(erro);
      if (!motivo.startsWith(PREFIXO_CONFIRMAR)) return avisar(motivo, true);
      const resto = motivo.slice(PREFIXO_CONFIRMAR.length).replace(FRASE_CONFIRMAR, "");
      if (
        !(await naVez(null, () =>
          perguntarTela(t("p.excluir"), resto + "\n\n" + t("px.excluir.mesmo"), t("p.certeza")),
        ))
      )
        return;
      if (!(await tentar(() => chamar("pasta_excluir", { id, confirmar: true }), avisarErro)))
        return;
    }
    if (dentro.includes(id)) {
      const pai = paiDe(p);
      dentro = pai === null ? [] : ids(caminhoDe(pai));
    }
    avisar(t("px.pasta.excluida"));
    await recarregar();
  }

  // ---------------------------------------------------------------- packages: creating and loading

  function formPacoteCompleto(pasta) {
    if (!direitos().pode_pacotes_escrever) return avisar(t("pk.sem.escrever"), true);
    // Before the tree was ever read the scope is unknown, and counts as private.
    const privado =
      arv === null || (pasta === null ? arv.itens : itensAbaixo(pasta)).some((i) => i.t !== "link");
    formAcao(
      t("pk.novo"),
      [
        { nome: "nome", rotulo: t("pk.nome"), dica: t("pk.nome.dica") },
        { nome: "descricao", rotulo: t("pk.descricao"), dica: t("pk.opcional") },
        {
          nome: "codigo",
          rotulo: t("px.codigo.rotulo"),
          tipo: "select",
          opcoes: [
            ["sim", t("px.com.codigo")],
            ["nao", t("px.sem.codigo")],
          ],
          valor: privado ? "sim" : "nao",
        },
      ],
      t("pk.criar"),
      async (v) => {
        const form = dialogo;
        const codigo = v.codigo === "sim";
        let publico = false;
        if (!codigo && privado) {
          if (!(await perguntarTela(t("p.atencao"), t("px.publico.conf"), t("pk.criar"), false)))
            return false;
          publico = true;
        }
        const criado = await nativo("pacote_criar", {
          nome: v.nome,
          descricao: v.descricao,
          pasta,
          codigo,
          publico,
        });
        pacotes = null;
        naVez(form, () => mostrarPacoteCriado(criado || {}));
        return MANTER;
      },
    );
  }

  function mostrarPacoteCriado({ resumo: soma = {}, identificador, codigo }) {
    const temCodigo = typeof codigo === "string" && codigo !== "";
    const n = (v) => Number(v) || 0;
    abrirCaixa(t("px.pacote.criado"), [
      h("p", {
        class: "mn-pergunta",
        text: t("px.resumo", {
          p: n(soma.pastas),
          l: n(soma.links),
          n: n(soma.notas),
          a: n(soma.arquivos),
        }),
      }),
      h(
        "p",
        { class: "mn-pergunta" },
        t("px.nome.carregar"),
        " ",
        h("code", { text: String(identificador ?? "") }),
      ),
      ...(temCodigo
        ? [
            h("p", { class: "mn-pergunta" }, t("px.codigo"), " ", h("code", { text: codigo })),
            resumo(t("px.codigo.dica")),
          ]
        : [resumo(t("px.sem.codigo.dica"))]),
      h(
        "div",
        { class: "mn-botoes" },
        temCodigo &&
          h("button", {
            type: "button",
            class: "mn-bt",
            text: t("px.copiar.codigo"),
            onclick: () =>
              copiar(invoke, codigo, () => avisar(t("px.codigo.copiado"))).catch(() => {}),
          }),
        h("button", {
          type: "button",
          class: "mn-bt mn-bt-cheio",
          text: t("px.pronto"),
          onclick: () => fecharCaixa(),
        }),
      ),
    ]);
  }

  function formCarregarPacote(identificador = "") {
    if (!direitos().pode_pacotes_escrever) return avisar(t("pk.sem.escrever"), true);
    formAcao(
      t("px.carregar.pacote"),
      [
        {
          nome: "identificador",
          rotulo: t("px.nome.pacote"),
          dica: "apelido.nome",
          valor: identificador,
        },
        { nome: "codigo", rotulo: t("px.codigo.se.tiver"), dica: "xxxx-xxxx" },
      ],
      t("px.carregar"),
      async (v) => {
        const r =
          (await nativo("pacote_carregar", { identificador: v.identificador, codigo: v.codigo })) ||
          {};
        vista = "pastas";
        dentro = [];
        abrirDepois = { pastaNova: r.pasta_id };
        return t("px.carregado.em", { nome: r.pasta });
      },
    );
  }

  // ---------------------------------------------------------------- forms and staged writes

  // A filled-in form is the person's confirmation: a staged write is carried
  // out at once unless the native side flags it, and only then is it asked about.

  const ROTULOS_SIM = { "Criar pacote": "pk.criar", Adicionar: "pk.adicionar" };
  const colacaoNomes = new Intl.Collator("pt", { sensitivity: "base" });
  const idTexto = (id) => (id === null || id === undefined ? "" : String(id));
  const idOuNulo = (valor) => (valor === "" ? null : Number(valor));

  const opcoesPastas = () => [
    ["", t("sem.pasta")],
    ...[...pastas]
      .sort((a, b) => colacaoNomes.compare(a.nome, b.nome))
      .map((p) => [String(p.id), p.nome]),
  ];
  const opcoesPastasNotas = () => [
    ["", t("sem.pasta")],
    ...pastasNotas.map((p) => [String(p.id), p.nome]),
  ];

  function controle(campo) {
    const valor = campo.valor ?? "";
    if (campo.tipo === "select") {
      const lista = h(
        "select",
        { name: campo.nome },
        campo.opcoes.map(([v, rotulo]) => h("option", { value: v, text: rotulo })),
      );
      lista.value = valor;
      if (lista.selectedIndex < 0) lista.selectedIndex = 0;
      return lista;
    }
    const el =
      campo.tipo === "textarea"
        ? h("textarea", { name: campo.nome, rows: 6, placeholder: campo.dica, spellcheck: "false" })
        : h("input", {
            type: "text",
            name: campo.nome,
            placeholder: campo.dica,
            spellcheck: "false",
          });
    el.value = valor;
    return el;
  }

  // A hint wider than its one-line field would show cut inside it: it goes
  // under the field as a line of its own. Measured with each hint as its
  // field's text, which the field then gets back; all the fields at once, so
  // that the form is laid out for the measure only once.
  function dicasQueCabem(campos) {
    const valores = campos.map((campo) => campo.value);
    for (const campo of campos) campo.value = campo.placeholder;
    const cortadas = campos.filter((campo) => campo.scrollWidth > campo.clientWidth);
    campos.forEach((campo, k) => (campo.value = valores[k]));
    // The hint moved out of the field is still heard with it, as its placeholder was.
    for (const campo of cortadas) {
      const id = "mn-dica-" + campo.name;
      campo.after(h("span", { class: "mn-dica-campo", id, text: campo.placeholder }));
      campo.removeAttribute("placeholder");
      campo.setAttribute("aria-describedby", id);
    }
  }

  const botaoCancelar = () =>
    h("button", {
      type: "button",
      class: "mn-bt",
      text: t("cancelar"),
      onclick: () => dialogo && dialogo.cancelar(),
    });

  function formularioCom(titulo, campos, rotulo, acao, esperando = t("f.salvando"), opcoes = {}) {
    const controles = campos.map((c) => [c.nome, controle(c)]);
    const valores = () => Object.fromEntries(controles.map(([nome, el]) => [nome, el.value]));
    const iniciais = JSON.stringify(valores());
    const erro = h("p", { class: "mn-erro", role: "alert" });
    const enviar = h("button", { type: "submit", class: "mn-bt mn-bt-cheio", text: rotulo });
    let enviando = false;
    const form = h(
      "form",
      {
        class: "mn-form",
        autocomplete: "off",
        onsubmit: async (e) => {
          e.preventDefault();
          if (escrita || enviando) return;
          enviando = true;
          erro.textContent = esperando;
          erro.className = "mn-erro esperando";
          // The button pressed loses the focus while it is disabled; a form
          // still open after the answer (a refusal) gives it back, so the
          // person is where she was, not nowhere.
          const doBotao = document.activeElement === enviar;
          enviar.disabled = true;
          let feito = false;
          try {
            feito = await acao(valores(), erro);
          } finally {
            enviando = false;
            enviar.disabled = false;
            if (!feito && erro.classList.contains("esperando")) erro.textContent = "";
            const semFoco = !document.activeElement || document.activeElement === document.body;
            if (doBotao && semFoco && form.isConnected) enviar.focus();
          }
        },
      },
      controles.map(([nome, el]) => {
        // The label's text names the field, not the label around it, which
        // the engine reads whole: the label and then all the field holds
        // (a whole note, heard twice). One form at a time: the ids repeat
        // only from one box to the next.
        const id = "mn-rotulo-" + nome;
        el.setAttribute("aria-labelledby", id);
        const rotulo = campos.find((c) => c.nome === nome).rotulo;
        return h("label", { class: "mn-rotulo" }, h("span", { id, text: rotulo }), el);
      }),
      erro,
      h("div", { class: "mn-botoes" }, botaoCancelar(), enviar),
    );
    const texto = opcoes.larga ? form.querySelector("textarea") : null;
    abrirCaixa(titulo, [form], { larga: opcoes.larga, foco: texto });
    dicasQueCabem(controles.map(([, el]) => el).filter((el) => el.matches("input[placeholder]")));
    if (opcoes.larga) {
      if (texto) {
        texto.setSelectionRange(texto.value.length, texto.value.length);
        texto.scrollTop = texto.scrollHeight;
      }
      // A long text typed in the editor is not lost to a stray Escape or a
      // press beside the box: the first one only asks.
      let avisado = false;
      dialogo.acidental = () => {
        if (avisado || JSON.stringify(valores()) === iniciais) return dialogo.cancelar();
        avisado = true;
        mostrarErro(erro, t("f.descartar"));
      };
    } else form.querySelector("input[type=text], textarea")?.select();
  }

  function formulario(titulo, campos, rotulo, construir, esperando = t("f.salvando"), opcoes = {}) {
    formularioCom(
      titulo,
      campos,
      rotulo,
      async (valores, erro) => {
        const op = construir(valores);
        return op ? escrever(op, erro) : false;
      },
      esperando,
      opcoes,
    );
  }

  // Runs the write `passo` in the one place for writes and resolves what it
  // resolves; while another write holds the place, resolves `ocupada()`.
  async function umaEscrita(passo, ocupada) {
    if (escrita) return ocupada();
    const minha = (escrita = {});
    try {
      return await passo();
    } finally {
      if (escrita === minha) escrita = null;
    }
  }

  // `feito`, when given, runs once the change is carried out, before the
  // reload that follows it. The staged write, its question and its
  // confirmation are all the account's that staged it, and name the
  // connection the write was asked on. A write is staged once: when another
  // reply (a note opened meanwhile, a request of the assistant) took its
  // place before its second step, or the connection changed, its refusal
  // says that nothing was done, where the person is, and she sends it again
  // herself. Staged again by the page, it could land on the next account, or
  // twice when a yes that went through lost its answer.
  function escrever(op, linhaErro = null, feito = null) {
    const chamar = conta.desta();
    const origem = dialogo;
    return umaEscrita(
      async () => {
        try {
          const { saida } = await chamar("manual", { op });
          if (saida.tipo !== "confirmar") {
            mostrarErro(linhaErro, String(saida.texto ?? ""));
            return false;
          }
          if (saida.perigo || saida.aviso || saida.forte) {
            naVez(origem, () => perguntar(chamar, saida, feito));
            return true;
          }
          return await gravar(chamar, saida.pendente, origem, linhaErro, feito);
        } catch (erro) {
          if (erro !== DESCARTADA) mostrarErro(linhaErro, texto(erro));
          return false;
        }
      },
      () => false,
    );
  }

  const botaoSim = (rotulo, perigo, fn) =>
    h("button", {
      type: "button",
      class: perigo ? "mn-bt mn-bt-perigo" : "mn-bt mn-bt-cheio",
      text: rotulo,
      onclick: fn,
    });

  // The question box both kinds of question share: it replaces the open
  // dialog. A question may open while the person is doing something else
  // (an answer that came as she typed, or that waited in line), and her next
  // Enter or Space was meant for that: it starts on its own text, which
  // takes no key, until she moves to a button; one that deletes starts on
  // "Cancelar".
  function abrirPergunta(titulo, textoPergunta, sim, perigo, cancelar) {
    const nao = botaoCancelar();
    const texto = h("p", { class: "mn-pergunta", tabindex: "-1", text: textoPergunta });
    if (dialogo) fecharCaixa();
    abrirCaixa(titulo, [texto, h("div", { class: "mn-botoes" }, nao, sim)], {
      perigo,
      foco: perigo ? nao : texto,
    });
    dialogo.cancelar = cancelar;
  }

  // The yes and the no name the question's number: each acts on this
  // question's change only, never on one that another reply put in its place.
  function perguntar(chamar, { pergunta, perigo, forte, sim, pendente }, feito) {
    const rotulo = perigo ? t("p.excluir") : sim ? t(ROTULOS_SIM[sim] ?? sim) : t("p.salvar.assim");
    const confirmaSim = duasVezes(forte, () => (botao.textContent = t("p.certeza")));
    const botao = botaoSim(rotulo, perigo, () => {
      if (!confirmaSim()) return;
      botao.disabled = true;
      gravar(chamar, pendente, dialogo, null, feito);
    });
    const titulo = perigo ? t("p.excluir") : sim ? t("p.confirmar") : t("p.atencao");
    abrirPergunta(titulo, String(pergunta ?? ""), botao, perigo === true, () => {
      chamar("cancelar", { pendente }).catch(() => {});
      fecharCaixa();
    });
  }

  // Carries out the change staged under `pendente`, asked from the box
  // `caixa` (its form or its question). With the error line of a form that
  // is still open, a refused confirmation stays in that form with everything
  // typed; otherwise it closes that box, if it is still the one in front: one
  // she opened after leaving it keeps what she typed.
  async function gravar(chamar, pendente, caixa, linhaErro = null, feito = null) {
    const fechar = () => caixa && dialogo === caixa && fecharCaixa();
    let resposta;
    try {
      resposta = await chamar("confirmar", { pendente });
    } catch (erro) {
      if (erro === DESCARTADA) return false;
      if (linhaErro && linhaErro.isConnected) {
        mostrarErro(linhaErro, texto(erro));
        return false;
      }
      fechar();
      avisar(texto(erro), true);
      return false;
    }
    fechar();
    if (feito) feito();
    avisar(String(resposta));
    await recarregar();
    return true;
  }

  // A line that left the document (its form was replaced by a question) is
  // no place for a message: the toast takes it.
  function mostrarErro(linhaErro, mensagem) {
    if (linhaErro && linhaErro.isConnected) {
      linhaErro.textContent = mensagem;
      linhaErro.className = "mn-erro";
    } else avisar(mensagem, true);
  }

  function formNovo(pasta) {
    formulario(
      t("f.adicionar"),
      [
        { nome: "url", rotulo: t("f.url"), dica: t("f.url.dica") },
        { nome: "titulo", rotulo: t("f.titulo"), dica: t("f.titulo.dica") },
        {
          nome: "pasta",
          rotulo: t("f.pasta"),
          tipo: "select",
          opcoes: opcoesPastas(),
          valor: idTexto(pasta),
        },
        { nome: "pasta_nova", rotulo: t("f.pasta.nova"), dica: t("f.pasta.nova.dica") },
      ],
      t("f.salvar"),
      (v) => {
        const nova = v.pasta_nova.trim();
        const pasta = nova ? null : idOuNulo(v.pasta);
        return { op: "adicionar_link", url: v.url, titulo: v.titulo, pasta, pasta_nova: nova };
      },
      t("f.buscando.titulo"),
    );
  }

  function formNovaNota(pasta) {
    formulario(
      t("nova.nota"),
      [
        { nome: "titulo", rotulo: t("f.titulo"), dica: t("f.titulo.nota.dica") },
        {
          nome: "pasta",
          rotulo: t("f.pasta"),
          tipo: "select",
          opcoes: opcoesPastasNotas(),
          valor: idTexto(pasta),
        },
        { nome: "pasta_nova", rotulo: t("f.pasta.nova"), dica: t("f.pasta.nova.dica") },
        { nome: "texto", rotulo: t("f.texto"), dica: t("f.texto.dica"), tipo: "textarea" },
      ],
      t("f.salvar"),
      (v) => ({
        op: "criar_nota",
        titulo: v.titulo,
        texto: v.texto,
        pasta: idOuNulo(v.pasta),
        pasta_nova: v.pasta_nova,
      }),
    );
  }

  // `nota` is the reply of `abrir_nota`; its text as read is what the native
  // side compares with the service's before it writes.
  function formEditarNota(id, nota) {
    const original = String(nota.conteudo ?? "");
    formulario(
      t("editar.nota"),
      [
        { nome: "titulo", rotulo: t("f.titulo"), valor: String(nota.titulo ?? "") },
        {
          nome: "pasta",
          rotulo: t("f.pasta"),
          tipo: "select",
          opcoes: opcoesPastasNotas(),
          valor: idTexto(nota.pasta?.id),
        },
        { nome: "pasta_nova", rotulo: t("f.pasta.nova"), dica: t("f.pasta.nova.dica") },
        { nome: "texto", rotulo: t("f.texto.salva"), tipo: "textarea", valor: original },
      ],
      t("f.salvar"),
      (v) => ({
        op: "editar_nota",
        id,
        titulo: v.titulo,
        original,
        conteudo: v.texto,
        pasta: idOuNulo(v.pasta),
        pasta_nova: v.pasta_nova,
      }),
      t("f.salvando"),
      { larga: true },
    );
  }

  const editarNota = (id) =>
    tentar(async () => {
      const { saida } = await nativo("abrir_nota", { id });
      await naVez(null, () => formEditarNota(id, saida));
    }, avisarErro);

  // ---------------------------------------------------------------- packages view

  // The service's site, as the native side knows it.
  const SITE = window.shell.contexto?.site ?? "";

  function topo(nome, nota) {
    return h(
      "div",
      { class: "mn-topo" },
      h(
        "h2",
        { class: "mn-topo-t" },
        h("span", { class: "mn-dim", "aria-hidden": "true", text: "~/" }),
        nome,
        h("span", { class: "mn-cursor", "aria-hidden": "true", text: "_" }),
      ),
      h("span", { class: "mn-topo-meta", text: nota }),
    );
  }

  // An opened record as a card's summary; a list package counts the links it lists.
  const resumoDoPacote = (r) => ({
    identificador: r.identificador,
    descricao: r.descricao,
    links: r.com_pastas ? r.links : (r.favoritos || []).length,
    notas: r.notas,
    arquivos: r.arquivos,
    com_pastas: r.com_pastas,
    sistema: r.sistema,
  });

  function vistaPacotes() {
    const cabeca = (nota) => topo(t("aba.pacotes"), nota);
    if (!direitos().pode_pacotes) return [cabeca(""), resumo(t("pk.sem.permissao"))];
    if (pacotes === null) {
      // After a failed read the list waits for the next reload instead of asking again at once.
      if (!carregando && !falhouLeitura) recarregar();
      return [cabeca(""), resumo(t("carregando"))];
    }
    const proprios = new Set(pacotes.map((p) => p.identificador));
    let lista = [
      ...pacotes,
      ...[...pacotesAbertos]
        .filter(([id, r]) => r !== "carregando" && !proprios.has(id))
        .map(([, r]) => resumoDoPacote(r)),
    ];
    const ps = palavras();
    if (ps.length)
      lista = lista.filter((p) => bate(p.identificador + " " + (p.descricao ?? ""), ps));
    const partes = [cabeca(contar(pacotes.length, "pacote", "pacotes"))];
    if (ps.length)
      partes.push(
        resumo(t("busca.pacotes", { n: contar(lista.length, "pacote", "pacotes"), q: busca })),
      );
    else if (lista.length === 0) partes.push(resumo(t("pk.sem")));
    partes.push(...lista.map(cartaoPacote));
    if (!ps.length) partes.push(formVerPacote());
    return partes;
  }

  function cartaoPacote(p) {
    const id = p.identificador;
    const aberto = pacotesAbertos.get(id);
    const n = (v) => Number(v) || 0;
    const meta =
      [
        contar(n(p.links), "link", "links"),
        n(p.notas) > 0 && contar(n(p.notas), "nota", "notas"),
        n(p.arquivos) > 0 && contar(n(p.arquivos), "arquivo", "arquivos"),
        p.sistema && t("pk.sistema"),
      ]
        .filter(Boolean)
        .join(" · ") + (p.descricao ? " · " + p.descricao : "");
    const proprio = (pacotes || []).some((x) => x.identificador === id && !x.sistema);
    return h(
      "section",
      { class: aberto === undefined ? "mn-pasta" : "mn-pasta aberta" },
      h(
        "div",
        { class: "mn-capa" },
        h(
          "button",
          {
            type: "button",
            class: "mn-capa-bt nav",
            "data-chave": "pk:" + id,
            "aria-expanded": String(aberto !== undefined),
            title: p.descricao || id,
            onclick: () => alternarPacote(id),
          },
          icone.pasta(),
          h(
            "span",
            { class: "mn-capa-txt" },
            h("span", { class: "mn-nome mn-sem-barra", text: id }),
            h("span", { class: "mn-meta", text: meta }),
          ),
          icone.seta(),
        ),
        gerenciar &&
          proprio &&
          direitos().pode_pacotes_escrever &&
          h(
            "div",
            { class: "mn-ger" },
            botaoIcone("lixo", t("pk.excluir"), () => excluirPacote(id), true),
          ),
      ),
      aberto !== undefined && gaveta(id, aberto),
    );
  }

  // Once the package is deleted the focus goes to the card after it (or the
  // one before, or the search field). Left where it was, on the delete
  // button, the redraw would hand it to the next card's delete button, where
  // the next Enter asks to delete a package nobody chose.
  function excluirPacote(id) {
    return escrever({ op: "excluir_pacote", identificador: id }, null, () => {
      const capas = [...$("mn-corpo").querySelectorAll(".mn-capa-bt")];
      const k = capas.findIndex((el) => el.getAttribute("data-chave") === "pk:" + id);
      const vizinha = k < 0 ? undefined : (capas[k + 1] ?? capas[k - 1]);
      if (vizinha) focar(vizinha);
      else $("pedido").focus();
    });
  }

  function gaveta(id, aberto) {
    if (aberto === "carregando") return h("div", { class: "mn-gaveta" }, resumo(t("carregando")));
    const favoritos = Array.isArray(aberto.favoritos) ? aberto.favoritos : [];
    const conteudo = aberto.com_pastas
      ? resumo(t("px.pacote.completo", { l: aberto.links, n: aberto.notas, a: aberto.arquivos }))
      : favoritos.length === 0
        ? h("div", { class: "mn-vazia" }, icone.folha(), h("span", { text: t("pk.vazio") }))
        : h("div", { class: "mn-links" }, favoritos.map(linhaDoPacote));
    return h(
      "div",
      { class: "mn-gaveta" },
      conteudo,
      (aberto.com_pastas || favoritos.length > 0) &&
        direitos().pode_pacotes_escrever &&
        h(
          "button",
          {
            type: "button",
            class: "mn-add nav",
            "data-chave": "pka:" + id,
            onclick: () => carregarPacote(id),
          },
          icone.mais(),
          t("px.carregar.pacote"),
        ),
    );
  }

  // Another account's address is never the row's target: it opens only through `abrir`.
  function linhaDoPacote(f, k) {
    const url = String(f.url ?? "");
    return h(
      "div",
      { class: "mn-link" },
      h(
        "a",
        {
          class: "mn-link-a nav",
          href: "#",
          "data-chave": "pkl:" + k + ":" + url,
          "data-url": url,
          title: String(f.titulo ?? "") + "\n" + url,
          onclick: (e) => {
            e.preventDefault();
            abrirLink(url);
          },
        },
        h("span", { class: "mn-prompt", "aria-hidden": "true", text: ">" }),
        h(
          "span",
          { class: "mn-nota-txt" },
          h("span", { class: "mn-link-t", text: String(f.titulo ?? "") }),
          f.pasta && h("span", { class: "mn-trecho", text: f.pasta }),
        ),
      ),
    );
  }

  async function alternarPacote(id) {
    if (pacotesAbertos.has(id)) {
      pacotesAbertos.delete(id);
      desenhar();
      return;
    }
    pacotesAbertos.set(id, "carregando");
    desenhar();
    // A card closed meanwhile, or a reset, leaves the reply unused.
    const vez = conta.vez;
    const aberto = await tentar(async () => {
      const registro = await nativo("pacote", { identificador: id });
      if (pacotesAbertos.get(id) === "carregando") pacotesAbertos.set(id, registro);
    }, avisarErro);
    if (vez !== conta.vez) return;
    if (!aberto && pacotesAbertos.get(id) === "carregando") pacotesAbertos.delete(id);
    desenhar();
  }

  const carregarPacote = (id) => formCarregarPacote(id);

  // Built once per language and right and kept across redraws, so a reply
  // or a reload never takes what is being typed.
  function formVerPacote() {
    const podeCarregar = Boolean(direitos().pode_pacotes_escrever);
    const chave = document.documentElement.lang + "|" + podeCarregar;
    if (verPacote && verPacote.chave === chave) return verPacote.form;
    const campo = h("input", {
      type: "text",
      placeholder: "apelido.nome",
      spellcheck: "false",
      "aria-label": t("pk.ver.outro"),
      "data-chave": "pkv",
    });
    if (verPacote) campo.value = verPacote.campo.value;
    const erro = h("p", { class: "mn-erro" });
    const form = h(
      "form",
      {
        class: "mn-ver-pacote",
        autocomplete: "off",
        onsubmit: (e) => {
          e.preventDefault();
          verOutroPacote(campo, erro);
        },
      },
      h("label", { class: "mn-rotulo-solto", text: t("pk.ver.outro") }),
      h(
        "div",
        { class: "mn-linha" },
        campo,
        h("button", { type: "submit", class: "mn-bt mn-bt-cheio", text: t("pk.ver") }),
      ),
      erro,
      podeCarregar &&
        h("button", {
          type: "button",
          class: "px-btn",
          text: t("px.carregar.pacote"),
          onclick: () => formCarregarPacote(campo.value.trim()),
        }),
      h("button", {
        type: "button",
        class: "mn-link-site",
        text: t("pk.no.site"),
        onclick: () => abrirLink(SITE + "/pacotes"),
      }),
    );
    verPacote = { chave, form, campo };
    return form;
  }

  async function verOutroPacote(campo, erro) {
    const identificador = campo.value.trim();
    if (!identificador) return;
    erro.textContent = "";
    let registro;
    const achou = await tentar(
      async () => (registro = await nativo("pacote", { identificador })),
      (mensagem, motivo) => motivo === DESCARTADA || (erro.textContent = mensagem),
    );
    if (!achou) return;
    pacotesAbertos.set(registro.identificador, registro);
    campo.value = "";
    desenhar();
    porChave("pk:" + registro.identificador)?.focus();
  }

  // ---------------------------------------------------------------- dialog box and toast

  // One box at a time: its title's id is always the same, for what it labels.
  const TITULO_DA_CAIXA = "mn-caixa-titulo";
  const TEXTO_DA_CAIXA = "mn-caixa-texto-";

  // Options: `larga` (the window's whole height), `perigo` (a question that
  // deletes), `foco` (the element that takes the focus first).
  function abrirCaixa(titulo, conteudo, opcoes = {}) {
    // A menu still open would take the keys meant for the box, over it or
    // under it: it goes, and the box returns to what the menu was opened on.
    if (menuAberto) devolverDoMenu();
    // A box that takes the place of an open one (the note's editor opened from
    // the note's box) returns where that one would have: its own opener goes
    // with the box it replaces.
    const antes = dialogo;
    const voltar = antes ? antes.voltar : document.activeElement;
    const host = $("mn-modal");
    const caixa = h(
      "div",
      {
        class: ["mn-caixa", opcoes.larga && "larga", opcoes.perigo && "perigo"]
          .filter(Boolean)
          .join(" "),
        role: "dialog",
        "aria-label": titulo,
      },
      h(
        "div",
        { class: "mn-caixa-topo" },
        h("span", { class: "mn-caixa-t", id: TITULO_DA_CAIXA, text: titulo }),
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
    // What the box asks or tells is heard with its title as it opens: the
    // focus may go to a button, which alone would say only its own name.
    const textos = [...caixa.querySelectorAll(".mn-pergunta")];
    textos.forEach((p, k) => (p.id = TEXTO_DA_CAIXA + k));
    if (textos.length) caixa.setAttribute("aria-describedby", textos.map((p) => p.id).join(" "));
    host.replaceChildren(caixa);
    host.hidden = false;
    // A box as tall as the window starts something new: a toast still showing
    // from before would only cover its last lines.
    if (opcoes.larga) $("mn-toast").className = "mn-toast";
    // The row that opened the box may be redrawn meanwhile: its key finds it again.
    const chave = antes
      ? antes.chave
      : voltar && $("mn-corpo").contains(voltar)
        ? voltar.getAttribute("data-chave")
        : null;
    // Without a field or a button of its own, the close button.
    const foco =
      opcoes.foco ||
      caixa.querySelector("input:not([type=hidden]), textarea, select") ||
      caixa.querySelector(".mn-bt") ||
      caixa.querySelector(".mn-x");
    dialogo = { cancelar: fecharCaixa, voltar, chave, foco };
    foco.focus();
  }

  // A box that an answer opens never takes the place of what the person is
  // in: another box of the mode (a form and what she typed in it, a question
  // she has not answered) or the page's sign-out question. It waits in line
  // and opens, taking the focus, once she is out of what held it, each box
  // in the order its answer came; out of sight it then waits for her as any
  // box does (see `focarCaixa`). `origem` is the box the call was made from
  // (the form that sent it, or none): still in front, it was waiting for this
  // answer, which takes its place at once. Resolves what `abrir` gives.
  function naVez(origem, abrir) {
    return new Promise((resolver, rejeitar) => {
      const vez = () => {
        try {
          resolver(abrir());
        } catch (erro) {
          rejeitar(erro);
        }
      };
      const livre = dialogo === null ? naFila.length === 0 : dialogo === origem;
      if (livre && $("sair-caixa").hidden) vez();
      else naFila.push(vez);
    });
  }

  // After what held the person closed: the next box in line, if nothing else
  // took her place meanwhile (the box she closed may start another at once,
  // as the note's "Excluir" asks its question).
  function abrirDaFila() {
    if (dialogo === null && $("sair-caixa").hidden && naFila.length) naFila.shift()();
  }

  // A box opened while the mode was not on screen (an answer that came in the
  // other mode or behind the connect screen) could not take the focus; one
  // that was open when the connect screen came over it lost it. Once the
  // mode shows again, the box takes it as it does when it opens.
  function focarCaixa() {
    if (!dialogo || $("mn-modal").contains(document.activeElement)) return;
    (dialogo.foco.isConnected ? dialogo.foco : $("mn-modal").querySelector(".mn-x")).focus();
  }

  function fecharCaixa() {
    const host = $("mn-modal");
    host.hidden = true;
    host.replaceChildren();
    const antes = dialogo;
    dialogo = null;
    // What had the focus as the box opened may be out of sight by now (the
    // connect screen's field, for a box that opened behind it).
    let alvo = antes && antes.voltar;
    if (!alvo || !alvo.isConnected || alvo === document.body || !alvo.getClientRects().length)
      alvo = (antes && antes.chave !== null && porChave(antes.chave)) || $("pedido");
    alvo.focus({ preventScroll: true });
    queueMicrotask(abrirDaFila);
  }

  const avisarErro = (mensagem, erro) => erro === DESCARTADA || avisar(mensagem, true);

  // A notice said while the mode is not on screen (a move or an upload that
  // ends after the person went to the assistant) would run out unseen, and
  // the mode's results wait for her there, as its boxes do: it shows when she
  // is back, for its whole time. An error waiting is not covered by a plain
  // notice after it.
  let avisoGuardado = null; // {mensagem, erro}

  function avisar(mensagem, erro = false) {
    if (!visivel) {
      if (erro || !avisoGuardado?.erro) avisoGuardado = { mensagem, erro };
      return;
    }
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

  // The row the focus stands on: its control, or its options button, which
  // the keys that walk the rows treat as the row it belongs to.
  const linhaFocada = () =>
    document.activeElement instanceof Element ? linhaDe(document.activeElement) : null;

  function mover(passo) {
    const lista = navegaveis();
    if (!lista.length) return;
    const i = lista.indexOf(linhaFocada());
    // From outside the rows (the search field) to the first or the last
    // row, as Home and End go there: with the listing's own end in view.
    if (i < 0) focarLonge(passo > 0 ? lista[0] : lista.at(-1), -passo);
    else if (i + passo < 0) $("pedido").focus();
    else focar(lista[Math.min(i + passo, lista.length - 1)]);
  }

  // An arrow in the search field steps out of it. With nothing to step to it
  // moves the caret as usual; once the focus left the field, the arrow's own
  // scrolling would carry the body away from the element it focused.
  function moverDoCampo(passo) {
    mover(passo);
    if (noCampo()) return false;
  }

  // The part of the body that the person sees, inside the window. A row seen
  // whole there counts as in view even where scrolling to it would leave
  // room (the scroll padding) past it.
  function vistaDoCorpo() {
    const v = vistaDe($("mn-corpo"));
    return { top: Math.max(0, v.top), bottom: Math.min(innerHeight, v.bottom) };
  }

  // A row's box with the margins that scrolling it into view keeps (a block's tab).
  function caixaDaLinha(el) {
    const r = el.getBoundingClientRect();
    const estilo = getComputedStyle(el);
    return {
      top: r.top - (parseFloat(estilo.scrollMarginTop) || 0),
      bottom: r.bottom + (parseFloat(estilo.scrollMarginBottom) || 0),
    };
  }

  // Focuses a row a page or more away and keeps it whole in view while the
  // rows around it are first laid out: a tree row takes the height of one
  // line until it first comes into view, and one whose name takes two then
  // pushes the rows after it down. With `ponta` (1 the end, -1 the top), the
  // body stays at that end of the listing meanwhile.
  function focarLonge(el, ponta = 0, quadros = 8) {
    const corpo = $("mn-corpo");
    const encostar = () => {
      if (ponta) corpo.scrollTop = ponta > 0 ? corpo.scrollHeight : 0;
    };
    encostar();
    focar(el);
    const olhar = (falta) =>
      requestAnimationFrame(() => {
        if (document.activeElement !== el) return;
        encostar();
        const v = vistaDoCorpo();
        const c = caixaDaLinha(el);
        if (c.top < v.top - 0.5 || c.bottom > v.bottom + 0.5)
          el.scrollIntoView({ block: "nearest" });
        if (falta > 1) olhar(falta - 1);
      });
    olhar(quadros);
  }

  // PageDown (`passo` 1) on a row: the focus goes to the last row seen whole
  // below the focused one; with none, a page further, to the last row that a
  // view beginning at the focused row would show whole. PageUp (-1) the same
  // upwards. The keys' own scrolling would leave the focus on a row out of
  // sight, where the next arrow jumps back to.
  function paginar(passo) {
    const lista = navegaveis();
    const aqui = linhaFocada();
    if (!lista.includes(aqui)) return false;
    focarLonge(umaPagina(lista, aqui, vistaDoCorpo(), passo));
  }

  // The row a page away from the row `aqui` in `lista`, shown in `vistaToda`.
  function umaPagina(lista, aqui, vistaToda, passo) {
    // Going up is going down with the list and the page turned over.
    const ordem = passo > 0 ? lista : [...lista].reverse();
    const virar = (c) => (passo > 0 ? c : { top: -c.bottom, bottom: -c.top });
    const vista = virar(vistaToda);
    const caixas = ordem.map((el) => virar(caixaDaLinha(el)));
    const k = ordem.indexOf(aqui);
    // Blocks beside the focused one stand on its line: they are no page away.
    const ultimaAte = (cima, baixo, abaixoDe) =>
      caixas.findLastIndex(
        (c, j) => j > k && c.top >= Math.max(cima, abaixoDe) - 0.5 && c.bottom <= baixo + 0.5,
      );
    let alvo = ultimaAte(vista.top, vista.bottom, caixas[k].bottom);
    if (alvo < 0) {
      const inicio = caixas[k].top;
      alvo = ultimaAte(inicio, inicio + vista.bottom - vista.top, -Infinity);
    }
    if (alvo < 0) alvo = Math.min(k + 1, ordem.length - 1);
    return ordem[alvo];
  }

  // Home and End on a row: the first and the last row, with the listing's
  // own end in view too: the heading and its buttons above the first row, the
  // count below the last, which no key could bring into view otherwise.
  function irAPonta(passo) {
    const lista = navegaveis();
    if (!lista.includes(linhaFocada())) return false;
    focarLonge(passo > 0 ? lista.at(-1) : lista[0], passo);
  }

  const passoNoMenu = (passo) => focarEmVolta([...menuAberto.querySelectorAll("button")], passo);

  // Escape and a press beside the box may be accidents; a dialog with
  // something to lose answers them through `acidental`.
  const cancelarSemQuerer = () => (dialogo.acidental || dialogo.cancelar)();

  // Arrows left and right outside the search field: in the folder view they
  // walk the folders, in the packages view Left goes back to the card's cover.
  function seta(direita) {
    const alvo = document.activeElement;
    if (vista !== "pastas") {
      if (!direita) alvo?.closest(".mn-pasta")?.querySelector(".mn-capa-bt")?.focus();
      return;
    }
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

  const noCampo = () => document.activeElement === $("pedido");

  function escapar() {
    if (busca) limparBusca(true);
    else if (noCampo()) invoke("esconder").catch(() => {});
    else if (vista === "pastas" && dentro.length) subir();
    else $("pedido").focus();
  }

  // Enter in the search field: with a search, the first link or item found opens.
  function entrarDoCampo() {
    const corpo = $("mn-corpo");
    if (busca) corpo.querySelector(".mn-link-a, .px-it")?.click();
    else corpo.querySelector(".nav")?.focus();
  }

  // The blocks and rows of the folder view are no native buttons: Enter clicks them.
  function ativarFocado() {
    const alvo = document.activeElement;
    if (!(alvo instanceof Element && alvo.matches(".px-bl, .px-it, .px-ar"))) return false;
    alvo.click();
  }

  // A character typed outside the search field lands in it; Ctrl+C on an
  // element with an address copies that address.
  function letra(e) {
    if (e.ctrlKey && (e.key === "c" || e.key === "C")) {
      const url = document.activeElement?.getAttribute("data-url") ?? null;
      if (url === null) return false;
      copiarLink(url);
      return;
    }
    if (!e.ctrlKey && !e.altKey && !e.metaKey && [...e.key].length === 1) {
      const campo = $("pedido");
      campo.focus();
      campo.setSelectionRange(campo.value.length, campo.value.length);
    }
    return false;
  }

  // The manual mode's key bindings (see Pagina.teclar): an open menu takes
  // every key, then an open dialog, then another field of the body; last the
  // views, with the focus in the search field or elsewhere.
  const TECLAS = [
    {
      quando: () => menuAberto !== null,
      so: true,
      teclas: {
        Escape: () => {
          fecharMenu();
          document.activeElement?.blur();
        },
        ArrowDown: () => passoNoMenu(1),
        ArrowUp: () => passoNoMenu(-1),
        // The focus then moves on from the menu's row as Tab moves it.
        Tab: () => {
          devolverDoMenu();
          return false;
        },
      },
    },
    {
      quando: () => dialogo !== null,
      so: true,
      teclas: {
        Tab: (e) => prenderTab($("mn-modal"), e),
        Escape: () => cancelarSemQuerer(),
        ArrowDown: passoNaLista,
        ArrowUp: passoNaLista,
        Home: passoNaLista,
        End: passoNaLista,
        PageDown: passoNaLista,
        PageUp: passoNaLista,
        Enter: (e) =>
          e.ctrlKey && e.target instanceof HTMLTextAreaElement && e.target.form
            ? e.target.form.requestSubmit()
            : false,
      },
    },
    {
      quando: () => !noCampo() && document.activeElement?.matches("input, select, textarea"),
      so: true,
      teclas: { Escape: () => $("pedido").focus() },
    },
    {
      quando: noCampo,
      so: true,
      teclas: {
        ArrowDown: () => moverDoCampo(1),
        ArrowUp: () => moverDoCampo(-1),
        Enter: entrarDoCampo,
        Escape: escapar,
      },
    },
    {
      quando: () => true,
      so: true,
      teclas: {
        ArrowDown: () => mover(1),
        ArrowUp: () => mover(-1),
        ArrowRight: () => seta(true),
        ArrowLeft: () => seta(false),
        PageDown: () => paginar(1),
        PageUp: () => paginar(-1),
        End: () => irAPonta(1),
        Home: () => irAPonta(-1),
        Enter: ativarFocado,
        Escape: escapar,
        "/": () => {
          $("pedido").focus();
          $("pedido").select();
        },
      },
      outras: letra,
    },
  ];

  const tecla = (e) => teclar(TECLAS, e);

  // ---------------------------------------------------------------- the object of app.js

  function zerar() {
    conta.virar();
    // A notice of the account before, said just before it went, is not the new one's.
    clearTimeout(tempoToast);
    tempoToast = null;
    avisoGuardado = null;
    $("mn-toast").className = "mn-toast";
    $("mn-toast").textContent = "";
    carregando = false;
    abrirDepois = null;
    escrita = null;
    naFila.length = 0;
    if (dialogo) dialogo.cancelar();
    pastas = [];
    pastasNotas = [];
    pacotes = null;
    pacotesAbertos.clear();
    verPacote = null;
    falhouLeitura = false;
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
      focarCaixa();
      if (avisoGuardado) {
        const { mensagem, erro } = avisoGuardado;
        avisoGuardado = null;
        avisar(mensagem, erro);
      }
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
    // The page's sign-out question closed without signing out: a box that
    // waited for it opens.
    depoisDaPergunta: abrirDaFila,
    tecla,
    avisar: (mensagem) => avisar(mensagem),
    avisarErro,
    // A box of the mode holds the person only while the mode shows: one that
    // an answer opened in the other mode waits there until she comes back.
    ocupado: () => visivel && dialogo !== null,
  });

  // ---------------------------------------------------------------- wiring

  $("pedido").addEventListener("input", aoDigitar);
  $("mn-gerenciar").addEventListener("click", () => {
    gerenciar = !gerenciar;
    desenhar();
  });
  $("mn-novo").addEventListener("click", () => formPacoteCompleto(null));
  document.addEventListener("idioma-mudou", desenhar);
  document.addEventListener("modo-mudou", () => {
    // The other listing opens at its top, not where the one before was scrolled to.
    if (modoArvore() !== arvoreDesenhada) $("mn-corpo").scrollTop = 0;
    desenhar();
  });
  $("mn-corpo").addEventListener("contextmenu", aoMenuDeContexto);
  $("mn-corpo").addEventListener("keydown", aoTeclar);
  $("mn-corpo").addEventListener("mousedown", aoPressionar, true);
  $("mn-corpo").addEventListener("scroll", fecharMenu);
  // Capture: the menu is gone before the press reaches what it lands on.
  document.addEventListener(
    "mousedown",
    (e) => {
      if (menuAberto && !(e.target instanceof Node && menuAberto.contains(e.target))) fecharMenu();
    },
    true,
  );
  $("mn-modal").addEventListener("mousedown", (e) => {
    if (e.target === e.currentTarget && dialogo) cancelarSemQuerer();
  });

  // The one name this script gives the page besides its helpers in `Pagina`.
  Object.assign(window, { Manual });
})();
