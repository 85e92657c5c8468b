/*
 * Exercises the link and folder functions against the fake service, checking both their results
 * and the queries and bodies the service recorded. Favoritos starts from the service's seed data,
 * while FavoritosVazio starts empty so that gerar_links sets the exact number of links.
 * Single-page calls are checked for how filter, limit and page become a query. favoritos_ate and
 * favoritos_da_pasta gather pages of 100 until the total, the page cap or a missing meta stops
 * them, and one failed page fails the whole result. The remaining tests cover body key order,
 * deletion replies, folder confirmation, and permission and key errors.
 */
#include <gtest/gtest.h>

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "tests/core/api/com_servico.hpp"

namespace quorvel::api {
namespace {

namespace falhas = teste::falhas;

using Favoritos = ComServico;

class FavoritosVazio : public ComServico {
 protected:
  // semente = false leaves the service without links. gerar_links then creates a known count and
  // returns their ids in list order, and the paging test compares the results against those ids.
  FavoritosVazio() : ComServico({.semente = false}) {}
};

// limite is clamped to 1..100, and pagina 0 becomes 1. busca and pasta are trimmed and dropped
// when blank. Parameters go in the order limite, pagina, busca, pasta, ordem, and an empty filter
// sends no ordem.
TEST_F(Favoritos, ConsultaDeUmaPagina) {
  std::string cedilhas;
  // Three hundred ç characters. After trimming, busca is cut to 200 characters, not bytes, so the
  // query carries 200 encoded ç of two bytes each.
  for (int i = 0; i < 300; ++i) cedilhas += "ç";
  std::string cedilhas_200;
  for (int i = 0; i < 200; ++i) cedilhas_200 += "%C3%A7";
  struct Caso {
    Filtro filtro;
    std::uint32_t limite, pagina;
    std::string consulta;
  } casos[] = {
      {{}, 0, 0, "limite=1&pagina=1"},
      {{}, 250, 7, "limite=100&pagina=7"},
      {{.busca = " \t "}, 10, 1, "limite=10&pagina=1"},
      {{.busca = "  " + cedilhas + "  "}, 10, 1, "limite=10&pagina=1&busca=" + cedilhas_200},
      {{.busca = " a b&c "}, 10, 1, "limite=10&pagina=1&busca=a+b%26c"},
      {{.pasta = " 12 "}, 10, 1, "limite=10&pagina=1&pasta=12"},
      {{.pasta = "  "}, 10, 1, "limite=10&pagina=1"},
      {{.busca = "café", .pasta = "sem-pasta", .ordem = Ordem::antigos},
       100,
       2,
       "limite=100&pagina=2&busca=caf%C3%A9&pasta=sem-pasta&ordem=antigos"},
      {{.ordem = Ordem::pasta}, 100, 1, "limite=100&pagina=1&ordem=pasta"},
  };
  for (const auto& c : casos) {
    servico.servidor().limpar_pedidos();
    (void)api::favoritos(api, c.filtro, c.limite, c.pagina);
    // consultas lists one entry per GET, so each filter must produce exactly one request.
    EXPECT_EQ(consultas("/favoritos"), std::vector<std::string>{c.consulta});
  }
}

TEST_F(Favoritos, UmaPaginaTrazLinksEMeta) {
  // Page 2, with 50 links per page, from the seed data, which holds more than 300 links.
  auto r = api::favoritos(api, {.ordem = Ordem::nome}, 50, 2);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->first.size(), 50u);
  EXPECT_EQ(r->second.pagina, 2u);
  EXPECT_EQ(r->second.limite, 50u);
  EXPECT_GT(r->second.total, 300u);
}

TEST_F(FavoritosVazio, PaginasAteOMenorEntreOTotalEOLimite) {
  auto ids = servico.gerar_links(250);
  struct Caso {
    std::uint32_t max_paginas;
    std::size_t links;
    std::size_t pedidos;
  } casos[] = {{20, 250, 3}, {2, 200, 2}, {1, 100, 1}, {0, 100, 1}};
  for (const auto& c : casos) {
    servico.servidor().limpar_pedidos();
    auto r = api::favoritos_ate(api, {.ordem = Ordem::antigos}, c.max_paginas);
    ASSERT_TRUE(r) << r.error().texto();
    ASSERT_EQ(r->size(), c.links) << c.max_paginas;
    for (std::size_t i = 0; i < r->size(); ++i)
      EXPECT_EQ((*r)[i].id, ids[i]);  // pages appended in order
    auto enviadas = consultas("/favoritos");
    ASSERT_EQ(enviadas.size(), c.pedidos);
    for (std::size_t i = 0; i < enviadas.size(); ++i)
      EXPECT_EQ(enviadas[i], "limite=100&pagina=" + std::to_string(i + 1) + "&ordem=antigos");
  }
}

TEST_F(FavoritosVazio, ParaNoLimiteDePaginasDeUmaListaLonga) {
  // 2150 links under a cap of 20 pages yields 20 × 100 = 2000.
  servico.gerar_links(2150);
  auto r = api::favoritos_ate(api, {.ordem = Ordem::nome}, 20);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->size(), 2000u);
  EXPECT_EQ(consultas("/favoritos").size(), 20u);
}

