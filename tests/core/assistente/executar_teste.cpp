// Carrying out each kind of action against the service stand-in: the titles of
// searches and lists against what came back, the link or note an action finds,
// the choices, the staged writes, the messages that ask for what is missing,
// and the service's failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "tests/core/assistente/apoio.hpp"

namespace quorvel::assistente::apoio {
namespace {

// Runs assistant actions through executar against ServicoFalso, a scriptable service that records
// each request, and checks what comes back: a response read with como<T>(), a staged Escrita read
// through escrita<T>, a text reply read through texto, or an error. Tests clear the request log
// after conectar so recebidos shows only what an action sent, and roteirizar queues replies or
// failures for a method and path. com builds a fresh Acao of one kind and lets a captureless
// lambda fill its fields. The second argument to executar is the clipboard text, std::nullopt when
// there is none.
Acao com(TipoAcao tipo, void (*preencher)(Acao&) = nullptr) {
  Acao a = Acao::nova(tipo);
  if (preencher) preencher(a);
  return a;
}

// The title counts the account's total, 120, while the page holds only 50 items; one match reads
// "resultado" in the singular and none reads "Nada encontrado".
TEST(Executar, BuscaTitulaPeloTotalDaConta) {
  ServicoFalso servico({.semente = false});
  servico.gerar_links(120);
  auto a = conectar(servico);
  struct Caso {
    std::string busca, titulo;
    std::size_t itens;
  } casos[] = {
      {"link", "120 resultados para \"link\"", 50},
      {"Link 119", "1 resultado para \"Link 119\"", 1},
      {"bolo", "Nada encontrado para \"bolo\"", 0},
  };
  for (const auto& c : casos) {
    auto acao = Acao::nova(TipoAcao::buscar);
    acao.busca = c.busca;
    auto r = a.executar(acao, std::nullopt);
    ASSERT_TRUE(r) << r.error().texto();
    auto favoritos = r->como<Resposta::Favoritos>();
    ASSERT_TRUE(favoritos) << texto(r);
    EXPECT_EQ(favoritos->titulo, c.titulo);
    EXPECT_EQ(favoritos->itens.size(), c.itens);
  }
  // The last request, from the "bolo" search, asked for at most 50 items.
  EXPECT_EQ(servico.servidor().pedidos().back().parametro("limite"), "50");
}

// Of 730 links only 500 come back, fetched as five pages of 100 in name order by default, and the
// title shows 500, not 730.
TEST(Executar, ListaAte500NaOrdemPedida) {
  ServicoFalso servico({.semente = false});
  servico.gerar_links(730);
  auto a = conectar(servico);
  // conectar sends requests of its own, so the log is cleared to count only the listing's pages.
  servico.servidor().limpar_pedidos();

  auto tudo = a.executar(com(TipoAcao::listar), std::nullopt);
  ASSERT_TRUE(tudo) << tudo.error().texto();
  EXPECT_EQ(tudo->como<Resposta::Favoritos>()->titulo, "Todos os favoritos (500)");
  EXPECT_EQ(tudo->como<Resposta::Favoritos>()->itens.size(), 500u);
  auto pedidos = recebidos(servico);
  ASSERT_EQ(pedidos.size(), 5u);
  EXPECT_EQ(pedidos[0], "GET /favoritos?limite=100&pagina=1&ordem=nome");
  EXPECT_EQ(pedidos[4], "GET /favoritos?limite=100&pagina=5&ordem=nome");

  servico.servidor().limpar_pedidos();
  // "Sem Pasta" becomes the sem-pasta parameter and its own title, and the requested order passes
  // through as ordem=recentes.
  auto sem_pasta = a.executar(
      com(TipoAcao::listar, [](Acao& x) { x.pasta = "Sem Pasta", x.ordem = api::Ordem::recentes; }),
      std::nullopt);
  EXPECT_EQ(sem_pasta->como<Resposta::Favoritos>()->titulo, "Favoritos sem pasta (500)");
  EXPECT_EQ(recebidos(servico)[0],
            "GET /favoritos?limite=100&pagina=1&pasta=sem-pasta&ordem=recentes");

  // A failing third page drops what came before it.
  const auto meio = teste::envelope("[]", R"({"total":730,"pagina":1,"paginas":5,"limite":100})");
  // Each roteirizar call queues one reply for GET /favoritos, taken in order: pages one and two
  // get meio, page three fails, and only its error comes back.
  servico.roteirizar("GET", "/favoritos", {.corpo = meio});
  servico.roteirizar("GET", "/favoritos", {.corpo = meio});
  servico.roteirizar("GET", "/favoritos", falhas::html());
  auto falhou = a.executar(com(TipoAcao::listar), std::nullopt);
  ASSERT_FALSE(falhou);
  EXPECT_EQ(falhou.error().texto(), "erro 500 do servidor: erro sem mensagem");
}

// The folder name matches regardless of case, SOBREMESAS finding Sobremesas with 18 links; with
// the cache emptied the folder list is fetched before the favorites are requested by the folder's
// id.
TEST(Executar, ListaDeUmaPastaPeloNomeDobrado) {
  ServicoFalso servico;
  auto a = conectar(servico);
  a.pastas.clear();  // loaded on demand
  servico.servidor().limpar_pedidos();
  auto r = a.executar(com(TipoAcao::listar, [](Acao& x) { x.pasta = "SOBREMESAS"; }), std::nullopt);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->como<Resposta::Favoritos>()->titulo, "Pasta Sobremesas (18)");
  const auto id = std::to_string(*servico.id_da_pasta("Sobremesas"));
  EXPECT_EQ(recebidos(servico),
            (std::vector<std::string>{
                "GET /pastas", "GET /favoritos?limite=100&pagina=1&pasta=" + id + "&ordem=nome"}));

