// The shell's window as the program may handle it.
#pragma once

#include <optional>

typedef struct _GtkWindow GtkWindow;

namespace quorvel::shell {

// A rectangle of the screen, in logical pixels.
struct Retangulo {
  int x = 0, y = 0, largura = 0, altura = 0;
  bool operator==(const Retangulo&) const = default;
};

// GUI thread: shows and raises the window and gives it the input focus. The
// request carries the X server's current time: a show asked for by a global
// shortcut or another process has no event of ours to take a time from, and
// window managers that guard against focus stealing refuse a request without one.
void apresentar(GtkWindow* janela);

// GUI thread: the work area (what panels and docks leave free) of the monitor
// that holds the window, else of the primary monitor; none when the display
// has no monitor. The toolkit would ask the X server for the window's place
// and the work area's properties each time, several round trips before a
// show could map; the shell keeps both from the window's creation on instead,
// and follows their changes (the window's moves, the screen's monitors, the
// root window's work-area properties), so reading it asks the server nothing.
std::optional<Retangulo> area_de_trabalho(GtkWindow* janela);

// GUI thread: fixes the window's size (minimum, maximum and size alike). The
// size hints are written only when the size differs from the one fixed last:
// each rewrite is a property change that the window manager works through
// before the next map.
void fixar_tamanho(GtkWindow* janela, int largura, int altura);

}  // namespace quorvel::shell
