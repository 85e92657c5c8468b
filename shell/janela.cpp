#include "shell/janela.hpp"

#include "shell/interno/icone.hpp"
#include "shell/interno/janela.hpp"
#include "shell/tarefa.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

constexpr auto intervalo_recarga = std::chrono::seconds(10);

// No key has this symbol: the page's core script knows the shell's mark by it.
constexpr guint simbolo_da_marca = GDK_KEY_VoidSymbol;

gboolean ao_pedir_fechar_janela(GtkWidget* janela, GdkEvent*, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  if (n.ao_fechar)
    n.ao_fechar();
  else
    gtk_widget_hide(janela);
  return TRUE;
}

// The press that may start a window drag: the page's request for it comes a
// moment later, through a command.
gboolean ao_pressionar(GtkWidget*, GdkEventButton* e, gpointer dados) {
  static_cast<Nucleo*>(dados)->pressao = {true, e->button, static_cast<gint>(e->x_root),
                                          static_cast<gint>(e->y_root), e->time};
  return FALSE;
}

gboolean ao_soltar(GtkWidget*, GdkEventButton*, gpointer dados) {
  static_cast<Nucleo*>(dados)->pressao.ativa = false;
  return FALSE;
}

// A crashed page comes back instead of leaving an empty window.
void ao_terminar_processo(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  if (std::chrono::steady_clock::now() - n.ultima_recarga < intervalo_recarga)
    n.recarregar_ao_mostrar = true;
  else
    recarregar(n);
}

// The view takes the keyboard (the window shown or given it back, a dialog
// closed): the page hears of it once the toolkit has told a screen reader of
// the view's own focus, as a nameless object. The toolkit tells it from an
// idle of default idle priority, or a chain of such idles; the page's own
// focus is told by the engine's process, and a page that moved it before the
// toolkit spoke was heard first, the bare view last. Below that priority,
// the word to the page goes after the toolkit's; one word for several
// focus-ins in a row.
gboolean ao_focar_vista(GtkWidget*, GdkEventFocus*, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  n.foco_na_vista = quando_ocioso(G_PRIORITY_LOW,
                                  [&n] { n.entregar_apos_teclas(evento_foco_na_vista, nullptr); });
  return FALSE;
}

// The engine tells of each option list it shows; it still shows its own,
// unless the window is hidden: the list's key reached the page just before a
// hide, which closed only the popups already open, and alone on the desktop
// the list would take the keys meant for the program that has the focus now.
// The engine leaves a list it was refused to the handler to close, or the
// field waits for it ever after, and it hears of that close only once this
// handler has returned.
gboolean ao_mostrar_lista(WebKitWebView* vista, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle*,
                          gpointer dados) {
  if (!gtk_widget_is_visible(GTK_WIDGET(vista))) {
    static_cast<Nucleo*>(dados)->lista_recusada =
        quando_ocioso(G_PRIORITY_DEFAULT,
                      [recusada = referenciar(menu)] { webkit_option_menu_close(recusada.get()); });
    return TRUE;
  }
  auto& lista = static_cast<Nucleo*>(dados)->lista;
  lista.menu = referenciar(menu);
  lista.selecionado.reset();
  for (guint i = 0, n = webkit_option_menu_get_n_items(menu); i < n; ++i)
    if (webkit_option_menu_item_is_selected(webkit_option_menu_get_item(menu, i)))
      lista.selecionado = i;
  return FALSE;
}

using Evento = Unico<GdkEvent, gdk_event_free>;

// A press of `simbolo` made by the shell, for the realized widget `alvo`.
Evento tecla_do_shell(GtkWidget* alvo, guint simbolo) {
  Evento tecla(gdk_event_new(GDK_KEY_PRESS));
  tecla->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(alvo)));
  tecla->key.send_event = TRUE;
  tecla->key.keyval = simbolo;
  gdk_event_set_device(
      tecla.get(),
      gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(alvo))));
  return tecla;
}

// A popup window over the view: the engine's option list of a <select>, or
// the window of its context menu.
bool popup_da_vista(const Nucleo& n, GtkWidget* widget) {
  return GTK_IS_WINDOW(widget) &&
         gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_POPUP &&
         gtk_widget_get_visible(widget) &&
         gtk_window_get_attached_to(GTK_WINDOW(widget)) == GTK_WIDGET(n.vista.get());
}

