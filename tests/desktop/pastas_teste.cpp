// The folder-tree and item commands against the service stand-in: the request
// each one sends, its own checks, the confirmation road of a folder deletion
// and the texts of the service's failures.
#include "desktop/pastas.hpp"

#include "tests/desktop/com_servico.hpp"

#include <future>

namespace quorvel::desktop {
namespace {

using namespace std::chrono_literals;
namespace falhas = teste::falhas;

using Pastas = ComServico;

struct Enviado {
  std::string metodo, caminho, consulta, corpo;
  bool operator==(const Enviado&) const = default;
};

// Lets a failed assertion print the expected request, as in `GET /arvore? ` for the tree, with the
// query after the question mark and the body after the space.
std::ostream& operator<<(std::ostream& os, const Enviado& e) {
  return os << e.metodo << " " << e.caminho << "?" << e.consulta << " " << e.corpo;
}

// Each command sends exactly one request of its own shape; the table's paths leave out the
// `/api/v1` prefix, which the loop adds before comparing.
TEST_F(Pastas, CadaComandoMandaSeuPedido) {
  const auto japao = *servico.id_da_pasta("Japão");
  const auto viagens = *servico.id_da_pasta("Viagens");
  const auto j = std::to_string(japao);
  const auto v = std::to_string(viagens);
  const auto a = app();
  struct Caso {
    std::function<Resposta()> chamar;
    Enviado enviado;
  };
  // The rows show the command's own shaping: names are trimmed (`"  Nova\t"` becomes `"Nova"`), an
  // item type picks its path (`nota`, `link` and `arquivo` go to `/notas`, `/favoritos` and
  // `/arquivos-notas`), an item's folder goes as a string with `"sem-pasta"` for none, and a blank
  // description or code, even one of a no-break space, goes as null.
  const Caso casos[] = {
      {[&] { return arvore(a); }, {"GET", "/arvore", "", ""}},
      {[&] { return pasta_criar(a, "  Nova\t", std::nullopt); },
       {"POST", "/pastas", "", R"({"nome":"Nova"})"}},
      {[&] { return pasta_criar(a, " Dentro ", japao); },
       {"POST", "/pastas", "", R"({"nome":"Dentro","pai":)" + j + "}"}},
      {[&] { return pasta_renomear(a, japao, " Japão 2025 "); },
       {"PATCH", "/pastas/" + j, "", R"({"nome":"Japão 2025"})"}},
      {[&] { return pasta_mover(a, japao, std::nullopt); },
       {"PATCH", "/pastas/" + j, "", R"({"pai":null})"}},
      {[&] { return pasta_mover(a, japao, viagens); },
       {"PATCH", "/pastas/" + j, "", R"({"pai":)" + v + "}"}},
      {[&] { return pasta_excluir(a, 77, false); },
       {"DELETE", "/pastas/77", "confirmar=false", ""}},
      {[&] { return pasta_excluir(a, 77, true); }, {"DELETE", "/pastas/77", "confirmar=true", ""}},
      {[&] { return item_mover(a, "nota", 12, std::nullopt); },
       {"PATCH", "/notas/12", "", R"({"pasta":"sem-pasta"})"}},
      {[&] { return item_mover(a, "link", 3, 5); },
       {"PATCH", "/favoritos/3", "", R"({"pasta":"5"})"}},
      {[&] { return item_mover(a, "arquivo", 9, japao); },
       {"PATCH", "/arquivos-notas/9", "", R"({"pasta":")" + j + R"("})"}},
      {[&] { return item_excluir(a, "arquivo", 9); }, {"DELETE", "/arquivos-notas/9", "", ""}},
      {[&] { return link_editar(a, 4, "", " https://exemplo.org/a b \n"); },
       {"PATCH", "/favoritos/4", "", R"({"titulo":"","url":"https://exemplo.org/a b"})"}},
      {[&] { return link_editar(a, 4, " Título ", "http://"); },
       {"PATCH", "/favoritos/4", "", R"({"titulo":"Título","url":"http://"})"}},
      {[&] { return pacote_criar(a, " doces ", " \u00a0", std::nullopt, false, true); },
       {"POST", "/pacotes", "",
        R"({"slug":"doces","descricao":null,"pasta":null,"completo":true,"codigo":false,"publico":true})"}},
      {[&] { return pacote_criar(a, "viagens", " Fotos ", viagens, true, false); },
       {"POST", "/pacotes", "",
        R"({"slug":"viagens","descricao":"Fotos","pasta":)" + v +
            R"(,"completo":true,"codigo":true,"publico":false})"}},
      {[&] { return pacote_carregar(a, " ana_lima.segredos_de_familia ", " "); },
       {"POST", "/pacotes/ana_lima.segredos_de_familia/carregar", "",
        R"({"completo":true,"codigo":null})"}},
      {[&] { return pacote_carregar(a, "ana_lima.segredos_de_familia", " AL-7730 "); },
       {"POST", "/pacotes/ana_lima.segredos_de_familia/carregar", "",
        R"({"completo":true,"codigo":"AL-7730"})"}},
  };
  // Clearing the recorded requests before each call makes the count of one belong to that call
  // alone; every command here is expected to mark use.
  for (const auto& c : casos) {
    servico.servidor().limpar_pedidos();
    EXPECT_TRUE(marca_uso(c.chamar)) << c.enviado;
    const auto recebidos = servico.servidor().pedidos();
    ASSERT_EQ(recebidos.size(), 1u) << c.enviado;
    const auto& r = recebidos[0];
    // Method, path, query and body are compared together, with the prefix put before the table's
    // path.
    EXPECT_EQ((Enviado{r.metodo, r.caminho, r.consulta, r.corpo}),
              (Enviado{c.enviado.metodo, "/api/v1" + c.enviado.caminho, c.enviado.consulta,
                       c.enviado.corpo}));
  }
}

// The service's "data" comes back as it is, whatever its shape; an empty body
// or one without "data" is null.
TEST_F(Pastas, RespostaDoServicoPassaComoVeio) {
  EXPECT_EQ(arvore(app()), servico.arvore());

  auto criada = pasta_criar(app(), "Nova", std::nullopt);
  ASSERT_TRUE(criada) << criada.error();
  EXPECT_EQ(json::texto(*criada), R"({"id":)" + std::to_string(*servico.id_da_pasta("Nova")) +
                                      R"(,"nome":"Nova","links":0,"pai":null})");

  // A reply with no content, one whose body lacks `data`, and one whose `data` is an array show
  // that only the presence of `data` matters, not its shape.
  servico.roteirizar("GET", "/arvore", falhas::sem_conteudo());
  EXPECT_EQ(arvore(app()), json::Valor(nullptr));
  servico.roteirizar("GET", "/arvore", {.corpo = R"({"meta":{"paginas":1}})"});
  EXPECT_EQ(arvore(app()), json::Valor(nullptr));
  servico.roteirizar("GET", "/arvore", {.corpo = R"({"data":[1,"dois"]})"});
  EXPECT_EQ(arvore(app()), json::Valor::parse(R"([1,"dois"])"));
}

// A failed own check answers at once: no request, no activity, not even the
// question of a connection.
TEST_F(Pastas, ChecagensPropriasAntesDeTudo) {
  // Disconnecting first means a check that let a call through would answer with the connection
  // text instead of its own, so each case also proves its check runs before the connection
  // question.
  desconectar();
  const auto a = app();
  const std::string pasta = "Informe o nome da pasta.";
  const std::string tipo = "Tipo inválido.";
  const std::string endereco = "O endereço precisa começar com http:// ou https://.";
  const std::string nome =
      "O nome do pacote só pode ter letras sem acento, números, - e _ (até 50).";
  const std::string identificador = "O identificador é apelido.nome (ex.: exemplo_ab.ferramentas).";
  // Blank includes an ideographic space; the item type must be the exact lower-case singular; the
  // scheme is matched in lower case and needs both slashes; a package name of 51 characters fails;
  // an identifier needs one dot with text on both sides, and `a.` plus 119 letters (121
  // characters) fails.
  const std::pair<std::function<Resposta()>, std::string> casos[] = {
      {[&] { return pasta_criar(a, " \u3000\t", 3); }, pasta},
      {[&] { return pasta_renomear(a, 3, ""); }, pasta},
      {[&] { return item_mover(a, "Nota", 1, std::nullopt); }, tipo},
      {[&] { return item_mover(a, "pasta", 1, std::nullopt); }, tipo},
      {[&] { return item_excluir(a, "LINK", 1); }, tipo},
      {[&] { return item_excluir(a, "links", 1); }, tipo},
      {[&] { return link_editar(a, 1, "t", "HTTPS://exemplo.org"); }, endereco},
      {[&] { return link_editar(a, 1, "t", "ftp://exemplo.org"); }, endereco},
      {[&] { return link_editar(a, 1, "t", "exemplo.org"); }, endereco},
      {[&] { return link_editar(a, 1, "t", "https:/"); }, endereco},
      {[&] { return pacote_criar(a, "meu pacote", "", std::nullopt, false, false); }, nome},
      {[&] { return pacote_criar(a, "ação", "", std::nullopt, false, false); }, nome},
      {[&] { return pacote_criar(a, std::string(51, 'a'), "", std::nullopt, false, false); }, nome},
      {[&] { return pacote_criar(a, "", "", std::nullopt, false, false); }, nome},
      {[&] { return pacote_carregar(a, "ana.lima.pacote", ""); }, identificador},
      {[&] { return pacote_carregar(a, ".pacote", ""); }, identificador},
      {[&] { return pacote_carregar(a, "ana.", ""); }, identificador},
      {[&] { return pacote_carregar(a, "ana_lima", ""); }, identificador},
      {[&] { return pacote_carregar(a, "a." + std::string(119, 'b'), ""); }, identificador},
  };
  for (const auto& [chamar, texto] : casos) {
    std::optional<Resposta> r;
    // A failed check leaves use unmarked; the lambda only stores the result so it can be compared
    // after.
    EXPECT_FALSE(marca_uso([&] { r = chamar(); })) << texto;
    EXPECT_EQ(*r, std::unexpected(texto));
  }
  EXPECT_EQ(todos_os_pedidos(), 0u);

  // At the limits the checks pass, and the connection is asked for.
  const std::string conecte = "Conecte sua chave primeiro.";
  // Fifty letters pass the name check and `a.` plus 118 letters (120 characters) pass the
  // identifier check, so both calls stop at the connection question instead.
  EXPECT_EQ(pacote_criar(a, std::string(50, 'a'), "", std::nullopt, false, false),
            std::unexpected(conecte));
  EXPECT_EQ(pacote_carregar(a, "a." + std::string(118, 'b'), ""), std::unexpected(conecte));
}

// Without a connection every command still marks use, unlike a failed own check, yet none of them
// sends a request.
TEST_F(Pastas, SemConexaoMarcaUsoENaoPede) {
  desconectar();
  const auto a = app();
  const std::function<Resposta()> comandos[] = {
      [&] { return arvore(a); },
      [&] { return pasta_criar(a, "x", std::nullopt); },
      [&] { return pasta_renomear(a, 1, "x"); },
      [&] { return pasta_mover(a, 1, std::nullopt); },
      [&] { return pasta_excluir(a, 1, false); },
      [&] { return item_mover(a, "link", 1, std::nullopt); },
      [&] { return item_excluir(a, "nota", 1); },
      [&] { return link_editar(a, 1, "", "https://a.b"); },
      [&] { return pacote_criar(a, "x", "", std::nullopt, false, false); },
      [&] { return pacote_carregar(a, "a.b", ""); },
  };
  for (const auto& chamar : comandos) {
    std::optional<Resposta> r;
    EXPECT_TRUE(marca_uso([&] { r = chamar(); }));
    EXPECT_EQ(*r, std::unexpected(std::string("Conecte sua chave primeiro.")));
  }
  EXPECT_EQ(todos_os_pedidos(), 0u);
}

// Field errors are joined with spaces in their order, the rate limit carries its seconds, and an
// HTML error page becomes the status with a fixed text.
TEST_F(Pastas, FalhasDoServicoViramOTextoDaPagina) {
  const std::pair<teste::Roteiro, std::string> casos[] = {
      {falhas::chave_recusada(),
       "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova."},
      {falhas::sem_permissao("Sua chave não tem permissão para isso.", "favoritos:ler"),
       "Sua chave não tem permissão para isso."},
      {falhas::invalido("Dados inválidos.",
                        json::Valor{{"nome", {"não pode ficar em branco", "é curto"}}}),
       "não pode ficar em branco é curto"},
      {falhas::limite(7), "muitas chamadas seguidas; tente de novo em 7 s"},
      {falhas::html(), "erro 500 do servidor: erro sem mensagem"},
  };
  for (const auto& [roteiro, texto] : casos) {
    // Each case scripts the next reply to the tree request, so the loop checks one failure per
    // call.
    servico.roteirizar("GET", "/arvore", roteiro);
    EXPECT_EQ(arvore(app()), std::unexpected(texto));
  }
  // A key the service no longer takes.
  servico.definir_chave("outra");
  EXPECT_EQ(pasta_excluir(app(), 1, false),
            std::unexpected(std::string(
                "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.")));
}

// The service refuses a move into the folder's own subtree and one past the
// deepest level; the page shows its text.
TEST_F(Pastas, MoverSemCicloNemNivelDemais) {
  const auto trabalho = *servico.id_da_pasta("Trabalho");
  const auto projetos = *servico.id_da_pasta("Projetos 2024");
  const auto relatorio = *servico.id_da_pasta("Relatório Anual");
  EXPECT_EQ(pasta_mover(app(), trabalho, relatorio),
            std::unexpected(std::string("Uma pasta não pode ir para dentro de si mesma.")));
  EXPECT_EQ(pasta_mover(app(), projetos, *servico.id_da_pasta("Japão")),
            std::unexpected(std::string("As pastas vão até 3 níveis.")));
  EXPECT_EQ(pasta_criar(app(), "Quarto nível", relatorio),
            std::unexpected(std::string("As pastas vão até 3 níveis.")));
  // A move to the root succeeds and the returned folder has a null parent.
  auto movida = pasta_mover(app(), relatorio, std::nullopt);
  ASSERT_TRUE(movida) << movida.error();
  EXPECT_EQ((*movida)["pai"], nullptr);
}

// The page asks the person when a deletion without `confirmar` comes back
// with the prefix, then calls again with it.
TEST_F(Pastas, ExcluirPastaPeloCaminhoDaConfirmacao) {
  // The first call without `confirmar` fails with the prefixed text carrying the item count, and
  // the folder is still there afterwards.
  const auto receitas = *servico.id_da_pasta("Receitas");
  auto primeira = pasta_excluir(app(), receitas, false);
  ASSERT_FALSE(primeira);
  EXPECT_TRUE(primeira.error().starts_with("CONFIRMAR:A pasta tem ")) << primeira.error();
  EXPECT_TRUE(primeira.error().ends_with(" itens. Envie confirmar=true para excluir tudo."));
  ASSERT_TRUE(servico.id_da_pasta("Receitas"));

  // The second call deletes it and returns the deleted folder.
  auto segunda = pasta_excluir(app(), receitas, true);
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_EQ((*segunda)["nome"], "Receitas");
  EXPECT_FALSE(servico.id_da_pasta("Receitas"));

  // Only the lower-case word counts, and never with `confirmar` set.
  const std::tuple<std::string, bool, std::string> casos[] = {
      {"Precisa confirmar.", false, "CONFIRMAR:Precisa confirmar."},
      {"Precisa confirmar.", true, "Precisa confirmar."},
      {"Confirmar antes.", false, "Confirmar antes."},
      {"Pasta não encontrada.", false, "Pasta não encontrada."},
  };
  // The prefix is added only when the service's message contains the lower-case word and
  // `confirmar` was false: `"Precisa confirmar."` gets it once, while `"Confirmar antes."` and
  // other texts pass unchanged.
  for (const auto& [mensagem, confirmar, texto] : casos) {
    servico.roteirizar("DELETE", "/pastas/5", falhas::invalido(mensagem));
    EXPECT_EQ(pasta_excluir(app(), 5, confirmar), std::unexpected(texto));
  }
  // A refused key on a deletion gives the usual key text, with no prefix.
  servico.roteirizar("DELETE", "/pastas/5", falhas::chave_recusada());
  EXPECT_EQ(pasta_excluir(app(), 5, false),
            std::unexpected(std::string(
                "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.")));
}

// The assistant's lock is held only to copy the client: a folder command whose
// request is under way does not hold up the assistant.
TEST_F(Pastas, PedidoSemATravaDoAssistente) {
  servico.atrasar(3s);
  auto resposta = std::async(std::launch::async, [a = app()] { return arvore(a); });
  while (todos_os_pedidos() == 0) std::this_thread::sleep_for(10ms);
  {
    // Taking the assistant's lock succeeds while the request is still under way, which the
    // timed-out future confirms; if the command held the lock, this line would wait for the
    // delayed reply.
    auto assistente = estado.assistente.travar();
    EXPECT_EQ(resposta.wait_for(0s), std::future_status::timeout);
  }
  // The delayed request still succeeds once the lock is released.
  EXPECT_TRUE(resposta.get());
}

}  // namespace
}  // namespace quorvel::desktop
