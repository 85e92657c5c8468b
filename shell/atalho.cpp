#include "shell/atalho.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <utility>
#include <vector>

namespace quorvel::shell {

struct AtalhoGlobal::Grade {
  GdkDisplay* tela = nullptr;
  GdkWindow* raiz = nullptr;
  KeyCode codigo = 0;
  unsigned modificadores = 0;       // X modifier bits of the shortcut
  unsigned travas = 0;              // X modifier bits of the lock keys
  int extensao_xi = -1;             // the major opcode of XInput, when the server has it
  std::vector<unsigned> variantes;  // every combination of the shortcut with lock keys
  std::function<void()> ao_pressionar;
  bool abaixada = false;       // through the root's grab
  bool abaixada_aqui = false;  // in a window of ours that holds the keyboard

  Display* x() const { return GDK_DISPLAY_XDISPLAY(tela); }
  Window raiz_x() const { return GDK_WINDOW_XID(raiz); }

  void soltar() {
    for (unsigned v : variantes) XUngrabKey(x(), codigo, v, raiz_x());
  }
};

namespace {

constexpr unsigned bits_modificadores =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// While a window of ours holds the keyboard (an open option list or menu of
// the page), the shortcut never reaches the grab on the root window: its
// press and its release come to that window, as the toolkit's XInput 2
// events. There it counts at the release. Counted at the press, it would hide
// the window and close the popup while the key is still down: the release
// would go to another program's window, unseen, and the repeats of a key
// held on would start the root's grab as a new press.
GdkFilterReturn filtrar_xi(AtalhoGlobal::Grade& g, const XGenericEventCookie& c) {
  if (c.extension != g.extensao_xi || (c.evtype != XI_KeyPress && c.evtype != XI_KeyRelease) ||
      !c.data)
    return GDK_FILTER_CONTINUE;
  const auto& e = *static_cast<const XIDeviceEvent*>(c.data);
  if (static_cast<unsigned>(e.detail) != g.codigo) return GDK_FILTER_CONTINUE;
  if (c.evtype == XI_KeyPress) {
    // The first press tells the shortcut from the bare key. A repeat carries
    // the modifiers of its moment: a person who lets go of them a little
    // before the key has it repeat without them, and that repeat is still
    // the shortcut held, as the release after it is.
    if (!(e.flags & XIKeyRepeat))
      g.abaixada_aqui = (static_cast<unsigned>(e.mods.effective) & bits_modificadores &
                         ~g.travas) == g.modificadores;
    return g.abaixada_aqui ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
  }
  if (!std::exchange(g.abaixada_aqui, false)) return GDK_FILTER_CONTINUE;
  g.ao_pressionar();
  return GDK_FILTER_REMOVE;
}

GdkFilterReturn filtrar(GdkXEvent* evento_x, GdkEvent*, gpointer dados) {
  auto& g = *static_cast<AtalhoGlobal::Grade*>(dados);
  const auto* e = static_cast<XEvent*>(evento_x);
  if (e->type == GenericEvent) return filtrar_xi(g, e->xcookie);
  if ((e->type != KeyPress && e->type != KeyRelease) || e->xkey.window != g.raiz_x() ||
      e->xkey.keycode != g.codigo)
    return GDK_FILTER_CONTINUE;
  // The release may come after the modifiers were let go: any release of the key ends the press.
  if (e->type == KeyRelease) {
    g.abaixada = false;
    return GDK_FILTER_CONTINUE;
  }
  if ((e->xkey.state & ~g.travas) != g.modificadores) return GDK_FILTER_CONTINUE;
  // GDK asks X for detectable auto-repeat: a held shortcut repeats its press
  // without releases in between, and only the first press counts.
  if (!std::exchange(g.abaixada, true)) g.ao_pressionar();
  return GDK_FILTER_REMOVE;
}

unsigned modificador_da_tecla(Display* x, KeySym tecla) { return XkbKeysymToModifiers(x, tecla); }

}  // namespace

std::expected<std::unique_ptr<AtalhoGlobal>, std::string> AtalhoGlobal::registrar(
    GdkDisplay* tela, Atalho atalho, std::function<void()> ao_pressionar) {
  if (!tela || !GDK_IS_X11_DISPLAY(tela))
    return std::unexpected("o atalho global só funciona no X11");
  auto g = std::make_unique<Grade>();
  g->tela = tela;
  g->raiz = gdk_screen_get_root_window(gdk_display_get_default_screen(tela));
  g->ao_pressionar = std::move(ao_pressionar);
  g->codigo = XKeysymToKeycode(g->x(), gdk_keyval_to_lower(atalho.tecla));
  if (g->codigo == 0) return std::unexpected("a tecla do atalho não existe neste teclado");
  // GDK's modifier bits below the virtual ones are X's own.
  g->modificadores = atalho.modificadores & bits_modificadores;
  g->travas = (LockMask | modificador_da_tecla(g->x(), XK_Num_Lock) |
               modificador_da_tecla(g->x(), XK_Scroll_Lock)) &
              ~g->modificadores;
  // Every subset of the lock bits.
  for (unsigned sub = g->travas;; sub = (sub - 1) & g->travas) {
    g->variantes.push_back(g->modificadores | sub);
    if (sub == 0) break;
  }
  gdk_x11_display_error_trap_push(tela);
  for (unsigned v : g->variantes)
    XGrabKey(g->x(), g->codigo, v, g->raiz_x(), False, GrabModeAsync, GrabModeAsync);
  if (gdk_x11_display_error_trap_pop(tela) != 0) {
    gdk_x11_display_error_trap_push(tela);
    g->soltar();
    gdk_x11_display_error_trap_pop_ignored(tela);
    return std::unexpected("o atalho já está em uso por outro programa");
  }
  int evento = 0, erro = 0;
  if (!XQueryExtension(g->x(), "XInputExtension", &g->extensao_xi, &evento, &erro))
    g->extensao_xi = -1;
  // On every event of the display, not the root window's alone: the press may
  // come to any window of ours.
  gdk_window_add_filter(nullptr, filtrar, g.get());
  return std::unique_ptr<AtalhoGlobal>(new AtalhoGlobal(std::move(g)));
}

AtalhoGlobal::AtalhoGlobal(std::unique_ptr<Grade> grade) : grade_(std::move(grade)) {}

AtalhoGlobal::~AtalhoGlobal() {
  gdk_window_remove_filter(nullptr, filtrar, grade_.get());
  gdk_x11_display_error_trap_push(grade_->tela);
  grade_->soltar();
  gdk_x11_display_error_trap_pop_ignored(grade_->tela);
}

}  // namespace quorvel::shell
