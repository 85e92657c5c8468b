// Packages, and the two probes of the service's published API description:
// one request each over the service client's transport. An identifier goes
// into the path only when `identificador_valido` accepts it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/api/cliente.hpp"
#include "core/api/registros_notas.hpp"

namespace quorvel::api {

Resultado<std::vector<PacoteResumo>> pacotes(const ApiQuorvel& api);
Resultado<Pacote> pacote(const ApiQuorvel& api, std::string_view identificador);
Resultado<PacoteResumo> criar_pacote(const ApiQuorvel& api, std::string_view nome,
                                     std::optional<std::string_view> descricao,
                                     std::optional<std::uint64_t> pasta);
Resultado<CargaPacote> carregar_pacote(const ApiQuorvel& api, std::string_view identificador);
Resultado<json::Valor> excluir_pacote(const ApiQuorvel& api, std::string_view identificador);
// Whether the service's published API description lists these operations.
Resultado<bool> aceita_excluir_pacote(const ApiQuorvel& api);
Resultado<bool> aceita_pasta_no_pacote(const ApiQuorvel& api);

}  // namespace quorvel::api
