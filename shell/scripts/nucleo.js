// The shell's core script: the page's global object `shell` with `invoke` and
// `listen`, event delivery and the drag region. Injected before the page's own
// scripts, into the main frame of the application's origin only.
(() => {
  "use strict";
  const config = __SHELL_CONFIG__;
  const ouvintes = new Map();
  let proximoId = 1;

  // What a command's call uses, taken now, before any script of the page runs:
  // a page that replaces a global or a prototype's method afterwards does not
  // see the call, and so never the key. The headers and the request's options
  // are objects without a prototype, so no getter or setter the page defines
  // on Object.prototype runs on them either.
  const chamar = (f) => Function.prototype.call.bind(f);
  const buscar = window.fetch.bind(window);
  const textoDaResposta = chamar(Response.prototype.text);
  const respostaOk = chamar(Object.getOwnPropertyDescriptor(Response.prototype, "ok").get);
  const bytesDoBlob = chamar(Blob.prototype.arrayBuffer);
  const { create: semPrototipo, keys: chavesDe } = Object;
  const { stringify, parse } = JSON;
  const { isView } = ArrayBuffer;
  const { ArrayBuffer: ArrayBufferOriginal, Blob: BlobOriginal, String: StringOriginal } = window;
  const codificar = encodeURIComponent;
  const chave = config.chave;

  const texto = (erro) =>
    typeof erro === "string"
      ? erro
      : erro && erro.message
        ? StringOriginal(erro.message)
        : StringOriginal(erro);
  const bruto = (valor) =>
    valor instanceof ArrayBufferOriginal || isView(valor) || valor instanceof BlobOriginal;

  // Resolves with the command's JSON reply; rejects with exactly one text, also
  // when the call fails before it is sent (a picked file gone unreadable, an
  // argument JSON cannot hold) or its reply is not JSON.
  async function invoke(nome, args, opcoes) {
    let resposta, corpo;
    try {
      const headers = semPrototipo(null);
      let body;
      if (bruto(args)) {
        const extras = (opcoes && opcoes.headers) || {};
        const nomes = chavesDe(extras);
        for (let i = 0; i < nomes.length; i++) headers[nomes[i]] = StringOriginal(extras[nomes[i]]);
        // The engine hands a Blob body to the native side as a file reference
        // that it cannot read back: send the bytes themselves.
        body = args instanceof BlobOriginal ? await bytesDoBlob(args) : args;
        headers["x-shell-corpo"] = "bruto";
      } else {
        body = stringify(args === undefined ? {} : args);
        headers["content-type"] = "application/json";
        headers["x-shell-corpo"] = "json";
      }
      headers["x-shell-chave"] = chave;
      const pedido = semPrototipo(null);
      pedido.method = "POST";
      pedido.headers = headers;
      pedido.body = body;
      resposta = await buscar(config.caminho + codificar(nome), pedido);
      corpo = await textoDaResposta(resposta);
    } catch (erro) {
      throw "não consegui chamar " + nome + ": " + texto(erro);
    }
    if (!respostaOk(resposta)) throw corpo;
    try {
      return corpo === "" ? null : parse(corpo);
    } catch (erro) {
      throw "não consegui chamar " + nome + ": " + texto(erro);
    }
  }

  // Every listener of an event gets it; a failing listener does not stop the others.
  function entregar(evento, payload) {
    const deste = ouvintes.get(evento);
    if (!deste) return;
    for (const [id, tratar] of [...deste]) {
      try {
        tratar({ event: evento, id, payload });
      } catch (erro) {
        setTimeout(() => {
          throw erro;
        });
      }
    }
  }

  // Events that the shell orders behind the key presses the view took: each
  // waits here for its mark, a press of no key that the shell puts through
  // the view's key path after the event's script, in the order of the
  // events. The mark is nobody's key: it goes no further than here.
  const aposTeclas = [];
  const impedir = chamar(Event.prototype.preventDefault);
  const pararJa = chamar(Event.prototype.stopImmediatePropagation);
  window.addEventListener(
    "keydown",
    (e) => {
      const marca = e.isTrusted && e.key === "Unidentified" && e.code === "Unidentified";
      if (!marca || !aposTeclas.length) return;
      impedir(e);
      pararJa(e);
      const [evento, payload] = aposTeclas.shift();
      entregar(evento, payload);
    },
    true,
  );
  function receber(evento, payload, aposAsTeclas) {
    if (aposAsTeclas) aposTeclas.push([evento, payload]);
    else entregar(evento, payload);
  }

  // The listener is in place at once, so no event is missed while the shell
  // confirms; the promise gives the function that stops listening.
  function listen(evento, tratar) {
    const id = proximoId++;
    if (!ouvintes.has(evento)) ouvintes.set(evento, new Map());
    ouvintes.get(evento).set(id, tratar);
    const parar = () => {
      const deste = ouvintes.get(evento);
      if (deste && deste.delete(id))
        invoke(config.prefixo + "event.unlisten", { event: evento, id }).catch(() => {});
    };
    return invoke(config.prefixo + "event.listen", { event: evento, id }).then(
      () => parar,
      (erro) => {
        ouvintes.get(evento)?.delete(id);
        throw erro;
      },
    );
  }

  // A press on a marked element drags the window; a control inside it stays a control.
  const controles = "button, a[href], input, select, textarea, label, summary, [contenteditable]";
  window.addEventListener(
    "mousedown",
    (e) => {
      if (e.button !== 0 || !(e.target instanceof Element)) return;
      const alvo = e.target.closest("[" + config.atributo + "], " + controles);
      if (!alvo || !alvo.hasAttribute(config.atributo)) return;
      e.preventDefault();
      invoke(config.prefixo + "window.start_dragging", {}).catch(() => {});
    },
    true,
  );

  const shell = {};
  Object.defineProperties(shell, {
    invoke: { value: invoke, enumerable: true },
    listen: { value: listen, enumerable: true },
    contexto: { value: Object.freeze(config.contexto), enumerable: true },
  });
  Object.defineProperty(window, "shell", { value: shell, enumerable: true });
  Object.defineProperty(window, config.entrega, { value: receber });
})();
