/*
 * Checks that Manual::ler, which reads an already parsed JSON value, and Manual::ler_texto, which
 * reads raw text, accept the same operations and fail with the same error texts. Each case is
 * written with the markers FAV, NOTA and ARQ. com_registros expands these into the JSON records
 * below, and conferir runs the result through both readers. The tests cover every operation with
 * its fields, where the tag may sit, the defaults and type errors, the array form with its length
 * rules, and duplicate keys, which only the text reader is asked about.
 */
#include "core/assistente/manual.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <utility>

namespace quorvel::assistente {
namespace {

using M = Manual;

// Wraps an error text as std::unexpected, so that a Caso's esperado can hold either the operation
// or the exact message the readers must give.
std::unexpected<std::string> falha(std::string texto) { return std::unexpected(std::move(texto)); }

// These records must agree field by field with fav, nt and arq below, because the expected
// operations compare equal only if each record reads back to that value.
constexpr std::string_view favorito = R"({"id":3,"titulo":"Site","url":"https://x.example"})";
constexpr std::string_view nota = R"({"id":4,"titulo":"Compras","pasta":{"id":9,"nome":"Casa"}})";
constexpr std::string_view arquivo = R"({"id":5,"nome":"a.pdf"})";

// The text with every "FAV", "NOTA" and "ARQ" replaced by the records above.
std::string com_registros(std::string texto) {
  // After a replacement the next search starts at i + registro.size(), just past the inserted
  // record. For "FAV,FAV" the first marker at 0 becomes the record, and the search resumes after
  // it at the comma.
  for (auto [marca, registro] :
       {std::pair{std::string_view("FAV"), favorito}, std::pair{std::string_view("NOTA"), nota},
        std::pair{std::string_view("ARQ"), arquivo}})
    for (auto i = texto.find(marca); i != texto.npos; i = texto.find(marca, i + registro.size()))
      texto.replace(i, marca.size(), registro);
  return texto;
}

// The values the readers should build from the records above; changing one side without the other
// breaks every case that uses the marker.
const api::Favorito fav{.id = 3, .titulo = "Site", .url = "https://x.example"};
const api::NotaResumo nt{.id = 4, .titulo = "Compras", .pasta = api::PastaRef{9, "Casa"}};
const api::ArquivoNota arq{.id = 5, .nome = "a.pdf"};

// The list of variants in an unknown-variant error, in this exact order, so adding or reordering
// an operation in Manual changes this text.
const std::string operacoes =
    "one of `adicionar_link`, `editar_link`, `mover_link`, `excluir_link`, `criar_pasta`, "
    "`renomear_pasta`, "
    "`excluir_pasta`, `criar_nota`, `acrescentar_nota`, `editar_nota`, `criar_pasta_nota`, "
    "`renomear_pasta_nota`, "
    "`excluir_pasta_nota`, `nomear_sem_pasta_nota`, `mover_nota`, `renomear_nota`, `excluir_nota`, "
    "`mover_arquivo_nota`, `excluir_arquivo_nota`, `criar_pacote`, `carregar_pacote`, "
    "`excluir_pacote`";

struct Caso {
  std::string texto;
  // Either the operation the case must read to or the error text it must fail with, checked word
  // for word.
  std::expected<Manual::Operacao, std::string> esperado;
};

// Reads every case from the parsed value (as the command does) and from the text.
void conferir(std::initializer_list<Caso> casos) {
  for (const auto& c : casos) {
    auto texto = com_registros(c.texto);
    // Each expanded text must be valid JSON for the value path; an ASSERT failure here ends the
    // whole test at the first bad case.
    auto valor = json::analisar(texto);
    ASSERT_TRUE(valor) << texto;
    // Both readers must agree: the same operation on success, the same error string on failure.
    for (const auto& lido : {Manual::ler(*valor), Manual::ler_texto(texto)}) {
      if (c.esperado) {
        ASSERT_TRUE(lido) << texto << ": " << lido.error();
        EXPECT_EQ(lido->operacao, *c.esperado) << texto;
      } else {
        ASSERT_FALSE(lido) << texto;
        EXPECT_EQ(lido.error(), c.esperado.error()) << texto;
      }
    }
  }
}

// One case per operation. The u64 maximum 18446744073709551615 is accepted, a null pasta becomes
// an empty optional, and the extra "codigo" key of excluir_pacote leaves no trace in the expected
// operation.
TEST(Manual, CadaOperacaoComSeusCampos) {
  conferir({
      {R"({"op":"adicionar_link","url":"x.example","titulo":"X","pasta":2,"pasta_nova":"N"})",
       M::AdicionarLink{"x.example", "X", 2, "N"}},
      {R"({"op":"editar_link","favorito":FAV,"titulo":"T","url":"u","pasta":null})",
       M::EditarLink{fav, "T", "u", {}}},
      {R"({"op":"mover_link","favorito":FAV,"pasta":7})", M::MoverLink{fav, 7}},
      {R"({"op":"excluir_link","favorito":FAV})", M::ExcluirLink{fav}},
      {R"({"op":"criar_pasta","nome":"Receitas"})", M::CriarPasta{"Receitas"}},
      {R"({"op":"renomear_pasta","pasta":18446744073709551615,"nome":"N"})",
       M::RenomearPasta{18446744073709551615u, "N"}},
      {R"({"op":"excluir_pasta","pasta":0})", M::ExcluirPasta{0}},
      {R"({"op":"criar_nota","titulo":"T","texto":"# a","pasta":3,"pasta_nova":"2024"})",
       M::CriarNota{"T", "# a", 3, "2024"}},
      {R"({"op":"acrescentar_nota","nota":NOTA,"texto":"mais"})", M::AcrescentarNota{nt, "mais"}},
      {R"({"op":"editar_nota","id":4,"titulo":"T","original":"","conteudo":"c","pasta":1,"pasta_nova":"p"})",
       M::EditarNota{4, "T", "", "c", 1, "p"}},
      {R"({"op":"criar_pasta_nota","nome":"N"})", M::CriarPastaNota{"N"}},
      {R"({"op":"renomear_pasta_nota","pasta":9,"nome":"N"})", M::RenomearPastaNota{9, "N"}},
      {R"({"op":"excluir_pasta_nota","pasta":9})", M::ExcluirPastaNota{9}},
      {R"({"op":"nomear_sem_pasta_nota","nome":"Soltas"})", M::NomearSemPastaNota{"Soltas"}},
      {R"({"op":"mover_nota","nota":NOTA,"pasta":null})", M::MoverNota{nt, {}}},
      {R"({"op":"renomear_nota","nota":NOTA,"titulo":"Novo"})", M::RenomearNota{nt, "Novo"}},
      {R"({"op":"excluir_nota","nota":NOTA})", M::ExcluirNota{nt}},
      {R"({"op":"mover_arquivo_nota","arquivo":ARQ,"pasta":9})", M::MoverArquivoNota{arq, 9}},
      {R"({"op":"excluir_arquivo_nota","arquivo":ARQ})", M::ExcluirArquivoNota{arq}},
      {R"({"op":"criar_pacote","nome":"meu-pacote","descricao":"d","pasta":2})",
       M::CriarPacote{"meu-pacote", "d", 2}},
      {R"({"op":"carregar_pacote","identificador":"abc"})", M::CarregarPacote{"abc"}},
      {R"({"op":"excluir_pacote","identificador":"abc","codigo":"123"})", M::ExcluirPacote{"abc"}},
  });
}

// Absent optional fields default to an empty string or no folder, but an explicit null for a
// string field fails. Numbers must be non-negative integers: 1e2 is read as floating point and
// shown as 100.0, and 2^64 = 18446744073709551616 no longer fits, so it is reported as the rounded
// float 18446744073709552000.0.
TEST(Manual, EtiquetaCamposEPadroes) {
  conferir({
      // The tag may stand anywhere; keys of other operations are skipped.
      {R"({"nome":"Receitas","pasta":"x","op":"criar_pasta"})", M::CriarPasta{"Receitas"}},
      {R"({"op":"criar_nota","texto":"t"})", M::CriarNota{"", "t", {}, ""}},
      {R"({"op":"criar_pacote","nome":"p"})", M::CriarPacote{"p", "", {}}},
      {R"({"op":"adicionar_link","url":"u","pasta":null})", M::AdicionarLink{"u", "", {}, ""}},
      {R"({"op":"adicionar_link","url":"  u  ","pasta":12})",
       M::AdicionarLink{"  u  ", "", 12, ""}},
      {R"({"op":"criar_nota"})", falha("missing field `texto`")},
      {R"({"op":"editar_nota","id":1,"titulo":"t","conteudo":"c"})",
       falha("missing field `original`")},
      {R"({"op":"editar_nota","id":1,"titulo":"t","original":null,"conteudo":"c"})",
       falha("invalid type: null, expected a string")},
      {R"({"op":"criar_nota","texto":"t","titulo":null})",
       falha("invalid type: null, expected a string")},
      {R"({"op":"criar_pasta","nome":7})", falha("invalid type: integer `7`, expected a string")},
      {R"({"op":"renomear_pasta","nome":"n"})", falha("missing field `pasta`")},
      {R"({"op":"renomear_pasta","nome":"n","pasta":-1})",
       falha("invalid value: integer `-1`, expected u64")},
      {R"({"op":"renomear_pasta","nome":"n","pasta":1.5})",
       falha("invalid type: floating point `1.5`, expected u64")},
      {R"({"op":"renomear_pasta","nome":"n","pasta":1e2})",
       falha("invalid type: floating point `100.0`, expected u64")},
      {R"({"op":"renomear_pasta","nome":"n","pasta":null})",
       falha("invalid type: null, expected u64")},
      {R"({"op":"adicionar_link","url":"u","pasta":"12"})",
       falha(R"(invalid type: string "12", expected u64)")},
      {R"({"op":"adicionar_link","url":"u","pasta":18446744073709551616})",
       falha("invalid type: floating point `18446744073709552000.0`, expected u64")},
      {R"({"nome":"x"})", falha("missing field `op`")},
      {R"({"Op":"criar_pasta","nome":"x"})", falha("missing field `op`")},
      {R"({"op":"Criar_pasta","nome":"x"})",
       falha("unknown variant `Criar_pasta`, expected " + operacoes)},
      {R"({"op":5,"nome":"x"})", falha("invalid type: integer `5`, expected variant identifier")},
      {R"({"op":null})", falha("invalid type: null, expected variant identifier")},
      // A bad tag fails before any field is read.
      {R"({"nome":5,"op":{"criar_pasta":null}})",
       falha("invalid type: map, expected variant identifier")},
      {R"("criar_pasta")",
       falha(R"(invalid type: string "criar_pasta", expected internally tagged enum Manual)")},
      {"null", falha("invalid type: null, expected internally tagged enum Manual")},
      {"3", falha("invalid type: integer `3`, expected internally tagged enum Manual")},
      // A record field breaks with its record's own text.
      {R"({"op":"excluir_link","favorito":{"id":3,"url":"u"}})", falha("missing field `titulo`")},
      {R"({"op":"excluir_nota","nota":{"id":-4,"titulo":"t"}})",
       falha("invalid value: integer `-4`, expected u64")},
      {R"({"op":"excluir_arquivo_nota","arquivo":[]})",
       falha("invalid length 0, expected struct ArquivoNota with 6 elements")},
  });
}

// In the array form the tag comes first and the fields follow in declaration order. Lengths in the
// errors count fields only, without the tag, so ["adicionar_link","u","t"] has 2 of the 4 fields.
TEST(Manual, FormaDeLista) {
  conferir({
      {R"(["criar_pasta","Receitas"])", M::CriarPasta{"Receitas"}},
      {R"(["adicionar_link","u","t",null])", M::AdicionarLink{"u", "t", {}, ""}},
      {R"(["adicionar_link","u","t",4,"n"])", M::AdicionarLink{"u", "t", 4, "n"}},
      // Only the note forms may leave their folder off the end.
      {R"(["criar_nota","","texto"])", M::CriarNota{"", "texto", {}, ""}},
      {R"(["editar_nota",4,"t","o","c"])", M::EditarNota{4, "t", "o", "c", {}, ""}},
      {R"(["editar_nota",4,"t","o","c",null,"p"])", M::EditarNota{4, "t", "o", "c", {}, "p"}},
      {R"(["mover_nota",NOTA,7])", M::MoverNota{nt, 7}},
      {R"(["adicionar_link","u","t"])",
       falha("invalid length 2, expected struct variant Manual::AdicionarLink with 4 elements")},
      {R"(["mover_link",FAV])",
       falha("invalid length 1, expected struct variant Manual::MoverLink with 2 elements")},
      {R"(["criar_pacote","p"])",
       falha("invalid length 1, expected struct variant Manual::CriarPacote with 3 elements")},
      {R"(["criar_nota"])",
       falha("invalid length 0, expected struct variant Manual::CriarNota with 4 elements")},
      {R"(["criar_pasta","a","b"])", falha("invalid length 2, expected fewer elements in array")},
      {R"(["excluir_pasta","7"])", falha(R"(invalid type: string "7", expected u64)")},
      {R"([])", falha("missing field `op`")},
      {R"([5,"a"])", falha("invalid type: integer `5`, expected variant identifier")},
      {R"(["apagar"])", falha("unknown variant `apagar`, expected " + operacoes)},
  });
}

// Repeated keys are rejected, both at the top level and inside a nested record; these cases go
// only through ler_texto.
TEST(Manual, TextoRecusaCampoRepetido) {
  for (const auto& [texto, erro] :
       {std::pair{R"({"op":"criar_pasta","nome":"a","nome":"b"})", "duplicate field `nome`"},
        std::pair{R"({"op":"criar_pasta","op":"criar_pasta","nome":"a"})", "duplicate field `op`"},
        std::pair{R"({"op":"excluir_link","favorito":{"id":1,"id":1,"titulo":"t"}})",
                  "duplicate field `id`"}}) {
    auto lido = Manual::ler_texto(texto);
    ASSERT_FALSE(lido) << texto;
    EXPECT_EQ(lido.error(), erro) << texto;
  }
  // Trailing text after a complete object also makes the read fail.
  EXPECT_FALSE(Manual::ler_texto(R"({"op":"criar_pasta","nome":"a"} x)"));
}

}  // namespace
}  // namespace quorvel::assistente
