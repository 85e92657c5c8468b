// Line differences between two versions of a note, by a longest-common-
// subsequence table: a short preview of a change for the confirmation question,
// and the repair of a note that the local model rewrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::notas {

// One step of an edit script; `linha` indexes the first text for keep and
// remove, the second text for add.
struct Op {
  enum class Tipo : std::uint8_t { manter, remover, adicionar };
  Tipo tipo;
  std::size_t linha;
  bool operator==(const Op&) const = default;
};

// Tables are built only up to this many line pairs (16 MB of counts).
inline constexpr std::uint64_t MAX_CELULAS = 4'000'000;

// True when m × n is at most MAX_CELULAS; a product that overflows is too large.
bool cabe_na_tabela(std::size_t m, std::size_t n);

// The edit script from `a` to `b` by a longest common subsequence; lines are
// compared by their ids. A tie removes before it adds, so a changed line shows
// its old version first. The caller checks `cabe_na_tabela` first.
std::vector<Op> roteiro(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b);

// A preview of the change from `antes` to `depois`: "− " and "+ " lines, runs of
// changes separated by "…", at most `max_linhas` lines and then "… e mais N linhas".
std::string diferenca(std::string_view antes, std::string_view depois, std::size_t max_linhas);

// The model's version of a note with every line that matches an old line up to
// trailing white space put back as the old line, and the old final line break kept.
std::string preservar_linhas(std::string_view antigo, std::string_view modelo);

}  // namespace quorvel::notas
