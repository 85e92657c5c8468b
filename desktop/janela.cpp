#include "desktop/janela.hpp"

#include "desktop/motor.hpp"

#include "shell/glib.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace quorvel::desktop {

namespace janela {

namespace {

double numero(const json::Valor& objeto, const char* chave, double padrao = 0) {
  const auto achado = objeto.find(chave);
  return achado != objeto.end() && achado->is_number() ? achado->get<double>() : padrao;
}

// Truncation toward zero into the whole numbers that `hyprctl` reads; NaN is 0
// and values beyond the range stop at its ends.
std::int64_t inteiro(double v) {
  if (std::isnan(v)) return 0;
  constexpr double menor = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  constexpr double maior = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  if (v <= menor) return std::numeric_limits<std::int64_t>::min();
  if (v >= maior) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v);
}

// One `hyprctl` run: the child, the cancel that its time limit fires, and what
// to do with its output. Owned by the pending read of its output.
struct Execucao {
  shell::Objeto<GSubprocess> processo;
  shell::Objeto<GCancellable> cancelar{g_cancellable_new()};
  guint prazo = 0;
  std::function<void(std::optional<std::string>)> fim;
};

void terminou(GObject* fonte, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Execucao> execucao(static_cast<Execucao*>(dados));
  if (execucao->prazo) g_source_remove(execucao->prazo);
  GBytes* saida_bruta = nullptr;
  GError* erro_bruto = nullptr;
  g_subprocess_communicate_finish(G_SUBPROCESS(fonte), resultado, &saida_bruta, nullptr,
                                  &erro_bruto);
  shell::Bytes saida(saida_bruta);
  shell::Erro erro(erro_bruto);
  if (!execucao->fim) return;
  if (erro || !saida) return execucao->fim(std::nullopt);
  gsize tamanho = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(saida.get(), &tamanho));
  execucao->fim(std::string(bytes ? bytes : "", tamanho));
}

// The docking task: two passes of the five commands, the first 40 ms after the
// show, the second 200 ms after the first ended. Shared by the callbacks of
// its steps, one after the other.
struct Atracagem {
  std::string alvo;
  int passo = 0;
};

constexpr int comandos_por_passada = 5;
constexpr int passadas = 2;
constexpr guint atraso_ms[passadas] = {40, 200};

std::vector<std::string> comando_de_atracagem(int i, const std::string& alvo) {
  const std::string c(classe);
  switch (i) {
    case 0:
      return {"dispatch", "setprop", c, "rounding", "0"};
    case 1:
      return {"dispatch", "setprop", c, "border_size", "0"};
    case 2:
      return {"dispatch", "setprop", c, "no_shadow", "1"};
    case 3:
      return {"dispatch", "setprop", c, "opaque", "1"};
    default:
      return {"dispatch", "movewindowpixel", alvo};
  }
}

void seguir(std::shared_ptr<Atracagem> a) {
  if (a->passo == comandos_por_passada * passadas) return;
  auto executar = [a] {
    hyprctl(comando_de_atracagem(a->passo % comandos_por_passada, a->alvo),
            [a](std::optional<std::string>) {
              ++a->passo;
              seguir(a);
            });
  };
  if (a->passo % comandos_por_passada != 0) return executar();
  using Tarefa = std::function<void()>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, atraso_ms[a->passo / comandos_por_passada],
      [](gpointer d) -> gboolean {
        (*static_cast<Tarefa*>(d))();
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Tarefa>(std::move(executar)).release(),
      [](gpointer d) { std::unique_ptr<Tarefa>(static_cast<Tarefa*>(d)); });
}

}  // namespace

bool em_hyprland() { return g_getenv("HYPRLAND_INSTANCE_SIGNATURE") != nullptr; }

std::optional<Area> area_hyprland(std::string_view resposta) {
  const auto lista = json::analisar(resposta);
  if (!lista || !lista->is_array() || lista->empty()) return std::nullopt;
  const auto monitor = std::ranges::find_if(*lista, [](const json::Valor& m) {
    return m.is_object() && m.contains("focused") && m["focused"].is_boolean() &&
           m["focused"].get<bool>();
  });
  if (monitor == lista->end()) return std::nullopt;
  const auto& m = *monitor;
  const double escala = std::max(numero(m, "scale", escala_minima), escala_minima);
  const auto reservado = m.find("reserved");
  if (reservado == m.end() || !reservado->is_array() || reservado->size() < 4) return std::nullopt;
  double r[4];
  for (std::size_t i = 0; i < 4; ++i)
    r[i] = (*reservado)[i].is_number() ? (*reservado)[i].get<double>() : 0;
  // A monitor turned by a quarter (odd transforms) swaps its sides.
  const auto transformacao = m.find("transform");
  const bool girado =
      transformacao != m.end() && transformacao->is_number_integer() &&
      (transformacao->is_number_unsigned() ? transformacao->get<std::uint64_t>() % 2 == 1
                                           : transformacao->get<std::int64_t>() % 2 == 1);
  const double largura_m = numero(m, girado ? "height" : "width");
  const double altura_m = numero(m, girado ? "width" : "height");
  // Position and margins are taken as they come; only the size is in physical pixels.
  return Area{numero(m, "x") + r[0], numero(m, "y") + r[1], largura_m / escala - r[0] - r[2],
              altura_m / escala - r[1] - r[3]};
}

