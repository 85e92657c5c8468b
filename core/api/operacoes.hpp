// What the endpoint operations share: item paths, dropping a reply's paging
// metadata or carrying its data whole, body members sent also when empty, the
// query of one page of a listing and the walk over the pages of a whole list.
// Internal to the endpoint sources.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/cliente.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::api::operacoes {

inline constexpr std::uint32_t por_pagina = 100;

// "/colecao/id", the id in decimal.
inline std::string caminho(std::string_view colecao, std::uint64_t id) {
  return std::string(colecao) + "/" + std::to_string(id);
}

template <class T>
Resultado<T> so_dados(Resultado<std::pair<T, Meta>> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->first);
}

// The reply's "data" whole, as the carrying record `R` (a Repasse).
template <class R>
Resultado<R> repassar(Resultado<std::pair<json::Valor, Meta>> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return R{std::move(r->first)};
}

// The value, or null: for the body members that are sent also when there is none.
template <class T>
json::Valor ou_nulo(const std::optional<T>& valor) {
  return valor ? json::Valor(*valor) : json::Valor(nullptr);
}
// The service cuts longer searches anyway; characters, not bytes.
inline constexpr std::size_t max_busca = 200;

// "limite" held to 1..100, "pagina" from 1, then "busca" when it has more than
// white space: trimmed and cut to its first 200 characters.
inline Pares consulta(std::uint32_t limite, std::uint32_t pagina,
                      std::optional<std::string_view> busca) {
  Pares pares{{"limite", std::to_string(std::clamp<std::uint32_t>(limite, 1, por_pagina))},
              {"pagina", std::to_string(std::max<std::uint32_t>(pagina, 1))}};
  if (busca)
    if (auto aparada = texto::aparar(*busca); !aparada.empty())
      pares.emplace_back("busca", texto::cortar(aparada, max_busca));
  return pares;
}

// Page 1, then pages 2 up to the smaller of its page count and `max_paginas`,
// strictly one after the other. The first failure is the result: a list with
// holes in it would look complete to the person.
template <class T, class Pagina>
Resultado<std::vector<T>> juntar(Pagina&& pagina, std::uint32_t max_paginas) {
  auto primeira = pagina(1);
  if (!primeira) return std::unexpected(std::move(primeira.error()));
  std::vector<T> itens = std::move(primeira->first);
  const std::uint32_t ultima = std::min(primeira->second.paginas, max_paginas);
  for (std::uint32_t n = 2; n <= ultima; ++n) {
    auto seguinte = pagina(n);
    if (!seguinte) return std::unexpected(std::move(seguinte.error()));
    std::ranges::move(seguinte->first, std::back_inserter(itens));
  }
  return itens;
}

}  // namespace quorvel::api::operacoes
