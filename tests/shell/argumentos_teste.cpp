#include "shell/interno/argumentos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/apoio/chaves_colididas.hpp"

namespace quorvel::shell {
namespace {

std::string aninhado(std::size_t niveis) {
  return std::string(niveis, '[') + std::string(niveis, ']');
}

TEST(Argumentos, ProfundidadeDuplicadasETextoInvalido) {
  struct Caso {
    std::string texto;
    std::optional<std::string> lido;  // the value as JSON text, or none when refused
  };
  std::string muitas = "{";
  for (int i = 0; i < 40; ++i)
    muitas += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  muitas += "\"k3\":\"de novo\",\"k39\":{\"a\":[1]}}";
  const Caso casos[] = {
      {R"({"a":1,"texto":"ação ✓","lista":[1,null,{"b":false}]})",
       R"({"a":1,"texto":"ação ✓","lista":[1,null,{"b":false}]})"},
      {aninhado(profundidade_argumentos), aninhado(profundidade_argumentos)},
      {aninhado(profundidade_argumentos + 1), std::nullopt},
      {R"({"a":[{"b":{}}],"a":{"c":2},"d":3})", R"({"a":{"c":2},"d":3})"},
      {"{\"a\":1} x", std::nullopt},
      {"{\"a\":", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) {
    const auto lido = ler_argumentos(c.texto);
    ASSERT_EQ(lido.has_value(), c.lido.has_value()) << c.texto;
    if (lido) {
      EXPECT_EQ(lido->dump(), *c.lido);
    }
  }
  // Past the size where keys are indexed, a repeated key still replaces the first in place.
  const auto lido = ler_argumentos(muitas);
  ASSERT_TRUE(lido.has_value());
  ASSERT_EQ(lido->size(), 40u);
  EXPECT_EQ(lido->at("k3"), "de novo");
  EXPECT_EQ(std::next(lido->begin(), 3).key(), "k3");
  EXPECT_EQ(lido->at("k39"), Json::parse(R"({"a":[1]})"));
}

// Quadratic reading took tens of seconds here; linear, it is a fraction of one.
TEST(Argumentos, DuzentasMilChaves) {
  std::string texto = "{";
  for (int i = 0; i < 200'000; ++i)
    texto += "\"chave" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  texto += "\"chave7\":-1}";
  const auto lido = ler_argumentos(texto);
  ASSERT_TRUE(lido.has_value());
  ASSERT_EQ(lido->size(), 200'000u);
  EXPECT_EQ(lido->at("chave199999"), 199'999);
  EXPECT_EQ(lido->at("chave7"), -1);
  EXPECT_EQ(lido->begin().key(), "chave0");
}

// Keys that all share one value of the standard library's string hash (as the JSON
// readers' test checks) cost no more than ordinary keys of the same length and shape.
TEST(Argumentos, ChavesDeUmSoHashPadraoCustamComoComuns) {
  constexpr std::size_t n = 30'000;
  const std::string textos[] = {teste::objeto_de_chaves(teste::chaves_de_hash(n, false)),
                                teste::objeto_de_chaves(teste::chaves_de_hash(n, true))};
  std::chrono::duration<double> custo[2];
  for (int i = 0; i < 2; ++i)
    custo[i] = teste::menor_tempo(3, [&] {
      const auto lido = ler_argumentos(textos[i]);
      ASSERT_TRUE(lido.has_value());
      EXPECT_EQ(lido->size(), n);
    });
  EXPECT_LT(custo[1], 4 * custo[0])
      << "comuns " << custo[0].count() << " s, colididas " << custo[1].count() << " s";
}

}  // namespace
}  // namespace quorvel::shell
