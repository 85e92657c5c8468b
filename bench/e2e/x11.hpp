// What the X clients of the benchmarks share: owners of the Xlib resources they
// read (the display, a window's picture, a reply that Xlib allocated) and the
// clock they time with.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>

namespace quorvel::bench {

using Relogio = std::chrono::steady_clock;

struct FechaTela {
  void operator()(Display* tela) const { XCloseDisplay(tela); }
};
struct DestroiImagem {
  void operator()(XImage* imagem) const { XDestroyImage(imagem); }
};
struct LiberaX {
  void operator()(void* p) const { XFree(p); }
};

using Tela = std::unique_ptr<Display, FechaTela>;
using Imagem = std::unique_ptr<XImage, DestroiImagem>;
template <class T>
using DoX = std::unique_ptr<T, LiberaX>;

inline double ms(Relogio::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace quorvel::bench
