#include <gtest/gtest.h>

#include "core/api/arvore.hpp"
#include "core/api/notas.hpp"
#include "core/api/pacotes.hpp"
#include "tests/core/api/com_servico.hpp"

namespace quorvel::api {
namespace {

namespace falhas = teste::falhas;

using ArvoreDePastas = ComServico;

// The page's tree and item commands reach the service through these operations.
TEST_F(ArvoreDePastas, ArvoreEItens) {
  auto arvore = api::arvore(api);
  ASSERT_TRUE(arvore) << arvore.error().texto();
  EXPECT_EQ(arvore->dados["max_niveis"], 3);
  EXPECT_EQ(arvore->dados["pastas"].size(), servico.contagem().pastas);
  auto contagem = servico.contagem();
  EXPECT_EQ(arvore->dados["itens"].size(), contagem.links + contagem.notas + contagem.arquivos);

  auto viagens = *servico.id_da_pasta("Viagens"), japao = *servico.id_da_pasta("Japão");
  auto programacao = *servico.id_da_pasta("Programação");
  // Japão, which has no subfolders, goes under Programação: the third level.
  auto movida = mover_pasta_arvore(api, japao, programacao);
  ASSERT_TRUE(movida) << movida.error().texto();
  EXPECT_EQ(movida->dados["pai"], programacao);
  // A folder never goes inside itself, and the tree keeps to three levels.
  auto dentro = mover_pasta_arvore(api, viagens, *servico.id_da_pasta("Portugal 2023"));
  ASSERT_FALSE(dentro);
  EXPECT_TRUE(dentro.error().eh<ErroApi::Invalido>());
  auto fundo = criar_pasta_arvore(api, "Quarto nível", japao);
  ASSERT_FALSE(fundo);
  EXPECT_TRUE(fundo.error().eh<ErroApi::Invalido>());

  auto nota = api::todas_notas(api)->at(0);
  auto nota_movida = mover_item(api, TipoItem::nota, nota.id, viagens);
  ASSERT_TRUE(nota_movida) << nota_movida.error().texto();
  EXPECT_EQ(nota_movida->dados["pasta"]["nome"], "Viagens");

  auto pacote = criar_pacote_completo(api, "viagens", std::nullopt, viagens, true, false);
  ASSERT_TRUE(pacote) << pacote.error().texto();
  EXPECT_TRUE(pacote->dados["codigo"].is_string());
  auto sem_codigo = criar_pacote_completo(api, "viagens_2", std::nullopt, viagens, false, false);
  ASSERT_FALSE(sem_codigo);  // notes go with it, and nobody agreed to make it public
  auto carga = carregar_pacote_completo(api, "ana_lima.segredos_de_familia", "AL-7730");
  ASSERT_TRUE(carga) << carga.error().texto();
  EXPECT_EQ(carga->dados["adicionados"], 1);
}

// A reply is its "data" whole, without "meta"; the folder writes send their
// body and their query.
TEST_F(ArvoreDePastas, DevolveSoOData) {
  servico.roteirizar("GET", "/arvore", {.corpo = R"({"data":[{"id":1}],"meta":{"total":1}})"});
  servico.roteirizar("PATCH", "/pastas/4", {.corpo = R"({"data":{"id":4,"pai":2}})"});
  servico.roteirizar("DELETE", "/pastas/4", {.corpo = R"({"data":{"id":4}})"});

  auto lista = arvore(api);
  ASSERT_TRUE(lista) << lista.error().texto();
  EXPECT_EQ(lista->dados, json::Valor::parse(R"([{"id":1}])"));
  auto movida = mover_pasta_arvore(api, 4, 2);
  ASSERT_TRUE(movida) << movida.error().texto();
  EXPECT_EQ(movida->dados, json::Valor::parse(R"({"id":4,"pai":2})"));
  auto excluida = excluir_pasta_arvore(api, 4, true);
  ASSERT_TRUE(excluida) << excluida.error().texto();
  EXPECT_EQ(excluida->como<ExclusaoPasta::Excluida>()->pasta.dados,
            json::Valor::parse(R"({"id":4})"));

  EXPECT_EQ(pedidos("PATCH", "/pastas/4").at(0).corpo, R"({"pai":2})");
  EXPECT_EQ(pedidos("DELETE", "/pastas/4").at(0).consulta, "confirmar=true");
}

// Unconfirmed, the service's refusal of a folder that still holds something is
// its question; confirmed, the folder goes, and other refusals stay errors.
TEST_F(ArvoreDePastas, ExcluirPastaPedeConfirmacao) {
  const auto receitas = *servico.id_da_pasta("Receitas");
  auto primeira = excluir_pasta_arvore(api, receitas, false);
  ASSERT_TRUE(primeira) << primeira.error().texto();
  const auto* pede = primeira->como<ExclusaoPasta::PedeConfirmacao>();
  ASSERT_NE(pede, nullptr);
  EXPECT_TRUE(pede->pergunta.ends_with(" itens. Envie confirmar=true para excluir tudo."))
      << pede->pergunta;

  auto segunda = excluir_pasta_arvore(api, receitas, true);
  ASSERT_TRUE(segunda) << segunda.error().texto();
  EXPECT_EQ(segunda->como<ExclusaoPasta::Excluida>()->pasta.dados["nome"], "Receitas");

  servico.roteirizar("DELETE", "/pastas/5", falhas::invalido("Pasta não encontrada."));
  EXPECT_EQ(excluir_pasta_arvore(api, 5, false).error(),
            ErroApi(ErroApi::Invalido{"Pasta não encontrada."}));
}

}  // namespace
}  // namespace quorvel::api
