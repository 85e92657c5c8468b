// The program's state, dispatcher and window placement, in process: the pure
// parts by table, the events and commands through a real shell and page.
#include "desktop/aplicacao.hpp"
#include "desktop/bandeja.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/icone.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "desktop/janela.hpp"
#include "quorvel/configuracao.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/vigia_sni.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace quorvel::desktop {
namespace {

namespace fs = std::filesystem;
using janela::Area;

// HOME and XDG folders of this process only, removed at its end.
class Ambiente : public testing::Environment {
 public:
  void SetUp() override {
    raiz_ = fs::temp_directory_path() / ("desktop-teste-" + std::to_string(getpid()));
    for (auto [var, sub] : {std::pair{"HOME", "home"},
                            {"XDG_DATA_HOME", "dados"},
                            {"XDG_CACHE_HOME", "cache"},
                            {"XDG_CONFIG_HOME", "config"},
                            {"XDG_RUNTIME_DIR", "run"}}) {
      fs::create_directories(raiz_ / sub);
      g_setenv(var, (raiz_ / sub).c_str(), TRUE);
    }
    fs::permissions(raiz_ / "run", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(raiz_); }

 private:
  fs::path raiz_;
};

const auto* const ambiente = testing::AddGlobalTestEnvironment(new Ambiente);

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
  for (const auto& c : casos) EXPECT_EQ(janela::area_hyprland(c.resposta), c.area) << c.resposta;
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
  for (const auto& [area, alvo] : casos) EXPECT_EQ(janela::alvo_encostar(area), alvo);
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

// The state, the dispatcher and a shell with the tests' page, as the program wires them.
class ProgramaReal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "sem display: rode sob xvfb-run";
    manifesto_ = std::make_unique<contexto::Manifesto>(contexto::manifesto(&teste::tabela_teste()));
    auto criado = shell::Shell::criar(manifesto_->shell, comandos_);
    ASSERT_TRUE(criado.has_value()) << criado.error();
    shell_ = std::move(*criado);
    app_.emplace(Aplicacao{estado_, *shell_});
    comandos_.ligar(*app_);
    ASSERT_TRUE(teste::esperar([] { return !webkit_web_view_is_loading(shell_->vista()); }));
  }
  static void TearDownTestSuite() {
    app_.reset();
    shell_.reset();
    manifesto_.reset();
  }

  static json::Valor pagina(const std::string& corpo) { return teste::js(shell_->vista(), corpo); }

  static inline Estado estado_;
  static inline Comandos comandos_;
  static inline std::unique_ptr<contexto::Manifesto> manifesto_;
  static inline std::unique_ptr<shell::Shell> shell_;
  static inline std::optional<Aplicacao> app_;
};