// The engine's option list closes at its own Escape with the item that typing
// its first letters went to, as if that were chosen, while a person presses
// Escape to back out. Before the list's own handler of an Escape runs, the
// item selected as the list opened is selected again, so the list closes with
// the field's value as it was. Enter and a click choose as before: they answer
// the item under the list's cursor, not the one selected.
gboolean antes_da_tecla(GSignalInvocationHint*, guint, const GValue* valores, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  const auto* e = static_cast<const GdkEventKey*>(g_value_get_boxed(&valores[1]));
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&valores[0]));
  if (e && e->type == GDK_KEY_PRESS && e->keyval == GDK_KEY_Escape && n.lista.menu &&
      n.lista.selecionado && popup_da_vista(n, widget) &&
      !GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(widget))))
    webkit_option_menu_select_item(n.lista.menu.get(), *n.lista.selecionado);
  return TRUE;
}

// The engine's option list offers no call that closes it: it closes at its
// own Escape, which leaves the field as it was when the list opened
// (`antes_da_tecla`).
void fechar_lista(GtkWidget* popup) {
  gtk_widget_event(popup, tecla_do_shell(popup, GDK_KEY_Escape).get());
}

// The view's popups (the engine's option list of a <select>, its context
// menu) hold the keyboard and the pointer while they are open, and a hidden
// window leaves them on the screen: the keys meant for another program would
// choose in them, and the global shortcut would never reach its grab. Each
// hide, whatever asked for it, closes them without a choice.
void ao_esconder(GtkWidget*, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  std::vector<Objeto<GtkWidget>> abertos;
  const Unico<GList, g_list_free> janelas(gtk_window_list_toplevels());
  for (auto* l = janelas.get(); l; l = l->next)
    if (popup_da_vista(n, GTK_WIDGET(l->data))) abertos.push_back(referenciar(GTK_WIDGET(l->data)));
  for (const auto& aberto : abertos) {
    if (auto* menu = gtk_bin_get_child(GTK_BIN(aberto.get())); GTK_IS_MENU(menu))
      gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    else
      fechar_lista(aberto.get());
  }
  n.lista = {};
}

void ao_mapear(GtkWidget*, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  if (n.recarregar_ao_mostrar) recarregar(n);
}

// The monitor that the toolkit takes for a window at `quadro`: the one it
// overlaps most, else the one nearest to its middle. The same choice as the
// toolkit's own, which asks the server for the window's place first.
GdkMonitor* monitor_do_quadro(GdkDisplay* tela, const GdkRectangle& quadro) {
  GdkMonitor* melhor = nullptr;
  long maior = 0;
  for (int i = 0, n = gdk_display_get_n_monitors(tela); i < n; ++i) {
    auto* monitor = gdk_display_get_monitor(tela, i);
    GdkRectangle geometria{}, comum{};
    gdk_monitor_get_geometry(monitor, &geometria);
    if (gdk_rectangle_intersect(&quadro, &geometria, &comum) &&
        static_cast<long>(comum.width) * comum.height > maior) {
      melhor = monitor;
      maior = static_cast<long>(comum.width) * comum.height;
    }
  }
  return melhor ? melhor
                : gdk_display_get_monitor_at_point(tela, quadro.x + quadro.width / 2,
                                                   quadro.y + quadro.height / 2);
}

// Where the window is, the monitor that holds it and that monitor's work
// area, each kept up to date by the notification of its change: the window's
// moves (its configure events), the screen's monitors (monitors-changed) and,
// under X11, the root window's properties that the work area is read from.
// The window owns it, as its object data.
class Lugar {
 public:
  explicit Lugar(GtkWindow* janela) : tela_(gtk_widget_get_display(GTK_WIDGET(janela))) {
    auto* widget = GTK_WIDGET(janela);
    if (auto* janela_gdk = gtk_widget_get_window(widget)) {
      gdk_window_get_geometry(janela_gdk, nullptr, nullptr, &quadro_.width, &quadro_.height);
      gdk_window_get_origin(janela_gdk, &quadro_.x, &quadro_.y);
    } else {
      // Not yet realized: the toolkit realizes a window at the origin, in its default size.
      gtk_window_get_default_size(janela, &quadro_.width, &quadro_.height);
      quadro_.width = std::max(quadro_.width, 1);
      quadro_.height = std::max(quadro_.height, 1);
    }
    configurar_ = Conexao(widget, "configure-event", G_CALLBACK(ao_configurar), this);
    monitores_ = Conexao(gdk_display_get_default_screen(tela_), "monitors-changed",
                         G_CALLBACK(ao_mudar_monitores), this);
    if (GDK_IS_X11_DISPLAY(tela_)) vigiar_raiz();
    seguir_monitor(true);
  }
  ~Lugar() {
    if (raiz_) gdk_window_remove_filter(raiz_, filtrar_raiz, this);
  }
  Lugar(const Lugar&) = delete;
  Lugar& operator=(const Lugar&) = delete;

