/*
 * Registers the Acesso and Sessao records with the JSON record reader and writer: the keys each
 * carries and which are required. Each record's read and write is then a single call into that
 * generic code.
 */
#include "core/oauth/registros.hpp"

#include <tuple>

#include "core/base/json.hpp"

namespace quorvel::json {

template <>
struct Registro<oauth::Acesso> {
  using R = oauth::Acesso;
  static constexpr std::string_view nome = "Acesso";
  // The order here is the order of an array answer's elements; "expires_in" is the one key that
  // may be absent.
  static constexpr std::tuple campos{obrigatorio("access_token", &R::access_token),
                                     obrigatorio("refresh_token", &R::refresh_token),
                                     padrao("expires_in", &R::expires_in)};
};

template <>
struct Registro<oauth::Sessao> {
  using R = oauth::Sessao;
  static constexpr std::string_view nome = "Sessao";
  // This order is also the order of the array form and the key order that Sessao::json writes.
  static constexpr std::tuple campos{obrigatorio("client_id", &R::client_id),
                                     obrigatorio("refresh_token", &R::refresh_token)};
};

}  // namespace quorvel::json

namespace quorvel::oauth {

std::expected<Acesso, std::string> Acesso::ler(std::string_view json) {
  return json::ler_texto<Acesso>(json);
}

std::expected<Sessao, std::string> Sessao::ler(std::string_view json) {
  return json::ler_texto<Sessao>(json);
}

std::string Sessao::json() const { return json::escrever_texto(*this); }

}  // namespace quorvel::oauth
