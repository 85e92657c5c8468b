// Folder lookups, what a typed folder name means, the staging of folder and
// single-link writes, the scope test and the selection rules. All of them work
// on data in memory: the service client points nowhere.
#include <gtest/gtest.h>

#include "core/assistente/assistente.hpp"

namespace quorvel::assistente {
namespace {

using acao::Acao;
using acao::TipoAcao;

// Builds an assistant over an in-memory folder list with no AI. Leaving `escopos` unset means no
// scope list, which `pode` treats as allowing everything.
Assistente assistente(std::vector<api::Pasta> pastas,
                      std::optional<std::vector<std::string>> escopos = {}) {
  return {.api = api::ApiQuorvel::com_base("http://127.0.0.1:9", "x"),
          .pastas = std::move(pastas),
          .ia = std::nullopt,
          .escopos = std::move(escopos)};
}

// Ids 11 and 13 differ only in case, 12 has an accent and a double space, and 14 is all digits.
// Together they make resolution depend on the folded name, the stored order and exact text.
const std::vector<api::Pasta> PASTAS{{10, "Leitura", 3},
                                     {11, "trabalho", 0},
                                     {12, "Férias  2024", 1},
                                     {13, "TRABALHO", 5},
                                     {14, "123", 2}};

// The third argument fills both the new folder name and the title, so one helper serves folder
// renames and link renames.
Acao acao(TipoAcao tipo, std::string pasta, std::string outro = {}) {
  auto a = Acao::nova(tipo);
  a.pasta = std::move(pasta);
  a.pasta_nova_nome = outro;
  a.titulo = std::move(outro);
  return a;
}

// Any other kind of reply yields a sentinel text that no expected message equals, so the
// comparison fails and shows it.
std::string texto_de(const Resposta& r) {
  auto m = r.como<Resposta::Mensagem>();
  return m ? m->texto : "(não é mensagem)";
}

// Gives the staged write of a confirmation reply, and nothing for any other reply, which the
// following ASSERT_TRUE catches.
std::optional<Escrita> escrita_de(const Resposta& r) {
  auto c = r.como<Resposta::Confirmar>();
  if (!c) return std::nullopt;
  return c->escrita;
}

// Phrases meaning "no folder" and blank input resolve to the empty result. Known names match after
// folding accents, case and whitespace runs. Unknown names become new folders, trimmed and cut to
// 100 characters; for example, 120 'x' gives 100 'x' with `nova` set.
TEST(Pastas, NomesComparadosSemAcentoCaixaOuEspacos) {
  auto a = assistente(PASTAS);
  struct {
    std::string digitado;
    PastaResolvida esperado;
  } casos[] = {
      {"  Sem-Pasta ", {}},
      {"", {}},
      {" \t", {}},
      {"Nenhúma", {}},
      {"Trabalho", {"11", "trabalho", false}},  // the first of two equal names, as stored
      {"ferias 2024", {"12", "Férias  2024", false}},
      {"  LEITURA\t", {"10", "Leitura", false}},
      {"123", {"14", "123", false}},
      {" Nova pasta ", {"Nova pasta", "Nova pasta", true}},
      {std::string(120, 'x'), {std::string(100, 'x'), std::string(100, 'x'), true}},
  };
  // The streamed input names the failing case in the message.
  for (const auto& c : casos) EXPECT_EQ(a.resolver_pasta(c.digitado), c.esperado) << c.digitado;

  // The lookup folds accents and case too, but it needs the whole name: "Férias" alone matches
  // nothing.
  EXPECT_EQ(a.pasta_existente("FÉRIAS 2024")->id, 12u);
  EXPECT_FALSE(a.pasta_existente("Férias"));
  EXPECT_EQ(a.pasta_por_id(13)->nome, "TRABALHO");
  EXPECT_FALSE(a.pasta_por_id(99));
  // Names come back in stored order, and both folders that fold to "trabalho" are listed.
  EXPECT_EQ(a.nomes_das_pastas(),
            (std::vector<std::string>{"Leitura", "trabalho", "Férias  2024", "TRABALHO", "123"}));
  // an empty cache knows no folder: every name is new
  EXPECT_TRUE(assistente({}).resolver_pasta("Leitura").nova);
}

TEST(Pastas, PalavrasParaNenhumaPasta) {
  // Case, accents, hyphens and runs of spaces are folded before comparing.
  for (auto sim : {"raiz", " raiz ", "Sem Pasta", "SEM   PASTA", "sem-pasta", "Fora de  pasta",
                   "nenhuma pasta", "Nenhúma"})
    EXPECT_TRUE(eh_sem_pasta(sim)) << sim;
  // The whole text must be one of the phrases. An extra word, an underscore in place of the hyphen
  // or a different word is rejected.
  for (auto nao : {"sem  pasta x", "pasta", "", "sem_pasta", "raízes"})
    EXPECT_FALSE(eh_sem_pasta(nao)) << nao;
}

// Creation asks for a name when it is empty, and refuses a name equal to an existing folder after
// folding. Otherwise it stages `CriarPasta` with the name cut to 100 characters (101 'p' gives
// 100).
TEST(Pastas, CriarERenomearPasta) {
  auto a = assistente({{1, "ferias", 0}});
  EXPECT_EQ(texto_de(a.criar_pasta(acao(TipoAcao::criar_pasta, ""))), "Qual o nome da pasta?");
  EXPECT_EQ(texto_de(a.criar_pasta(acao(TipoAcao::criar_pasta, "FÉRIAS"))),
            "Você já tem a pasta \"ferias\".");
  auto criar = escrita_de(a.criar_pasta(acao(TipoAcao::criar_pasta, std::string(101, 'p'))));
  ASSERT_TRUE(criar);
  EXPECT_EQ(*criar, Escrita(Escrita::CriarPasta{std::string(100, 'p')}));

  const std::string dica = "Diga a pasta e o nome novo: \"renomeia a pasta X para Y\".";
  // A missing folder and a missing new name get the same hint.
  EXPECT_EQ(texto_de(a.renomear_pasta(acao(TipoAcao::renomear_pasta, "", "Y"))), dica);
  EXPECT_EQ(texto_de(a.renomear_pasta(acao(TipoAcao::renomear_pasta, "ferias", ""))), dica);
  // The refusal quotes the name exactly as typed, with its leading space.
  EXPECT_EQ(texto_de(a.renomear_pasta(acao(TipoAcao::renomear_pasta, " Praia", "Y"))),
            "Você não tem uma pasta chamada \" Praia\".");
  // "Férias" resolves to folder 1 by folding, and the new name is the stored name unchanged.
  auto renomear = escrita_de(a.renomear_pasta(acao(TipoAcao::renomear_pasta, "Férias", "ferias")));
  ASSERT_TRUE(renomear);  // the new name is not compared with the old one
  EXPECT_EQ(*renomear, Escrita(Escrita::RenomearPasta{{1, "ferias", 0}, "ferias"}));
}

// A reply with no write comes back when the link is already where it is asked to go or a needed
// value is missing. Otherwise an `EditarLink` or `ExcluirLink` write is staged.
TEST(Pastas, PrepararEdicaoDeUmLink) {
  auto a = assistente({{10, "Leitura", 3}});
  const api::Favorito na_leitura{
      .id = 7, .titulo = "Artigo", .url = "https://a.b", .pasta = api::PastaRef{10, "Leitura"}};
  const api::Favorito solto{.id = 8, .titulo = "Artigo", .url = "https://a.b"};

  EXPECT_EQ(texto_de(a.preparar_edicao(acao(TipoAcao::mover, "leitura"), na_leitura)),
            "\"Artigo\" já está em Leitura.");
  EXPECT_EQ(texto_de(a.preparar_edicao(acao(TipoAcao::mover, "raiz"), solto)),
            "\"Artigo\" já está sem pasta.");
  EXPECT_EQ(texto_de(a.preparar_edicao(acao(TipoAcao::mover, ""), solto)), "Para qual pasta?");
  EXPECT_EQ(texto_de(a.preparar_edicao(acao(TipoAcao::renomear_favorito, "", ""), solto)),
            "Qual o novo título?");

  // Leaving a folder is sent as the value "sem-pasta", and the question names both the old place
  // and the new one.
  auto sair = escrita_de(a.preparar_edicao(acao(TipoAcao::mover, "nenhuma"), na_leitura));
  ASSERT_TRUE(sair);
  EXPECT_EQ(sair->como<Escrita::EditarLink>()->dados, (api::DadosFavorito{.pasta = "sem-pasta"}));
  EXPECT_EQ(sair->pergunta(), "Mover \"Artigo\": Leitura → sem pasta?");

  // `escolher` leads to the same staging. A folder found by its folded name is sent by its id as
  // text ("10"), with its stored name kept for display.
  auto entrar = escrita_de(a.escolher(acao(TipoAcao::mover, " LEITURA "), solto));
  ASSERT_TRUE(entrar);
  EXPECT_EQ(*entrar, Escrita(Escrita::EditarLink{
                         .favorito = solto, .dados = {.pasta = "10"}, .pasta_nome = "Leitura"}));

  // An unknown folder name is still staged as a move, marked as a new folder in the question.
  auto nova = escrita_de(a.preparar_edicao(acao(TipoAcao::mover, "Casa"), na_leitura));
  ASSERT_TRUE(nova);
  EXPECT_EQ(nova->pergunta(), "Mover \"Artigo\": Leitura → Casa (pasta nova)?");

  // Titles are cut to 255 characters (256 't' gives 255).
  auto renomear = escrita_de(
      a.preparar_edicao(acao(TipoAcao::renomear_favorito, "", std::string(256, 't')), solto));
  ASSERT_TRUE(renomear);
  EXPECT_EQ(*renomear, Escrita(Escrita::EditarLink{.favorito = solto,
                                                   .dados = {.titulo = std::string(255, 't')}}));

  // Deletion ignores the folder text entirely.
  auto excluir = escrita_de(a.preparar_edicao(acao(TipoAcao::excluir, "qualquer"), solto));
  ASSERT_TRUE(excluir);
  EXPECT_EQ(*excluir, Escrita(Escrita::ExcluirLink{solto}));
}

// A "*" list allows everything, an empty list allows nothing, and a list of names allows exactly
// its own entries.
TEST(Pastas, PodeSegueOsEscoposDaChave) {
  EXPECT_TRUE(assistente({}).pode("notas:excluir"));  // no list: everything
  auto tudo = assistente({}, std::vector<std::string>{"*"});
  auto so_ler = assistente({}, std::vector<std::string>{"favoritos:ler"});
  auto nada = assistente({}, std::vector<std::string>{});
  const std::string escopos[] = {"favoritos:ler",  "favoritos:escrever", "favoritos:excluir",
                                 "pacotes:ler",    "pacotes:escrever",   "notas:ler",
                                 "notas:escrever", "notas:excluir"};
  for (const auto& e : escopos) {
    EXPECT_TRUE(tudo.pode(e)) << e;
    EXPECT_EQ(so_ler.pode(e), e == "favoritos:ler") << e;
    EXPECT_FALSE(nada.pode(e)) << e;
    // byte for byte: no folding, no prefixes
    auto parecido =
        assistente({}, std::vector<std::string>{" " + e, e.substr(0, e.find(':')), "Favoritos:*"});
    EXPECT_FALSE(parecido.pode(e)) << e;
  }
}

// The result starts with a space so it can be appended straight after a title. A link with no
// folder gets "".
TEST(Pastas, OndeEstaUmLink) {
  EXPECT_EQ(onde({.id = 1, .titulo = "a", .url = "u", .pasta = api::PastaRef{2, "Casa"}}),
            " em Casa");
  EXPECT_EQ(onde({.id = 1, .titulo = "a", .url = "u"}), "");
}

// `pacote_proprio` matches the identifier exactly, case included, and skips system packages. With
// repeated identifiers it returns the first one (2 links, not 9). `pacotes_proprios` keeps the
// three non-system entries, duplicates included.
TEST(Selecao, PacotesProprios) {
  const std::vector<api::PacoteResumo> pacotes{{.identificador = "quorvel.dicas", .sistema = true},
                                               {.identificador = "ana.dev", .links = 2},
                                               {.identificador = "ana.dev", .links = 9},
                                               {.identificador = "ana.viagens"}};
  EXPECT_EQ(pacote_proprio(pacotes, "ana.dev")->links, 2u);
  EXPECT_FALSE(pacote_proprio(pacotes, "quorvel.dicas"));
  EXPECT_FALSE(pacote_proprio(pacotes, "Ana.dev"));
  EXPECT_EQ(pacotes_proprios(pacotes).size(), 3u);

  const std::vector<api::FavoritoPacote> links{{"a", "u", "Notícias"},
                                               {"b", "u", std::nullopt},
                                               {"c", "u", "Dev"},
                                               {"d", "u", "Notícias"},
                                               {"e", "u", "dev"}};
  // Folder names are distinct and sorted by byte, so "Dev" and "Notícias" come before "dev". Links
  // with no folder add nothing.
  EXPECT_EQ(pastas_do_pacote(links), (std::vector<std::string>{"Dev", "Notícias", "dev"}));
}

// A note matches only when its whole title equals a search after folding case and trimming.
// "COMPRAS" finds notes 2 and 3 in list order, and nothing matches "minhas compras" or "Lista de
// Compras".
TEST(Selecao, TitulosExatosESites) {
  const std::vector<api::NotaResumo> notas{{.id = 1, .titulo = "Lista de Compras"},
                                           {.id = 2, .titulo = "Compras"},
                                           {.id = 3, .titulo = "compras "}};
  std::vector<std::string> buscas{"minhas compras", "COMPRAS"};
  auto achadas = notas_de_titulo(notas, buscas);
  ASSERT_EQ(achadas.size(), 2u);
  EXPECT_EQ(achadas[0].id, 2u);
  EXPECT_EQ(achadas[1].id, 3u);

  const std::vector<api::Favorito> links{
      {.id = 1, .titulo = "Receitas", .url = "https://www.Site.com/r/"},
      {.id = 2, .titulo = "receitas da vó", .url = "https://outro.com/"},
      {.id = 3,
       .titulo = "Receitas",
       .url = "http://site.com/x",
       .pasta = api::PastaRef{4, "Casa"}}};
  // Only the two titles equal to "receitas" after case folding are returned; "receitas da vó" is
  // not.
  EXPECT_EQ(links_de_titulo(links, "receitas").size(), 2u);
  auto site = mesmo_site(links, "site.com");
  ASSERT_EQ(site.size(), 2u);
  EXPECT_EQ(aviso_de_repetido(site, "https://www.Site.com/r"),
            "Atenção: você já tem esse link (\"Receitas\").");
  EXPECT_EQ(aviso_de_repetido(site, "http://site.com/x//"),
            "Atenção: você já tem esse link (\"Receitas\" em Casa).");
  EXPECT_FALSE(aviso_de_repetido(site, "https://site.com/r"));
}

}  // namespace
}  // namespace quorvel::assistente
