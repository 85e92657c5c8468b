// The package forms where the service's data decides: the limit of own
// packages, which identifiers are taken, the account's link count, and the two
// features that the service's published description may lack or fail to give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/api/pacotes.hpp"
#include "core/assistente/assistente.hpp"
#include "tests/apoio/servico_falso.hpp"
#include "tests/core/assistente/com_semente.hpp"

namespace quorvel::assistente {
namespace {

using teste::ServicoFalso;
using namespace teste_semente;
using apoio::conectar;

const Escrita::CriarPacote* pacote_encenado(const Resultado<Resposta>& r) {
  if (!r || !r->como<Resposta::Confirmar>()) return nullptr;
  return r->como<Resposta::Confirmar>()->escrita.como<Escrita::CriarPacote>();
}

Manual criar(std::string nome, std::optional<std::uint64_t> pasta = std::nullopt) {
  return {Manual::CriarPacote{std::move(nome), "", pasta}};
}

std::size_t pedidos(ServicoFalso& servico, std::string_view metodo, std::string_view caminho) {
  return std::ranges::count_if(servico.servidor().pedidos(), [&](const teste::PedidoRecebido& p) {
    return p.metodo == metodo && p.caminho == "/api/v1" + std::string(caminho);
  });
}

// The seed's account has 2 own packages beside the service's 2; the tenth own
// one may still be made, an eleventh not.
TEST(ManualPacotes, LimiteContaSoOsProprios) {
  ServicoFalso servico;
  auto a = conectar(servico);
  for (int n = 1; n <= 7; ++n)
    valor(api::criar_pacote(a.api, "p" + std::to_string(n), std::nullopt, std::nullopt));

  auto r = a.manual(criar("decimo"), std::nullopt);
  ASSERT_TRUE(pacote_encenado(r)) << apoio::texto(r);
  EXPECT_EQ(pacote_encenado(r)->proprios, 9u);
  ASSERT_TRUE(a.confirmar(*pacote_encenado(r)));

  servico.servidor().limpar_pedidos();
  EXPECT_EQ(apoio::texto(a.manual(criar("onze"), std::nullopt)),
            "Você já tem 10 pacotes, o limite. Apague um pelo site para criar outro.");
  EXPECT_EQ(servico.servidor().pedidos().size(), 1u);  // the package list alone
}

// Only an own package takes a name: with the nickname of the service's own
// packages, the service's package of that name does not count.
TEST(ManualPacotes, PacoteDoServicoNaoTomaONome) {
  ServicoFalso servico({.apelido = "quorvel"});
  auto a = conectar(servico);
  auto r = a.manual(criar("boas_vindas"), std::nullopt);
  ASSERT_TRUE(pacote_encenado(r)) << apoio::texto(r);
  EXPECT_EQ(pacote_encenado(r)->identificador, "quorvel.boas_vindas");
  EXPECT_EQ(apoio::texto(a.manual(criar("ferramentas_dev"), std::nullopt)),
            "Você já tem um pacote com esse nome.");
}

TEST(ManualPacotes, ContaSemLinks) {
  ServicoFalso servico({.semente = false});
  auto a = conectar(servico);
  EXPECT_EQ(apoio::texto(a.manual(criar("tudo"), std::nullopt)), "Você ainda não tem favoritos.");
  // one link per page: only the total is read
  EXPECT_EQ(servico.servidor().pedidos().back().consulta, "limite=1&pagina=1");
}

// The service's description says whether a package may be made of a folder and
// whether one may be deleted; a description that cannot be read is the
// connection's error, and nothing after it is asked.
TEST(ManualPacotes, DescricaoDoServicoComESemOsRecursos) {
  const auto descricao_quebrada = [](ServicoFalso& s) {
    s.roteirizar("GET", "/openapi.json", teste::falhas::html());
  };
  const auto sem_recursos = [](ServicoFalso& s) { s.descrever(false, false); };
  const auto com_recursos = [](ServicoFalso& s) { s.descrever(true, true); };
  const std::string nao_json = "erro: sem conexão com o Quorvel: a descrição da API não é JSON";

  struct Caso {
    std::string nome;
    std::function<void(ServicoFalso&)> preparar;
    bool excluir;          // else the package of a folder
    std::string resposta;  // empty: staged
  } casos[] = {
      {"pasta, aceita", com_recursos, false, ""},
      {"pasta, não aceita", sem_recursos, false,
       "O site ainda não aceita criar pacote de uma pasta pelo app. Use \"Exportar pasta\" no "
       "site."},
      {"pasta, descrição ilegível", descricao_quebrada, false, nao_json},
      {"exclusão, aceita", com_recursos, true, ""},
      {"exclusão, não aceita", sem_recursos, true,
       "O site ainda não aceita excluir pacote pelo app. Exclua em Pacotes, no site."},
      {"exclusão, descrição ilegível", descricao_quebrada, true, nao_json},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ServicoFalso servico;
    auto a = conectar(servico);
    c.preparar(servico);
    servico.servidor().limpar_pedidos();
    auto op = c.excluir ? Manual{Manual::ExcluirPacote{"marina_souza.ferramentas_dev"}}
                        : criar("japao", a.pasta_existente("Japão")->id);
    auto r = a.manual(std::move(op), std::nullopt);
    if (c.resposta.empty()) {
      EXPECT_TRUE(r && r->como<Resposta::Confirmar>()) << apoio::texto(r);
    } else {
      EXPECT_EQ(apoio::texto(r), c.resposta);
    }
    EXPECT_EQ(pedidos(servico, "GET", "/openapi.json"), 1u);
    // the folder list is reloaded only once the folder may be used
    EXPECT_EQ(pedidos(servico, "GET", "/pastas"), !c.excluir && c.resposta.empty() ? 1u : 0u);
  }
}

}  // namespace
}  // namespace quorvel::assistente
