// The chat client of the local model server: posts chat-completion requests to
// its loopback address with its bearer key and returns the text of the answer.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/acao/acao.hpp"
#include "core/base/http.hpp"
#include "core/base/json.hpp"
#include "core/llm/erro.hpp"

namespace quorvel::llm {

// The largest answer read from the model server, far above any the program asks
// for; a larger one counts as an answer that is not JSON.
inline constexpr std::size_t LIMITE_RESPOSTA = 4 * 1024 * 1024;

class ClienteIa {
 public:
  // Never fails: the base loses every trailing "/", the key is kept as given and
  // the action schema is parsed from its embedded text.
  static ClienteIa novo(std::string_view base, std::optional<std::string> chave);

  // Copies share the HTTP client (and its connections); the texts and the schema
  // are their own.
  ClienteIa(const ClienteIa&) = default;
  ClienteIa& operator=(const ClienteIa&) = default;
  ClienteIa(ClienteIa&&) = default;
  ClienteIa& operator=(ClienteIa&&) = default;

  // One chat-completion request with `corpo` as its body; the text at
  // choices[0].message.content, unchanged.
  std::expected<std::string, ErroIa> completar(const json::Valor& corpo) const;

  // The body of the request for one action answering the typed `texto`, given
  // the names of the person's folders.
  json::Valor pedido_acao(std::string_view texto, std::span<const std::string> pastas) const;

  // The folder the model suggests for a new link, trimmed and possibly empty (also
  // when its answer has no text "pasta"). The title goes whole; the folder names
  // in their order.
  std::expected<std::string, ErroIa> sugerir_pasta(std::string_view titulo,
                                                   std::string_view dominio,
                                                   std::span<const std::string> pastas) const;

  // The note's whole text rewritten by the model after `instrucao`: the text "texto"
  // of its answer as given, or empty when the answer has none.
  std::expected<std::string, ErroIa> editar_nota(std::string_view texto,
                                                 std::string_view instrucao) const;
  // The one action the model gives for the typed `texto`, trimmed. An answer
  // that is no readable action is `ForaDoFormato` with the reader's message and
  // the whole answer.
  std::expected<acao::Acao, ErroIa> interpretar(std::string_view texto,
                                                std::span<const std::string> pastas) const;

  const std::string& base() const { return base_; }
  const std::optional<std::string>& chave() const { return chave_; }
  const json::Valor& esquema() const { return esquema_; }
  const http::Cliente& http() const { return http_; }

 private:
  ClienteIa(http::Cliente http, std::string base, std::optional<std::string> chave,
            json::Valor esquema);

  http::Cliente http_;
  std::string base_;
  std::optional<std::string> chave_;
  json::Valor esquema_;
};

// The system text of a request for an action: the prompt, then the folder names
// as a compact JSON list on its last line.
std::string texto_de_sistema(std::span<const std::string> pastas);

// JSON as compact text; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string compacto(const json::Valor& valor);

}  // namespace quorvel::llm
