// The replies that the page renders and the one pending change they leave
// behind, in process: no shell, no service.
#include "desktop/estado.hpp"
#include "desktop/pendente.hpp"

#include <gtest/gtest.h>

namespace quorvel::desktop {
namespace {

using assistente::Escrita;
using assistente::Resposta;

// The reply of a command whose connection is still the current one.
json::Valor saida_atual(Estado& estado, Resposta resposta) {
  // Passing the generation that `geracao_conexao` holds now makes `para_saida` treat the reply as
  // the current connection's, so it may stage or drop the pending change; the test further down
  // shows that an older generation does neither.
  return para_saida(estado, std::move(resposta), estado.geracao_conexao.ler().atual);
}

// The flags of a "confirmar" reply: how carefully the page asks.
struct Cuidado {
  bool perigo = false;
  bool forte = false;
  bool aviso = false;
  std::optional<std::string> sim;
  // The defaulted equality compares all four flags at once, so each table row needs only one
  // `EXPECT_EQ`.
  bool operator==(const Cuidado&) const = default;
};

// A fresh `Estado` for each case keeps the change staged by one row from lingering in the next.
Cuidado cuidado(const Escrita& escrita) {
  Estado estado;
  const auto s = saida_atual(estado, escrita);
  return {.perigo = s["perigo"].get<bool>(),
          .forte = s["forte"].get<bool>(),
          .aviso = s["aviso"].get<bool>(),
          .sim = json::ler<std::optional<std::string>>(s["sim"]).value()};
}

TEST(Pendente, CuidadoPorTipoDeEscrita) {
  // The table below shows that a note folder holding notes or files asks strongly, for example (2,
  // 0) or (0, 1), while an empty one, (0, 0), is only dangerous.
  auto pasta_nota = [](std::uint64_t notas, std::uint64_t arquivos) {
    return Escrita::ExcluirPastaNota{
        {.id = 4, .nome = "Receitas", .notas = notas, .arquivos = arquivos}};
  };
  // Flags left out of a designated initializer stay false and `sim` stays empty, so `{}` means a
  // plain confirmation. For example, `AdicionarLink` with an `aviso` text expects `aviso` true,
  // and without one expects nothing.
  const std::pair<Escrita, Cuidado> casos[] = {
      {Escrita::AdicionarLink{.aviso = "Você já tem esse link."}, {.aviso = true}},
      {Escrita::AdicionarLink{}, {}},
      {Escrita::CriarNota{.aviso = "Já existe uma nota assim."}, {.aviso = true}},
      {Escrita::EditarLink{}, {}},
      {Escrita::ExcluirLink{}, {.perigo = true}},
      {Escrita::ExcluirPasta{}, {.perigo = true}},
      {pasta_nota(2, 0), {.perigo = true, .forte = true}},
      {pasta_nota(0, 1), {.perigo = true, .forte = true}},
      {pasta_nota(0, 0), {.perigo = true}},
      {Escrita::ExcluirArquivoNota{}, {.perigo = true, .forte = true}},
      {Escrita::ExcluirNota{}, {.perigo = true, .forte = true}},
      {Escrita::ExcluirPacote{}, {.perigo = true, .forte = true}},
      {Escrita::CriarPacote{}, {.aviso = true, .sim = "Criar pacote"}},
      {Escrita::CarregarPacote{}, {.aviso = true, .sim = "Adicionar"}},
      {Escrita::MoverNota{}, {}},
  };
  // Streaming `tipo()` names the failing row, since the same message could otherwise come from
  // several cases.
  for (const auto& [escrita, esperado] : casos)
    EXPECT_EQ(cuidado(escrita), esperado) << escrita.tipo();
}

TEST(Pendente, ConfirmarGuardaAEscritaEOutraRespostaEsvazia) {
  Estado estado;
  Escrita escrita = Escrita::CarregarPacote{.identificador = "ana.ferramentas", .links = 3};
  const auto saida = saida_atual(estado, escrita);
  const auto numero = estado.pendente.numero();
  // A staged question always carries a nonzero number. Zero means nothing waits, as the end of
  // this test checks.
  EXPECT_NE(numero, 0u);
  // The comparison is on the exact text, so the field order is part of what the page receives:
  // tipo, pergunta, perigo, forte, aviso, sim, pendente.
  EXPECT_EQ(json::texto(saida),
            R"({"tipo":"confirmar","pergunta":)" + json::texto(escrita.pergunta()) +
                R"(,"perigo":false,"forte":false,"aviso":true,"sim":"Adicionar","pendente":)" +
                std::to_string(numero) + "}");
  const auto pendente = estado.pendente.ler();
  ASSERT_TRUE(pendente && pendente->eh<Pendente::Escrita>());
  EXPECT_EQ(pendente->como<Pendente::Escrita>()->escrita, escrita);

  // A list answered afterwards drops the question.
  EXPECT_EQ(json::texto(saida_atual(estado, Resposta::Pastas{})),
            R"({"tipo":"pastas","itens":[]})");
  EXPECT_FALSE(estado.pendente.ler());
  EXPECT_EQ(estado.pendente.numero(), 0u);
}

// What an answer naming a number takes: the change that waits only when the
// number is its own; no number takes whatever waits, nothing included.
TEST(Pendente, TirarSoComOProprioNumero) {
  SlotPendente slot;
  // The second `gravar` replaces the first entry and hands out a different number.
  const auto antiga = slot.gravar(Pendente::Escrita{Escrita::ExcluirNota{}});
  const auto nova = slot.gravar(Pendente::Escrita{Escrita::CriarPasta{"Nova"}});
  EXPECT_NE(antiga, nova);
  // The replaced entry's number, zero and a number from `numerar` that no entry holds all fail.
  // The check on the next lines shows that these failures leave the waiting entry untouched.
  for (const auto numero : {antiga, std::uint64_t{0}, slot.numerar()})
    EXPECT_FALSE(slot.tirar(numero)) << numero;
  (void)slot.tirar(antiga);
  EXPECT_EQ(slot.numero(), nova);
  const auto tirada = slot.tirar(nova);
  // The outer result is present only when the number matched or none was given. The inner value is
  // the entry taken.
  ASSERT_TRUE(tirada && *tirada);
  EXPECT_EQ((*tirada)->como<Pendente::Escrita>()->escrita, Escrita(Escrita::CriarPasta{"Nova"}));
  EXPECT_FALSE(slot.tirar(nova));  // taken: its number names nothing now
  // With no number the outer result is always present. Its inner value is empty here because the
  // slot was already emptied.
  ASSERT_TRUE(slot.tirar(std::nullopt));
  EXPECT_FALSE(*slot.tirar(std::nullopt));

  // A take without a number empties the slot whatever number the entry had.
  slot.gravar(Pendente::Escrita{Escrita::ExcluirNota{}});
  (void)slot.tirar(std::nullopt);
  EXPECT_FALSE(slot.ler());
}

// A reply that comes after a sign-out or another connection is still drawn,
// but neither stages its question for the connection now in place nor drops
// what that one has pending.
TEST(Pendente, RespostaDeUmaConexaoAnteriorNaoMexeNoPendente) {
  Estado estado;
  // A change of the connection counted after the one that replies.
  const auto anterior = estado.geracao_conexao.mudar([](Geracoes& g) { return g.atual++; });
  const Escrita da_atual = Escrita::ExcluirNota{};
  // One reply that stages a question and one list reply that would drop a waiting change cover
  // both effects a current reply can have.
  const Resposta respostas[] = {Escrita(Escrita::CriarPasta{"DaContaA"}), Resposta::Pastas{}};
  for (const auto& resposta : respostas) {
    SCOPED_TRACE(resposta.tipo());
    // The entry is re-staged each round because the current-connection call below replaces or
    // drops it.
    estado.pendente.gravar(Pendente::Escrita{da_atual});
    auto saida = para_saida(estado, resposta, anterior);
    const auto pendente = estado.pendente.ler();
    ASSERT_TRUE(pendente && pendente->eh<Pendente::Escrita>());
    EXPECT_EQ(pendente->como<Pendente::Escrita>()->escrita, da_atual);
    // Drawn as the current connection's own reply is, but a question's number
    // names nothing that waits.
    if (saida.contains("pendente")) {
      EXPECT_FALSE(estado.pendente.tirar(saida["pendente"].get<std::uint64_t>()));
    }
    auto atual = saida_atual(estado, resposta);
    // The stale and the current question carry different numbers, so the number is copied over
    // before the two outputs are compared whole.
    if (saida.contains("pendente")) saida["pendente"] = atual["pendente"];
    EXPECT_EQ(saida, atual);
  }
}

TEST(Pendente, EscolhaGuardaAAcaoEALista) {
  Estado estado;
  const api::Favorito a{.id = 1, .titulo = "A", .url = "https://a.example/"};
  const api::Favorito b{
      .id = 2, .titulo = "B", .url = "https://b.example/", .pasta = api::PastaRef{7, "Leitura"}};
  const auto saida = saida_atual(
      estado, Resposta::Escolher{
                  .pergunta = "Qual?", .itens = {a, b}, .acao = {.acao = acao::TipoAcao::excluir}});
  // Dates never set serialize as null, and a favorite without a folder gets `"pasta":null`.
  EXPECT_EQ(
      json::texto(saida),
      R"({"tipo":"escolher","pergunta":"Qual?","itens":[)"
      R"({"id":1,"titulo":"A","url":"https://a.example/","pasta":null,"criado_em":null,"atualizado_em":null},)"
      R"({"id":2,"titulo":"B","url":"https://b.example/","pasta":{"id":7,"nome":"Leitura"},"criado_em":null,"atualizado_em":null}],)"
      R"("pendente":)" +
          std::to_string(estado.pendente.numero()) + "}");
  const auto pendente = estado.pendente.ler();
  ASSERT_TRUE(pendente && pendente->eh<Pendente::Escolher>());
  // The staged list keeps the items in the order of the reply.
  EXPECT_EQ(pendente->como<Pendente::Escolher>()->itens, (std::vector{a, b}));
  EXPECT_EQ(pendente->como<Pendente::Escolher>()->acao.acao, acao::TipoAcao::excluir);
}

TEST(Pendente, NotaSemLinkNemPastaLevaNulos) {
  Estado estado;
  // Like any reply that is not a question, a note reply drops the change staged here.
  estado.pendente.gravar(Pendente::Escrita{Escrita::ExcluirNota{}});
  const auto saida = saida_atual(
      estado, Resposta::Nota{{.id = 9, .titulo = "Mercado", .conteudo = "- pão", .palavras = 2}});
  EXPECT_EQ(json::texto(saida),
            R"({"tipo":"nota","titulo":"Mercado","conteudo":"- pão","link":null,"pasta":null})");
  EXPECT_FALSE(estado.pendente.ler());
}

TEST(Pendente, RespostaPedidoCompacta) {
  // `pela_ia` is left false, which yields `"caminho":"direto"`, and the duration is written as a
  // whole number of milliseconds.
  const RespostaPedido resposta{.saida = {{"tipo", "mensagem"}, {"texto", "Pronto."}},
                                .ms = std::chrono::milliseconds(12)};
  EXPECT_EQ(json::escrever_texto(resposta),
            R"({"saida":{"tipo":"mensagem","texto":"Pronto."},"caminho":"direto","ms":12})");
  EXPECT_EQ(json::escrever(RespostaPedido{.pela_ia = true})["caminho"], "ia");
}

TEST(Pendente, TextoDoErro) {
  // An invalid key gets fixed guidance, while `NaoEncontrado` passes its own text through
  // unchanged.
  EXPECT_EQ(texto_erro(api::ErroApi(api::ErroApi::ChaveInvalida{})),
            "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.");
  const api::ErroApi nao_achou = api::ErroApi::NaoEncontrado{"Nota não encontrada."};
  EXPECT_EQ(texto_erro(nao_achou), nao_achou.texto());
  EXPECT_EQ(texto_erro(assistente::Erro::SemIa{}),
            "esse pedido precisa da IA, que não está ligada");
}

}  // namespace
}  // namespace quorvel::desktop
