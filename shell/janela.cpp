#include "shell/janela.hpp"

#include "shell/interno/icone.hpp"
#include "shell/interno/janela.hpp"

#include <gdk/gdkx.h>

#include <cmath>

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

constexpr auto intervalo_recarga = std::chrono::seconds(10);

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

void ao_mapear(GtkWidget*, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  if (n.recarregar_ao_mostrar) recarregar(n);
}

}  // namespace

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
  gtk_container_add(GTK_CONTAINER(n.janela.get()), GTK_WIDGET(vista));
  gtk_widget_show(GTK_WIDGET(vista));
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
