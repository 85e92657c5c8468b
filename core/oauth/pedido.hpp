// The first half of the browser sign-in: the site root and scopes, the PKCE
// verifier, state and challenge, the pending request `Pedido` with its
// loopback listener, the wait for the browser's redirect and the listener's
// HTML answers. The second half (registration, code exchange, renewal) is in
// core/oauth/tokens.hpp.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/base/descritor.hpp"
#include "core/oauth/erro.hpp"
#include "core/oauth/espera.hpp"
#include "core/oauth/registros.hpp"

namespace quorvel::oauth {

inline constexpr std::array<std::string_view, 8> ESCOPOS{
    "favoritos:ler",    "favoritos:escrever", "favoritos:excluir", "pacotes:ler",
    "pacotes:escrever", "notas:ler",          "notas:escrever",    "notas:excluir"};

// What the desktop program waits for the browser; tests pass milliseconds instead.
inline constexpr std::chrono::milliseconds LIMITE_AUTORIZACAO = std::chrono::seconds(300);
// The whole request of one connection on the listener, from its acceptance.
inline constexpr std::chrono::milliseconds LIMITE_LEITURA = std::chrono::seconds(5);
inline constexpr std::size_t TAMANHO_PEDIDO = 8192;

// The service's API base without its "/api/v1": the site's bare origin.
std::string site_padrao();

// The eight scopes as they always travel: joined by single spaces.
std::string escopos();

// `n` characters drawn independently and uniformly from A-Z, a-z, 0-9 by the
// system's secure generator.
std::string aleatorio(std::size_t n);

// The S256 code challenge: base64url of SHA-256 of the verifier, no padding.
std::string desafio(std::string_view verificador);

// How the listener answers one request, and whether the wait ends with it.
struct Decisao {
  enum class Fim { Continua, Negado, Codigo };
  std::uint16_t status;
  std::string_view texto;
  Fim fim = Fim::Continua;
  std::string codigo;  // with Fim::Codigo: the decoded "code"
};

// Judges the bytes of one request (at most the first 8192) against the
// sign-in's state. Nothing but the path is looked at before the state matches.
Decisao julgar(std::string_view recebido, std::string_view state);

// One pending browser sign-in. The listener lives exactly as long as the
// `Pedido`: dropping it (or `concluir` ending, on any road) closes it.
class Pedido {
 public:
  const std::string& endereco() const { return endereco_; }
  const std::string& client_id() const { return client_id_; }
  const std::string& redirect_uri() const { return redirect_uri_; }
  const std::string& verificador() const { return verificador_; }
  const std::string& state() const { return state_; }
  std::uint16_t porta() const { return porta_; }

  // Serves the listener's connections side by side until a valid redirect
  // brings the code, the browser reports a refusal, or `espera` ends (time
  // limit, cancel). Each request is judged once it is whole, or with what
  // arrived once `limite_leitura` has passed since its connection was taken; at
  // most 16 are read at once, a newer one dropping the oldest unanswered.
  // Connections still being read when the wait ends are closed unanswered.
  std::expected<std::string, ErroOauth> esperar_codigo(
      Espera& espera, std::chrono::milliseconds limite_leitura = LIMITE_LEITURA);

  // Waits for the code under `limite` and the cancels `escuta` sees (one
  // counted before the wait opens ends it at once), then exchanges it at the
  // site for tokens, a cancel cutting that request off as well. Consumes the
  // `Pedido`. Defined in tokens.cpp.
  std::expected<Entrada, ErroOauth> concluir(
      std::string_view site, std::chrono::milliseconds limite, const Cancelamento::Escuta& escuta,
      std::chrono::milliseconds limite_leitura = LIMITE_LEITURA) &&;

 private:
  friend std::expected<Pedido, ErroOauth> preparar(std::string_view site,
                                                   std::string_view client_id);
  Pedido() = default;

  Descritor ouvinte_;
  std::uint16_t porta_ = 0;
  std::string endereco_;
  std::string client_id_;
  std::string redirect_uri_;
  std::string verificador_;
  std::string state_;
};

// Binds the listener on 127.0.0.1 (kernel-chosen port) and builds the
// authorization address for `client_id`.
std::expected<Pedido, ErroOauth> preparar(std::string_view site, std::string_view client_id);

// Writes one HTML answer on the connection and closes it; write failures are ignored.
void responder(Descritor conexao, std::uint16_t status, std::string_view texto);

}  // namespace quorvel::oauth
