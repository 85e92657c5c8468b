/*
 * Tests for the note functions in the API, run against the fake service that the `ComServico`
 * fixture provides. Each test calls `api::` functions and then reads what the fake recorded
 * through `pedidos(method, path)`: query strings, JSON bodies and multipart parts. Tests that need
 * a specific reply script it. `fixar` sets a reply that repeats, `roteirizar` queues replies used
 * in order, and `limpar_roteiros` returns to the seeded data. Where a test counts requests, it
 * first calls `limpar_pedidos` so that calls made during setup do not count.
 */
#include <gtest/gtest.h>

#include "core/api/notas.hpp"
#include "tests/core/api/com_servico.hpp"

namespace quorvel::api {
namespace {

using teste::ServicoFalso;
namespace falhas = teste::falhas;

using Notas = ComServico;

// Each case shows how the list query is built. A blank search is dropped, and a limit or page of 0
// becomes 1. A limit of 500 is capped at 100. A search of `" reunião "` is trimmed and
// percent-encoded as UTF-8.
TEST_F(Notas, ConsultaDaLista) {
  struct Caso {
    std::optional<std::string_view> busca;
    std::uint32_t limite, pagina;
    std::string consulta;
  } casos[] = {
      {"   ", 0, 0, "limite=1&pagina=1"},
      {std::nullopt, 500, 3, "limite=100&pagina=3"},
      {" reunião ", 20, 1, "limite=20&pagina=1&busca=reuni%C3%A3o"},
  };
  for (const auto& c : casos) {
    // Clearing the recording before each case keeps exactly one request in `enviados`, the one for
    // this case.
    servico.servidor().limpar_pedidos();
    auto r = api::notas(api, c.busca, c.limite, c.pagina);
    ASSERT_TRUE(r) << r.error().texto();
    auto enviados = pedidos("GET", "/notas");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].consulta, c.consulta);
  }
  // A real search against the seeded notes. `meta.total` can equal the returned count only because
  // every match fits on one page of 100.
  auto achadas = api::notas(api, "reunião", 100, 1);
  ASSERT_TRUE(achadas);
  EXPECT_FALSE(achadas->first.empty());
  EXPECT_EQ(achadas->second.total, achadas->first.size());
}

// The fixed reply claims 25 pages, but `todas_notas` stops after 10 requests. The last of them
// asks for page 10, and one note comes back from each page.
TEST_F(Notas, TodasParamEmDezPaginas) {
  auto primeira = api::notas(api, std::nullopt, 100, 1);
  ASSERT_TRUE(primeira);
  // The first real note is reused so that the fixed reply is a well-formed list holding a single
  // note.
  auto uma = json::escrever(std::vector{primeira->first.at(0)});
  servico.servidor().fixar(
      "GET", "/api/v1/notas",
      {.corpo = json::Valor{{"data", uma}, {"meta", {{"paginas", 25}}}}.dump()});
  servico.servidor().limpar_pedidos();
  auto todas = api::todas_notas(api);
  ASSERT_TRUE(todas) << todas.error().texto();
  EXPECT_EQ(todas->size(), 10u);
  auto enviados = pedidos("GET", "/notas");
  ASSERT_EQ(enviados.size(), 10u);
  EXPECT_EQ(enviados[9].consulta, "limite=100&pagina=10");

  // Once the fixed reply is removed, requests reach the seeded data again, and every seeded note
  // is collected.
  servico.servidor().limpar_roteiros();
  auto reais = api::todas_notas(api);
  ASSERT_TRUE(reais);
  EXPECT_EQ(reais->size(), servico.contagem().notas);
}

