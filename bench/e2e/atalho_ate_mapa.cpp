// Presses Ctrl+Alt+KEY through the X server's test extension, as a keyboard
// would, and prints the milliseconds from the press to the MapNotify of the
// hidden window of the given class (the largest one of the class, so not a
// toolkit's helper window); then presses it again and waits for the window to
// be withdrawn, ready for the next run. Exits 1 when a map or unmap does not
// come within 10 s.
//   atalho_ate_mapa CLASS KEY [RUNS]
#include "bench/e2e/x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

namespace {

using namespace quorvel::bench;

int ignorar_erro(Display*, XErrorEvent*) { return 0; }

// The largest window of the class under `raiz`, mapped or not.
void procurar(Display* tela, Window raiz, std::string_view classe, Window& melhor, long& area) {
  Window r, pai, *filhas = nullptr;
  unsigned n = 0;
  if (!XQueryTree(tela, raiz, &r, &pai, &filhas, &n)) return;
  DoX<Window> dono(filhas);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (da_classe(tela, filhas[i], classe) && XGetWindowAttributes(tela, filhas[i], &a) &&
        static_cast<long>(a.width) * a.height > area) {
      melhor = filhas[i];
      area = static_cast<long>(a.width) * a.height;
    }
    procurar(tela, filhas[i], classe, melhor, area);
  }
}

void pressionar(Display* x, KeyCode tecla) {
  const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), alt = XKeysymToKeycode(x, XK_Alt_L);
  XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(x, alt, True, CurrentTime);
  XTestFakeKeyEvent(x, tecla, True, CurrentTime);
  XTestFakeKeyEvent(x, tecla, False, CurrentTime);
  XTestFakeKeyEvent(x, alt, False, CurrentTime);
  XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
  XFlush(x);
}

// Waits for an event of `tipo` on the window; false after 10 s.
bool esperar(Display* x, Window janela, int tipo) {
  const auto limite = Relogio::now() + std::chrono::seconds(10);
  for (;;) {
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == tipo && e.xany.window == janela) return true;
    }
    const auto falta =
        std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
    if (falta.count() <= 0) return false;
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    poll(&p, 1, static_cast<int>(falta.count()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: atalho_ate_mapa CLASSE TECLA [VEZES]\n");
    return 2;
  }
  Tela tela(XOpenDisplay(nullptr));
  if (!tela) return 2;
  auto* x = tela.get();
  XSetErrorHandler(ignorar_erro);
  Window janela = None;
  long area = 0;
  procurar(x, DefaultRootWindow(x), argv[1], janela, area);
  const KeyCode tecla = XKeysymToKeycode(x, XStringToKeysym(argv[2]));
  if (janela == None || tecla == 0) return 2;
  XSelectInput(x, janela, StructureNotifyMask);
  XSync(x, False);
  const int vezes = argc > 3 ? std::atoi(argv[3]) : 1;
  for (int i = 0; i < vezes; ++i) {
    const auto inicio = Relogio::now();
    pressionar(x, tecla);
    if (!esperar(x, janela, MapNotify)) return 1;
    std::printf("%.2f\n",
                std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count());
    std::fflush(stdout);
    // Shown long enough for the program to settle, then hidden again.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    pressionar(x, tecla);
    if (!esperar(x, janela, UnmapNotify)) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return 0;
}
