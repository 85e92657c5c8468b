// The note actions against the service stand-in and a scripted chat server:
// creating, appending, renaming and deleting staged as given; the edit by its
// rules, by the model within its size limit, with untouched lines kept byte for
// byte; and the note-folder lookups, digit-only names made at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/api/notas.hpp"
#include "tests/core/assistente/apoio.hpp"

namespace quorvel::assistente::apoio {
namespace {

// Builds an action of the given type, with only the note title, text and instruction filled in.
Acao acao(TipoAcao tipo, std::string titulo = "", std::string texto = "",
          std::string instrucao = "") {
  auto a = Acao::nova(tipo);
  a.nota_titulo = std::move(titulo);
  a.nota_texto = std::move(texto);
  a.nota_instrucao = std::move(instrucao);
  return a;
}

std::string repetir(std::string_view pedaco, std::size_t vezes) {
  std::string s;
  for (std::size_t i = 0; i < vezes; ++i) s += pedaco;
  return s;
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. For "é", two
// bytes, only the first byte is counted, giving 1.
std::size_t caracteres(std::string_view s) {
  return std::ranges::count_if(s, [](unsigned char c) { return (c & 0xC0) != 0x80; });
}

// A title with no text asks for the text. With an empty title, the title is taken from the first
// heading, with its first letter capitalized. The title is cut to 255 characters and the content
// to 100000 characters, not bytes, since each "ã" or "é" takes two bytes.
TEST(CriarNota, TituloETextoNosLimites) {
  ServicoFalso servico;
  const auto a = conectar(servico);
  EXPECT_EQ(texto(a.criar_nota(acao(TipoAcao::criar_nota, "Só o título"))), "O que anotar?");
  EXPECT_EQ(escrita<Escrita::CriarNota>(
                a.criar_nota(acao(TipoAcao::criar_nota, "", "\n## compras da semana\n- pão"))),
            (Escrita::CriarNota{.titulo = "Compras da semana",
                                .conteudo = "\n## compras da semana\n- pão"}));
  auto longa = escrita<Escrita::CriarNota>(
      a.criar_nota(acao(TipoAcao::criar_nota, repetir("ã", 300), repetir("é", 150'000))));
  EXPECT_EQ(longa.titulo, repetir("ã", 255));
  EXPECT_EQ(longa.conteudo, repetir("é", 100'000));
  EXPECT_FALSE(longa.pasta);
  EXPECT_FALSE(longa.aviso);
}

TEST(ContinuarNota, CadaTipoSobreANotaAchada) {
  ServicoFalso servico;
  const auto a = conectar(servico);
  const auto notas = valor(api::notas(a.api, "gato", 20, 1)).first;
  ASSERT_EQ(notas.size(), 1u);
  const auto& gato = notas.front();

  struct Caso {
    Acao acao;
    std::optional<Escrita> escrita;
    std::string mensagem;
  } casos[] = {
      {acao(TipoAcao::acrescentar_nota), std::nullopt, "O que acrescentar?"},
      {acao(TipoAcao::acrescentar_nota, "", repetir("ã", 150'000)),
       Escrita::AcrescentarNota{gato, repetir("ã", 100'000)}, ""},
      {acao(TipoAcao::renomear_nota), std::nullopt, "Qual o título novo?"},
      {acao(TipoAcao::renomear_nota, repetir("x", 300)),
       Escrita::RenomearNota{gato, repetir("x", 255)}, ""},
      {acao(TipoAcao::excluir_nota), Escrita::ExcluirNota{gato}, ""},
      {acao(TipoAcao::editar_nota), std::nullopt, "O que mudar na nota?"},
      {acao(TipoAcao::criar_nota, "t", "texto"), std::nullopt, "Não entendi."},
      {acao(TipoAcao::mover), std::nullopt, "Não entendi."},
  };
  servico.servidor().limpar_pedidos();
  for (const auto& c : casos) {
    // continuar_nota and escolher_nota must give the same answer for each action. Actions that
    // don't act on a note, such as criar_nota and mover, get "Não entendi.".
    for (auto r : {a.continuar_nota(c.acao, gato), a.escolher_nota(c.acao, gato)}) {
      ASSERT_TRUE(r) << r.error().texto();
      if (c.escrita) {
        ASSERT_TRUE(r->como<Resposta::Confirmar>()) << texto(r);
        EXPECT_EQ(r->como<Resposta::Confirmar>()->escrita, *c.escrita);
      } else {
        EXPECT_EQ(texto(r), c.mensagem);
      }
    }
  }
  // Staging these actions sends nothing to the service, because the requests were cleared just
  // before the loop.
  EXPECT_TRUE(recebidos(servico).empty());

  // ver_nota reads the note from the service anew, so once the note is deleted the lookup fails
  // with NaoEncontrado.
  auto ver = a.continuar_nota(acao(TipoAcao::ver_nota), gato);
  ASSERT_TRUE(ver && ver->como<Resposta::Nota>());
  EXPECT_EQ(ver->como<Resposta::Nota>()->nota, valor(api::nota(a.api, gato.id)));
  valor(api::excluir_nota(a.api, gato.id));
  auto sumiu = a.continuar_nota(acao(TipoAcao::ver_nota), gato);
  ASSERT_FALSE(sumiu);
  EXPECT_TRUE(sumiu.error().como<Erro::Api>()->erro.eh<api::ErroApi::NaoEncontrado>());
}

// The edit: what the service holds, the instruction and the model's answer, and
// what comes of it (the staged text, a message or "erro: " and the error).
TEST(EditarNota, RegrasPrimeiroDepoisOModelo) {
  // The 19-character prefix, 2980 copies of "é" and the final newline make exactly 3000
  // characters, the largest note the model may edit.
  const auto tres_mil = "Título\r\nlinha um  \n" + repetir("é", 3000 - 20) + "\n";
  ASSERT_EQ(caracteres(tres_mil), 3000u);
  // 360 lines of 28 characters each, 10080 characters per block, so these notes are far over 3000
  // characters yet are still edited by the rules, without the model.
  const auto filler = repetir("uma linha qualquer de texto\n", 360);
  struct Caso {
    const char* nome;
    std::string conteudo;
    std::string instrucao;
    std::optional<std::string> modelo;  // the model's content; none: no chat client
    std::string esperado;
  } casos[] = {
      {"marca a tarefa sem modelo numa nota grande", filler + "- [ ] pão\n" + filler,
       "marca o pão como feito", std::nullopt, filler + "- [x] pão\n" + filler},
      {"troca a palavra sem modelo", "Reunião com Ana.\r\nANA chega às 9.\n", "troca Ana por Bia",
       std::nullopt, "Reunião com Bia.\r\nBIA chega às 9.\n"},
      {"3000 caracteres vão ao modelo; as linhas que ele só redigitou ficam como eram", tres_mil,
       "encurta", R"({"texto": "Título\nlinha um\nfim"})", "Título\r\nlinha um  \nfim\n"},
      {"3001 caracteres: o tamanho antes da falta do modelo", tres_mil + "x", "encurta",
       std::nullopt,
       "A nota \"Nota de teste\" é grande demais para eu editar aqui. Edite pelo site."},
      {"sem modelo", repetir("a", 200), "encurta", std::nullopt,
       "erro: esse pedido precisa da IA, que não está ligada"},
      {"sem texto", "a\nb", "encurta", R"({"outro": "x"})",
       "Não achei o que mudar na nota \"Nota de teste\"."},
      {"texto nulo", "a\nb", "encurta", R"({"texto": null})",
       "Não achei o que mudar na nota \"Nota de teste\"."},
      {"texto em branco", "a\nb", "encurta", R"({"texto": " \n "})",
       "Não achei o que mudar na nota \"Nota de teste\"."},
      {"só espaços no fim", "a\nb", "encurta", R"({"texto": "a\nb  \n\n"})",
       "Não achei o que mudar na nota \"Nota de teste\"."},
  };
  Modelo modelo;  // outlives the chat clients' open connections
  ServicoFalso servico;
  auto a = conectar(servico);
  for (const auto& c : casos) {
    const auto nota = valor(api::criar_nota(a.api, "Nota de teste", c.conteudo, std::nullopt));
    // Each case starts with no chat client, so that the cases without a model reach the "needs the
    // AI" path.
    a.ia.reset();
    if (c.modelo) {
      modelo.responder(*c.modelo);
      a.ia = modelo.cliente();
    }
    const auto pedidos_antes = modelo.servidor.pedidos().size();
    auto r = a.continuar_nota(acao(TipoAcao::editar_nota, "", "", c.instrucao),
                              {.id = nota.id, .titulo = "antigo"});
    if (auto editada = r ? r->como<Resposta::Confirmar>() : nullptr) {
      EXPECT_EQ(editada->escrita,
                Escrita(Escrita::EditarNota{.nota = nota, .conteudo = c.esperado}))
          << c.nome;
    } else {
      EXPECT_EQ(texto(r), c.esperado) << c.nome;
    }
    // Exactly one model request when an answer is scripted and none otherwise, so the rule edits
    // and the size check happen before the model is called.
    EXPECT_EQ(modelo.servidor.pedidos().size() - pedidos_antes, c.modelo ? 1u : 0u) << c.nome;
    // Clears the scripted answer so that it can't leak into the next case.
    modelo.servidor.limpar_roteiros();
  }

  // What the model was asked, the last time.
  auto pedido = modelo.pedidos().back();
  // Checks the token cap sent with the last request, and that the second message is the compact
  // JSON of instruction and text from the last case, "a\nb".
  EXPECT_EQ(pedido["max_tokens"], 1500);
  EXPECT_EQ(pedido["messages"][1]["content"],
            llm::compacto({{"instrucao", "encurta"}, {"texto", "a\nb"}}));
}

TEST(EditarNota, NotaGrandeComLinkEFalhasDoModelo) {
  Modelo modelo;
  ServicoFalso servico;
  auto a = conectar(servico);
  const auto diario = valor(api::notas(a.api, "Sintra", 20, 1)).first.at(0);
  // 3001 characters, one over the limit; with no chat client set, the size message comes first.
  // For a note with a link, that message ends with the link.
  valor(api::editar_nota(a.api, diario.id, std::nullopt, std::nullopt,
                         std::pair{repetir("ô", 3001), api::ModoConteudo::substituir}));
  EXPECT_EQ(texto(a.continuar_nota(acao(TipoAcao::editar_nota, "", "", "encurta"), diario)),
            "A nota \"Diário — 11/03\" é grande demais para eu editar aqui. Edite pelo site: "
            "https://cp.pt.");

  const auto nota = valor(api::criar_nota(a.api, "Curta", "um texto curto", std::nullopt));
  a.ia = modelo.cliente();
  // An answer that isn't JSON becomes an Ia error of kind ForaDoFormato, and its text ends with
  // the raw answer.
  modelo.responder("isso não é JSON");
  auto fora = a.continuar_nota(acao(TipoAcao::editar_nota, "", "", "encurta"), {.id = nota.id});
  ASSERT_FALSE(fora);
  EXPECT_TRUE(fora.error().como<Erro::Ia>()->erro.eh<llm::ErroIa::ForaDoFormato>());
  EXPECT_TRUE(fora.error().texto().starts_with("a IA respondeu fora do formato: "))
      << fora.error().texto();
  EXPECT_TRUE(fora.error().texto().ends_with(": isso não é JSON")) << fora.error().texto();

  // An HTTP 500 from the chat server reaches the user as an "erro: " text.
  modelo.falhar(500);
  auto falhou = a.continuar_nota(acao(TipoAcao::editar_nota, "", "", "encurta"), {.id = nota.id});
  EXPECT_EQ(texto(falhou),
            "erro: falha ao falar com o motor da IA: o servidor respondeu com o status 500");
}

TEST(PastaParaNota, NomeIdOuPastaNovaDeDigitos) {
  ServicoFalso servico;
  const auto a = conectar(servico);
  const auto passeios = valor(api::criar_pasta_nota(a.api, "passeios")).id;
  // A name lookup ignores case ("IDEIAS" finds "Ideias"), a given id takes precedence over the
  // name, and an unknown id gives no folder.
  const auto ideias = valor(a.pasta_nota(std::nullopt, "IDEIAS")).value();
  EXPECT_EQ(ideias.nome, "Ideias");
  EXPECT_EQ(valor(a.pasta_nota(ideias.id, "passeios")), ideias);  // the id wins
  EXPECT_EQ(valor(a.pasta_nota(999'999, "")), std::nullopt);
  const auto quantas = [&] { return valor(api::pastas_notas(a.api)).size(); };
  const auto antes = quantas();

  struct Caso {
    std::optional<std::uint64_t> id;
    std::string nome;
    std::optional<std::string> esperado;
    std::size_t pedidos;
  } casos[] = {
      {std::nullopt, "  Passeios ", std::to_string(passeios), 1},
      {7, "Ideias", std::to_string(ideias.id), 1},
      {std::nullopt, "Projeto 2024", "Projeto 2024", 1},
      {std::nullopt, repetir("p", 120), repetir("p", 100), 1},
      {7, "", "7", 0},
      {std::nullopt, " \t", std::nullopt, 0},
  };
  for (const auto& c : casos) {
    servico.servidor().limpar_pedidos();
    EXPECT_EQ(valor(a.pasta_para_nota(c.id, c.nome)), c.esperado) << c.nome;
    EXPECT_EQ(recebidos(servico).size(), c.pedidos) << c.nome;
  }
  EXPECT_EQ(quantas(), antes);

  // Digits alone would be read as an id: the folder is made at once, and found later.
  auto criada = valor(a.pasta_para_nota(std::nullopt, " 2024 "));
  ASSERT_TRUE(criada);
  EXPECT_EQ(quantas(), antes + 1);
  EXPECT_EQ(valor(a.pasta_nota(std::stoull(*criada), "")).value().nome, "2024");
  EXPECT_EQ(valor(a.pasta_para_nota(std::nullopt, "2024")), criada);
  EXPECT_EQ(quantas(), antes + 1);

  // A failure when creating or listing note folders is returned as an error.
  servico.roteirizar("POST", "/pastas-notas",
                     falhas::sem_permissao("Sem permissão.", "notas:escrever"));
  EXPECT_FALSE(a.pasta_para_nota(std::nullopt, "2025"));
  servico.roteirizar("GET", "/pastas-notas", falhas::html());
  EXPECT_FALSE(a.pasta_para_nota(std::nullopt, "Passeios"));
}

}  // namespace
}  // namespace quorvel::assistente::apoio
