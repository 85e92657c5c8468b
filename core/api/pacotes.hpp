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

// The refusal of an identifier that is not of the form apelido.nome.
inline constexpr std::string_view identificador_recusado =
    "O identificador é apelido.nome (ex.: exemplo_ab.ferramentas).";

Resultado<std::vector<PacoteResumo>> pacotes(const ApiQuorvel& api);
Resultado<Pacote> pacote(const ApiQuorvel& api, std::string_view identificador);
Resultado<PacoteResumo> criar_pacote(const ApiQuorvel& api, std::string_view nome,
                                     std::optional<std::string_view> descricao,
                                     std::optional<std::uint64_t> pasta);
Resultado<CargaPacote> carregar_pacote(const ApiQuorvel& api, std::string_view identificador);
// A package of a folder's subtree (`pasta`), or of the whole tree, with its
// notes and files; a description that is none is sent as null. `codigo`: only
// holders of the access code the service makes may load it. `publico`: the
// person agreed that a package without a code that holds notes or files may be
// loaded by anyone who knows its name.
Resultado<PacoteCriado> criar_pacote_completo(const ApiQuorvel& api, std::string_view nome,
                                              std::optional<std::string_view> descricao,
                                              std::optional<std::uint64_t> pasta, bool codigo,
                                              bool publico);
// A whole package, folders, notes and files, into a new folder; `codigo`: its
// access code, when it has one.
Resultado<CargaCompleta> carregar_pacote_completo(const ApiQuorvel& api,
                                                  std::string_view identificador,
                                                  std::optional<std::string_view> codigo);
Resultado<json::Valor> excluir_pacote(const ApiQuorvel& api, std::string_view identificador);
// Whether the service's published API description lists these operations.
Resultado<bool> aceita_excluir_pacote(const ApiQuorvel& api);
Resultado<bool> aceita_pasta_no_pacote(const ApiQuorvel& api);

}  // namespace quorvel::api
