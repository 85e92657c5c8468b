// Connecting an account, the folder cache and the understanding of a typed
// request, against the service stand-in and a chat server on loopback.
#include <gtest/gtest.h>

#include "core/api/favoritos.hpp"
#include "core/assistente/assistente.hpp"
#include "tests/apoio/servico_falso.hpp"

namespace quorvel::assistente {
namespace {

namespace falhas = teste::falhas;
using teste::ServicoFalso;

api::ApiQuorvel cliente(const ServicoFalso& servico, std::string chave = "chave-de-teste") {
  return api::ApiQuorvel::com_base(servico.base(), std::move(chave));
}

// The substr(7) drops the "/api/v1" prefix. The query is left out, so only method and path are
// compared.
std::vector<std::string> caminhos(ServicoFalso& servico) {
  std::vector<std::string> lista;
  for (const auto& p : servico.servidor().pedidos())
    lista.push_back(p.metodo + " " + p.caminho.substr(7));
  return lista;
}

// Connecting sends exactly two requests, the account first and then the folders. The account's
// permissions become the scopes, and no AI client is set.
TEST(Conectar, ContaPrimeiroDepoisAsPastas) {
  ServicoFalso servico;
  servico.definir_permissoes({"favoritos:ler", "notas:ler"});
  auto conexao = Assistente::conectar(cliente(servico), std::nullopt);
  ASSERT_TRUE(conexao) << conexao.error().texto();
  EXPECT_EQ(caminhos(servico), (std::vector<std::string>{"GET /eu", "GET /pastas"}));
  EXPECT_EQ(conexao->eu.apelido, "marina_souza");
  const auto& a = conexao->assistente;
  EXPECT_EQ(a.escopos, (std::vector<std::string>{"favoritos:ler", "notas:ler"}));
  EXPECT_TRUE(a.pode("notas:ler"));
  EXPECT_FALSE(a.pode("notas:excluir"));
  EXPECT_FALSE(a.ia);
  // The cache matches a fresh listing, in the same order.
  EXPECT_EQ(a.pastas, api::pastas(a.api).value());  // in the service's order
  EXPECT_GT(a.pastas.size(), 20u);
}

TEST(Conectar, FalhaNaoConstroiNada) {
  ServicoFalso servico;
  // A refused key stops after GET /eu, so no folder request is made.
  auto chave_errada = Assistente::conectar(cliente(servico, "outra"), std::nullopt);
  ASSERT_FALSE(chave_errada);
  EXPECT_TRUE(chave_errada.error().como<Erro::Api>()->erro.eh<api::ErroApi::ChaveInvalida>());
  EXPECT_EQ(caminhos(servico), std::vector<std::string>{"GET /eu"});

  // A failing folder fetch also fails the whole connection, carrying the service's error text.
  servico.roteirizar("GET", "/pastas", falhas::html());
  auto sem_pastas = Assistente::conectar(cliente(servico), std::nullopt);
  ASSERT_FALSE(sem_pastas);
  EXPECT_EQ(sem_pastas.error().texto(), "erro 500 do servidor: erro sem mensagem");
}

TEST(Pastas, RecargaQueFalhaGuardaALista) {
  ServicoFalso servico;
  auto a = Assistente::conectar(cliente(servico), std::nullopt).value().assistente;
  const auto antes = a.pastas;
  servico.roteirizar("GET", "/pastas", falhas::html());
  // A failing reload returns an error and leaves the old list in place.
  EXPECT_FALSE(a.atualizar_pastas());
  EXPECT_EQ(a.pastas, antes);

  ASSERT_TRUE(api::criar_pasta(a.api, "Aaaa"));
  // A successful reload replaces the list. The new folder "Aaaa" shows up first in the service's
  // order.
  auto depois = a.atualizar_pastas();
  ASSERT_TRUE(depois);
  EXPECT_EQ(depois->size(), antes.size() + 1);
  EXPECT_EQ(a.pastas.front().nome, "Aaaa");

  servico.servidor().limpar_pedidos();
  // With folders cached, garantir_pastas asks nothing of the service.
  EXPECT_TRUE(a.garantir_pastas());
  EXPECT_TRUE(servico.servidor().pedidos().empty());
}

TEST(Pastas, ContaSemPastasPerguntaSempre) {
  ServicoFalso servico({.semente = false});
  auto a = Assistente::conectar(cliente(servico), std::nullopt).value().assistente;
  ASSERT_TRUE(a.pastas.empty());
  servico.servidor().limpar_pedidos();
  // An empty cache is fetched again on each call, so two calls make two GETs.
  EXPECT_TRUE(a.garantir_pastas());
  EXPECT_TRUE(a.garantir_pastas());
  EXPECT_EQ(caminhos(servico), (std::vector<std::string>{"GET /pastas", "GET /pastas"}));
}

TEST(Entender, RegrasDepoisModeloSenaoSemIa) {
  teste::ServidorLocal modelo;  // outlives the chat client's open connection
  ServicoFalso servico;
  auto a = Assistente::conectar(cliente(servico), std::nullopt).value().assistente;
  // Replacing the cache fixes the folder names that reach the model in the request below.
  a.pastas = {{1, "Dev", 0}, {2, "Notícias", 0}};

  // "lista tudo" is understood by the rules alone, as a listing sorted by name.
  auto direto = a.entender("lista tudo");
  ASSERT_TRUE(direto);
  EXPECT_FALSE(direto->pela_ia);
  auto todos = acao::Acao::nova(acao::TipoAcao::listar);
  todos.ordem = api::Ordem::nome;
  EXPECT_EQ(direto->acao, todos);

  // A request the rules can't read, with no model, fails with SemIa instead of guessing.
  auto sem_ia = a.entender("guarda esse site em Receitas");
  ASSERT_FALSE(sem_ia);
  EXPECT_TRUE(sem_ia.error().eh<Erro::SemIa>());
  EXPECT_EQ(sem_ia.error().texto(), "esse pedido precisa da IA, que não está ligada");

  modelo.roteirizar(
      "POST", "/v1/chat/completions",
      {.corpo =
           R"({"choices":[{"message":{"content":"{\"acao\":\"adicionar\",\"url\":\"https://receitas.example\",\"pasta\":\" Receitas \"}"}}]})"});
  // A second scripted answer with status 500 makes the third entender below fail.
  modelo.roteirizar("POST", "/v1/chat/completions", {.status = 500, .corpo = "{}"});
  a.ia = llm::ClienteIa::novo(modelo.endereco(), std::nullopt);

