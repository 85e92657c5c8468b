// The data reads against the service stand-in: what each one asks for, its
// page caps, the shape of its reply and its failures.
#include "core/api/favoritos.hpp"
#include "desktop/dados.hpp"

#include "tests/desktop/com_servico.hpp"

#include <future>

namespace quorvel::desktop {
namespace {

using namespace std::chrono_literals;
namespace falhas = teste::falhas;

using Dados = ComServico;

// Exact error texts the reads return for a missing key and for a key the service refuses; the
// tests compare error strings exactly.
const std::string conecte = "Conecte sua chave primeiro.";
const std::string chave_recusada =
    "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.";

// Collects the query string of each recorded request in arrival order, so a page sequence can be
// compared as a whole.
std::vector<std::string> consultas(const std::vector<teste::PedidoRecebido>& pedidos) {
  std::vector<std::string> saida;
  for (const auto& p : pedidos) saida.push_back(p.consulta);
  return saida;
}

// Lists an object's keys in iteration order, so tests check both which keys a reply has and their
// order.
std::vector<std::string> chaves(const json::Valor& objeto) {
  std::vector<std::string> saida;
  for (const auto& [chave, _] : objeto.items()) saida.push_back(chave);
  return saida;
}

// A first page that announces `paginas` pages.
teste::Roteiro primeira_pagina(std::uint32_t paginas) {
  // An empty data array with meta.paginas set to the given count.
  return {.corpo =
              json::Valor{{"data", json::Valor::array()}, {"meta", {{"paginas", paginas}}}}.dump()};
}

TEST_F(Dados, CarregarTudoRenovaAsPastasDoAssistente) {
  servico.gerar_links(150);  // more than one page
  auto r = carregar_tudo(app());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(chaves(*r), (std::vector<std::string>{"pastas", "favoritos"}));

  auto pastas = api::pastas(api::ApiQuorvel::com_base(servico.base(), "chave-de-teste"));
  ASSERT_TRUE(pastas);
  EXPECT_EQ((*r)["pastas"], json::escrever(*pastas));
  EXPECT_EQ(estado.assistente.travar()->value().pastas, *pastas);

  EXPECT_EQ((*r)["favoritos"].size(), servico.contagem().links);
  // Five requests of limit 100 show that the links span five pages; they go strictly in page
  // order, always sorted by name.
  EXPECT_EQ(
      consultas(pedidos("GET", "/favoritos")),
      (std::vector<std::string>{"limite=100&pagina=1&ordem=nome", "limite=100&pagina=2&ordem=nome",
                                "limite=100&pagina=3&ordem=nome", "limite=100&pagina=4&ordem=nome",
                                "limite=100&pagina=5&ordem=nome"}));
  // Page after page, each in the service's order.
  auto ordem = api::favoritos(api::ApiQuorvel::com_base(servico.base(), "chave-de-teste"),
                              {.ordem = api::Ordem::nome}, 100, 2);
  ASSERT_TRUE(ordem);
  // Item 100 of the merged list equals the first item of page 2, so pages are appended in order
  // with no gap or overlap.
  EXPECT_EQ((*r)["favoritos"][100], json::escrever(ordem->first.front()));
}

// The folder list refreshed before a failing link page stays with the assistant.
TEST_F(Dados, CarregarTudoQueFalhaNosLinksGuardaAsPastas) {
  // Folders are fetched first, so they are stored with the assistant before the link request fails
  // with a 502.
  servico.roteirizar("GET", "/favoritos", falhas::html(502));
  EXPECT_EQ(carregar_tudo(app()),
            std::unexpected(std::string("erro 502 do servidor: erro sem mensagem")));
  EXPECT_FALSE(estado.assistente.travar()->value().pastas.empty());

  servico.roteirizar("GET", "/pastas", falhas::chave_recusada());
  EXPECT_EQ(carregar_tudo(app()), std::unexpected(chave_recusada));
  EXPECT_EQ(pedidos("GET", "/favoritos").size(), 1u);  // none after the refused folders
}

// Each read stops at its cap whatever the first page announces, and reads one
// page when the first says nothing of the others.
TEST_F(Dados, LimitesDePaginas) {
  const auto a = app();
  // Each case pairs a read with its page cap: 20 for carregar_tudo, 5 for links_da_pasta with no
  // folder and 10 for carregar_notas.
  struct Caso {
    std::string caminho;
    std::function<shell::Resultado()> ler;
    std::size_t paginas;
  };
  const Caso casos[] = {
      {"/favoritos", [&] { return carregar_tudo(a); }, 20},
      {"/favoritos", [&] { return links_da_pasta(a, std::nullopt); }, 5},
      {"/notas", [&] { return carregar_notas(a); }, 10},
  };
  for (const auto& c : casos) {
    servico.servidor().limpar_pedidos();
    // Announcing 35 pages exceeds every cap, so both the request count and the last page number
    // must equal the cap.
    servico.roteirizar("GET", c.caminho, primeira_pagina(35));
    ASSERT_TRUE(c.ler()) << c.caminho;
    const auto paginas = pedidos("GET", c.caminho);
    ASSERT_EQ(paginas.size(), c.paginas) << c.caminho;
    EXPECT_EQ(paginas.back().parametro("pagina"), std::to_string(c.paginas));

    servico.servidor().limpar_pedidos();
    // With no meta the read knows of no further pages and must stop after the first.
    servico.roteirizar("GET", c.caminho, falhas::sem_meta(json::Valor::array()));
    ASSERT_TRUE(c.ler()) << c.caminho;
    EXPECT_EQ(pedidos("GET", c.caminho).size(), 1u) << c.caminho;
  }
}

// The third of five pages fails: no list at all.
TEST_F(Dados, PaginaQueFalhaDerrubaALista) {
  const auto pasta = *servico.id_da_pasta("Receitas");
  servico.gerar_links(450, pasta);
  // Pages 1 and 2 as the stand-in has them, then a failure.
  auto api = api::ApiQuorvel::com_base(servico.base(), "chave-de-teste");
  std::vector<teste::Roteiro> paginas;
  // Pages 1 and 2 are fetched from the test service and queued back as replies that announce five
  // pages, so the read accepts them and then asks for page 3.
  for (std::uint32_t n : {1u, 2u}) {
    auto pagina =
        api::favoritos(api, {.pasta = std::to_string(pasta), .ordem = api::Ordem::nome}, 100, n);
    ASSERT_TRUE(pagina);
    paginas.push_back(
        {.corpo = json::Valor{{"data", json::escrever(pagina->first)}, {"meta", {{"paginas", 5}}}}
                      .dump()});
  }
  for (auto& p : paginas) servico.roteirizar("GET", "/favoritos", std::move(p));
  servico.roteirizar("GET", "/favoritos", falhas::limite(30));
  servico.servidor().limpar_pedidos();
  EXPECT_EQ(links_da_pasta(app(), pasta),
            std::unexpected(std::string("muitas chamadas seguidas; tente de novo em 30 s")));
  // Exactly three requests: the read stops at the failing page rather than skipping it or going
  // on.
  EXPECT_EQ(pedidos("GET", "/favoritos").size(), 3u);
}

// A folder id filters by that folder. std::nullopt sends pasta=sem-pasta, which returns the links
// in no folder, 40 in this data.
TEST_F(Dados, LinksDaPastaOuDeNenhuma) {
  const auto receitas = *servico.id_da_pasta("Receitas");
  servico.gerar_links(2, receitas);
  auto da_pasta = links_da_pasta(app(), receitas);
  ASSERT_TRUE(da_pasta) << da_pasta.error();
  ASSERT_EQ(da_pasta->size(), 2u);
  EXPECT_EQ((*da_pasta)[0]["pasta"]["id"], receitas);

  auto soltos = links_da_pasta(app(), std::nullopt);
  ASSERT_TRUE(soltos) << soltos.error();
  EXPECT_EQ(soltos->size(), 40u);
  EXPECT_EQ(consultas(pedidos("GET", "/favoritos")),
            (std::vector<std::string>{
                "limite=100&pagina=1&pasta=" + std::to_string(receitas) + "&ordem=nome",
                "limite=100&pagina=1&pasta=sem-pasta&ordem=nome"}));
}

TEST_F(Dados, CarregarNotas) {
  auto r = carregar_notas(app());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(chaves(*r), (std::vector<std::string>{"pastas", "notas", "arquivos", "uso"}));
  EXPECT_EQ((*r)["notas"].size(), servico.contagem().notas);
  EXPECT_EQ((*r)["arquivos"].size(), servico.contagem().arquivos);
  EXPECT_EQ(chaves((*r)["uso"]), (std::vector<std::string>{"usado", "cota"}));
  EXPECT_GT((*r)["uso"]["usado"].get<std::uint64_t>(), 0u);

  // The notes are still worth showing without the files; not with a refused key.
  servico.roteirizar("GET", "/arquivos-notas", {.status = 404, .corpo = R"({"message":"x"})"});
  auto sem_arquivos = carregar_notas(app());
  ASSERT_TRUE(sem_arquivos) << sem_arquivos.error();
  EXPECT_EQ((*sem_arquivos)["arquivos"], json::Valor::array());
  EXPECT_EQ(json::texto((*sem_arquivos)["uso"]), R"({"usado":0,"cota":0})");
  EXPECT_EQ((*sem_arquivos)["notas"], (*r)["notas"]);

  servico.roteirizar("GET", "/arquivos-notas", falhas::chave_recusada());
  EXPECT_EQ(carregar_notas(app()), std::unexpected(chave_recusada));
  servico.roteirizar("GET", "/pastas-notas", falhas::html());
  EXPECT_EQ(carregar_notas(app()),
            std::unexpected(std::string("erro 500 do servidor: erro sem mensagem")));
}

TEST_F(Dados, PacotesEPacote) {
  auto lista = pacotes(app());
  ASSERT_TRUE(lista) << lista.error();
  EXPECT_EQ((*lista)[0]["identificador"], "marina_souza.ferramentas_dev");

  // The id is stripped of a no-break space, a plain space and a newline before use, as the request
  // path below shows.
  auto um = pacote(app(), "\u00a0 joao_pereira.viagem_lisboa\n");
  ASSERT_TRUE(um) << um.error();
  EXPECT_EQ(chaves(*um),
            (std::vector<std::string>{"identificador", "descricao", "sistema", "com_pastas",
                                      "notas", "arquivos", "links", "favoritos"}));
  EXPECT_EQ(pedidos("GET", "/pacotes/").back().caminho,
            "/api/v1/pacotes/joao_pereira.viagem_lisboa");
  // An unknown id returns the not-found message.
  EXPECT_EQ(pacote(app(), "ana.nada"), std::unexpected(std::string("Pacote não encontrado.")));

  // Checked before anything else, connected or not.
  desconectar();
  servico.servidor().limpar_pedidos();
  // Ids other than two plain parts joined by one dot are rejected with the format message even
  // when disconnected. marca_uso must return false here, unlike the disconnected reads in the next
  // test.
  for (std::string_view ruim : {"sem_ponto", "a.b.c", "a/b.c", "a.b?x=1", ""}) {
    std::optional<shell::Resultado> r;
    EXPECT_FALSE(marca_uso([&] { r = pacote(app(), std::string(ruim)); })) << ruim;
    EXPECT_EQ(*r, std::unexpected(std::string(
                      "O identificador é apelido.nome (ex.: exemplo_ab.ferramentas).")));
  }
  // No bad id produced any request.
  EXPECT_EQ(todos_os_pedidos(), 0u);
}

TEST_F(Dados, SemConexaoMarcaUsoENaoPede) {
  desconectar();
  // Every read checks the connection first and returns the connect message without contacting the
  // service; marca_uso must return true for each.
  const auto a = app();
  const std::function<shell::Resultado()> leituras[] = {
      [&] { return carregar_tudo(a); },     [&] { return carregar_notas(a); },
      [&] { return links_da_pasta(a, 3); }, [&] { return pacotes(a); },
      [&] { return pacote(a, "a.b"); },
  };
  for (const auto& ler : leituras) {
    std::optional<shell::Resultado> r;
    EXPECT_TRUE(marca_uso([&] { r = ler(); }));
    EXPECT_EQ(*r, std::unexpected(conecte));
  }
  EXPECT_EQ(todos_os_pedidos(), 0u);
}

TEST_F(Dados, FalhasDoServico) {
  // The service's own message is passed through where it sends one, a rate limit gives the retry
  // delay, and a body of the wrong shape gives the status plus the parse error.
  const std::pair<teste::Roteiro, std::string> casos[] = {
      {falhas::chave_recusada(), chave_recusada},
      {falhas::sem_permissao("Sem acesso a pacotes.", "pacotes:ler"), "Sem acesso a pacotes."},
      {falhas::invalido("Pedido inválido."), "Pedido inválido."},
      {falhas::limite(12), "muitas chamadas seguidas; tente de novo em 12 s"},
      {falhas::html(503), "erro 503 do servidor: erro sem mensagem"},
      {{.corpo = R"({"data":{"identificador":1}})"},
       "erro 200 do servidor: resposta inesperada: invalid type: map, expected a sequence"},
  };
  for (const auto& [roteiro, texto] : casos) {
    servico.roteirizar("GET", "/pacotes", roteiro);
    auto r = pacotes(app());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), texto);
  }
}

// A read holds the assistant's lock across its requests, so an assistant
// command waits for it.
TEST_F(Dados, LeituraSeguraATravaDoAssistente) {
  // The 2 s delay keeps the request open. Once the service has seen it, taking the assistant lock
  // must block until the reply arrives, so at least 1 s passes.
  servico.atrasar(2s);
  // The lambda captures a copy of app() so the read runs on its own thread while the test thread
  // contends for the lock.
  auto resposta = std::async(std::launch::async, [a = app()] { return pacotes(a); });
  while (todos_os_pedidos() == 0) std::this_thread::sleep_for(10ms);
  const auto pedido_visto = std::chrono::steady_clock::now();
  { auto assistente = estado.assistente.travar(); }
  // Only once the service answered, after its delay.
  EXPECT_GE(std::chrono::steady_clock::now() - pedido_visto, 1s);
  EXPECT_TRUE(resposta.get());
}

}  // namespace
}  // namespace quorvel::desktop
