// The page's main script: the connection state and the two screens, the
// connect screen, signing out, the IA/MANUAL switch, the header, the AI
// indicator, the update banner, the events of the native side, the assistant
// mode (request line, replies, result list and folder list), the note view
// with its Markdown renderer and the one key handler of the main screen. Its
// last statements start the page. Everything stays inside this script's
// scope; the few names it publishes are listed at the end. The manual mode is
// reached only through the object `Manual`, and the helpers shared with
// manual.js through `Pagina`, both set up by the scripts that run before it.
(() => {
  "use strict";

  const { invoke, listen } = window.shell;
  const $ = (id) => document.getElementById(id);
  // The page helpers of manual.js, looked up when called.
  const h = (...partes) => Pagina.h(...partes);

  // ---------------------------------------------------------------- fixed texts

  // The texts of this script that have no text key: they stay Portuguese in
  // both languages. The texts that follow the language come from `t`.
  const FRASES = Object.freeze({
    conectadoPeloSite: (apelido) => `Conectado pelo site como ${apelido}.`,
    chaveAtual: (nome, apelido) => `Chave atual: "${nome}" (${apelido}).`,
    atalhoOk: "Atalho: Ctrl+Alt+Q abre e fecha esta janela.",
    atalhoFalhou:
      'O atalho Ctrl+Alt+Q não funcionou aqui (comum no Wayland). Cadastre o comando "quorvel-desktop --toggle" como atalho do seu desktop. No Hyprland: bind = CTRL ALT, Q, exec, quorvel-desktop --toggle',
    soVer:
      'Esta chave só pode ver. Para guardar e organizar, crie uma com "Adicionar e organizar favoritos e pastas".',
    semNotas:
      'Esta chave não vê notas. Para usar notas, troque por uma com "Ver notas" e "Criar e editar notas".',
    testandoChave: "Testando a chave…",
    iaNaoIniciou: (erro) => `A IA local não iniciou: ${erro}`,
    pensando: "pensando",
    esperandoIa: "carregando a IA local (só na primeira vez, uns 20 s)",
    tempoDaIa: (ms) => `  (IA, ${(ms / 1000).toFixed(1)} s)`,
    pastas: (n) => `${n} pastas · Enter ou clique abre e fecha`,
    escolhe: " · Enter escolhe",
    abre: " · Enter abre",
    confirmar: "Enter Sim · Esc Não",
    enviaDigitado: "Enter envia o que você digitou · Esc Não",
    enviaADigitar: "Enter envia o que você digitar · Esc Não",
    confirmarForte: "Enter duas vezes para excluir · Esc Não",
    certeza: "Tem certeza? Enter de novo exclui · Esc Não",
    cancelado: "Cancelado.",
    salvando: "salvando",
    abrindo: (nome) => `abrindo ${nome}`,
    abriu: (nome, n, notas) =>
      `${nome}: ${n} ${notas ? (n === 1 ? "nota" : "notas") : n === 1 ? "link" : "links"} · Enter ${notas ? "abre a nota" : "abre o site"}`,
    semPasta: "Sem pasta",
    notas: "Notas",
    suasNotas: "suas notas",
    foraDasPastas: "links fora das pastas",
    links: (n) => `${n} ${n === 1 ? "link" : "links"}`,
    nenhumaNota: "(nenhuma nota)",
    vazia: "(vazia)",
    copiado: (url) => `Link copiado: ${url}`,
  });

  // The AI indicator: label and tooltip by AI status, and for any other status.
  const ROTULOS_IA = new Map([
    ["desligada", "IA"],
    ["carregando", "IA…"],
    ["pronta", "IA ✓"],
    ["erro", "IA ✗"],
  ]);
  const DICAS_IA = new Map([
    ["desligada", "IA local desligada (liga quando você pede algo)"],
    ["carregando", "Carregando a IA local…"],
    ["pronta", "IA local pronta (roda no seu computador)"],
    ["erro", "A IA local não iniciou"],
  ]);
  const [ROTULO_IA, DICA_IA] = ["IA", "IA local"];

  // ---------------------------------------------------------------- state

  let manual = false; // the manual mode is on
  let temIa = true; // the edition has the local assistant; once false it stays false
  let pode = {}; // the last connection state applied; its flags are the account's rights
  let estadoIaAtual = "desligada";
  let trocandoChave = false; // the connect screen stays up although an account is connected
  // The connections the person asked for on the connect screen that the native
  // side has not answered yet, each {qual: "chave" | "site"}: the screen stays
  // up for them.
  const pedidosDaPessoa = new Set();
  // The key test the screen waits for, until its answer is shown: one at a
  // time, or a second Enter would race the first at the service. It belongs
  // to the visit of the screen it was sent from (encerrarVisita).
  let testeDeChave = null;
  // The person's connections that took (a key, the browser sign-in, a
  // sign-out). The native side refuses a key test once the connection
  // changed under it; that refusal is about a key that never connected, and
  // the account seen changed afterwards is the other connection's.
  let conexoesFeitas = 0;
  let atualizando = false; // an update installation runs
  let procurando = false; // a check asked for by the tray runs: another request waits for its answer
  let leiturasDeEstado = 0; // only the reply of the latest state read is applied
  let leituraMaisNova = null; // the latest state read, done once its reply is applied
  // The account whose work the screen holds: the last connected state
  // applied since the screen was last emptied of an account's work.
  let contaNaTela = null;
  // The times a state applied put another account in place of the one on screen.
  let trocasDeConta = 0;

  // ---------------------------------------------------------------- helpers

  // Commands whose answer the page does not wait for; their failures are not shown.
  function semEsperar(nome, args) {
    invoke(nome, args).catch(() => {});
  }

  // Where the chosen mode is stored; a storage that refuses keeps it for this run.
  const MODO_GUARDADO = "quorvel.modo";

  // The native side's refusal of a connection the person cancelled (a
  // browser sign-in, or a key test left behind): the person's own doing,
  // which the page keeps silent.
  const RECUSA_CANCELADA = "Cancelado.";

  // Writes only what differs: the same text written again is still a change
  // of the document, which the engine lays out and paints anew.
  function mostrarStatus(textoStatus, classe) {
    const status = $("status");
    const texto = String(textoStatus ?? "");
    if (status.textContent !== texto) status.textContent = texto;
    const nova = classe ? "status " + classe : "status";
    if (status.className !== nova) status.className = nova;
  }

  const mostrarErro = (mensagem) => mostrarStatus(mensagem, "erro");

  // Children in any number, one at a time: a long list spread into one call
  // would overflow the stack.
  function anexar(el, nos) {
    for (const no of nos) el.append(no);
  }

  function preencher(el, nos) {
    const fragmento = document.createDocumentFragment();
    anexar(fragmento, nos);
    el.replaceChildren(fragmento);
  }

  // ---------------------------------------------------------------- connection state

  // Reads the state and applies it, unless a later read was sent meanwhile:
  // replies may come back out of order, and a stale one must not win. A read
  // so overtaken is done when the later one is, so that its caller goes on
  // from the state applied last. `antes` sees the reply before it is applied.
  function atualizarEstado(antes) {
    const numero = ++leiturasDeEstado;
    const leitura = (async () => {
      let e;
      try {
        e = await invoke("estado_app");
      } catch {
        return;
      }
      if (numero !== leiturasDeEstado) return leituraMaisNova;
      if (antes) antes(e);
      aplicarEstado(e);
    })();
    leituraMaisNova = leitura;
    return leitura;
  }

  function aplicarEstado(e) {
    // Whichever read brings it, a state that names another account than the
    // one whose work the screen holds takes that work away: a box or a form
    // of the account before would act on this one's connection. A read that
    // a later one overtook is never applied, so the decision is here and not
    // with whoever asked for the read.
    if (e.conectado) {
      if (contaNaTela !== null && outraConta(e, contaNaTela)) {
        largarConta();
        trocasDeConta++;
      }
      contaNaTela = e;
    }
    // A connection made meanwhile by another hand (the stored access restored
    // at start-up) does not take the screen from a key being tested or a
    // browser sign-in being waited for: the person's own wins, or fails where
    // it was asked for.
    const querChave = !e.conectado || trocandoChave || pedidosDaPessoa.size > 0;
    if (!querChave && !$("tela-chave").hidden) encerrarVisita();
    $("tela-chave").hidden = !querChave;
    $("tela-principal").hidden = querChave;
    $("cancelar-chave").hidden = !e.conectado;
    $("chave-atual").hidden = !e.conectado;
    $("chave-atual").textContent = !e.conectado
      ? ""
      : String(e.nome_chave ?? "").startsWith("oauth:")
        ? FRASES.conectadoPeloSite(e.apelido)
        : FRASES.chaveAtual(e.nome_chave, e.apelido);
    mostrarIa(e.ia, e.erro_ia);
    $("dica-atalho").textContent = e.atalho_ok ? FRASES.atalhoOk : FRASES.atalhoFalhou;
    pode = e;
    if (!e.tem_ia && temIa) {
      temIa = false;
      manual = true;
      mostrarModo();
    }
    if (querChave) {
      // A control of the screen that still shows keeps the focus the person
      // or the screen put there (the browser wait's "cancelar", the button
      // it returns to). One this read just hid (the key change's "Cancelar",
      // the account gone) is still the focused element until the engine next
      // draws, and then the focus falls to nothing.
      const foco = document.activeElement;
      if (!$("tela-chave").contains(foco) || foco.getClientRects().length === 0) $("chave").focus();
      return;
    }
    $("apelido").textContent = e.apelido;
    if (manual) Manual.entrar();
    if (!e.pode_escrever) mostrarStatus(FRASES.soVer);
    else if (!e.pode_notas) mostrarStatus(FRASES.semNotas);
    if (!perguntaAberta()) $("pedido").focus();
  }

  // After a connection, nothing of the previous account stays on the screen.
  function esquecerConta() {
    trocandoChave = false;
    largarConta();
  }

  // The previous account's data goes, but the screen stays where it is: a
  // connection made by a visit of the connect screen that has ended must not
  // end the key change the person may have begun again since.
  function largarConta() {
    contaNaTela = null;
    Manual.zerar();
    limpar();
  }

  // A refused connection may still have switched the account: the native side
  // puts the new connection in place before it stores the access, and a store
  // failure rejects after that. The state is read again before the error is
  // shown; when the account changed, the previous one's data goes and the
  // connect screen stays up, as a key change, so the error can be read beside
  // the access now in use. `anterior` is the state from before the request:
  // one applied while it ran may already show the account it put in place.
  // Without a `linha`, the request's visit of the connect screen has ended:
  // the screen the person went to stays, and the error is said only when the
  // account changed, since only then does it concern the access in use. It
  // shows where that screen shows errors: on a new visit of the connect
  // screen under its key field, beside the access it names (the main
  // screen's status line is hidden there, and the manual mode's notice would
  // be gone before the person is back).
  async function depoisDeRecusa(erro, linha, anterior) {
    await atualizarEstado((e) => {
      if (!linha || !outraConta(e, anterior)) return;
      // The connection the person is waiting for took, as one that succeeds.
      largarConta();
      trocandoChave = true;
    });
    // A late refusal only says it: the state that named the new account took
    // the previous one's data away as it was applied, this read or a later one.
    if (!linha && !outraConta(pode, anterior)) return;
    const texto = Pagina.texto(erro);
    if (!linha && $("tela-chave").hidden) (manual ? Manual.avisarErro : mostrarErro)(texto);
    else (linha ?? $("erro-chave")).textContent = texto;
  }

  // Whether the state `e` has an account connected other than the one of `antes`.
  const outraConta = (e, antes) =>
    e.conectado &&
    (!antes.conectado || e.apelido !== antes.apelido || e.nome_chave !== antes.nome_chave);

  // A browser sign-in that the person left (Cancelar, a key that connected)
  // may still succeed: the native side decided it before her cancel reached
  // it. The page then shows the account the native side holds. The account
  // on screen changes nothing: an open form and what was typed stay, and
  // nothing is said. Another one takes its place as a change of account
  // does (aplicarEstado), leaving the person on the screen she is on. A
  // change of account since the sign-in was asked (`trocas`, the changes
  // counted then) is said where the mode says things, naming the account:
  // the read that the native side's word of the change starts may have made
  // it before this answer came, and a later read may make it in this one's
  // place. The connect screen, when it shows, names the access in use itself.
  async function depoisDeEntradaDeixada(trocas) {
    await atualizarEstado();
    if (trocasDeConta === trocas || !$("tela-chave").hidden) return;
    (manual ? Manual.avisar : mostrarStatus)(FRASES.conectadoPeloSite(pode.apelido));
  }

  // ---------------------------------------------------------------- connect screen

  // A key typed on the connect screen, its test and the answers shown under
  // it belong to that visit of the screen, which every way off the screen
  // ends: a key left in the field would show again at the next sign-out,
  // where one Enter would send a key the person never typed there (a right
  // one would connect again); a test left at work would connect the key the
  // person turned away from, in place of the access kept, and hold back the
  // next visit's key. The native side refuses that test once it is cancelled
  // (cancelar_chave): it connects and stores nothing.
  function encerrarVisita() {
    if (testeDeChave) {
      pedidosDaPessoa.delete(testeDeChave);
      testeDeChave = null;
      semEsperar("cancelar_chave");
    }
    $("chave").value = "";
    $("erro-chave").textContent = "";
    $("erro-site").textContent = "";
  }

  // Leaving the screen by the person's choice (cancelled, or connected with a
  // key) also ends a browser sign-in still waiting: authorised later, it
  // would switch the account behind the main screen.
  function desistirDoSite() {
    const site = [...pedidosDaPessoa].find((p) => p.qual === "site");
    if (!site) return;
    pedidosDaPessoa.delete(site);
    semEsperar("cancelar_entrada");
  }

  // Asks the native side for the person's connection `pedido` ({qual}); the
  // reply, or the rejection's text, once the screen no longer waits for it.
  // `pedido.deixado` then tells whether the person left it meanwhile.
  async function pedirConexao(pedido, comando, args) {
    pedidosDaPessoa.add(pedido);
    try {
      return await invoke(comando, args);
    } finally {
      pedido.deixado = !pedidosDaPessoa.delete(pedido);
    }
  }

  async function conectarComChave(evento) {
    evento.preventDefault();
    if (testeDeChave || $("chave").value.trim() === "") return;
    const teste = (testeDeChave = { qual: "chave" });
    $("erro-chave").textContent = FRASES.testandoChave;
    const anterior = pode;
    const conexoesAntes = conexoesFeitas;
    let conectou = true;
    try {
      await pedirConexao(teste, "conectar", { chave: $("chave").value });
    } catch (erro) {
      conectou = false;
      // A test whose visit ended has no line of its own. RECUSA_CANCELADA is
      // the refusal of one cancelled before it connected, which says nothing;
      // so is any refusal once another connection of the person took
      // meanwhile, whose account is the one in use. Any other may come after
      // the key connected in the instant before its cancel (the store
      // failing), leaving that account in use.
      if (testeDeChave === teste) await depoisDeRecusa(erro, $("erro-chave"), anterior);
      else if (erro !== RECUSA_CANCELADA && conexoesFeitas === conexoesAntes)
        await depoisDeRecusa(erro, null, anterior);
    }
    const daVisita = testeDeChave === teste;
    if (daVisita) testeDeChave = null;
    if (!conectou) return;
    conexoesFeitas++;
    if (!daVisita) {
      // Connected in the instant before its cancel came: nothing is said,
      // but nothing of the previous account stays either.
      largarConta();
      atualizarEstado();
      return;
    }
    desistirDoSite();
    encerrarVisita();
    esquecerConta();
    atualizarEstado();
  }

  async function entrarPeloSite() {
    $("erro-site").textContent = "";
    $("entrar-site").disabled = true;
    $("entrando").hidden = false;
    // The button goes off under the focus: the wait's own control takes it.
    $("cancelar-site").focus();
    const anterior = pode;
    const conexoesAntes = conexoesFeitas;
    const trocas = trocasDeConta;
    const pedido = { qual: "site" };
    try {
      await pedirConexao(pedido, "entrar_site");
      conexoesFeitas++;
      if (pedido.deixado) {
        await depoisDeEntradaDeixada(trocas);
        return;
      }
      encerrarVisita();
      esquecerConta();
      atualizarEstado();
    } catch (erro) {
      // As for a key: the person's own cancel says nothing, and neither does
      // a refusal once another connection of the person took after the
      // sign-in was asked (the native side decided it before the cancel that
      // connection sent came). A sign-in the person left has no line of its
      // own; its refusal may still come after it connected in the instant
      // before the cancel (the store failing), leaving that account in use.
      if (erro === RECUSA_CANCELADA || conexoesFeitas !== conexoesAntes) return;
      await depoisDeRecusa(erro, pedido.deixado ? null : $("erro-site"), anterior);
    } finally {
      // The focus still on the wait goes back to the button, ready for
      // another try; elsewhere (the key field, another screen) it stays.
      const naEspera = $("entrando").contains(document.activeElement);
      $("entrar-site").disabled = false;
      $("entrando").hidden = true;
      if (naEspera) $("entrar-site").focus();
    }
  }

  // A new visit of the screen, also from the tray while it shows.
  function trocarChave() {
    trocandoChave = true;
    encerrarVisita();
    atualizarEstado();
  }

  function cancelarTroca() {
    trocandoChave = false;
    desistirDoSite();
    pedidosDaPessoa.clear();
    encerrarVisita();
    atualizarEstado();
  }

  // Hiding the window from the connect screen leaves it too, but a browser
  // sign-in goes on: the person may be authorising in the browser right now.
  function esconder() {
    if (!$("tela-chave").hidden) encerrarVisita();
    semEsperar("esconder");
  }

  // ---------------------------------------------------------------- signing out

  function perguntarSair() {
    if (modo === "confirmar" || Manual.ocupado()) return;
    $("sair-texto").textContent = t("sair.pergunta", { apelido: $("apelido").textContent });
    $("sair-caixa").hidden = false;
    $("sair-nao").focus(); // a stray Enter cancels
  }

  // An open question, dialog or menu keeps the focus: what happens behind it
  // (a state read, the window shown again, a redraw) never moves the focus
  // to the field, where the keys meant for the question would land.
  const perguntaAberta = () =>
    !$("sair-caixa").hidden ||
    Manual.ocupado() ||
    document.activeElement?.closest('[role="menu"]') != null;

  function fecharSair() {
    $("sair-caixa").hidden = true;
    $("pedido").focus();
    Manual.depoisDaPergunta();
  }

  // A refused sign-out leaves the account connected, and says why where the
  // mode shows its errors (the manual mode hides the status line); the focus,
  // on the question's button that has gone, goes back to the field. A box of
  // the manual mode that waited for the question opens before the refusal is
  // said: one as tall as the window hides a notice from before it.
  async function sair() {
    $("sair-caixa").hidden = true;
    let recusa = null;
    const guardar = (texto) => (recusa = texto);
    if (!(await Pagina.tentar(() => invoke("desconectar"), guardar))) {
      if (!perguntaAberta()) $("pedido").focus();
      Manual.depoisDaPergunta();
      (manual ? Manual.avisarErro : mostrarErro)(recusa);
      return;
    }
    conexoesFeitas++;
    esquecerConta();
    $("apelido").textContent = "";
    encerrarVisita();
    atualizarEstado();
  }

  // ---------------------------------------------------------------- modes

  // Only these follow a switch of language: showing the manual mode again
  // would drop its search while the field still holds it.
  function textosDoModo() {
    $("pedido").placeholder = t(manual ? "campo.manual" : "campo.ia");
    $("teclas").textContent = t(!temIa ? "teclas.sem.ia" : manual ? "teclas.manual" : "teclas.ia");
  }

  function mostrarModo() {
    $("modo").dataset.modo = manual ? "manual" : "ia";
    $("modo").hidden = !temIa;
    for (const id of ["ia", "status", "lista"]) $(id).hidden = manual;
    apontarLinha();
    textosDoModo();
    Manual.mostrar(manual);
    if (!manual)
      for (const aba of document.querySelectorAll(".cab-aba")) aba.classList.remove("ativa");
  }

  function alternarModo() {
    if (!temIa || modo === "confirmar" || Manual.ocupado()) return;
    manual = !manual;
    Pagina.armazenamento.gravar(MODO_GUARDADO, manual ? "manual" : "ia");
    semEsperar("definir_modo", { manual });
    limpar();
    mostrarModo();
    if (manual) Manual.entrar();
    else mostrarStatus(t("modo.ia"));
    // A box of the manual mode that waited for the person keeps the focus it took.
    if (!Manual.ocupado()) $("pedido").focus();
  }

  function abrirAba(aba) {
    if (modo === "confirmar" || Manual.ocupado()) return;
    if (!manual) alternarModo();
    Manual.aba(aba);
    if (!Manual.ocupado()) $("pedido").focus();
  }

  // ---------------------------------------------------------------- AI indicator

  function mostrarIa(status, erro) {
    estadoIaAtual = status;
    const ia = $("ia");
    ia.dataset.status = status;
    ia.textContent = ROTULOS_IA.get(status) ?? ROTULO_IA;
    ia.title =
      typeof erro === "string" && erro !== ""
        ? FRASES.iaNaoIniciou(erro)
        : (DICAS_IA.get(status) ?? DICA_IA);
  }

  // ---------------------------------------------------------------- update banner

  // The dismiss button names its state through its text key, so a switch of
  // language rewrites it in the new language.
  function faixaAtualiza(mensagem, oferecer) {
    $("atualiza-texto").textContent = mensagem;
    $("atualiza-sim").hidden = !oferecer;
    const dispensar = $("atualiza-nao");
    dispensar.dataset.i18n = oferecer ? "atu.depois" : "atu.ok";
    dispensar.textContent = t(dispensar.dataset.i18n);
    $("atualiza").hidden = false;
  }

  function mostrarNova(a) {
    if (atualizando) return;
    faixaAtualiza(t("atu.nova", { v: a.nova }), true);
  }

  async function procurarAtualizacao() {
    if (atualizando || procurando) return;
    procurando = true;
    faixaAtualiza(t("atu.procurando"), false);
    let a;
    // An installation started from an offer meanwhile keeps the banner.
    const naFaixa = (mensagem) => atualizando || faixaAtualiza(mensagem, false);
    const respondida = await Pagina.tentar(
      async () => (a = await invoke("atualizacao_verificar")),
      naFaixa,
    );
    procurando = false;
    if (!respondida) return;
    if (atualizando) return;
    if (!a.pode) faixaAtualiza(t("atu.naopode", { v: a.atual }), false);
    else if (a.nova !== null && a.nova !== undefined) mostrarNova(a);
    else faixaAtualiza(t("atu.emdia", { v: a.atual }), false);
  }

  async function instalarAtualizacao() {
    atualizando = true;
    $("atualiza-sim").hidden = true;
    $("atualiza-nao").hidden = true;
    $("atualiza-texto").textContent = t("atu.baixando", { p: 0 });
    const falhou = (mensagem) => {
      atualizando = false;
      $("atualiza-nao").hidden = false;
      faixaAtualiza(mensagem, false);
    };
    if (await Pagina.tentar(() => invoke("atualizacao_instalar"), falhou))
      $("atualiza-texto").textContent = t("atu.reabrindo");
  }

  function progresso([recebidos, total]) {
    if (total === null || total === 0) return;
    $("atualiza-texto").textContent = t("atu.baixando", {
      p: Math.floor((recebidos * 100) / total),
    });
  }

  // ---------------------------------------------------------------- assistant mode

  // What the result list shows: nada, favoritos, pastas, escolher, notas,
  // escolher_nota, nota or confirmar.
  let modo = "nada";
  // The yes of the confirmation strip: with a strong question the first Enter only asks again.
  let confirmaSim = () => true;
  // The number of the question or choice list shown, which its answer names:
  // the native side then acts on that question's change only. Its answer is
  // made by `deQuem`, the caller of the call whose reply brought it, so that
  // it names the connection that call named.
  let pendente = null;
  let deQuem = null;
  let itens = []; // the rows of #lista, in display order
  let sel = 0;
  let ultimoTexto = null; // the last request sent, exactly as typed
  // The field was edited since the last request was sent (or since the page
  // last set its text): what it holds is hers, for her next request. Told by
  // the edit itself, not by the text, which she may have typed back as it was.
  let digitouDesdeOPedido = false;
  let ocupado = false; // a call of this mode runs
  let pastas = []; // the folder list, pseudo-folders included
  const abertas = new Map(); // folder key → its loaded children, for the open folders
  // Turned by `limpar`: a reply that comes back after the screen was cleared
  // (a mode switch, a sign-out, another account) belongs to what was cleared
  // and is dropped, so a stale question can never land in the other mode.
  // Each call names the connection of the account on screen as it was made.
  const geracao = Pagina.epoca(() => pode.conexao ?? null);
  const { DESCARTADA } = Pagina;

  const SEM_PASTA = Object.freeze({ id: null, nome: FRASES.semPasta, links: null });
  const NOTAS = Object.freeze({ id: "notas", nome: FRASES.notas, links: null, notas: true });
  const chavePasta = (pasta) => pasta.id ?? "sem";

  // A native call of this mode; its answer, or its failure, is dropped when
  // the screen was cleared meanwhile.
  const nativo = (nome, args) => geracao.chamar(nome, args);
  // The answer to the question or list on screen, on its call's connection.
  const responder = (nome, args) => (deQuem ?? nativo)(nome, { ...args, pendente });

  // Runs one call of this mode under `ocupado`; a failure goes to the status
  // line. Resolves true when `passo` went through.
  async function trabalhar(passo) {
    const vez = geracao.vez;
    ocupado = true;
    const feito = await Pagina.tentar(
      passo,
      (mensagem, erro) => erro === DESCARTADA || mostrarErro(mensagem),
    );
    if (vez === geracao.vez) ocupado = false;
    return feito;
  }

  // A call whose reply is drawn, made by `fn` with the caller `por`.
  const chamar = (fn, por = geracao.desta()) =>
    trabalhar(async () => mostrarResposta(await fn(por), por));

  const temTextoNovo = () => {
    const valor = $("pedido").value;
    return valor.trim() !== "" && valor !== ultimoTexto;
  };

  function enviar(pedido) {
    if (ocupado || pedido.trim() === "") return;
    ultimoTexto = pedido;
    digitouDesdeOPedido = false;
    // The list's rows answer nothing from here on, but they stay on screen
    // until the answer, which keeps those it still shows and so draws only
    // what changed; only a wait for the local AI empties the list at once.
    modo = "nada";
    itens = [];
    const por = geracao.desta();
    return trabalhar(async () => {
      try {
        if (await por("precisa_ia", { texto: pedido })) {
          limparLista();
          mostrarStatus(
            estadoIaAtual === "pronta" ? FRASES.pensando : FRASES.esperandoIa,
            "pensando",
          );
        }
        mostrarResposta(await por("pedir", { texto: pedido }), por);
      } catch (erro) {
        // The list is empty now: a note left open would no longer answer its keys.
        if (erro !== DESCARTADA) {
          limparLista();
          fecharNota();
        }
        throw erro;
      }
    });
  }

  // `por`: the caller of the call that brought the reply; a question or a
  // list to choose from is answered through it.
  function mostrarResposta({ saida, caminho, ms }, por) {
    const sufixo = caminho === "ia" ? FRASES.tempoDaIa(ms) : "";
    fecharConfirmacao();
    if (saida.tipo !== "nota") fecharNota();
    switch (saida.tipo) {
      case "favoritos":
        mostrarStatus(saida.titulo + sufixo);
        desenhar("favoritos", saida.itens);
        break;
      case "pastas":
        mostrarStatus(FRASES.pastas(saida.itens.length) + sufixo);
        montarPastas(saida.itens);
        abertas.clear();
        desenhar("pastas", linhasDasPastas());
        break;
      case "escolher":
      case "escolher_nota":
        pendente = saida.pendente;
        deQuem = por;
        mostrarStatus(saida.pergunta + FRASES.escolhe + sufixo);
        desenhar(saida.tipo, saida.itens);
        break;
      case "notas":
        mostrarStatus(saida.titulo + (saida.itens.length ? FRASES.abre : "") + sufixo);
        desenhar("notas", saida.itens);
        break;
      case "nota":
        mostrarStatus(sufixo.trimStart());
        abrirNota(saida);
        break;
      case "confirmar":
        mostrarStatus(sufixo.trimStart());
        mostrarConfirmacao(saida);
        deQuem = por;
        break;
      default:
        mostrarStatus((saida.texto ?? "") + sufixo);
        limparLista();
    }
  }

  // The key names of a hint in key caps; the rest as text. Each of its parts
  // keeps together on a line when it fits one, so that no "Não" stands
  // alone; a dot between two parts ends the one before it. A new hint of
  // the strip on screen is said; one written again as it was would be said
  // again.
  let dicaEscrita = null;
  function dicaDeTeclas(dica) {
    if (dica === dicaEscrita) return;
    dicaEscrita = dica;
    if (!$("confirmacao").hidden) dizerDaPergunta(dica);
    const partes = dica.split(" · ");
    const emTeclas = (parte) =>
      parte.split(/\b(Enter|Esc)\b/).map((p, i) => (i % 2 === 0 ? p : h("kbd", { text: p })));
    preencher(
      $("teclas-confirmar"),
      partes.flatMap((parte, i) => {
        const el = h(
          "span",
          { class: "parte" },
          emTeclas(i < partes.length - 1 ? parte + " ·" : parte),
        );
        return i > 0 ? [" ", el] : [el];
      }),
    );
  }

  function mostrarConfirmacao({ pergunta, perigo, forte, pendente: numero }) {
    limparLista();
    modo = "confirmar";
    pendente = numero;
    confirmaSim = Pagina.duasVezes(forte, () => dicaDaPergunta(FRASES.certeza));
    $("pergunta").textContent = pergunta;
    dicaDaPergunta(forte ? FRASES.confirmarForte : FRASES.confirmar);
    $("confirmacao").classList.toggle("perigo", perigo === true);
    $("confirmacao").hidden = false;
    $("pedido").setAttribute("aria-describedby", "pergunta teclas-confirmar");
    dizerDaPergunta(pergunta + " " + dicaEscrita);
  }

  // The strip is told to a screen reader as it shows and as its hint
  // changes, while the focus stays in the request field, through a live
  // region of its own: each saying is one paragraph put there, which the
  // engine tells as one addition (the strip itself, shown, would be told as
  // one for each of its parts and key caps). The field is described by the
  // strip while it shows, so that the field taken again (the window shown
  // again) is heard with the question it waits on.
  function dizerDaPergunta(texto) {
    $("pergunta-dita").replaceChildren(h("p", { text: texto }));
  }

  function fecharConfirmacao() {
    $("confirmacao").hidden = true;
    $("pedido").removeAttribute("aria-describedby");
    $("pergunta-dita").replaceChildren();
  }

  // The strip's hint says what Enter does now. What she typed into the
  // field since the request that brought the question (while it ran, or
  // over the strip, moving on to her next request) is for that request:
  // Enter sends it, and with the field emptied it sends what she types next,
  // so the hint of a yes waits until she has typed nothing.
  let dicaDoSim = FRASES.confirmar;
  function dicaDaPergunta(dica = dicaDoSim) {
    dicaDoSim = dica;
    if (!digitouDesdeOPedido) dicaDeTeclas(dica);
    else if ($("pedido").value.trim() === "") dicaDeTeclas(FRASES.enviaADigitar);
    else dicaDeTeclas(FRASES.enviaDigitado);
  }

  // Enter while the strip shows.
  function enterNaPergunta() {
    if (!digitouDesdeOPedido) {
      if (confirmaSim() && !ocupado) responderConfirmacao(true);
      return;
    }
    // What she typed: the question goes unanswered, its change dropped
    // without waiting, and her text is sent; nothing she typed ever goes to
    // a yes she did not give.
    if (ocupado || $("pedido").value.trim() === "") return;
    fecharConfirmacao();
    modo = "nada";
    responder("cancelar").catch(() => {});
    enviar($("pedido").value);
  }

  async function responderConfirmacao(sim) {
    fecharConfirmacao();
    modo = "nada";
    if (!sim) {
      await trabalhar(async () => {
        await responder("cancelar");
        mostrarStatus(FRASES.cancelado);
      });
      return;
    }
    await trabalhar(async () => {
      mostrarStatus(FRASES.salvando, "pensando");
      mostrarStatus(await responder("confirmar"));
      // Carried out, the request is done with; what she typed meanwhile stays.
      if (digitouDesdeOPedido) return;
      $("pedido").value = "";
      ultimoTexto = null;
    });
  }

  // Opens an address in the browser, then hides the window.
  const abrirEndereco = (url) => trabalhar(() => Pagina.abrirEEsconder(nativo, url));

  function ativar(i) {
    const item = itens[i];
    if (item === undefined) return;
    const naPasta = modo === "pastas" ? item.tipo : null;
    if (modo === "favoritos" || naPasta === "link") return abrirEndereco(item.url);
    if (naPasta === "pasta") return alternarPasta(i);
    if (modo === "notas" || naPasta === "nota") {
      antesDaNota = { modo, itens, sel, status: $("status").textContent };
      return chamar((por) => por("abrir_nota", { id: item.id }));
    }
    if (modo === "escolher" || modo === "escolher_nota")
      return chamar((por) => por("escolher", { indice: i, pendente }), deQuem ?? undefined);
  }

  // ---------------------------------------------------------------- folder list

  function montarPastas(lista) {
    pastas = [...lista, SEM_PASTA];
    if (pode.pode_notas) pastas.push(NOTAS);
  }

  function linhasDasPastas() {
    const linhas = [];
    for (const pasta of pastas) {
      const chave = chavePasta(pasta);
      const filhos = abertas.get(chave);
      linhas.push({ tipo: "pasta", pasta, aberta: filhos !== undefined });
      if (filhos === undefined) continue;
      if (filhos.length === 0) linhas.push({ tipo: "vazio", dono: chave });
      const tipo = pasta.notas ? "nota" : "link";
      for (const filho of filhos) linhas.push({ ...filho, tipo, dono: chave });
    }
    return linhas;
  }

  async function buscarFilhos(pasta) {
    if (pasta.notas) {
      const r = await nativo("executar", { acao: { acao: "listar_notas" } });
      return r.saida.itens ?? [];
    }
    return nativo("links_da_pasta", { pasta: pasta.id });
  }

  async function alternarPasta(i, abrir = null) {
    const linha = itens[i];
    if (modo !== "pastas" || linha?.tipo !== "pasta" || ocupado) return;
    const { pasta } = linha;
    const chave = chavePasta(pasta);
    if (!(abrir ?? !abertas.has(chave))) {
      abertas.delete(chave);
      mostrarStatus("");
    } else {
      if (!abertas.has(chave)) {
        const ok = await trabalhar(async () => {
          mostrarStatus(FRASES.abrindo(pasta.nome), "pensando");
          abertas.set(chave, await buscarFilhos(pasta));
        });
        if (!ok) return;
      }
      mostrarStatus(FRASES.abriu(pasta.nome, abertas.get(chave).length, pasta.notas === true));
    }
    desenhar("pastas", linhasDasPastas(), i);
  }

  function setaNasPastas(direita) {
    const linha = itens[sel];
    if (linha === undefined) return;
    if (linha.tipo === "pasta") {
      if (direita && linha.aberta) selecionar(sel + 1);
      else if (direita !== linha.aberta) alternarPasta(sel, direita);
    } else if (!direita) {
      selecionar(itens.findIndex((l) => l.tipo === "pasta" && chavePasta(l.pasta) === linha.dono));
    }
  }

  // ---------------------------------------------------------------- result list

  // An address without a host name, or one that does not parse, shows whole.
  const dominio = (url) => Pagina.dominio(url) || url;

  const detalheDoLink = (f) => dominio(f.url) + (f.pasta ? "  ·  " + f.pasta.nome : "");
  const trecho = (n) => n.trecho || FRASES.vazia;

  // The class, title and detail of a row.
  function textosDaLinha(item) {
    if (modo === "pastas") {
      if (item.tipo === "pasta") {
        const p = item.pasta;
        const detalhe = p.notas
          ? FRASES.suasNotas
          : p.links === null
            ? FRASES.foraDasPastas
            : FRASES.links(p.links);
        return ["pasta", (item.aberta ? "▾ " : "▸ ") + p.nome, detalhe];
      }
      if (item.tipo === "vazio")
        return ["sub", item.dono === "notas" ? FRASES.nenhumaNota : FRASES.vazia, ""];
      return ["sub", item.titulo, item.tipo === "nota" ? trecho(item) : dominio(item.url)];
    }
    if (modo === "notas" || modo === "escolher_nota") return ["", item.titulo, trecho(item)];
    return ["", item.titulo, detalheDoLink(item)];
  }

  // What a row stands for, the same from one answer to the next: the folder,
  // the link or the note (by its id), or the empty row of a folder.
  function chaveDaLinha(item) {
    if (modo === "pastas") {
      if (item.tipo === "pasta") return "pasta:" + chavePasta(item.pasta);
      if (item.tipo === "vazio") return "vazio:" + item.dono;
      return item.tipo + ":" + item.dono + ":" + item.id;
    }
    return (modo === "notas" || modo === "escolher_nota" ? "nota:" : "link:") + item.id;
  }

  // Rebuilds the list in place (Pagina.igualarFilhos): a row of the same key
  // as one shown keeps its node, with only what changed in it written again,
  // so an answer or a fold costs what changes on screen. A row's id is its
  // place, for the field that points at it.
  //
  // A screen reader is to hear the ringed row as the list arrives. Pointing
  // at the same place again would be no change, which it is not told of,
  // though the row there may be new: the field lets go of it first. And a new
  // row is made already ringed or not: one ringed just after it was made is
  // taken apart and made again by the engine, and the row the field pointed
  // at is then gone before the screen reader asks what it is.
  function desenhar(novoModo, novos, novoSel = 0) {
    modo = novoModo;
    itens = novos;
    sel = 0;
    const ringada = aoAlcance(novoSel);
    $("pedido").removeAttribute("aria-activedescendant");
    Pagina.igualarFilhos(
      $("lista"),
      itens.map((item, k) => {
        const [classe, titulo, detalhe] = textosDaLinha(item);
        return h(
          "li",
          {
            id: "lista-" + k,
            role: "option",
            "aria-selected": String(k === ringada),
            class: classe || null,
            "data-chave": chaveDaLinha(item),
          },
          h("span", { class: "titulo", text: titulo }),
          h("span", { class: "detalhe", text: detalhe }),
        );
      }),
    );
    selecionar(novoSel);
  }

  // The row nearest to `i` of the list shown.
  function aoAlcance(i) {
    return Math.min(Math.max(i, 0), itens.length - 1);
  }

  function selecionar(i, rolar = true) {
    const linhas = $("lista").children;
    if (itens.length > 0 && linhas.length > 0) {
      sel = aoAlcance(i);
      for (let k = 0; k < linhas.length; k++) {
        const selecionada = k === sel ? "true" : "false";
        if (linhas[k].getAttribute("aria-selected") !== selecionada)
          linhas[k].setAttribute("aria-selected", selecionada);
      }
      if (rolar) linhas[sel].scrollIntoView({ block: "nearest" });
    }
    apontarLinha();
  }

  // The rows the list shows at once, less one that stays in view: PageDown
  // and PageUp move the selection by them, as the focus stays in the field,
  // which has no use for those keys, and a long list is read a screen at a
  // time.
  function linhasPorPagina() {
    const linha = $("lista").firstElementChild;
    if (!linha) return 1;
    return Math.max(1, Math.floor($("lista").clientHeight / linha.offsetHeight) - 1);
  }

  // The focus stays in the request field while the arrows move the ringed
  // row: in the assistant mode the field is the list's combobox and points
  // at that row, so that a screen reader, which follows the focus, hears
  // each move. A list that is empty, or the manual mode's search, points at
  // nothing.
  function apontarLinha() {
    const campo = $("pedido");
    const linhas = $("lista").children;
    const valores = manual
      ? {}
      : {
          role: "combobox",
          "aria-controls": "lista",
          "aria-expanded": String(linhas.length > 0),
          "aria-activedescendant": linhas[sel]?.id,
        };
    for (const nome of ["role", "aria-controls", "aria-expanded", "aria-activedescendant"]) {
      const valor = valores[nome] ?? null;
      if (campo.getAttribute(nome) === valor) continue;
      if (valor === null) campo.removeAttribute(nome);
      else campo.setAttribute(nome, valor);
    }
  }

  function limparLista() {
    modo = "nada";
    itens = [];
    $("lista").replaceChildren();
    apontarLinha();
  }

  function limpar() {
    geracao.virar();
    ocupado = false;
    $("pedido").value = "";
    ultimoTexto = null;
    digitouDesdeOPedido = false;
    fecharConfirmacao();
    fecharNota();
    antesDaNota = null;
    limparLista();
    mostrarStatus("");
  }

  const indiceDaLinha = (e) => {
    const li = e.target.closest("#lista > li");
    return li ? [...$("lista").children].indexOf(li) : -1;
  };

  // ---------------------------------------------------------------- note view

  let linkNota = null; // the open note's address on the service's site
  let antesDaNota = null; // {modo, itens, sel, status} of the list a note was opened from

  function abrirNota(saida) {
    limparLista();
    modo = "nota";
    linkNota = saida.link ?? null;
    $("nota-titulo").textContent = String(saida.titulo ?? "");
    preencher($("nota-conteudo"), markdown(String(saida.conteudo ?? "")));
    $("nota").hidden = false;
    $("nota").scrollTop = 0;
  }

  function fecharNota() {
    $("nota").hidden = true;
    linkNota = null;
  }

  function voltarDaNota() {
    fecharNota();
    const antes = antesDaNota;
    antesDaNota = null;
    if (antes === null) {
      modo = "nada";
      mostrarStatus("");
      return;
    }
    mostrarStatus(antes.status);
    desenhar(antes.modo, antes.itens, antes.sel);
  }

  // ---------------------------------------------------------------- Markdown

  // Notes are written by people: every piece of their text enters the page as
  // a text node, and only the elements below are made. Both passes run in
  // time linear in the note's length, whatever brackets, backticks or blanks
  // it holds, and hand their nodes on one at a time, never spread into a call.

  // The three marked forms, up to where their text starts. Their blank runs
  // take every blank they can, and the text after them must hold no line
  // separator (CR, U+2028, U+2029; blanks to "\s", none to "."): tested apart,
  // so that a long blank run is never tried split by split.
  const TITULO = /^(#{1,6})\s+/;
  const ITEM = /^\s*([-*+]|\d+[.)])\s+(\[[ xX]\]\s+)?/;
  const CITACAO = /^>\s?/;
  const SEPARADOR = /[\r\u2028\u2029]/;

  // The line's marked form and its text, or null. A line ending in a carriage
  // return is none of the three.
  function marcada(padrao, linha) {
    if (linha.endsWith("\r")) return null;
    const m = padrao.exec(linha);
    if (!m) return null;
    const resto = linha.slice(m[0].length);
    return SEPARADOR.test(resto) ? null : [m, resto];
  }

  function markdown(textoNota) {
    const blocos = [];
    let lista = null; // the open list
    let bloco = null; // the open paragraph or table block
    let codigo = null; // the open code block
    const fechar = () => {
      lista = null;
      bloco = null;
    };
    const novo = (tag, filhos) => {
      const el = h(tag, null, filhos);
      blocos.push(el);
      return el;
    };
    for (const linha of textoNota.split("\n")) {
      const aparada = linha.trim();
      if (codigo) {
        if (aparada.startsWith("```")) codigo = null;
        else codigo.append(linha + "\n");
        continue;
      }
      if (aparada.startsWith("```")) {
        fechar();
        codigo = novo("pre");
        continue;
      }
      if (aparada === "") {
        fechar();
        continue;
      }
      let marca;
      if ((marca = marcada(TITULO, linha))) {
        const [m, resto] = marca;
        fechar();
        novo(m[1].length <= 2 ? "h3" : "h4", inline(resto));
      } else if ((marca = marcada(ITEM, linha))) {
        const [m, resto] = marca;
        bloco = null;
        const tipo = /\d/.test(m[1]) ? "OL" : "UL";
        if (!lista || lista.tagName !== tipo) lista = novo(tipo.toLowerCase());
        const feita = m[2] ? m[2][1] !== " " : null;
        lista.append(
          h(
            "li",
            { class: m[2] && (feita ? "tarefa feita" : "tarefa") },
            m[2] && (feita ? "☑ " : "☐ "),
            inline(resto),
          ),
        );
      } else if ((marca = marcada(CITACAO, linha))) {
        fechar();
        novo("blockquote", inline(marca[1]));
      } else if (aparada.startsWith("|")) {
        lista = null;
        if (!bloco || bloco.tagName !== "PRE") bloco = novo("pre");
        bloco.append(linha + "\n");
      } else {
        lista = null;
        if (!bloco || bloco.tagName !== "P") bloco = novo("p");
        else bloco.append(h("br"));
        anexar(bloco, inline(linha));
      }
    }
    return blocos;
  }

  // The characters that open an inline form: a line without one is plain text.
  const ABRE_FORMA = /[`*_[]/;
  const ESPACO = /\s/;

  // What each "next" table looks for at a position.
  const ACHAR = {
    crase: (s, i) => s[i] === "`",
    duplo: (s, i) => s[i] === "*" && s[i + 1] === "*",
    asterisco: (s, i) => s[i] === "*",
    sublinha: (s, i) => s[i] === "_",
    colchete: (s, i) => s[i] === "]",
    fimEndereco: (s, i) => s[i] === ")" || ESPACO.test(s[i]),
  };

  // For each position, where the next thing that `achar` looks for starts;
  // the scan then tests every form at a position in constant time.
  function proximos(s, achar) {
    const r = new Int32Array(s.length + 2).fill(-1);
    for (let i = s.length - 1; i >= 0; i--) r[i] = achar(s, i) ? i : r[i + 1];
    return r;
  }

  // One line's inline nodes: plain strings and the inline elements.
  function inline(s) {
    if (!ABRE_FORMA.test(s)) return s === "" ? [] : [s];
    return nosDe({ s, tabelas: {} }, 0, s.length);
  }

  // The first match within [i, fim) of what the table `nome` looks for, from
  // the line's table, built the first time a form asks for it.
  function ate(linha, nome, i, fim) {
    if (i >= fim) return -1;
    const tabela = (linha.tabelas[nome] ??= proximos(linha.s, ACHAR[nome]));
    return tabela[i] >= 0 && tabela[i] < fim ? tabela[i] : -1;
  }

  // The nodes of [inicio, fim) of the line: the text between the forms stays plain.
  function nosDe(linha, inicio, fim) {
    const nos = [];
    let solto = inicio;
    for (let i = inicio; i < fim;) {
      const achado = formaEm(linha, i, fim);
      if (!achado) {
        i++;
        continue;
      }
      if (i > solto) nos.push(linha.s.slice(solto, i));
      nos.push(achado.no);
      i = solto = achado.fim;
    }
    if (fim > solto) nos.push(linha.s.slice(solto, fim));
    return nos;
  }

  // The form that starts at i, the first of code, strong, the two emphases
  // and link, and where it ends; or null.
  function formaEm(linha, i, fim) {
    const { s } = linha;
    if (s[i] === "`") {
      const j = ate(linha, "crase", i + 1, fim);
      if (j > i + 1) return { fim: j + 1, no: elemento("code", s.slice(i + 1, j)) };
    }
    if (s[i] === "*" && s[i + 1] === "*" && i + 1 < fim) {
      const j = ate(linha, "duplo", i + 3, fim);
      if (j >= 0 && j + 1 < fim)
        return { fim: j + 2, no: h("strong", null, nosDe(linha, i + 2, j)) };
    }
    const em = enfase(linha, "*", "asterisco", i, fim) || enfase(linha, "_", "sublinha", i, fim);
    if (em) return em;
    const abre = s[i] === "!" && s[i + 1] === "[" ? i + 1 : s[i] === "[" ? i : -1;
    if (abre >= 0 && abre < fim) {
      const fecha = ate(linha, "colchete", abre + 1, fim);
      if (fecha >= 0 && s[fecha + 1] === "(" && fecha + 1 < fim) {
        const e = ate(linha, "fimEndereco", fecha + 2, fim);
        if (e > fecha + 2 && s[e] === ")")
          return { fim: e + 1, no: ancora(s.slice(abre + 1, fecha), s.slice(fecha + 2, e)) };
      }
    }
    return null;
  }

  function enfase(linha, marca, nome, i, fim) {
    const { s } = linha;
    if (s[i] !== marca || i + 1 >= fim || s[i + 1] === marca || ESPACO.test(s[i + 1])) return null;
    const j = ate(linha, nome, i + 2, fim);
    return j < 0 ? null : { fim: j + 1, no: elemento("em", s.slice(i + 1, j)) };
  }

  const elemento = (tag, conteudo) => h(tag, { text: conteudo });

  // Only http and https addresses are live, and they open in the browser.
  function ancora(rotulo, url) {
    const vivo = /^https?:\/\//i.test(url);
    return h("a", {
      text: rotulo || url,
      title: url,
      href: vivo && "#",
      onclick:
        vivo &&
        ((e) => {
          e.preventDefault();
          semEsperar("abrir", { url });
        }),
    });
  }

  // ---------------------------------------------------------------- keyboard

  const escolhendo = () => modo === "escolher" || modo === "escolher_nota";

  // Escape in a choice cancels it, unless the choice is already on its way;
  // in any other list it hides the window.
  function escaparDaLista() {
    if (!escolhendo()) semEsperar("esconder");
    else if (!ocupado)
      trabalhar(async () => {
        await responder("cancelar");
        limparLista();
        mostrarStatus(FRASES.cancelado);
      });
  }

  // Ctrl+C copies the selected link, unless the field has text selected; any
  // other C keeps its default.
  function copiarLink(e) {
    const campo = $("pedido");
    const url = itens[sel]?.url;
    if (!e.ctrlKey || campo.selectionStart !== campo.selectionEnd) return false;
    if (!["favoritos", "escolher", "pastas"].includes(modo) || !url) return false;
    trabalhar(() => Pagina.copiar(nativo, url, () => mostrarStatus(FRASES.copiado(url))));
  }

  // The main screen's key bindings, by state, in the order the one key handler
  // of the page tries them (see Pagina.teclar).
  const TECLAS = [
    {
      // The connect screen, or no screen yet before the first state read.
      quando: () => $("tela-principal").hidden,
      so: true,
      teclas: { Escape: () => (trocandoChave ? cancelarTroca() : esconder()) },
    },
    {
      // The assistant's question. The focus stays in the request field,
      // where she may go on to her next request: what she types goes into
      // it as ever, and Enter then sends it (enterNaPergunta). Elsewhere no
      // key acts, and Tab neither switches the mode nor leaves the field.
      quando: () => modo === "confirmar",
      so: true,
      teclas: {
        Escape: () => responderConfirmacao(false),
        Enter: enterNaPergunta,
        Tab: () => {},
      },
      outras: () => (document.activeElement === $("pedido") ? false : undefined),
    },
    {
      // The sign-out question: Enter and Tab stay with its buttons.
      quando: () => !$("sair-caixa").hidden,
      so: true,
      teclas: { Escape: fecharSair, Tab: (e) => Pagina.prenderTab($("sair-caixa"), e) },
    },
    {
      // Tab in the field is the mode switch, in the edition without the
      // assistant too, where it switches nothing: the focus stays put.
      quando: () => document.activeElement === $("pedido") && !Manual.ocupado(),
      teclas: {
        Tab: () => {
          if (!ocupado) alternarModo();
        },
      },
    },
    {
      quando: () => manual,
      so: true,
      teclas: {},
      outras: (e) => {
        Manual.tecla(e);
        return false;
      },
    },
    {
      // The note view; Enter with new text in the field is a request.
      quando: () => modo === "nota",
      teclas: {
        Escape: voltarDaNota,
        Enter: () => {
          if (temTextoNovo()) return false;
          if (linkNota) Pagina.tentar(() => invoke("abrir", { url: linkNota }), mostrarErro);
        },
        ArrowDown: () => $("nota").scrollBy(0, 60),
        ArrowUp: () => $("nota").scrollBy(0, -60),
        // The focus stays in the field, which would take these keys for
        // nothing: a long note is read a screen at a time, an arrow's step
        // shown again.
        PageDown: () => $("nota").scrollBy(0, $("nota").clientHeight - 60),
        PageUp: () => $("nota").scrollBy(0, 60 - $("nota").clientHeight),
      },
    },
    {
      // With new text in the field, Left and Right move the caret.
      quando: () => modo === "pastas" && !temTextoNovo(),
      teclas: { ArrowLeft: () => setaNasPastas(false), ArrowRight: () => setaNasPastas(true) },
    },
    {
      quando: () => true,
      teclas: {
        ArrowDown: () => selecionar(sel + 1),
        ArrowUp: () => selecionar(sel - 1),
        PageDown: () => selecionar(sel + linhasPorPagina()),
        PageUp: () => selecionar(sel - linhasPorPagina()),
        Enter: () => {
          if (temTextoNovo()) enviar($("pedido").value);
          else if (!ocupado) ativar(sel);
        },
        Escape: escaparDaLista,
        c: copiarLink,
        C: copiarLink,
      },
    },
  ];

  // ---------------------------------------------------------------- wiring

  document.addEventListener("keydown", (e) => {
    focarDaMostra();
    if (Pagina.repeticaoQueNaoAge(e)) return e.preventDefault();
    Pagina.teclar(TECLAS, e);
    if (Pagina.darAVolta(e)) e.preventDefault();
  });
  // Rows: hovering selects without scrolling; a click activates, like Enter
  // only while no call runs, and the second click of a double click does not
  // act again. Pressing a row keeps the focus in the request field.
  let ultimoPonteiro = "";
  $("lista").addEventListener("mousemove", (e) => {
    const onde = e.screenX + "," + e.screenY;
    if (onde === ultimoPonteiro) return; // the list moved under a still pointer
    ultimoPonteiro = onde;
    const i = indiceDaLinha(e);
    if (i >= 0 && i !== sel) selecionar(i, false);
  });
  $("lista").addEventListener("mousedown", (e) => e.preventDefault());
  $("lista").addEventListener("click", (e) => {
    const i = indiceDaLinha(e);
    if (i < 0 || ocupado || e.detail > 1) return;
    selecionar(i, false);
    ativar(i);
  });
  // Any edit of the field (a key, a paste, a cut, an undo) makes its text hers.
  $("pedido").addEventListener("input", () => {
    digitouDesdeOPedido = true;
    if (modo === "confirmar") dicaDaPergunta();
  });
  $("form-chave").addEventListener("submit", conectarComChave);
  $("entrar-site").addEventListener("click", entrarPeloSite);
  $("cancelar-site").addEventListener("click", () => semEsperar("cancelar_entrada"));
  $("abrir-chaves").addEventListener("click", () => semEsperar("abrir_chaves"));
  $("cancelar-chave").addEventListener("click", cancelarTroca);
  $("fechar").addEventListener("click", esconder);
  $("trocar-chave").addEventListener("click", trocarChave);
  $("sair").addEventListener("click", perguntarSair);
  $("sair-nao").addEventListener("click", fecharSair);
  $("sair-sim").addEventListener("click", sair);
  $("sair-caixa").addEventListener("mousedown", (e) => {
    if (e.target === e.currentTarget) fecharSair();
  });
  $("modo").addEventListener("click", alternarModo);
  $("atualiza-nao").addEventListener("click", () => {
    if (!atualizando) $("atualiza").hidden = true;
  });
  $("atualiza-sim").addEventListener("click", instalarAtualizacao);

  // Pressing the header's controls keeps the focus where it is (the request field).
  for (const controle of [$("modo"), ...document.querySelectorAll(".cab button")])
    controle.addEventListener("mousedown", (e) => e.preventDefault());
  for (const aba of document.querySelectorAll(".cab-aba"))
    aba.addEventListener("click", () => abrirAba(aba.dataset.aba));
  for (const botao of document.querySelectorAll(".cab-idioma"))
    botao.addEventListener("click", () => definirIdioma(botao.dataset.idioma));
  document.addEventListener("idioma-mudou", textosDoModo);

  const ouvir = (evento, tratar) => listen(evento, tratar).catch(() => {});
  ouvir("ia-status", (e) => mostrarIa(e.payload.status, e.payload.erro));
  ouvir("estado-mudou", () => atualizarEstado());
  ouvir("trocar-chave", trocarChave);
  // The window shown again: the request field takes the focus, but only once
  // the window has the keyboard. The shell tells the page before the window
  // manager hands the keyboard over, and a focus moved before that leaves the
  // engine drawing the element that had it as focused too, beside the field.
  // The connect screen and an open question keep theirs. A control that kept
  // the focus across the hide is let go and taken again: a screen reader is
  // told of a focus that moves, and of the window's own only as the bare
  // view, so where the keys go would go unheard.
  function focarDeNovo(el) {
    if (!el || el === document.body) return;
    if (document.activeElement === el) el.blur();
    el.focus();
  }
  function focarAoMostrar() {
    if ($("tela-principal").hidden || perguntaAberta()) {
      focarDeNovo(document.activeElement);
      return;
    }
    focarDeNovo($("pedido"));
    $("pedido").select();
  }
  // The toolkit tells a screen reader of the bare view taking the keyboard
  // from the program's process, apart from the engine's word of the page's
  // focus, and often after it: the person was left on an object with no
  // name. The shell's word that the view has the keyboard comes after the
  // toolkit's, and the control that holds the focus is taken once more then,
  // where it is (keys typed since the show stay as typed), once a show.
  let aoFocarAVista = false;
  // A show whose focus waits for the keyboard. The engine may hand the page
  // a key before its word that the window has the keyboard: a key proves it
  // has, and the focus moves first, so the key acts where the show put the
  // focus, as every other key after a show does.
  let focoDaMostra = false;
  function focarDaMostra() {
    if (!focoDaMostra) return;
    focoDaMostra = false;
    focarAoMostrar();
  }
  window.addEventListener("focus", focarDaMostra);
  ouvir("janela-aberta", () => {
    focoDaMostra = true;
    if (document.hasFocus()) focarDaMostra();
    aoFocarAVista = true;
    if (manual && !$("tela-principal").hidden) Manual.recarregar();
  });
  ouvir("shell:foco-na-vista", () => {
    if (!aoFocarAVista) return;
    aoFocarAVista = false;
    // A page still without the keyboard focuses when it comes, as above: later still.
    if (document.hasFocus()) focarDeNovo(document.activeElement);
  });
  ouvir("atualizacao", (e) => mostrarNova(e.payload));
  ouvir("procurar-atualizacao", procurarAtualizacao);
  ouvir("atualizacao-progresso", (e) => progresso(e.payload));

  // What the page shares: manual.js reads `pode` and calls `markdown`; the
  // mode, the AI status and the three operations are the page-wide state and
  // operations of this script, which no other script uses and the page's
  // tests read.
  Object.defineProperties(window, {
    manual: { get: () => manual, enumerable: true },
    pode: { get: () => pode, enumerable: true },
    estadoIaAtual: { get: () => estadoIaAtual, enumerable: true },
  });
  Object.assign(window, { mostrarStatus, alternarModo, fecharSair, markdown });

  // ---------------------------------------------------------------- start-up

  manual = Pagina.armazenamento.ler(MODO_GUARDADO) === "manual";
  semEsperar("definir_modo", { manual });
  aplicarIdioma();
  mostrarModo();
  atualizarEstado();
})();
