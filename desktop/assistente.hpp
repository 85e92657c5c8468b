// The page's work with the assistant: a typed request (`pedir`), a read sent by
// the page (`executar`), the answer to a choice (`escolher`), a manual-mode form
// (`manual`), carrying out or dropping the staged write (`confirmar`,
// `cancelar`), one note (`abrir_nota`) and whether a text needs the model
// (`precisa_ia`).
//
// Those that use the assistant hold its lock across all their service and model
// calls, so they run one after another; the engine's lock (inside `garantir_ia`)
// is always released before. Each successful reply replaces the pending change
// through `para_saida`; a refusal leaves it as it was, except for `escolher` and
// `confirmar`, which take it out first. A staged write or choice belongs to the
// connection that made it: after a reconnection or a sign-out it is dropped,
// never carried over to the new account, and a command still at work across
// such a change stores none (its reply is still the one it got).
//
// `escolher`, `confirmar` and `cancelar` may name the number that their
// question carried ("pendente"): they then act only on that question's change,
// and refuse, leaving the slot as it is, when another reply has replaced it.
// Without a number they act on whatever waits.
//
// Every command here but `precisa_ia` may also name the connection it is
// meant for ("conexao", estado.hpp's `ConexaoPedida`): on another one it
// refuses with `conexao_trocada`, stages nothing, sends nothing and, for
// `cancelar`, drops nothing. The check is made under the assistant's lock,
// where no other connection can take its place before the command's replies
// are stored or its write is sent.
//
// `cancelar` and `precisa_ia` never wait; the others may block on the service,
// the clipboard and the engine's start, and run on worker threads.
#pragma once

#include "core/acao/acao.hpp"
#include "core/assistente/manual.hpp"
#include "desktop/aplicacao.hpp"
#include "shell/comando.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

inline constexpr std::string_view acao_proibida = "Ação não permitida.";
inline constexpr std::string_view nada_para_escolher = "Nada para escolher.";
inline constexpr std::string_view nada_para_confirmar = "Nada para confirmar.";
// The refusals of an answer whose question's change no longer waits: the
// person said yes, or chose, and must learn that nothing was done.
inline constexpr std::string_view confirmacao_substituida =
    "Nada foi feito: esta pergunta não vale mais. Peça de novo.";
inline constexpr std::string_view escolha_substituida =
    "Nada foi feito: esta lista não vale mais. Peça de novo.";

shell::Resultado pedir(const Aplicacao& app, std::string texto, ConexaoPedida conexao = {});
shell::Resultado executar(const Aplicacao& app, acao::Acao acao, ConexaoPedida conexao = {});
shell::Resultado escolher(const Aplicacao& app, std::uint64_t indice,
                          std::optional<std::uint64_t> pendente = std::nullopt,
                          ConexaoPedida conexao = {});
shell::Resultado manual(const Aplicacao& app, assistente::Manual op, ConexaoPedida conexao = {});
shell::Resultado confirmar(const Aplicacao& app,
                           std::optional<std::uint64_t> pendente = std::nullopt,
                           ConexaoPedida conexao = {});
shell::Resultado cancelar(const Aplicacao& app,
                          std::optional<std::uint64_t> pendente = std::nullopt,
                          ConexaoPedida conexao = {});
shell::Resultado abrir_nota(const Aplicacao& app, std::uint64_t id, ConexaoPedida conexao = {});
shell::Resultado precisa_ia(const Aplicacao& app, std::string texto);

// The clipboard's text, read on the GUI thread while the caller waits; none
// when it is empty, holds no text or does not answer in time. Never call it
// from the GUI thread.
std::optional<std::string> ler_area_de_transferencia(const Aplicacao& app);

}  // namespace quorvel::desktop
