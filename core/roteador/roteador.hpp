// What a typed request means when fixed rules suffice, and the check of the local
// model's answer against the typed text when they do not. Pure functions: no
// state, no service and no model call.
#pragma once

#include <optional>
#include <string_view>

#include "core/acao/acao.hpp"
#include "core/roteador/tabelas.hpp"

namespace quorvel::roteador {

// A bare web address, matched against the whole text, case-insensitively.
inline constexpr std::string_view RE_URL =
    R"re((?i)^(https?://\S+|www\.\S+\.\S+|[a-z0-9][a-z0-9-]*(\.[a-z0-9-]+)*\.[a-z]{2,}(:\d+)?(/\S*)?)$)re";

// The action for a bare address (kept as typed), a listing phrase or a short
// search; none when the request needs the model. Never fails.
std::optional<acao::Acao> rotear(std::string_view pedido);

// The model's action corrected against the typed text: bulk deletions refused,
// addresses the person never typed dropped, and a few confusions between adding,
// moving, searching and the note kinds repaired. Only for the model's answers.
acao::Acao conferir_ia(std::string_view pedido, acao::Acao acao);

// Whether the text speaks of everything ("tudo", "all", "meus links", ...).
bool eh_tudo(std::string_view frase);

// The answer that refuses a deletion of everything at once.
inline constexpr std::string_view RECUSA_EM_MASSA = "Eu excluo um item por vez.";

}  // namespace quorvel::roteador
