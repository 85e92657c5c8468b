// Every kind of staged write against the stateful service stand-in: its
// question word for word, the one request it sends, the sentence it answers and
// the folder reload; a refused write changes nothing; and the cases where what
// the service holds or answers decides the outcome.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "core/api/pacotes.hpp"
#include "core/assistente/assistente.hpp"
#include "core/texto/texto.hpp"
#include "tests/apoio/servico_falso.hpp"

namespace quorvel::assistente {
namespace {

namespace falhas = teste::falhas;
using teste::ServicoFalso;

// Throws on a failed connection so the test stops with the service's error text.
Assistente conectar(ServicoFalso& servico) {
  auto conexao = Assistente::conectar(api::ApiQuorvel::com_base(servico.base(), "chave-de-teste"),
                                      std::nullopt);
  if (!conexao) throw std::runtime_error(conexao.error().texto());
  return std::move(conexao->assistente);
}

// Unwraps an API result, throwing its error text so a failed setup call aborts the test.
template <class T>
T valor(api::Resultado<T> r) {
  if (!r) throw std::runtime_error(r.error().texto());
  return std::move(*r);
}

// Finds an entry whose field equals the name, and throws naming what the seed lacks.
template <class Lista, class Campo>
auto achar(const Lista& lista, Campo campo, std::string_view nome) {
  auto it = std::ranges::find(lista, nome, campo);
  if (it == lista.end()) throw std::runtime_error("sem " + std::string(nome) + " na semente");
  return *it;
}

// One received request, with the "/api/v1" prefix dropped from its path.
struct Pedido {
  std::string metodo, caminho, consulta, corpo;
  bool operator==(const Pedido&) const = default;
};

// Lets gtest print a mismatching request as method, path, query and body.
void PrintTo(const Pedido& p, std::ostream* os) {
  *os << p.metodo << " " << p.caminho << "?" << p.consulta << " " << p.corpo;
}

// What the service received, leaving out the folder reloads.
std::vector<Pedido> recebidos(ServicoFalso& servico) {
  // Folder reloads are counted apart by recargas, so each case lists only the requests of its
  // write.
  std::vector<Pedido> lista;
  for (const auto& p : servico.servidor().pedidos())
    if (!(p.metodo == "GET" && p.caminho == "/api/v1/pastas"))
      lista.push_back({p.metodo, p.caminho.substr(7), p.consulta, p.corpo});
  return lista;
}

// Counts the GETs of the folder list, which are the reloads that follow some writes.
std::size_t recargas(ServicoFalso& servico) {
  return std::ranges::count_if(servico.servidor().pedidos(), [](const auto& p) {
    return p.metodo == "GET" && p.caminho == "/api/v1/pastas";
  });
}

// Ids go into paths and bodies as decimal text.
std::string id(std::uint64_t n) { return std::to_string(n); }

// Ids of the seed data are the same in every fresh stand-in, so the writes are
// staged once from one of them and carried out each on a fresh one.
struct Caso {
  // The write to confirm, already staged.
  Escrita escrita;
  // The exact text its pergunta() must give.
  std::string pergunta;
  // The requests it must send, reloads left out.
  std::vector<Pedido> pedidos;
  // The sentence confirmar must answer on success.
  std::string mensagem;
  // Whether a successful write is followed by one folder reload.
  bool recarrega;
};

std::vector<Caso> casos() {
  ServicoFalso servico;
  auto a = conectar(servico);
  const auto& api = a.api;
  auto pasta = [&](std::string_view nome) { return achar(a.pastas, &api::Pasta::nome, nome); };
  const auto notas = valor(api::todas_notas(api));
  auto resumo = [&](std::string_view titulo) {
    return achar(notas, &api::NotaResumo::titulo, titulo);
  };
  const auto pastas_notas = valor(api::pastas_notas(api));
  auto pasta_nota = [&](std::string_view nome) {
    return achar(pastas_notas, &api::PastaNota::nome, nome);
  };
  const auto arquivos = valor(api::arquivos_notas(api)).first;
  auto arquivo = [&](std::string_view nome) {
    return achar(arquivos, &api::ArquivoNota::nome, nome);
  };

  const auto sobremesas = pasta("Sobremesas");
  const auto doces = valor(api::favoritos_da_pasta(api, {.pasta = id(sobremesas.id)}));
  const auto japao = pasta("Japão");
  // Two links in Sobremesas and in Japão are needed: one to move, one to delete, and a non-empty
  // folder to delete.
  if (doces.size() < 2 || japao.links < 2) throw std::runtime_error("a semente mudou");
  // The edit and the deletion use different links of Sobremesas.
  const auto& pudim = doces[0];
  const auto& outro = doces[1];
  // The whole note is read because the EditarNota question shows a diff of its content.
  const auto livros = valor(api::nota(api, resumo("Livros para 2024").id));
  const auto reunioes = pasta_nota("Reuniões");
  const auto ideias = pasta_nota("Ideias");
  const auto treino = resumo("Treino de corrida");
  const auto boleto = arquivo("Boleto condomínio março.pdf");
  const auto captura = arquivo("captura de tela 01.png");
  const auto gato = resumo("Nomes para o gato");
  // The own packages' count feeds the package total in the CriarPacote question.
  const auto proprios = pacotes_proprios(valor(api::pacotes(api)));
  const auto ferramentas =
      achar(proprios, &api::PacoteResumo::identificador, "marina_souza.ferramentas_dev");
  // Link counts as text, for the questions and answers that name them.
  const std::string N = id(sobremesas.links), J = id(japao.links);

  // The table is in the order of the write kinds; the first test checks this through tipo().
  return {
      {Escrita::AdicionarLink{.dados = {.titulo = "Bolo de fubá",
                                        .url = "https://receitas.example/bolo",
                                        .pasta = id(sobremesas.id)},
                              .pasta_nome = "Sobremesas"},
       "Adicionar \"Bolo de fubá\" (https://receitas.example/bolo) em Sobremesas?",
       {{"POST", "/favoritos", "",
         R"({"titulo":"Bolo de fubá","url":"https://receitas.example/bolo","pasta":")" +
             id(sobremesas.id) + "\"}"}},
       "Adicionado: Bolo de fubá em Sobremesas",
       true},
      {Escrita::EditarLink{.favorito = pudim, .dados = {.pasta = "sem-pasta"}},
       "Mover \"" + pudim.titulo + "\": Sobremesas → sem pasta?",
       {{"PATCH", "/favoritos/" + id(pudim.id), "", R"({"pasta":"sem-pasta"})"}},
       "Movido: " + pudim.titulo,
       true},
      {Escrita::CriarPasta{"Jardinagem"},
       "Criar a pasta \"Jardinagem\"?",
       {{"POST", "/pastas", "", R"({"nome":"Jardinagem"})"}},
       "Pasta criada: Jardinagem",
       true},
      {Escrita::RenomearPasta{pasta("Inglês"), "English"},
       "Renomear a pasta \"Inglês\" para \"English\"?",
       {{"PATCH", "/pastas/" + id(pasta("Inglês").id), "", R"({"nome":"English"})"}},
       "Pasta renomeada: English",
       true},
      {Escrita::ExcluirLink{outro},
       "Excluir \"" + outro.titulo + "\" (" + *texto::dominio(outro.url) +
           ") em Sobremesas?\nNão dá para desfazer.",
       {{"DELETE", "/favoritos/" + id(outro.id), "", ""}},
       "Excluído: " + outro.titulo,
       true},
      {Escrita::ExcluirPasta{japao},
       "Excluir a pasta \"Japão\" e os " + J + " favoritos dentro dela?\nNão dá para desfazer.",
       {{"DELETE", "/pastas/" + id(japao.id), "confirmar=true", ""}},
       "Pasta excluída: Japão (com " + J + " favoritos)",
       true},
      {Escrita::CriarNota{
           .titulo = "Compras da semana", .conteudo = "arroz\nfeijão", .pasta = id(ideias.id)},
       "Criar a nota \"Compras da semana\"?\narroz\nfeijão",
       {{"POST", "/notas", "",
         R"({"titulo":"Compras da semana","conteudo":"arroz\nfeijão","pasta":")" + id(ideias.id) +
             "\"}"}},
       "Nota criada: Compras da semana (em Ideias)",
       false},
      {Escrita::AcrescentarNota{resumo("Lista de compras"), "- [ ] leite"},
       "Acrescentar na nota \"Lista de compras\":\n- [ ] leite",
       {{"PATCH", "/notas/" + id(resumo("Lista de compras").id), "",
         R"({"conteudo":"- [ ] leite","modo":"acrescentar"})"}},
       "Acrescentado na nota Lista de compras",
       false},
      {Escrita::EditarNota{
           .nota = livros, .conteudo = "Duna, Fundação, Torto Arado", .novo = "Livros de 2024"},
       "Mudar a nota \"Livros para 2024\" (título → \"Livros de 2024\")?\n− Duna, Fundação, O Nome "
       "do Vento, Torto "
       "Arado\n+ Duna, Fundação, Torto Arado",
       {{"GET", "/notas/" + id(livros.id), "", ""},
        {"PATCH", "/notas/" + id(livros.id), "",
         R"({"titulo":"Livros de 2024","conteudo":"Duna, Fundação, Torto Arado","modo":"substituir"})"}},
       "Nota atualizada: Livros de 2024",
       false},
      {Escrita::CriarPastaNota{"Saúde"},
       "Criar a pasta de notas \"Saúde\"?",
       {{"POST", "/pastas-notas", "", R"({"nome":"Saúde"})"}},
       "Pasta de notas criada: Saúde",
       false},
      {Escrita::RenomearPastaNota{ideias, "Ideias soltas"},
       "Renomear a pasta de notas \"Ideias\" para \"Ideias soltas\"?",
       {{"PATCH", "/pastas-notas/" + id(ideias.id), "", R"({"nome":"Ideias soltas"})"}},
       "Pasta de notas renomeada: Ideias soltas",
       false},
      {Escrita::ExcluirPastaNota{reunioes},
       "Excluir a pasta de notas \"Reuniões\" com as 4 notas e o arquivo dentro dela?\nTudo isso "
       "também será "
       "apagado. Não dá para desfazer.",
       {{"DELETE", "/pastas-notas/" + id(reunioes.id), "confirmar=true", ""}},
       "Pasta de notas excluída: Reuniões (com 4 notas e 1 arquivo)",
       false},
      {Escrita::NomearSemPastaNota{"Soltas", 8, 2},
       "Criar a pasta de notas \"Soltas\" com as 8 notas e os 2 arquivos que estão sem pasta?",
       {{"POST", "/pastas-notas", "", R"({"nome":"Soltas","mover_sem_pasta":true})"}},
       "Pasta de notas criada: Soltas (com 8 notas e 2 arquivos)",
       false},
      {Escrita::MoverNota{ideias.id, treino, "Ideias"},
       "Mover a nota \"Treino de corrida\" para Ideias?",
       {{"PATCH", "/notas/" + id(treino.id), "", R"({"pasta":")" + id(ideias.id) + "\"}"}},
       "Nota movida: Treino de corrida → Ideias",
       false},
      {Escrita::MoverArquivoNota{std::nullopt, boleto, "fora das pastas"},
       "Mover \"Boleto condomínio março.pdf\" para fora das pastas?",
       {{"PATCH", "/arquivos-notas/" + id(boleto.id), "", R"({"pasta":"sem-pasta"})"}},
       "Movido: Boleto condomínio março.pdf → fora das pastas",
       false},
      {Escrita::ExcluirArquivoNota{captura},
       "Excluir \"captura de tela 01.png\"?\nNão dá para desfazer.",
       {{"DELETE", "/arquivos-notas/" + id(captura.id), "", ""}},
       "Excluído: captura de tela 01.png",
       false},
      {Escrita::RenomearNota{resumo("Rascunho de e-mail"), "E-mail para a equipe"},
       "Renomear a nota \"Rascunho de e-mail\" para \"E-mail para a equipe\"?",
       {{"PATCH", "/notas/" + id(resumo("Rascunho de e-mail").id), "",
         R"({"titulo":"E-mail para a equipe"})"}},
       "Nota renomeada: E-mail para a equipe",
       false},
      {Escrita::ExcluirNota{gato},
       "Excluir a nota \"Nomes para o gato\"?\n“Paçoca, Tapioca, Biscoito, Sushi”\nNão dá para "
       "desfazer.",
       {{"DELETE", "/notas/" + id(gato.id), "", ""}},
       "Nota excluída: Nomes para o gato",
       false},
      {Escrita::CriarPacote{.slug = "doces",
                            .descricao = "Minhas sobremesas",
                            .identificador = "marina_souza.doces",
                            .pasta = sobremesas,
                            .links = sobremesas.links,
                            .proprios = proprios.size()},
       "Criar o pacote marina_souza.doces com os " + N +
           " links da pasta \"Sobremesas\"?\nQualquer pessoa que souber \"marina_souza.doces\" vai "
           "ver esses links. "
           "Você terá 3 de 10 pacotes.",
       {{"POST", "/pacotes", "",
         R"({"slug":"doces","descricao":"Minhas sobremesas","pasta":)" + id(sobremesas.id) + "}"}},
       "Pacote criado: marina_souza.doces (" + N + " links)",
       false},
      {Escrita::CarregarPacote{"quorvel.atalhos_uteis", {}, 4},
       "Adicionar os 4 links do pacote quorvel.atalhos_uteis aos seus favoritos, fora de "
       "pasta?\nNada seu é apagado. "
       "Links que você já tem podem ficar repetidos.",
       {{"POST", "/pacotes/quorvel.atalhos_uteis/carregar", "", R"({"modo":"adicionar"})"}},
       "Adicionados 4 de 4 links do pacote quorvel.atalhos_uteis",
       true},
      {Escrita::ExcluirPacote{ferramentas.identificador, ferramentas.links},
       "Excluir o pacote marina_souza.ferramentas_dev (" + id(ferramentas.links) +
           " links)?\nQuem tiver o identificador deixa de ver. Seus favoritos não mudam. Não dá "
           "para desfazer.",
       {{"DELETE", "/pacotes/marina_souza.ferramentas_dev", "", ""}},
       "Pacote excluído: marina_souza.ferramentas_dev",
       false},
  };
}