// The queued replies are used one per request. Page 1 announces 4 pages, page 2 has no `meta`, and
// page 3 is a rate-limit failure. The third request is made even though page 2 has no `meta`. The
// whole call then fails with that page's error text, and no partial list is returned.
TEST_F(Notas, TodasFalhamComAPaginaQueFalha) {
  servico.roteirizar("GET", "/notas", {.corpo = R"({"data":[],"meta":{"paginas":4}})"});
  servico.roteirizar("GET", "/notas", {.corpo = R"({"data":[]})"});
  servico.roteirizar("GET", "/notas", falhas::limite(30));
  auto r = api::todas_notas(api);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "muitas chamadas seguidas; tente de novo em 30 s");
}

// The edit cases show that only the fields given are written, in the order `titulo`, `pasta`,
// `conteudo`, `modo`. The `"sem-pasta"` value and a folder id given as a decimal string are passed
// through as text.
TEST_F(Notas, CorposDeCriarEEditar) {
  auto criada = api::criar_nota(api, "Compras", "leite", std::nullopt);
  ASSERT_TRUE(criada) << criada.error().texto();
  EXPECT_FALSE(criada->pasta);
  auto id = criada->id;
  auto diario = servico.id_da_pasta("Diário");
  ASSERT_TRUE(diario);

  struct Caso {
    std::optional<std::string_view> titulo, pasta;
    std::optional<std::pair<std::string_view, ModoConteudo>> conteudo;
    std::string corpo;
  } casos[] = {
      {std::nullopt, "sem-pasta", std::nullopt, R"({"pasta":"sem-pasta"})"},
      {"Compras da semana", std::nullopt, std::nullopt, R"({"titulo":"Compras da semana"})"},
      {std::nullopt, std::nullopt, std::pair{"pão", ModoConteudo::acrescentar},
       R"({"conteudo":"pão","modo":"acrescentar"})"},
      {"Feira", std::to_string(*diario), std::pair{"ovos", ModoConteudo::substituir},
       R"({"titulo":"Feira","pasta":")" + std::to_string(*diario) +
           R"(","conteudo":"ovos","modo":"substituir"})"},
  };
  // The returned notes are kept in case order so that the later checks can inspect the result of a
  // specific edit.
  std::vector<Nota> resultados;
  for (const auto& c : casos) {
    auto r = api::editar_nota(api, id, c.titulo, c.pasta, c.conteudo);
    ASSERT_TRUE(r) << r.error().texto();
    resultados.push_back(*r);
  }
  // The trailing slash selects the edit requests, whose paths carry the note id after `/notas/`.
  auto enviados = pedidos("PATCH", "/notas/");
  ASSERT_EQ(enviados.size(), std::size(casos));
  for (std::size_t i = 0; i < enviados.size(); ++i) EXPECT_EQ(enviados[i].corpo, casos[i].corpo);
  // Creating a note with no folder leaves the `pasta` key out of the body altogether.
  EXPECT_EQ(pedidos("POST", "/notas").at(0).corpo, R"({"titulo":"Compras","conteudo":"leite"})");
  // Append mode joins with a newline: `"leite"` plus `"pão"` gives `"leite\npão"`. The fourth
  // case's replace mode then overwrites everything with `"ovos"`.
  EXPECT_EQ(resultados[2].conteudo, "leite\npão");
  EXPECT_EQ(resultados[3].conteudo, "ovos");
  ASSERT_TRUE(resultados[3].pasta);
  EXPECT_EQ(resultados[3].pasta->nome, "Diário");

  // After deletion, reading the same id fails as `NaoEncontrado` rather than returning an empty
  // note.
  ASSERT_TRUE(api::excluir_nota(api, id));
  auto lida = api::nota(api, id);
  ASSERT_FALSE(lida);
  EXPECT_TRUE(lida.error().eh<ErroApi::NaoEncontrado>());
}

