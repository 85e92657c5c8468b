// The account, the links and the link folders: one request each over the
// service client's transport, unless said otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/cliente.hpp"
#include "core/api/registros.hpp"

namespace quorvel::api {

// The selection of a link listing; page size and number are separate arguments.
struct Filtro {
  std::optional<std::string> busca;
  std::optional<std::string> pasta;  // a folder id in decimal, or "sem-pasta"
  std::optional<Ordem> ordem;
};

Resultado<Eu> eu(const ApiQuorvel& api);
Resultado<std::vector<Pasta>> pastas(const ApiQuorvel& api);
// One page: `limite` is held to 1..100 and page 0 counts as 1.
Resultado<std::pair<std::vector<Favorito>, Meta>> favoritos(const ApiQuorvel& api,
                                                            const Filtro& filtro,
                                                            std::uint32_t limite,
                                                            std::uint32_t pagina);
// Pages of 100, one after the other, up to the reply's page count and
// `max_paginas` (page 1 always). Any failing page fails the whole list.
Resultado<std::vector<Favorito>> favoritos_ate(const ApiQuorvel& api, const Filtro& filtro,
                                               std::uint32_t max_paginas);
// At most 5 pages.
Resultado<std::vector<Favorito>> favoritos_da_pasta(const ApiQuorvel& api, const Filtro& filtro);
Resultado<Favorito> adicionar(const ApiQuorvel& api, const DadosFavorito& dados);
Resultado<Favorito> editar(const ApiQuorvel& api, std::uint64_t id, const DadosFavorito& dados);
// The reply carries the deleted link.
Resultado<Favorito> excluir(const ApiQuorvel& api, std::uint64_t id);
Resultado<Pasta> criar_pasta(const ApiQuorvel& api, std::string_view nome);
Resultado<Pasta> renomear_pasta(const ApiQuorvel& api, std::uint64_t id, std::string_view nome);
// `confirmar`: the folder's links go with it.
Resultado<PastaExcluida> excluir_pasta(const ApiQuorvel& api, std::uint64_t id, bool confirmar);

}  // namespace quorvel::api
