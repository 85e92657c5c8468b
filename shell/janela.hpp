// The shell's window as the program may handle it.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace quorvel::shell {

// GUI thread: shows and raises the window and gives it the input focus. The
// request carries the X server's current time: a show asked for by a global
// shortcut or another process has no event of ours to take a time from, and
// window managers that guard against focus stealing refuse a request without one.
void apresentar(GtkWindow* janela);

}  // namespace quorvel::shell
