// The Hyprland compositor's road. There a window cannot place itself: the
// usable area comes from `hyprctl monitors -j`, and the window is styled and
// moved by `hyprctl` commands that match its class. `hyprctl` runs as a child
// process watched by the main loop, with a time limit, so nothing here blocks
// the GUI thread; every error is dropped.
#pragma once

#include "desktop/janela.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::desktop::hyprland {

inline constexpr std::string_view classe = "class:^(quorvel-desktop)$";
// How long one `hyprctl` run may take before it is ended.
inline constexpr std::chrono::seconds limite_hyprctl{2};

// Present at all, even empty: looked up afresh at every use.
bool ativo();

// The usable area of the focused monitor in the reply of `hyprctl monitors -j`;
// none when the reply is not such a list.
std::optional<janela::Area> area_focada(std::string_view resposta);

// Asks `hyprctl` for the focused monitor's usable area. GUI thread; `pronta`
// runs there too, with none when `hyprctl` failed.
void consultar_area(std::function<void(std::optional<janela::Area>)> pronta);

// The target of `movewindowpixel`: "exact X Y,class:^(quorvel-desktop)$".
std::string alvo_encostar(const janela::Area& area);

// The docking task: styles and moves the window twice (40 ms after, then 200
// ms later) into the bottom-right corner of the area. GUI thread.
void encostar(const janela::Area& area);

// Runs `hyprctl` from the search path with these arguments, no shell in
// between; `fim` gets its standard output, or none when it could not run or
// overran the time limit. GUI thread; `fim` runs there too.
void hyprctl(std::vector<std::string> argumentos,
             std::function<void(std::optional<std::string>)> fim = {});

}  // namespace quorvel::desktop::hyprland