TEST(Confirmar, CadaTipoPerguntaEnviaUmPedidoERespondeComOServico) {
  const auto tabela = casos();
  // One row for each alternative of the variant, so a new kind without a row fails here.
  ASSERT_EQ(tabela.size(), std::variant_size_v<Escrita::Variante>);
  for (std::size_t i = 0; i < tabela.size(); ++i) {
    const auto& c = tabela[i];
    SCOPED_TRACE("tipo " + std::to_string(i));
    // Row i must be kind i.
    ASSERT_EQ(c.escrita.tipo(), i);  // the table follows the kinds' order
    EXPECT_EQ(c.escrita.pergunta(), c.pergunta);

    ServicoFalso servico;
    auto a = conectar(servico);
    // Drops the connection's own requests from the log.
    servico.servidor().limpar_pedidos();
    auto r = a.confirmar(c.escrita);
    ASSERT_TRUE(r) << r.error().texto();
    EXPECT_EQ(*r, c.mensagem);
    EXPECT_EQ(recebidos(servico), c.pedidos);
    // Only the kinds that touch favorites or their folders (links, folders, loading a package)
    // reload the folder cache.
    EXPECT_EQ(recargas(servico), c.recarrega ? 1u : 0u);
    if (c.recarrega) {
      // After a reload, the cache equals a fresh listing.
      EXPECT_EQ(a.pastas, valor(api::pastas(a.api)));
    }
  }
}