TEST_F(ProgramaReal, MudarStatusGuardaEAvisaAPagina) {
  pagina(
      R"(window.recebidos = []; await shell.listen("ia-status", e => window.recebidos.push(e.payload)); return null;)");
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
  pagina(R"(
    window.eventos = [];
    for (const nome of ["janela-aberta", "trocar-chave", "procurar-atualizacao"])
      await shell.listen(nome, () => window.eventos.push(nome));
    return null;)");
  const auto visivel = [] { return gtk_widget_get_visible(GTK_WIDGET(shell_->janela())) == TRUE; };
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

TEST_F(ProgramaReal, ComandoDesconhecidoRecusadoComOTextoDaShell) {
  const auto r = pagina(R"(
    try { await shell.invoke("nao_existe", {}); return "aceito"; } catch (e) { return e; })");
  EXPECT_EQ(r, "Command nao_existe not found");
}

// The tray item as a panel sees it over the session bus: its properties, and
// each activation and menu entry reaching the window and the page.
TEST_F(ProgramaReal, BandejaNoBarramento) {
  static constexpr std::array<std::uint8_t, 8> icone{10, 20, 30, 40, 50, 60, 70, 80};
  teste::VigiaSni vigia;
  const auto bandeja = bandeja::Bandeja::criar(*app_, {2, 1, icone});
  ASSERT_TRUE(teste::esperar([&] { return bandeja->modo() != bandeja::Bandeja::Modo::iniciando; }));
  ASSERT_EQ(bandeja->modo(), bandeja::Bandeja::Modo::item);
  ASSERT_EQ(vigia.itens().size(), 1u);
  const auto chamar = [&](const char* caminho, const char* interface, const char* metodo,
                          GVariant* args) {
    auto r = teste::chamar(vigia.conexao(), vigia.itens()[0], caminho, interface, metodo, args);
    EXPECT_TRUE(r.has_value()) << metodo << ": " << r.error();
    char* texto = r ? g_variant_print(r->get(), FALSE) : g_strdup("");
    std::string s(texto);
    g_free(texto);
    return s;
  };
  const auto propriedade = [&](const char* nome) {
    return chamar(shell::caminho_item, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", nome));
  };
  EXPECT_EQ(propriedade("Id"), "(<'quorvel-desktop'>,)");
  EXPECT_EQ(propriedade("Title"), "(<'Quorvel'>,)");
  EXPECT_EQ(propriedade("ToolTip"), "(<('', @a(iiay) [], 'Quorvel', '')>,)");
  EXPECT_EQ(propriedade("IconPixmap"),
            "(<[(2, 1, [byte 0x28, 0x0a, 0x14, 0x1e, 0x50, 0x32, 0x3c, 0x46])]>,)");
  const char* const rotulo[] = {"label", nullptr};
  EXPECT_EQ(chamar(shell::caminho_menu, "com.canonical.dbusmenu", "GetLayout",
                   g_variant_new("(ii^as)", 0, -1, rotulo)),
            "(1, (0, {}, [<(1, {'label': <'Abrir'>}, @av [])>, "
            "<(2, {'label': <'Trocar chave'>}, @av [])>, "
            "<(3, {'label': <'Procurar atualização'>}, @av [])>, "
            "<(4, {'label': <'Sair'>}, @av [])>]))");

  pagina(R"(
    window.daBandeja = [];
    for (const nome of ["janela-aberta", "trocar-chave", "procurar-atualizacao"])
      await shell.listen(nome, () => window.daBandeja.push(nome));
    return null;)");
  const auto visivel = [] { return gtk_widget_get_visible(GTK_WIDGET(shell_->janela())) == TRUE; };
  const auto ativar = [&] {
    chamar(shell::caminho_item, "org.kde.StatusNotifierItem", "Activate",
           g_variant_new("(ii)", 0, 0));
  };
  const auto clicar = [&](int id) {
    chamar(shell::caminho_menu, "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  };
  ativar();
  ASSERT_TRUE(teste::esperar(visivel));
  ativar();
  ASSERT_TRUE(teste::esperar([&] { return !visivel(); }));
  for (int id : {1, 2, 3}) {
    clicar(id);
    ASSERT_TRUE(teste::esperar(visivel)) << id;
    esconder_janela(*app_);
    ASSERT_TRUE(teste::esperar([&] { return !visivel(); })) << id;
  }
  ASSERT_TRUE(teste::esperar([] { return pagina("return window.daBandeja.length").get<int>() == 6; }));
  EXPECT_EQ(json::texto(pagina("return window.daBandeja")),
            R"(["janela-aberta","janela-aberta","janela-aberta","trocar-chave","janela-aberta",)"
            R"("procurar-atualizacao"])");
}

// No watcher on the bus: one line on standard error, then GTK's status icon.
TEST_F(ProgramaReal, SemVigiaUmaLinhaEAReserva) {
  testing::internal::CaptureStderr();
  const auto bandeja = bandeja::Bandeja::criar(*app_, {contexto::lado_icone, contexto::lado_icone,
                                                       contexto::icone_padrao()});
  const bool decidiu =
      teste::esperar([&] { return bandeja->modo() != bandeja::Bandeja::Modo::iniciando; });
  const auto erro = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(decidiu);
  EXPECT_EQ(bandeja->modo(), bandeja::Bandeja::Modo::reserva);
  EXPECT_TRUE(erro.starts_with("bandeja StatusNotifierItem indisponível (failed to register to "
                               "the StatusNotifierWatcher: "))
      << erro;
  EXPECT_TRUE(erro.ends_with("); usando a do GTK\n")) << erro;
  EXPECT_EQ(std::ranges::count(erro, '\n'), 1) << erro;
}

}  // namespace
}  // namespace quorvel::desktop
