// The engine's own context menu, where the page shows none of its own: only
// the entries that edit text stay, and none shows while the window is hidden.
#pragma once

#include "shell/interno/nucleo.hpp"

namespace quorvel::shell {

// Connects the menu's trimming to the core's web view.
void ligar_menu(Shell::Nucleo& n);

}  // namespace quorvel::shell
