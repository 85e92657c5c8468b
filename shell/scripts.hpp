// The five global scripts the shell puts into the page, in injection order:
// its core script, then the clipboard, global-shortcut, URL-opener and updater
// facilities' scripts.
#pragma once

#include <array>
#include <string_view>

namespace quorvel::shell {

struct ScriptGlobal {
  std::string_view nome;
  std::string_view fonte;  // the core script carries the placeholder __SHELL_CONFIG__
};

extern const std::array<ScriptGlobal, 5> scripts_globais;

}  // namespace quorvel::shell
