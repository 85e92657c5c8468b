// A global keyboard shortcut under X11: the key with its modifiers is grabbed
// on the root window of GDK's X display, whatever lock keys (Caps, Num, Scroll)
// are on, and each press of it (never its release, nor the repeats of a held
// key) calls the handler on the GUI thread. While a window of the program
// holds the keyboard itself (an open option list or menu), which the root's
// grab then never sees, the shortcut is recognised there and calls the handler
// once at the key's release. The grab lasts as long as the object.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

typedef struct _GdkDisplay GdkDisplay;

namespace quorvel::shell {

struct Atalho {
  unsigned tecla = 0;          // a GDK key value, e.g. GDK_KEY_q
  unsigned modificadores = 0;  // GdkModifierType bits, e.g. GDK_CONTROL_MASK | GDK_MOD1_MASK
};

class AtalhoGlobal {
 public:
  // GUI thread. Fails off X11 and when another program holds the shortcut.
  static std::expected<std::unique_ptr<AtalhoGlobal>, std::string> registrar(
      GdkDisplay* tela, Atalho atalho, std::function<void()> ao_pressionar);
  ~AtalhoGlobal();
  AtalhoGlobal(const AtalhoGlobal&) = delete;
  AtalhoGlobal& operator=(const AtalhoGlobal&) = delete;

  struct Grade;

 private:
  explicit AtalhoGlobal(std::unique_ptr<Grade> grade);
  std::unique_ptr<Grade> grade_;
};

}  // namespace quorvel::shell
