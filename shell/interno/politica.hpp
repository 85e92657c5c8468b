// What the page may do beyond commands: navigate (only within the origin),
// open windows (never), download (never) and use device permissions (never).
#pragma once

#include "shell/interno/nucleo.hpp"

namespace quorvel::shell {

// Connects the policy to the core's web view.
void aplicar_politica(Shell::Nucleo& n);

}  // namespace quorvel::shell
