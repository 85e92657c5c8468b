// Starts a program and times, from just before it starts, what the X server
// shows of its window (the first viewable window of the given class that the
// program's process owns):
//   mapa_ms       the window is viewable;
//   quadro_ms     its picture first holds more than one colour (something
//                 besides the background was painted);
//   assentado_ms  its picture first matches the one it then keeps for QUIET ms:
//                 the screen the program meant to show, fully drawn. A match
//                 allows a few differing pixels, for a caret that blinks.
// Then it ends the program (SIGTERM) and waits for it. Exits 1 when nothing
// settles within 60 s. With --quadros DIR, every distinct picture is also
// written there as DIR/MS.ppm, to see what the program drew first.
//   ate_o_quadro CLASS [QUIET-MS] [--quadros DIR] -- PROGRAM [ARGS...]
#include "bench/e2e/x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace quorvel::bench;

// Windows vanish while the tree is walked; their errors mean nothing here.
int ignorar_erro(Display*, XErrorEvent*) { return 0; }

std::optional<long> pid_da_janela(Display* tela, Window janela) {
  const Atom pid = XInternAtom(tela, "_NET_WM_PID", True);
  if (pid == None) return std::nullopt;
  Atom tipo;
  int formato;
  unsigned long n, resto;
  unsigned char* dados = nullptr;
  if (XGetWindowProperty(tela, janela, pid, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto,
                         &dados) != Success ||
      !dados)
    return std::nullopt;
  DoX<unsigned char> dono(dados);
  if (n != 1 || formato != 32) return std::nullopt;
  return static_cast<long>(*reinterpret_cast<unsigned long*>(dados));
}

// The program's viewable window of the class, anywhere under `raiz`.
Window procurar(Display* tela, Window raiz, std::string_view classe, long pid) {
  Window r, pai, *filhas = nullptr;
  unsigned n = 0;
  if (!XQueryTree(tela, raiz, &r, &pai, &filhas, &n)) return None;
  DoX<Window> dono(filhas);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (da_classe(tela, filhas[i], classe) && pid_da_janela(tela, filhas[i]) == pid &&
        XGetWindowAttributes(tela, filhas[i], &a) && a.map_state == IsViewable && a.width > 50)
      return filhas[i];
    if (Window achada = procurar(tela, filhas[i], classe, pid)) return achada;
  }
  return None;
}

using Pixels = std::vector<std::uint32_t>;

std::optional<Pixels> quadro(Display* tela, Window janela, int& largura) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(tela, janela, &a)) return std::nullopt;
  largura = a.width;
  Imagem imagem(XGetImage(tela, janela, 0, 0, a.width, a.height, AllPlanes, ZPixmap));
  if (!imagem || imagem->bits_per_pixel != 32) return std::nullopt;
  Pixels p(static_cast<std::size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    std::memcpy(p.data() + static_cast<std::size_t>(y) * a.width,
                imagem->data + static_cast<std::size_t>(y) * imagem->bytes_per_line,
                static_cast<std::size_t>(a.width) * 4);
  return p;
}

std::size_t diferentes(const Pixels& a, const Pixels& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xffffff) != (b[i] & 0xffffff);
  return n;
}

bool uma_cor(const Pixels& p) {
  for (auto v : p)
    if ((v & 0xffffff) != (p.front() & 0xffffff)) return false;
  return true;
}

void gravar_ppm(const std::string& caminho, const Pixels& p, int largura) {
  std::ofstream f(caminho, std::ios::binary);
  const auto altura = static_cast<int>(p.size()) / largura;
  f << "P6\n" << largura << " " << altura << "\n255\n";
  for (auto v : p) {
    const char rgb[] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                        static_cast<char>(v)};
    f.write(rgb, 3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int separador = 1;
  while (separador < argc && std::string_view(argv[separador]) != "--") ++separador;
  if (separador < 2 || separador + 1 >= argc) {
    std::fprintf(stderr, "uso: ate_o_quadro CLASSE [QUIETO-MS] -- PROGRAMA [ARGS...]\n");
    return 2;
  }
  const std::string_view classe = argv[1];
  double quieto = 1500;
  std::string pasta_quadros;
  for (int i = 2; i < separador; ++i) {
    if (std::string_view(argv[i]) == "--quadros" && i + 1 < separador)
      pasta_quadros = argv[++i];
    else
      quieto = std::atof(argv[i]);
  }
  Tela tela(XOpenDisplay(nullptr));
  if (!tela) return 2;
  XSetErrorHandler(ignorar_erro);
  const Window raiz = DefaultRootWindow(tela.get());

  const auto inicio = Relogio::now();
  const pid_t filho = fork();
  if (filho == 0) {
    execvp(argv[separador + 1], argv + separador + 1);
    _exit(127);
  }
  const auto terminar = [&](int status) {
    kill(filho, SIGTERM);
    waitpid(filho, nullptr, 0);
    return status;
  };

  // Polled with short pauses, so the measuring takes little of the machine
  // that the program needs.
  const auto pausa = std::chrono::milliseconds(2);
  Window janela = None;
  while (!(janela = procurar(tela.get(), raiz, classe, filho))) {
    if (ms(Relogio::now() - inicio) > 60000 || waitpid(filho, nullptr, WNOHANG) != 0)
      return terminar(1);
    std::this_thread::sleep_for(pausa);
  }
  const auto mapa = Relogio::now();

  // Each distinct picture with the moment it was first seen.
  struct Visto {
    Relogio::time_point quando;
    Pixels pixels;
  };
  std::vector<Visto> vistos;
  std::optional<Relogio::time_point> primeiro;
  std::size_t tolerancia = 0;
  for (;;) {
    const auto agora = Relogio::now();
    if (ms(agora - inicio) > 60000) return terminar(1);
    int largura = 0;
    auto p = quadro(tela.get(), janela, largura);
    if (p) {
      tolerancia = p->size() / 200;  // half a percent of the window
      if (!primeiro && !uma_cor(*p)) primeiro = agora;
      if (vistos.empty() || diferentes(vistos.back().pixels, *p) > 0) {
        if (!pasta_quadros.empty())
          gravar_ppm(
              pasta_quadros + "/" + std::to_string(static_cast<long>(ms(agora - inicio))) + ".ppm",
              *p, largura);
        vistos.push_back({agora, std::move(*p)});
      }
    }
    // Settled: something was drawn and nothing has changed by more than the
    // tolerance for QUIET ms.
    if (primeiro && !vistos.empty()) {
      std::size_t i = vistos.size() - 1;
      while (i > 0 && diferentes(vistos[i - 1].pixels, vistos.back().pixels) <= tolerancia) --i;
      if (!uma_cor(vistos.back().pixels) && ms(agora - vistos[i].quando) >= quieto) {
        std::printf("mapa_ms %.1f\nquadro_ms %.1f\nassentado_ms %.1f\n", ms(mapa - inicio),
                    ms(*primeiro - inicio), ms(vistos[i].quando - inicio));
        std::fflush(stdout);
        return terminar(0);
      }
    }
    std::this_thread::sleep_for(pausa);
  }
}
