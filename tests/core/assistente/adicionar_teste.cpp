// Preparing a new link against the service stand-in, a page server of the
// test's own for the title and a scripted chat server for the folder: each
// source of address, title and folder in its order, the warning for a link the
// account already has, and the failures that end it.
#include <gtest/gtest.h>

#include "core/api/favoritos.hpp"
#include "tests/core/assistente/apoio.hpp"

namespace quorvel::assistente::apoio {
namespace {

// Builds an adicionar action from the address, title and folder the person gave. An empty title or
// folder leaves that part to the assistant, which takes it from the page, the domain, the site's
// links or the model.
Acao link(std::string url, std::string titulo = "", std::string pasta = "") {
  auto a = Acao::nova(TipoAcao::adicionar);
  a.url = std::move(url);
  a.titulo = std::move(titulo);
  a.pasta = std::move(pasta);
  return a;
}

// Makes the over-long inputs used below, such as a 300-character title or the 105 extra characters
// of an address.
std::string repetir(char c, std::size_t n) { return std::string(n, c); }

TEST(Adicionar, EnderecoDaAcaoSenaoDaAreaDeTransferencia) {
  ServicoFalso servico;
  auto a = conectar(servico);
  // The refusal quotes the text it was given, so each case can build its expected message from its
  // own input.
  const auto recusa = [](std::string_view citado) {
    return "\"" + std::string(citado) + "\" não parece um endereço de site (só http e https).";
  };
  // Is 120 characters long and contains a space, so it is refused. The message quotes only its
  // first 80 characters, as the case's substr(0, 80) expects.
  const auto longo = "exemplo.org/a b" + repetir('c', 105);
  struct Caso {
    std::string url;
    std::optional<std::string> copiado;
    std::string esperado;  // the staged address, or the message
  } casos[] = {
      {"exemplo.org/receita", std::nullopt, "https://exemplo.org/receita"},
      {"http://exemplo.org", "https://ignorado.org", "http://exemplo.org"},
      {"", " exemplo.org \n", "https://exemplo.org"},
      {"", std::nullopt, "Copie um link e peça de novo."},
      {"", " \u00A0\t", "Copie um link e peça de novo."},
      {"duas palavras", std::nullopt, recusa("duas palavras")},
      {"", "exemplo.org/a\u3000b", recusa("exemplo.org/a\u3000b")},
      {longo, std::nullopt, recusa(longo.substr(0, 80))},
      {"https://", std::nullopt, recusa("https://")},
  };
  // The cases show the order of the sources. The action's address wins over the copied one. A
  // copied address is trimmed, and a missing scheme becomes https. A clipboard that is absent or
  // only whitespace (including a no-break space) asks for a link. Text with a space, an
  // ideographic space or nothing after the scheme is refused.
  for (const auto& c : casos) {
    servico.servidor().limpar_pedidos();
    // A title is given so that no page is fetched; the only requests left are those of the
    // duplicate check.
    auto r = a.adicionar(link(c.url, "Título dado"), c.copiado);
    // Both a staged write and a refused address come back as success; a refusal is a Mensagem, not
    // an error.
    ASSERT_TRUE(r) << r.error().texto();
    if (auto staged = r->como<Resposta::Confirmar>()) {
      EXPECT_EQ(staged->escrita.como<Escrita::AdicionarLink>()->dados.url, c.esperado);
    } else {
      EXPECT_EQ(texto(r), c.esperado);
      // A refused address ends before any request reaches the service.
      EXPECT_TRUE(recebidos(servico).empty()) << c.url;
    }
  }
}

TEST(Adicionar, TituloDaAcaoDaPaginaSenaoODominio) {
  // The page's title has outer spaces and a double inner space. The staged title " Bolo de  fubá "
  // comes out trimmed and collapsed to "Bolo de fubá".
  teste::ServidorLocal pagina;
  pagina.fixar(
      "GET", "/bolo",
      {.corpo = "<html><head><title> Bolo de  fubá </title></head></html>", .tipo = "text/html"});
  ServicoFalso servico;
  auto a = conectar(servico);
  struct Caso {
    Acao acao;
    std::string titulo;
    std::size_t buscas_na_pagina;
  } casos[] = {
      {link(pagina.endereco("/bolo"), "Meu bolo"), "Meu bolo", 0},
      {link(pagina.endereco("/bolo")), "Bolo de fubá", 1},
      {link(pagina.endereco("/nada")), "127.0.0.1", 1},
      {link(pagina.endereco("/bolo"), repetir('t', 300)), repetir('t', 255), 0},
  };
  // A given title skips the page. A missing title costs one GET and is taken from the page's title
  // tag. A page that isn't there falls back to the host, 127.0.0.1. A 300-character title is cut
  // to 255 without fetching the page.
  for (const auto& c : casos) {
    pagina.limpar_pedidos();
    auto staged = escrita<Escrita::AdicionarLink>(a.adicionar(c.acao, std::nullopt));
    EXPECT_EQ(staged.dados.titulo, c.titulo);
    EXPECT_EQ(pagina.pedidos().size(), c.buscas_na_pagina) << c.titulo;
  }
}

TEST(Adicionar, LinkDoMesmoSiteAvisaEDaAPasta) {
  teste::ServidorLocal pagina;  // pages without a title
  Modelo modelo;
  ServicoFalso servico;
  auto a = conectar(servico);
  // A model client is attached, yet the check at the end of this block expects no chat request:
  // the site's own links decide the folder here.
  a.ia = modelo.cliente();
  const auto sobremesas = *a.pasta_existente("Sobremesas");
  const std::string site = pagina.endereco("/");
  valor(api::adicionar(a.api, {.titulo = "Solto", .url = site + "solto"}));
  valor(api::adicionar(a.api, {.titulo = "Receita salva",
                               .url = site + "receita//",
                               .pasta = std::to_string(sobremesas.id)}));
  valor(api::adicionar(
      a.api, {.titulo = "Outro site", .url = "http://127.0.0.10/receita", .pasta = "Receitas"}));

  // "receita" matches the saved "receita//", so trailing slashes don't count in the duplicate
  // check. The warning names the saved title and its folder, and the folder comes from this site's
  // link, not from the other host's Receitas.
  auto igual =
      escrita<Escrita::AdicionarLink>(a.adicionar(link(site + "receita", "Nova"), std::nullopt));
  EXPECT_EQ(igual, (Escrita::AdicionarLink{
                       .dados = {.titulo = "Nova",
                                 .url = site + "receita",
                                 .pasta = std::to_string(sobremesas.id)},
                       .pasta_nome = "Sobremesas",
                       .aviso = "Atenção: você já tem esse link (\"Receita salva\" em Sobremesas).",
                   }));
  // A new path on the same site gives no warning but still gets the site's folder, Sobremesas.
  auto outra =
      escrita<Escrita::AdicionarLink>(a.adicionar(link(site + "outra", "Nova"), std::nullopt));
  EXPECT_EQ(outra.pasta_nome, "Sobremesas");
  EXPECT_FALSE(outra.aviso);
  EXPECT_TRUE(modelo.servidor.pedidos().empty());

  // The action's folder comes first.
  struct Caso {
    // valor is what goes to the service (an id for an existing folder, a name for a new one), nome
    // is the name shown, and nova marks a folder still to be made.
    std::string pasta;
    std::optional<std::string> valor, nome;
    bool nova;
  } casos[] = {
      {"Jardinagem ", "Jardinagem", "Jardinagem", true},
      {"receitas", std::to_string(a.pasta_existente("Receitas")->id), "Receitas", false},
      {"fora de pasta", std::nullopt, std::nullopt, false},
  };
  // "Jardinagem " is trimmed and staged by name as new. "receitas" matches Receitas regardless of
  // case and goes by its id. "fora de pasta" stages no folder at all.
  for (const auto& c : casos) {
    auto staged = escrita<Escrita::AdicionarLink>(
        a.adicionar(link(site + "solto", "", c.pasta), std::nullopt));
    EXPECT_EQ(staged.dados.pasta, c.valor) << c.pasta;
    EXPECT_EQ(staged.pasta_nome, c.nome) << c.pasta;
    EXPECT_EQ(staged.pasta_nova, c.nova) << c.pasta;
    // Solto has no folder, so the warning carries no " em …" part.
    EXPECT_EQ(staged.aviso, "Atenção: você já tem esse link (\"Solto\").");
    // The page server has no page with a title, so every case falls back to the host.
    EXPECT_EQ(staged.dados.titulo, "127.0.0.1");
  }
}

// The link the account already has is found among a site's many, past the
// first page the service answers (the newest links come first).
TEST(Adicionar, LinkRepetidoEntreMuitosDoSite) {
  teste::ServidorLocal pagina;
  ServicoFalso servico;
  auto a = conectar(servico);
  const std::string site = pagina.endereco("/");
  // 150 links on one site put link 0, the oldest, beyond the first page of the service's answer.
  // The warning shows it is still found.
  for (int i = 0; i < 150; ++i)
    valor(api::adicionar(a.api,
                         {.titulo = "Link " + std::to_string(i), .url = site + std::to_string(i)}));
  auto repetido =
      escrita<Escrita::AdicionarLink>(a.adicionar(link(site + "0", "Nova"), std::nullopt));
  EXPECT_EQ(repetido.aviso, "Atenção: você já tem esse link (\"Link 0\").");
}

TEST(Adicionar, PastaSugeridaPeloModelo) {
  teste::ServidorLocal pagina;
  Modelo modelo;
  ServicoFalso servico;
  auto a = conectar(servico);
  const auto receitas = std::to_string(a.pasta_existente("Receitas")->id);
  struct Caso {
    std::optional<std::string> resposta;  // none: the server fails; "": no chat client
    std::optional<std::string> pasta;
    bool nova;
  } casos[] = {
      {R"({"pasta": " receitas\n"})", receitas, false},
      {R"({"pasta": "Jardinagem"})", "Jardinagem", true},
      {R"({"pasta": "Sem pasta"})", std::nullopt, false},
      {R"({"outra": "Receitas"})", std::nullopt, false},
      {R"({"pasta": 3})", std::nullopt, false},
      {"Receitas", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
      {"", std::nullopt, false},
  };
  // The staged title is cut to 255, but the model still gets all 300 characters, as the check at
  // the end shows.
  const auto titulo = repetir('t', 300);
  for (const auto& c : casos) {
    // Dropping the client first lets the "" case run with no chat client at all.
    a.ia.reset();
    if (!c.resposta) modelo.falhar(500);
    if (c.resposta && !c.resposta->empty()) modelo.responder(*c.resposta);
    // A failing server still gets a client, so the failure is met on the request; only the "" case
    // has none.
    if (!c.resposta || !c.resposta->empty()) a.ia = modelo.cliente();
    auto staged = escrita<Escrita::AdicionarLink>(
        a.adicionar(link(pagina.endereco("/x"), titulo), std::nullopt));
    EXPECT_EQ(staged.dados.pasta, c.pasta) << c.resposta.value_or("falha");
    EXPECT_EQ(staged.pasta_nova, c.nova) << c.resposta.value_or("falha");
  }
  // Each case sends one chat request except the one without a client: 8 cases give 7 requests.
  EXPECT_EQ(modelo.servidor.pedidos().size(), std::size(casos) - 1);
  // The model sees the whole title, the domain and the folder names in cache order.
  auto pedido = modelo.pedidos().front();
  // The answer is capped at 40 tokens.
  EXPECT_EQ(pedido["max_tokens"], 40);
  // The second message is the compact JSON of the full title, the domain and the cached folder
  // names.
  EXPECT_EQ(pedido["messages"][1]["content"],
            llm::compacto({{"titulo", titulo},
                           {"dominio", "127.0.0.1"},
                           {"pastas_existentes", a.nomes_das_pastas()}}));
}

TEST(Adicionar, FalhasDoServicoEncerram) {
  ServicoFalso servico;
  auto a = conectar(servico);
  // A failing duplicate check (the GET of favoritos) ends the adicionar with an error, not a
  // message.
  servico.roteirizar("GET", "/favoritos", falhas::html());
  EXPECT_EQ(texto(a.adicionar(link("exemplo.org", "t"), std::nullopt)),
            "erro: erro 500 do servidor: erro sem mensagem");

  // With the folder cache emptied, adicionar has to fetch the folders. A refused key there comes
  // back as the Api error, not as text.
  a.pastas.clear();
  servico.roteirizar("GET", "/pastas", falhas::chave_recusada());
  auto sem_pastas = a.adicionar(link("exemplo.org", "t"), std::nullopt);
  ASSERT_FALSE(sem_pastas);
  EXPECT_TRUE(sem_pastas.error().como<Erro::Api>()->erro.eh<api::ErroApi::ChaveInvalida>());
}

}  // namespace
}  // namespace quorvel::assistente::apoio
