/*
 * Unit tests of the helpers behind the title fetch, run without any server. They pin how a typed
 * address gets its scheme, and how endereco_valido normalises an address or refuses it. They pin
 * how titulo_do_html prefers the og:title meta content to the title element, decodes entities,
 * collapses whitespace and cuts long text. They also pin how endereco_interno sorts IP literals
 * into inside and outside, and how many redirects seguir_redirecionamento allows and to which
 * schemes. Two tests check that extraction survives a page that makes its pattern backtrack and
 * that it runs on several threads at once.
 */
#include "core/titulo/titulo.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quorvel::titulo {
namespace {

TEST(CompletarEsquema, SoAceitaOsPrefixosExatos) {
  EXPECT_EQ(completar_esquema("  example.org "), "https://example.org");
  EXPECT_EQ(completar_esquema("http://example.org"), "http://example.org");
  EXPECT_EQ(completar_esquema("\u00A0https://example.org/a\t"), "https://example.org/a");
  EXPECT_EQ(completar_esquema("HTTP://example.org"), "https://HTTP://example.org");
  EXPECT_EQ(completar_esquema(""), "https://");
}

TEST(EnderecoValido, SoHttpEHttpsComHost) {
  for (const char* recusado :
       {"ftp://example.org", "mailto:alguem", "https://", "http:///", "example.org", "file:///etc",
        "javascript:alert(1)", "https://exa mple.org"})
    EXPECT_FALSE(endereco_valido(recusado)) << recusado;
  // Scheme and host come back in lower case, the non-default port stays, and the dot segment is
  // resolved: /a/../b becomes /b.
  const auto u = endereco_valido("HTTP://Example.org:8080/a/../b?q");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href, "http://example.org:8080/b?q");
  // A bracketed IPv6 literal counts as a host.
  EXPECT_TRUE(endereco_valido("https://[::1]/"));
}

// The og:title content wins wherever it sits and however its attribute names are cased, spaced or
// split over lines; a blank one falls back to the title element. A value stops at the first quote
// of either kind, so It's gives It, and Diz "oi" gives Diz once trimmed. Whitespace runs in the
// title element collapse to one space, the first title wins, and an unclosed title gives nothing.
TEST(TituloDoHtml, PrefereOgTitleEmQualquerOrdem) {
  struct Caso {
    std::string html;
    std::optional<std::string> esperado;
  } casos[] = {
      {R"(<head><meta property="og:title" content="Título OG"><title>Outro</title>)", "Título OG"},
      {R"(<META CONTENT='Ao contrário' Name=x PROPERTY = 'OG:Title' />)", "Ao contrário"},
      {"<meta\nproperty=\"og:title\"\ncontent=\"Em linhas\">", "Em linhas"},
      {R"(<meta property="og:title" content="  "><title>Do elemento</title>)", "Do elemento"},
      {R"(<meta property="og:title" content="It's here">)", "It"},
      {R"(<meta property="og:title" content='Diz "oi"'>)", "Diz"},
      // only the first og:title counts, even when a later one has text
      {R"(<meta property="og:title" content=""><meta property="og:title" content="Segundo"><title>T</title>)",
       "T"},
      {"<p>sem título</p>", std::nullopt},
      {"<title></title>", std::nullopt},
      {"<title> \u00A0 </title><meta>", std::nullopt},
      {"<TITLE lang=pt>\n\tUm\t título\n   longo  </Title>", "Um título longo"},
      {"<title>a</title><title>b</title>", "a"},
      {"<title>sem fim", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(titulo_do_html(c.html), c.esperado) << c.html;
}

// Decimal and lower-case-x hex references decode; surrogates, values above U+10FFFF and numbers
// too large to hold are dropped. &#X, upper-case names and any name other than amp, lt, gt, quot,
// apos and nbsp stay as written. Named references are decoded in a single pass, so &amp;lt; yields
// &lt; and not <.
TEST(TituloDoHtml, DecodificaEntidades) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"Caf&#233; &#xE9;&#xe9;", "Café éé"},
      {"a&#xD800;b&#99999999999;c&#x110000;d", "abcd"},
      {"&#X41; &AMP; &eacute;", "&#X41; &AMP; &eacute;"},
      {"&amp;lt; &lt;b&gt; &quot;x&quot; &apos;y&apos;", "&lt; <b> \"x\" 'y'"},
      {"&#38;amp;", "&"},  // numeric first, then named: "&amp;" from a reference is decoded too
      {"um&nbsp;&nbsp;dois", "um  dois"},
      {"&#x1F600;", "😀"},
      {"&#xFFFFFFFF; &#x100000000;", " "},
  };
  for (const auto& c : casos) EXPECT_EQ(decodificar_entidades(c.entrada), c.esperado) << c.entrada;
  // Inside a title, the decoded no-break spaces and &#10; count as whitespace and collapse, while
  // the unknown &ecirc; is kept.
  EXPECT_EQ(titulo_do_html("<title>um&nbsp;&nbsp;dois&#10;tr&ecirc;s</title>"),
            "um dois tr&ecirc;s");
  // Decoding comes before the blank check, so references that decode to whitespace leave no title.
  EXPECT_EQ(titulo_do_html("<title>&#32;&nbsp;</title>"), std::nullopt);
}