TEST_F(FavoritosVazio, SemMetaSoAPrimeiraPagina) {
  servico.gerar_links(250);
  // Without meta the total is unknown, so only the first page is taken.
  servico.omitir_meta(true);
  auto r = api::favoritos_ate(api, {}, 20);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->size(), 100u);
  EXPECT_EQ(consultas("/favoritos").size(), 1u);
}

TEST_F(Favoritos, FalhaNumaPaginaDoMeioDescartaTudo) {
  auto primeira = api::favoritos(api, {}, 100, 1);
  ASSERT_TRUE(primeira);
  servico.servidor().limpar_pedidos();
  // The first scripted page claims 5 pages of 100, and the second answers 502 in HTML. The links
  // already gathered are discarded along with the error.
  servico.roteirizar(
      "GET", "/favoritos",
      {.corpo =
           json::Valor{{"data", json::escrever(primeira->first)},
                       {"meta", {{"total", 500}, {"pagina", 1}, {"paginas", 5}, {"limite", 100}}}}
               .dump()});
  servico.roteirizar("GET", "/favoritos", falhas::html(502));
  auto r = api::favoritos_ate(api, {}, 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErroApi(ErroApi::Servidor{"erro sem mensagem", 502}));
  EXPECT_EQ(consultas("/favoritos").size(), 2u);  // nothing after the failure
}

TEST_F(Favoritos, DaPastaPedeCincoPaginasNoMaximo) {
  // There are 650 links, but the folder listing stops at 5 pages of 100, giving 500. Every
  // returned link has no folder, as the sem-pasta filter asks.
  servico.gerar_links(650);
  auto r = api::favoritos_da_pasta(api, {.pasta = "sem-pasta", .ordem = Ordem::nome});
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->size(), 500u);
  EXPECT_TRUE(std::ranges::none_of(*r, [](const Favorito& f) { return f.pasta.has_value(); }));
  auto enviadas = consultas("/favoritos");
  ASSERT_EQ(enviadas.size(), 5u);
  EXPECT_EQ(enviadas[0], "limite=100&pagina=1&pasta=sem-pasta&ordem=nome");
}

TEST_F(Favoritos, CorposNaOrdemDasChaves) {
  auto estudos = servico.id_da_pasta("Estudos");
  ASSERT_TRUE(estudos);
  auto novo = api::adicionar(api, {.titulo = "Manual do ninja",
                                   .url = "https://ninja-build.org",
                                   .pasta = std::to_string(*estudos)});
  ASSERT_TRUE(novo) << novo.error().texto();
  EXPECT_EQ(novo->titulo, "Manual do ninja");
  ASSERT_TRUE(novo->pasta);
  EXPECT_EQ(novo->pasta->nome, "Estudos");

  // The POST body lists titulo, url and pasta in that order, with the folder id as a string. The
  // PATCH body carries only the changed field, and the reply keeps the old url.
  auto editado = api::editar(api, novo->id, {.titulo = "Ninja"});
  ASSERT_TRUE(editado) << editado.error().texto();
  EXPECT_EQ(editado->url, "https://ninja-build.org");
  EXPECT_EQ(editado->titulo, "Ninja");

  auto post = pedidos("POST", "/favoritos");
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(post[0].corpo,
            R"({"titulo":"Manual do ninja","url":"https://ninja-build.org","pasta":")" +
                std::to_string(*estudos) + R"("})");
  EXPECT_EQ(post[0].cabecalho("Content-Type"), "application/json");
  auto patch = pedidos("PATCH", "/favoritos/" + std::to_string(novo->id));
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0].corpo, R"({"titulo":"Ninja"})");
}

