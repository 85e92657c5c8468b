// The program's state, dispatcher and window placement, in process: the pure
// parts by table, the events and commands through a real shell and page.
#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "desktop/hyprland.hpp"
#include "desktop/janela.hpp"
#include "quorvel/configuracao.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/desktop/programa_real.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace quorvel::desktop {
namespace {

using janela::Area;

// The reply of `hyprctl monitors -j` around one monitor's keys.
std::string monitores(const std::string& focado, const std::string& outro = "") {
  return "[" + (outro.empty() ? "" : outro + ",") + focado + "]";
}

TEST(AreaHyprland, MonitorFocadoEscalaGiroEMargens) {
  const std::string base =
      R"("x": 0, "y": 0, "width": 1920, "height": 1080, "reserved": [0, 30, 0, 0])";
  struct Caso {
    std::string resposta;
    std::optional<Area> area;
  };
  const Caso casos[] = {
      {monitores(R"({"focused": true, "scale": 1, )" + base + "}"), Area{0, 30, 1920, 1050}},
      {monitores(R"({"focused": true, "scale": 2, )" + base + "}"), Area{0, 30, 960, 510}},
      {monitores(R"({"focused": true, "scale": 1.5, )" + base + "}"), Area{0, 30, 1280, 690}},
      // Only the second is focused: the second counts.
      {monitores(R"({"focused": true, "x": 1920, "y": 0, "width": 1280, "height": 1024, "scale": 1,
                     "reserved": [10, 0, 20, 40]})",
                 R"({"focused": false, "scale": 1, )" + base + "}"),
       Area{1930, 0, 1250, 984}},
      // A scale of 0, below 0.1 or not a number becomes 0.1.
      {monitores(R"({"focused": true, "scale": 0, )" + base + "}"), Area{0, 30, 19200, 10770}},
      {monitores(R"({"focused": true, "scale": -2, )" + base + "}"), Area{0, 30, 19200, 10770}},
      {monitores(R"({"focused": true, "scale": "2", )" + base + "}"), Area{0, 30, 19200, 10770}},
      // Odd whole transforms turn the monitor; even ones, -1 and 1.0 do not.
      {monitores(R"({"focused": true, "scale": 1, "transform": 1, )" + base + "}"),
       Area{0, 30, 1080, 1890}},
      {monitores(R"({"focused": true, "scale": 1, "transform": 3, )" + base + "}"),
       Area{0, 30, 1080, 1890}},
      {monitores(R"({"focused": true, "scale": 1, "transform": 2, )" + base + "}"),
       Area{0, 30, 1920, 1050}},
      {monitores(R"({"focused": true, "scale": 1, "transform": -1, )" + base + "}"),
       Area{0, 30, 1920, 1050}},
      {monitores(R"({"focused": true, "scale": 1, "transform": 1.0, )" + base + "}"),
       Area{0, 30, 1920, 1050}},
      // Margins and sizes that are not numbers count as 0; extra margins are ignored.
      {monitores(R"({"focused": true, "scale": 1, "x": "a", "width": 800, "height": null,
                     "reserved": ["5", 10, 0, 0, 99]})"),
       Area{0, 10, 800, -10}},
      // What fails the road.
      {monitores(R"({"focused": false, "scale": 1, )" + base + "}"), std::nullopt},
      {monitores(R"({"focused": "true", "scale": 1, )" + base + "}"), std::nullopt},
      {monitores(R"({"focused": true, "scale": 1, "reserved": [0, 30, 0]})"), std::nullopt},
      {monitores(R"({"focused": true, "scale": 1, "reserved": {"0": 1}})"), std::nullopt},
      {R"({"focused": true})", std::nullopt},
      {"[]", std::nullopt},
      {"", std::nullopt},
      {"hyprctl: não conectado", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(hyprland::area_focada(c.resposta), c.area) << c.resposta;
}

TEST(AreaHyprland, AlvoDoEncaixe) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<Area, std::string> casos[] = {
      {{0, 30, 1920, 1050}, "exact 1664 520,class:^(quorvel-desktop)$"},
      {{0, 30, 960, 510}, "exact 704 30,class:^(quorvel-desktop)$"},
      {{-1920, 0, 1000.9, 300.5}, "exact -1175 0,class:^(quorvel-desktop)$"},
      {{nan, 0, 1920, 1080}, "exact 0 520,class:^(quorvel-desktop)$"},
      {{1e300, -1e300, 1, 1},
       "exact 9223372036854775807 -9223372036854775808,class:^(quorvel-desktop)$"},
  };
  for (const auto& [area, alvo] : casos) EXPECT_EQ(hyprland::alvo_encostar(area), alvo);
}

