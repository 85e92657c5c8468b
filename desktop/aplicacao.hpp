// The application handle: what every command, task and callback reaches of the
// running program. The program builds it once the shell exists and hands out
// copies; the state and the shell outlive the main loop, so a copy held by a
// callback of that loop stays valid.
#pragma once

#include "desktop/estado.hpp"
#include "shell/shell.hpp"

namespace quorvel::desktop {

struct Aplicacao {
  Estado& estado;
  shell::Shell& shell;
};

}  // namespace quorvel::desktop