TEST(Confirmar, EscritaRecusadaNaoMudaNada) {
  for (const auto& c : casos()) {
    SCOPED_TRACE("tipo " + std::to_string(c.escrita.tipo()));
    ServicoFalso servico;
    auto a = conectar(servico);
    const auto arvore = servico.arvore();
    const auto pacotes = valor(api::pacotes(a.api));
    const auto pastas = a.pastas;
    // The last request of each row is the write itself. For EditarNota the GET before it still
    // goes out, so the full list is still expected.
    const auto& escrita = c.pedidos.back();
    // The write is refused as invalid with a message that confirmar must pass on unchanged.
    servico.roteirizar(escrita.metodo, escrita.caminho, falhas::invalido("Recusado pelo serviço."));
    servico.servidor().limpar_pedidos();

    auto r = a.confirmar(c.escrita);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().eh<Erro::Api>());
    EXPECT_EQ(r.error().texto(), "Recusado pelo serviço.");
    EXPECT_EQ(recebidos(servico), c.pedidos);
    // A refused write triggers no reload, and the cache, the tree and the packages stay as they
    // were.
    EXPECT_EQ(recargas(servico), 0u);
    EXPECT_EQ(a.pastas, pastas);
    EXPECT_EQ(servico.arvore(), arvore);
    EXPECT_EQ(valor(api::pacotes(a.api)), pacotes);
  }
}