TEST(TituloDoHtml, CortaEm255Caracteres) {
  std::string longo;
  for (int i = 0; i < 300; ++i) longo += "é";
  const auto t = titulo_do_html("<title>" + longo + "</title>");
  ASSERT_TRUE(t);
  // The cut counts characters, not bytes: 255 two-byte letters make 510 bytes.
  EXPECT_EQ(*t, longo.substr(0, 255 * 2));
}

TEST(TituloDoHtml, PaginaHostilNaoPrendeABusca) {
  // Thousands of unclosed og:title tags make the pattern backtrack without end;
  // the search gives up and the title element still answers.
  std::string html;
  // 20,000 repetitions, each the start of an og:title tag with no value and no closing bracket.
  for (int i = 0; i < 20000; ++i) html += "<meta property='og:title' content";
  html += "<title>Ainda aqui</title>";
  EXPECT_EQ(titulo_do_html(html), "Ainda aqui");
}

TEST(TituloDoHtml, PadroesCompartilhadosEntreThreads) {
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> resultados(8);
  for (std::size_t i = 0; i < resultados.size(); ++i)
    threads.emplace_back([&, i] { resultados[i] = titulo_do_html("<title>x &#233;</title>"); });
  for (auto& t : threads) t.join();
  for (const auto& r : resultados) EXPECT_EQ(r, "x é");
}

TEST(EnderecoInterno, LoopbackRedeLocalELigacaoLocal) {
  struct Caso {
    const char* ip;
    bool interno;
  } casos[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"0.0.0.0", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"172.15.0.1", false},
      {"192.168.1.1", true},
      {"192.169.1.1", false},
      {"169.254.169.254", true},
      {"8.8.8.8", false},
      {"::1", true},
      {"::", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", false},
      {"2001:db8::1", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:192.168.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"::2", false},
      {"", true},
      {"localhost", true},
  };
  for (const auto& c : casos) EXPECT_EQ(endereco_interno(c.ip), c.interno) << c.ip;
}

TEST(SeguirRedirecionamento, AteCincoPedidosESoHttp) {
  // ja is the number of requests made so far: from one to five the redirect may be followed, at
  // six it may not, which matches the five-hop fetch test.
  for (std::size_t ja = 1; ja <= 5; ++ja)
    EXPECT_TRUE(seguir_redirecionamento("https://example.org/x", ja)) << ja;
  EXPECT_FALSE(seguir_redirecionamento("https://example.org/x", 6));
  EXPECT_TRUE(seguir_redirecionamento("http://example.org", 1));
  // Only absolute http and https targets qualify; a relative target is refused here, so a caller
  // must resolve it against the hop first.
  EXPECT_FALSE(seguir_redirecionamento("ftp://example.org/", 1));
  EXPECT_FALSE(seguir_redirecionamento("javascript:alert(1)", 1));
  EXPECT_FALSE(seguir_redirecionamento("/relativo", 1));
}

}  // namespace
}  // namespace quorvel::titulo
