// A stand-in of the shell's global object, put into the page before its own
// scripts. It speaks the contract of the native commands and events as the
// page relies on it: the argument keys and types of every command, the shape
// of every reply and payload, rejections with one plain text. A call or an
// event outside the contract is refused and recorded, and the harness fails
// the test on it, so the stand-in can be held against the real native side.
//
// Runs in the page: the harness passes the function's source and its options.
//   opcoes.comandos:  the commands' table (comandos.json)
//   opcoes.respostas: {comando: [entrada, ...]}  answers in order, one per call
//   opcoes.padrao:    {comando: entrada}          the answer once the list is used up
// An entrada is {ok: value} or {erro: "text"}, optionally with {atraso: ms};
// {espera: true} holds the call until the test calls `soltar`.
// The one change that waits for the person's answer is kept as the native
// side keeps it: a question answered by `pedir`, `executar`, `escolher`,
// `manual` or `abrir_nota` gets its number ("pendente") and takes the slot
// when its answer is delivered, any other answer of theirs empties it, and a
// change of connection empties it. `confirmar` and `escolher` take it out
// (the scripted answer is given only when they find the change their number
// names, of their kind), `cancelar` drops it; a number that names a change no
// longer there is refused and leaves the slot. `feitas` lists the questions
// whose yes went through, in order.
// The connection in place is the one the last state delivered names
// ("conexao"; none after a sign-out): a call that names another one (its
// "conexao", or the upload's "x-conexao") is refused as the native side
// refuses it, and changes nothing. A connection decided with `decidir` is in
// place from that moment, before its answer reaches the page.
// The control object `window.__shellFalso` offers the call log, `emitir`,
// `soltar`, `responder` and the recorded contract failures.
function instalarShellFalso(opcoes) {
  "use strict";

  // ------------------------------------------------------------ the contract

  const tipos = {
    texto: (v) => typeof v === "string",
    booleano: (v) => typeof v === "boolean",
    inteiro: (v) => Number.isInteger(v) && v >= 0,
    "id?": (v) => v === null || (Number.isInteger(v) && v >= 0),
    "texto|null": (v) => v === null || typeof v === "string",
    objeto: (v) => v !== null && typeof v === "object" && !Array.isArray(v),
    lista: Array.isArray,
    nulo: (v) => v === null,
    qualquer: () => true,
  };
  const STATUS_IA = ["desligada", "carregando", "pronta", "erro"];
  tipos.status_ia = (v) => STATUS_IA.includes(v);
  tipos.motivo_recusa = (v) => v === "nao-regular" || v === "nome-ilegivel";

  // Records by their keys, in order, and the type of each.
  const REGISTROS = {
    EstadoApp: [
      ["conectado", "booleano"],
      ["apelido", "texto|null"],
      ["nome_chave", "texto|null"],
      ["pode_escrever", "booleano"],
      ["pode_excluir", "booleano"],
      ["pode_notas", "booleano"],
      ["pode_pacotes", "booleano"],
      ["pode_pacotes_escrever", "booleano"],
      ["tem_ia", "booleano"],
      ["ia", "status_ia"],
      ["erro_ia", "texto|null"],
      ["atalho_ok", "booleano"],
      ["conexao", "id?"],
    ],
    Atualizacao: [
      ["pode", "booleano"],
      ["atual", "texto"],
      ["nova", "texto|null"],
      ["notas", "texto|null"],
    ],
    Tudo: [
      ["pastas", "lista"],
      ["favoritos", "lista"],
    ],
    RespostaPedido: [
      ["saida", "Saida"],
      ["caminho", "texto"],
      ["ms", "inteiro"],
    ],
    ArquivoRecusado: [["motivo", "motivo_recusa"]],
    StatusIaEvento: [
      ["status", "status_ia"],
      ["erro", "texto|null"],
    ],
  };
  // The records of the service inside the assistant's replies.
  Object.assign(REGISTROS, {
    PastaRef: [
      ["id", "inteiro"],
      ["nome", "texto"],
    ],
    Favorito: [
      ["id", "inteiro"],
      ["titulo", "texto"],
      ["url", "texto"],
      ["pasta", "PastaRef|null"],
      ["criado_em", "texto|null"],
      ["atualizado_em", "texto|null"],
    ],
    Pasta: [
      ["id", "inteiro"],
      ["nome", "texto"],
      ["links", "inteiro"],
    ],
    NotaResumo: [
      ["id", "inteiro"],
      ["titulo", "texto"],
      ["trecho", "texto"],
      ["palavras", "inteiro"],
      ["atualizada_em", "texto|null"],
      ["pasta", "PastaRef|null"],
    ],
  });
  // `Saida` is tagged by its first key, `tipo`; the keys of each kind follow in order.
  const SAIDAS = {
    favoritos: [
      ["titulo", "texto"],
      ["itens", "Favorito[]"],
    ],
    pastas: [["itens", "Pasta[]"]],
    mensagem: [["texto", "texto"]],
    confirmar: [
      ["pergunta", "texto"],
      ["perigo", "booleano"],
      ["forte", "booleano"],
      ["aviso", "booleano"],
      ["sim", "texto|null"],
      ["pendente", "inteiro"],
    ],
    escolher: [
      ["pergunta", "texto"],
      ["itens", "Favorito[]"],
      ["pendente", "inteiro"],
    ],
    notas: [
      ["titulo", "texto"],
      ["itens", "NotaResumo[]"],
    ],
    nota: [
      ["titulo", "texto"],
      ["conteudo", "texto"],
      ["link", "texto|null"],
      ["pasta", "PastaRef|null"],
    ],
    escolher_nota: [
      ["pergunta", "texto"],
      ["itens", "NotaResumo[]"],
      ["pendente", "inteiro"],
    ],
  };
  for (const [tipo, campos] of Object.entries(SAIDAS))
    REGISTROS["Saida " + tipo] = [["tipo", "texto"], ...campos];
  for (const nome of Object.keys(REGISTROS)) tipos[nome] = (v) => falhaDoRegistro(nome, v) === null;
  tipos.Saida = (v) =>
    tipos.objeto(v) && Object.hasOwn(SAIDAS, v.tipo) && tipos["Saida " + v.tipo](v);
  tipos["PastaRef|null"] = (v) => v === null || tipos.PastaRef(v);
  for (const nome of ["Favorito", "Pasta", "NotaResumo"])
    tipos[nome + "[]"] = (v) => Array.isArray(v) && v.every(tipos[nome]);
  tipos.progresso = (v) =>
    Array.isArray(v) &&
    v.length === 2 &&
    tipos.inteiro(v[0]) &&
    (v[1] === null || tipos.inteiro(v[1]));

  // `Manual` operations as the page sends them: tagged by "op", every key there.
  const OPERACOES = {
    adicionar_link: { url: "texto", titulo: "texto", pasta: "id?", pasta_nova: "texto" },
    criar_nota: { titulo: "texto", texto: "texto", pasta: "id?", pasta_nova: "texto" },
    editar_nota: {
      id: "inteiro",
      titulo: "texto",
      original: "texto",
      conteudo: "texto",
      pasta: "id?",
      pasta_nova: "texto",
    },
    excluir_pacote: { identificador: "texto" },
  };
  tipos.Manual = (v) => {
    if (!tipos.objeto(v) || !Object.hasOwn(OPERACOES, v.op)) return false;
    const campos = OPERACOES[v.op];
    const chaves = Object.keys(v).filter((c) => c !== "op");
    return (
      chaves.sort().join() === Object.keys(campos).sort().join() &&
      chaves.every((c) => tipos[campos[c]](v[c]))
    );
  };

  // Every command: its arguments (key → type), or the headers that go with
  // its raw body, and the type of its reply. The table is comandos.json beside
  // this file, which a test of the program holds against the dispatcher's.
  const COMANDOS = opcoes.comandos;

  const EVENTOS = {
    "estado-mudou": "nulo",
    "ia-status": "StatusIaEvento",
    "janela-aberta": "nulo",
    "trocar-chave": "nulo",
    "procurar-atualizacao": "nulo",
    atualizacao: "Atualizacao",
    "atualizacao-progresso": "progresso",
    "shell:arquivo-recusado": "ArquivoRecusado",
    "shell:foco-na-vista": "nulo",
  };

  function falhaDoRegistro(nome, valor) {
    const campos = REGISTROS[nome];
    if (!tipos.objeto(valor)) return nome + " não é um objeto";
    const chaves = Object.keys(valor);
    const esperadas = campos.map(([c]) => c);
    if (chaves.join() !== esperadas.join())
      return nome + " com as chaves " + chaves.join() + " em vez de " + esperadas;
    for (const [c, tipo] of campos)
      if (!tipos[tipo](valor[c])) return nome + "." + c + " não é " + tipo;
    return null;
  }

  function falhaDoTipo(tipo, valor, onde) {
    if (REGISTROS[tipo]) {
      const falha = falhaDoRegistro(tipo, valor);
      return falha && onde + ": " + falha;
    }
    return tipos[tipo](valor) ? null : onde + ": " + JSON.stringify(valor) + " não é " + tipo;
  }

  function falhaDosArgumentos(nome, args, corpoBruto, cabecalhos) {
    const { args: esperados, corpo_bruto: cabecalhosDoCorpo } = COMANDOS[nome];
    if (cabecalhosDoCorpo) {
      if (!corpoBruto) return nome + " espera o arquivo como corpo bruto";
      const extras = Object.keys(cabecalhos).filter((c) => !cabecalhosDoCorpo.includes(c));
      return extras.length ? nome + " com cabeçalhos a mais: " + extras : null;
    }
    if (corpoBruto) return nome + " não leva corpo bruto";
    if (!tipos.objeto(args)) return nome + " com argumentos que não são um objeto";
    const chaves = Object.keys(args).sort().join();
    if (chaves !== Object.keys(esperados).sort().join())
      return (
        nome + " com as chaves {" + chaves + "} em vez de {" + Object.keys(esperados).sort() + "}"
      );
    for (const [c, tipo] of Object.entries(esperados)) {
      const falha = falhaDoTipo(tipo, args[c], nome + "." + c);
      if (falha) return falha;
    }
    return null;
  }

  // ------------------------------------------------------------ scripted answers

  const falhas = [];
  const chamadas = [];
  const fila = new Map(Object.entries(opcoes.respostas || {}).map(([c, lista]) => [c, [...lista]]));
  const padrao = new Map(Object.entries(opcoes.padrao || {}));
  const esperando = new Map(); // comando → [{resolver, rejeitar}]
  const decididas = new Map(); // comando → [deliver the answer decided]

  // What the native side does when nothing was scripted.
  function respostaNatural(nome) {
    if (nome === "estado_app") return { ok: instalarShellFalso.ESTADO_DESCONECTADO };
    // The site sign-in waits for the browser; a successful install never answers.
    if (nome === "entrar_site" || nome === "atualizacao_instalar") return { espera: true };
    if (COMANDOS[nome].resposta === "nulo") return { ok: null };
    // An account with nothing in it.
    if (nome === "arvore")
      return { ok: { pastas: [], itens: [], uso: 0, limite: 0, max_niveis: 3 } };
    if (nome === "carregar_tudo") return { ok: { pastas: [], favoritos: [] } };
    if (nome === "pacotes") return { ok: [] };
    return null;
  }

  // ------------------------------------------------------------ the waiting change

  const PERGUNTAS = ["confirmar", "escolher", "escolher_nota"];
  const PREENCHEM = ["pedir", "executar", "escolher", "manual", "abrir_nota"];
  const CONEXOES = ["conectar", "entrar_site", "desconectar"];
  const SUBSTITUIDA = {
    confirmar: "Nada foi feito: esta pergunta não vale mais. Peça de novo.",
    escolher: "Nada foi feito: esta lista não vale mais. Peça de novo.",
  };
  let aguardando = null; // {numero, saida}
  let numeros = 0;
  const feitas = [];
  const CONEXAO_TROCADA = "Nada foi feito: a conexão mudou enquanto isso. Peça de novo.";
  let conexaoAtual = null;

  // The connection a command puts in place, which empties the waiting
  // change. A state read names the connection in place only when it is a
  // later one than the stand-in knows of (connections are counted upwards):
  // one the native side made by itself, as the start-up restore; a test's
  // scripted state may lag behind a connection decided meanwhile.
  function assumirConexao(nome, valor) {
    if (nome === "desconectar") {
      conexaoAtual = null;
      aguardando = null;
    } else if (CONEXOES.includes(nome)) {
      conexaoAtual = valor.conexao;
      aguardando = null;
    } else if (
      COMANDOS[nome].resposta === "EstadoApp" &&
      valor.conexao !== null &&
      (conexaoAtual === null || valor.conexao > conexaoAtual)
    ) {
      conexaoAtual = valor.conexao;
      aguardando = null;
    }
  }
  // The connection a call names, when it names one.
  const nomeada = (args, cabecalhos) =>
    args && args.conexao !== undefined
      ? args.conexao
      : cabecalhos["x-conexao"]
        ? Number(cabecalhos["x-conexao"])
        : null;

  // The reply's question, when `nome` answers with one: a scripted question
  // gets its number from `numero()`, as the native side numbers it.
  function pergunta(nome, valor, numero) {
    const saida = PREENCHEM.includes(nome) && tipos.objeto(valor) && valor.saida;
    if (!tipos.objeto(saida) || !PERGUNTAS.includes(saida.tipo)) return null;
    if (!("pendente" in saida)) saida.pendente = numero();
    return saida;
  }

  // What `confirmar`, `escolher` and `cancelar` find: the change, or a refusal's text.
  function tirar(nome, args) {
    const numero = args.pendente;
    if (numero !== null && numero !== undefined && aguardando?.numero !== numero)
      return { recusa: SUBSTITUIDA[nome] };
    const tirado = aguardando;
    aguardando = null;
    if (nome === "confirmar" && tirado?.saida.tipo !== "confirmar")
      return { recusa: "Nada para confirmar." };
    if (
      nome === "escolher" &&
      !(tirado && tirado.saida.tipo !== "confirmar" && args.indice < tirado.saida.itens.length)
    )
      return { recusa: "Nada para escolher." };
    return { tirado };
  }

  function proxima(nome) {
    const lista = fila.get(nome);
    if (lista && lista.length) return lista.shift();
    return padrao.get(nome) ?? respostaNatural(nome);
  }

  const copia = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  const falhar = (texto) => {
    falhas.push(texto);
    return Promise.reject(texto);
  };

  function segurar(nome) {
    return new Promise((resolver, rejeitar) => {
      if (!esperando.has(nome)) esperando.set(nome, []);
      esperando.get(nome).push({ resolver, rejeitar });
    });
  }

  // `decidida`: the connection it brings was put in place when it was decided.
  function responder(nome, entrada, decidida = false) {
    if (entrada.espera) return segurar(nome);
    if (!("erro" in entrada) && !("ok" in entrada))
      return falhar("entrada sem ok nem erro para " + nome);
    if ("erro" in entrada && typeof entrada.erro !== "string")
      return falhar("rejeição de " + nome + " sem texto");
    if ("ok" in entrada) {
      const valor = copia(entrada.ok);
      pergunta(nome, valor, () => 0);
      const falha = falhaDoTipo(COMANDOS[nome].resposta, valor, "resposta de " + nome);
      if (falha) return falhar(falha);
    }
    const entregar = () => {
      if ("erro" in entrada) return Promise.reject(entrada.erro);
      const valor = copia(entrada.ok);
      if (!decidida) assumirConexao(nome, valor);
      if (PREENCHEM.includes(nome)) {
        const saida = pergunta(nome, valor, () => ++numeros);
        aguardando = saida && { numero: saida.pendente, saida };
      }
      return Promise.resolve(valor);
    };
    if (!entrada.atraso) return entregar();
    return new Promise((ok) => setTimeout(ok, entrada.atraso)).then(entregar);
  }

  const bruto = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v) || v instanceof Blob;

  function invoke(nome, args, opcoesChamada) {
    const corpoBruto = bruto(args);
    const cabecalhos = (corpoBruto && opcoesChamada && opcoesChamada.headers) || {};
    const registrados = corpoBruto ? null : args === undefined ? {} : copia(args);
    chamadas.push({
      nome,
      args: registrados,
      ...(corpoBruto ? { bytes: args.byteLength ?? args.size, cabecalhos } : {}),
    });
    if (!Object.prototype.hasOwnProperty.call(COMANDOS, nome))
      return falhar("Command " + nome + " not found");
    const falha = falhaDosArgumentos(nome, registrados, corpoBruto, cabecalhos);
    if (falha) return falhar(falha);

    // The native side's own rules around the site sign-in.
    if (nome === "entrar_site" && (esperando.get("entrar_site") || []).length)
      return Promise.reject("Já estou esperando o site. Termine no navegador ou cancele.");
    if (nome === "cancelar_entrada") {
      const aguardando = esperando.get("entrar_site") || [];
      if (aguardando.length) aguardando.shift().rejeitar("Cancelado.");
    }
    // A key test asked for before the cancel is refused when its answer
    // comes, whatever the service says.
    if (nome === "cancelar_chave")
      for (const chamada of esperando.get("conectar") || []) chamada.cancelada = true;

    const conexao = nomeada(registrados, cabecalhos);
    if (conexao !== null && conexao !== conexaoAtual)
      return nome === "cancelar" ? Promise.resolve(null) : Promise.reject(CONEXAO_TROCADA);
    if (nome === "cancelar") {
      tirar(nome, registrados);
      return Promise.resolve(null);
    }
    if (nome === "confirmar" || nome === "escolher") {
      const { recusa, tirado } = tirar(nome, registrados);
      if (recusa) return Promise.reject(recusa);
      if (nome === "confirmar") feitas.push(tirado.saida.pergunta);
    }

    const entrada = proxima(nome);
    if (!entrada) return falhar("sem resposta roteirizada para " + nome);
    return responder(nome, entrada);
  }

  // ------------------------------------------------------------ events

  const ouvintes = new Map();
  let proximoId = 1;

  function listen(evento, tratar) {
    if (!Object.prototype.hasOwnProperty.call(EVENTOS, evento))
      return falhar("evento desconhecido: " + evento);
    const id = proximoId++;
    if (!ouvintes.has(evento)) ouvintes.set(evento, new Map());
    ouvintes.get(evento).set(id, tratar);
    return Promise.resolve(() => ouvintes.get(evento).delete(id));
  }

  function emitir(evento, payload = null) {
    const falha = Object.prototype.hasOwnProperty.call(EVENTOS, evento)
      ? falhaDoTipo(EVENTOS[evento], payload, "evento " + evento)
      : "evento desconhecido: " + evento;
    if (falha) {
      falhas.push(falha);
      return 0;
    }
    const deste = [...(ouvintes.get(evento) || new Map())];
    for (const [id, tratar] of deste) tratar({ event: evento, id, payload: copia(payload) });
    return deste.length;
  }

  // ------------------------------------------------------------ the page's view

  const violacoes = [];
  document.addEventListener(
    "securitypolicyviolation",
    (e) => violacoes.push(e.violatedDirective + " " + (e.blockedURI || e.sample || "")),
    true,
  );

  const shell = {};
  Object.defineProperties(shell, {
    invoke: { value: invoke, enumerable: true },
    listen: { value: listen, enumerable: true },
  });
  Object.defineProperty(window, "shell", { value: shell, enumerable: true });
  Object.defineProperty(window, "__shellFalso", {
    value: {
      chamadas,
      falhas,
      feitas,
      aguardando: () => aguardando && copia(aguardando),
      violacoes,
      emitir,
      // Answers the oldest held call of the command. A key test cancelled
      // meanwhile is refused as cancelled, unless the native side decided its
      // answer before the cancel came (`antesDoCancelamento`).
      soltar(nome, entrada, { antesDoCancelamento = false } = {}) {
        const aguardando = esperando.get(nome) || [];
        if (!aguardando.length) return false;
        const { resolver, rejeitar, cancelada } = aguardando.shift();
        const dada = cancelada && !antesDoCancelamento ? { erro: "Cancelado." } : entrada;
        responder(nome, dada).then(resolver, rejeitar);
        return true;
      },
      // Decides the answer of the oldest held call of the command now, as the
      // native side does before a cancel reaches it: no cancel changes it
      // afterwards. It reaches the page at `entregar`.
      decidir(nome, entrada) {
        const aguardando = esperando.get(nome) || [];
        if (!aguardando.length) return false;
        const { resolver, rejeitar } = aguardando.shift();
        if (!decididas.has(nome)) decididas.set(nome, []);
        const mudou = "ok" in entrada && CONEXOES.includes(nome);
        if (mudou) assumirConexao(nome, entrada.ok);
        decididas.get(nome).push(() => responder(nome, entrada, mudou).then(resolver, rejeitar));
        return true;
      },
      entregar(nome) {
        const fila = decididas.get(nome) || [];
        if (!fila.length) return false;
        fila.shift()();
        return true;
      },
      // Adds answers for the next calls of a command.
      responder(nome, ...entradas) {
        if (!fila.has(nome)) fila.set(nome, []);
        fila.get(nome).push(...entradas);
      },
      definirPadrao(nome, entrada) {
        padrao.set(nome, entrada);
      },
      esperando: (nome) => (esperando.get(nome) || []).length,
    },
  });
}

// The state of a native side with no account, keys in the native order.
instalarShellFalso.ESTADO_DESCONECTADO = Object.freeze({
  conectado: false,
  apelido: null,
  nome_chave: null,
  pode_escrever: false,
  pode_excluir: false,
  pode_notas: false,
  pode_pacotes: false,
  pode_pacotes_escrever: false,
  tem_ia: true,
  ia: "desligada",
  erro_ia: null,
  atalho_ok: true,
  conexao: null,
});

// The harness reads the same file in node.
if (typeof module === "object") module.exports = instalarShellFalso;
