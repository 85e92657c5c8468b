// The note tools that change or name a note without the local model: ticking a
// task, replacing a word, a shorter note search and a note's title. The line
// differences of the same module stand in core/notas/diferenca.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/notas/diferenca.hpp"

namespace quorvel::notas {

// An instruction "troca X por Y": group 1 is X, group 2 is Y.
inline constexpr std::string_view RE_TROCA =
    R"re((?i)^\s*(?:troca|trocar|troque|substitui|substituir|substitua|muda|mudar|mude|altera|alterar|altere|change|replace)\s+(?:(?:a|as|o|os)\s+)?(?:palavras?\s+|termos?\s+|nomes?\s+|todos?\s+(?:os\s+)?)?["“'«]?(.+?)["”'»]?\s+(?:por|pra|para|pelo|pela|with|to|by)\s+["“'«]?(.+?)["”'»]?\s*[.!]?\s*$)re";

// The note with the one open task line that the instruction names ticked; none
// when the instruction is no tick, names no line or names several.
std::optional<std::string> marcar_tarefa(std::string_view nota, std::string_view instrucao);

// (X, Y) of an instruction "troca X por Y", trimmed; none when X is empty or equal to Y.
std::optional<std::pair<std::string, std::string>> partes_da_troca(std::string_view instrucao);

// The note with every whole-word X replaced by Y in the case of each occurrence;
// none when the instruction is no replacement or X does not occur.
std::optional<std::string> trocar_palavra(std::string_view nota, std::string_view instrucao);

// The search without its filler words ("minhas notas sobre viagem" gives
// "viagem"); none when nothing or nothing less would remain.
std::optional<std::string> busca_mais_curta(std::string_view busca);

// A title from the note's first non-blank line without heading or list marks,
// at most 60 characters, first letter upper case; "Nota" when nothing is left.
std::string titulo_de(std::string_view nota);

}  // namespace quorvel::notas
