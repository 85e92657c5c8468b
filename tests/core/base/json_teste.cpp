/*
 * Exercises the JSON layer used for service replies and records. `analisar` is the strict reader:
 * it rejects a repeated key, trailing or malformed text and nesting past 128 levels, while
 * `analisar_resposta` keeps the last value of a repeated key in the first one's place but shares
 * the depth limit. Types described by a `Registro` specialization are read from an object by key
 * or from an array by position, and are written in the table's order. Enumerations and tagged
 * variants map to and from their names. Several tests check that finding repeated keys stays
 * correct and cheap for huge objects and for keys chosen to collide.
 */
#include "core/base/json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tests/apoio/chaves_colididas.hpp"

// Small records that use every kind of field, an enumeration and a tagged variant, as the
// action and manual-operation records do.
namespace exemplo {

// Uses one field of each kind. `id` and `nome` are required, and `vezes` defaults to 7 when
// absent. `nota` reads null as empty and is written as null, while `extra` is left out of the
// output when empty.
struct Item {
  std::uint64_t id = 0;
  std::string nome;
  std::uint32_t vezes = 7;
  std::optional<std::string> nota;
  std::optional<std::string> extra;
  bool operator==(const Item&) const = default;
};

// With three names the unknown-variant error says "one of"; with the two names of `Lado` it says
// "X or Y".
enum class Cor { azul, verde, vermelho };
enum class Lado { esquerdo, direito };

struct Criar {
  std::string nome;
  bool operator==(const Criar&) const = default;
};
struct Listar {
  bool operator==(const Listar&) const = default;
};

// A nullable field: none when absent or null, yet its place must be filled in the array form.
struct Par {
  std::uint64_t id = 0;
  std::optional<std::uint64_t> outro;
  std::optional<std::string> nota;
  bool operator==(const Par&) const = default;
};
using Operacao = std::variant<Criar, Listar>;

}  // namespace exemplo

namespace quorvel::json {

// `nome` names the struct in error texts ("expected struct Item"). The order of `campos` is both
// the position of each field in the array form and the key order used when writing.
template <>
struct Registro<exemplo::Item> {
  using R = exemplo::Item;
  static constexpr std::string_view nome = "Item";
  static constexpr std::tuple campos{obrigatorio("id", &R::id), obrigatorio("nome", &R::nome),
                                     padrao("vezes", &R::vezes), opcional("nota", &R::nota),
                                     omitivel("extra", &R::extra)};
};

template <>
struct Registro<exemplo::Cor> {
  // Names are listed in declaration order, so the position of a matched name picks the enumerator.
  static constexpr std::array<std::string_view, 3> variantes{"azul", "verde", "vermelho"};
};

template <>
struct Registro<exemplo::Lado> {
  static constexpr std::array<std::string_view, 2> variantes{"esquerdo", "direito"};
};

template <>
struct Registro<exemplo::Criar> {
  static constexpr std::string_view nome = "Criar";
  static constexpr std::tuple campos{obrigatorio("nome", &exemplo::Criar::nome)};
};

template <>
struct Registro<exemplo::Listar> {
  static constexpr std::string_view nome = "Listar";
  // An empty table lets the array form be just the tag, `["listar"]`.
  static constexpr std::tuple<> campos{};
};

template <>
struct Registro<exemplo::Par> {
  using R = exemplo::Par;
  static constexpr std::string_view nome = "Par";
  static constexpr std::tuple campos{obrigatorio("id", &R::id), anulavel("outro", &R::outro),
                                     opcional("nota", &R::nota)};
};

template <>
struct Registro<exemplo::Operacao> {
  static constexpr std::string_view nome = "Operacao";
  // The value under this key picks the alternative by its position in `variantes`, so "criar"
  // reads as `Criar`.
  static constexpr std::string_view etiqueta = "op";
  static constexpr std::array<std::string_view, 2> variantes{"criar", "listar"};
};

namespace {

// The error text of reading `texto` as T, or "" when it reads.
template <class T>
std::string erro_de(std::string_view texto) {
  // An empty string stands for success, so a table row with "" expects the text to read.
  auto lido = ler_texto<T>(texto);
  return lido ? std::string() : lido.error();
}

// A u64 accepts integers from 0 to 2^64−1, and "-0" reads as 0. Any text with a fraction or
// exponent, even "5.0" or "1e3", is refused as floating point, and the message prints it as a
// double (1e3 shows as 1000.0). One past the maximum is also parsed as a double, hence its
// floating-point message.
TEST(Json, NumerosSemSinalRecusamOQueNaoCabe) {
  struct Caso {
    std::string texto, erro;
  } casos[] = {
      {"0", ""},
      {"18446744073709551615", ""},
      {"-0", ""},
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"1.5", "invalid type: floating point `1.5`, expected u64"},
      {"5.0", "invalid type: floating point `5.0`, expected u64"},
      {"1e3", "invalid type: floating point `1000.0`, expected u64"},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {"-2.5e-3", "invalid type: floating point `-0.0025`, expected u64"},
      {"0.5", "invalid type: floating point `0.5`, expected u64"},
      {"-0.75", "invalid type: floating point `-0.75`, expected u64"},
      {R"("12")", R"(invalid type: string "12", expected u64)"},
      {"null", "invalid type: null, expected u64"},
      {"true", "invalid type: boolean `true`, expected u64"},
      {"[]", "invalid type: sequence, expected u64"},
      {"{}", "invalid type: map, expected u64"},
  };
  for (const auto& c : casos) EXPECT_EQ(erro_de<std::uint64_t>(c.texto), c.erro) << c.texto;