  const std::optional<Retangulo>& area() const { return area_; }
  // The size that `fixar_tamanho` fixed last.
  std::optional<std::pair<int, int>> tamanho_fixo;

 private:
  // The work area is read from the root window's _NET_WORKAREA, at the index
  // of _NET_CURRENT_DESKTOP.
  void vigiar_raiz() {
    raiz_ = gdk_screen_get_root_window(gdk_display_get_default_screen(tela_));
    auto* x = GDK_DISPLAY_XDISPLAY(tela_);
    const Window raiz = GDK_WINDOW_XID(raiz_);
    // Added to what the toolkit selected on the root window, which it keeps.
    XWindowAttributes atributos{};
    if (XGetWindowAttributes(x, raiz, &atributos))
      XSelectInput(x, raiz, atributos.your_event_mask | PropertyChangeMask);
    propriedades_ = {gdk_x11_get_xatom_by_name_for_display(tela_, "_NET_WORKAREA"),
                     gdk_x11_get_xatom_by_name_for_display(tela_, "_NET_CURRENT_DESKTOP")};
    gdk_window_add_filter(raiz_, filtrar_raiz, this);
  }

  // The monitor of the window's place (else the primary one) and, when it is
  // another one or `reler` asks, its work area.
  void seguir_monitor(bool reler) {
    GdkMonitor* monitor = monitor_do_quadro(tela_, quadro_);
    if (!monitor) monitor = gdk_display_get_primary_monitor(tela_);
    if (monitor == monitor_.get() && !reler) return;
    monitor_ = referenciar(monitor);
    ler_area();
  }

  void ler_area() {
    area_.reset();
    if (!monitor_) return;
    // GTK 3 gives the work area in logical pixels already: the monitor's scale is applied.
    GdkRectangle r{};
    gdk_monitor_get_workarea(monitor_.get(), &r);
    area_ = Retangulo{r.x, r.y, r.width, r.height};
  }

  static gboolean ao_configurar(GtkWidget*, GdkEventConfigure* e, gpointer dados) {
    auto& l = *static_cast<Lugar*>(dados);
    l.quadro_ = {e->x, e->y, e->width, e->height};
    l.seguir_monitor(false);
    return FALSE;
  }

  static void ao_mudar_monitores(GdkScreen*, gpointer dados) {
    static_cast<Lugar*>(dados)->seguir_monitor(true);
  }

  static GdkFilterReturn filtrar_raiz(GdkXEvent* evento_x, GdkEvent*, gpointer dados) {
    auto& l = *static_cast<Lugar*>(dados);
    const auto* e = static_cast<XEvent*>(evento_x);
    if (e->type == PropertyNotify &&
        std::ranges::find(l.propriedades_, e->xproperty.atom) != l.propriedades_.end())
      l.ler_area();
    return GDK_FILTER_CONTINUE;
  }

  GdkDisplay* tela_;
  GdkRectangle quadro_{};  // the window's place on the screen, logical pixels
  Objeto<GdkMonitor> monitor_;
  std::optional<Retangulo> area_;
  GdkWindow* raiz_ = nullptr;
  std::array<Atom, 2> propriedades_{};
  Conexao configurar_, monitores_;
};

constexpr const char* chave_lugar = "quorvel-lugar";

Lugar& lugar_de(GtkWindow* janela) {
  if (auto* lugar = static_cast<Lugar*>(g_object_get_data(G_OBJECT(janela), chave_lugar)))
    return *lugar;
  auto lugar = std::make_unique<Lugar>(janela);
  g_object_set_data_full(G_OBJECT(janela), chave_lugar, lugar.get(),
                         [](gpointer l) { std::unique_ptr<Lugar>(static_cast<Lugar*>(l)); });
  return *lugar.release();
}

