#include "shell/interno/teclas_seguradas.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace quorvel::shell {

std::unique_ptr<TeclasSeguradas> TeclasSeguradas::vigiar(GdkDisplay* tela) {
  if (!tela || !GDK_IS_X11_DISPLAY(tela)) return nullptr;
  int extensao_xi = 0, evento = 0, erro = 0;
  if (!XQueryExtension(GDK_DISPLAY_XDISPLAY(tela), "XInputExtension", &extensao_xi, &evento, &erro))
    return nullptr;
  return std::unique_ptr<TeclasSeguradas>(new TeclasSeguradas(extensao_xi));
}

TeclasSeguradas::TeclasSeguradas(int extensao_xi) : extensao_xi_(extensao_xi) {
  gdk_window_add_filter(nullptr, filtrar, this);
  // Key snoopers are deprecated, but no signal or controller sees a key
  // event before the grab of an open popup decides where it goes.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  espiao_ = gtk_key_snooper_install(espiar, this);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

TeclasSeguradas::~TeclasSeguradas() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_key_snooper_remove(espiao_);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gdk_window_remove_filter(nullptr, filtrar, this);
}

GdkFilterReturn TeclasSeguradas::filtrar(GdkXEvent* evento_x, GdkEvent*, gpointer dados) {
  auto& t = *static_cast<TeclasSeguradas*>(dados);
  const auto& c = static_cast<XEvent*>(evento_x)->xcookie;
  if (c.type != GenericEvent || c.extension != t.extensao_xi_ || c.evtype != XI_KeyPress || !c.data)
    return GDK_FILTER_CONTINUE;
  const auto& e = *static_cast<const XIDeviceEvent*>(c.data);
  if (e.flags & XIKeyRepeat) {
    t.repeticoes_[t.proxima_] = {static_cast<guint32>(e.time), static_cast<guint16>(e.detail)};
    t.proxima_ = (t.proxima_ + 1) % t.repeticoes_.size();
  }
  return GDK_FILTER_CONTINUE;
}

bool TeclasSeguradas::repeticao(const GdkEventKey& e) const {
  return std::ranges::any_of(repeticoes_, [&](const Repeticao& r) {
    return r.tempo == e.time && r.codigo == e.hardware_keycode;
  });
}

gint TeclasSeguradas::espiar(GtkWidget* destino, GdkEventKey* e, gpointer dados) {
  auto& t = *static_cast<TeclasSeguradas*>(dados);
  // A press that a program made (the shell's own, to mark its place behind
  // the keys) is no key held on the keyboard.
  if (!destino || e->send_event || e->hardware_keycode >= t.onde_desceu_.size()) return FALSE;
  auto& onde = t.onde_desceu_[e->hardware_keycode];
  if (e->type == GDK_KEY_RELEASE) {
    onde = {};
    return FALSE;
  }
  auto* janela = gtk_widget_get_toplevel(destino);
  if (!t.repeticao(*e)) {
    onde = referenciar(janela);
    return FALSE;
  }
  // A key that went down in another program's window has no window here.
  return onde.get() == janela ? FALSE : TRUE;
}

}  // namespace quorvel::shell