// Naming the loose notes creates a folder with `mover_sem_pasta` set, so its note count equals the
// number of notes that had no folder. Deleting that folder is refused without confirmation. With
// confirmation it reports deleting that same number of notes. The flag travels as the `confirmar`
// query value.
TEST_F(Notas, PastasDeNotas) {
  auto sem_pasta_antes = api::todas_notas(api);
  ASSERT_TRUE(sem_pasta_antes);
  auto soltas =
      std::ranges::count_if(*sem_pasta_antes, [](const NotaResumo& n) { return !n.pasta; });
  ASSERT_GT(soltas, 0);

  auto nova = api::nomear_sem_pasta_nota(api, "Avulsas");
  ASSERT_TRUE(nova) << nova.error().texto();
  EXPECT_EQ(nova->notas, static_cast<std::uint64_t>(soltas));
  EXPECT_EQ(pedidos("POST", "/pastas-notas").at(0).corpo,
            R"({"nome":"Avulsas","mover_sem_pasta":true})");

  auto renomeada = api::renomear_pasta_nota(api, nova->id, "Soltas");
  ASSERT_TRUE(renomeada);
  EXPECT_EQ(renomeada->nome, "Soltas");
  auto lista = api::pastas_notas(api);
  ASSERT_TRUE(lista);
  EXPECT_NE(std::ranges::find(*lista, "Soltas", &PastaNota::nome), lista->end());

  ASSERT_FALSE(api::excluir_pasta_nota(api, nova->id, false));
  auto excluida = api::excluir_pasta_nota(api, nova->id, true);
  ASSERT_TRUE(excluida) << excluida.error().texto();
  EXPECT_EQ(excluida->nome, "Soltas");
  EXPECT_EQ(excluida->notas_excluidas, static_cast<std::uint64_t>(soltas));
  auto enviados = pedidos("DELETE", "/pastas-notas/");
  ASSERT_EQ(enviados.size(), 2u);
  EXPECT_EQ(enviados[0].consulta, "confirmar=false");
  EXPECT_EQ(enviados[1].consulta, "confirmar=true");
}

// An upload with no folder sends two parts, `pasta` with the value `"sem-pasta"` first and the
// file second. The double quotes in the file name become underscores: `tela "1".png` is sent as
// `tela _1_.png`.
TEST_F(Notas, EnvioSemPastaMandaSemPastaAntesDoArquivo) {
  // The length is given explicitly because the data contains NUL bytes, which would end a plain C
  // string early.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  auto r = api::enviar_arquivo_nota(api, "tela \"1\".png", png, std::nullopt);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->tipo, "image/png");
  EXPECT_EQ(r->tamanho, png.size());
  EXPECT_FALSE(r->pasta);
  auto enviados = pedidos("POST", "/arquivos-notas");
  ASSERT_EQ(enviados.size(), 1u);
  const auto& partes = enviados[0].partes;
  ASSERT_EQ(partes.size(), 2u);
  EXPECT_EQ(partes[0].nome, "pasta");
  EXPECT_EQ(partes[0].conteudo, "sem-pasta");
  EXPECT_EQ(partes[1].nome, "arquivo");
  EXPECT_EQ(partes[1].arquivo, "tela _1_.png");
  EXPECT_EQ(partes[1].tipo, "image/png");
  EXPECT_EQ(partes[1].conteudo, png);

  auto movido = api::mover_arquivo_nota(api, r->id, std::to_string(*servico.id_da_pasta("Ideias")));
  ASSERT_TRUE(movido) << movido.error().texto();
  ASSERT_TRUE(movido->pasta);
  EXPECT_EQ(movido->pasta->nome, "Ideias");

  // Storage use must equal the sum of the listed file sizes and must stay below the quota.
  auto lista = api::arquivos_notas(api);
  ASSERT_TRUE(lista) << lista.error().texto();
  std::uint64_t soma = 0;
  for (const auto& a : lista->first) soma += a.tamanho;
  EXPECT_EQ(lista->second.usado, soma);
  EXPECT_GT(lista->second.cota, soma);

  ASSERT_TRUE(api::excluir_arquivo_nota(api, r->id));
  // `lista` was read before the deletion and included the uploaded file, so exactly one fewer file
  // should remain.
  EXPECT_EQ(api::arquivos_notas(api)->first.size(), lista->first.size() - 1);
}

