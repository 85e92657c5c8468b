/*
 * Exercises the shell's asset table, using the fixed table from the tests' helper. The perfect
 * hash must find each of its eight keys and refuse near misses, and it must build a one-to-one
 * layout for a thousand keys while refusing duplicate keys. A damaged compressed stream
 * decompresses to nothing. Serving maps request paths to keys, falling back to "/index.html", and
 * only documents carry the security policy, with the script hashes placed in its script-src.
 */
#include "shell/ativos.hpp"
#include "shell/hash_perfeito.hpp"
#include "tabela_teste.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quorvel::shell {
namespace {

const std::vector<std::string> chaves_da_tabela = {
    "/index.html",     "/pagina.js", "/estilo.css",    "/sobre.html",
    "/sub/index.html", "/ação.txt",  "/politica.html", "/politica.js"};

TEST(HashPerfeito, AchaCadaChaveEmUmaComparacaoERecusaAsOutras) {
  const auto& tabela = teste::tabela_teste();
  ASSERT_EQ(tabela.entradas().size(), chaves_da_tabela.size());
  for (const auto& chave : chaves_da_tabela) {
    // A hit must return the entry whose stored key equals the one asked, not just whatever
    // occupies the hashed slot.
    const auto* e = tabela.entrada(chave);
    ASSERT_NE(e, nullptr) << chave;
    EXPECT_EQ(e->chave, chave);
    EXPECT_TRUE(tabela.procurar(chave).has_value()) << chave;
  }
  EXPECT_EQ(tabela.procurar("/pagina.js"),
            "// Marks when the page's first script ran.\n"
            "window.primeiroScript = performance.now();\n");
  EXPECT_EQ(tabela.procurar("/ação.txt"), "ação");
  // Near misses that differ by case, extension, trailing slash or leading slash share most bytes
  // with real keys and must still come back null.
  for (std::string_view falta : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/",
                                 "/sub", "/nada.js", "/estilo.cssx", "/a\0b"})
    EXPECT_EQ(tabela.entrada(falta), nullptr) << falta;
}

TEST(HashPerfeito, ConstroiUmaBijecaoParaMilChaves) {
  std::vector<std::string> chaves;
  for (int i = 0; i < 1000; ++i)
    chaves.push_back("/pasta" + std::to_string(i % 7) + "/arquivo" + std::to_string(i) + ".js");
  auto layout = hash_perfeito::construir(chaves);
  ASSERT_TRUE(layout.has_value());
  // There is one displacement per bucket, and the bucket count depends only on the number of keys.
  ASSERT_EQ(layout->deslocamentos.size(), hash_perfeito::baldes_para(chaves.size()));
  std::set<std::size_t> vistas;
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    const auto h = hash_perfeito::hash(chaves[i]);
    const auto d = layout->deslocamentos[hash_perfeito::balde(h, layout->deslocamentos.size())];
    const auto p = hash_perfeito::posicao(h, d, chaves.size());
    EXPECT_EQ(layout->chave_na_posicao[p], i);
    vistas.insert(p);
  }
  // A thousand keys landing in a thousand distinct slots proves that no two keys collide.
  EXPECT_EQ(vistas.size(), chaves.size());
  // No displacement can separate two equal keys, so construir fails instead of building a layout.
  EXPECT_FALSE(hash_perfeito::construir({"/a", "/a"}).has_value());
}

TEST(Descomprimir, StreamDanificadoContaComoAusente) {
  const auto* e = teste::tabela_teste().entrada("/politica.html");
  ASSERT_NE(e, nullptr);
  std::vector<std::uint8_t> bytes(e->comprimido.begin(), e->comprimido.end());
  // A stream cut in half, one with a byte appended after its end, and three bytes of junk must all
  // yield no value, never partial output.
  EXPECT_FALSE(descomprimir(std::span(bytes).first(bytes.size() / 2)).has_value());
  bytes.push_back(0);
  EXPECT_FALSE(descomprimir(bytes).has_value());
  EXPECT_FALSE(descomprimir(std::vector<std::uint8_t>{0xff, 0xff, 0xff}).has_value());
}