TEST_F(Favoritos, ExcluirDevolveOLinkExcluido) {
  auto lista = api::favoritos(api, {}, 1, 1);
  ASSERT_TRUE(lista);
  auto alvo = lista->first.at(0);
  auto r = api::excluir(api, alvo.id);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*r, alvo);
  // The link is gone, so a second deletion reports NaoEncontrado.
  auto de_novo = api::excluir(api, alvo.id);
  ASSERT_FALSE(de_novo);
  EXPECT_TRUE(de_novo.error().eh<ErroApi::NaoEncontrado>());

  // A deletion that answers without the link is no success.
  servico.roteirizar("DELETE", "/favoritos/5", falhas::sem_conteudo());
  auto vazio = api::excluir(api, 5);
  ASSERT_FALSE(vazio);
  EXPECT_TRUE(vazio.error().texto().starts_with("erro 204 do servidor: resposta inesperada: "))
      << vazio.error().texto();
}

TEST_F(Favoritos, PastasCriarRenomearExcluir) {
  auto criada = api::criar_pasta(api, "Séries 2025");
  ASSERT_TRUE(criada) << criada.error().texto();
  EXPECT_EQ(criada->links, 0u);
  auto renomeada = api::renomear_pasta(api, criada->id, "Séries & Filmes");
  ASSERT_TRUE(renomeada) << renomeada.error().texto();
  EXPECT_EQ(renomeada->nome, "Séries & Filmes");
  EXPECT_EQ(pedidos("PATCH", "/pastas/" + std::to_string(criada->id)).at(0).corpo,
            R"({"nome":"Séries & Filmes"})");

  auto pastas = api::pastas(api);
  ASSERT_TRUE(pastas);
  auto receitas = std::ranges::find(*pastas, "Sobremesas", &Pasta::nome);
  ASSERT_NE(receitas, pastas->end());

  // Deleting a folder that still holds links fails as Invalido without confirmation, and the
  // message mentions confirmar. With confirmation, the reply counts the deleted links, matching
  // the folder's listed count. Both requests send confirmar explicitly.
  auto sem_confirmar = api::excluir_pasta(api, receitas->id, false);
  ASSERT_FALSE(sem_confirmar);
  ASSERT_TRUE(sem_confirmar.error().eh<ErroApi::Invalido>());
  EXPECT_NE(sem_confirmar.error().texto().find("confirmar"), std::string::npos);

  auto excluida = api::excluir_pasta(api, receitas->id, true);
  ASSERT_TRUE(excluida) << excluida.error().texto();
  EXPECT_EQ(excluida->links_excluidos, receitas->links);
  auto caminho = "/pastas/" + std::to_string(receitas->id);
  auto enviados = pedidos("DELETE", caminho);
  ASSERT_EQ(enviados.size(), 2u);
  EXPECT_EQ(enviados[0].consulta, "confirmar=false");
  EXPECT_EQ(enviados[1].consulta, "confirmar=true");
}

TEST_F(Favoritos, ContaChaveEPermissoes) {
  auto eu = api::eu(api);
  ASSERT_TRUE(eu) << eu.error().texto();
  EXPECT_EQ(eu->apelido, "marina_souza");
  EXPECT_TRUE(eu->pode("notas:excluir"));

  // With only the read scope, eu reports that write is missing. Creating a folder then fails, with
  // the needed scope attached to the error.
  servico.definir_permissoes({"favoritos:ler"});
  auto so_ler = api::eu(api);
  ASSERT_TRUE(so_ler);
  EXPECT_FALSE(so_ler->pode("favoritos:escrever"));
  auto recusado = api::criar_pasta(api, "Nova");
  ASSERT_FALSE(recusado);
  EXPECT_EQ(recusado.error().permissao_necessaria(), "favoritos:escrever");

  // Changing the service's key makes the client's key invalid, so the next call fails with
  // ChaveInvalida.
  servico.definir_chave("outra");
  auto vencida = api::pastas(api);
  ASSERT_FALSE(vencida);
  EXPECT_TRUE(vencida.error().eh<ErroApi::ChaveInvalida>());
}

}  // namespace
}  // namespace quorvel::api