class ComServico : public ::testing::Test {
 protected:
  ServicoFalso servico;
  Assistente a = conectar(servico);

  // Takes the first link of the named folder. value() throws for an unknown folder, and at(0)
  // throws for an empty one.
  api::Favorito link(std::string_view pasta) {
    auto id_pasta = servico.id_da_pasta(pasta);
    return valor(api::favoritos_da_pasta(a.api, {.pasta = std::to_string(id_pasta.value())})).at(0);
  }
  // Finds the note by title in the listing, then reads it whole.
  api::Nota nota(std::string_view titulo) {
    return valor(api::nota(
        a.api, achar(valor(api::todas_notas(a.api)), &api::NotaResumo::titulo, titulo).id));
  }
};

// The service reads a reference made only of digits as a folder id: the seed's
// first folder has the id 1001.
TEST_F(ComServico, PastaNovaSoDeDigitosEhCriadaAntesEVaiPeloId) {
  // The seed's folder 1001 exists, so "1001" could be taken for its id.
  ASSERT_EQ(a.pasta_por_id(1001)->nome, "Trabalho");
  // "1001" is resolved by name, so it counts as a new folder rather than folder 1001.
  auto destino = a.resolver_pasta("1001");
  ASSERT_TRUE(destino.nova);
  Escrita adicionar = Escrita::AdicionarLink{
      .dados = {.titulo = "Calendário", .url = "https://cal.example", .pasta = destino.valor},
      .pasta_nome = destino.nome,
      .pasta_nova = true};
  EXPECT_EQ(adicionar.pergunta(),
            "Adicionar \"Calendário\" (https://cal.example) em 1001 (pasta nova)?");

  servico.servidor().limpar_pedidos();
  // The folder is created first, then the link is sent with the new folder's id, not with "1001".
  auto r = a.confirmar(adicionar);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*r, "Adicionado: Calendário em 1001");
  auto nova = a.pasta_existente("1001");
  ASSERT_TRUE(nova);
  EXPECT_NE(nova->id, 1001u);
  EXPECT_EQ(nova->links, 1u);
  EXPECT_EQ(
      recebidos(servico),
      (std::vector<Pedido>{{"POST", "/pastas", "", R"({"nome":"1001"})"},
                           {"POST", "/favoritos", "",
                            R"({"titulo":"Calendário","url":"https://cal.example","pasta":")" +
                                id(nova->id) + "\"}"}}));

  // a move into a new digit-only folder, refused by the service: the folder made for it goes again
  const auto pudim = link("Sobremesas");
  const auto arvore = servico.arvore();
  const auto pastas = a.pastas;
  servico.roteirizar("PATCH", "/favoritos/" + id(pudim.id), falhas::invalido("Recusado."));
  // Moving to " 2024 " stages a new digit-only folder, just as "1001" was.
  auto mover = a.preparar_edicao(
      [] {
        auto acao = acao::Acao::nova(acao::TipoAcao::mover);
        acao.pasta = " 2024 ";
        return acao;
      }(),
      pudim);
  ASSERT_TRUE(mover.como<Resposta::Confirmar>());
  auto falha = a.confirmar(mover.como<Resposta::Confirmar>()->escrita);
  ASSERT_FALSE(falha);
  EXPECT_EQ(falha.error().texto(), "Recusado.");
  // The refused move leaves tree and cache as before, because the folder made for it is removed
  // again.
  EXPECT_EQ(servico.arvore(), arvore);
  EXPECT_EQ(a.pastas, pastas);

  // the removal refused as well: the folder that stayed is cached, so a second
  // try goes into it instead of making another of the same name. The stand-in
  // numbers all it makes in one sequence: the next folder follows a probe.
  const auto sobra = valor(api::criar_pasta(a.api, "sonda")).id + 1;
  servico.roteirizar("PATCH", "/favoritos/" + id(pudim.id), falhas::invalido("Recusado."));
  // The deletion of that folder is refused too, so it stays on the service.
  servico.roteirizar("DELETE", "/pastas/" + id(sobra), falhas::invalido("Também recusado."));
  ASSERT_FALSE(a.confirmar(mover.como<Resposta::Confirmar>()->escrita));
  // The leftover folder is in the cache under its name and the id predicted above.
  const auto ficou = a.pasta_existente("2024");
  ASSERT_TRUE(ficou);
  EXPECT_EQ(ficou->id, sobra);
  // " 2024 " now resolves to the existing folder, so a second try would not create another.
  EXPECT_FALSE(a.resolver_pasta(" 2024 ").nova);
}

