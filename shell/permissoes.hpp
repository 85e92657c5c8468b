// What the page may ask of the shell itself. Shell commands are named
// "facility.command"; the program's own commands are not subject to this.
#pragma once

#include <span>
#include <string_view>

namespace quorvel::shell {

// The default sets of the shell's core facilities (app, event, image, menu,
// path, resources, tray, webview, window).
std::span<const std::string_view> permissoes_padrao();

// The resolved grant: the default sets plus the extra permissions a manifest
// names (for example "window.start_dragging").
class Permissoes {
 public:
  explicit Permissoes(std::span<const std::string_view> extras) : extras_(extras) {}
  bool permite(std::string_view comando) const;
  std::size_t quantidade() const;

 private:
  std::span<const std::string_view> extras_;
};

}  // namespace quorvel::shell