TEST(Servir, RegrasDeCaminhoEQuedas) {
  // A document carries the security policy however it was reached.
  struct Caso {
    std::string_view caminho, chave;
    bool politica;
  };
  const Caso casos[] = {
      {"/", "/index.html", true},
      {"", "/index.html", true},
      {"/index.html", "/index.html", true},
      {"/index.html/", "/index.html", true},  // one trailing "/" is dropped
      {"/sobre", "/sobre.html", true},        // + ".html"
      {"/sobre/", "/sobre.html", true},
      {"/sub", "/sub/index.html", true},  // + "/index.html"
      {"/sub/", "/sub/index.html", true},
      {"/sub//", "/index.html", true},              // only one "/" goes
      {"/a%C3%A7%C3%A3o.txt", "/ação.txt", false},  // percent-decoded
      {"/ação.txt", "/ação.txt", false},
      {"/%E7%E3o.txt", "/index.html", true},    // not UTF-8: replaced, so no such key
      {"/nao-existe.js", "/index.html", true},  // anything else: the page document
      {"/pagina.js", "/pagina.js", false},
  };
  // With no hashes the policy passes unchanged, so each case can compare it to the exact text
  // given.
  const std::vector<std::string> hashes;
  for (const auto& c : casos) {
    auto servido = servir(teste::tabela_teste(), c.caminho, "default-src 'self'", hashes);
    ASSERT_TRUE(servido.has_value()) << c.caminho;
    EXPECT_EQ(servido->chave, c.chave) << c.caminho;
    EXPECT_EQ(servido->politica,
              c.politica ? std::optional<std::string>("default-src 'self'") : std::nullopt)
        << c.caminho;
  }
  // In an empty table even the "/index.html" fallback is missing, so nothing is served.
  const TabelaAtivos vazia({}, {});
  EXPECT_FALSE(servir(vazia, "/", "", hashes).has_value());
}

TEST(Servir, TipoDeConteudoEPoliticaSoNosDocumentos) {
  const std::vector<std::string> hashes = {"'sha256-AAAA'", "'sha256-BBBB'"};
  const std::string politica =
      "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:";
  auto html = servir(teste::tabela_teste(), "/sobre", politica, hashes);
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(html->tipo, "text/html; charset=utf-8");
  // The hashes go after the existing 'self' of script-src, in the order given and separated by
  // spaces; the other directives stay as they were.
  EXPECT_EQ(html->politica,
            "default-src 'self'; style-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; "
            "img-src 'self' data:");
  auto js = servir(teste::tabela_teste(), "/pagina.js", politica, hashes);
  ASSERT_TRUE(js.has_value());
  EXPECT_EQ(js->tipo, "text/javascript; charset=utf-8");
  EXPECT_FALSE(js->politica.has_value());

  struct Caso {
    std::string_view chave, tipo;
  };
  // Text types carry charset=utf-8 and binary ones do not; a key with no known extension gets
  // application/octet-stream.
  for (const auto& c :
       {Caso{"/a.css", "text/css; charset=utf-8"}, Caso{"/a.svg", "image/svg+xml"},
        Caso{"/a.png", "image/png"}, Caso{"/a.json", "application/json"},
        Caso{"/a.woff2", "font/woff2"}, Caso{"/semextensao", "application/octet-stream"}})
    EXPECT_EQ(tipo_de_conteudo(c.chave), c.tipo) << c.chave;
}

TEST(Politica, HashesVaoParaScriptSrcOuPartemDeDefaultSrc) {
  const std::vector<std::string> h = {"'sha256-X'"};
  // When there is no script-src, a new one is appended at the end. It starts from the sources of
  // default-src, here 'self', and otherwise holds only the hashes.
  EXPECT_EQ(politica_com_hashes("default-src 'self'; img-src data:", h),
            "default-src 'self'; img-src data:; script-src 'self' 'sha256-X'");
  EXPECT_EQ(politica_com_hashes("img-src data:", h), "img-src data:; script-src 'sha256-X'");
  // Extra blanks are trimmed and empty directives dropped when the policy is rebuilt.
  EXPECT_EQ(politica_com_hashes(" script-src  'self' ;;", h), "script-src 'self' 'sha256-X'");
  // An empty hash list leaves the policy exactly as given.
  EXPECT_EQ(politica_com_hashes("default-src 'self'", {}), "default-src 'self'");
}

}  // namespace
}  // namespace quorvel::shell