  // Values built in code hold signed integers.
  EXPECT_EQ(*ler<std::uint64_t>(Valor(5)), 5u);
  EXPECT_EQ(ler<std::uint64_t>(Valor(-5)).error(), "invalid value: integer `-5`, expected u64");
  // Narrower types check their own range: 65535 fits a u16 and 65536 does not.
  EXPECT_EQ(*ler_texto<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(erro_de<std::uint16_t>("65536"), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(erro_de<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(erro_de<std::uint32_t>("-4294967296"),
            "invalid value: integer `-4294967296`, expected u32");
}

// Types are not coerced into one another: "true" as text, or 0, is not a boolean. Null is accepted
// only by the optional. An empty string is a present value. A list reports its first bad element.
TEST(Json, TextosLogicosListasEOpcionais) {
  EXPECT_EQ(*ler_texto<std::string>(R"("ação\n")"), "ação\n");
  EXPECT_EQ(erro_de<std::string>("7"), "invalid type: integer `7`, expected a string");
  EXPECT_EQ(erro_de<std::string>("null"), "invalid type: null, expected a string");
  EXPECT_EQ(erro_de<bool>(R"("true")"), R"(invalid type: string "true", expected a boolean)");
  EXPECT_EQ(erro_de<bool>("0"), "invalid type: integer `0`, expected a boolean");

  EXPECT_EQ(*ler_texto<std::vector<std::uint64_t>>("[1,2,3]"),
            (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(erro_de<std::vector<std::uint64_t>>(R"([1,"2",-3])"),
            R"(invalid type: string "2", expected u64)");
  EXPECT_EQ(erro_de<std::vector<std::uint64_t>>(R"({"0":1})"),
            "invalid type: map, expected a sequence");

  EXPECT_EQ(*ler_texto<std::optional<std::string>>("null"), std::nullopt);
  EXPECT_EQ(*ler_texto<std::optional<std::string>>(R"("")"), "");
  EXPECT_EQ(erro_de<std::optional<std::string>>("1"),
            "invalid type: integer `1`, expected a string");
}

namespace {

// {"k0":0,"k1":1,...} with `n` keys, then `repetida` given again with the value -1.
std::string objeto_de(std::size_t n, std::optional<std::size_t> repetida = std::nullopt) {
  // The repeated key carries -1, so a reader that keeps the last value shows it at the first key's
  // position.
  std::string t = "{";
  for (std::size_t i = 0; i < n; ++i)
    t += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  if (repetida) t += ",\"k" + std::to_string(*repetida) + "\":-1";
  return t + "}";
}

}  // namespace

TEST(Json, TextoEstritoRecusaChaveRepetidaEExcessos) {
  struct Caso {
    std::string texto, erro;
  } casos[] = {
      {R"({"a":1,"b":2})", ""},
      {R"({"a":1,"a":1})", "duplicate field `a`"},
      {R"([{"x":{"y":1,"y":2}}])", "duplicate field `y`"},
      {R"([{"a":1},{"a":2}])", ""},
      // Past the keys compared one by one, in either half of the object.
      {objeto_de(40, 3), "duplicate field `k3`"},
      {objeto_de(40, 38), "duplicate field `k38`"},
      {"[" + objeto_de(17) + "," + objeto_de(17) + "]", ""},
      {R"({"a":1} x)", "syntax error"},
      {"", "syntax error"},
      {"{\"a\":\"\xff\"}", "syntax error"},
      {R"({"a":1,})", "syntax error"},
      {std::string(128, '[') + std::string(128, ']'), ""},
      {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded"},
  };
  // Errors are matched by substring, since the strict reader may add context around the expected
  // wording.
  for (const auto& c : casos) {
    auto lido = analisar(c.texto);
    if (c.erro.empty()) {
      EXPECT_TRUE(lido) << c.texto << ": " << lido.error();
    } else {
      ASSERT_FALSE(lido) << c.texto;
      EXPECT_NE(lido.error().find(c.erro), std::string::npos) << c.texto << ": " << lido.error();
    }
  }
  // The error is reworded and does not start with the library's exception prefix.
  EXPECT_FALSE(analisar(R"({"a":1} x)").error().starts_with("[json.exception"));
  // Key order survives the strict reader.
  EXPECT_EQ(texto(*analisar(R"({"z":1,"a":[true,null,"x"],"m":{}})")),
            R"({"z":1,"a":[true,null,"x"],"m":{}})");
}

// Replies read as they always were (a repeated key keeps its last value, in the
// first one's place), except that nesting too deep to walk safely is not JSON.
TEST(Json, RespostaLidaComoAntesMasSemProfundidadeExcessiva) {
  // Each text is also parsed by the library's own non-throwing parse. The reply reader must agree
  // with it on success and on the resulting text, including failure on empty or malformed input.
  const std::string textos[] = {
      R"({"a":1,"b":2,"a":{"x":[1]}})",
      R"([{"x":{"y":1,"y":[2]}},{"y":3}])",
      R"({"a":{"b":1},"a":null})",
      objeto_de(40, 2),
      objeto_de(40, 39),
      std::string(128, '[') + std::string(128, ']'),
      R"({"a":1} x)",
      "",
      "{\"a\":\"\xff\"}",
  };
  for (const auto& t : textos) {
    auto antes = Valor::parse(t, nullptr, false);
    auto lido = analisar_resposta(t);
    ASSERT_EQ(lido.has_value(), !antes.is_discarded()) << t;
    if (lido) {
      EXPECT_EQ(texto(*lido), texto(antes)) << t;
    }
  }
  // The repeated "a" keeps the first position but takes the value 3.
  EXPECT_EQ(texto(*analisar_resposta(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
  auto fundo = analisar_resposta(std::string(129, '[') + std::string(129, ']'));
  ASSERT_FALSE(fundo);
  EXPECT_NE(fundo.error().find("recursion limit exceeded"), std::string::npos) << fundo.error();
}

// Finding a repeated key costs the same however many keys came before it, so a
// large object reads in time proportional to its text.
TEST(Json, ObjetoComMuitasChavesLidoPorInteiro) {
  // With 200,000 keys read both ways, the first, middle and last members show that the order is
  // kept.
  constexpr std::size_t n = 200'000;
  const std::string grande = objeto_de(n);
  for (auto ler : {&analisar, &analisar_resposta}) {
    auto lido = ler(grande);
    ASSERT_TRUE(lido) << lido.error();
    ASSERT_EQ(lido->size(), n);
    const auto& membros = lido->get_ref<const Valor::object_t&>();
    EXPECT_EQ(membros.front().first, "k0");
    EXPECT_EQ(membros.begin()[123'456].first, "k123456");
    EXPECT_EQ(membros.back().second, n - 1);
  }
  // The strict reader names the repeated key. The reply reader keeps the count at n and puts -1 at
  // index 123,456, the first occurrence's place.
  auto repetida = objeto_de(n, 123'456);
  EXPECT_EQ(analisar(repetida).error(), "duplicate field `k123456`");
  auto ultima = analisar_resposta(repetida);
  ASSERT_TRUE(ultima);
  EXPECT_EQ(ultima->size(), n);
  EXPECT_EQ(ultima->get_ref<const Valor::object_t&>().begin()[123'456].second, -1);
}

// The standard library's string hash has no key, so keys that all share one value of it
// are cheap to make; the readers' index gives them no more work than ordinary keys of the
// same length and shape.
TEST(Json, ChavesDeUmSoHashPadraoCustamComoComuns) {
  constexpr std::size_t n = 30'000;
  // The `true` set shares a single `std::hash` value, as the loop checks; the `false` set is the
  // baseline of ordinary keys.
  const auto colididas = teste::chaves_de_hash(n, true);
  const std::size_t hash = std::hash<std::string_view>{}(colididas.front());
  for (const auto& chave : colididas) ASSERT_EQ(std::hash<std::string_view>{}(chave), hash);
  const std::string textos[] = {teste::objeto_de_chaves(teste::chaves_de_hash(n, false)),
                                teste::objeto_de_chaves(colididas)};
  for (auto ler : {&analisar, &analisar_resposta}) {
    // Each text is timed as the best of three reads. The colliding keys must cost less than four
    // times the ordinary ones.
    std::chrono::duration<double> custo[2];
    for (int i = 0; i < 2; ++i)
      custo[i] = teste::menor_tempo(3, [&] {
        auto lido = ler(textos[i]);
        ASSERT_TRUE(lido) << lido.error();
        EXPECT_EQ(lido->size(), n);
      });
    EXPECT_LT(custo[1], 4 * custo[0])
        << "comuns " << custo[0].count() << " s, colididas " << custo[1].count() << " s";
  }
}

// Wherever the index puts a key, the key given again is found: every size from the first
// indexed object through several growths of the index (64 to 1,024 slots), every key
// repeated at the object's end. The index keeps a key from the slot its hash bits name
// onwards; the object's first two keys are chosen to name the slot before the last one in
// every one of those sizes, and no other key names the last slot, so that slot always holds
// a key that was moved on into it, the one a probe that wrapped wrongly would miss.
TEST(Json, ChaveRepetidaAchadaEmQualquerVagaDoIndice) {
  std::vector<std::string> chaves;
  // Masking the key mark by 1023 and expecting 1022 means the same key falls in the second-to-last
  // slot at every size. For example 1022 & 63 is 62 with 64 slots, and 1022 & 1023 is 1022 with
  // 1024 slots.
  for (std::size_t i = 0; chaves.size() < 2; ++i)
    if (auto c = "v" + std::to_string(i); (detalhe::marca_de_chave(c) & 1023) == 1022)
      chaves.push_back(c);
  // Keys whose low six bits are all ones are skipped. Such a key would name the last slot at every
  // index size, since wider masks keep those bits.
  for (std::size_t i = 0; chaves.size() < 300; ++i)
    if (auto c = "k" + std::to_string(i); (detalhe::marca_de_chave(c) & 63) != 63)
      chaves.push_back(c);
  std::string inicio = "{";
  for (std::size_t n = 1; n <= chaves.size(); ++n) {
    inicio += (n > 1 ? ",\"" : "\"") + chaves[n - 1] + "\":" + std::to_string(n - 1);
    // Smaller objects are skipped, as they are below the size the index starts at.
    if (n < 17) continue;
    for (std::size_t p = 0; p < n; ++p) {
      const std::string texto = inicio + ",\"" + chaves[p] + "\":-1}";
      auto estrito = analisar(texto);
      ASSERT_FALSE(estrito) << n << " keys, " << chaves[p] << " repeated";
      // The strict reader's error must be exactly `campo_duplicado` of the key.
      ASSERT_EQ(estrito.error(), campo_duplicado(chaves[p])) << n << " keys";
      auto resposta = analisar_resposta(texto);
      ASSERT_TRUE(resposta) << resposta.error();
      ASSERT_EQ(resposta->size(), n) << n << " keys, " << chaves[p] << " repeated";
      ASSERT_EQ(resposta->get_ref<const Valor::object_t&>().begin()[p].second, -1) << n;
    }
  }
}

// Two keys whose hash bits kept by the index are equal are still two keys, and each is
// still found when repeated, whether both were there when the index was built or came
// after it.
TEST(Json, ChavesDeMarcaIgualSaoDuas) {
  std::unordered_map<std::uint32_t, std::string> vistas;
  std::string a, b;
  // Remembers the first key seen for each mark, and stops at the first later key whose mark is
  // already taken.
  for (std::size_t i = 0; b.empty(); ++i) {
    std::string chave = "m" + std::to_string(i);
    auto [vista, nova] = vistas.try_emplace(detalhe::marca_de_chave(chave), chave);
    if (!nova) a = vista->second, b = std::move(chave);
  }
  ASSERT_NE(a, b);
  ASSERT_EQ(detalhe::marca_de_chave(a), detalhe::marca_de_chave(b));
  // Twenty ordinary keys follow the pair in one list and come before it in the other.
  std::vector<std::string> antes_do_indice{a, b}, depois_do_indice;
  for (std::size_t i = 0; i < 20; ++i) {
    antes_do_indice.push_back("k" + std::to_string(i));
    depois_do_indice.push_back("k" + std::to_string(i));
  }
  depois_do_indice.insert(depois_do_indice.end(), {a, b});
  for (const auto& chaves : {antes_do_indice, depois_do_indice}) {
    auto estrito = analisar(teste::objeto_de_chaves(chaves));
    ASSERT_TRUE(estrito) << estrito.error();
    EXPECT_EQ(estrito->size(), chaves.size());
    auto resposta = analisar_resposta(teste::objeto_de_chaves(chaves));
    ASSERT_TRUE(resposta);
    // With no repeats, both readers must give the same text.
    EXPECT_EQ(texto(*resposta), texto(*estrito));
    for (const auto& repetida : {a, b}) {
      auto mais = chaves;
      mais.push_back(repetida);
      auto recusado = analisar(teste::objeto_de_chaves(mais));
      ASSERT_FALSE(recusado) << repetida << " repeated";
      EXPECT_EQ(recusado.error(), campo_duplicado(repetida));
      auto lido = analisar_resposta(teste::objeto_de_chaves(mais));
      ASSERT_TRUE(lido);
      // The count stays at the original size because the repeat replaces the earlier value and is
      // not added as a member.
      EXPECT_EQ(lido->size(), chaves.size()) << repetida << " repeated";
    }
  }
}

// An invalid byte in a string does not make writing fail; it is replaced by a fixed byte sequence.
TEST(Json, TextoEscritoNuncaFalha) {
  Valor v = {{"t", std::string("a\xff"
                               "b")}};
  EXPECT_EQ(texto(v),
            "{\"t\":\"a\xEF\xBF\xBD"
            "b\"}");
}

// Unknown keys are ignored and key names are matched case-sensitively. A null `vezes` is an error,
// while a null `nota` or `extra` reads as empty. The array form needs the two required fields,
// allows at most five, and the error quotes the full count of five.
TEST(Json, RegistroPorChaveEPorPosicao) {
  using exemplo::Item;
  struct Caso {
    std::string texto;
    std::optional<Item> item;
    std::string erro;
  } casos[] = {
      {R"({"id":1,"nome":"a"})", Item{.id = 1, .nome = "a"}, ""},
      {R"({"nome":"a","x":{"y":[1]},"id":1,"vezes":2,"nota":"n","extra":"e"})",
       Item{.id = 1, .nome = "a", .vezes = 2, .nota = "n", .extra = "e"}, ""},
      {R"({"id":1,"nome":"a","nota":null,"extra":null})", Item{.id = 1, .nome = "a"}, ""},
      {R"({"id":1,"nome":"a","vezes":null})", std::nullopt, "invalid type: null, expected u32"},
      {R"({"nome":"a"})", std::nullopt, "missing field `id`"},
      {R"({})", std::nullopt, "missing field `id`"},
      {R"({"ID":1,"nome":"a"})", std::nullopt, "missing field `id`"},
      // The first bad value in the object's own order ends the reading.
      {R"({"nome":5,"id":"x"})", std::nullopt, "invalid type: integer `5`, expected a string"},
      {R"([1,"a"])", Item{.id = 1, .nome = "a"}, ""},
      {R"([1,"a",3,"n","e"])", Item{.id = 1, .nome = "a", .vezes = 3, .nota = "n", .extra = "e"},
       ""},
      {R"([1])", std::nullopt, "invalid length 1, expected struct Item with 5 elements"},
      {R"([])", std::nullopt, "invalid length 0, expected struct Item with 5 elements"},
      {R"([1,"a",3,"n","e",null])", std::nullopt,
       "invalid length 6, expected fewer elements in array"},
      {R"([1,"a",-3])", std::nullopt, "invalid value: integer `-3`, expected u32"},
      {R"("item")", std::nullopt, R"(invalid type: string "item", expected struct Item)"},
      {"null", std::nullopt, "invalid type: null, expected struct Item"},
  };
  for (const auto& c : casos) {
    auto lido = ler_texto<Item>(c.texto);
    if (c.item) {
      ASSERT_TRUE(lido) << c.texto << ": " << lido.error();
      EXPECT_EQ(*lido, *c.item) << c.texto;
    } else {
      ASSERT_FALSE(lido) << c.texto;
      EXPECT_EQ(lido.error(), c.erro) << c.texto;
    }
  }
}

// Fields are written in table order: an empty `nota` as null, and an empty `extra` left out. The
// full record then reads back equal to itself.
TEST(Json, RegistroEscritoNaOrdemDaTabela) {
  EXPECT_EQ(escrever_texto(exemplo::Item{.id = 3, .nome = "é"}),
            R"({"id":3,"nome":"é","vezes":7,"nota":null})");
  exemplo::Item cheio{
      .id = 18446744073709551615u, .nome = "\"", .vezes = 0, .nota = "", .extra = "x"};
  EXPECT_EQ(escrever_texto(cheio),
            R"({"id":18446744073709551615,"nome":"\"","vezes":0,"nota":"","extra":"x"})");
  EXPECT_EQ(*ler_texto<exemplo::Item>(escrever_texto(cheio)), cheio);
}

// An enumeration reads from its exact name, or from a one-key object whose value is null. Case
// matters ("Verde" is refused), and a null is accepted only through an optional.
TEST(Json, EnumeracaoPorNomeExato) {
  using exemplo::Cor;
  EXPECT_EQ(*ler_texto<Cor>(R"("verde")"), Cor::verde);
  EXPECT_EQ(*ler_texto<Cor>(R"({"vermelho":null})"), Cor::vermelho);
  EXPECT_EQ(*ler_texto<std::optional<Cor>>("null"), std::nullopt);
  EXPECT_EQ(erro_de<Cor>(R"("Verde")"),
            "unknown variant `Verde`, expected one of `azul`, `verde`, `vermelho`");
  EXPECT_EQ(erro_de<exemplo::Lado>(R"("meio")"),
            "unknown variant `meio`, expected `esquerdo` or `direito`");
  EXPECT_EQ(erro_de<Cor>("1"), "invalid type: integer `1`, expected string or map");
  EXPECT_EQ(erro_de<Cor>(R"({"azul":1})"), "invalid type: integer `1`, expected unit variant");
  EXPECT_EQ(erro_de<Cor>(R"({"azul":null,"verde":null})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(escrever_texto(std::vector{Cor::azul, Cor::vermelho}), R"(["azul","vermelho"])");
  EXPECT_EQ(nome_de(Cor::verde), "verde");
}

// In object form the tag may appear anywhere and other keys are ignored. In array form the tag
// comes first, then the fields by position. Writing always puts the tag first.
TEST(Json, VarianteEtiquetadaEmQualquerPosicao) {
  using exemplo::Operacao;
  EXPECT_EQ(*ler_texto<Operacao>(R"({"nome":"x","op":"criar"})"), Operacao(exemplo::Criar{"x"}));
  EXPECT_EQ(*ler_texto<Operacao>(R"({"op":"listar","lixo":[1]})"), Operacao(exemplo::Listar{}));
  struct Caso {
    std::string texto, erro;
  } casos[] = {
      {R"({"nome":"x"})", "missing field `op`"},
      {R"({"op":"criar"})", "missing field `nome`"},
      {R"({"op":"apagar"})", "unknown variant `apagar`, expected `criar` or `listar`"},
      {R"({"op":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"op":"criar","op":"listar"})", "duplicate field `op`"},
      // The array form: the tag's value first, then the fields by position.
      {R"(["criar","x"])", ""},
      {R"(["listar"])", ""},
      {R"([])", "missing field `op`"},
      {R"(["criar"])", "invalid length 0, expected struct Criar with 1 element"},
      {R"(["listar",1])", "invalid length 1, expected fewer elements in array"},
      {R"([{"criar":null},"x"])", "invalid type: map, expected variant identifier"},
      {R"("criar")", R"(invalid type: string "criar", expected internally tagged enum Operacao)"},
  };
  for (const auto& c : casos) EXPECT_EQ(erro_de<Operacao>(c.texto), c.erro) << c.texto;
  EXPECT_EQ(escrever_texto(Operacao(exemplo::Criar{"y"})), R"({"op":"criar","nome":"y"})");
  EXPECT_EQ(escrever_texto(Operacao(exemplo::Listar{})), R"({"op":"listar"})");
}

// In the array form a null in the nullable field's place reads as none. A one-element array fails,
// quoting all three places. Writing emits both empty fields as null.
TEST(Json, CampoAnulavelOcupaSeuLugarNaLista) {
  using exemplo::Par;
  EXPECT_EQ(*ler_texto<Par>(R"({"id":1})"), Par{1});
  EXPECT_EQ(*ler_texto<Par>(R"({"id":1,"outro":null})"), Par{1});
  EXPECT_EQ(*ler_texto<Par>(R"([1,2])"), (Par{1, 2}));
  EXPECT_EQ(*ler_texto<Par>(R"([1,null])"), Par{1});
  EXPECT_EQ(erro_de<Par>(R"([1])"), "invalid length 1, expected struct Par with 3 elements");
  EXPECT_EQ(escrever_texto(Par{1}), R"({"id":1,"outro":null,"nota":null})");
}

// Read from text with its place: the line and column of the last byte taken when reading
// stopped, counted as the service's JSON library counts them.
TEST(Json, RegistroDeTextoDizOndeParou) {
  using exemplo::Item;
  // The column is that of the last byte consumed when reading stopped. For example "  7" stops at
  // column 3, while "7 " stops at column 1 because the trailing space was not consumed.
  struct Caso {
    std::string texto, erro;
  } casos[] = {
      {R"({"nome":"a"})", "missing field `id` at line 1 column 12"},
      {"{\n  \"id\": 1,\n  \"nome\": 2\n}",
       "invalid type: integer `2`, expected a string at line 3 column 11"},
      {"{\"id\":1,\"nome\":\"a\",\"vezes\":-3}",
       "invalid value: integer `-3`, expected u32 at line 1 column 29"},
      {R"({"x":[1,{"y":2}],"id":"1","nome":"a"})",
       R"(invalid type: string "1", expected u64 at line 1 column 25)"},
      {R"({"x":[1,{"y":2,"y":3}]})", "duplicate field `y` at line 1 column 18"},
      {"[1,\n\"a\",\n\"7\"]", R"(invalid type: string "7", expected u32 at line 3 column 3)"},
      {"[1,\n\"a\",\n7,\"n\",null,0]",
       "invalid length 6, expected fewer elements in array at line 3 column 12"},
      {"[1]", "invalid length 1, expected struct Item with 5 elements at line 1 column 3"},
      {"  7", "invalid type: integer `7`, expected struct Item at line 1 column 3"},
      {"7 ", "invalid type: integer `7`, expected struct Item at line 1 column 1"},
      {"-7.5e1", "invalid type: floating point `-75.0`, expected struct Item at line 1 column 6"},
      {std::string(129, '['), "recursion limit exceeded at line 1 column 129"},
  };
  for (const auto& c : casos) {
    auto lido = ler_texto_situado<Item>(c.texto);
    ASSERT_FALSE(lido) << c.texto;
    EXPECT_EQ(lido.error(), c.erro) << c.texto;
  }
  // Surrounding whitespace and a trailing newline do not keep a valid record from reading.
  EXPECT_EQ(*ler_texto_situado<Item>(" [1,\"a\"]\n"), (Item{.id = 1, .nome = "a"}));
  auto sintaxe = ler_texto_situado<Item>("{\"id\":1,}");
  ASSERT_FALSE(sintaxe);
  EXPECT_TRUE(sintaxe.error().starts_with("syntax error while parsing object key"))
      << sintaxe.error();
  EXPECT_TRUE(sintaxe.error().ends_with(" at line 1 column 9")) << sintaxe.error();
}

}  // namespace
}  // namespace quorvel::json