// A key press reaches the page in two passes. The view hands it to the page
// and tells the toolkit that it took it; when the page leaves it unhandled,
// the engine marks the view to let the next press through and hands the press
// back to the toolkit, which brings it through the window to the view again
// and on to the window's own bindings. The toolkit drops a key press for a
// window no longer shown before any handler sees it: a press that the page
// answers only after the window hid (a busy page, given the modifier keys of
// the shortcut that hides the window) leaves the mark on, and the first key
// after the next show goes to the window's bindings instead of the page. Such
// a press handed back is given here to the view's own handler, which takes
// the mark off as it does in a shown window. A press that the view never had
// (one still queued when the window hid) is dropped as before: no key reaches
// the page of a hidden window. The view owns this, as its object data.
class TeclasDevolvidas {
 public:
  explicit TeclasDevolvidas(WebKitWebView* vista)
      : vista_(GTK_WIDGET(vista)),
        recebida_(vista, "key-press-event", G_CALLBACK(ao_receber), this) {
    // Key snoopers are deprecated, but one is all that the toolkit runs for a
    // key press before it drops the press of a window not shown (no signal,
    // event controller or captured-event handler comes first): its warning is
    // silenced here alone.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    espiao_ = gtk_key_snooper_install(ao_espiar, this);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  ~TeclasDevolvidas() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_key_snooper_remove(espiao_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  TeclasDevolvidas(const TeclasDevolvidas&) = delete;
  TeclasDevolvidas& operator=(const TeclasDevolvidas&) = delete;

  // The mark that orders a word to the page behind the key presses that the
  // view took: the engine sends the page one press at a time, each once the
  // page answered the one before, while a script to run overtakes them all.
  // The mark is a press of no key (no key code, no symbol) that only the
  // view's own handler sees; the page's core script swallows it. Were it
  // left unhandled (a page without that script) and handed back after the
  // window hid, it comes back to the view as a press the view had.
  void marcar() {
    auto marca = tecla_do_shell(vista_, simbolo_da_marca);
    guardar(marca->key);
    GTK_WIDGET_GET_CLASS(vista_)->key_press_event(vista_, &marca->key);
  }

 private:
  // What tells a press handed back from one the view never had: the engine
  // hands back a copy of the very press.
  struct Tecla {
    GdkWindow* janela = nullptr;
    guint32 tempo = 0;
    guint16 codigo = 0;
    guint simbolo = 0;
    guint estado = 0;
    bool operator==(const Tecla&) const = default;
    static Tecla de(const GdkEventKey& e) {
      return {e.window, e.time, e.hardware_keycode, e.keyval, e.state};
    }
  };

  // The toolkit gives the view only the presses of a shown window.
  static gboolean ao_receber(GtkWidget*, GdkEventKey* e, gpointer dados) {
    static_cast<TeclasDevolvidas*>(dados)->guardar(*e);
    return FALSE;
  }

  void guardar(const GdkEventKey& e) {
    recebidas_[proxima_] = Tecla::de(e);
    proxima_ = (proxima_ + 1) % recebidas_.size();
  }

  static gint ao_espiar(GtkWidget*, GdkEventKey* e, gpointer dados) {
    if (e->type != GDK_KEY_PRESS || !e->window || gdk_window_is_viewable(e->window)) return FALSE;
    auto& d = *static_cast<TeclasDevolvidas*>(dados);
    const auto achada = std::ranges::find(d.recebidas_, Tecla::de(*e));
    if (achada == d.recebidas_.end()) return FALSE;
    // Each press comes back once at most.
    *achada = {};
    GTK_WIDGET_GET_CLASS(d.vista_)->key_press_event(d.vista_, e);
    return TRUE;
  }

  GtkWidget* vista_;
  // The presses the view had last: far more than anyone types ahead of a
  // page still busy.
  std::array<Tecla, 64> recebidas_{};
  std::size_t proxima_ = 0;
  guint espiao_ = 0;
  Conexao recebida_;
};

constexpr const char* chave_devolvidas = "quorvel-teclas-devolvidas";

}  // namespace

void marcar_teclas(Nucleo& n) {
  static_cast<TeclasDevolvidas*>(g_object_get_data(G_OBJECT(n.vista.get()), chave_devolvidas))
      ->marcar();
}

void recarregar(Nucleo& n) {
  n.ultima_recarga = std::chrono::steady_clock::now();
  n.recarregar_ao_mostrar = false;
  const std::string inicio = n.origem + "/" + n.manifesto.janela.pagina_inicial;
  webkit_web_view_load_uri(n.vista.get(), inicio.c_str());
}

