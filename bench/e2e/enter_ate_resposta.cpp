// Presses Enter through the X server's test extension, as a keyboard would,
// then reads the window's picture in a tight loop and prints, in milliseconds
// from the press, when it last changed before holding still for QUIET ms:
// the moment the answer was drawn. Exits 1 when nothing changes in 10 s.
//   enter_ate_resposta WINDOW-ID [QUIET-MS]
#include "bench/e2e/x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using namespace quorvel::bench;

// FNV-1a over the window's pixels; nullopt while the window cannot be read.
std::optional<std::uint64_t> quadro(Display* tela, Window janela) {
  XWindowAttributes atributos;
  if (!XGetWindowAttributes(tela, janela, &atributos)) return std::nullopt;
  Imagem imagem(
      XGetImage(tela, janela, 0, 0, atributos.width, atributos.height, AllPlanes, ZPixmap));
  if (!imagem) return std::nullopt;
  std::uint64_t h = 1469598103934665603ull;
  const auto n = static_cast<std::size_t>(imagem->bytes_per_line) * imagem->height;
  for (std::size_t i = 0; i < n; ++i)
    h = (h ^ static_cast<unsigned char>(imagem->data[i])) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: enter_ate_resposta JANELA [QUIETO-MS]\n");
    return 2;
  }
  const Window janela = std::strtoul(argv[1], nullptr, 0);
  const double quieto = argc > 2 ? std::atof(argv[2]) : 700;
  Tela tela(XOpenDisplay(nullptr));
  if (!tela) return 2;
  auto anterior = quadro(tela.get(), janela);
  const KeyCode enter = XKeysymToKeycode(tela.get(), XK_Return);
  const auto inicio = Relogio::now();
  XTestFakeKeyEvent(tela.get(), enter, True, CurrentTime);
  XTestFakeKeyEvent(tela.get(), enter, False, CurrentTime);
  XFlush(tela.get());
  std::optional<Relogio::time_point> mudou;
  for (;;) {
    auto atual = quadro(tela.get(), janela);
    const auto agora = Relogio::now();
    if (atual != anterior) {
      anterior = atual;
      mudou = agora;
    }
    if (mudou && ms(agora - *mudou) >= quieto) break;
    if (!mudou && ms(agora - inicio) >= 10000) return 1;
  }
  std::printf("%.1f\n", ms(*mudou - inicio));
  return 0;
}
