// The StatusNotifierItem and its menu, spoken to over the private session bus
// of the test run (dbus-run-session) by a watcher stand-in on a connection of
// its own, as a panel would.
#include "shell/bandeja.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/vigia_sni.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>

namespace quorvel::shell {
namespace {

using teste::chamar;
using teste::esperar;
using teste::VigiaSni;

// Two RGBA pixels of a 2 × 1 icon. argb_de moves each pixel's fourth byte to the front, so 10, 20,
// 30, 40 becomes 40, 10, 20, 30.
constexpr std::array<std::uint8_t, 8> pixels{10, 20, 30, 40, 50, 60, 70, 80};

// The fixture's callbacks record into ativacoes_ and escolhas_, so each test sees exactly what the
// item handed back to the program.
class Bandeja : public testing::Test {
 protected:
  // The entries' own ids "a", "b" and "c" never appear on the bus: the menu numbers them 1, 2 and
  // 3 in this order, under root 0.
  ConfigBandeja config() {
    return {.id = "item-teste",
            .titulo = "Teste",
            .icone = {2, 1, pixels},
            .menu = {{"a", "Primeira"}, {"b", "Segunda"}, {"c", "Terceira"}},
            .ativar = [this] { ++ativacoes_; },
            .ao_escolher = [this](const std::string& id) { escolhas_.push_back(id); }};
  }

  // The item, or the error that stopped it.
  ItemNotificador::Resultado iniciar() {
    // criar answers through its callback, so iniciar turns the main loop until the result has
    // arrived.
    std::optional<ItemNotificador::Resultado> fim;
    ItemNotificador::criar(config(), [&](ItemNotificador::Resultado r) { fim = std::move(r); });
    EXPECT_TRUE(esperar([&] { return fim.has_value(); }));
    return std::move(*fim);
  }

  std::expected<Variante, std::string> menu(const VigiaSni& vigia, const char* metodo,
                                            GVariant* args) {
    // Calls the dbusmenu interface of the item registered last, at the menu's object path.
    return chamar(vigia.conexao(), vigia.itens().back(), caminho_menu, "com.canonical.dbusmenu",
                  metodo, args);
  }

  static std::string texto(const Variante& v) {
    // Printing with type annotations is why the expected texts carry markers such as uint32, @av
    // and objectpath.
    return Texto(g_variant_print(v.get(), TRUE)).get();
  }

