/*
 * Builds the default icon's RGBA pixels at compile time from a character drawing of one string per
 * row, and hands out a reference to that one constant array.
 */
#include "desktop/context/icone.hpp"

#include <string_view>

namespace quorvel::contexto {

namespace {

// '.' transparent, '#' black, 'g' green (0, 255, 65).
constexpr std::string_view desenho[lado_icone] = {
    "...gggggggggggggggggggggggggg...", "..g##########################g..",
    ".g############################g.", "g##############################g",
    "g##############################g", "g##############################g",
    "g##############################g", "g##############################g",
    "g##############################g", "g############gggggg############g",
    "g##########gggggggggg##########g", "g#########ggg######ggg#########g",
    "g#########gg########gg#########g", "g########gg##########gg########g",
    "g########gg##########gg########g", "g########gg##########gg########g",
    "g########gg##########gg########g", "g########gg##########gg########g",
    "g########gg#####gg###gg########g", "g#########gg#####gg#gg#########g",
    "g#########ggg#####gggg#########g", "g##########gggggggggg##########g",
    "g############gggggggggg########g", "g###################ggg########g",
    "g##############################g", "g##############################g",
    "g##############################g", "g##############################g",
    "g##############################g", ".g############################g.",
    "..g##########################g..", "...gggggggggggggggggggggggggg...",
};

// Maps each character to four bytes, R, G, B and A. Red is always zero, green and blue are set
// only for 'g', and alpha is zero only for '.', so '#' comes out opaque black. Every row of the
// drawing must hold exactly lado_icone characters, because they are indexed without a check.
constexpr std::array<std::uint8_t, lado_icone * lado_icone * 4> pintar() {
  std::array<std::uint8_t, lado_icone * lado_icone * 4> pixels{};
  for (int y = 0; y < lado_icone; ++y)
    for (int x = 0; x < lado_icone; ++x) {
      const char c = desenho[y][x];
      // Pixels are laid out row-major. For example, x = 3 and y = 0 (a 'g') starts at (0·32 + 3)·4
      // = 12 and gets the bytes 0, 255, 65, 255.
      auto* p = &pixels[static_cast<std::size_t>((y * lado_icone + x) * 4)];
      p[0] = 0;
      p[1] = c == 'g' ? 255 : 0;
      p[2] = c == 'g' ? 65 : 0;
      p[3] = c == '.' ? 0 : 255;
    }
  return pixels;
}

// Painted during compilation, so the reference handed out below points at static storage that
// lasts for the whole run.
constexpr auto pixels = pintar();

}  // namespace

const std::array<std::uint8_t, lado_icone * lado_icone * 4>& icone_padrao() { return pixels; }

}  // namespace quorvel::contexto
