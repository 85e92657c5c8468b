// The page's direct road to the folder tree: reading the tree and writing
// folders, items and packages at once, without the assistant's staged change.
// The page asks the person before a deletion itself.
//
// Each command runs its own checks on its arguments, then makes one call of the
// service client's tree and package operations on a copy of the assistant's
// client, taken under the assistant's lock and used after releasing it: these
// commands never wait behind one another's requests, nor hold up the assistant
// while theirs is under way. Every reply is the service's "data" passed through
// unchanged (null when the reply has none), or the one text the page shows.
//
// Every write may name the connection it is meant for (`ConexaoPedida`,
// estado.hpp): the client is copied only from that connection's assistant, so
// the write goes to the account it was asked on or nowhere (`conexao_trocada`).
#pragma once

#include "core/api/pacotes.hpp"
#include "core/base/json.hpp"
#include "desktop/aplicacao.hpp"
#include "shell/comando.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

using Resposta = shell::Resultado;

namespace pastas {

inline constexpr std::string_view identificador_recusado = api::identificador_recusado;

}  // namespace pastas

Resposta arvore(const Aplicacao& app);
Resposta pasta_criar(const Aplicacao& app, std::string nome, std::optional<std::uint64_t> pai,
                     ConexaoPedida conexao = {});
Resposta pasta_renomear(const Aplicacao& app, std::uint64_t id, std::string nome,
                        ConexaoPedida conexao = {});
// `pai` none: to the top level.
Resposta pasta_mover(const Aplicacao& app, std::uint64_t id, std::optional<std::uint64_t> pai,
                     ConexaoPedida conexao = {});
// Without `confirmar`, a refusal that asks for confirmation comes back as
// "CONFIRMAR:" followed by the service's text, for the page to ask and call again.
Resposta pasta_excluir(const Aplicacao& app, std::uint64_t id, bool confirmar,
                       ConexaoPedida conexao = {});
// `pasta` none: out of every folder.
Resposta item_mover(const Aplicacao& app, std::string tipo, std::uint64_t id,
                    std::optional<std::uint64_t> pasta, ConexaoPedida conexao = {});
Resposta item_excluir(const Aplicacao& app, std::string tipo, std::uint64_t id,
                      ConexaoPedida conexao = {});
Resposta link_editar(const Aplicacao& app, std::uint64_t id, std::string titulo, std::string url,
                     ConexaoPedida conexao = {});
// `pasta` none: the whole tree. `codigo`: only holders of the code the service
// makes may load it. `publico`: the person agreed that a package without a code
// that holds notes or files may be loaded by anyone who knows its name.
Resposta pacote_criar(const Aplicacao& app, std::string nome, std::string descricao,
                      std::optional<std::uint64_t> pasta, bool codigo, bool publico,
                      ConexaoPedida conexao = {});
Resposta pacote_carregar(const Aplicacao& app, std::string identificador, std::string codigo,
                         ConexaoPedida conexao = {});

}  // namespace quorvel::desktop
