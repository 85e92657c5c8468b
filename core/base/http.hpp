// One HTTP client for every outgoing request of the program: the service, the
// sign-in endpoints, the local model server and page-title fetches. Copies of a
// `Cliente` share one pool of idle transfer handles, each keeping the connection
// its last request left open, so a request through any copy reuses connections.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::http {

struct Cabecalho {
  std::string nome;
  std::string valor;
};

struct Pedido {
  std::string metodo = "GET";
  std::string url;
  // A name or value holding CR, LF or NUL fails the request before anything is sent.
  std::vector<Cabecalho> cabecalhos;
  std::optional<std::string> corpo;
  // Stop reading the reply body once it grows past this many bytes; the reply
  // then keeps the first `limite_corpo` bytes and says it was cut.
  std::optional<std::size_t> limite_corpo;
  // With `limite_corpo`: a reply that announces a Content-Length above it is
  // not read at all (empty body, marked cut), so a download refused for its
  // size costs nothing.
  bool recusar_anunciado_maior = false;
  // This request's total time, in place of the client's.
  std::optional<std::chrono::milliseconds> tempo_total;
  // A transfer that breaks off once the reply has begun (time-out, reset) answers
  // with what arrived instead of failing, marked `Resposta::interrompida`.
  bool aceitar_interrompida = false;
  // When set: called with the numeric address of the server once the connection
  // to it stands (a reused one too), before anything is sent; false ends the
  // request with an error and nothing reaches that server.
  std::function<bool(std::string_view ip)> aceitar_servidor;
  // When set: each piece of a 2xx reply's body goes here as it arrives, with the
  // length the reply announces (none without one), and not into `corpo`; false
  // aborts the transfer, which then fails. Other replies keep their body.
  std::function<bool(std::string_view pedaco, std::optional<std::uint64_t> total)> ao_receber;
  // When set: a descriptor (an eventfd, a pipe's end) watched beside the
  // transfer's sockets; once it turns readable, the request is cut off at
  // once, whatever it is waiting for, and fails marked `Erro::cancelado`.
  // The caller keeps it open until the request ends and never reads it.
  int cancelamento = -1;
};

struct Resposta {
  long status = 0;
  // Headers of the final reply, in the order received.
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::string corpo;
  bool corpo_excedido = false;
  bool interrompida = false;
  std::string url_final;
  // The numeric address of the server the reply came from.
  std::string ip;
  // Where a redirect reply that was not followed points, resolved against the
  // address that was requested.
  std::optional<std::string> redirecionamento;

  // First header of that name, compared without regard to case.
  std::optional<std::string_view> cabecalho(std::string_view nome) const;
};

// A transport failure: no connection, name resolution, TLS, time-out, or the
// request's cancel.
struct Erro {
  std::string texto;
  // Cut off by its `Pedido::cancelamento`.
  bool cancelado = false;
};

struct Opcoes {
  std::chrono::milliseconds tempo_total{15000};
  std::string agente;
  // 0: redirects are returned to the caller, never followed.
  long max_redirecionamentos = 0;
  // Never through a proxy, whatever http_proxy, all_proxy or no_proxy say: for a
  // server on this machine, whose requests must not leave it.
  bool sem_proxy = false;
};

class Cliente {
 public:
  explicit Cliente(Opcoes opcoes);

  std::expected<Resposta, Erro> enviar(const Pedido& pedido) const;

  const Opcoes& opcoes() const { return *opcoes_; }

 private:
  struct Pool;
  std::shared_ptr<const Opcoes> opcoes_;
  std::shared_ptr<Pool> pool_;
};

// application/x-www-form-urlencoded: space as "+", everything but ASCII
// alphanumerics and "*-._" percent-encoded.
std::string codificar_formulario(std::string_view texto);
std::string codificar_pares(const std::vector<std::pair<std::string, std::string>>& pares);

}  // namespace quorvel::http