TEST(Estado, ValoresDoInicioEModo) {
  Estado estado;
  EXPECT_EQ(estado.ia.ler().first, StatusIa::desligada);
  EXPECT_EQ(estado.ia.ler().second, std::nullopt);
  EXPECT_FALSE(estado.atalho_ok.ler());
  EXPECT_FALSE(estado.manual.ler());
  EXPECT_FALSE(estado.entrando_site.ler());
  EXPECT_FALSE(estado.eu.ler().has_value());

  const auto antes = estado.ultimo_uso.ler();
  estado.usou();
  EXPECT_GE(estado.ultimo_uso.ler(), antes);

  // Without the assistant the page's choice of the AI mode is ignored.
  definir_modo(estado, false);
  EXPECT_EQ(estado.manual.ler(), !configuracao::com_ia);
  definir_modo(estado, true);
  EXPECT_TRUE(estado.manual.ler());
  definir_modo(estado, false);
  EXPECT_EQ(estado.manual.ler(), !configuracao::com_ia);

  // A sign-in tests and sets its flag in one step.
  EXPECT_FALSE(estado.entrando_site.trocar(true));
  EXPECT_TRUE(estado.entrando_site.trocar(true));
}

TEST(Estado, FormaJsonDoStatus) {
  EXPECT_EQ(json::texto(payload_status(StatusIa::carregando, std::nullopt)),
            R"({"status":"carregando","erro":null})");
  EXPECT_EQ(json::texto(payload_status(StatusIa::erro, "o motor não respondeu")),
            R"({"status":"erro","erro":"o motor não respondeu"})");
  EXPECT_EQ(json::escrever(StatusIa::desligada), "desligada");
  EXPECT_EQ(json::escrever(StatusIa::pronta), "pronta");
}

TEST_F(ProgramaReal, MudarStatusGuardaEAvisaAPagina) {
  ouvir("recebidos", {"ia-status"}, "e.payload");
  mudar_status(*app_, StatusIa::carregando, std::nullopt);
  EXPECT_EQ(estado_.ia.ler().first, StatusIa::carregando);
  mudar_status(*app_, StatusIa::erro, "o motor não respondeu");
  // The state changed before the event left.
  EXPECT_EQ(estado_.ia.ler(),
            std::pair(StatusIa::erro, std::optional<std::string>("o motor não respondeu")));
  ASSERT_TRUE(
      teste::esperar([] { return pagina("return window.recebidos.length").get<int>() == 2; }));
  EXPECT_EQ(
      json::texto(pagina("return window.recebidos")),
      R"([{"status":"carregando","erro":null},{"status":"erro","erro":"o motor não respondeu"}])");
}

// Every show tells the page it opened; the key and update shows then ask for
// their screen, and the order of the requests holds.
TEST_F(ProgramaReal, CadaMostraAvisaAPagina) {
  ouvir("eventos", {"janela-aberta", "trocar-chave", "procurar-atualizacao"}, "e.event");
  mostrar_janela(*app_);
  ASSERT_TRUE(teste::esperar(visivel));
  esconder_janela(*app_);
  ASSERT_TRUE(teste::esperar([&] { return !visivel(); }));
  pedir_chave(*app_);
  procurar_atualizacao(*app_);
  alternar_janela(*app_);
  ASSERT_TRUE(teste::esperar(
      [&] { return !visivel() && pagina("return window.eventos.length").get<int>() == 5; }));
  EXPECT_EQ(
      json::texto(pagina("return window.eventos")),
      R"(["janela-aberta","janela-aberta","trocar-chave","janela-aberta","procurar-atualizacao"])");
}

// A press of `simbolo` given to the view as the toolkit gives it a key of the
// keyboard: no other window of the shared display takes it first.
void tecla_na_vista(WebKitWebView* vista, guint simbolo) {
  auto* widget = GTK_WIDGET(vista);
  auto* tela = gtk_widget_get_display(widget);
  const shell::Unico<GdkEvent, gdk_event_free> tecla(gdk_event_new(GDK_KEY_PRESS));
  tecla->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  tecla->key.keyval = simbolo;
  GdkKeymapKey* chaves = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(tela), simbolo, &chaves, &n))
    tecla->key.hardware_keycode = static_cast<guint16>(chaves[0].keycode);
  g_free(chaves);
  gdk_event_set_device(tecla.get(), gdk_seat_get_keyboard(gdk_display_get_default_seat(tela)));
  gtk_widget_event(widget, tecla.get());
}

