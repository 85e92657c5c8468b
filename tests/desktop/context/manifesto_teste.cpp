/*
 * Tests the desktop manifest returned by manifesto(nullptr). The checks cover the default window
 * icon's RGBA pixels, compared against the packaged 32x32 PNG and the listed icon files, and the
 * main window's settings. They also cover package naming, the page context, the updater plugin
 * block and the extra permissions given to the shell. Each test builds its own manifest and only
 * reads the returned value. The icon test needs ICONES_DIR to name the icon directory at build
 * time.
 */
#include "desktop/context/manifesto.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/glib.hpp"
#include "shell/permissoes.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

namespace quorvel::contexto {
namespace {

// Reads one pixel of a row-major RGBA buffer with four bytes per pixel and no row padding. For (x,
// y) = (2, 1) on a 32-wide icon the offset is (1*32+2)*4 = 136. There is no bounds check, so
// callers must stay inside largura by altura.
std::array<std::uint8_t, 4> pixel(const shell::IconeRgba& icone, int x, int y) {
  const auto* p = &icone.pixels[static_cast<std::size_t>((y * icone.largura + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Manifesto, IconePadraoRgba) {
  const auto m = manifesto(nullptr);
  const auto& icone = m.shell.icone;
  ASSERT_EQ(icone.largura, 32);
  ASSERT_EQ(icone.altura, 32);
  // 32 by 32 pixels at four bytes each gives 4096 bytes, which also keeps every pixel() offset
  // used below inside the buffer.
  ASSERT_EQ(icone.pixels.size(), 4096u);
  using P = std::array<std::uint8_t, 4>;
  const P transparente{0, 0, 0, 0}, verde{0, 255, 65, 255}, preto{0, 0, 0, 255};
  // The four corners must be fully transparent (alpha 0), while the edge midpoints and the points
  // next to the top-left corner checked below are opaque green.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_EQ(pixel(icone, x, y), transparente);
  for (auto [x, y] : {std::pair{16, 0}, {0, 16}, {31, 16}, {16, 31}, {2, 1}, {1, 2}})
    EXPECT_EQ(pixel(icone, x, y), verde);
  // (3, 3) is just inside the green edge and must already be the opaque black background.
  EXPECT_EQ(pixel(icone, 3, 3), preto);
  EXPECT_EQ(pixel(icone, 16, 16), preto);  // inside the Q's ring
  EXPECT_EQ(pixel(icone, 9, 15), verde);   // the Q's left stroke
  // Counts green pixels in the 24 by 24 interior, from 4 to 27 on both axes; more than 60 of those
  // 576 pixels must be green.
  int verdes = 0;
  for (int y = 4; y < 28; ++y)
    for (int x = 4; x < 28; ++x) verdes += pixel(icone, x, y) == verde;
  EXPECT_GT(verdes, 60);  // the letter is drawn, not just the border

  // The PNG of the icon set holds the same pixels.
  GError* bruto = nullptr;
  // The GError is handed to shell::Erro right after loading, so its message can be printed when
  // loading returns null.
  shell::Objeto<GdkPixbuf> png(gdk_pixbuf_new_from_file(ICONES_DIR "/32x32.png", &bruto));
  shell::Erro erro(bruto);
  ASSERT_TRUE(png) << (erro ? erro->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(png.get()), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
  // Rows are compared through the pixbuf rowstride because it may exceed 32*4 = 128 bytes, while
  // row y of the in-memory icon starts at y*128.
  const int passo = gdk_pixbuf_get_rowstride(png.get());
  const auto* linhas = gdk_pixbuf_read_pixels(png.get());
  for (int y = 0; y < 32; ++y)
    EXPECT_EQ(
        std::memcmp(linhas + y * passo, &icone.pixels[static_cast<std::size_t>(y * 128)], 128), 0)
        << y;
  // Each name in m.icones is expected to start with icons/. That prefix is cut off and the rest is
  // looked up under ICONES_DIR, so icons/32x32.png must exist as ICONES_DIR/32x32.png.
  for (auto nome : m.icones) {
    const std::string caminho =
        std::string(ICONES_DIR) + "/" + std::string(nome.substr(std::strlen("icons/")));
    EXPECT_TRUE(g_file_test(caminho.c_str(), G_FILE_TEST_EXISTS)) << caminho;
  }
}

TEST(Manifesto, JanelaPoliticaEAtualizador) {
  const auto m = manifesto(nullptr);
  const auto& j = m.shell.janela;
  EXPECT_EQ(j.rotulo, "main");
  EXPECT_EQ(j.titulo, "Quorvel");
  EXPECT_EQ(j.pagina_inicial, "index.html");
  // Width 256 is checked, and a minimum and maximum height that are both 560 pin the window to one
  // height.
  EXPECT_EQ(j.tamanho.largura, 256.0);
  EXPECT_EQ(j.minimo.altura, 560.0);
  EXPECT_EQ(j.maximo.altura, 560.0);
  EXPECT_FALSE(j.visivel);
  EXPECT_FALSE(j.decorada);
  EXPECT_TRUE(j.sempre_no_topo);
  EXPECT_TRUE(j.fora_da_barra_de_tarefas);
  EXPECT_TRUE(j.focada);
  EXPECT_TRUE(j.armazenamento_persistente);

  // The policy must hold exactly 77 entries, so adding or removing one in manifesto means changing
  // this count.
  EXPECT_EQ(m.shell.politica.size(), 77u);
  EXPECT_EQ(m.pacote.versao, "0.2.1");
  EXPECT_EQ(m.pacote.nome_pacote, "quorvel-desktop");
  // The display name follows the build flag configuracao::com_ia. nome_produto(false) and
  // caminho_atualizacao(false) are checked for the variant without it, however the build is
  // configured.
  EXPECT_EQ(m.pacote.nome, configuracao::com_ia ? "Quorvel Desktop" : "Quorvel Rivu");
  EXPECT_EQ(nome_produto(false), "Quorvel Rivu");
  EXPECT_EQ(caminho_atualizacao(false), "/downloads/quorvel-zeri/atualizacao.json");

  // The page's links to the service's site go where the service is.
  EXPECT_EQ(m.shell.contexto, (json::Valor{{"site", site_do_servico(configuracao::api_base)}}));
  // site_do_servico keeps scheme, host and port and drops the path, as both examples show.
  EXPECT_EQ(site_do_servico("https://quorvel.example/api/v1"), "https://quorvel.example");
  EXPECT_EQ(site_do_servico("http://127.0.0.1:8080/api/v1"), "http://127.0.0.1:8080");

  const auto& atualizador = m.plugins.at("updater");
  // The updater block has exactly two keys with endpoints first, so key order in the JSON object
  // is part of the expected output.
  ASSERT_EQ(atualizador.size(), 2u);
  EXPECT_EQ(atualizador.begin().key(), "endpoints");
  const std::string endereco = atualizador["endpoints"].at(0);
  EXPECT_TRUE(endereco.ends_with(caminho_atualizacao(configuracao::com_ia))) << endereco;
  const std::string chave = atualizador["pubkey"];
  // The key is 152 characters of base64. The decoded bytes go into shell::Texto and are read with
  // the reported length, since the decoded data is not null-terminated.
  ASSERT_EQ(chave.size(), 152u);
  gsize tamanho = 0;
  shell::Texto arquivo(reinterpret_cast<char*>(g_base64_decode(chave.c_str(), &tamanho)));
  const std::string texto(arquivo.get(), tamanho);
  EXPECT_TRUE(texto.starts_with("untrusted comment: minisign public key ")) << texto;
  // This relies on find('\n') succeeding; if it returned npos, npos+1 would wrap to 0 and the
  // whole text would be checked instead.
  const auto linha = texto.substr(texto.find('\n') + 1);
  EXPECT_TRUE(linha.starts_with("RW")) << linha;  // "Ed" + key id + key

  // Host labels come out reversed with desktop appended, and the loopback address maps to
  // localhost.desktop.
  EXPECT_EQ(identificador_de("https://quorvel.example/api/v1"), "example.quorvel.desktop");
  EXPECT_EQ(identificador_de("http://127.0.0.1:8080/api/v1"), "localhost.desktop");
}

TEST(Permissoes, ConcessaoResolvida) {
  const auto m = manifesto(nullptr);
  // The extra permissions resolve to 93 commands. permite matches whole names, so the bare prefix
  // event and the empty string are refused, and an empty set refuses window.start_dragging.
  const shell::Permissoes p(m.shell.permissoes_extras);
  EXPECT_EQ(p.quantidade(), 93u);
  for (auto c :
       {"event.listen", "event.unlisten", "window.start_dragging", "app.version", "menu.set_icon",
        "tray.set_show_menu_on_left_click", "window.internal_toggle_maximize"})
    EXPECT_TRUE(p.permite(c)) << c;
  for (auto c :
       {"clipboard.write_text", "clipboard.read_text", "global_shortcut.register",
        "opener.open_url", "updater.check", "window.close", "window.set_size", "event", ""})
    EXPECT_FALSE(p.permite(c)) << c;
  EXPECT_FALSE(shell::Permissoes({}).permite("window.start_dragging"));
}

}  // namespace
}  // namespace quorvel::contexto
