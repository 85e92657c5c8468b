// The native side's records as the page receives them, keys in the native
// order, for scripting the stand-in's replies.
"use strict";

const pastaRef = (id, nome) => ({ id, nome });
const favorito = (id, titulo, url, pasta = null) => ({
  id,
  titulo,
  url,
  pasta,
  criado_em: null,
  atualizado_em: null,
});
const pasta = (id, nome, links) => ({ id, nome, links });
// A package of the account's list; `mudancas` over an empty own package.
const resumoPacote = (identificador, mudancas = {}) => ({
  identificador,
  descricao: null,
  links: 0,
  notas: 0,
  arquivos: 0,
  sistema: false,
  com_pastas: false,
  ...mudancas,
});
const notaResumo = (id, titulo, trecho = "") => ({
  id,
  titulo,
  trecho,
  palavras: trecho.split(/\s+/).filter(Boolean).length,
  atualizada_em: null,
  pasta: null,
});

// `Saida` of each kind, and the `RespostaPedido` around one.
const saida = {
  favoritos: (titulo, itens) => ({ tipo: "favoritos", titulo, itens }),
  pastas: (itens) => ({ tipo: "pastas", itens }),
  mensagem: (texto) => ({ tipo: "mensagem", texto }),
  confirmar: (pergunta, { perigo = false, forte = false, aviso = false, sim = null } = {}) => ({
    tipo: "confirmar",
    pergunta,
    perigo,
    forte,
    aviso,
    sim,
  }),
  escolher: (pergunta, itens) => ({ tipo: "escolher", pergunta, itens }),
  notas: (titulo, itens) => ({ tipo: "notas", titulo, itens }),
  nota: (titulo, conteudo, link = null) => ({ tipo: "nota", titulo, conteudo, link, pasta: null }),
  escolherNota: (pergunta, itens) => ({ tipo: "escolher_nota", pergunta, itens }),
};
const resposta = (s, caminho = "direto", ms = 12) => ({ saida: s, caminho, ms });

module.exports = { pastaRef, favorito, pasta, resumoPacote, notaResumo, saida, resposta };