TEST_F(ComServico, MensagemDaEdicaoDeLinkPeloQueMudou) {
  const auto pudim = link("Sobremesas");
  // Edits keep going to the same link, so each case starts from what the previous one left.
  auto editar = [&](api::DadosFavorito dados) {
    return a.confirmar(Escrita::EditarLink{.favorito = pudim, .dados = std::move(dados)}).value();
  };
  // A title change alone answers Renomeado. Title and address together answer Salvo with the
  // folder. A folder change answers Movido with the new folder. An empty change answers Salvo with
  // the current folder, Casa nova after the move.
  EXPECT_EQ(editar({.titulo = "Pudim"}), "Renomeado: Pudim");
  EXPECT_EQ(editar({.titulo = "Pudim", .url = "https://pudim.example"}),
            "Salvo: Pudim em Sobremesas");
  EXPECT_EQ(editar({.pasta = "Casa nova"}), "Movido: Pudim em Casa nova");
  EXPECT_EQ(editar({}), "Salvo: Pudim em Casa nova");
}

TEST_F(ComServico, ExclusaoDePastaVaiPeloNumeroGuardado) {
  // staged as empty, the folder got links meanwhile: the service refuses
  auto japao = *a.pasta_existente("Japão");
  // Staged as empty, the deletion goes out with confirmar=false, and the service refuses it since
  // Japão has links.
  japao.links = 0;
  servico.servidor().limpar_pedidos();
  auto r = a.confirmar(Escrita::ExcluirPasta{japao});
  ASSERT_FALSE(r);
  EXPECT_EQ(recebidos(servico),
            (std::vector<Pedido>{{"DELETE", "/pastas/" + id(japao.id), "confirmar=false", ""}}));

  auto vazia = valor(api::pastas_notas(a.api));
  auto diario = achar(vazia, &api::PastaNota::nome, "Diário");
  // The same holds for a folder of notes staged with no notes.
  diario.notas = 0;
  servico.servidor().limpar_pedidos();
  EXPECT_FALSE(a.confirmar(Escrita::ExcluirPastaNota{diario}));
  EXPECT_EQ(recebidos(servico).at(0).consulta, "confirmar=false");

  // files alone go with the folder too, and the service wants that confirmed
  auto so_arquivos = valor(api::criar_pasta_nota(a.api, "Digitalizados"));
  // Puts one file into an empty folder of notes.
  servico.guardar_arquivo("rg.pdf", "application/pdf", "%PDF-1.4\n", so_arquivos.id);
  so_arquivos = achar(valor(api::pastas_notas(a.api)), &api::PastaNota::nome, "Digitalizados");
  // After re-reading it: 0 notes and 1 file.
  ASSERT_EQ(std::pair(so_arquivos.notas, so_arquivos.arquivos), std::pair(0ul, 1ul));
  servico.servidor().limpar_pedidos();
  EXPECT_EQ(a.confirmar(Escrita::ExcluirPastaNota{so_arquivos}).value(),
            "Pasta de notas excluída: Digitalizados (com 1 arquivo)");
  // A file alone is enough for confirmar=true.
  EXPECT_EQ(recebidos(servico).at(0).consulta, "confirmar=true");

  // The staged count was 3 but the service reports 1 deleted link, and the answer follows the
  // service.
  servico.roteirizar("DELETE", "/pastas/1",
                     {.corpo = R"({"data":{"id":1,"nome":"Casa","links_excluidos":1}})"});
  EXPECT_EQ(a.confirmar(Escrita::ExcluirPasta{{1, "Casa", 3}}).value(),
            "Pasta excluída: Casa (com 1 favorito)");
  servico.roteirizar("DELETE", "/pastas/1",
                     {.corpo = R"({"data":{"id":1,"nome":"Casa","links_excluidos":0}})"});
  // With 0 links deleted, the count part is left out.
  EXPECT_EQ(a.confirmar(Escrita::ExcluirPasta{{1, "Casa", 3}}).value(), "Pasta excluída: Casa");
}

