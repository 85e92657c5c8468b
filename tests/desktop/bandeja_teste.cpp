// The tray as a panel sees it over the session bus: the item's properties, and
// each activation and menu entry reaching the window and the page. These cases
// own the bus's watcher name, or need it free: their binary runs on a session
// bus of its own.
#include "desktop/bandeja.hpp"
#include "desktop/context/icone.hpp"
#include "desktop/janela.hpp"
#include "tests/apoio/vigia_sni.hpp"
#include "tests/desktop/programa_real.hpp"

#include <algorithm>
#include <array>

namespace quorvel::desktop {
namespace {

// A real tray item, registered with the watcher that the test binary's own session bus lets it
// own, is driven over D-Bus exactly as a panel would drive it.
TEST_F(ProgramaReal, BandejaNoBarramento) {
  static constexpr std::array<std::uint8_t, 8> icone{10, 20, 30, 40, 50, 60, 70, 80};
  teste::VigiaSni vigia;
  const auto bandeja = bandeja::Bandeja::criar(*app_, {2, 1, icone});
  // The tray starts out undecided, and the watcher's answer arrives on the main loop, so the test
  // waits for the mode to leave `iniciando` before checking it.
  ASSERT_TRUE(teste::esperar([&] { return bandeja->modo() != bandeja::Bandeja::Modo::iniciando; }));
  ASSERT_EQ(bandeja->modo(), bandeja::Bandeja::Modo::item);
  ASSERT_EQ(vigia.itens().size(), 1u);
  const auto chamar = [&](const char* caminho, const char* interface, const char* metodo,
                          GVariant* args) {
    // Each call goes to the single item that the watcher recorded, over the watcher's own
    // connection.
    auto r = teste::chamar(vigia.conexao(), vigia.itens()[0], caminho, interface, metodo, args);
    EXPECT_TRUE(r.has_value()) << metodo << ": " << r.error();
    // A failed call prints as an empty string: the error is shown by the expectation above, and
    // the comparison that follows still fails.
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
  // A 2×1 icon has 8 bytes, 4 per pixel. Each pixel's last byte moves to the front, so
  // (10,20,30,40) is sent as 40,10,20,30.
  EXPECT_EQ(propriedade("IconPixmap"),
            "(<[(2, 1, [byte 0x28, 0x0a, 0x14, 0x1e, 0x50, 0x32, 0x3c, 0x46])]>,)");
  EXPECT_EQ(propriedade("Status"), "(<'Active'>,)");
  EXPECT_EQ(propriedade("Category"), "(<'ApplicationStatus'>,)");
  const char* const rotulo[] = {"label", nullptr};
  // Parent 0 with depth -1 asks for the whole tree, and only the "label" property is requested.
  EXPECT_EQ(chamar(shell::caminho_menu, "com.canonical.dbusmenu", "GetLayout",
                   g_variant_new("(ii^as)", 0, -1, rotulo)),
            "(1, (0, {}, [<(1, {'label': <'Abrir'>}, @av [])>, "
            "<(2, {'label': <'Trocar chave'>}, @av [])>, "
            "<(3, {'label': <'Procurar atualização'>}, @av [])>, "
            "<(4, {'label': <'Sair'>}, @av [])>]))");

  ouvir("daBandeja", {"janela-aberta", "trocar-chave", "procurar-atualizacao"}, "e.event");
  const auto ativar = [&] {
    chamar(shell::caminho_item, "org.kde.StatusNotifierItem", "Activate",
           g_variant_new("(ii)", 0, 0));
  };
  const auto clicar = [&](int id) {
    chamar(shell::caminho_menu, "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  };
  // Activate toggles the window: the first call shows it and the second hides it.
  ativar();
  ASSERT_TRUE(teste::esperar(visivel));
  ativar();
  ASSERT_TRUE(teste::esperar([&] { return !visivel(); }));
  for (int id : {1, 2, 3}) {
    clicar(id);
    ASSERT_TRUE(teste::esperar(visivel)) << id;
    // The window is hidden after each click, so the next entry's show can be observed.
    esconder_janela(*app_);
    ASSERT_TRUE(teste::esperar([&] { return !visivel(); })) << id;
  }
  ASSERT_TRUE(
      teste::esperar([] { return pagina("return window.daBandeja.length").get<int>() == 6; }));
  EXPECT_EQ(json::texto(pagina("return window.daBandeja")),
            R"(["janela-aberta","janela-aberta","janela-aberta","trocar-chave","janela-aberta",)"
            R"("procurar-atualizacao"])");
}

// No watcher on the bus: one line on standard error, then GTK's status icon.
TEST_F(ProgramaReal, SemVigiaUmaLinhaEAReserva) {
  // Capture starts before the tray is created, so the fallback's message is caught.
  testing::internal::CaptureStderr();
  const auto bandeja = bandeja::Bandeja::criar(
      *app_, {contexto::lado_icone, contexto::lado_icone, contexto::icone_padrao()});
  const bool decidiu =
      teste::esperar([&] { return bandeja->modo() != bandeja::Bandeja::Modo::iniciando; });
  // Capture stops before any assertion, so a failed wait cannot leave standard error captured.
  const auto erro = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(decidiu);
  EXPECT_EQ(bandeja->modo(), bandeja::Bandeja::Modo::reserva);
  EXPECT_TRUE(
      erro.starts_with("bandeja StatusNotifierItem indisponível (failed to register to "
                       "the StatusNotifierWatcher: "))
      << erro;
  EXPECT_TRUE(erro.ends_with("); usando a do GTK\n")) << erro;
  // Exactly one newline means the fallback writes a single line.
  EXPECT_EQ(std::ranges::count(erro, '\n'), 1) << erro;
}

}  // namespace
}  // namespace quorvel::desktop
