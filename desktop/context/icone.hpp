// The default window icon, 32 × 32 RGBA: a black square with rounded corners,
// a one-pixel green border and the letter Q in the same green. The tray icon is
// painted from it too; icons/32x32.png holds the same pixels.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel::contexto {

inline constexpr int lado_icone = 32;

const std::array<std::uint8_t, lado_icone * lado_icone * 4>& icone_padrao();

}  // namespace quorvel::contexto