  // The folder list loaded by the call above is reused, so an unknown name is refused without a
  // request.
  servico.servidor().limpar_pedidos();
  EXPECT_EQ(texto(a.executar(com(TipoAcao::listar, [](Acao& x) { x.pasta = "Receitas velhas"; }),
                             std::nullopt)),
            "Você não tem uma pasta chamada \"Receitas velhas\".");
  EXPECT_TRUE(recebidos(servico).empty());
}

// A folder created straight through the API is not yet cached; listing folders returns the fresh
// list and stores it in a.pastas, where the new folder comes first.
TEST(Executar, ListaDePastasRecarregaOCache) {
  ServicoFalso servico;
  auto a = conectar(servico);
  valor(api::criar_pasta(a.api, "Aaa nova"));
  auto r = a.executar(com(TipoAcao::listar_pastas), std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->como<Resposta::Pastas>()->itens, a.pastas);
  EXPECT_EQ(a.pastas.front().nome, "Aaa nova");

  // When the reload fails the call returns an error and the cache keeps its last contents.
  servico.roteirizar("GET", "/pastas", falhas::html());
  EXPECT_FALSE(a.executar(com(TipoAcao::listar_pastas), std::nullopt));
  EXPECT_EQ(a.pastas.front().nome, "Aaa nova");
}

TEST(Executar, AchaOFavoritoParaMudar) {
  ServicoFalso servico;
  auto a = conectar(servico);
  const auto receitas = *a.pasta_existente("Receitas");
  auto mover = [](std::string busca) {
    auto x = Acao::nova(TipoAcao::mover);
    x.busca = std::move(busca);
    x.pasta = "receitas";
    return x;
  };

  // Three fit, one by its folded title: moved without asking.
  auto um =
      escrita<Escrita::EditarLink>(a.executar(mover("pudim de leite CONDENSADO"), std::nullopt));
  EXPECT_EQ(um.favorito.titulo, "Pudim de leite condensado");
  // The staged edit carries only the target folder, as its id in text form.
  EXPECT_EQ(um.dados, (api::DadosFavorito{.pasta = std::to_string(receitas.id)}));

  // None by title: the person picks among all of them.
  auto varios = a.executar(mover("pudim"), std::nullopt);
  auto escolha = varios->como<Resposta::Escolher>();
  ASSERT_TRUE(escolha) << texto(varios);
  EXPECT_EQ(escolha->pergunta, "Qual \"pudim\"?");
  // The choice carries the unchanged action along with the three candidates.
  EXPECT_EQ(escolha->acao, mover("pudim"));
  EXPECT_EQ(escolha->itens.size(), 3u);

  // Two by title: a choice too.
  valor(api::adicionar(
      a.api, {.titulo = "Pudim de leite condensado", .url = "https://exemplo.org/pudim"}));
  // With a second link of that exact title the title no longer singles one out, and all four
  // matches are offered.
  auto dois = a.executar(mover("pudim de leite condensado"), std::nullopt);
  ASSERT_TRUE(dois->como<Resposta::Escolher>()) << texto(dois);
  EXPECT_EQ(dois->como<Resposta::Escolher>()->itens.size(), 4u);

  // The search without the dash still stages this deletion with no choice, and a rename with the
  // same search stages only the new title.
  auto excluir = com(TipoAcao::excluir, [](Acao& x) { x.busca = "regex101 parte 2"; });
  EXPECT_EQ(escrita<Escrita::ExcluirLink>(a.executar(excluir, std::nullopt)).favorito.titulo,
            "Regex101 — parte 2");
  auto renomear = com(TipoAcao::renomear_favorito,
                      [](Acao& x) { x.busca = "regex101 parte 2", x.titulo = "Regex"; });
  EXPECT_EQ(escrita<Escrita::EditarLink>(a.executar(renomear, std::nullopt)).dados.titulo, "Regex");

  servico.servidor().limpar_pedidos();
  // An empty search asks which favorite without any request; a search with no match sends one
  // request with limite=20.
  EXPECT_EQ(texto(a.executar(mover(""), std::nullopt)), "Qual favorito?");
  EXPECT_TRUE(recebidos(servico).empty());
  EXPECT_EQ(texto(a.executar(mover("xyzzy"), std::nullopt)),
            "Não achei nenhum favorito com \"xyzzy\".");
  EXPECT_EQ(recebidos(servico),
            std::vector<std::string>{"GET /favoritos?limite=20&pagina=1&busca=xyzzy"});
}

// The cache was loaded with 18 links in Sobremesas; two more added on the service make the staged
// count 20, so the count comes from the service, not the cache.
TEST(Executar, ExcluiPastaComAContagemDoServico) {
  ServicoFalso servico;
  auto a = conectar(servico);
  auto sobremesas = *servico.id_da_pasta("Sobremesas");
  servico.gerar_links(2, sobremesas);  // after the cache was loaded
  auto r = a.executar(com(TipoAcao::excluir_pasta, [](Acao& x) { x.pasta = "sobremesas"; }),
                      std::nullopt);
  auto staged = escrita<Escrita::ExcluirPasta>(r);
  EXPECT_EQ(staged.pasta.id, sobremesas);
  EXPECT_EQ(staged.pasta.links, 20u);

  servico.servidor().limpar_pedidos();
  // An empty name, "raiz" and "Sem pasta" all count as no folder: each asks which folder and none
  // sends a request.
  for (auto nome : {"", "raiz", "Sem pasta"}) {
    auto sem_nome = Acao::nova(TipoAcao::excluir_pasta);
    sem_nome.pasta = nome;
    EXPECT_EQ(texto(a.executar(sem_nome, std::nullopt)), "Qual pasta?") << nome;
  }
  EXPECT_TRUE(recebidos(servico).empty());
  EXPECT_EQ(texto(a.executar(com(TipoAcao::excluir_pasta, [](Acao& x) { x.pasta = "Tralha"; }),
                             std::nullopt)),
            "Você não tem uma pasta chamada \"Tralha\".");
}

// An account with no notes gets its own title and an empty list.
TEST(Executar, ListaEBuscaNotas) {
  ServicoFalso vazio({.semente = false});
  auto sem_notas = conectar(vazio).executar(com(TipoAcao::listar_notas), std::nullopt);
  ASSERT_TRUE(sem_notas);
  EXPECT_EQ(sem_notas->como<Resposta::Notas>()->titulo, "Você ainda não tem notas");
  EXPECT_TRUE(sem_notas->como<Resposta::Notas>()->itens.empty());

  ServicoFalso servico;
  auto a = conectar(servico);
  struct Caso {
    Acao acao;
    std::string titulo;
  } casos[] = {
      {com(TipoAcao::listar_notas, [](Acao& x) { x.nota_busca = "ignorada"; }), "Notas (22)"},
      {com(TipoAcao::buscar_notas, [](Acao& x) { x.nota_busca = "diário"; }),
       "6 notas com \"diário\""},
      {com(TipoAcao::buscar_notas, [](Acao& x) { x.nota_busca = "gato"; }), "1 nota com \"gato\""},
      {com(TipoAcao::buscar_notas, [](Acao& x) { x.nota_busca = "iate"; }),
       "Nenhuma nota com \"iate\""},
  };
  // listar_notas ignores nota_busca; searches read "notas" for 6, "nota" for 1 and "Nenhuma nota"
  // for none.
  for (const auto& c : casos) {
    auto r = a.executar(c.acao, std::nullopt);
    ASSERT_TRUE(r && r->como<Resposta::Notas>()) << texto(r);
    EXPECT_EQ(r->como<Resposta::Notas>()->titulo, c.titulo);
  }
  // 58 extra notes raise the total from 22 to 80; the list shows the first 50 and names both
  // numbers.
  for (int i = 0; i < 58; ++i)
    valor(api::criar_nota(a.api, "Extra " + std::to_string(i), "texto", std::nullopt));
  auto muitas = a.executar(com(TipoAcao::listar_notas), std::nullopt);
  EXPECT_EQ(muitas->como<Resposta::Notas>()->titulo, "Notas (50 de 80)");
  EXPECT_EQ(muitas->como<Resposta::Notas>()->itens.size(), 50u);
  // A note search with no text asks what to look for.
  EXPECT_EQ(texto(a.executar(com(TipoAcao::buscar_notas), std::nullopt)),
            "O que procurar nas notas?");
}

TEST(Executar, AchaANota) {
  ServicoFalso servico;
  auto a = conectar(servico);
  auto nota = [](TipoAcao tipo, std::string busca) {
    auto x = Acao::nova(tipo);
    x.nota_busca = std::move(busca);
    return x;
  };

  // One found: carried on with that note.
  auto ver = a.executar(nota(TipoAcao::ver_nota, "nomes para o gato"), std::nullopt);
  ASSERT_TRUE(ver && ver->como<Resposta::Nota>()) << texto(ver);
  EXPECT_EQ(ver->como<Resposta::Nota>()->nota.conteudo, "Paçoca, Tapioca, Biscoito, Sushi");

  // Several, none by title: a choice that keeps the action.
  auto varias = a.executar(nota(TipoAcao::renomear_nota, "Diário"), std::nullopt);
  ASSERT_TRUE(varias && varias->como<Resposta::EscolherNota>()) << texto(varias);
  EXPECT_EQ(varias->como<Resposta::EscolherNota>()->pergunta, "Qual nota \"Diário\"?");
  EXPECT_EQ(varias->como<Resposta::EscolherNota>()->itens.size(), 6u);
  EXPECT_EQ(varias->como<Resposta::EscolherNota>()->acao, nota(TipoAcao::renomear_nota, "Diário"));

  // Several, one titled after the shorter search.
  valor(api::criar_nota(a.api, "Viagem", "minha nota de viagem", std::nullopt));
  valor(api::criar_nota(a.api, "Outra", "minha nota sobre viagem", std::nullopt));
  // Both new notes contain the search's words, and the one titled Viagem is staged for deletion.
  auto curta = a.executar(nota(TipoAcao::excluir_nota, "minha nota viagem"), std::nullopt);
  EXPECT_EQ(escrita<Escrita::ExcluirNota>(curta).nota.titulo, "Viagem");

  // Nothing, after the shorter search too: an append becomes a new note.
  servico.servidor().limpar_pedidos();
  // Two searches are sent, the full text and then without "de"; with nothing found the append
  // becomes a new note titled from the search with its first letter raised, the text as content
  // and a warning naming the search.
  auto acrescentar = nota(TipoAcao::acrescentar_nota, "receita de pavê");
  acrescentar.nota_texto = "- biscoito";
  auto nova = escrita<Escrita::CriarNota>(a.executar(acrescentar, std::nullopt));
  EXPECT_EQ(nova, (Escrita::CriarNota{.titulo = "Receita de pavê",
                                      .conteudo = "- biscoito",
                                      .aviso = "Você não tem uma nota \"receita de pavê\"."}));
  EXPECT_EQ(recebidos(servico),
            (std::vector<std::string>{"GET /notas?limite=20&pagina=1&busca=receita+de+pav%C3%AA",
                                      "GET /notas?limite=20&pagina=1&busca=receita+pav%C3%AA"}));
  // Without text to append there is nothing to create, so the reply only says no note was found.
  acrescentar.nota_texto.clear();
  EXPECT_EQ(texto(a.executar(acrescentar, std::nullopt)),
            "Não achei nenhuma nota com \"receita de pavê\".");

  // A replacement without a note named looks for the word to replace.
  auto troca =
      com(TipoAcao::editar_nota, [](Acao& x) { x.nota_instrucao = "troca feijão por lentilha"; });
  // The note holding feijão is found with no note named, and its content is staged with lentilha
  // in its place, other lines untouched.
  auto editada = escrita<Escrita::EditarNota>(a.executar(troca, std::nullopt));
  EXPECT_EQ(editada.conteudo, "- [ ] arroz\n- [ ] lentilha\n- [x] café\n- [ ] pão de queijo");
  // An instruction with no word to replace gives no note to look for, so the assistant asks which
  // one.
  troca.nota_instrucao = "deixa mais bonito";
  EXPECT_EQ(texto(a.executar(troca, std::nullopt)), "Qual nota?");
}

TEST(Executar, ExcluirNotaPedeOEscopo) {
  ServicoFalso servico;
  auto a = conectar(servico);
  // A key whose scopes lack note deletion is refused before any request; adding "*" lets the same
  // action stage the deletion.
  a.escopos = std::vector<std::string>{"notas:ler", "notas:escrever", "favoritos:excluir"};
  servico.servidor().limpar_pedidos();
  auto excluir = com(TipoAcao::excluir_nota, [](Acao& x) { x.nota_busca = "gato"; });
  EXPECT_EQ(texto(a.executar(excluir, std::nullopt)),
            "Sua chave não pode excluir notas. Exclua pelo site, ou crie uma chave com \"Excluir "
            "uma nota\".");
  EXPECT_TRUE(recebidos(servico).empty());
  a.escopos->push_back("*");
  EXPECT_TRUE(escrita<Escrita::ExcluirNota>(a.executar(excluir, std::nullopt)).nota.id);
}

TEST(Executar, EntregaERecusa) {
  ServicoFalso servico;
  auto a = conectar(servico);
  servico.servidor().limpar_pedidos();
  struct Caso {
    Acao acao;
    std::string esperado;
  } casos[] = {
      {com(TipoAcao::nao_entendi, [](Acao& x) { x.resposta = "  Pode repetir?  "; }),
       "  Pode repetir?  "},
      {com(TipoAcao::nao_entendi), "Não entendi. Tente \"acha google\" ou \"guarda esse site\"."},
      {com(TipoAcao::buscar), "O que você quer procurar?"},
      {com(TipoAcao::criar_pasta, [](Acao& x) { x.pasta = "receitas"; }),
       "Você já tem a pasta \"Receitas\"."},
      {com(TipoAcao::renomear_pasta,
           [](Acao& x) { x.pasta = "Tralha", x.pasta_nova_nome = "Lixo"; }),
       "Você não tem uma pasta chamada \"Tralha\"."},
      {com(TipoAcao::criar_nota), "O que anotar?"},
      {com(TipoAcao::adicionar), "Copie um link e peça de novo."},
  };
  // Each reply comes without a request: nao_entendi returns its resposta untouched, spaces
  // included, or a default hint; a missing search, note text or link, an existing folder matched
  // regardless of case, and an unknown folder to rename are answered from local data.
  for (const auto& c : casos) EXPECT_EQ(texto(a.executar(c.acao, std::nullopt)), c.esperado);
  EXPECT_TRUE(recebidos(servico).empty());

  EXPECT_EQ(escrita<Escrita::CriarPasta>(a.executar(
                com(TipoAcao::criar_pasta, [](Acao& x) { x.pasta = "Nova"; }), std::nullopt)),
            Escrita::CriarPasta{"Nova"});
  // A leading "# " heading in the note text becomes the note's title.
  auto criar = com(TipoAcao::criar_nota, [](Acao& x) { x.nota_texto = "# Mercado\n- pão"; });
  EXPECT_EQ(escrita<Escrita::CriarNota>(a.executar(criar, std::nullopt)).titulo, "Mercado");
  // The clipboard text reaches only "adicionar".
  auto adicionar = com(TipoAcao::adicionar, [](Acao& x) { x.titulo = "Meu site"; });
  EXPECT_EQ(escrita<Escrita::AdicionarLink>(a.executar(adicionar, " exemplo.org\n")).dados.url,
            "https://exemplo.org");
  // criar_nota ignores the clipboard and still asks what to note.
  EXPECT_EQ(texto(a.executar(com(TipoAcao::criar_nota), "texto copiado")), "O que anotar?");
}

TEST(Executar, FalhaDoServicoEhErro) {
  ServicoFalso servico;
  auto a = conectar(servico);
  struct Caso {
    const char* caminho;
    Acao acao;
  } casos[] = {
      {"/favoritos", com(TipoAcao::buscar, [](Acao& x) { x.busca = "git"; })},
      {"/favoritos", com(TipoAcao::excluir, [](Acao& x) { x.busca = "git"; })},
      {"/pastas", com(TipoAcao::excluir_pasta, [](Acao& x) { x.pasta = "Receitas"; })},
      {"/notas", com(TipoAcao::listar_notas)},
      {"/notas", com(TipoAcao::ver_nota, [](Acao& x) { x.nota_busca = "gato"; })},
  };
  for (const auto& c : casos) {
    // Each case queues a rate-limit failure for the path its action reads; the call must fail with
    // an Api error holding ErroApi::Limite rather than a text reply.
    servico.roteirizar("GET", c.caminho, falhas::limite(30));
    auto r = a.executar(c.acao, std::nullopt);
    ASSERT_FALSE(r) << c.caminho;
    EXPECT_TRUE(r.error().como<Erro::Api>()->erro.eh<api::ErroApi::Limite>());
  }
}

}  // namespace
}  // namespace quorvel::assistente::apoio
