// The window from the manifest, its web view (and the key presses that the
// engine hands back to it, the mark that orders a word to the page behind
// the keys, and the page's word when it takes the keyboard), the view's
// popups closed as the window hides and its option lists refused while it is
// hidden, the press a drag may start from, and a crashed page brought back.
#pragma once

#include "shell/interno/nucleo.hpp"

namespace quorvel::shell {

void criar_janela(Shell::Nucleo& n);
void criar_vista(Shell::Nucleo& n, WebKitUserContentManager* scripts);

// Puts the mark that `Nucleo::entregar_apos_teclas` waits for through the
// view's key path, behind the presses the view took. The view is realized.
void marcar_teclas(Shell::Nucleo& n);

// Loads the start page afresh.
void recarregar(Shell::Nucleo& n);

}  // namespace quorvel::shell
