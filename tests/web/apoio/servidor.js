// Serves the page's files on loopback as the shell does: each document with
// the application's security policy, read from the manifest's source so that
// the two never drift apart.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const RAIZ = path.resolve(__dirname, "../../..");
const WEB = path.join(RAIZ, "web");

// The manifest keeps the policy as one C++ string constant, possibly split
// into adjacent literals.
function politica() {
  const fonte = fs.readFileSync(path.join(RAIZ, "desktop/context/manifesto.hpp"), "utf8");
  const declaracao = /string_view\s+politica\s*=\s*((?:"[^"]*"\s*)+);/.exec(fonte);
  if (!declaracao)
    throw new Error("a política não foi encontrada em desktop/context/manifesto.hpp");
  return [...declaracao[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]).join("");
}

const TIPOS = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
};

// The eight files of the page.
const ARQUIVOS = [
  "index.html",
  "estilo.css",
  "manual.css",
  "padrao.css",
  "tema.js",
  "i18n.js",
  "manual.js",
  "app.js",
];

// Starts the server on a port of the kernel's choosing; resolves with its
// address and a function that stops it.
function iniciar() {
  const cabecalhoPolitica = politica();
  const servidor = http.createServer((pedido, resposta) => {
    let caminho = decodeURIComponent(new URL(pedido.url, "http://x").pathname).replace(/^\/+/, "");
    if (caminho === "") caminho = "index.html";
    if (!ARQUIVOS.includes(caminho) || !fs.existsSync(path.join(WEB, caminho))) {
      resposta.writeHead(404, { "content-type": "text/plain" }).end("não encontrado");
      return;
    }
    const cabecalhos = {
      "content-type": TIPOS[path.extname(caminho)],
      "cache-control": "no-store",
    };
    if (caminho.endsWith(".html")) cabecalhos["content-security-policy"] = cabecalhoPolitica;
    resposta.writeHead(200, cabecalhos).end(fs.readFileSync(path.join(WEB, caminho)));
  });
  return new Promise((ok) =>
    servidor.listen(0, "127.0.0.1", () =>
      ok({
        endereco: `http://127.0.0.1:${servidor.address().port}/`,
        parar: () => new Promise((fim) => servidor.close(fim)),
      }),
    ),
  );
}

module.exports = { iniciar };
