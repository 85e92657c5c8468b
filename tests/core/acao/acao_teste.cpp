/*
 * Tests reading an Acao from JSON, both from a parsed json::Valor and from raw text. They also
 * cover trimming of its text fields and which action types write. Error texts are compared word
 * for word, and the text reader's errors add a line and column, so any change in wording or
 * placement breaks these tables.
 */
#include "core/acao/acao.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::acao {
namespace {

using api::Ordem;

// Shorthand for an expected error in the case tables.
std::unexpected<std::string> falha(std::string texto) { return std::unexpected(std::move(texto)); }

// Builds a default action of the given type, then lets the lambda set just the fields a case
// needs.
Acao com(TipoAcao tipo, auto preencher) {
  auto acao = Acao::nova(tipo);
  preencher(acao);
  return acao;
}

// Every variant name in the order the error message lists them; adding or renaming a TipoAcao
// means editing this string.
const std::string tipos =
    "one of `buscar`, `listar`, `listar_pastas`, `adicionar`, `mover`, `renomear_favorito`, "
    "`criar_pasta`, "
    "`renomear_pasta`, `excluir`, `excluir_pasta`, `listar_notas`, `buscar_notas`, `ver_nota`, "
    "`criar_nota`, "
    "`acrescentar_nota`, `editar_nota`, `renomear_nota`, `excluir_nota`, `nao_entendi`";

// Both readers take the same cases: the value reader gives the error as it stands, the text
// reader the same error followed by where reading stopped.
TEST(Acao, LeitoresDeValorEDeTexto) {
  // Each case pairs input text with either the Acao it must yield or the exact error.
  struct Caso {
    std::string texto;
    std::expected<Acao, std::string> esperado;
  } casos[] = {
      {R"({"acao":"listar_notas"})", Acao::nova(TipoAcao::listar_notas)},
      {R"({"lixo":[1,{"a":null}],"busca":"loteria","acao":"buscar","x":7})",
       com(TipoAcao::buscar, [](Acao& a) { a.busca = "loteria"; })},
      {R"({"acao":"adicionar","url":"  https://x.example/a "})",
       com(TipoAcao::adicionar, [](Acao& a) { a.url = "  https://x.example/a "; })},
      {R"({"acao":"nao_entendi","busca":"b","pasta":"p","pasta_nova_nome":"n","titulo":"t","url":"u",)"
       R"("ordem":"antigos","nota_busca":"nb","nota_titulo":"nt","nota_texto":"a\nb","nota_instrucao":"i",)"
       R"("resposta":"r"})",
       Acao{TipoAcao::nao_entendi, "b", "p", "n", "t", "u", Ordem::antigos, "nb", "nt", "a\nb", "i",
            "r"}},
      {R"({"acao":"listar","ordem":null})", Acao::nova(TipoAcao::listar)},
      {R"({"acao":"listar","ordem":"pasta"})",
       com(TipoAcao::listar, [](Acao& a) { a.ordem = Ordem::pasta; })},
      {R"({"acao":{"ver_nota":null}})", Acao::nova(TipoAcao::ver_nota)},
      {R"({})", falha("missing field `acao`")},
      {R"({"Acao":"buscar","busca":"x"})", falha("missing field `acao`")},
      {R"({"acao":"Buscar"})", falha("unknown variant `Buscar`, expected " + tipos)},
      {R"({"acao":"buscar","busca":null})", falha("invalid type: null, expected a string")},
      {R"({"acao":"buscar","titulo":5})", falha("invalid type: integer `5`, expected a string")},
      {R"({"acao":"buscar","url":["a"]})", falha("invalid type: sequence, expected a string")},
      {R"({"acao":"listar","ordem":"Recentes"})",
       falha("unknown variant `Recentes`, expected one of `nome`, `recentes`, `antigos`, `pasta`")},
      {R"({"acao":"listar","ordem":1})",
       falha("invalid type: integer `1`, expected string or map")},
      {R"({"acao":7})", falha("invalid type: integer `7`, expected string or map")},
      {R"({"acao":null})", falha("invalid type: null, expected string or map")},
      {R"({"acao":{"ver_nota":1}})", falha("invalid type: integer `1`, expected unit variant")},
      {R"({"acao":{"ver_nota":null,"buscar":null}})",
       falha("invalid value: map, expected map with a single key")},
      {R"({"acao":{"Ver_nota":null}})", falha("unknown variant `Ver_nota`, expected " + tipos)},
      // The first bad entry in the object's order ends the reading.
      {R"({"busca":1,"acao":"x"})", falha("invalid type: integer `1`, expected a string")},
      {R"(["buscar","loteria"])", com(TipoAcao::buscar, [](Acao& a) { a.busca = "loteria"; })},
      {R"(["buscar"])", Acao::nova(TipoAcao::buscar)},
      {R"(["listar","","p","","","",null,"n"])", com(TipoAcao::listar,
                                                     [](Acao& a) {
                                                       // The array form is positional. Index 2 is pasta and
                                                       // index 7 is nota_busca; the null at index 6 leaves
                                                       // ordem at its default, and the empty strings match
                                                       // the default empty fields.
                                                       a.pasta = "p";
                                                       a.nota_busca = "n";
                                                     })},
      {R"(["listar","","","","","","recentes","","","","","r"])", com(TipoAcao::listar,
                                                                      [](Acao& a) {
                                                                        // Index 6 is ordem and index 11, the twelfth and
                                                                        // last, is resposta. The cases below show that a
                                                                        // shorter array is accepted, but an empty one or one
                                                                        // with 13 elements is not.
                                                                        a.ordem = Ordem::recentes;
                                                                        a.resposta = "r";
                                                                      })},
      {R"([])", falha("invalid length 0, expected struct Acao with 12 elements")},
      {R"(["buscar","","","","","",null,"","","","","",null])",
       falha("invalid length 13, expected fewer elements in array")},
      {R"(["buscar","","","","","",null,"","","","",1,null])",
       falha("invalid type: integer `1`, expected a string")},
      {R"(["buscar",null])", falha("invalid type: null, expected a string")},
      {R"("buscar")", falha(R"(invalid type: string "buscar", expected struct Acao)")},
      {"null", falha("invalid type: null, expected struct Acao")},
      {"true", falha("invalid type: boolean `true`, expected struct Acao")},
      {"1.5", falha("invalid type: floating point `1.5`, expected struct Acao")},
  };
  // Every case goes through both readers. The text must parse as JSON first, so all these cases
  // are syntactically valid.
  for (const auto& c : casos) {
    auto valor = json::analisar(c.texto);
    ASSERT_TRUE(valor) << c.texto;
    auto do_valor = Acao::ler(*valor);
    auto do_texto = Acao::ler_texto(c.texto);
    // On success, both readers must give the same Acao as the case, field for field.
    if (c.esperado) {
      ASSERT_TRUE(do_valor) << c.texto << ": " << do_valor.error();
      EXPECT_EQ(*do_valor, *c.esperado) << c.texto;
      ASSERT_TRUE(do_texto) << c.texto << ": " << do_texto.error();
      EXPECT_EQ(*do_texto, *c.esperado) << c.texto;
    } else {
      ASSERT_FALSE(do_valor) << c.texto;
      EXPECT_EQ(do_valor.error(), c.esperado.error()) << c.texto;
      ASSERT_FALSE(do_texto) << c.texto;
      // The text reader's error must be the value reader's exact message followed by a position,
      // so the two readers share their wording.
      EXPECT_TRUE(do_texto.error().starts_with(c.esperado.error() + " at line "))
          << c.texto << ": " << do_texto.error();
    }
  }
}

// The text reader names the line and column of the last byte taken when it stopped: the end
// of the value that failed, the end of the record when a field is missing, the repeated key.
TEST(Acao, LeitorDeTextoDizOndeParou) {
  // Only failing inputs here, each with the full expected message, position included.
  struct Caso {
    std::string texto, erro;
  } casos[] = {
      {"{}", "missing field `acao` at line 1 column 2"},
      {"{\n  \"busca\": \"x\"\n}", "missing field `acao` at line 3 column 1"},
      {"{\n  \"acao\": \"Buscar\"\n}",
       "unknown variant `Buscar`, expected " + tipos + " at line 2 column 18"},
      {R"({"acao":"buscar","busca":12})",
       "invalid type: integer `12`, expected a string at line 1 column 27"},
      {R"({"acao":"buscar","busca":null,"x":1})",
       "invalid type: null, expected a string at line 1 column 29"},
      {R"({"acao":"buscar","busca":"a","busca":"b"})",
       "duplicate field `busca` at line 1 column 36"},
      {R"({"x":{"y":1,"y":2},"acao":"buscar"})", "duplicate field `y` at line 1 column 15"},
      {"[]", "invalid length 0, expected struct Acao with 12 elements at line 1 column 2"},
      {R"(["buscar",7])", "invalid type: integer `7`, expected a string at line 1 column 11"},
      {R"(["buscar","","","","","",null,"","","","","",{}])",
       "invalid length 13, expected fewer elements in array at line 1 column 47"},
      {"5", "invalid type: integer `5`, expected struct Acao at line 1 column 1"},
      {"  12  ", "invalid type: integer `12`, expected struct Acao at line 1 column 4"},
      {R"("oi")", R"(invalid type: string "oi", expected struct Acao at line 1 column 4)"},
  };
  for (const auto& c : casos) {
    // Line and column are 1-based and count bytes, so the pretty-printed cases land on later
    // lines.
    auto lido = Acao::ler_texto(c.texto);
    ASSERT_FALSE(lido) << c.texto;
    EXPECT_EQ(lido.error(), c.erro) << c.texto;
  }
  // Syntax errors keep the parser's own words, placed the same way.
  for (const auto& [texto, lugar] :
       {std::pair{R"({"acao":"listar_notas"} x)", " at line 1 column 25"},
        std::pair{R"({"acao":"buscar")", " at line 1 column 16"},
        std::pair{"{\n\"acao\": buscar}", " at line 2 column 9"},
        std::pair{"", " at line 1 column 0"}}) {
    // Malformed JSON fails before any field is read: trailing text, a missing brace, a bare word
    // and empty input.
    auto lido = Acao::ler_texto(texto);
    ASSERT_FALSE(lido) << texto;
    // Only the start and the position are pinned; the parser's wording in between may vary.
    EXPECT_TRUE(lido.error().starts_with("syntax error while parsing "))
        << texto << ": " << lido.error();
    EXPECT_TRUE(lido.error().ends_with(lugar)) << texto << ": " << lido.error();
  }
  // White space around the value is allowed; any other byte after it is not.
  EXPECT_EQ(*Acao::ler_texto(" \t\r\n {\"acao\":\"listar_notas\"}\n "),
            Acao::nova(TipoAcao::listar_notas));
  // The non-ASCII bytes after the newline make reading fail, even though ASCII white space around
  // the value is accepted.
  EXPECT_FALSE(Acao::ler_texto("{\"acao\":\"listar_notas\"}\n\xc2\xa0"));
}

TEST(Acao, LimpaTiraEspacoUnicodeDasPontas) {
  Acao acao = com(TipoAcao::listar, [](Acao& a) {
    a.ordem = Ordem::nome;
    // Only the ends are trimmed: the inner double space stays and the trailing tab goes.
    a.busca = " loteria  federal\t";
    a.url = "  https://x.example/a\n";
    // Unicode spaces and separators at both ends are removed, while the newline inside the text is
    // kept.
    a.nota_texto = "\r\n\v\u0085\u00a0\u3000# Lista\n- [ ] pão\u2029\u2003";
    a.titulo = "\u200btitulo\u200b";  // a zero-width space is no white space
    a.resposta = " \t ";
  });
  // limpa runs on a moved copy, leaving acao intact for the titulo comparison below; this shows
  // limpa works on an rvalue.
  Acao limpa = std::move(Acao(acao)).limpa();
  EXPECT_EQ(limpa.busca, "loteria  federal");
  EXPECT_EQ(limpa.url, "https://x.example/a");
  EXPECT_EQ(limpa.nota_texto, "# Lista\n- [ ] pão");
  // titulo keeps its zero-width spaces unchanged.
  EXPECT_EQ(limpa.titulo, acao.titulo);
  // A field of only white space becomes empty, not absent.
  EXPECT_EQ(limpa.resposta, "");
  // limpa leaves the type and the ordering alone.
  EXPECT_EQ(limpa.acao, TipoAcao::listar);
  EXPECT_EQ(limpa.ordem, Ordem::nome);

  // In place, as the model's answer is cleaned after reading.
  auto lida = Acao::ler_texto(R"({"acao":"criar_nota","nota_texto":"  oi  ","pasta":"\u00a0x"})");
  ASSERT_TRUE(lida);
  // Called on an lvalue, limpa changes the action where it stands.
  lida->limpa();
  EXPECT_EQ(lida->nota_texto, "oi");
  EXPECT_EQ(lida->pasta, "x");
  // Bytes that are not UTF-8 stop the cut instead of being taken apart.
  Acao estranha = com(TipoAcao::buscar, [](Acao& a) { a.busca = " \xff \xc2"; });
  // The leading space is cut, but trimming stops at the bytes that are not valid UTF-8, so the
  // rest is left as is.
  EXPECT_EQ(estranha.limpa().busca, "\xff \xc2");
}

TEST(Acao, TiposQueEscrevem) {
  std::vector<std::string_view> escrevem;
  // Casting each index to TipoAcao relies on the enum values running from 0 to size-1 in the
  // registry's order.
  for (std::size_t i = 0; i < json::Registro<TipoAcao>::variantes.size(); ++i)
    if (escreve(static_cast<TipoAcao>(i)))
      escrevem.push_back(json::nome_de(static_cast<TipoAcao>(i)));
  // The read-only types, buscar, listar, listar_pastas, listar_notas, buscar_notas, ver_nota and
  // nao_entendi, must all be absent from this list.
  EXPECT_EQ(escrevem, (std::vector<std::string_view>{
                          "adicionar", "mover", "renomear_favorito", "criar_pasta",
                          "renomear_pasta", "excluir", "excluir_pasta", "criar_nota",
                          "acrescentar_nota", "editar_nota", "renomear_nota", "excluir_nota"}));
  // The name lookup gives the same snake_case text that the readers accept.
  EXPECT_EQ(json::nome_de(TipoAcao::nao_entendi), "nao_entendi");
}

}  // namespace
}  // namespace quorvel::acao
