// The desktop entry of an application image: the desktop does not know a
// single executable file, so at each start the image writes its icon and an
// entry that lists it in the application menu (choosing it toggles the window)
// into the user's data directory, each file only when its content changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::desktop::atualizar {

// The icon: 128 × 128, 8-bit RGBA PNG.
std::span<const std::uint8_t> icone_menu();

// `Exec` of the entry for the image at `imagem`: the path quoted for the
// command line, then escaped as a string value, "%" doubled. None when the path
// holds a control character (a line break among them), which no entry can carry.
std::optional<std::string> exec_da_imagem(std::string_view imagem);

// The entry's nine lines, or none when either path cannot be written into one.
std::optional<std::string> texto_entrada(std::string_view imagem,
                                         const std::filesystem::path& icone);

// The program's data folder's link to the image, under `dados` (the user's
// data folder): `Exec` names it when the image's own path holds a "%". GIO
// looks for `Exec`'s program before it expands the field codes, so in such an
// entry it finds no file (the path written with "%%") and loads nothing.
std::filesystem::path elo_da_imagem(const std::filesystem::path& dados,
                                    std::string_view identificador);

// Writes the icon and the entry for the application image the program runs
// from (none: nothing), and the link when its path needs one; `identificador`
// names the program's data folder. Never fails towards its caller. GUI
// thread, synchronous.
void integrar_menu(const std::optional<std::string>& imagem, std::string_view identificador);

}  // namespace quorvel::desktop::atualizar
