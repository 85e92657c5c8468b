/*
 * Tests how the API record types are read from JSON text with `ler_texto` and written with
 * `escrever_texto`. Each case pairs an input text with either the expected value or the exact
 * error message, and `conferir` checks both kinds. Every value that reads successfully is also
 * written and read again, so reading and writing must agree. Other tests pin exact written output:
 * key order, defaults, and fields left out when unset. Further tests cover permission matching in
 * `Eu::pode` and the names of the `Ordem` values.
 */
#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

namespace quorvel::api {
namespace {

using json::escrever_texto;
using json::ler_texto;

// `esperado` holds either the value that should be read or the exact error text reading should
// produce.
template <class T>
struct Caso {
  std::string texto;
  std::expected<T, std::string> esperado;
};

// Reads every case; each record that reads is also written and read back unchanged.
template <class T>
void conferir(const std::vector<Caso<T>>& casos) {
  for (const auto& c : casos) {
    auto lido = ler_texto<T>(c.texto);
    // Failing cases compare the whole error text, so any change in wording breaks them.
    if (!c.esperado) {
      ASSERT_FALSE(lido) << c.texto;
      EXPECT_EQ(lido.error(), c.esperado.error()) << c.texto;
      continue;
    }
    ASSERT_TRUE(lido) << c.texto << ": " << lido.error();
    EXPECT_EQ(*lido, *c.esperado) << c.texto;
    // The round trip catches a field that is written under one key but read under another, or not
    // read back at all.
    auto relido = ler_texto<T>(escrever_texto(*lido));
    ASSERT_TRUE(relido) << escrever_texto(*lido) << ": " << relido.error();
    EXPECT_EQ(*relido, *lido) << escrever_texto(*lido);
  }
}

// Wraps an error text so that it can stand in a case's `esperado`.
std::unexpected<std::string> falha(std::string texto) { return std::unexpected(std::move(texto)); }

// This is 2^64−1, the largest `uint64_t`, used to check that an id of that size reads without
// loss.
constexpr std::uint64_t maximo = 18446744073709551615u;

// `nome` is required in `PastaRef`, and a bare number is not accepted in place of the object.
TEST(Registros, PastaRefEFavorito) {
  conferir<PastaRef>({
      {R"({"id":7,"nome":"Ação"})", PastaRef{7, "Ação"}},
      {R"({"id":7})", falha("missing field `nome`")},
      {R"(7)", falha("invalid type: integer `7`, expected struct PastaRef")},
  });
  // `atualizado_em` reads as plain text, so `"ontem"` is accepted just like a timestamp.
  Favorito completo{.id = 1,
                    .titulo = "Receitas",
                    .url = "https://x.example/a",
                    .pasta = PastaRef{2, "Cozinha"},
                    .criado_em = "2024-01-02T03:04:05Z",
                    .atualizado_em = "ontem"};
  // Key order is free, and a null optional field reads the same as a missing one. Unknown keys are
  // ignored, including `"Pasta"`, because matching is case-sensitive. An array reads its fields by
  // position. Negative, fractional and string ids each fail with their own message, and so does a
  // repeated key.
  conferir<Favorito>({
      {R"({"id":1,"titulo":"Receitas","url":"https://x.example/a","pasta":{"id":2,"nome":"Cozinha"},)"
       R"("criado_em":"2024-01-02T03:04:05Z","atualizado_em":"ontem"})",
       completo},
      {R"({"url":"u","titulo":"t","id":1})", Favorito{.id = 1, .titulo = "t", .url = "u"}},
      {R"({"id":1,"titulo":"t","url":"u","pasta":null,"criado_em":null})",
       Favorito{.id = 1, .titulo = "t", .url = "u"}},
      {R"({"id":1,"titulo":"t","url":"u","tags":["a"],"dono":{"id":"x"},"Pasta":5})",
       Favorito{.id = 1, .titulo = "t", .url = "u"}},
      {R"({"id":18446744073709551615,"titulo":"t","url":"u"})",
       Favorito{.id = maximo, .titulo = "t", .url = "u"}},
      {R"([1,"t","u",[2,"p"]])",
       Favorito{.id = 1, .titulo = "t", .url = "u", .pasta = PastaRef{2, "p"}}},
      {R"({"id":1,"titulo":"t","url":"u","pasta":2})",
       falha("invalid type: integer `2`, expected struct PastaRef")},
      {R"({"id":1,"titulo":"t","url":"u","pasta":{"id":2}})", falha("missing field `nome`")},
      {R"({"id":-1,"titulo":"t","url":"u"})", falha("invalid value: integer `-1`, expected u64")},
      {R"({"id":1.5,"titulo":"t","url":"u"})",
       falha("invalid type: floating point `1.5`, expected u64")},
      {R"({"id":"12","titulo":"t","url":"u"})",
       falha(R"(invalid type: string "12", expected u64)")},
      {R"({"id":1,"titulo":5,"url":"u"})", falha("invalid type: integer `5`, expected a string")},
      {R"({"id":1,"titulo":"t"})", falha("missing field `url`")},
      {R"({"id":1,"titulo":"t","url":"u","id":2})", falha("duplicate field `id`")},
      {R"([1,"t"])", falha("invalid length 2, expected struct Favorito with 6 elements")},
  });
  // Writing always emits all six keys, with null for the absent optional fields.
  EXPECT_EQ(
      escrever_texto(Favorito{.id = 1, .titulo = "t", .url = "u"}),
      R"({"id":1,"titulo":"t","url":"u","pasta":null,"criado_em":null,"atualizado_em":null})");
  EXPECT_EQ(
      escrever_texto(std::vector{completo}),
      R"([{"id":1,"titulo":"Receitas","url":"https://x.example/a","pasta":{"id":2,"nome":"Cozinha"},)"
      R"("criado_em":"2024-01-02T03:04:05Z","atualizado_em":"ontem"}])");
}

// A list fails with the error of its first bad element. An object or null where a list is expected
// fails, and an empty list reads as empty.
TEST(Registros, ListasFalhamPeloPrimeiroElementoRuim) {
  EXPECT_EQ(
      ler_texto<std::vector<Favorito>>(R"([{"id":1,"titulo":"a","url":"u"},{"id":2,"titulo":"b"}])")
          .error(),
      "missing field `url`");
  EXPECT_EQ(ler_texto<std::vector<Pasta>>(R"({"id":1})").error(),
            "invalid type: map, expected a sequence");
  EXPECT_EQ(ler_texto<std::vector<Pasta>>("null").error(),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(ler_texto<std::vector<Pasta>>("[]")->size(), 0u);
}

// `links` is required in `Pasta`, and null is rejected for it. In `PastaExcluida` the keys may
// come in any order, but `id` is required.
TEST(Registros, PastaEPastaExcluida) {
  conferir<Pasta>({
      {R"({"id":3,"nome":"Trabalho 2024","links":12})", Pasta{3, "Trabalho 2024", 12}},
      {R"({"id":3,"nome":"x"})", falha("missing field `links`")},
      {R"({"id":3,"nome":"x","links":null})", falha("invalid type: null, expected u64")},
  });
  EXPECT_EQ(escrever_texto(Pasta{3, "x", 0}), R"({"id":3,"nome":"x","links":0})");
  conferir<PastaExcluida>({
      {R"({"nome":"x","links_excluidos":4,"id":9})", PastaExcluida{9, "x", 4}},
      {R"({"nome":"x","links_excluidos":4})", falha("missing field `id`")},
  });
}

// `chave` may be missing and then reads as empty, but an explicit null is rejected. `expira_em` is
// optional.
TEST(Registros, EuEPermissoes) {
  conferir<Eu>({
      {R"({"apelido":"ana","chave":"oauth:site","permissoes":["notas:ler","*"],"expira_em":"2030"})",
       Eu{"ana", "oauth:site", {"notas:ler", "*"}, "2030"}},
      {R"({"apelido":"ana","permissoes":[]})", Eu{"ana", "", {}, std::nullopt}},
      {R"({"apelido":"ana","chave":null,"permissoes":[]})",
       falha("invalid type: null, expected a string")},
      {R"({"chave":"k","permissoes":[]})", falha("missing field `apelido`")},
      {R"({"apelido":"ana","chave":"k"})", falha("missing field `permissoes`")},
      {R"({"apelido":"ana","permissoes":"*"})",
       falha(R"(invalid type: string "*", expected a sequence)")},
      {R"({"apelido":"ana","permissoes":["a",1]})",
       falha("invalid type: integer `1`, expected a string")},
  });

  // `"*"` grants every scope. Any other permission must match the scope exactly, with case and
  // spaces counted. An empty list grants nothing.
  struct CasoPode {
    std::vector<std::string> permissoes;
    std::string escopo;
    bool pode;
  } casos[] = {
      {{"*"}, "favoritos:excluir", true},
      {{"*"}, "qualquer:coisa", true},
      {{"notas:ler", "favoritos:ler"}, "favoritos:ler", true},
      {{"Favoritos:ler"}, "favoritos:ler", false},
      {{"* "}, "favoritos:ler", false},
      {{" favoritos:ler"}, "favoritos:ler", false},
      {{}, "favoritos:ler", false},
      {{"favoritos:ler"}, "favoritos:escrever", false},
  };
  for (const auto& c : casos) {
    Eu eu{.apelido = "a", .permissoes = c.permissoes};
    EXPECT_EQ(eu.pode(c.escopo), c.pode)
        << c.escopo << " com " << testing::PrintToString(c.permissoes);
  }
}

// Fields that were never given are left out of the body. An empty title is still given, so it is
// written.
TEST(Registros, DadosFavoritoDeixaDeForaOQueNaoFoiDado) {
  EXPECT_EQ(escrever_texto(DadosFavorito{.url = "https://a.example"}),
            R"({"url":"https://a.example"})");
  EXPECT_EQ(escrever_texto(DadosFavorito{}), "{}");
  EXPECT_EQ(escrever_texto(DadosFavorito{.titulo = "t", .url = "u", .pasta = "sem-pasta"}),
            R"({"titulo":"t","url":"u","pasta":"sem-pasta"})");
  EXPECT_EQ(escrever_texto(DadosFavorito{.titulo = "", .pasta = "12"}),
            R"({"titulo":"","pasta":"12"})");
}

// Only the exact lowercase names are accepted, and null reads as no order. A wrong case or an
// empty string fails as an unknown variant, and a number or boolean fails with "expected string or
// map".
TEST(Registros, OrdemPeloNomeExato) {
  conferir<std::optional<Ordem>>({
      {R"("nome")", Ordem::nome},
      {R"("recentes")", Ordem::recentes},
      {R"("antigos")", Ordem::antigos},
      {R"("pasta")", Ordem::pasta},
      {"null", std::nullopt},
      {R"("Recentes")",
       falha("unknown variant `Recentes`, expected one of `nome`, `recentes`, `antigos`, `pasta`")},
      {R"("")",
       falha("unknown variant ``, expected one of `nome`, `recentes`, `antigos`, `pasta`")},
      {"1", falha("invalid type: integer `1`, expected string or map")},
      {"false", falha("invalid type: boolean `false`, expected string or map")},
  });
  // Reading from an already parsed `json::Valor` works the same way as reading from text.
  auto valor = json::ler<std::optional<Ordem>>(json::Valor("antigos"));
  ASSERT_TRUE(valor);
  EXPECT_EQ(*valor, Ordem::antigos);
  EXPECT_EQ(json::nome_de(Ordem::recentes), "recentes");
}

// `trecho`, `palavras`, `atualizada_em` and `pasta` may be missing and then default to `""`, 0 and
// null. An explicit null for `palavras` or `trecho` is still rejected, and the other spelling
// `atualizado_em` is ignored as an unknown key.
TEST(Registros, NotaResumoENota) {
  conferir<NotaResumo>({
      {R"({"id":4,"titulo":"Lista"})", NotaResumo{.id = 4, .titulo = "Lista"}},
      {R"({"id":4,"titulo":"Lista","trecho":"pão","palavras":2,"atualizada_em":"hoje","pasta":{"id":1,"nome":"Casa"}})",
       NotaResumo{4, "Lista", "pão", 2, "hoje", PastaRef{1, "Casa"}}},
      {R"({"id":4,"titulo":"Lista","palavras":null})", falha("invalid type: null, expected u64")},
      {R"({"id":4,"titulo":"Lista","trecho":null})",
       falha("invalid type: null, expected a string")},
      {R"({"id":4,"titulo":"Lista","atualizado_em":"x"})", NotaResumo{.id = 4, .titulo = "Lista"}},
  });
  // Writing emits the defaults explicitly rather than leaving the keys out.
  EXPECT_EQ(
      escrever_texto(NotaResumo{.id = 4, .titulo = "Lista"}),
      R"({"id":4,"titulo":"Lista","trecho":"","palavras":0,"atualizada_em":null,"pasta":null})");

  // `titulo` is required in `Nota`, and `link`, when given, must be a string.
  conferir<Nota>({
      {R"({"id":5,"titulo":"T"})", Nota{.id = 5, .titulo = "T"}},
      {R"({"id":5,"titulo":"T","conteudo":"# a\n\nb","palavras":2,"atualizada_em":"d","link":"https://l.example",)"
       R"("pasta":{"id":1,"nome":"P"}})",
       Nota{5, "T", "# a\n\nb", 2, "d", "https://l.example", PastaRef{1, "P"}}},
      {R"({"id":5,"conteudo":"c"})", falha("missing field `titulo`")},
      {R"({"id":5,"titulo":"T","palavras":null})", falha("invalid type: null, expected u64")},
      {R"({"id":5,"titulo":"T","link":7})", falha("invalid type: integer `7`, expected a string")},
  });
}

// `notas` and `arquivos` default to 0, and a negative count is rejected as an invalid `u64`.
TEST(Registros, PastasDeNotas) {
  conferir<PastaNota>({
      {R"({"id":1,"nome":"2024"})", PastaNota{1, "2024", 0, 0}},
      {R"({"id":1,"nome":"2024","notas":3,"arquivos":2})", PastaNota{1, "2024", 3, 2}},
      {R"({"id":1,"nome":"x","arquivos":-2})", falha("invalid value: integer `-2`, expected u64")},
  });
  EXPECT_EQ(escrever_texto(PastaNota{1, "a", 3, 2}),
            R"({"id":1,"nome":"a","notas":3,"arquivos":2})");
  // Only `nome` is required in `PastaNotaExcluida`, and an extra `id` key is ignored.
  conferir<PastaNotaExcluida>({
      {R"({"nome":"velha"})", PastaNotaExcluida{"velha", 0, 0}},
      {R"({"nome":"velha","notas_excluidas":4,"arquivos_excluidos":1,"id":9})",
       PastaNotaExcluida{"velha", 4, 1}},
      {R"({"notas_excluidas":4})", falha("missing field `nome`")},
  });
}

// A missing `tipo` defaults to `application/pdf`, but an explicit null is rejected. `1e3` is
// rejected as a float, and the message shows it as `1000.0`.
TEST(Registros, ArquivoNotaEUso) {
  conferir<ArquivoNota>({
      {R"({"id":8,"nome":"a.pdf"})", ArquivoNota{.id = 8, .nome = "a.pdf"}},
      {R"({"id":8,"nome":"f.png","tipo":"image/png","tamanho":1024,"pasta":{"id":2,"nome":"Img"},"criado_em":"c"})",
       ArquivoNota{8, "f.png", "image/png", 1024, PastaRef{2, "Img"}, "c"}},
      {R"({"id":8,"nome":"a.pdf","tipo":null})", falha("invalid type: null, expected a string")},
      {R"({"id":8,"nome":"a.pdf","tamanho":1e3})",
       falha("invalid type: floating point `1000.0`, expected u64")},
  });
  EXPECT_EQ(ler_texto<ArquivoNota>(R"({"id":8,"nome":"a"})")->tipo, "application/pdf");
  EXPECT_EQ(
      escrever_texto(ArquivoNota{.id = 8, .nome = "a"}),
      R"({"id":8,"nome":"a","tipo":"application/pdf","tamanho":0,"pasta":null,"criado_em":null})");
  conferir<UsoArquivos>({{R"({"usado":10,"cota":20})", UsoArquivos{10, 20}}});
  EXPECT_EQ(escrever_texto(UsoArquivos{10, 20}), R"({"usado":10,"cota":20})");
}

// `sistema` must be a real boolean, so 1 is rejected. In `FavoritoPacote` the folder is a plain
// name, so a folder object is rejected. The folder of a favourite inside a `Pacote` is optional,
// but a null `favoritos` list is rejected. Only `pacote` is required in `CargaPacote`.
TEST(Registros, Pacotes) {
  conferir<PacoteResumo>({
      {R"({"identificador":"ana.leituras"})", PacoteResumo{.identificador = "ana.leituras"}},
      {R"({"identificador":"q.base","descricao":"d","links":3,"sistema":true,"com_pastas":true,"notas":1,"arquivos":2})",
       PacoteResumo{"q.base", "d", 3, true, true, 1, 2}},
      {R"({"identificador":"a.b","sistema":1})",
       falha("invalid type: integer `1`, expected a boolean")},
      {R"({"descricao":"d"})", falha("missing field `identificador`")},
  });
  conferir<FavoritoPacote>({
      {R"({"titulo":"t","url":"u","pasta":"Estudos"})", FavoritoPacote{"t", "u", "Estudos"}},
      {R"({"titulo":"t","url":"u","pasta":{"id":1,"nome":"Estudos"}})",
       falha("invalid type: map, expected a string")},
  });
  conferir<Pacote>({
      {R"({"identificador":"a.b"})", Pacote{.identificador = "a.b"}},
      {R"({"identificador":"a.b","favoritos":[{"titulo":"t","url":"u"},{"titulo":"v","url":"w","pasta":"P"}],"links":2})",
       Pacote{.identificador = "a.b",
              .links = 2,
              .favoritos = {{"t", "u", std::nullopt}, {"v", "w", "P"}}}},
      {R"({"identificador":"a.b","favoritos":[{"titulo":"t","url":"u"},{"titulo":"v"}]})",
       falha("missing field `url`")},
      {R"({"identificador":"a.b","favoritos":null})",
       falha("invalid type: null, expected a sequence")},
  });
  conferir<CargaPacote>({
      {R"({"pacote":"a.b"})", CargaPacote{"a.b", 0, 0, false}},
      {R"({"pacote":"a.b","adicionados":3,"no_pacote":5,"limite_atingido":true})",
       CargaPacote{"a.b", 3, 5, true}},
      {R"({"adicionados":3})", falha("missing field `pacote`")},
  });
}

// The summary writes `links` right after `descricao`, while the full package writes it after
// `arquivos`, just before `favoritos`. An empty package still writes `"links":0` and an empty
// list.
TEST(Registros, PacoteEResumoMostramLinksEmLugaresDiferentes) {
  EXPECT_EQ(
      escrever_texto(PacoteResumo{.identificador = "a.b", .links = 2}),
      R"({"identificador":"a.b","descricao":null,"links":2,"sistema":false,"com_pastas":false,"notas":0,"arquivos":0})");
  EXPECT_EQ(
      escrever_texto(Pacote{
          .identificador = "a.b", .descricao = "d", .links = 2, .favoritos = {{"t", "u", "P"}}}),
      R"({"identificador":"a.b","descricao":"d","sistema":false,"com_pastas":false,"notas":0,"arquivos":0,)"
      R"("links":2,"favoritos":[{"titulo":"t","url":"u","pasta":"P"}]})");
  EXPECT_EQ(
      escrever_texto(Pacote{.identificador = "a.b"}),
      R"({"identificador":"a.b","descricao":null,"sistema":false,"com_pastas":false,"notas":0,"arquivos":0,)"
      R"("links":0,"favoritos":[]})");
}

}  // namespace
}  // namespace quorvel::api
