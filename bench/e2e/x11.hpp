// What the X clients of the benchmarks share: owners of the Xlib resources they
// read (the display, a window's picture, a reply that Xlib allocated), the
// class test of a window, and the clock they time with.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <string_view>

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

// Whether the window's class (or its instance name) is `classe`.
inline bool da_classe(Display* tela, Window janela, std::string_view classe) {
  XClassHint dica{};
  if (!XGetClassHint(tela, janela, &dica)) return false;
  const DoX<char> nome(dica.res_name), classe_da_janela(dica.res_class);
  return (classe_da_janela && classe == classe_da_janela.get()) || (nome && classe == nome.get());
}

inline double ms(Relogio::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace quorvel::bench