std::optional<Area> area_monitor(GtkWindow* janela) {
  auto* widget = GTK_WIDGET(janela);
  auto* tela = gtk_widget_get_display(widget);
  // A window never shown has no place yet; realizing it gives it one without mapping it.
  gtk_widget_realize(widget);
  GdkMonitor* atual = nullptr;
  if (auto* janela_gdk = gtk_widget_get_window(widget))
    atual = gdk_display_get_monitor_at_window(tela, janela_gdk);
  GdkMonitor* primario = gdk_display_get_primary_monitor(tela);
  GdkMonitor* monitor = atual ? atual : primario;
  if (!monitor) return std::nullopt;
  // GTK 3 gives the work area in logical pixels already: the monitor's scale is applied.
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  return Area{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
              static_cast<double>(r.height)};
}

void area(GtkWindow* janela, std::function<void(std::optional<Area>)> pronta) {
  if (!em_hyprland()) return pronta(area_monitor(janela));
  hyprctl({"monitors", "-j"},
          [janela, pronta = std::move(pronta)](std::optional<std::string> saida) {
            auto achada = saida ? area_hyprland(*saida) : std::nullopt;
            pronta(achada ? achada : area_monitor(janela));
          });
}

void preparar(GtkWindow* janela, WebKitWebView* vista, const std::optional<Area>& area) {
  webkit_web_view_set_zoom_level(vista, zoom);
  if (!area) return;
  const double altura = std::min(area->altura, altura_maxima);
  const auto px = [](double v) { return static_cast<gint>(std::lround(v)); };
  // Minimum and maximum equal to the size: whatever asks otherwise, it stays so.
  GdkGeometry geometria{};
  geometria.min_width = geometria.max_width = px(largura);
  geometria.min_height = geometria.max_height = px(altura);
  gtk_window_set_geometry_hints(janela, nullptr, &geometria,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(janela, px(largura), px(altura));
  if (!em_hyprland())
    gtk_window_move(janela, px(area->x + area->largura - largura),
                    px(area->y + area->altura - altura));
}

std::string alvo_encostar(const Area& area) {
  const auto x = inteiro(area.x + area.largura - largura);
  const auto y = inteiro(area.y + area.altura - std::min(area.altura, altura_maxima));
  return "exact " + std::to_string(x) + " " + std::to_string(y) + "," + std::string(classe);
}

void encostar(GtkWindow* janela) {
  if (!em_hyprland()) return;
  area(janela, [](std::optional<Area> achada) {
    if (achada) seguir(std::make_shared<Atracagem>(Atracagem{.alvo = alvo_encostar(*achada)}));
  });
}

void hyprctl(std::vector<std::string> argumentos,
             std::function<void(std::optional<std::string>)> fim) {
  std::vector<const char*> argv{"hyprctl"};
  for (const auto& a : argumentos) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* erro_bruto = nullptr;
  auto execucao = std::make_unique<Execucao>();
  execucao->fim = std::move(fim);
  execucao->processo.reset(
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                        &erro_bruto));
  shell::Erro erro(erro_bruto);
  if (!execucao->processo) {
    if (execucao->fim) execucao->fim(std::nullopt);
    return;
  }
  // A hung `hyprctl` is ended at the limit; its read then fails as cancelled.
  execucao->prazo = g_timeout_add_seconds(
      static_cast<guint>(limite_hyprctl.count()),
      [](gpointer d) -> gboolean {
        auto& e = *static_cast<Execucao*>(d);
        e.prazo = 0;
        g_cancellable_cancel(e.cancelar.get());
        g_subprocess_force_exit(e.processo.get());
        return G_SOURCE_REMOVE;
      },
      execucao.get());
  auto* processo = execucao->processo.get();
  auto* cancelar = execucao->cancelar.get();
  g_subprocess_communicate_async(processo, nullptr, cancelar, terminou, execucao.release());
}

}  // namespace janela

namespace {

// On the GUI thread: the steps of a show, in order, once the area is known.
void mostrar_na_gui(Aplicacao app, std::string_view pedido_a_pagina) {
  auto* janela_gtk = app.shell.janela();
  const auto esta = app.estado.mostras.ler().geracao + 1;
  app.estado.mostras.gravar({esta, true});
  janela::area(janela_gtk,
               [app, janela_gtk, pedido_a_pagina, esta](std::optional<janela::Area> area) {
                 if (app.estado.mostras.ler().geracao != esta)
                   return;  // hidden or shown again meanwhile
                 app.estado.mostras.gravar({esta, false});
                 janela::preparar(janela_gtk, app.shell.vista(), area);
                 gtk_widget_show(GTK_WIDGET(janela_gtk));
                 janela::encostar(janela_gtk);
                 shell::apresentar(janela_gtk);
                 app.shell.emitir("janela-aberta");
                 if (!pedido_a_pagina.empty()) app.shell.emitir(pedido_a_pagina);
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
