// The five global scripts the shell puts into the page, in injection order:
// its core script, then the scripts of the clipboard, global-shortcut,
// URL-opener and updater facilities.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

// The sources as compiled in from shell/scripts/.
extern const std::string_view fonte_nucleo;      // placeholder __SHELL_CONFIG__
extern const std::string_view fonte_facilidade;  // placeholder __SHELL_FACILIDADE__

// The final sources, the core script configured with `config_nucleo` (a JSON
// object), each facility's script with its own table of methods.
std::vector<std::string> scripts_globais(std::string_view config_nucleo,
                                         std::string_view prefixo_shell);

}  // namespace quorvel::shell
