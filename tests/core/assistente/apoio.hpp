// What the tests of the assistant's actions share: an assistant connected to
// the service stand-in, the requests that reached it, and a chat server on
// loopback whose answers the test scripts.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/assistente/assistente.hpp"
#include "core/base/json.hpp"
#include "tests/apoio/servico_falso.hpp"
#include "tests/apoio/servidor_local.hpp"

// The tests of the assistant's actions live in this namespace too.
namespace quorvel::assistente::apoio {

using acao::Acao;
using acao::TipoAcao;
using teste::ServicoFalso;
namespace falhas = teste::falhas;

inline Assistente conectar(teste::ServicoFalso& servico) {
  auto conexao = Assistente::conectar(api::ApiQuorvel::com_base(servico.base(), "chave-de-teste"),
                                      std::nullopt);
  if (!conexao) throw std::runtime_error(conexao.error().texto());
  return std::move(conexao->assistente);
}

template <class T, class E>
T valor(std::expected<T, E> r) {
  if (!r) throw std::runtime_error(r.error().texto());
  return std::move(*r);
}

// "METHOD /path?query" of every request since the last `limpar_pedidos`.
inline std::vector<std::string> recebidos(teste::ServicoFalso& servico) {
  std::vector<std::string> lista;
  for (const auto& p : servico.servidor().pedidos())
    lista.push_back(p.metodo + " " + p.caminho_decodificado.substr(7) +
                    (p.consulta.empty() ? "" : "?" + p.consulta));
  return lista;
}

// A chat server whose every answer is scripted; it outlives the clients made from it.
struct Modelo {
  teste::ServidorLocal servidor;

  // The next answer carries `conteudo` as the model's message.
  void responder(const std::string& conteudo) {
    json::Valor corpo{{"choices", json::Valor::array({{{"message", {{"content", conteudo}}}}})}};
    servidor.roteirizar("POST", "/v1/chat/completions", {.corpo = corpo.dump()});
  }
  void falhar(int status) {
    servidor.roteirizar("POST", "/v1/chat/completions", {.status = status, .corpo = "{}"});
  }
  llm::ClienteIa cliente() const { return llm::ClienteIa::novo(servidor.endereco(), std::nullopt); }
  // The bodies of the chat requests received.
  std::vector<json::Valor> pedidos() const {
    std::vector<json::Valor> lista;
    for (const auto& p : servidor.pedidos()) lista.push_back(json::Valor::parse(p.corpo));
    return lista;
  }
};

// The staged write of an answer, or a failure that names what came instead.
template <class E>
E escrita(const Resultado<Resposta>& r) {
  if (!r) throw std::runtime_error("erro: " + r.error().texto());
  if (auto m = r->como<Resposta::Mensagem>()) throw std::runtime_error("mensagem: " + m->texto);
  auto c = r->como<Resposta::Confirmar>();
  if (!c || !c->escrita.como<E>()) throw std::runtime_error("outra resposta");
  return *c->escrita.como<E>();
}

// The text of a `Resposta::Mensagem`, or a marker for anything else.
inline std::string texto(const Resultado<Resposta>& r) {
  if (!r) return "erro: " + r.error().texto();
  if (auto m = r->como<Resposta::Mensagem>()) return m->texto;
  return "(resposta " + std::to_string(r->variante().index()) + ")";
}

}  // namespace quorvel::assistente::apoio