// The show's word reaches a page held busy after the keys that the view took
// before the hide, and before those it takes after the show: the show's
// select-all takes the field as it was typed.
TEST_F(ProgramaReal, MostraAvisaAPaginaDepoisDasTeclasJaTomadas) {
  mostrar_janela(*app_);
  ASSERT_TRUE(teste::esperar(visivel));
  ouvir("ouvidos", {"janela-aberta"}, R"(e.event + ":" + document.querySelector("input").value)");
  pagina(R"(
    const campo = document.createElement("input");
    document.body.append(campo);
    campo.focus();
    const anotar = (e) => ouvidos.push(e.key);
    addEventListener("keydown", anotar, true);
    pararDeOuvir.push(() => { removeEventListener("keydown", anotar, true); campo.remove(); });
    return null;)");
  {
    teste::PaginaParada parada;
    ASSERT_TRUE(parada.achada());
    tecla_na_vista(shell_->vista(), GDK_KEY_a);
    tecla_na_vista(shell_->vista(), GDK_KEY_b);
    alternar_janela(*app_);
    ASSERT_TRUE(teste::esperar([] { return !visivel(); }));
    alternar_janela(*app_);
    ASSERT_TRUE(teste::esperar(visivel));
    tecla_na_vista(shell_->vista(), GDK_KEY_c);
  }
  EXPECT_TRUE(teste::esperar([] { return pagina("return ouvidos.at(-1);") == "c"; }))
      << json::texto(pagina("return ouvidos;"));
  EXPECT_EQ(json::texto(pagina("return ouvidos;")), R"(["a","b","janela-aberta:ab","c"])");
}

// On the compositor's road a show waits for the monitor query; one that a hide
// overtakes meanwhile leaves the window hidden, and still tells the page,
// asks for its screen and starts the show task.
TEST_F(ProgramaReal, MostraUltrapassadaAindaAvisaAPagina) {
  const std::filesystem::path temp = g_get_user_cache_dir();
  const std::string caminho = g_getenv("PATH");
  g_setenv("PATH", (QUORVEL_TESTES_DESKTOP "/hyprctl:" + caminho).c_str(), TRUE);
  g_setenv("HYPRCTL_REGISTRO", (temp / "hyprctl.log").c_str(), TRUE);
  g_setenv("HYPRCTL_MONITORES", QUORVEL_TESTES_DESKTOP "/monitores.json", TRUE);
  g_setenv("HYPRCTL_ATRASO", "1", TRUE);
  g_setenv("HYPRLAND_INSTANCE_SIGNATURE", "", TRUE);
  // The show task starts the engine for a connected account in the AI mode;
  // with no server program to start, its start fails at once.
  estado_.eu.gravar(api::Eu{.apelido = "marina_souza"});
  definir_modo(estado_, false);
  ouvir("eventos", {"janela-aberta", "trocar-chave", "ia-status"}, "e.payload?.status ?? e.event");

  pedir_chave(*app_);
  esconder_janela(*app_);
  const std::string esperado = configuracao::com_ia
                                   ? R"(["janela-aberta","trocar-chave","carregando","erro"])"
                                   : R"(["janela-aberta","trocar-chave"])";
  EXPECT_TRUE(
      teste::esperar([&] { return json::texto(pagina("return window.eventos")) == esperado; },
                     std::chrono::seconds(10)))
      << json::texto(pagina("return window.eventos"));
  EXPECT_FALSE(visivel());

  g_setenv("PATH", caminho.c_str(), TRUE);
  for (const char* nome :
       {"HYPRCTL_REGISTRO", "HYPRCTL_MONITORES", "HYPRCTL_ATRASO", "HYPRLAND_INSTANCE_SIGNATURE"})
    g_unsetenv(nome);
  estado_.eu.gravar(std::nullopt);
  estado_.manual.gravar(false);
  estado_.ia.gravar({StatusIa::desligada, std::nullopt});
}

TEST_F(ProgramaReal, ComandoDesconhecidoRecusadoComOTextoDaShell) {
  const auto r = pagina(R"(
    try { await shell.invoke("nao_existe", {}); return "aceito"; } catch (e) { return e; })");
  EXPECT_EQ(r, "Command nao_existe not found");
}

}  // namespace
}  // namespace quorvel::desktop
