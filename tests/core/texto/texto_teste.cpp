#include "core/texto/texto.hpp"

#include <gtest/gtest.h>

namespace quorvel::texto {
namespace {

TEST(Normalizar, DobraAcentosCaixaEEspacos) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"", ""},
      {" \t\n\r ", ""},
      {"  Ação   URGENTE\t", "acao urgente"},
      {"ÉCOLE", "ecole"},
      {"İstanbul", "istanbul"},  // the dot above is a mark after decomposition
      {"a\u0301gua", "agua"},    // already decomposed input
      {"Øresund Łódź Æble Straße", "øresund łodz æble straße"},  // no canonical decomposition: kept
      {"ﬁm", "ﬁm"},                                              // compatibility forms stay
      {"ΟΔΟΣ ΣΑ", "οδος σα"},        // final sigma only at the end of a word
      {"ΟΔΌΣ.", "οδος."},            // the accent goes before the sigma's context is read
      {"\u0915\u093F", "\u0915"},    // spacing mark (Mc) dropped
      {"o\u20DD", "o"},              // enclosing mark (Me) dropped
      {"한", "\u1112\u1161\u11AB"},  // Hangul syllable as conjoining jamo, not recomposed
      {"a\u00A0b\u0085c\u3000d\ve\u2028f", "a b c d e f"},  // NBSP, NEL, ideographic space, VT, LS
      {"a\u200Bb", "a\u200Bb"},                             // zero-width space is no white space
  };
  for (const auto& c : casos) EXPECT_EQ(normalizar(c.entrada), c.esperado) << c.entrada;
}

TEST(Normalizar, TextoInvalidoViraCaractereDeSubstituicao) {
  EXPECT_EQ(normalizar("a\xFF"
                       "b"),
            "a\uFFFDb");
}

TEST(Normalizar, TextoLongoDobraComoPalavraAPalavra) {
  // Long texts are folded in pieces; the result must not show where they were cut.
  const std::string palavras_[] = {"ΟΔΟΣ",    "Ação\u00A0", "\u0301x", "ﬁ", "İ",
                                   "a\u0308", "\u3000",     "Σ.",      "😀É"};
  for (const char* separador : {" ", "\t\n", "\u00A0"}) {
    std::string longo, esperado;
    for (int i = 0; longo.size() < 200'000; ++i) {
      const std::string& p = palavras_[i % 9];
      longo += p + separador;
      const std::string dobrada = normalizar(p);
      if (!dobrada.empty()) esperado += (esperado.empty() ? "" : " ") + dobrada;
    }
    EXPECT_EQ(normalizar(longo), esperado) << "separador " << separador;
  }
}

TEST(MesmoNome, ComparaAsFormasDobradas) {
  EXPECT_TRUE(mesmo_nome("Música", "musica "));
  EXPECT_TRUE(mesmo_nome("São Paulo", "sao  paulo"));
  EXPECT_FALSE(mesmo_nome("Musica", "Músicas"));
  EXPECT_FALSE(mesmo_nome("música!", "musica"));
}

TEST(Cortar, ContaCaracteresNaoBytes) {
  EXPECT_EQ(cortar("çãõ", 2), "çã");
  EXPECT_EQ(cortar("çãõ", 2).size(), 4u);
  EXPECT_EQ(cortar("çãõ", 0), "");
  EXPECT_EQ(cortar("abc", 3), "abc");
  EXPECT_EQ(cortar("abc", 100), "abc");
  EXPECT_EQ(cortar("😀a", 1), "😀");
  EXPECT_EQ(cortar("", 5), "");
}

TEST(Dominio, TiraOHostDoEndereco) {
  struct Caso {
    std::string entrada;
    std::optional<std::string> esperado;
  } casos[] = {
      {"www.Example.org/x", "example.org"},
      {"https://user:senha@WWW.Exemplo.com.br:8080/caminho?q=1#f", "exemplo.com.br"},
      {"HTTPS://WWW.EXAMPLE.ORG", "example.org"},
      {"ftp://Host.Example/", "host.example"},
      {"foo://Host.Example/x", "host.example"},  // opaque host of another scheme, lower-cased here
      {"example.org:8080/x", "example.org"},
      {"www.", ""},                                // a host of exactly "www." gives an empty text
      {"www.www.example.org", "www.example.org"},  // only one prefix goes
      {"Bücher.example", "xn--bcher-kva.example"},
      {"https://faß.de", "xn--fa-hia.de"},  // non-transitional: ß is kept
      {"https://[2001:DB8:0:0::1]:443/", "[2001:db8::1]"},
      {"http://0x7F.1/", "127.0.0.1"},
      {"https://ex%41mple.org", "example.org"},
      {"texto qualquer", std::nullopt},  // a blank is not allowed in a host
      {"", std::nullopt},
      {"https://", std::nullopt},
      {"file:///etc/passwd", std::nullopt},  // no host
      {"mailto://", std::nullopt},
      {"https://example.org:abc/", std::nullopt},
      {"https://exa<mple.org", std::nullopt},
      {"https://[::1", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(dominio(c.entrada), c.esperado) << c.entrada;
}

TEST(Ajudantes, EspacosEPalavras) {
  EXPECT_EQ(aparar("\u00A0 a b \u3000"), "a b");
  EXPECT_EQ(aparar_fim("item  \t"), "item");
  EXPECT_EQ(aparar_inicio("\u0085x "), "x ");
  EXPECT_EQ(palavras("  um\u00A0dois\t\ttrês "),
            (std::vector<std::string_view>{"um", "dois", "três"}));
  EXPECT_EQ(recolher_espacos("\n a \n\n b "), "a b");
  EXPECT_EQ(dividir_linhas("a\n\nb\n"), (std::vector<std::string_view>{"a", "", "b", ""}));
}

TEST(Ajudantes, CaixaPeloMapeamentoCompleto) {
  EXPECT_EQ(maiusculas("straße"), "STRASSE");
  EXPECT_EQ(minusculas("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(minusculas("I"), "i");  // root locale, never the Turkish dotless i
  EXPECT_EQ(primeira_maiuscula("ßala"), "SSala");
  EXPECT_EQ(primeira_maiuscula("ção É"), "Ção É");
  EXPECT_EQ(primeira_maiuscula(""), "");
}

}  // namespace
}  // namespace quorvel::texto
