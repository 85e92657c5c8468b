// The page's JSON arguments to a value. The page passes on what the service sent
// it, so the reading is bounded: nesting beyond 128 levels is refused rather
// than left to exhaust the stack of whoever walks the value, and the time grows
// with the length of the text, however many keys an object holds. A key given
// twice keeps its last value, in the place of the first.
#pragma once

#include "shell/comando.hpp"

#include <optional>
#include <string_view>

namespace quorvel::shell {

inline constexpr std::size_t profundidade_argumentos = 128;

std::optional<Json> ler_argumentos(std::string_view texto);

}  // namespace quorvel::shell