// Every seeded file must download with the type and size that the listing reports for it.
TEST_F(Notas, DownloadDeArquivosDaSemente) {
  auto lista = api::arquivos_notas(api);
  ASSERT_TRUE(lista);
  for (const auto& a : lista->first) {
    auto baixado = api::baixar_arquivo_nota(api, a.id);
    ASSERT_TRUE(baixado) << a.nome << ": " << baixado.error().texto();
    EXPECT_EQ(baixado->tipo.tipo, a.tipo);
    EXPECT_EQ(baixado->bytes.size(), a.tamanho);
  }
}

// `maximo` is exactly `max_arquivo_nota` bytes, a 9-byte header plus filler, and `passa` is one
// byte longer. With a declared length, any oversize body fails with the size message. Without one,
// it fails with the type message instead. A body exactly at the limit comes back intact either
// way. HTML and empty bodies fail the type check even though they were stored as PDF, so the
// stored type alone does not decide the outcome.
TEST_F(Notas, DownloadLimitadoADezMegabytes) {
  const std::string maximo = std::string("%PDF-1.7\n") + std::string(max_arquivo_nota - 9, 'x');
  const std::string passa = maximo + "x";
  const std::string erro_tamanho = "O arquivo passa de 10 MB.";
  const std::string erro_tipo = "O servidor não devolveu um PDF nem uma imagem.";
  struct Caso {
    const char* nome;
    std::string bytes;
    bool com_comprimento;
    std::optional<std::string> erro;  // none: the bytes come back
  } casos[] = {
      {"anunciado grande", std::string(20'000'000, 'x'), true, erro_tamanho},
      {"anunciado um byte a mais", passa, true, erro_tamanho},
      {"sem comprimento e grande", std::string("%PDF-") + std::string(11'000'000, 'x'), false,
       erro_tipo},
      {"sem comprimento um byte a mais", passa, false, erro_tipo},
      {"no limite sem comprimento", maximo, false, std::nullopt},
      {"no limite com comprimento", maximo, true, std::nullopt},
      {"html", "<!doctype html><html><body>Entre</body></html>", true, erro_tipo},
      {"vazio", "", true, erro_tipo},
  };
  for (const auto& c : casos) {
    // Switches whether the fake sends a length with the download.
    servico.baixar_sem_comprimento(!c.com_comprimento);
    // Every case is stored with the same declared type, so only the bytes and the length setting
    // differ between cases.
    auto id = servico.guardar_arquivo(c.nome, "application/pdf", c.bytes);
    auto r = api::baixar_arquivo_nota(api, id);
    if (c.erro) {
      ASSERT_FALSE(r) << c.nome;
      EXPECT_TRUE(r.error().eh<ErroApi::Invalido>()) << c.nome;
      EXPECT_EQ(r.error().texto(), *c.erro) << c.nome;
    } else {
      ASSERT_TRUE(r) << c.nome << ": " << r.error().texto();
      EXPECT_EQ(r->bytes, c.bytes);
      EXPECT_EQ(r->tipo, (TipoArquivo{"application/pdf", "pdf"}));
    }
  }
}

// A stored PNG comes back with the `png` type. Id 1 does not exist in this fixture, so that
// download fails as `NaoEncontrado`.
TEST_F(Notas, DownloadDeImagemEErroDoServico) {
  const std::string png("\x89PNG\r\n\x1a\n1234", 12);
  auto id = servico.guardar_arquivo("a.png", "image/png", png);
  auto r = api::baixar_arquivo_nota(api, id);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->bytes, png);
  EXPECT_EQ(r->tipo, (TipoArquivo{"image/png", "png"}));

  auto ausente = api::baixar_arquivo_nota(api, 1);
  ASSERT_FALSE(ausente);
  EXPECT_TRUE(ausente.error().eh<ErroApi::NaoEncontrado>());
}

}  // namespace
}  // namespace quorvel::api
