// Presses a key through the X server's test extension, as a keyboard would,
// then reads the window's picture in a tight loop and prints, in milliseconds
// from the press, when it last changed before holding still for QUIET ms:
// the moment what the key asked for was drawn (Enter: the answer; a letter:
// its echo in the field). Exits 1 when nothing changes in 10 s.
//   tecla_ate_desenho WINDOW-ID KEY [QUIET-MS]   (KEY: an X key name, e.g. Return)
#include "bench/e2e/x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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
  if (argc < 3) {
    std::fprintf(stderr, "uso: tecla_ate_desenho JANELA TECLA [QUIETO-MS]\n");
    return 2;
  }
  const Window janela = std::strtoul(argv[1], nullptr, 0);
  const double quieto = argc > 3 ? std::atof(argv[3]) : 700;
  Tela tela(XOpenDisplay(nullptr));
  if (!tela) return 2;
  const KeyCode tecla = XKeysymToKeycode(tela.get(), XStringToKeysym(argv[2]));
  if (tecla == 0) return 2;
  auto anterior = quadro(tela.get(), janela);
  const auto inicio = Relogio::now();
  XTestFakeKeyEvent(tela.get(), tecla, True, CurrentTime);
  XTestFakeKeyEvent(tela.get(), tecla, False, CurrentTime);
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
