// The person's credential between runs, in the desktop's secret store (the
// Secret Service of the login session). The program keeps at most two entries,
// both filed under the application identifier: the personal API key
// ("chave-api") and the browser sign-in ("sessao-site"), and nothing else goes
// into the store or anywhere else on disk.
//
// Every call blocks on the session bus: call them from worker threads, never
// from the GUI thread. They keep no state and take no lock of the program.
#pragma once

#include "core/oauth/registros.hpp"

#include <expected>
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

// Creates the entry or replaces its text.
std::expected<void, std::string> guardar_em(std::string_view conta, std::string_view valor);

// The entry's text; none when there is none, when it is empty, or when the
// store cannot be read at all.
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

}  // namespace quorvel::desktop::chave