  auto pela_ia = a.entender("guarda esse site em Receitas");
  ASSERT_TRUE(pela_ia) << pela_ia.error().texto();
  EXPECT_TRUE(pela_ia->pela_ia);
  // trimmed, and the address the person never typed dropped by the check
  auto esperada = acao::Acao::nova(acao::TipoAcao::adicionar);
  // The model's " Receitas " comes out trimmed.
  esperada.pasta = "Receitas";
  EXPECT_EQ(pela_ia->acao, esperada);
  auto pedido = json::Valor::parse(modelo.pedidos().at(0).corpo);
  // The body sent equals what pedido_acao builds from the text and the cached folder names.
  EXPECT_EQ(pedido, a.ia->pedido_acao("guarda esse site em Receitas", a.nomes_das_pastas()));

  auto falhou = a.entender("guarda esse site em Receitas");
  ASSERT_FALSE(falhou);
  EXPECT_EQ(falhou.error().texto(),
            "falha ao falar com o motor da IA: o servidor respondeu com o status 500");

  // the rules still answer first when a model is there
  EXPECT_FALSE(a.entender("lista tudo")->pela_ia);
  // Only the two requests that needed the model reached it; the second "lista tudo" added none.
  EXPECT_EQ(modelo.pedidos().size(), 2u);
}

}  // namespace
}  // namespace quorvel::assistente