TEST_F(ComServico, MensagensContadasPeloServico) {
  struct {
    std::string data;
    std::string mensagem;
  } pastas_notas[] = {
      {R"({"nome":"Aulas","notas_excluidas":2,"arquivos_excluidos":1})",
       "Pasta de notas excluída: Aulas (com 2 notas e 1 arquivo)"},
      {R"({"nome":"Aulas","notas_excluidas":0,"arquivos_excluidos":3})",
       "Pasta de notas excluída: Aulas (com 3 arquivos)"},
      {R"({"nome":"Aulas","notas_excluidas":1,"arquivos_excluidos":0})",
       "Pasta de notas excluída: Aulas (com 1 nota)"},
      {R"({"nome":"Aulas","notas_excluidas":0,"arquivos_excluidos":0})",
       "Pasta de notas excluída: Aulas"},
  };
  // Each part of the count takes singular or plural on its own, and a part equal to zero is left
  // out; with both at zero there is no parenthesis.
  for (const auto& c : pastas_notas) {
    servico.roteirizar("DELETE", "/pastas-notas/5", {.corpo = R"({"data":)" + c.data + "}"});
    EXPECT_EQ(a.confirmar(Escrita::ExcluirPastaNota{{.id = 5, .nome = "x", .notas = 1}}).value(),
              c.mensagem);
  }

  servico.roteirizar("POST", "/pastas-notas",
                     {.corpo = R"({"data":{"id":9,"nome":"Soltas","notas":1,"arquivos":0}})"});
  // The service's counts (1 note, 0 files) replace the staged 5 and 5, and the zero file count is
  // dropped.
  EXPECT_EQ(a.confirmar(Escrita::NomearSemPastaNota{"Soltas", 5, 5}).value(),
            "Pasta de notas criada: Soltas (com 1 notas)");

  servico.roteirizar(
      "POST", "/pacotes/ana.viagens/carregar",
      {.corpo =
           R"({"data":{"pacote":"ana.viagens","adicionados":40,"no_pacote":50,"limite_atingido":true}})"});
  servico.servidor().limpar_pedidos();
  // Added 40 of 50 with the limit flag set adds the limit clause; the load still reloads the
  // folders once.
  EXPECT_EQ(a.confirmar(Escrita::CarregarPacote{"ana.viagens", {}, 50}).value(),
            "Adicionados 40 de 50 links do pacote ana.viagens (parou no limite de 500 favoritos)");
  EXPECT_EQ(recargas(servico), 1u);

  servico.servidor().limpar_pedidos();
  EXPECT_EQ(a.confirmar(Escrita::CriarNota{.titulo = "Compras", .conteudo = "x"}).value(),
            "Nota criada: Compras");
  // A note without a folder sends no pasta key.
  EXPECT_EQ(recebidos(servico).at(0).corpo, R"({"titulo":"Compras","conteudo":"x"})");

  servico.servidor().limpar_pedidos();
  // Only the first 33 characters are compared, "Pacote criado: " (15) plus the identifier (17) and
  // a space, since the rest depends on link counts. The body carries just the slug.
  EXPECT_EQ(a.confirmar(Escrita::CriarPacote{.slug = "tudo", .identificador = "marina_souza.tudo"})
                .value()
                .substr(0, 33),
            "Pacote criado: marina_souza.tudo ");
  EXPECT_EQ(recebidos(servico).at(0).corpo, R"({"slug":"tudo"})");
}

