#include "desktop/janela.hpp"

#include "desktop/hyprland.hpp"
#include "desktop/motor.hpp"
#include "shell/janela.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

namespace quorvel::desktop {

namespace janela {

std::optional<Area> area_monitor(GtkWindow* janela) {
  const auto r = shell::area_de_trabalho(janela);
  if (!r) return std::nullopt;
  return Area{static_cast<double>(r->x), static_cast<double>(r->y), static_cast<double>(r->largura),
              static_cast<double>(r->altura)};
}

void area(GtkWindow* janela, std::function<void(std::optional<Area>)> pronta) {
  if (!hyprland::ativo()) return pronta(area_monitor(janela));
  hyprland::consultar_area([janela, pronta = std::move(pronta)](std::optional<Area> achada) {
    pronta(achada ? achada : area_monitor(janela));
  });
}

void preparar(GtkWindow* janela, WebKitWebView* vista, const std::optional<Area>& area) {
  webkit_web_view_set_zoom_level(vista, zoom);
  if (!area) return;
  const double altura = std::min(area->altura, altura_maxima);
  const auto px = [](double v) { return static_cast<gint>(std::lround(v)); };
  // Minimum and maximum equal to the size: whatever asks otherwise, it stays so.
  shell::fixar_tamanho(janela, px(largura), px(altura));
  if (!hyprland::ativo())
    gtk_window_move(janela, px(area->x + area->largura - largura),
                    px(area->y + area->altura - altura));
}

void encostar(GtkWindow* janela) {
  if (!hyprland::ativo()) return;
  area(janela, [](std::optional<Area> achada) {
    if (achada) hyprland::encostar(*achada);
  });
}

}  // namespace janela

namespace {

// On the GUI thread: the steps of a show, in order, once the area is known.
// A show that a later show or hide overtook while it waited leaves the window
// to that one, and still tells the page and starts the show task.
void mostrar_na_gui(Aplicacao app, std::string_view pedido_a_pagina) {
  auto* janela_gtk = app.shell.janela();
  const auto esta = app.estado.mostras.ler().geracao + 1;
  app.estado.mostras.gravar({esta, true});
  janela::area(janela_gtk,
               [app, janela_gtk, pedido_a_pagina, esta](std::optional<janela::Area> area) {
                 if (app.estado.mostras.ler().geracao == esta) {
                   app.estado.mostras.gravar({esta, false});
                   janela::preparar(janela_gtk, app.shell.vista(), area);
                   gtk_widget_show(GTK_WIDGET(janela_gtk));
                   janela::encostar(janela_gtk);
                   shell::apresentar(janela_gtk);
                 }
                 app.shell.emitir_apos_teclas("janela-aberta");
                 if (!pedido_a_pagina.empty()) app.shell.emitir_apos_teclas(pedido_a_pagina);
                 tarefa_mostrar(app);
               });
}

void esconder_na_gui(const Aplicacao& app) {
  app.estado.mostras.gravar({app.estado.mostras.ler().geracao + 1, false});
  gtk_widget_hide(GTK_WIDGET(app.shell.janela()));
}

void mostrar(const Aplicacao& app, std::string_view pedido_a_pagina) {
  app.shell.na_gui([app, pedido_a_pagina] { mostrar_na_gui(app, pedido_a_pagina); });
}

}  // namespace

void mostrar_janela(const Aplicacao& app) { mostrar(app, {}); }

void esconder_janela(const Aplicacao& app) {
  app.shell.na_gui([app] { esconder_na_gui(app); });
}

void alternar_janela(const Aplicacao& app) {
  app.shell.na_gui([app] {
    // A show still waiting for the monitor query counts as shown.
    if (gtk_widget_get_visible(GTK_WIDGET(app.shell.janela())) || app.estado.mostras.ler().pendente)
      esconder_na_gui(app);
    else
      mostrar_na_gui(app, {});
  });
}

void pedir_chave(const Aplicacao& app) { mostrar(app, "trocar-chave"); }

void procurar_atualizacao(const Aplicacao& app) { mostrar(app, "procurar-atualizacao"); }

}  // namespace quorvel::desktop
