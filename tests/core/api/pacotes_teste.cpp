/*
 * Tests for the package functions in the API against the fake service. They cover listing,
 * rejection of malformed identifiers before any request is sent, creation bodies, and loading a
 * package into folders under a link cap. They also cover complete packages with their summary and
 * code, which packages may be deleted, and feature probes that read the service's OpenAPI
 * description. The final test uses no fixture: it aims at a server that has already shut down, so
 * the probe fails with a network error.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/api/arvore.hpp"
#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "core/api/pacotes.hpp"
#include "tests/core/api/com_servico.hpp"

namespace quorvel::api {
namespace {

using teste::ServicoFalso;
namespace falhas = teste::falhas;

using Pacotes = ComServico;

// The list must hold at least one system package and at least one account package. For another
// account's package, `links` equals the number of favourites it carries.
TEST_F(Pacotes, ListaDaContaEDoSistema) {
  auto lista = api::pacotes(api);
  ASSERT_TRUE(lista) << lista.error().texto();
  EXPECT_TRUE(std::ranges::any_of(*lista, [](const PacoteResumo& p) { return p.sistema; }));
  EXPECT_TRUE(std::ranges::any_of(*lista, [](const PacoteResumo& p) { return !p.sistema; }));

  auto alheio = api::pacote(api, "joao_pereira.viagem_lisboa");
  ASSERT_TRUE(alheio) << alheio.error().texto();
  EXPECT_TRUE(alheio->com_pastas);
  EXPECT_EQ(alheio->links, alheio->favoritos.size());
  EXPECT_EQ(alheio->favoritos.at(0).pasta, "Hospedagem");
}

// Some callers pass the service's own text: only apelido.nome may reach a path.
TEST_F(Pacotes, IdentificadorInvalidoNaoChegaAoCaminho) {
  // The same `Invalido` error, compared whole, is expected from all four functions for every
  // rejected id.
  const ErroApi recusa =
      ErroApi::Invalido{"O identificador é apelido.nome (ex.: exemplo_ab.ferramentas)."};
  // The ids try path traversal, a query, a fragment, percent-encoding, a missing dot, an extra
  // dot, a leading space and the empty string.
  for (std::string_view id :
       {"../eu", "a.b/../../eu", "a.b?x=1", "a.b#c", "a%2eb.c", "sem_ponto", "a.b.c", " a.b", ""}) {
    EXPECT_EQ(api::pacote(api, id).error(), recusa) << id;
    EXPECT_EQ(api::carregar_pacote(api, id).error(), recusa) << id;
    EXPECT_EQ(api::carregar_pacote_completo(api, id, "AL-7730").error(), recusa) << id;
    EXPECT_EQ(api::excluir_pacote(api, id).error(), recusa) << id;
  }
  // An empty request log shows that each check happens before anything is sent.
  EXPECT_TRUE(servico.servidor().pedidos().empty());
}

// An empty description is left out of the body just like a missing one. A folder id goes in as a
// JSON number. The identifier that comes back is the account's nickname, a dot, then the name.
TEST_F(Pacotes, CorpoDeCriar) {
  // A folder with links of its own: those of its subfolders do not count.
  auto estudos = servico.id_da_pasta("Programação");
  ASSERT_TRUE(estudos);
  struct Caso {
    const char* nome;
    std::optional<std::string_view> descricao;
    std::optional<std::uint64_t> pasta;
    std::string corpo;
  } casos[] = {
      {"tudo", "", std::nullopt, R"({"slug":"tudo"})"},
      {"tudo_2", std::nullopt, std::nullopt, R"({"slug":"tudo_2"})"},
      {"estudos", "Meus estudos", *estudos,
       R"({"slug":"estudos","descricao":"Meus estudos","pasta":)" + std::to_string(*estudos) + "}"},
  };
  for (const auto& c : casos) {
    auto r = api::criar_pacote(api, c.nome, c.descricao, c.pasta);
    ASSERT_TRUE(r) << c.nome << ": " << r.error().texto();
    EXPECT_EQ(r->identificador, std::string("marina_souza.") + c.nome);
  }
  // There is one request per case, so request `i` is compared with the body of case `i`.
  auto enviados = pedidos("POST", "/pacotes");
  ASSERT_EQ(enviados.size(), std::size(casos));
  for (std::size_t i = 0; i < enviados.size(); ++i) EXPECT_EQ(enviados[i].corpo, casos[i].corpo);

  // Creating a package under a name already used by this account fails as `Invalido`.
  auto repetido = api::criar_pacote(api, "tudo", std::nullopt, std::nullopt);
  ASSERT_FALSE(repetido);
  EXPECT_TRUE(repetido.error().eh<ErroApi::Invalido>());
}

// Each link goes to the account's folder of the name it carries in the package,
// made when missing; a link without one stays in no folder.
TEST_F(Pacotes, CarregarAdicionaNasPastasDoPacote) {
  // The first load adds all 6 links, does not hit the cap, sends mode `adicionar` and creates the
  // two missing folders. A second load of the same package creates no further folders.
  auto antes = servico.contagem();
  auto r = api::carregar_pacote(api, "joao_pereira.viagem_lisboa");
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*r, (CargaPacote{"joao_pereira.viagem_lisboa", 6, 6, false}));
  EXPECT_EQ(pedidos("POST", "/pacotes/joao_pereira.viagem_lisboa/carregar").at(0).corpo,
            R"({"modo":"adicionar"})");
  auto depois = servico.contagem();
  EXPECT_EQ(depois.links, antes.links + 6);
  EXPECT_EQ(depois.pastas, antes.pastas + 2);  // "Hospedagem" and "Passeios"
  // The package link that has no folder is found under the `sem-pasta` filter.
  auto sem_pasta = api::favoritos_ate(api, {.busca = "Time Out Market", .pasta = "sem-pasta"}, 1);
  ASSERT_TRUE(sem_pasta) << sem_pasta.error().texto();
  EXPECT_EQ(sem_pasta->size(), 1u);
  // The second time the folders are there already.
  ASSERT_TRUE(api::carregar_pacote(api, "joao_pereira.viagem_lisboa"));
  EXPECT_EQ(servico.contagem().pastas, depois.pastas);

  // The cap leaves room for only two more links. The next package has 4 links, so it reports 2
  // added out of 4 with `limite_atingido` set.
  servico.limitar_links(servico.contagem().links + 2);
  auto limitado = api::carregar_pacote(api, "quorvel.atalhos_uteis");
  ASSERT_TRUE(limitado) << limitado.error().texto();
  EXPECT_EQ(*limitado, (CargaPacote{"quorvel.atalhos_uteis", 2, 4, true}));

  // Loading this package through plain `carregar_pacote` fails as `SemPermissao`.
  auto com_codigo = api::carregar_pacote(api, "ana_lima.segredos_de_familia");
  ASSERT_FALSE(com_codigo);
  EXPECT_TRUE(com_codigo.error().eh<ErroApi::SemPermissao>());
}

// A list of links made from a folder holds that folder's own links, as many as
// its count says, not those of its subfolders.
TEST_F(Pacotes, ListaDeUmaPastaLevaOsLinksDela) {
  auto pastas = api::pastas(api);
  ASSERT_TRUE(pastas) << pastas.error().texto();
  auto programacao = std::ranges::find(*pastas, "Programação", &Pasta::nome);
  ASSERT_NE(programacao, pastas->end());
  auto criado = api::criar_pacote(api, "programacao", std::nullopt, programacao->id);
  ASSERT_TRUE(criado) << criado.error().texto();
  // A package made from a folder carries as many links as that folder's own count.
  EXPECT_EQ(criado->links, programacao->links);
}

// A complete package's reply counts what went into it: the folder with those
// below it and their items, or everything; and each package has its own code.
TEST_F(Pacotes, CompletoContaOQueLevaComCodigoProprio) {
  // Builds a folder "Caixa" holding a subfolder "Dentro". The 2 generated links go into Caixa,
  // while a file and the first note go into Dentro. The summary for Caixa therefore counts 2
  // folders, 2 links, 1 note and 1 file.
  auto caixa = criar_pasta_arvore(api, "Caixa", std::nullopt);
  ASSERT_TRUE(caixa) << caixa.error().texto();
  const auto fora = caixa->dados["id"].get<std::uint64_t>();
  const auto dentro = criar_pasta_arvore(api, "Dentro", fora)->dados["id"].get<std::uint64_t>();
  servico.gerar_links(2, fora);
  servico.guardar_arquivo("a.png", "image/png", "x", dentro);
  ASSERT_TRUE(mover_item(api, TipoItem::nota, api::todas_notas(api)->at(0).id, dentro));
  // The counts are taken after setup so that the package with no folder expects everything,
  // including the items just added.
  const auto tudo = servico.contagem();

  struct Caso {
    const char* nome;
    std::optional<std::uint64_t> pasta;
    json::Valor resumo;
  } casos[] = {
      {"caixa", fora, {{"pastas", 2}, {"links", 2}, {"notas", 1}, {"arquivos", 1}}},
      {"tudo",
       std::nullopt,
       {{"pastas", tudo.pastas},
        {"links", tudo.links},
        {"notas", tudo.notas},
        {"arquivos", tudo.arquivos}}},
  };
  std::set<std::string> codigos;
  for (const auto& c : casos) {
    auto r = criar_pacote_completo(api, c.nome, std::nullopt, c.pasta, true, false);
    ASSERT_TRUE(r) << c.nome << ": " << r.error().texto();
    EXPECT_EQ(r->dados["resumo"], c.resumo) << c.nome;
    EXPECT_EQ(r->dados["identificador"], std::string("marina_souza.") + c.nome);
    ASSERT_TRUE(r->dados["codigo"].is_string()) << c.nome;
    codigos.insert(r->dados["codigo"].get<std::string>());
  }
  // Each returned code is a string, and the set ends up with one entry per case, so no two
  // packages share a code.
  EXPECT_EQ(codigos.size(), std::size(casos));
}

// An account package can be deleted and then disappears from the list. A system package fails as
// `SemPermissao`, and a missing one as `NaoEncontrado`.
TEST_F(Pacotes, ExcluirSoOsDaConta) {
  ASSERT_TRUE(api::excluir_pacote(api, "marina_souza.ferramentas_dev"));
  auto lista = api::pacotes(api);
  ASSERT_TRUE(lista);
  EXPECT_EQ(std::ranges::find(*lista, "marina_souza.ferramentas_dev", &PacoteResumo::identificador),
            lista->end());

  auto sistema = api::excluir_pacote(api, "quorvel.boas_vindas");
  ASSERT_FALSE(sistema);
  EXPECT_TRUE(sistema.error().eh<ErroApi::SemPermissao>());
  auto ausente = api::excluir_pacote(api, "marina_souza.nao_existe");
  ASSERT_FALSE(ausente);
  EXPECT_TRUE(ausente.error().eh<ErroApi::NaoEncontrado>());
}

// As these checks use it, the first argument of `descrever` controls the delete answer and the
// second the folder answer.
TEST_F(Pacotes, SondasDaDescricaoDaApi) {
  EXPECT_EQ(api::aceita_excluir_pacote(api), true);
  EXPECT_EQ(api::aceita_pasta_no_pacote(api), true);
  servico.descrever(false, false);
  EXPECT_EQ(api::aceita_excluir_pacote(api), false);
  EXPECT_EQ(api::aceita_pasta_no_pacote(api), false);
  servico.descrever(true, false);
  EXPECT_EQ(api::aceita_excluir_pacote(api), true);
  EXPECT_EQ(api::aceita_pasta_no_pacote(api), false);
  // Public: no credential goes with it, and a refused key changes nothing.
  servico.definir_chave("outra");
  EXPECT_EQ(api::aceita_excluir_pacote(api), true);
  for (const auto& p : pedidos("GET", "/openapi.json")) EXPECT_FALSE(p.cabecalho("Authorization"));

  // The status is not looked at: a JSON 404 answers no, an HTML one fails.
  servico.roteirizar("GET", "/openapi.json",
                     {.status = 404, .corpo = R"({"message":"Não encontrado."})"});
  EXPECT_EQ(api::aceita_excluir_pacote(api), false);
  servico.roteirizar("GET", "/openapi.json", falhas::html(404));
  auto html = api::aceita_excluir_pacote(api);
  ASSERT_FALSE(html);
  EXPECT_TRUE(html.error().eh<ErroApi::Rede>());
  // "delete" may hold anything.
  servico.roteirizar("GET", "/openapi.json",
                     {.corpo = R"({"paths":{"/pacotes/{identificador}":{"delete":null}}})"});
  EXPECT_EQ(api::aceita_excluir_pacote(api), true);
}

TEST(PacotesSemServico, SondaSemConexaoFalhaComoRede) {
  // `efemero` is destroyed at the end of the block, so `base` points at a server that is no longer
  // running.
  std::string base;
  {
    ServicoFalso efemero{{.semente = false}};
    base = efemero.base();
  }
  auto api = ApiQuorvel::com_base(base, "x");
  auto r = api::aceita_pasta_no_pacote(api);
  ASSERT_FALSE(r);
  // Only the fixed prefix of the connection-failure text is checked, because the rest depends on
  // the underlying error.
  EXPECT_TRUE(r.error().texto().starts_with("sem conexão com o Quorvel: ")) << r.error().texto();
}

}  // namespace
}  // namespace quorvel::api
