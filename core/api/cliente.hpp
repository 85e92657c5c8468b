// The client of the service's REST API: its transport. Every call goes through
// one `ApiQuorvel`: it sends the credential as a bearer token, turns every reply
// that is not a success into an `ErroApi`, renews an expired access token once
// through the caller's renewer and unwraps the reply envelope {"data", "meta"}.
// The operations on the service's resources are free functions over it, one
// header per resource: favoritos.hpp (the account, links and link folders),
// arvore.hpp (the folder tree of every kind of item), notas.hpp (notes, note
// folders and note files) and pacotes.hpp.
//
// Calls are synchronous and may come from any thread. Copies share the
// connection pool, the credential, the renewal lock and the renewer, so a token
// renewed through one copy is used by all of them at once.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/http.hpp"
#include "core/base/json.hpp"
#include "core/base/uniao.hpp"

namespace quorvel::api {

// Yields the new access token, or nothing when the credential cannot be renewed.
// Called on the thread of the request that met the expired token.
using Renovador = std::function<std::optional<std::string>()>;

// Query pairs, sent in this order.
using Pares = std::vector<std::pair<std::string, std::string>>;

enum class Metodo { Get, Post, Put, Patch, Delete };

struct Corpo {
  struct Nenhum {};
  struct Json {
    json::Valor valor;
  };
  struct Multipart {
    std::string nome;
    std::string dados;  // the file's bytes
    Pares campos;
  };

  std::variant<Nenhum, Json, Multipart> forma;

  Corpo() = default;
  Corpo(Nenhum) {}
  Corpo(Json json) : forma(std::move(json)) {}
  Corpo(Multipart arquivo) : forma(std::move(arquivo)) {}
};

// Paging metadata; a field whose key is absent is 0.
struct Meta {
  std::uint64_t total = 0;
  std::uint32_t pagina = 0;
  std::uint32_t paginas = 0;
  std::uint32_t limite = 0;
  std::uint64_t usado = 0;
  std::uint64_t cota = 0;
  bool operator==(const Meta&) const = default;
};

struct CasosErroApi {
  struct ChaveInvalida {
    bool operator==(const ChaveInvalida&) const = default;
  };
  struct SemPermissao {
    std::string mensagem;
    std::optional<std::string> permissao_necessaria;  // the scope the service names as missing
    bool operator==(const SemPermissao&) const = default;
  };
  struct NaoEncontrado {
    std::string mensagem;
    bool operator==(const NaoEncontrado&) const = default;
  };
  // The service's 422, and the client's own refusals of what it will not send.
  struct Invalido {
    std::string mensagem;
    bool operator==(const Invalido&) const = default;
  };
  struct Limite {
    std::uint64_t segundos;
    bool operator==(const Limite&) const = default;
  };
  struct Servidor {
    std::string mensagem;
    std::uint16_t status;
    bool operator==(const Servidor&) const = default;
  };
  // A transport failure; carries the HTTP client's own text.
  struct Rede {
    std::string erro;
    bool operator==(const Rede&) const = default;
  };

  using Variante =
      std::variant<ChaveInvalida, SemPermissao, NaoEncontrado, Invalido, Limite, Servidor, Rede>;
};

class ErroApi : public Uniao<CasosErroApi> {
 public:
  using Uniao::Uniao;

  // The text shown to the person.
  std::string texto() const;
  // The missing scope of a 403, when the service named one.
  std::optional<std::string> permissao_necessaria() const;

  bool operator==(const ErroApi&) const = default;
};

// The error for a reply that is not a success: its status, its body as JSON
// (null when it is not JSON) and the seconds of its Retry-After header.
ErroApi erro_de(long status, const json::Valor& corpo, std::uint64_t segundos);

// The largest reply body read from the service when the caller sets no limit of
// its own, far above any legitimate answer; a larger body counts as one that is not JSON.
inline constexpr std::size_t max_resposta = 64 * 1024 * 1024;

template <class T>
using Resultado = std::expected<T, ErroApi>;

class ApiQuorvel {
 public:
  // `base` is the API base address (trailing "/" removed); `chave` the API key
  // or access token. No renewer.
  static ApiQuorvel com_base(std::string_view base, std::string chave);

