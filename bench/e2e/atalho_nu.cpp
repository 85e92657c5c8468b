// The floor of a global shortcut: a bare X client that grabs Ctrl+Alt+KEY on
// the root window (with every lock-key variant, as a real program must) and,
// at each press, maps its window when it is hidden and withdraws it when it
// is shown. Its window's class is "atalho-nu". Runs until it is killed.
// With --como-o-programa its window carries what the program's toolkit puts
// on the program's window, which the window manager reads at each map (no
// frame, above the others, off the taskbar, a fixed size, an icon, the
// protocols and the client leader), and each show also asks for the focus
// with the press's time, as the program does; its class is then
// "atalho-vestido". Beside the bare client it tells how much of the program's
// time to the map is the window manager's work for such a window.
//   atalho_nu [KEY] [--como-o-programa]   (KEY: an X key name, "w" unless given)
#include "bench/e2e/x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using quorvel::bench::Tela;

Atom atomo(Display* x, const char* nome) { return XInternAtom(x, nome, False); }

void atomos(Display* x, Window janela, const char* propriedade, std::vector<Atom> valores) {
  XChangeProperty(x, janela, atomo(x, propriedade), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(valores.data()),
                  static_cast<int>(valores.size()));
}

void cardinais(Display* x, Window janela, const char* propriedade, std::vector<long> valores,
               Atom tipo = XA_CARDINAL) {
  XChangeProperty(x, janela, atomo(x, propriedade), tipo, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(valores.data()),
                  static_cast<int>(valores.size()));
}

// What the toolkit writes on the program's window once, when it is made.
void vestir(Display* x, Window janela, Window lider) {
  XSizeHints tamanho{};
  tamanho.flags = PPosition | PMinSize | PMaxSize | PBaseSize | PWinGravity;
  tamanho.min_width = tamanho.max_width = tamanho.base_width = 256;
  tamanho.min_height = tamanho.max_height = tamanho.base_height = 560;
  tamanho.win_gravity = NorthWestGravity;
  XSetWMNormalHints(x, janela, &tamanho);
  XWMHints dicas{};
  dicas.flags = InputHint | StateHint | WindowGroupHint;
  dicas.input = True;
  dicas.initial_state = NormalState;
  dicas.window_group = lider;
  XSetWMHints(x, janela, &dicas);
  // No frame: the Motif hints' decorations, none.
  cardinais(x, janela, "_MOTIF_WM_HINTS", {2, 0, 0, 0, 0}, atomo(x, "_MOTIF_WM_HINTS"));
  atomos(x, janela, "_NET_WM_WINDOW_TYPE", {atomo(x, "_NET_WM_WINDOW_TYPE_NORMAL")});
  atomos(x, janela, "WM_PROTOCOLS",
         {atomo(x, "WM_DELETE_WINDOW"), atomo(x, "WM_TAKE_FOCUS"), atomo(x, "_NET_WM_PING")});
  std::vector<long> icone{32, 32};
  for (int i = 0; i < 32 * 32; ++i) icone.push_back(0xff00ff41);
  cardinais(x, janela, "_NET_WM_ICON", icone);
  cardinais(x, janela, "_NET_WM_PID", {static_cast<long>(getpid())});
  cardinais(x, janela, "WM_CLIENT_LEADER", {static_cast<long>(lider)}, XA_WINDOW);
  cardinais(x, janela, "_NET_WM_OPAQUE_REGION", {0, 0, 256, 560});
}

// What the toolkit writes again before each map, and the focus it asks for after it.
void mostrar_como_o_programa(Display* x, Window raiz, Window janela, Time tempo) {
  atomos(x, janela, "_NET_WM_STATE",
         {atomo(x, "_NET_WM_STATE_SKIP_TASKBAR"), atomo(x, "_NET_WM_STATE_ABOVE")});
  XMapWindow(x, janela);
  XEvent ativar{};
  ativar.xclient.type = ClientMessage;
  ativar.xclient.window = janela;
  ativar.xclient.message_type = atomo(x, "_NET_ACTIVE_WINDOW");
  ativar.xclient.format = 32;
  ativar.xclient.data.l[0] = 1;  // from an application
  ativar.xclient.data.l[1] = static_cast<long>(tempo);
  XSendEvent(x, raiz, False, SubstructureNotifyMask | SubstructureRedirectMask, &ativar);
}

}  // namespace

int main(int argc, char** argv) {
  Tela tela(XOpenDisplay(nullptr));
  if (!tela) return 2;
  auto* x = tela.get();
  const char* nome_tecla = "w";
  bool vestido = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--como-o-programa")
      vestido = true;
    else
      nome_tecla = argv[i];
  }
  const KeyCode codigo = XKeysymToKeycode(x, XStringToKeysym(nome_tecla));
  if (codigo == 0) return 2;
  const Window raiz = DefaultRootWindow(x);
  const Window janela = XCreateSimpleWindow(x, raiz, 0, 0, 256, 560, 0, 0, WhitePixel(x, 0));
  char* classe_nome = const_cast<char*>(vestido ? "atalho-vestido" : "atalho-nu");
  XClassHint classe{classe_nome, classe_nome};
  XSetClassHint(x, janela, &classe);
  XStoreName(x, janela, classe_nome);
  if (vestido) vestir(x, janela, XCreateSimpleWindow(x, raiz, -1, -1, 1, 1, 0, 0, 0));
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
    else if (vestido)
      mostrar_como_o_programa(x, raiz, janela, e.xkey.time);
    else
      XMapRaised(x, janela);
    XFlush(x);
  }
}