TEST_F(ComServico, EdicaoDeNotaConfereOTextoAntes) {
  const auto lista = nota("Lista de compras");

  // changed elsewhere after staging: one read, no write
  Escrita::EditarNota antiga{.nota = lista, .conteudo = "nada"};
  // The staged copy no longer matches the service's text, as if the note had changed after
  // staging.
  antiga.nota.conteudo += "\n";
  servico.servidor().limpar_pedidos();
  auto mudou = a.confirmar(antiga);
  ASSERT_FALSE(mudou);
  EXPECT_TRUE(mudou.error().eh<Erro::NotaMudou>());
  EXPECT_EQ(mudou.error().texto(),
            "A nota mudou enquanto você confirmava. Peça de novo para ver a versão atual.");
  // A mismatch costs one read and sends no write.
  EXPECT_EQ(recebidos(servico), (std::vector<Pedido>{{"GET", "/notas/" + id(lista.id), "", ""}}));

  struct {
    Escrita::EditarNota escrita;
    std::string corpo;
  } casos[] = {
      {{.nota = lista, .conteudo = lista.conteudo, .novo = "Mercado"}, R"({"titulo":"Mercado"})"},
      {{.nota = lista, .conteudo = lista.conteudo}, "{}"},
      {{.nota = lista, .conteudo = lista.conteudo, .pasta = "sem-pasta"},
       R"({"pasta":"sem-pasta"})"},
  };
  for (auto& c : casos) {
    // Each case re-reads the note, since the one before may have changed it.
    c.escrita.nota = valor(api::nota(a.api, lista.id));
    servico.servidor().limpar_pedidos();
    ASSERT_TRUE(a.confirmar(c.escrita));
    auto pedidos = recebidos(servico);
    // Each edit reads first, then writes.
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[1].corpo, c.corpo);
  }

  // A failing read ends the edit with the Api error before any write.
  servico.roteirizar("GET", "/notas/" + id(lista.id), falhas::html());
  servico.servidor().limpar_pedidos();
  auto sem_leitura = a.confirmar(Escrita::EditarNota{.nota = lista, .conteudo = "y"});
  ASSERT_FALSE(sem_leitura);
  EXPECT_TRUE(sem_leitura.error().eh<Erro::Api>());
}

TEST_F(ComServico, RecargaQueFalhaNaoDesfazAEscrita) {
  const auto antes = a.pastas;
  // The folder reload after the write is made to fail.
  servico.roteirizar("GET", "/pastas", falhas::html());
  auto r = a.confirmar(Escrita::CriarPasta{"Casa"});
  // The write stands anyway: confirmar succeeds and the cache keeps its old list.
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*r, "Pasta criada: Casa");
  EXPECT_EQ(a.pastas, antes);

  servico.servidor().limpar_pedidos();
  // A second folder with the same name is refused, and a refused write triggers no reload.
  EXPECT_FALSE(a.confirmar(Escrita::CriarPasta{"Casa"}));  // exists now
  EXPECT_EQ(recargas(servico), 0u);
}

}  // namespace
}  // namespace quorvel::assistente
