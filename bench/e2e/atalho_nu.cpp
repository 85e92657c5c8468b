// The floor of a global shortcut: a bare X client that grabs Ctrl+Alt+KEY on
// the root window (with every lock-key variant, as a real program must) and,
// at each press, maps its window when it is hidden and withdraws it when it
// is shown. Its window's class is "atalho-nu". Runs until it is killed.
//   atalho_nu [KEY]   (an X key name, "w" unless given)
#include "bench/e2e/x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <memory>

using quorvel::bench::Tela;

int main(int argc, char** argv) {
  Tela tela(XOpenDisplay(nullptr));
  if (!tela) return 2;
  auto* x = tela.get();
  const KeySym tecla = XStringToKeysym(argc > 1 ? argv[1] : "w");
  const KeyCode codigo = XKeysymToKeycode(x, tecla);
  if (codigo == 0) return 2;
  const Window raiz = DefaultRootWindow(x);
  const Window janela = XCreateSimpleWindow(x, raiz, 0, 0, 256, 560, 0, 0, WhitePixel(x, 0));
  XClassHint classe{const_cast<char*>("atalho-nu"), const_cast<char*>("atalho-nu")};
  XSetClassHint(x, janela, &classe);
  XStoreName(x, janela, "atalho-nu");
  const unsigned modificadores = ControlMask | Mod1Mask;
  for (unsigned travas :
       {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}})
    XGrabKey(x, codigo, modificadores | travas, raiz, False, GrabModeAsync, GrabModeAsync);
  XSelectInput(x, janela, StructureNotifyMask);
  bool visivel = false;
  std::printf("pronto\n");
  std::fflush(stdout);
  for (XEvent e;;) {
    XNextEvent(x, &e);
    if (e.type == MapNotify) visivel = true;
    if (e.type == UnmapNotify) visivel = false;
    if (e.type != KeyPress || e.xkey.keycode != codigo) continue;
    if (visivel)
      XWithdrawWindow(x, janela, DefaultScreen(x));
    else
      XMapRaised(x, janela);
    XFlush(x);
  }
}
