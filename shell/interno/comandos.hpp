// The shell's own commands ("shell:" + "facility.command"), each checked
// against the page's grant.
#pragma once

#include "shell/interno/nucleo.hpp"

#include <string_view>

namespace quorvel::shell {

Resultado comando_da_shell(Shell::Nucleo& n, std::string_view nome, const Json& args);

}  // namespace quorvel::shell