  // This handle with `renovador` in place of any earlier renewer.
  ApiQuorvel com_renovador(Renovador renovador) const;

  // One request; the reply of a success with its body read. At most
  // `limite_corpo` bytes (`max_resposta` when none is given) are read, and a
  // reply that announces more is not read at all
  // (http::Pedido::recusar_anunciado_maior); either way it is marked cut. A 401 is retried once
  // with a renewed token when there is a renewer.
  Resultado<http::Resposta> resposta(Metodo metodo, std::string_view caminho, const Pares& consulta,
                                     const Corpo& corpo,
                                     std::optional<std::size_t> limite_corpo = std::nullopt) const;

  // The reply's "data" decoded as T through json::Leitor<T>, and its "meta".
  template <class T>
  Resultado<std::pair<T, Meta>> chamar_com(Metodo metodo, std::string_view caminho,
                                           const Pares& consulta, const Corpo& corpo) const;

  template <class T>
  Resultado<std::pair<T, Meta>> chamar(Metodo metodo, std::string_view caminho,
                                       const Pares& consulta = {},
                                       std::optional<json::Valor> corpo = std::nullopt) const {
    return chamar_com<T>(metodo, caminho, consulta,
                         corpo ? Corpo(Corpo::Json{std::move(*corpo)}) : Corpo());
  }

  // A GET of the API's public part (its published description): no credential,
  // no renewal, and the reply whatever its status, with at most `limite_corpo`
  // bytes of its body read (marked cut beyond).
  Resultado<http::Resposta> publico(std::string_view caminho, std::size_t limite_corpo) const;

  const std::string& base() const { return base_; }

 private:
  struct Credencial;
  struct Envelope {
    json::Valor data;
    Meta meta;
    std::uint16_t status;
  };

  ApiQuorvel(std::string base, std::string chave);

  Resultado<http::Resposta> enviar(Metodo metodo, std::string_view caminho, const Pares& consulta,
                                   const Corpo& corpo, std::optional<std::size_t> limite_corpo,
                                   const std::string& chave) const;
  Resultado<Envelope> envelope(Metodo metodo, std::string_view caminho, const Pares& consulta,
                               const Corpo& corpo) const;

  std::string base_;
  http::Cliente http_;
  std::shared_ptr<Credencial> chave_;
  std::shared_ptr<std::mutex> renovacao_;
  std::shared_ptr<const Renovador> renovador_;
};

template <class T>
Resultado<std::pair<T, Meta>> ApiQuorvel::chamar_com(Metodo metodo, std::string_view caminho,
                                                     const Pares& consulta,
                                                     const Corpo& corpo) const {
  auto env = envelope(metodo, caminho, consulta, corpo);
  if (!env) return std::unexpected(std::move(env.error()));
  if constexpr (std::same_as<T, json::Valor>) {
    // The data itself, not a copy of what may be the person's whole tree.
    return std::pair<T, Meta>{std::move(env->data), env->meta};
  } else {
    auto valor = json::ler<T>(env->data);
    if (!valor)
      return std::unexpected(
          ErroApi::Servidor{"resposta inesperada: " + valor.error(), env->status});
    return std::pair<T, Meta>{std::move(*valor), env->meta};
  }
}

}  // namespace quorvel::api

namespace quorvel::json {

// By key from an object (other keys ignored) or by position from an array
// (missing elements are 0); a wrong type or width fails the whole reading.
template <>
struct Registro<api::Meta> {
  using R = api::Meta;
  static constexpr std::string_view nome = "Meta";
  static constexpr std::tuple campos{padrao("total", &R::total),     padrao("pagina", &R::pagina),
                                     padrao("paginas", &R::paginas), padrao("limite", &R::limite),
                                     padrao("usado", &R::usado),     padrao("cota", &R::cota)};
};

}  // namespace quorvel::json