void criar_janela(Nucleo& n) {
  const auto& j = n.manifesto.janela;
  n.janela.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* janela = GTK_WINDOW(n.janela.get());
  const auto px = [](double v) { return static_cast<gint>(std::lround(v)); };
  gtk_window_set_title(janela, j.titulo.c_str());
  gtk_window_set_default_size(janela, px(j.tamanho.largura), px(j.tamanho.altura));
  GdkGeometry geometria{};
  int dicas = 0;
  if (j.minimo.largura > 0 && j.minimo.altura > 0) {
    geometria.min_width = px(j.minimo.largura);
    geometria.min_height = px(j.minimo.altura);
    dicas |= GDK_HINT_MIN_SIZE;
  }
  if (j.maximo.largura > 0 && j.maximo.altura > 0) {
    geometria.max_width = px(j.maximo.largura);
    geometria.max_height = px(j.maximo.altura);
    dicas |= GDK_HINT_MAX_SIZE;
  }
  if (dicas)
    gtk_window_set_geometry_hints(janela, nullptr, &geometria, static_cast<GdkWindowHints>(dicas));
  // The window's place, its monitor and the work area are kept from here on.
  auto& lugar = lugar_de(janela);
  if (dicas == (GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE) &&
      geometria.min_width == geometria.max_width && geometria.min_height == geometria.max_height)
    lugar.tamanho_fixo = {geometria.min_width, geometria.min_height};
  gtk_window_set_resizable(janela, j.redimensionavel);
  gtk_window_set_deletable(janela, j.fechavel);
  gtk_window_set_decorated(janela, j.decorada);
  gtk_window_set_keep_above(janela, j.sempre_no_topo);
  gtk_window_set_skip_taskbar_hint(janela, j.fora_da_barra_de_tarefas);
  gtk_window_set_accept_focus(janela, j.focavel);
  gtk_window_set_focus_on_map(janela, j.focada);

  if (const auto imagem = imagem_do_icone(n.manifesto.icone))
    gtk_window_set_icon(janela, imagem.get());

  n.conexoes.emplace_back(janela, "delete-event", G_CALLBACK(ao_pedir_fechar_janela), &n);
  n.conexoes.emplace_back(janela, "map", G_CALLBACK(ao_mapear), &n);
  n.conexoes.emplace_back(janela, "hide", G_CALLBACK(ao_esconder), &n);
}

void criar_vista(Nucleo& n, WebKitUserContentManager* scripts) {
  // The page is small and flat: drawn without the GPU compositor, its web
  // process needs neither a GL context nor the layers' buffers, which cost it
  // about 70 MB, and its first frame does not wait for the GL set-up.
  Objeto<WebKitSettings> ajustes(webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));
  // The view is a floating widget: the core takes the reference, the window a
  // second one of its own.
  n.vista.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", n.contexto.get(), "user-content-manager",
                   scripts, "settings", ajustes.get(), nullptr))));
  auto* vista = n.vista.get();
  n.conexoes.emplace_back(vista, "button-press-event", G_CALLBACK(ao_pressionar), &n);
  n.conexoes.emplace_back(vista, "button-release-event", G_CALLBACK(ao_soltar), &n);
  n.conexoes.emplace_back(vista, "web-process-terminated", G_CALLBACK(ao_terminar_processo), &n);
  n.conexoes.emplace_back(vista, "focus-in-event", G_CALLBACK(ao_focar_vista), &n);
  n.conexoes.emplace_back(vista, "show-option-menu", G_CALLBACK(ao_mostrar_lista), &n);
  n.teclas_na_lista = Gancho(GTK_TYPE_WIDGET, "key-press-event", antes_da_tecla, &n);
  auto devolvidas = std::make_unique<TeclasDevolvidas>(vista);
  g_object_set_data_full(G_OBJECT(vista), chave_devolvidas, devolvidas.release(), [](gpointer d) {
    std::unique_ptr<TeclasDevolvidas>(static_cast<TeclasDevolvidas*>(d));
  });
  gtk_container_add(GTK_CONTAINER(n.janela.get()), GTK_WIDGET(vista));
  gtk_widget_show(GTK_WIDGET(vista));
}

std::optional<Retangulo> area_de_trabalho(GtkWindow* janela) { return lugar_de(janela).area(); }

void fixar_tamanho(GtkWindow* janela, int largura, int altura) {
  auto& lugar = lugar_de(janela);
  if (lugar.tamanho_fixo == std::pair(largura, altura)) return;
  lugar.tamanho_fixo = {largura, altura};
  GdkGeometry geometria{};
  geometria.min_width = geometria.max_width = largura;
  geometria.min_height = geometria.max_height = altura;
  gtk_window_set_geometry_hints(janela, nullptr, &geometria,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(janela, largura, altura);
}

void apresentar(GtkWindow* janela) {
  gtk_widget_show(GTK_WIDGET(janela));
  auto* janela_gdk = gtk_widget_get_window(GTK_WIDGET(janela));
  const guint32 agora = janela_gdk && GDK_IS_X11_WINDOW(janela_gdk)
                            ? gdk_x11_get_server_time(janela_gdk)
                            : GDK_CURRENT_TIME;
  gtk_window_present_with_time(janela, agora);
}

}  // namespace quorvel::shell
