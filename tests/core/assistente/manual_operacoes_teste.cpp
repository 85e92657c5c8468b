// The manual forms through `manual` and then `confirmar` against the stateful
// stand-in: the write each stages, the sentence the service's reply gives and
// what the service holds afterwards; then every answer that stages nothing,
// with the requests it cost.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "core/api/pacotes.hpp"
#include "core/assistente/assistente.hpp"
#include "tests/apoio/servico_falso.hpp"
#include "tests/core/assistente/com_semente.hpp"

namespace quorvel::assistente {
namespace {

using teste::ServicoFalso;
using namespace teste_semente;
using apoio::conectar;

// Renders an id as decimal text. The cases use it for the tree keys ("l" + id, "n" + id, "a" + id)
// and for the folder ids that staged writes carry as strings: id(7) gives "7".
std::string id(std::uint64_t n) { return std::to_string(n); }

// An item of the stand-in's tree ("l12", "n40", "a7"): its name, address and
// folder; null when it is gone.
json::Valor item(const ServicoFalso& servico, std::string_view chave) {
  // The tree is read again on each call, so a probe run after `confirmar` sees the service's
  // current state. The scan stops at the first item whose "id" matches the key. "url" falls back
  // to an empty string for items without one, such as notes and files.
  const auto arvore = servico.arvore();
  for (const auto& i : arvore["itens"])
    if (i["id"].get<std::string>() == chave)
      return {{"nome", i["nome"]}, {"url", i.value("url", "")}, {"pasta", i["pasta"]}};
  // Returning null for a missing key lets the delete cases simply expect nullptr.
  return nullptr;
}

// Looks the folder up by name through `id_da_pasta` and returns its id as a number, or a null
// value when no folder has that name. Cases use this in three ways: `is_number()` for a folder
// just created, a compare against the old id for a rename, and null for a deletion.
json::Valor pasta_de_id(const ServicoFalso& servico, std::string_view nome) {
  auto achada = servico.id_da_pasta(nome);
  return achada ? json::Valor(*achada) : json::Valor();
}

// The folder of the link with that title: its id, null for none.
json::Valor pasta_do_link(const ServicoFalso& servico, std::string_view titulo) {
  // Returns the "pasta" field of the first item typed "link" with that name. That field is null
  // when the link has no folder.
  const auto arvore = servico.arvore();
  for (const auto& i : arvore["itens"])
    if (i["t"] == "link" && i["nome"] == titulo) return i["pasta"];
  // Throwing, rather than returning null, keeps a link that was never added from passing as a null
  // folder.
  throw std::runtime_error("sem o link " + std::string(titulo));
}

// Folders that a lookup by name gets wrong: "Raiz" reads as no folder, and
// "japao" folds to the same name as the seed's "Japão", which comes first.
// Made in the same order, they get the same ids in every fresh stand-in.
struct Parecidas {
  // Ids of "Raiz" and "japao", in the order `criar_parecidas` makes them.
  std::uint64_t raiz, japao;
};

// The ids are read back through `valor`, which also unwraps the refresh below.
Parecidas criar_parecidas(Assistente& a) {
  Parecidas ids{valor(api::criar_pasta(a.api, "Raiz")).id,
                valor(api::criar_pasta(a.api, "japao")).id};
  // Refreshes the assistant's folder list after the two API writes, so a form that names these ids
  // afterwards can find them there.
  valor(a.atualizar_pastas());
  return ids;
}

// One staged write case: the form, the write it should stage, the sentence `confirmar` returns,
// and a probe whose result must equal `fato_esperado`.
struct Gravacao {
  std::string nome;
  Manual op;
  // Compared with `==` against the write taken from the Confirmar reply.
  Escrita esperada;
  std::string sentenca;
  // What the stand-in holds afterwards, and what it should be.
  std::function<json::Valor(const ServicoFalso&, const api::ApiQuorvel&)> fato;
  // Either a plain value (a count, a flag, an id, a name) or a small object or array, matching
  // whatever the probe builds.
  json::Valor fato_esperado;
  bool com_parecidas = false;  // the form runs after `criar_parecidas`
};

// The cases are built against a service of their own, only to read ids, titles and counts. That
// service is then dropped, and the test runs each case on a fresh service. The cases therefore
// rely on a fresh service holding the same items under the same ids. They are also independent:
// `pudim` is edited, moved and renamed in separate cases, and each case starts from the unchanged
// data.
std::vector<Gravacao> gravacoes() {
  ServicoFalso servico;
  auto a = conectar(servico);
  // `s` finds items by name or title; each lookup below needs that item to exist in a fresh
  // service.
  const Semente s(a);

  const auto sobremesas = s.pasta("Sobremesas"), japao = s.pasta("Japão"),
             ingles = s.pasta("Inglês");
  // The first two links of "Sobremesas". `at` throws if that folder holds fewer than two.
  const auto doces = s.links_em("Sobremesas");
  const auto& pudim = doces.at(0);
  const auto& outro = doces.at(1);
  const auto compras = s.nota("Lista de compras"), gato = s.nota("Nomes para o gato");
  const auto rascunho = s.nota("Rascunho de e-mail");
  const auto captura = s.arquivo("captura de tela 01.png"),
             boleto = s.arquivo("Boleto condomínio março.pdf");
  // `nota_inteira` is used where a case needs the note's `conteudo`, as the edit forms do.
  const auto livros = s.nota_inteira("Livros para 2024");
  const auto treino = s.nota("Treino de corrida");
  const auto diario = s.nota("Diário — 02/01");
  const auto ideias = s.pasta_nota("Ideias"), reunioes = s.pasta_nota("Reuniões");
  const auto todos = servico.contagem().links;
  // Tree keys for the two links, captured by value in the probes.
  const std::string l_pudim = "l" + id(pudim.id), l_outro = "l" + id(outro.id);
  // Called last, so it makes the two folders after every seed item. The test repeats the call on
  // fresh services for the cases flagged `com_parecidas`, which keeps the ids equal.
  const auto parecidas = criar_parecidas(a);

  return {
      {"adicionar_link: a pasta dada vale, e não a nova",
       {Manual::AdicionarLink{" https://receitas.example/bolo ", " Bolo de fubá ", sobremesas.id,
                              "Outra"}},
       Escrita::AdicionarLink{.dados = {.titulo = "Bolo de fubá",
                                        .url = "https://receitas.example/bolo",
                                        .pasta = id(sobremesas.id)},
                              .pasta_nome = "Sobremesas"},
       "Adicionado: Bolo de fubá em Sobremesas",
       [](auto& sv, auto&) { return json::Valor(sv.contagem().links); },
       todos + 1},
      {"adicionar_link numa pasta nova",
       {Manual::AdicionarLink{"https://jardim.example/rosas", "Rosas", std::nullopt,
                              " Jardinagem "}},
       Escrita::AdicionarLink{.dados = {.titulo = "Rosas",
                                        .url = "https://jardim.example/rosas",
                                        .pasta = "Jardinagem"},
                              .pasta_nome = "Jardinagem",
                              .pasta_nova = true},
       "Adicionado: Rosas em Jardinagem",
       [](auto& sv, auto&) { return json::Valor(pasta_de_id(sv, "Jardinagem").is_number()); },
       true},
      {"adicionar_link: numa pasta chamada Raiz, a pasta escolhida e não sem pasta",
       {Manual::AdicionarLink{"https://horta.example/alface", "Alface", parecidas.raiz, ""}},
       Escrita::AdicionarLink{.dados = {.titulo = "Alface",
                                        .url = "https://horta.example/alface",
                                        .pasta = id(parecidas.raiz)},
                              .pasta_nome = "Raiz"},
       "Adicionado: Alface em Raiz",
       [](auto& sv, auto&) { return pasta_do_link(sv, "Alface"); },
       parecidas.raiz,
       true},
      {"adicionar_link: a pasta escolhida e não a de nome igual sem acento",
       {Manual::AdicionarLink{"https://viagem.example/quioto", "Quioto", parecidas.japao, ""}},
       Escrita::AdicionarLink{.dados = {.titulo = "Quioto",
                                        .url = "https://viagem.example/quioto",
                                        .pasta = id(parecidas.japao)},
                              .pasta_nome = "japao"},
       "Adicionado: Quioto em japao",
       [](auto& sv, auto&) { return pasta_do_link(sv, "Quioto"); },
       parecidas.japao,
       true},
      {"editar_link: só o título, a pasta dada é a mesma",
       {Manual::EditarLink{pudim, "  Pudim da vó \t", pudim.url, sobremesas.id}},
       Escrita::EditarLink{
           .favorito = pudim, .dados = {.titulo = "Pudim da vó"}, .pasta_nome = "Sobremesas"},
       "Renomeado: Pudim da vó",
       [=](auto& sv, auto&) { return item(sv, l_pudim)["nome"]; },
       "Pudim da vó"},
      {"editar_link: título, endereço sem esquema e para fora da pasta",
       {Manual::EditarLink{pudim, "Pudim", " receitas.example/pudim ", std::nullopt}},
       Escrita::EditarLink{.favorito = pudim,
                           .dados = {.titulo = "Pudim",
                                     .url = "https://receitas.example/pudim",
                                     .pasta = "sem-pasta"}},
       "Salvo: Pudim",
       [=](auto& sv, auto&) { return item(sv, l_pudim); },
       {{"nome", "Pudim"}, {"url", "https://receitas.example/pudim"}, {"pasta", nullptr}}},
      {"mover_link",
       {Manual::MoverLink{pudim, japao.id}},
       Escrita::EditarLink{
           .favorito = pudim, .dados = {.pasta = id(japao.id)}, .pasta_nome = "Japão"},
       "Movido: " + pudim.titulo + " em Japão",
       [=](auto& sv, auto&) { return item(sv, l_pudim)["pasta"]; },
       japao.id},
      {"excluir_link",
       {Manual::ExcluirLink{outro}},
       Escrita::ExcluirLink{outro},
       "Excluído: " + outro.titulo,
       [=](auto& sv, auto&) { return item(sv, l_outro); },
       nullptr},
      {"criar_pasta",
       {Manual::CriarPasta{"  Jardinagem  "}},
       Escrita::CriarPasta{"Jardinagem"},
       "Pasta criada: Jardinagem",
       [](auto& sv, auto&) { return json::Valor(pasta_de_id(sv, "Jardinagem").is_number()); },
       true},
      {"renomear_pasta, nome cortado em 100",
       {Manual::RenomearPasta{ingles.id, " " + std::string(120, 'e') + " "}},
       Escrita::RenomearPasta{ingles, std::string(100, 'e')},
       "Pasta renomeada: " + std::string(100, 'e'),
       [](auto& sv, auto&) { return pasta_de_id(sv, std::string(100, 'e')); },
       ingles.id},
      {"excluir_pasta, com os links",
       {Manual::ExcluirPasta{japao.id}},
       Escrita::ExcluirPasta{japao},
       "Pasta excluída: Japão (com " + id(japao.links) + " favoritos)",
       [](auto& sv, auto&) { return pasta_de_id(sv, "Japão"); },
       nullptr},
      {"criar_nota numa pasta de notas dada",
       {Manual::CriarNota{" Compras da semana ", "arroz\nfeijão\n", ideias.id, ""}},
       Escrita::CriarNota{
           .titulo = "Compras da semana", .conteudo = "arroz\nfeijão", .pasta = id(ideias.id)},
       "Nota criada: Compras da semana (em Ideias)",
       [](auto& sv, auto&) { return json::Valor(sv.contagem().notas); },
       23},
      {"editar_nota: título, texto não aparado e pasta",
       {Manual::EditarNota{livros.id, "Livros de 2024 ", livros.conteudo, "Duna, Torto Arado  ",
                           ideias.id, ""}},
       Escrita::EditarNota{.nota = livros,
                           .conteudo = "Duna, Torto Arado  ",
                           .novo = "Livros de 2024",
                           .pasta = id(ideias.id)},
       "Nota atualizada: Livros de 2024",
       [=](auto& sv, auto& api) {
         // The probe returns a two-element array: the note's text read through the API and its
         // folder from the tree. The expected text keeps its trailing spaces, while the title in
         // the same form is trimmed.
         return json::Valor{valor(api::nota(api, livros.id)).conteudo,
                            item(sv, "n" + id(livros.id))["pasta"]};
       },
       {"Duna, Torto Arado  ", ideias.id}},
      {"editar_nota: só sai da pasta",
       {Manual::EditarNota{diario.id, diario.titulo, s.nota_inteira(diario.titulo).conteudo,
                           s.nota_inteira(diario.titulo).conteudo, std::nullopt, " "}},
       Escrita::EditarNota{.nota = s.nota_inteira(diario.titulo),
                           .conteudo = s.nota_inteira(diario.titulo).conteudo,
                           .pasta = "sem-pasta"},
       "Nota atualizada: " + diario.titulo,
       [=](auto& sv, auto&) { return item(sv, "n" + id(diario.id))["pasta"]; },
       nullptr},
      {"mover_nota",
       {Manual::MoverNota{treino, ideias.id}},
       Escrita::MoverNota{ideias.id, treino, "Ideias"},
       "Nota movida: Treino de corrida → Ideias",
       [=](auto& sv, auto&) { return item(sv, "n" + id(treino.id))["pasta"]; },
       ideias.id},
      {"mover_nota para fora das pastas",
       {Manual::MoverNota{diario, std::nullopt}},
       Escrita::MoverNota{std::nullopt, diario, "Sem pasta"},
       "Nota movida: " + diario.titulo + " → Sem pasta",
       [=](auto& sv, auto&) { return item(sv, "n" + id(diario.id))["pasta"]; },
       nullptr},
      {"criar_pasta_nota",
       {Manual::CriarPastaNota{" Saúde "}},
       Escrita::CriarPastaNota{"Saúde"},
       "Pasta de notas criada: Saúde",
       [](auto& sv, auto&) { return json::Valor(pasta_de_id(sv, "Saúde").is_number()); },
       true},
      {"renomear_pasta_nota",
       {Manual::RenomearPastaNota{ideias.id, " Ideias soltas"}},
       Escrita::RenomearPastaNota{ideias, "Ideias soltas"},
       "Pasta de notas renomeada: Ideias soltas",
       [](auto& sv, auto&) { return pasta_de_id(sv, "Ideias soltas"); },
       ideias.id},
      {"excluir_pasta_nota, com o que há dentro",
       {Manual::ExcluirPastaNota{reunioes.id}},
       Escrita::ExcluirPastaNota{reunioes},
       "Pasta de notas excluída: Reuniões (com 4 notas e 1 arquivo)",
       [](auto& sv, auto&) { return json::Valor(sv.contagem().notas); },
       18},
      {"nomear_sem_pasta_nota conta o que não tem pasta",
       {Manual::NomearSemPastaNota{" Soltas "}},
       Escrita::NomearSemPastaNota{"Soltas", 8, 2},
       "Pasta de notas criada: Soltas (com 8 notas e 2 arquivos)",
       [=](auto& sv, auto&) {
         // Compares treino's folder with the id of the folder named "Soltas". treino has no folder
         // in the data (the refusal cases treat it as already unfiled), so naming the unfiled
         // notes must place it in the new folder. The staged counts of 8 notes and 2 files are the
         // unfiled items of a fresh service.
         return item(sv, "n" + id(treino.id))["pasta"] == pasta_de_id(sv, "Soltas");
       },
       true},
      {"mover_arquivo_nota para fora das pastas",
       {Manual::MoverArquivoNota{boleto, std::nullopt}},
       Escrita::MoverArquivoNota{std::nullopt, boleto, "Sem pasta"},
       "Movido: Boleto condomínio março.pdf → Sem pasta",
       [=](auto& sv, auto&) { return item(sv, "a" + id(boleto.id))["pasta"]; },
       nullptr},
      {"acrescentar_nota",
       {Manual::AcrescentarNota{compras, "\n- [ ] leite \n\n"}},
       Escrita::AcrescentarNota{compras, "- [ ] leite"},
       "Acrescentado na nota Lista de compras",
       [=](auto&, auto& api) { return json::Valor(valor(api::nota(api, compras.id)).conteudo); },
       "- [ ] arroz\n- [ ] feijão\n- [x] café\n- [ ] pão de queijo\n- [ ] leite"},
      {"renomear_nota",
       {Manual::RenomearNota{rascunho, " E-mail para a equipe "}},
       Escrita::RenomearNota{rascunho, "E-mail para a equipe"},
       "Nota renomeada: E-mail para a equipe",
       [=](auto& sv, auto&) { return item(sv, "n" + id(rascunho.id))["nome"]; },
       "E-mail para a equipe"},
      {"excluir_nota",
       {Manual::ExcluirNota{gato}},
       Escrita::ExcluirNota{gato},
       "Nota excluída: Nomes para o gato",
       [=](auto& sv, auto&) { return item(sv, "n" + id(gato.id)); },
       nullptr},
      {"excluir_arquivo_nota",
       {Manual::ExcluirArquivoNota{captura}},
       Escrita::ExcluirArquivoNota{captura},
       "Excluído: captura de tela 01.png",
       [=](auto& sv, auto&) { return item(sv, "a" + id(captura.id)); },
       nullptr},
      {"criar_pacote de todos os links, descrição cortada em 255",
       {Manual::CriarPacote{" leituras ", " " + std::string(300, 'd'), std::nullopt}},
       Escrita::CriarPacote{.slug = "leituras",
                            .descricao = std::string(255, 'd'),
                            .identificador = "marina_souza.leituras",
                            .links = todos,
                            .proprios = 2},
       "Pacote criado: marina_souza.leituras (" + id(todos) + " links)",
       [](auto&, auto& api) {
         // `achar` picks the package summary whose `identificador` matches. A missing description
         // reads as "", so only a description kept as exactly 255 characters matches the expected
         // value.
         return json::Valor(achar(valor(api::pacotes(api)), &api::PacoteResumo::identificador,
                                  "marina_souza.leituras")
                                .descricao.value_or(""));
       },
       std::string(255, 'd')},
      {"criar_pacote de uma pasta",
       {Manual::CriarPacote{"japao", "", japao.id}},
       Escrita::CriarPacote{.slug = "japao",
                            .identificador = "marina_souza.japao",
                            .pasta = japao,
                            .links = japao.links,
                            .proprios = 2},
       "Pacote criado: marina_souza.japao (" + id(japao.links) + " links)",
       [](auto& sv, auto&) { return json::Valor(sv.contagem().pacotes); },
       7},
      {"carregar_pacote: identificador aparado, pastas em ordem e uma vez",
       {Manual::CarregarPacote{" joao_pereira.viagem_lisboa\n"}},
       Escrita::CarregarPacote{"joao_pereira.viagem_lisboa", {"Hospedagem", "Passeios"}, 6},
       "Adicionados 6 de 6 links do pacote joao_pereira.viagem_lisboa",
       [](auto& sv, auto&) { return json::Valor(sv.contagem().links); },
       todos + 6},
      {"excluir_pacote",
       {Manual::ExcluirPacote{"marina_souza.ferramentas_dev "}},
       Escrita::ExcluirPacote{"marina_souza.ferramentas_dev", s.pasta("Ferramentas Dev").links},
       "Pacote excluído: marina_souza.ferramentas_dev",
       [](auto& sv, auto&) { return json::Valor(sv.contagem().pacotes); },
       5},
  };
}

// Each case runs on a fresh service and assistant, so no case sees another's writes. `manual` must
// answer with a Confirmar reply that holds the staged write. Only `confirmar` performs that write
// and returns the sentence, and the probe then checks the service.
TEST(Manual, CadaFormularioEncenaEConfirmaNoServico) {
  // The list is a temporary, so each case's form can be moved into `manual`. An ASSERT failure
  // returns from the test and skips the remaining cases.
  for (auto& c : gravacoes()) {
    SCOPED_TRACE(c.nome);
    ServicoFalso servico;
    auto a = conectar(servico);
    // Recreates "Raiz" and "japao" so that the ids captured in `gravacoes` exist in this service
    // too.
    if (c.com_parecidas) criar_parecidas(a);
    auto r = a.manual(std::move(c.op), std::nullopt);
    ASSERT_TRUE(r && r->como<Resposta::Confirmar>()) << apoio::texto(r);
    auto escrita = r->como<Resposta::Confirmar>()->escrita;
    // On a mismatch, the question the write would put to the person is printed beside the failure.
    EXPECT_EQ(escrita, c.esperada) << escrita.pergunta();
    auto feito = a.confirmar(std::move(escrita));
    // On failure the error's text is printed and the remaining cases are skipped.
    ASSERT_TRUE(feito) << feito.error().texto();
    EXPECT_EQ(*feito, c.sentenca);
    // Runs after the write, against both the service's tree and the API, as each probe needs.
    EXPECT_EQ(c.fato(servico, a.api), c.fato_esperado);
  }
}

// Refusal texts shared by several cases; they are matched exactly against the rendered answer.
constexpr auto sem_excluir =
    "Sua chave não pode excluir. Crie uma com \"Excluir um favorito ou uma pasta\".";
constexpr auto sem_pacotes =
    "Seu acesso não pode criar nem carregar pacotes. Se entrou pelo site, saia e entre de novo "
    "para autorizar "
    "\"Criar e carregar pacotes\"; se usa chave, crie uma com essa permissão.";
constexpr auto nome_do_pacote =
    "O nome do pacote só pode ter letras sem acento, números, - e _ (até 50).";
constexpr auto identificador = "O identificador é apelido.nome (ex.: exemplo_ab.ferramentas).";
// An id the refusal cases use as a folder that does not exist.
constexpr std::uint64_t sumida = 999'999;

// One form that must get an answer with nothing staged, the rights it runs under, the exact text
// of that answer and how many requests it cost.
struct Recusa {
  std::string nome;
  Manual op;
  // A case written `{}` leaves this empty (every right). `V{}` sets an empty list, so no right at
  // all, which the file-delete case uses.
  std::optional<std::vector<std::string>> escopos;  // none: every right
  std::string resposta;
  // Counted after the request log is cleared, so connecting does not count. Zero means the answer
  // came from checks on the form and what the assistant already holds.
  std::size_t pedidos;  // the requests it cost, the folder cache being loaded
};

// As in `gravacoes`, these items are read from a service of their own and then used on fresh ones.
std::vector<Recusa> recusas() {
  ServicoFalso servico;
  const auto a = conectar(servico);
  const Semente s(a);
  const auto sobremesas = s.pasta("Sobremesas"), receitas = s.pasta("Receitas");
  const auto pudim = s.links_em("Sobremesas").at(0);
  // Links with no folder, read through the API as folder "sem-pasta". `at(0)` needs at least one.
  const auto soltos = valor(api::favoritos_da_pasta(a.api, {.pasta = "sem-pasta"}));
  const auto compras = s.nota("Lista de compras");
  const auto captura = s.arquivo("captura de tela 01.png");
  // Both edit cases need the notes' current text. `diario` must be in a folder, since
  // `diario.pasta->id` is read below.
  const auto livros = s.nota_inteira("Livros para 2024");
  const auto diario = s.nota_inteira("Diário — 02/01");
  const auto ideias = s.pasta_nota("Ideias");
  // A file that sits in a folder; its `pasta` is dereferenced for the "already in that folder"
  // case.
  const auto em_pasta = s.arquivo("Boleto condomínio março.pdf");
  // A note with no folder, for the case that moves it out of the folders.
  const auto treino = s.nota("Treino de corrida");
  using V = std::vector<std::string>;

  // Fields: name, form, rights, answer, requests. Checks run in a fixed order: the empty title
  // answers before the invalid address "a b" in the same form. Answers that need the service's
  // current lists cost requests, such as a folder missing from the re-read list (1), a reused
  // package name (2) or a folder checked for links (4). The note edit case with "." appended to
  // the original text fails because the service's text differs; it is an error, shown with the
  // "erro: " prefix.
  return {
      {"adicionar_link: pasta sumida",
       {Manual::AdicionarLink{"https://a.example", "A", sumida, ""}},
       {},
       "Essa pasta não existe mais.",
       0},
      {"editar_link: título vazio antes do endereço",
       {Manual::EditarLink{pudim, " \t ", "a b", sobremesas.id}},
       {},
       "O título não pode ficar vazio.",
       0},
      {"editar_link: espaço no endereço",
       {Manual::EditarLink{pudim, "Pudim", "exemplo .com", sobremesas.id}},
       {},
       "Esse endereço não parece um site (só http e https).",
       0},
      {"editar_link: endereço sem host",
       {Manual::EditarLink{pudim, "Pudim", "https://", sobremesas.id}},
       {},
       "Esse endereço não parece um site (só http e https).",
       0},
      {"editar_link: pasta sumida",
       {Manual::EditarLink{pudim, "Pudim", pudim.url, sumida}},
       {},
       "Essa pasta não existe mais.",
       0},
      {"editar_link: nada muda",
       {Manual::EditarLink{pudim, " " + pudim.titulo + " ", pudim.url, sobremesas.id}},
       {},
       "Nada mudou.",
       0},
      {"mover_link: já na pasta",
       {Manual::MoverLink{pudim, sobremesas.id}},
       {},
       "O link já está nessa pasta.",
       0},
      {"mover_link: já sem pasta",
       {Manual::MoverLink{soltos.at(0), std::nullopt}},
       {},
       "O link já está nessa pasta.",
       0},
      {"mover_link: pasta sumida",
       {Manual::MoverLink{pudim, sumida}},
       {},
       "Essa pasta não existe mais.",
       0},
      {"excluir_link sem direito",
       {Manual::ExcluirLink{pudim}},
       V{"favoritos:escrever", "notas:excluir"},
       sem_excluir,
       0},
      {"criar_pasta: nome vazio", {Manual::CriarPasta{"  "}}, {}, "Qual o nome da pasta?", 0},
      {"criar_pasta: nome que já existe",
       {Manual::CriarPasta{" sobremesas "}},
       {},
       "Você já tem a pasta \"Sobremesas\".",
       0},
      {"renomear_pasta: pasta sumida",
       {Manual::RenomearPasta{sumida, "Novo"}},
       {},
       "Essa pasta não existe mais.",
       0},
      {"renomear_pasta: mesmo nome",
       {Manual::RenomearPasta{sobremesas.id, " Sobremesas "}},
       {},
       "Nada mudou.",
       0},
      {"renomear_pasta: nome vazio",
       {Manual::RenomearPasta{sobremesas.id, " "}},
       {},
       "Nada mudou.",
       0},
      {"excluir_pasta sem direito",
       {Manual::ExcluirPasta{sobremesas.id}},
       V{"*:ler"},
       sem_excluir,
       0},
      {"excluir_pasta: sumida da lista relida",
       {Manual::ExcluirPasta{sumida}},
       V{"*"},
       "Essa pasta não existe mais.",
       1},
      {"criar_nota sem texto",
       {Manual::CriarNota{"Título", " \n ", std::nullopt, ""}},
       {},
       "O que anotar?",
       0},
      {"editar_nota: título vazio",
       {Manual::EditarNota{livros.id, " ", livros.conteudo, "x", std::nullopt, ""}},
       {},
       "O título não pode ficar vazio.",
       1},
      {"editar_nota: nada muda, sem pasta",
       {Manual::EditarNota{livros.id, livros.titulo, livros.conteudo, livros.conteudo, std::nullopt,
                           ""}},
       {},
       "Nada mudou.",
       1},
      {"editar_nota: nada muda, na mesma pasta",
       {Manual::EditarNota{diario.id, diario.titulo, diario.conteudo, diario.conteudo,
                           diario.pasta->id, ""}},
       {},
       "Nada mudou.",
       1},
      {"editar_nota: o texto mudou no serviço",
       {Manual::EditarNota{livros.id, livros.titulo, livros.conteudo + ".", "novo", std::nullopt,
                           ""}},
       {},
       "erro: A nota mudou enquanto você confirmava. Peça de novo para ver a versão atual.",
       1},
      {"acrescentar_nota: só quebras de linha",
       {Manual::AcrescentarNota{compras, "\n\n"}},
       {},
       "Nada para acrescentar.",
       0},
      {"renomear_nota: mesmo título",
       {Manual::RenomearNota{compras, " Lista de compras"}},
       {},
       "Nada mudou.",
       0},
      {"excluir_nota sem direito",
       {Manual::ExcluirNota{compras}},
       V{"favoritos:excluir"},
       "Sua chave não pode excluir notas. Crie uma com \"Excluir uma nota\".",
       0},
      {"excluir_arquivo_nota sem direito",
       {Manual::ExcluirArquivoNota{captura}},
       V{},
       "Sua chave não pode excluir notas nem arquivos. Crie uma com \"Excluir uma nota\".",
       0},
      {"criar_pasta_nota: nome vazio",
       {Manual::CriarPastaNota{" "}},
       {},
       "Qual o nome da pasta?",
       0},
      {"criar_pasta_nota: nome que já existe, noutra caixa e sem acento",
       {Manual::CriarPastaNota{" REUNIOES "}},
       {},
       "Você já tem uma pasta de notas com esse nome.",
       1},
      {"renomear_pasta_nota: pasta sumida",
       {Manual::RenomearPastaNota{sumida, "Nova"}},
       {},
       "Essa pasta de notas não existe mais.",
       1},
      {"renomear_pasta_nota: mesmo nome",
       {Manual::RenomearPastaNota{ideias.id, "Ideias "}},
       {},
       "Nada mudou.",
       1},
      {"excluir_pasta_nota sem direito",
       {Manual::ExcluirPastaNota{ideias.id}},
       V{"notas:escrever"},
       "Sua chave não pode excluir notas. Crie uma com \"Excluir uma nota\".",
       0},
      {"excluir_pasta_nota: pasta sumida",
       {Manual::ExcluirPastaNota{sumida}},
       {},
       "Essa pasta de notas não existe mais.",
       1},
      {"nomear_sem_pasta_nota: nome vazio",
       {Manual::NomearSemPastaNota{""}},
       {},
       "Qual o nome da pasta?",
       0},
      {"nomear_sem_pasta_nota: nome que já existe",
       {Manual::NomearSemPastaNota{"diario"}},
       {},
       "Você já tem uma pasta de notas com esse nome.",
       1},
      {"mover_nota: já sem pasta",
       {Manual::MoverNota{treino, std::nullopt}},
       {},
       "A nota já está nessa pasta.",
       0},
      {"mover_nota: pasta sumida",
       {Manual::MoverNota{treino, sumida}},
       {},
       "Essa pasta de notas não existe mais.",
       1},
      {"mover_arquivo_nota: já na pasta",
       {Manual::MoverArquivoNota{em_pasta, em_pasta.pasta->id}},
       {},
       "O arquivo já está nessa pasta.",
       0},
      {"mover_arquivo_nota: pasta sumida",
       {Manual::MoverArquivoNota{em_pasta, sumida}},
       {},
       "Essa pasta de notas não existe mais.",
       1},
      {"criar_pacote sem direito",
       {Manual::CriarPacote{"novo", "", std::nullopt}},
       V{"pacotes:ler"},
       sem_pacotes,
       0},
      {"criar_pacote: espaço no nome",
       {Manual::CriarPacote{"meu pacote", "", std::nullopt}},
       {},
       nome_do_pacote,
       0},
      {"criar_pacote: acento no nome",
       {Manual::CriarPacote{"ação", "", std::nullopt}},
       {},
       nome_do_pacote,
       0},
      {"criar_pacote: 51 letras",
       {Manual::CriarPacote{std::string(51, 'a'), "", std::nullopt}},
       {},
       nome_do_pacote,
       0},
      {"criar_pacote: nome já usado",
       {Manual::CriarPacote{" ferramentas_dev", "", std::nullopt}},
       {},
       "Você já tem um pacote com esse nome.",
       2},
      {"criar_pacote: pasta sem links",
       {Manual::CriarPacote{"receitas", "", receitas.id}},
       {},
       "Essa pasta não tem links.",
       4},
      {"criar_pacote: pasta sumida da lista relida",
       {Manual::CriarPacote{"receitas", "", sumida}},
       {},
       "Essa pasta não existe mais.",
       4},
      {"carregar_pacote sem favoritos:escrever",
       {Manual::CarregarPacote{"joao_pereira.viagem_lisboa"}},
       V{"pacotes:escrever", "pacotes:ler"},
       sem_pacotes,
       0},
      {"carregar_pacote sem ponto", {Manual::CarregarPacote{"ana"}}, {}, identificador, 0},
      {"carregar_pacote com dois pontos",
       {Manual::CarregarPacote{"ana.ferra.mentas"}},
       {},
       identificador,
       0},
      {"excluir_pacote sem direito",
       {Manual::ExcluirPacote{"marina_souza.ferramentas_dev"}},
       V{"favoritos:excluir"},
       sem_pacotes,
       0},
      {"excluir_pacote do serviço, sem ler a descrição",
       {Manual::ExcluirPacote{"quorvel.boas_vindas"}},
       {},
       "Só dá para excluir pacotes seus.",
       1},
      {"excluir_pacote de outra conta",
       {Manual::ExcluirPacote{"joao_pereira.viagem_lisboa"}},
       {},
       "Só dá para excluir pacotes seus.",
       1},
  };
}

// Each case gets a fresh service, with the case's rights set on the assistant before the form is
// sent.
TEST(Manual, CadaRespostaSemEscritaENadaMudaNoServico) {
  for (auto& c : recusas()) {
    SCOPED_TRACE(c.nome);
    ServicoFalso servico;
    auto a = conectar(servico);
    a.escopos = c.escopos;
    // The tree is read before the log is cleared and after the count is taken, so these reads add
    // nothing to the count. Equal trees before and after show the answer wrote nothing.
    const auto antes = servico.arvore();
    servico.servidor().limpar_pedidos();
    // The reply or error is rendered to text, with errors prefixed "erro: ", and compared whole.
    EXPECT_EQ(apoio::texto(a.manual(std::move(c.op), std::nullopt)), c.resposta);
    EXPECT_EQ(servico.servidor().pedidos().size(), c.pedidos);
    EXPECT_EQ(servico.arvore(), antes);
  }
}

// The editor's text is checked when the form arrives and again when the person
// confirms: a change made in between is not overwritten.
TEST(Manual, NotaMudadaEntreEncenarEConfirmar) {
  // Stages a text edit, then changes the note through the API before confirming. The staged write
  // must then fail and leave the API's text in place.
  ServicoFalso servico;
  auto a = conectar(servico);
  const auto livros = Semente(a).nota_inteira("Livros para 2024");
  // `livros.conteudo` is the text the editor started from, and "Só Duna" the replacement. That
  // start text is what the service's text is checked against when the form arrives and again at
  // confirm.
  auto r = a.manual(
      {Manual::EditarNota{livros.id, livros.titulo, livros.conteudo, "Só Duna", std::nullopt, ""}},
      std::nullopt);
  ASSERT_TRUE(r && r->como<Resposta::Confirmar>()) << apoio::texto(r);

  // Replaces the whole text between staging and confirming, so the service's text no longer
  // matches the one the form started from.
  const std::string outra = "Duna, Fundação, O Nome do Vento, Torto Arado, Kindred";
  ASSERT_TRUE(api::editar_nota(a.api, livros.id, std::nullopt, std::nullopt,
                               std::pair{outra, api::ModoConteudo::substituir}));
  // Confirms the write held by the first reply, without staging it again.
  auto feito = a.confirmar(r->como<Resposta::Confirmar>()->escrita);
  ASSERT_FALSE(feito);
  EXPECT_TRUE(feito.error().eh<Erro::NotaMudou>());
  // The text is still the one set in between, so the refused write changed nothing.
  EXPECT_EQ(valor(api::nota(a.api, livros.id)).conteudo, outra);
}

// A new note folder named only by digits is made while the form is staged
// (the service would read the name as an id); any other new name waits.
TEST(Manual, PastaDeNotasSoDeDigitosCriadaAoEncenar) {
  // Two forms on the same service: one whose folder name is all digits, one that is not.
  ServicoFalso servico;
  auto a = conectar(servico);
  // " 2025 " is trimmed to "2025" and made as a folder while staging, before any `confirmar`. The
  // staged write then carries that folder's new id instead of the name.
  auto r = a.manual({Manual::CriarNota{"Metas", "correr", std::nullopt, " 2025 "}}, std::nullopt);
  ASSERT_TRUE(r && r->como<Resposta::Confirmar>()) << apoio::texto(r);
  const auto criada = servico.id_da_pasta("2025");
  ASSERT_TRUE(criada);
  EXPECT_EQ(r->como<Resposta::Confirmar>()->escrita.como<Escrita::CriarNota>()->pasta, id(*criada));

  // "Metas 2025" has a letter, so the write carries the name itself and no folder exists yet, as
  // the next checks show.
  r = a.manual({Manual::CriarNota{"Metas", "correr", std::nullopt, "Metas 2025"}}, std::nullopt);
  ASSERT_TRUE(r && r->como<Resposta::Confirmar>()) << apoio::texto(r);
  EXPECT_EQ(r->como<Resposta::Confirmar>()->escrita.como<Escrita::CriarNota>()->pasta,
            "Metas 2025");
  EXPECT_FALSE(servico.id_da_pasta("Metas 2025"));
}

// The files only inform the question: a list that cannot be read counts none,
// while the notes' list is needed.
TEST(Manual, SemPastaContaArquivosIlegiveisComoNenhum) {
  // One form sent twice: first with the files' list failing, then with the notes' list failing.
  ServicoFalso servico;
  auto a = conectar(servico);
  const Manual op{Manual::NomearSemPastaNota{"Soltas"}};

  // The files' list answers with an HTML failure. Staging still succeeds and counts 0 files
  // instead of the usual 2, with the 8 notes unchanged.
  servico.roteirizar("GET", "/arquivos-notas", teste::falhas::html());
  auto r = a.manual(op, std::nullopt);
  ASSERT_TRUE(r && r->como<Resposta::Confirmar>()) << apoio::texto(r);
  EXPECT_EQ(r->como<Resposta::Confirmar>()->escrita,
            Escrita(Escrita::NomearSemPastaNota{"Soltas", 8, 0}));

  // When the notes' list fails with a limit error, no write is staged. The reply is that error's
  // own text after "erro: ".
  servico.roteirizar("GET", "/notas", teste::falhas::limite(30));
  EXPECT_EQ(apoio::texto(a.manual(op, std::nullopt)),
            "erro: " + api::ErroApi(api::ErroApi::Limite{30}).texto());
}

}  // namespace
}  // namespace quorvel::assistente
