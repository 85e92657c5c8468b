// The confirmation questions in their variable forms: optional parts, plurals,
// cuts and the line about an existing link. The plain form of every kind is
// checked with its confirmation in confirmar_teste.cpp.
#include "core/assistente/escrita.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quorvel::assistente {
namespace {

using api::PastaRef;

// Checks the text that Escrita::pergunta() builds for the variable forms of each staged write, and
// the flags that Escrita::sinais() reports for every kind. Each case builds an Escrita from one
// alternative of its variant and compares the whole string, so wording, quotes, arrows and line
// breaks must all match exactly. conferir runs a table of cases and tags each failure with the
// kind's tipo(). artigo supplies a fixed link with id 7, title "Artigo" and a www host, optionally
// inside a folder.
api::Favorito artigo(std::optional<PastaRef> pasta) {
  return {.id = 7,
          .titulo = "Artigo",
          .url = "https://www.exemplo.com.br/a",
          .pasta = std::move(pasta)};
}

// One row of a question table: the staged write and the exact question it must produce.
struct Caso {
  Escrita escrita;
  std::string pergunta;
};

// EXPECT rather than ASSERT, so every row is checked even after one fails.
void conferir(const std::vector<Caso>& casos) {
  for (const auto& c : casos)
    EXPECT_EQ(c.escrita.pergunta(), c.pergunta) << "tipo " << c.escrita.tipo();
}

// An empty AdicionarLink still prints the empty quotes and parentheses with "sem pasta". The
// folder shown is pasta_nome, not dados.pasta: the third row stages id "3" and the question reads
// Casa. A warning takes its own line before the question.
TEST(Pergunta, AdicionarLinkComOuSemPastaEAviso) {
  conferir({
      {Escrita::AdicionarLink{}, "Adicionar \"\" () sem pasta?"},
      {Escrita::AdicionarLink{.dados = {.titulo = "T", .url = "https://a.b", .pasta = "Leitura"},
                              .pasta_nome = "Leitura",
                              .pasta_nova = true},
       "Adicionar \"T\" (https://a.b) em Leitura (pasta nova)?"},
      {Escrita::AdicionarLink{.dados = {.titulo = "T", .url = "https://a.b", .pasta = "3"},
                              .pasta_nome = "Casa",
                              .aviso = "Atenção: você já tem esse link (\"T\" em Casa)."},
       "Atenção: você já tem esse link (\"T\" em Casa).\nAdicionar \"T\" (https://a.b) em Casa?"},
  });
}

// The verb follows what changes: only the title gives Renomear, only the folder gives Mover, and
// anything else, including the address alone or nothing at all, gives Alterar with changes listed
// as título, endereço, pasta in that order. "sem-pasta" and a missing folder both show as "sem
// pasta"; with nothing changed the list is empty, leaving ": ?".
TEST(Pergunta, EditarLinkEscolheAFormaPeloQueMuda) {
  const PastaRef leitura{1, "Leitura"};
  conferir({
      {Escrita::EditarLink{.favorito = artigo(leitura), .dados = {.titulo = "Novo"}},
       "Renomear \"Artigo\" para \"Novo\"?"},
      {Escrita::EditarLink{.favorito = artigo(std::nullopt),
                           .dados = {.pasta = "Leitura"},
                           .pasta_nome = "Leitura",
                           .pasta_nova = true},
       "Mover \"Artigo\": sem pasta → Leitura (pasta nova)?"},
      {Escrita::EditarLink{.favorito = artigo(leitura), .dados = {.pasta = "sem-pasta"}},
       "Mover \"Artigo\": Leitura → sem pasta?"},
      {Escrita::EditarLink{.favorito = artigo(leitura),
                           .dados = {.titulo = "Novo", .pasta = "2"},
                           .pasta_nome = "Casa"},
       "Alterar \"Artigo\": título → \"Novo\", pasta: Leitura → Casa?"},
      {Escrita::EditarLink{.favorito = artigo(leitura), .dados = {.url = "https://x.y"}},
       "Alterar \"Artigo\": endereço → https://x.y?"},
      {Escrita::EditarLink{.favorito = artigo(leitura),
                           .dados = {.titulo = "N", .url = "https://x.y", .pasta = "sem-pasta"}},
       "Alterar \"Artigo\": título → \"N\", endereço → https://x.y, pasta: Leitura → sem pasta?"},
      {Escrita::EditarLink{.favorito = artigo(leitura)}, "Alterar \"Artigo\": ?"},
      // only the move form strips the label, however often the folder's own name repeats it
      {Escrita::EditarLink{.favorito = artigo(PastaRef{1, "pasta: velha"}),
                           .dados = {.pasta = "2"},
                           .pasta_nome = "Casa"},
       "Mover \"Artigo\": velha → Casa?"},
  });
}

TEST(Pergunta, ExcluirLinkMostraOHostOuOEnderecoInteiro) {
  conferir({
      {Escrita::ExcluirLink{artigo(PastaRef{1, "Leitura"})},
       "Excluir \"Artigo\" (exemplo.com.br) em Leitura?\nNão dá para desfazer."},
      {Escrita::ExcluirLink{{.id = 1, .titulo = "X", .url = "não é endereço"}},
       "Excluir \"X\" (não é endereço)?\nNão dá para desfazer."},
  });
}

// Deleting an empty folder has no undo line, while one or more links add it, singular at 1 and
// plural at 2. In NomearSemPastaNota the notes stay plural even at 1 and 0, while files are left
// out at 0, read "o arquivo" at 1 and "os 3 arquivos" at 3.
TEST(Pergunta, ContagensDasPastasNoSingularEPlural) {
  conferir({
      {Escrita::ExcluirPasta{{1, "Casa", 0}}, "Excluir a pasta \"Casa\" (vazia)?"},
      {Escrita::ExcluirPasta{{1, "Casa", 1}},
       "Excluir a pasta \"Casa\" e o 1 favorito dentro dela?\nNão dá para desfazer."},
      {Escrita::ExcluirPasta{{1, "Casa", 2}},
       "Excluir a pasta \"Casa\" e os 2 favoritos dentro dela?\nNão dá para desfazer."},
      {Escrita::NomearSemPastaNota{"Soltas", 1, 0},
       "Criar a pasta de notas \"Soltas\" com as 1 notas que estão sem pasta?"},
      {Escrita::NomearSemPastaNota{"Soltas", 4, 1},
       "Criar a pasta de notas \"Soltas\" com as 4 notas e o arquivo que estão sem pasta?"},
      {Escrita::NomearSemPastaNota{"Soltas", 0, 3},
       "Criar a pasta de notas \"Soltas\" com as 0 notas e os 3 arquivos que estão sem pasta?"},
  });

  // An empty folder gets "Ela está vazia." with no undo warning; notes alone use "e"; any file
  // switches to "com" and "Tudo isso"; a single note or file drops its number; among these rows
  // only the one with 2 files adds "(PDFs e imagens)".
  struct {
    std::uint64_t notas, arquivos;
    std::string pergunta;
  } pastas_notas[] = {
      {0, 0, "Excluir a pasta de notas \"X\"? Ela está vazia."},
      {1, 0,
       "Excluir a pasta de notas \"X\" e a nota dentro dela?\nA nota também será apagada. Não dá "
       "para desfazer."},
      {2, 0,
       "Excluir a pasta de notas \"X\" e as 2 notas dentro dela?\nAs notas também serão apagadas. "
       "Não dá para desfazer."},
      {0, 1,
       "Excluir a pasta de notas \"X\" com o arquivo dentro dela?\nTudo isso também será apagado. "
       "Não dá para desfazer."},
      {1, 1,
       "Excluir a pasta de notas \"X\" com a nota e o arquivo dentro dela?\nTudo isso também será "
       "apagado. Não dá para "
       "desfazer."},
      {3, 2,
       "Excluir a pasta de notas \"X\" com as 3 notas e os 2 arquivos (PDFs e imagens) dentro "
       "dela?\nTudo isso também "
       "será apagado. Não dá para desfazer."},
  };
  for (const auto& c : pastas_notas)
    EXPECT_EQ(Escrita(Escrita::ExcluirPastaNota{
                          {.id = 1, .nome = "X", .notas = c.notas, .arquivos = c.arquivos}})
                  .pergunta(),
              c.pergunta);
}

TEST(Pergunta, TextosLongosCortadosPorCaractere) {
  // 'é' is two bytes: a cut by bytes would split it or show too little
  const std::string longo = std::string(399, 'a') + "éb";
  // longo has 401 characters and quatrocentos its first 400, so note content and appended text are
  // cut to 400 characters. The deletion excerpt is cut at 120 the same way (119 'c' plus 'ç')
  // inside curly quotes; a note without an excerpt gets no quote line.
  const std::string quatrocentos = std::string(399, 'a') + "é";
  conferir({
      {Escrita::CriarNota{.titulo = "T", .conteudo = longo},
       "Criar a nota \"T\"?\n" + quatrocentos},
      {Escrita::CriarNota{.titulo = "T", .conteudo = "x", .aviso = "Você não tem uma nota \"Y\"."},
       "Você não tem uma nota \"Y\".\nCriar a nota \"T\"?\nx"},
      {Escrita::AcrescentarNota{.nota = {.id = 1, .titulo = "T"}, .texto = longo},
       "Acrescentar na nota \"T\":\n" + quatrocentos},
      {Escrita::ExcluirNota{{.id = 1, .titulo = "T", .trecho = std::string(119, 'c') + "çd"}},
       "Excluir a nota \"T\"?\n“" + std::string(119, 'c') + "ç”\nNão dá para desfazer."},
      {Escrita::ExcluirNota{{.id = 1, .titulo = "T"}},
       "Excluir a nota \"T\"?\nNão dá para desfazer."},
  });
}

// Only changed lines appear, "−" for the removed pão and "+" for queijo, while the kept leite is
// left out. A new title goes in parentheses; with the content unchanged the question ends in a
// line break and an empty diff.
TEST(Pergunta, EditarNotaMostraTituloNovoEDiferenca) {
  api::Nota nota{.id = 1, .titulo = "Compras", .conteudo = "leite\npão\n"};
  conferir({
      {Escrita::EditarNota{.nota = nota, .conteudo = "leite\nqueijo\n"},
       "Mudar a nota \"Compras\"?\n− pão\n+ queijo"},
      {Escrita::EditarNota{.nota = nota, .conteudo = nota.conteudo, .novo = "Mercado"},
       "Mudar a nota \"Compras\" (título → \"Mercado\")?\n"},
  });
}

TEST(Pergunta, PacotesUsamPluralEOLimite) {
  conferir({
      {Escrita::CriarPacote{
           .slug = "viagens", .identificador = "marina.viagens", .links = 1, .proprios = 3},
       "Criar o pacote marina.viagens com todos os seus 1 links?\nQualquer pessoa que souber "
       "\"marina.viagens\" vai "
       "ver esses links. Você terá 4 de 10 pacotes."},
      {Escrita::CriarPacote{
           .slug = "v", .identificador = "m.v", .pasta = api::Pasta{5, "Praias", 2}, .links = 2},
       "Criar o pacote m.v com os 2 links da pasta \"Praias\"?\nQualquer pessoa que souber \"m.v\" "
       "vai ver esses "
       "links. Você terá 1 de 10 pacotes."},
      {Escrita::CarregarPacote{.identificador = "ana.dev", .links = 3},
       "Adicionar os 3 links do pacote ana.dev aos seus favoritos, fora de pasta?\nNada seu é "
       "apagado. Links que "
       "você já tem podem ficar repetidos."},
      {Escrita::CarregarPacote{
           .identificador = "ana.dev", .pastas = {"Dev", "Notícias"}, .links = 1},
       "Adicionar os 1 links do pacote ana.dev aos seus favoritos, nas pastas Dev, Notícias "
       "(criadas se você não "
       "tiver)?\nNada seu é apagado. Links que você já tem podem ficar repetidos."},
  });
}

// The flags of the page's question, kind by kind, with the cases where the
// staged value decides them.
TEST(Sinais, DeCadaTipo) {
  using E = Escrita;
  // A default Sinais means no flag and no custom confirm label. Only the warning text sets aviso
  // for AdicionarLink and CriarNota; ExcluirPastaNota gets forte only once it holds notes or
  // files, while ExcluirPasta lacks forte even with 3 links.
  const struct Caso {
    Escrita escrita;
    Sinais sinais;
  } casos[] = {
      {E::AdicionarLink{}, {}},
      {E::AdicionarLink{.aviso = "Atenção: você já tem esse link."}, {.aviso = true}},
      {E::EditarLink{}, {}},
      {E::CriarPasta{}, {}},
      {E::RenomearPasta{}, {}},
      {E::ExcluirLink{}, {.perigo = true}},
      {E::ExcluirPasta{{.id = 1, .nome = "Casa", .links = 3}}, {.perigo = true}},
      {E::CriarNota{}, {}},
      {E::CriarNota{.aviso = "Já existe uma nota com esse título."}, {.aviso = true}},
      {E::AcrescentarNota{}, {}},
      {E::EditarNota{}, {}},
      {E::CriarPastaNota{}, {}},
      {E::RenomearPastaNota{}, {}},
      {E::ExcluirPastaNota{{.id = 1, .nome = "Vazia"}}, {.perigo = true}},
      {E::ExcluirPastaNota{{.id = 1, .nome = "Aulas", .notas = 2}},
       {.perigo = true, .forte = true}},
      {E::ExcluirPastaNota{{.id = 1, .nome = "Digitalizados", .arquivos = 1}},
       {.perigo = true, .forte = true}},
      {E::NomearSemPastaNota{}, {}},
      {E::MoverNota{}, {}},
      {E::MoverArquivoNota{}, {}},
      {E::ExcluirArquivoNota{}, {.perigo = true, .forte = true}},
      {E::RenomearNota{}, {}},
      {E::ExcluirNota{}, {.perigo = true, .forte = true}},
      {E::CriarPacote{}, {.aviso = true, .sim = "Criar pacote"}},
      {E::CarregarPacote{}, {.aviso = true, .sim = "Adicionar"}},
      {E::ExcluirPacote{}, {.perigo = true, .forte = true}},
  };
  std::set<std::size_t> tipos;
  for (const auto& c : casos) {
    const auto s = c.escrita.sinais();
    EXPECT_EQ(s, c.sinais) << "tipo " << c.escrita.tipo() << ": perigo " << s.perigo << ", forte "
                           << s.forte << ", aviso " << s.aviso << ", sim "
                           << s.sim.value_or("(nenhum)");
    tipos.insert(c.escrita.tipo());
  }
  // The distinct tipo() values must number as many as the alternatives of Escrita::Variante, so an
  // alternative with no row here fails this count.
  EXPECT_EQ(tipos.size(), std::variant_size_v<Escrita::Variante>);
}

}  // namespace
}  // namespace quorvel::assistente