  int ativacoes_ = 0;
  std::vector<std::string> escolhas_;
};

TEST(ArgbDe, CadaPixelRgbaViraAlfaVermelhoVerdeAzul) {
  const std::array<std::uint8_t, 9> com_sobra{1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Caso {
    IconeRgba icone;
    ImagemArgb imagem;
  };
  // A ninth byte cannot make a whole pixel, so the second case converts only the first eight; a 0
  // × 0 icon yields an empty image.
  const Caso casos[] = {
      {{2, 1, pixels}, {2, 1, {40, 10, 20, 30, 80, 50, 60, 70}}},
      // A trailing partial pixel is dropped.
      {{2, 1, com_sobra}, {2, 1, {4, 1, 2, 3, 8, 5, 6, 7}}},
      {{0, 0, {}}, {0, 0, {}}},
  };
  for (const auto& c : casos) EXPECT_EQ(argb_de(c.icone), c.imagem);
}

TEST_F(Bandeja, RegistraEPublicaItemEMenu) {
  // The watcher exists before the item starts, so registration finds it and itens() holds exactly
  // one service name.
  VigiaSni vigia;
  auto item = iniciar();
  ASSERT_TRUE(item.has_value()) << item.error();
  ASSERT_EQ(vigia.itens().size(), 1u);
  const auto servico = vigia.itens()[0];

  auto props = chamar(vigia.conexao(), servico, caminho_item, "org.freedesktop.DBus.Properties",
                      "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_TRUE(props.has_value()) << props.error();
  const auto prop = [&](const char* nome) {
    const Variante todas(g_variant_get_child_value(props->get(), 0));
    const Variante v(g_variant_lookup_value(todas.get(), nome, nullptr));
    return v ? texto(v) : "(ausente)";
  };
  EXPECT_EQ(prop("Id"), "'item-teste'");
  EXPECT_EQ(prop("Title"), "'Teste'");
  // The title is reused as the tooltip's title, with an empty icon name, no pixmaps and an empty
  // body.
  EXPECT_EQ(prop("ToolTip"), "('', @a(iiay) [], 'Teste', '')");
  // These are the bytes argb_de produced from pixels, printed in hex: 0x28 is 40, the alpha of the
  // first pixel.
  EXPECT_EQ(prop("IconPixmap"), "[(2, 1, [byte 0x28, 0x0a, 0x14, 0x1e, 0x50, 0x32, 0x3c, 0x46])]");
  EXPECT_EQ(prop("Menu"), "objectpath '/MenuBar'");
  EXPECT_EQ(prop("ItemIsMenu"), "false");
  // A panel that follows the protocol hides a passive item.
  EXPECT_EQ(prop("Status"), "'Active'");
  EXPECT_EQ(prop("Category"), "'ApplicationStatus'");

  const auto item_sni = [&](const char* metodo, GVariant* args) {
    return chamar(vigia.conexao(), servico, caminho_item, "org.kde.StatusNotifierItem", metodo,
                  args);
  };
  ASSERT_TRUE(item_sni("Activate", g_variant_new("(ii)", 5, 7)));
  EXPECT_EQ(ativacoes_, 1);
  // The middle click, the host's own menu request and the wheel are answered
  // and do nothing: only the left click toggles the window.
  const std::pair<const char*, GVariant*> outros[] = {
      {"SecondaryActivate", g_variant_new("(ii)", 5, 7)},
      {"ContextMenu", g_variant_new("(ii)", 5, 7)},
      {"Scroll", g_variant_new("(is)", 120, "vertical")},
  };
  // Each of these calls must get a reply rather than an error, yet ativacoes_ stays at the one
  // left-click activation.
  for (const auto& [metodo, args] : outros) {
    const auto r = item_sni(metodo, args);
    EXPECT_TRUE(r.has_value()) << metodo << ": " << r.error();
  }
  EXPECT_EQ(ativacoes_, 1);
}

TEST_F(Bandeja, MenuLayoutPropriedadesEEventos) {
  VigiaSni vigia;
  auto item = iniciar();
  ASSERT_TRUE(item.has_value()) << item.error();
  const auto como_texto = [](const std::expected<Variante, std::string>& r) {
    return r ? texto(*r) : "erro: " + r.error();
  };
  // An empty name list asks for every property of an entry; rotulo asks only for its label.
  const char* const nenhum[] = {nullptr};
  const char* const rotulo[] = {"label", nullptr};
  struct Caso {
    const char* metodo;
    GVariant* args;
    std::string resposta;
  };
  // GetLayout replies with revision 1 and the root 0. In GetGroupProperties, the unknown id 9 is
  // skipped without an error, while GetLayout on id 9 fails with InvalidArgs.
  const Caso casos[] = {
      {"GetLayout", g_variant_new("(ii^as)", 0, -1, nenhum),
       "(uint32 1, (0, {'children-display': <'submenu'>}, "
       "[<(1, {'label': <'Primeira'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
       "<(2, {'label': <'Segunda'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
       "<(3, {'label': <'Terceira'>, 'enabled': <true>, 'visible': <true>}, @av [])>]))"},
      // Only the properties asked for; depth 0 leaves the children out.
      {"GetLayout", g_variant_new("(ii^as)", 0, 0, rotulo), "(uint32 1, (0, @a{sv} {}, @av []))"},
      {"GetLayout", g_variant_new("(ii^as)", 2, -1, rotulo),
       "(uint32 1, (2, {'label': <'Segunda'>}, @av []))"},
      {"GetGroupProperties", g_variant_new("(@ai^as)", g_variant_new_parsed("[3, 9]"), rotulo),
       "([(3, {'label': <'Terceira'>})],)"},
      {"GetProperty", g_variant_new("(is)", 1, "label"), "(<'Primeira'>,)"},
      {"AboutToShow", g_variant_new("(i)", 0), "(false,)"},
      {"GetLayout", g_variant_new("(ii^as)", 9, -1, nenhum),
       "erro: GDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: unknown menu item 9"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(como_texto(menu(vigia, c.metodo, c.args)), c.resposta) << c.metodo;

  // Only a click on an entry reaches the program.
  const auto evento = [&](int id, const char* nome) {
    // The Event arguments are entry id, event name, a data variant and a timestamp.
    return menu(vigia, "Event", g_variant_new("(isvu)", id, nome, g_variant_new_int32(0), 0u));
  };
  EXPECT_TRUE(evento(2, "clicked"));
  // Hovering is answered but chooses nothing, and neither does a click on root 0; only unknown id
  // 9 fails.
  EXPECT_TRUE(evento(2, "hovered"));
  EXPECT_TRUE(evento(0, "clicked"));
  EXPECT_FALSE(evento(9, "clicked"));
  // EventGroup delivers the click on 3 and replies with the ids it could not find, here only 7.
  EXPECT_EQ(como_texto(menu(vigia, "EventGroup",
                            g_variant_new_parsed("([(3, 'clicked', <0>, uint32 0), "
                                                 "(7, 'clicked', <0>, uint32 0)],)"))),
            "([7],)");
  // Only the clicks on entries 2 and 3 reached ao_escolher, as the program's ids "b" and "c".
  EXPECT_EQ(escolhas_, (std::vector<std::string>{"b", "c"}));
}

TEST_F(Bandeja, SemVigiaOuSemHospedeiroNaoInicia) {
  {
    // With no watcher on the bus, the error text names the watcher's bus name.
    auto item = iniciar();
    ASSERT_FALSE(item.has_value());
    EXPECT_TRUE(item.error().starts_with("failed to register to the StatusNotifierWatcher: "))
        << item.error();
    EXPECT_NE(item.error().find("org.kde.StatusNotifierWatcher"), std::string::npos);
  }
  VigiaSni vigia(false);
  auto item = iniciar();
  ASSERT_FALSE(item.has_value());
  EXPECT_EQ(item.error(), "no StatusNotifierHost exists");
  // What did not start leaves nothing on the bus.
  ASSERT_EQ(vigia.itens().size(), 1u);
  const auto restou =
      chamar(vigia.conexao(), vigia.itens()[0], caminho_item, "org.freedesktop.DBus.Properties",
             "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"));
  EXPECT_FALSE(restou.has_value());
}

// A panel that restarts brings a new watcher, which learns of the item again;
// a dropped item leaves the bus.
TEST_F(Bandeja, NovoVigiaRecebeOItemDeNovo) {
  // Held in an optional so that the watcher can be destroyed and another built in its place, while
  // the item lives on.
  std::optional<VigiaSni> vigia(std::in_place);
  auto item = iniciar();
  ASSERT_TRUE(item.has_value()) << item.error();
  const auto servico = vigia->itens().at(0);
  vigia.reset();
  vigia.emplace();
  // The new watcher gets the same service name without the item being recreated.
  ASSERT_TRUE(esperar([&] { return !vigia->itens().empty(); }));
  EXPECT_EQ(vigia->itens(), std::vector<std::string>{servico});
  EXPECT_TRUE(chamar(vigia->conexao(), servico, caminho_item, "org.kde.StatusNotifierItem",
                     "Activate", g_variant_new("(ii)", 0, 0)));
  item->reset();
  EXPECT_FALSE(chamar(vigia->conexao(), servico, caminho_item, "org.kde.StatusNotifierItem",
                      "Activate", g_variant_new("(ii)", 0, 0)));
  EXPECT_EQ(ativacoes_, 1);
}

}  // namespace
}  // namespace quorvel::shell
