// The application's RGBA icon as a GDK image, for the window and the status icon.
#pragma once

#include "shell/glib.hpp"
#include "shell/manifesto.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvel::shell {

// None when the icon is empty or its pixels do not fill its width and height.
inline Objeto<GdkPixbuf> imagem_do_icone(const IconeRgba& icone) {
  if (icone.largura <= 0 || icone.altura <= 0 ||
      icone.pixels.size() != static_cast<std::size_t>(icone.largura) * icone.altura * 4)
    return nullptr;
  const Bytes pixels(g_bytes_new(icone.pixels.data(), icone.pixels.size()));
  return Objeto<GdkPixbuf>(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icone.largura, icone.altura, icone.largura * 4));
}

}  // namespace quorvel::shell
