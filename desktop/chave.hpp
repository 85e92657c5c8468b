// The person's credential between runs, in the desktop's secret store (the
// Secret Service of the login session). The program keeps at most two entries,
// both filed under the application identifier: the personal API key
// ("chave-api") and the browser sign-in ("sessao-site"), and nothing else goes
// into the store or anywhere else on disk.
//
// A sign-out that the store cannot carry out at once (a locked collection
// keeps its items, a store that is not running deletes nothing) is finished
// later: its marker, a file that holds no secret, stays in the program's data
// folder until a search of every item, locked ones included, finds none of
// the two entries. While it is there nothing stored is read, and a write first
// finishes the sign-out, so an entry stored after it is never taken for one
// from before it.
//
// Every call blocks on the session bus: call them from worker threads, never
// from the GUI thread. They keep no state in memory and take no lock of the
// program.
#pragma once

#include "core/oauth/registros.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop::chave {

inline constexpr std::string_view conta_chave = "chave-api";
inline constexpr std::string_view conta_sessao = "sessao-site";

// Each followed by the store's own description of the failure.
inline constexpr std::string_view texto_indisponivel = "cofre do sistema indisponível: ";
inline constexpr std::string_view texto_nao_guardou =
    "não consegui guardar o acesso no cofre do sistema: ";
inline constexpr std::string_view texto_nao_apagou =
    "não consegui apagar o acesso do cofre do sistema: ";
// Why a write waits for a sign-out that the store has not let finish.
inline constexpr std::string_view texto_trancado =
    "o cofre está trancado e ainda guarda o acesso de antes da saída";

// Creates the entry or replaces its text, once a pending sign-out is finished
// (`concluir_saida`); while it cannot be, nothing is stored.
std::expected<void, std::string> guardar_em(std::string_view conta, std::string_view valor);

// The entry's text; none when there is none, when it is empty, when the store
// cannot be read at all, or while a sign-out is pending.
std::optional<std::string> ler_de(std::string_view conta);

// Deletes the entry. An entry that is not there is not a failure, nor is a
// session bus on which no Secret Service answers at all (nothing can be stored
// there); any other failure gives the store's text, which callers that only
// tidy up may drop.
std::expected<void, std::string> apagar_de(std::string_view conta);

// The stored sign-in; none when absent or not a complete `Sessao`. A damaged
// entry is left as it is.
std::optional<oauth::Sessao> ler_sessao();

// Stores the sign-in, then deletes a stored key. When storing fails, the key
// stays.
std::expected<void, std::string> guardar_sessao(const oauth::Sessao& sessao);

// The sign-out: both entries go. The marker is written (and on the disk)
// before anything is deleted, and removed again once no entry is left. A
// store that is there and refuses refuses the sign-out with its text, and the
// marker of this sign-out goes again; a locked store, or none running, leaves
// the deletion to `concluir_saida` and the sign-out succeeds.
std::expected<void, std::string> sair();

// Finishes a pending sign-out, if any: deletes every entry of both accounts,
// asking a locked store to unlock them first, and removes the marker once a
// search finds none. Fails, with the text a write gives, while it cannot.
std::expected<void, std::string> concluir_saida();

// Where the sign-out's marker lives: `saida-pendente` in the program's data
// folder ($XDG_DATA_HOME/<application identifier>/).
std::filesystem::path marca_de_saida();

}  // namespace quorvel::desktop::chave
