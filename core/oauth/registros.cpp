#include "core/oauth/registros.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/json.hpp"

namespace quorvel::oauth {
namespace {

using json::Valor;

// How the reader names an unexpected value: "string \"x\"", "integer `5`", "map", ...
std::string descrever(const Valor& v) {
  switch (v.type()) {
    case Valor::value_t::null:
      return "null";
    case Valor::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    case Valor::value_t::number_integer:
    case Valor::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Valor::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Valor::value_t::string:
      return "string " + v.dump(-1, ' ', false, Valor::error_handler_t::replace);
    case Valor::value_t::array:
      return "sequence";
    case Valor::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::expected<std::string, std::string> texto(const Valor& v) {
  if (!v.is_string()) return std::unexpected("invalid type: " + descrever(v) + ", expected a string");
  return v.get<std::string>();
}

std::expected<std::uint64_t, std::string> natural(const Valor& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) return std::unexpected("invalid value: " + descrever(v) + ", expected u64");
  return std::unexpected("invalid type: " + descrever(v) + ", expected u64");
}

template <class R>
struct Campo {
  std::string_view chave;
  bool obrigatorio;
  // Reads the value into the record; the error text otherwise.
  std::optional<std::string> (*ler)(const Valor&, R&);
};

// The JSON text and the keys of its top-level object in the order written:
// the parsed object keeps only the last of repeated keys, so repetition must
// be seen while parsing.
struct Lido {
  Valor valor;
  std::vector<std::string> chaves;
};

std::optional<Lido> analisar(std::string_view json) {
  Lido lido;
  auto observar = [&lido](int profundidade, Valor::parse_event_t evento, Valor& valor) {
    if (profundidade == 1 && evento == Valor::parse_event_t::key) lido.chaves.push_back(valor.get<std::string>());
    return true;
  };
  lido.valor = Valor::parse(json, observar, /*allow_exceptions=*/false);
  if (lido.valor.is_discarded()) return std::nullopt;
  return lido;
}

template <class R, std::size_t N>
std::expected<R, std::string> ler_registro(std::string_view json, std::string_view nome,
                                           const std::array<Campo<R>, N>& campos) {
  auto lido = analisar(json);
  if (!lido) return std::unexpected(std::string("invalid JSON"));
  R registro{};
  const Valor& v = lido->valor;
  if (v.is_object()) {
    std::array<bool, N> visto{};
    for (const auto& chave : lido->chaves) {
      for (std::size_t i = 0; i < N; ++i) {
        if (campos[i].chave != chave) continue;
        if (visto[i]) return std::unexpected("duplicate field `" + chave + "`");
        visto[i] = true;
        if (auto erro = campos[i].ler(v.at(chave), registro)) return std::unexpected(*erro);
      }
    }
    for (std::size_t i = 0; i < N; ++i)
      if (!visto[i] && campos[i].obrigatorio)
        return std::unexpected("missing field `" + std::string(campos[i].chave) + "`");
    return registro;
  }
  if (v.is_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (i < v.size()) {
        if (auto erro = campos[i].ler(v[i], registro)) return std::unexpected(*erro);
      } else if (campos[i].obrigatorio) {
        return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected struct " +
                               std::string(nome) + " with " + std::to_string(N) + " elements");
      }
    }
    if (v.size() > N)
      return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    return registro;
  }
  return std::unexpected("invalid type: " + descrever(v) + ", expected struct " + std::string(nome));
}

template <class R, std::string R::*membro>
std::optional<std::string> ler_texto(const Valor& v, R& r) {
  auto t = texto(v);
  if (!t) return t.error();
  r.*membro = std::move(*t);
  return std::nullopt;
}

constexpr std::array<Campo<Acesso>, 3> CAMPOS_ACESSO{{
    {"access_token", true, &ler_texto<Acesso, &Acesso::access_token>},
    {"refresh_token", true, &ler_texto<Acesso, &Acesso::refresh_token>},
    {"expires_in", false,
     [](const Valor& v, Acesso& a) -> std::optional<std::string> {
       auto n = natural(v);
       if (!n) return n.error();
       a.expires_in = *n;
       return std::nullopt;
     }},
}};

constexpr std::array<Campo<Sessao>, 2> CAMPOS_SESSAO{{
    {"client_id", true, &ler_texto<Sessao, &Sessao::client_id>},
    {"refresh_token", true, &ler_texto<Sessao, &Sessao::refresh_token>},
}};

}  // namespace

std::expected<Acesso, std::string> Acesso::ler(std::string_view json) {
  return ler_registro(json, "Acesso", CAMPOS_ACESSO);
}

std::expected<Sessao, std::string> Sessao::ler(std::string_view json) {
  return ler_registro(json, "Sessao", CAMPOS_SESSAO);
}

std::string Sessao::json() const {
  Valor v = Valor::object();
  v["client_id"] = client_id;
  v["refresh_token"] = refresh_token;
  return v.dump(-1, ' ', false, Valor::error_handler_t::replace);
}

}  // namespace quorvel::oauth
