// The page's file chooser, run by the shell rather than by the engine: the
// engine's own leaves the window without the keyboard once it closes.
#pragma once

#include "shell/interno/nucleo.hpp"

namespace quorvel::shell {

// Connects the chooser to the core's web view.
void ligar_seletor(Shell::Nucleo& n);

}  // namespace quorvel::shell
