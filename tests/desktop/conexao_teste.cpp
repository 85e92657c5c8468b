// The connection, the secret store and the dispatcher through a real shell and
// page, against the service stand-in on loopback. Run by cofre_teste.sh: in
// mode "cofre" a real gnome-keyring serves the store, in mode "sem-cofre" the
// session bus has none.
#include "core/api/favoritos.hpp"
#include "desktop/aplicacao.hpp"
#include "desktop/assistente.hpp"
#include "desktop/atualizar.hpp"
#include "desktop/chave.hpp"
#include "desktop/comandos.hpp"
#include "desktop/conexao.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/dados.hpp"
#include "desktop/estado.hpp"
#include "desktop/imediatos.hpp"
#include "desktop/janela.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/glib.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/servico_falso.hpp"
#include "tests/desktop/com_cofre.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsecret/secret.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <tuple>

namespace quorvel::desktop {
namespace {

using namespace std::chrono_literals;
using testing::StartsWith;
namespace fs = std::filesystem;

constexpr std::string_view chave_valida = "qvk_teste";
constexpr std::string_view recusada =
    "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.";

teste::ServicoFalso::Opcoes opcoes(std::vector<std::string> permissoes = {"*"},
                                   std::string apelido = "marina_souza") {
  return {.chave = std::string(chave_valida),
          .permissoes = std::move(permissoes),
          .apelido = std::move(apelido),
          .semente = false};
}

class Conexao : public ComCofre {
 protected:
  // The connection goes before the stand-in, so that no kept-alive
  // connection of the client holds up the server's end.
  void TearDown() override {
    ComCofre::TearDown();
    servicos_.clear();
  }

  // A stand-in that lives until the test's end; the state points at the first one.
  teste::ServicoFalso& servico(teste::ServicoFalso::Opcoes o = opcoes()) {
    auto& novo = *servicos_.emplace_back(std::make_unique<teste::ServicoFalso>(std::move(o)));
    if (servicos_.size() == 1) estado_.api_base = novo.base();
    return novo;
  }
  std::vector<std::unique_ptr<teste::ServicoFalso>> servicos_;

  static json::Valor estado() { return json::escrever(ler_estado_app(estado_)); }
};

// ---- The store --------------------------------------------------------------------

TEST_F(Conexao, CofreGuardaLeEApaga) {
  if (!com_cofre()) GTEST_SKIP();
  EXPECT_EQ(chave::ler_de(chave::conta_chave), std::nullopt);
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_um"));
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_dois"));
  EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_dois");
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
  // An empty entry reads as none, so the start-up goes on to the sign-in.
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, ""));
  EXPECT_EQ(chave::ler_de(chave::conta_chave), std::nullopt);
  EXPECT_TRUE(chave::apagar_de(chave::conta_chave));
  // Nothing stored is not a failure.
  EXPECT_TRUE(chave::apagar_de(chave::conta_chave));
}

// Entries that the person's own tools wrote under the program's two
// attributes: under another schema, or under none.
TEST_F(Conexao, CofreAchaEApagaEntradaDeOutraFerramenta) {
  if (!com_cofre()) GTEST_SKIP();
  const std::string servico = contexto::identificador_de(configuracao::api_base);
  // The program's two attributes, and a schema's name when one is given:
  // without a schema the store writes and matches exactly these.
  using Atributos = shell::Unico<GHashTable, g_hash_table_unref>;
  const auto atributos = [&](const char* esquema) {
    Atributos t(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(t.get(), const_cast<char*>("service"), const_cast<char*>(servico.c_str()));
    g_hash_table_insert(t.get(), const_cast<char*>("account"),
                        const_cast<char*>(chave::conta_chave.data()));
    if (esquema)
      g_hash_table_insert(t.get(), const_cast<char*>("xdg:schema"), const_cast<char*>(esquema));
    return t;
  };
  const auto quantas = [&] {
    GList* achadas = secret_password_searchv_sync(nullptr, atributos(nullptr).get(),
                                                  SECRET_SEARCH_ALL, nullptr, nullptr);
    const auto n = g_list_length(achadas);
    g_list_free_full(achadas, g_object_unref);
    return n;
  };
  for (const char* esquema : {"org.exemplo.OutraFerramenta", static_cast<const char*>(nullptr)}) {
    const std::string qual = esquema ? esquema : "sem esquema";
    const auto guardar_de_fora = [&] {
      ASSERT_TRUE(secret_password_storev_sync(nullptr, atributos(esquema).get(),
                                              SECRET_COLLECTION_DEFAULT, "à mão", "qvk_a_mao",
                                              nullptr, nullptr));
    };
    guardar_de_fora();
    EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_a_mao") << qual;
    // Stored over it, the new key is the only one left.
    ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_nova"));
    EXPECT_EQ(quantas(), 1u) << qual;
    EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_nova") << qual;
    // Signing out deletes it too, so nothing connects at the next start.
    guardar_de_fora();
    EXPECT_TRUE(chave::apagar_de(chave::conta_chave));
    EXPECT_EQ(quantas(), 0u) << qual;
  }
}

TEST_F(Conexao, CofreSessaoIncompletaLidaComoAusenteENaoApagada) {
  if (!com_cofre()) GTEST_SKIP();
  for (std::string texto : {R"({"client_id":"a")", R"({"client_id":"a"})",
                            R"({"client_id":"a","refresh_token":"b"}x)"}) {
    ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, texto));
    EXPECT_EQ(chave::ler_sessao(), std::nullopt) << texto;
    EXPECT_EQ(chave::ler_de(chave::conta_sessao), texto);
  }
  ASSERT_TRUE(
      chave::guardar_em(chave::conta_sessao, "{\"client_id\":\"a\",\"refresh_token\":\"b\"}\n"));
  EXPECT_EQ(chave::ler_sessao(), (oauth::Sessao{"a", "b"}));
}

TEST_F(Conexao, CofreGuardarSessaoApagaAChave) {
  if (!com_cofre()) GTEST_SKIP();
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_um"));
  ASSERT_TRUE(chave::guardar_sessao({"cliente", "renova"}));
  EXPECT_EQ(chave::ler_de(chave::conta_sessao),
            R"({"client_id":"cliente","refresh_token":"renova"})");
  EXPECT_EQ(chave::ler_de(chave::conta_chave), std::nullopt);
}

TEST_F(Conexao, SemCofreTudoIndisponivel) {
  if (com_cofre()) GTEST_SKIP();
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_um")
                  .error()
                  .starts_with(std::string(chave::texto_indisponivel)));
  EXPECT_GT(chave::guardar_em(chave::conta_chave, "qvk_um").error().size(),
            chave::texto_indisponivel.size());
  EXPECT_EQ(chave::ler_de(chave::conta_chave), std::nullopt);
  EXPECT_EQ(chave::ler_sessao(), std::nullopt);
  EXPECT_THAT(chave::guardar_sessao({"a", "b"}).error(),
              StartsWith(std::string(chave::texto_indisponivel)));
  // Nothing can be stored where no store answers: nothing to delete either.
  EXPECT_TRUE(chave::apagar_de(chave::conta_chave));
}

// ---- conectar, estado_app, desconectar ---------------------------------------------

TEST_F(Conexao, ConectarAparaAChaveERecusaOPrefixoSemPedir) {
  if (!com_cofre()) GTEST_SKIP();
  auto& servico = this->servico();
  const std::string prefixo = "A chave começa com qvk_. Copie de novo em Perfil → Chaves de API.";
  for (std::string chave : {"", "qvk", "QVK_teste", "Qvk_teste", " qv k_teste"}) {
    EXPECT_EQ(conectar(*app_, ao_chegar(estado_), chave), std::unexpected(prefixo)) << chave;
  }
  EXPECT_TRUE(servico.servidor().pedidos().empty());
  EXPECT_EQ(estado()["conectado"], false);

  ASSERT_TRUE(chave::guardar_sessao({"cliente", "renova"}));
  const auto r = conectar(*app_, ao_chegar(estado_), "  \tqvk_teste\r\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, estado());
  EXPECT_EQ(chave::ler_de(chave::conta_chave), chave_valida);
  EXPECT_EQ(chave::ler_sessao(), std::nullopt);
  // Only the account and the folders were asked for, with the trimmed key.
  const auto pedidos = servico.servidor().pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].caminho, "/api/v1/eu");
  EXPECT_EQ(pedidos[0].cabecalho("Authorization"), "Bearer qvk_teste");
  EXPECT_EQ(pedidos[1].caminho, "/api/v1/pastas");
}

TEST_F(Conexao, ChaveRecusadaMantemAConexaoAnterior) {
  if (!com_cofre()) GTEST_SKIP();
  servico();
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  EXPECT_EQ(conectar(*app_, ao_chegar(estado_), "qvk_vencida"),
            std::unexpected(std::string(recusada)));
  EXPECT_EQ(estado()["apelido"], "marina_souza");
  EXPECT_EQ(chave::ler_de(chave::conta_chave), chave_valida);
}

TEST_F(Conexao, EstadoAppPorEscopos) {
  if (!com_cofre()) GTEST_SKIP();
  const std::string edicao = configuracao::com_ia ? "true" : "false";
  struct Caso {
    std::vector<std::string> permissoes;
    std::string pode;  // the five "pode_" keys
  };
  const Caso casos[] = {
      {{"*"},
       R"("pode_escrever":true,"pode_excluir":true,"pode_notas":true,"pode_pacotes":true,"pode_pacotes_escrever":true)"},
      {{"favoritos:ler"},
       R"("pode_escrever":false,"pode_excluir":false,"pode_notas":false,"pode_pacotes":false,"pode_pacotes_escrever":false)"},
      {{"favoritos:ler", "favoritos:escrever", "notas:ler", "pacotes:escrever"},
       R"("pode_escrever":true,"pode_excluir":false,"pode_notas":true,"pode_pacotes":false,"pode_pacotes_escrever":true)"},
  };
  for (const auto& caso : casos) {
    esquecer();
    servicos_.clear();
    servico(opcoes(caso.permissoes));
    const auto conectado = conectar(*app_, ao_chegar(estado_), std::string(chave_valida));
    ASSERT_TRUE(conectado) << conectado.error();
    // The count of the connection just made, which the page's calls name.
    const auto conexao = std::to_string(estado_.geracao_conexao.ler().atual);
    EXPECT_EQ(json::texto(estado()),
              R"({"conectado":true,"apelido":"marina_souza","nome_chave":"Notebook de casa",)" +
                  caso.pode + R"(,"tem_ia":)" + edicao +
                  R"(,"ia":"desligada","erro_ia":null,"atalho_ok":false,"conexao":)" + conexao +
                  "}");
  }
}

TEST_F(Conexao, ContaSemNomeDaChaveDaTextoVazio) {
  if (!com_cofre()) GTEST_SKIP();
  auto& servico = this->servico();
  servico.roteirizar("GET", "/eu", {.corpo = R"({"data":{"apelido":"ana","permissoes":["*"]}})"});
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  EXPECT_EQ(estado()["nome_chave"], "");
}

TEST_F(Conexao, DesconectarEsqueceTudoMenosStatusEAtalho) {
  if (!com_cofre()) GTEST_SKIP();
  servico();
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  estado_.pendente.gravar(Pendente::Escrita{assistente::Escrita::CriarPasta{"Leituras"}});
  estado_.atalho_ok.gravar(true);
  estado_.ia.gravar({StatusIa::erro, "o motor não respondeu"});
  ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, "{}"));

  EXPECT_EQ(desconectar(*app_), json::Valor(nullptr));
  const auto r = estado();
  EXPECT_EQ(r["conectado"], false);
  EXPECT_EQ(r["apelido"], nullptr);
  EXPECT_EQ(r["nome_chave"], nullptr);
  EXPECT_EQ(r["conexao"], nullptr);
  EXPECT_EQ(r["pode_escrever"], false);
  EXPECT_EQ(r["ia"], "erro");
  EXPECT_EQ(r["erro_ia"], "o motor não respondeu");
  EXPECT_EQ(r["atalho_ok"], true);
  EXPECT_FALSE(estado_.pendente.ler());
  EXPECT_FALSE(estado_.assistente.travar()->has_value());
  EXPECT_EQ(chave::ler_de(chave::conta_chave), std::nullopt);
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
  estado_.atalho_ok.gravar(false);
  estado_.ia.gravar({StatusIa::desligada, std::nullopt});
}

// A sign-out does not wait for a command that holds the assistant (here a
// listing held at the stand-in, as a model's answer can hold it for a
// minute): it answers at once, the state reads signed out, and the command
// that held it leaves no account behind when it ends.
TEST_F(Conexao, SaidaNaoEsperaOComandoQueSeguraOAssistente) {
  if (!com_cofre()) GTEST_SKIP();
  auto& s = servico();
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  teste::Portao portao;
  auto lento = teste::falhas::sem_meta(json::Valor::array());
  lento.antes = [&] { portao.esperar(); };
  s.roteirizar("GET", "/pacotes", lento);
  auto segurando = std::async(std::launch::async, [&] { return pacotes(*app_); });
  ASSERT_TRUE(portao.chegaram());

  auto saida = std::async(std::launch::async, [&] { return desconectar(*app_); });
  const bool respondeu = saida.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(respondeu) << "a saída esperou pelo comando que segura o assistente";
  if (respondeu) {
    EXPECT_EQ(saida.get(), json::Valor(nullptr));
    EXPECT_EQ(estado()["conectado"], false);
  }
  portao.abrir();
  EXPECT_TRUE(segurando.get());
  EXPECT_EQ(estado()["conectado"], false);
  EXPECT_FALSE(estado_.assistente.travar()->has_value());
  EXPECT_EQ(pacotes(*app_), shell::Resultado(std::unexpected(std::string(sem_conexao))));

  // A connection counted after the sign-out stays.
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  EXPECT_TRUE(estado_.assistente.travar()->has_value());
  EXPECT_EQ(estado()["conectado"], true);
}

TEST_F(Conexao, NovaConexaoEsvaziaOPendente) {
  if (!com_cofre()) GTEST_SKIP();
  servico();
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  estado_.pendente.gravar(Pendente::Escrita{assistente::Escrita::CriarPasta{"Leituras"}});
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  EXPECT_FALSE(estado_.pendente.ler());
}

// A command at work when the person signs out (a folder to create, held at
// its listing of the folders) ends on the account it began with, and its
// staged write stays with that account: nothing is left pending once it ends
// (the first round, with no connection after the sign-out to empty the slot),
// and a connection that was waiting for the assistant meanwhile never finds it
// pending, whichever of the two goes first once the command lets the
// assistant go. That meeting is a race that the connection wins in about one
// round in ten, hence the rounds.
TEST_F(Conexao, EscritaPreparadaNaoPassaParaAConexaoSeguinte) {
  if (!com_cofre()) GTEST_SKIP();
  auto& s = servico();
  const auto criar =
      assistente::Manual::ler(json::Valor::parse(R"({"op":"criar_pasta","nome":"DaContaA"})"));
  ASSERT_TRUE(criar);
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  for (int rodada = 0; rodada < 100 && !HasFailure(); ++rodada) {
    SCOPED_TRACE(rodada);
    const bool reconecta = rodada > 0;
    teste::Portao portao;
    auto retida = teste::falhas::sem_meta(json::Valor::array());
    retida.antes = [&] { portao.esperar(); };
    s.roteirizar("GET", "/pastas", retida);
    auto preparando = std::async(std::launch::async, [&] { return manual(*app_, *criar); });
    // Up to the gate's opening nothing stops the round, so no command is left
    // waiting at the gate.
    EXPECT_TRUE(portao.chegaram());
    EXPECT_EQ(desconectar(*app_), json::Valor(nullptr));
    std::future<shell::Resultado> nova;
    if (reconecta) {
      const auto listagens = s.pedidos("GET", "/pastas").size();
      nova = std::async(std::launch::async, [&] {
        return conectar(*app_, ao_chegar(estado_), std::string(chave_valida));
      });
      // Its listing at the service, the new connection is on its way to the
      // assistant's lock, which the command holds.
      EXPECT_TRUE(teste::esperar([&] { return s.pedidos("GET", "/pastas").size() > listagens; }));
    }
    portao.abrir();
    // The command's reply is still the question it got on its account.
    const auto preparada = preparando.get();
    ASSERT_TRUE(preparada) << preparada.error();
    EXPECT_EQ((*preparada)["saida"]["tipo"], "confirmar");
    if (reconecta) {
      const auto conectada = nova.get();
      ASSERT_TRUE(conectada) << conectada.error();
    } else {
      EXPECT_FALSE(estado_.pendente.ler());
    }
    EXPECT_EQ(confirmar(*app_),
              shell::Resultado(std::unexpected(std::string(nada_para_confirmar))));
    EXPECT_TRUE(s.pedidos("POST", "/pastas").empty());
    if (!reconecta) {
      ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
    }
  }
}

// A key change that began before a sign-out does not undo it: neither one
// that waited for a command holding the assistant, nor one still at its own
// account request when the person signed out. It is refused, nothing is
// stored, and the next start connects nothing.
TEST_F(Conexao, TrocaDeChaveNaoDesfazASaida) {
  if (!com_cofre()) GTEST_SKIP();
  auto& s = servico();
  struct Caso {
    std::string nome;
    std::string retido;            // the request held at the gate
    teste::Roteiro resposta;       // its answer once let go
    bool por_comando;              // held by a listing that holds the assistant
    std::string feito_pela_troca;  // the key change's last request before the sign-out
  };
  const Caso casos[] = {
      {"atrás de um comando que segura o assistente", "/pacotes",
       teste::falhas::sem_meta(json::Valor::array()), true, "/pastas"},
      {"durante o próprio pedido da conta", "/eu",
       teste::falhas::sem_meta(
           json::Valor::parse(R"({"apelido":"marina_souza","permissoes":["*"]})")),
       false, "/eu"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    esquecer();
    ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
    teste::Portao portao;
    auto retida = caso.resposta;
    retida.antes = [&] { portao.esperar(); };
    s.roteirizar("GET", caso.retido, retida);
    std::future<shell::Resultado> segurando;
    if (caso.por_comando) {
      segurando = std::async(std::launch::async, [&] { return pacotes(*app_); });
      EXPECT_TRUE(portao.chegaram());
    }
    const auto antes = s.pedidos("GET", caso.feito_pela_troca).size();
    auto troca = std::async(std::launch::async, [&] {
      return conectar(*app_, ao_chegar(estado_), std::string(chave_valida));
    });
    EXPECT_TRUE(
        teste::esperar([&] { return s.pedidos("GET", caso.feito_pela_troca).size() > antes; }));
    EXPECT_EQ(desconectar(*app_), json::Valor(nullptr));
    portao.abrir();
    if (segurando.valid()) {
      EXPECT_TRUE(segurando.get());
    }
    EXPECT_EQ(troca.get(), shell::Resultado(std::unexpected(std::string(conexao_mudou))));
    EXPECT_EQ(estado()["conectado"], false);
    EXPECT_EQ(guardadas(), 0u);
    soltar();
    EXPECT_FALSE(rodar([&] { return restaurar_conexao(*app_, false); }));
    EXPECT_EQ(estado()["conectado"], false);
  }
}

// The page's cancel of a key test (its visit of the connect screen ended)
// refuses every key test asked for before it and not yet connected: those at
// the service, and the one still waiting in line for a thread behind them,
// which asks the service nothing. None connects or stores; the access in use
// stays, stored. A cancel while no key test is at work does not refuse the
// next one, and a later cancel counts as the first did.
TEST_F(Conexao, CancelarOTesteDaChave) {
  if (!com_cofre()) GTEST_SKIP();
  auto& s = servico();
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  // Another account's key, which the service takes.
  s.definir_chave("qvk_nova");
  const auto outra = teste::falhas::sem_meta(
      json::Valor::parse(R"({"apelido":"outra_conta","chave":"Nova","permissoes":["*"]})"));
  teste::Portao portao;
  for (std::size_t i = 0; i < limite_da_reserva; ++i) {
    auto retida = outra;
    retida.antes = [&] { portao.esperar(); };
    s.roteirizar("GET", "/eu", retida);
  }
  const auto contas = s.pedidos("GET", "/eu").size();
  std::vector<std::future<shell::Resultado>> testes;
  for (std::size_t i = 0; i <= limite_da_reserva; ++i)
    testes.push_back(despachar("conectar", R"({"chave": "qvk_nova"})"));
  ASSERT_TRUE(portao.chegaram(limite_da_reserva));
  auto cancelado = despachar("cancelar_chave");
  ASSERT_EQ(cancelado.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(cancelado.get(), json::Valor(nullptr));
  portao.abrir();
  for (auto& teste : testes) {
    ASSERT_EQ(teste.wait_for(30s), std::future_status::ready);
    const auto r = teste.get();
    EXPECT_EQ(r ? "conectou" : r.error(), teste_cancelado);
  }
  EXPECT_EQ(s.pedidos("GET", "/eu").size(), contas + limite_da_reserva);
  EXPECT_EQ(estado()["apelido"], "marina_souza");
  EXPECT_EQ(chave::ler_de(chave::conta_chave), chave_valida);

  EXPECT_EQ(despachar("cancelar_chave").get(), json::Valor(nullptr));
  s.roteirizar("GET", "/eu", outra);
  auto depois = despachar("conectar", R"({"chave": "qvk_nova"})");
  ASSERT_EQ(depois.wait_for(30s), std::future_status::ready);
  const auto conectado = depois.get();
  ASSERT_TRUE(conectado) << conectado.error();
  EXPECT_EQ(estado()["apelido"], "outra_conta");
  EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_nova");

  // The person leaves the connect screen mid-test again.
  s.definir_chave("qvk_terceira");
  auto terceira = teste::falhas::sem_meta(
      json::Valor::parse(R"({"apelido":"terceira_conta","chave":"T","permissoes":["*"]})"));
  teste::Portao outro_portao;
  terceira.antes = [&] { outro_portao.esperar(); };
  s.roteirizar("GET", "/eu", terceira);
  auto abandonada = despachar("conectar", R"({"chave": "qvk_terceira"})");
  ASSERT_TRUE(outro_portao.chegaram());
  EXPECT_EQ(despachar("cancelar_chave").get(), json::Valor(nullptr));
  outro_portao.abrir();
  ASSERT_EQ(abandonada.wait_for(30s), std::future_status::ready);
  const auto r = abandonada.get();
  EXPECT_EQ(r ? "conectou" : r.error(), teste_cancelado);
  EXPECT_EQ(estado()["apelido"], "outra_conta");
  EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_nova");
}

// No store on the bus: `conectar` keeps the new connection for this run and
// says so; `desconectar` signs out, since nothing can have been stored.
TEST_F(Conexao, SemCofreConectarFicaEDesconectarSai) {
  if (com_cofre()) GTEST_SKIP();
  servico();
  const auto conectado = conectar(*app_, ao_chegar(estado_), std::string(chave_valida));
  ASSERT_FALSE(conectado);
  EXPECT_THAT(conectado.error(), StartsWith(std::string(chave::texto_indisponivel)));
  EXPECT_EQ(estado()["conectado"], true);
  EXPECT_EQ(estado()["apelido"], "marina_souza");

  estado_.pendente.gravar(Pendente::Escrita{assistente::Escrita::CriarPasta{"Leituras"}});
  EXPECT_EQ(desconectar(*app_), json::Valor(nullptr));
  EXPECT_EQ(estado()["conectado"], false);
  EXPECT_FALSE(estado_.pendente.ler());
  EXPECT_FALSE(estado_.assistente.travar()->has_value());
  // A store that runs later may hold what it held before: the sign-out waits for it.
  EXPECT_TRUE(fs::exists(chave::marca_de_saida()));
}

// A connection of this process to the session bus besides the one that the
// store's client shares.
shell::Objeto<GDBusConnection> conexao_propria() {
  GError* erro = nullptr;
  const shell::Texto endereco(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &erro));
  const shell::Erro sem_endereco(std::exchange(erro, nullptr));
  shell::Objeto<GDBusConnection> conexao(g_dbus_connection_new_for_address_sync(
      endereco.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &erro));
  const shell::Erro falha(erro);
  EXPECT_TRUE(conexao) << (falha ? falha->message : "sem endereço do barramento");
  return conexao;
}

// A Secret Service that is on the bus but fails every call: its name is owned
// by a connection of this process that serves nothing under it.
class CofreQuebrado {
 public:
  CofreQuebrado() : conexao_(conexao_propria()) {
    if (!conexao_) return;
    constexpr guint nao_esperar = 4;  // DBUS_NAME_FLAG_DO_NOT_QUEUE
    const shell::Variante resposta(g_dbus_connection_call_sync(
        conexao_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", nao_esperar),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    guint32 codigo = 0;
    if (resposta) g_variant_get(resposta.get(), "(u)", &codigo);
    EXPECT_EQ(codigo, 1u);  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
  }
  CofreQuebrado(const CofreQuebrado&) = delete;
  CofreQuebrado& operator=(const CofreQuebrado&) = delete;
  ~CofreQuebrado() {
    if (conexao_) g_dbus_connection_close_sync(conexao_.get(), nullptr, nullptr);
  }

 private:
  shell::Objeto<GDBusConnection> conexao_;
};

// A store that is there but fails: the sign-out is refused and changes nothing,
// since an entry it may hold would connect again at the next start.
TEST_F(Conexao, CofrePresenteQueFalhaRecusaADesconexao) {
  if (com_cofre()) GTEST_SKIP();
  servico();
  (void)conectar(*app_, ao_chegar(estado_),
                 std::string(chave_valida));  // connected; the key is not stored
  ASSERT_EQ(estado()["conectado"], true);
  const CofreQuebrado quebrado;
  estado_.pendente.gravar(Pendente::Escrita{assistente::Escrita::CriarPasta{"Leituras"}});
  const auto desconectado = desconectar(*app_);
  ASSERT_FALSE(desconectado);
  EXPECT_THAT(desconectado.error(), StartsWith(std::string(chave::texto_indisponivel)));
  EXPECT_EQ(estado()["apelido"], "marina_souza");
  EXPECT_TRUE(estado_.pendente.ler());
  EXPECT_TRUE(estado_.assistente.travar()->has_value());
  // Nor does the next start sign out.
  EXPECT_FALSE(fs::exists(chave::marca_de_saida()));
}

// ---- A sign-out that the store cannot carry out at once ------------------------------

// A locked collection keeps its entries (the store deletes nothing and says
// nothing), a store that is not running deletes nothing: the sign-out still
// holds at the next start, the store running and unlocked by then. A key
// alone is kept as surely as a key beside a sign-in.
TEST_F(Conexao, SaidaValeNaProximaPartidaQualquerQueEstivesseOCofre) {
  if (!com_cofre()) GTEST_SKIP();
  servico();
  const std::tuple<std::string, void (*)(), bool> casos[] = {
      {"cofre trancado", trancar_cofre, true},
      {"cofre parado", parar_cofre, true},
      {"só a chave, cofre trancado", trancar_cofre, false}};
  for (const auto& [nome, na_saida, com_sessao] : casos) {
    SCOPED_TRACE(nome);
    esquecer();
    ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
    if (com_sessao) {
      ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, oauth::Sessao{"cli", "renova-1"}.json()));
    }
    na_saida();
    EXPECT_EQ(desconectar(*app_), json::Valor(nullptr));
    EXPECT_EQ(estado()["conectado"], false);
    EXPECT_TRUE(fs::exists(chave::marca_de_saida()));

    reabrir_cofre();
    soltar();
    EXPECT_FALSE(rodar([&] { return restaurar_conexao(*app_, false); }));
    EXPECT_EQ(estado()["conectado"], false);
    EXPECT_EQ(guardadas(), 0u);
    EXPECT_FALSE(fs::exists(chave::marca_de_saida()));
  }
}

// A key connected after such a sign-out, before any new start, is the one the
// next start connects with: storing it finished the sign-out first, so the
// start has nothing left to delete.
TEST_F(Conexao, ChaveConectadaDepoisDaSaidaFicaParaAProximaPartida) {
  if (!com_cofre()) GTEST_SKIP();
  servico();
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_antiga"));
  ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, oauth::Sessao{"cli", "renova-1"}.json()));
  trancar_cofre();
  ASSERT_EQ(desconectar(*app_), json::Valor(nullptr));
  reabrir_cofre();
  const auto conectado = conectar(*app_, ao_chegar(estado_), std::string(chave_valida));
  ASSERT_TRUE(conectado) << conectado.error();
  EXPECT_EQ(guardadas(), 1u);

  soltar();
  EXPECT_TRUE(rodar([&] { return restaurar_conexao(*app_, false); }));
  EXPECT_EQ(estado()["apelido"], "marina_souza");
  EXPECT_EQ(chave::ler_de(chave::conta_chave), chave_valida);
}

// Counts the calls of one method that cross the session bus, whoever sends
// them: a connection of its own made a monitor of the bus, which only listens.
class VigiaDoBarramento {
 public:
  VigiaDoBarramento(std::string interface, std::string metodo)
      : interface_(std::move(interface)), metodo_(std::move(metodo)), conexao_(conexao_propria()) {
    if (!conexao_) return;
    g_dbus_connection_set_exit_on_close(conexao_.get(), FALSE);
    filtro_ =
        g_dbus_connection_add_filter(conexao_.get(), &VigiaDoBarramento::filtrar, this, nullptr);
    const std::string regra =
        "type='method_call',interface='" + interface_ + "',member='" + metodo_ + "'";
    const char* regras[] = {regra.c_str(), nullptr};
    GError* bruto = nullptr;
    const shell::Variante resposta(g_dbus_connection_call_sync(
        conexao_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(^asu)", regras, 0u),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &bruto));
    const shell::Erro erro(bruto);
    EXPECT_TRUE(resposta) << (erro ? erro->message : "");
  }
  VigiaDoBarramento(const VigiaDoBarramento&) = delete;
  VigiaDoBarramento& operator=(const VigiaDoBarramento&) = delete;
  ~VigiaDoBarramento() {
    if (!conexao_) return;
    g_dbus_connection_remove_filter(conexao_.get(), filtro_);
    g_dbus_connection_close_sync(conexao_.get(), nullptr, nullptr);
  }

  unsigned vistas() const { return vistas_; }

 private:
  // On the connection's own thread. A call that reaches a monitor is a copy of
  // another's: dropped here, so that nothing answers it (a monitor that sends
  // anything is put off the bus).
  static GDBusMessage* filtrar(GDBusConnection*, GDBusMessage* mensagem, gboolean chegando,
                               gpointer dados) {
    auto& v = *static_cast<VigiaDoBarramento*>(dados);
    if (!chegando || g_dbus_message_get_message_type(mensagem) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
      return mensagem;
    if (g_strcmp0(g_dbus_message_get_interface(mensagem), v.interface_.c_str()) == 0 &&
        g_strcmp0(g_dbus_message_get_member(mensagem), v.metodo_.c_str()) == 0)
      ++v.vistas_;
    g_object_unref(mensagem);
    return nullptr;
  }

  const std::string interface_, metodo_;
  std::atomic<unsigned> vistas_ = 0;
  shell::Objeto<GDBusConnection> conexao_;
  guint filtro_ = 0;
};

// While a sign-out is pending nothing stored is read, however readable the
// store is; finishing it asks a locked store to unlock the entries, which here
// no one does (no prompt can show), so it stays pending.
TEST_F(Conexao, SaidaPendenteNadaLeEPedeQueOCofreDestranque) {
  if (!com_cofre()) GTEST_SKIP();
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_antiga"));
  ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, oauth::Sessao{"cli", "renova-1"}.json()));
  ASSERT_EQ(chave::ler_de(chave::conta_chave), "qvk_antiga");
  const auto marca = chave::marca_de_saida();
  fs::create_directories(marca.parent_path());
  std::ofstream{marca};
  EXPECT_EQ(chave::ler_de(chave::conta_chave), std::nullopt);
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
  EXPECT_EQ(chave::ler_sessao(), std::nullopt);

  trancar_cofre();
  const VigiaDoBarramento destrancar("org.freedesktop.Secret.Service", "Unlock");
  EXPECT_EQ(chave::concluir_saida(), std::unexpected(std::string(chave::texto_nao_apagou) +
                                                     std::string(chave::texto_trancado)));
  EXPECT_TRUE(teste::esperar([&] { return destrancar.vistas() > 0; }, 5s))
      << "o cofre trancado não recebeu pedido para destrancar";
  EXPECT_TRUE(fs::exists(marca));
  EXPECT_EQ(guardadas(), 2u);
}

// A connection attempt that waited does not replace one made meanwhile.
TEST_F(Conexao, GeracaoProtegeAConexaoFeitaNoMeioTempo) {
  if (!com_cofre()) GTEST_SKIP();
  servico();
  auto& outro = servico(opcoes({"*"}, "outra_conta"));
  const Desde geracao{estado_.geracao_conexao.ler().atual};
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  const auto atrasada = api::ApiQuorvel::com_base(outro.base(), std::string(chave_valida));
  EXPECT_FALSE(conectar_api(*app_, atrasada, geracao));
  EXPECT_EQ(estado()["apelido"], "marina_souza");
  // The same attempt with the current generation goes in.
  EXPECT_TRUE(conectar_api(*app_, atrasada, Desde{estado_.geracao_conexao.ler().atual}));
  EXPECT_EQ(estado()["apelido"], "outra_conta");
}

// ---- The start-up credential task ---------------------------------------------------

TEST_F(Conexao, TarefaDeCredenciais) {
  if (!com_cofre()) GTEST_SKIP();
  auto& servico = this->servico();
  // The site's token endpoint on the same host: a stored renewal token
  // "renova-1" gets a fresh one and the service's credential.
  std::atomic<int> renovacoes = 0;
  servico.servidor().tratar(
      "POST", "/oauth/token",
      [&](const teste::PedidoRecebido& pedido, httplib::Response& resposta) {
        ++renovacoes;
        if (pedido.corpo.find("refresh_token=renova-1") == std::string::npos) {
          resposta.status = 400;
          resposta.set_content(R"({"error":"invalid_grant"})", "application/json");
          return;
        }
        resposta.set_content(R"({"access_token":"qvk_teste","refresh_token":"renova-2"})",
                             "application/json");
      });
  ouvir("mudou", {"estado-mudou"}, "e.event");

  struct Caso {
    std::string nome;
    std::optional<std::string> chave;
    std::optional<oauth::Sessao> sessao;
    bool alternar;
    bool conecta;
    int renovacoes;
  };
  const Caso casos[] = {
      {"nada guardado", {}, {}, false, false, 0},
      {"chave válida", std::string(chave_valida), {}, false, true, 0},
      {"chave válida com --toggle", std::string(chave_valida), {}, true, true, 0},
      // A refused key ends it: the stored sign-in is not tried.
      {"chave recusada e sessão válida", "qvk_vencida", oauth::Sessao{"cli", "renova-1"}, false,
       false, 0},
      {"só a sessão", {}, oauth::Sessao{"cli", "renova-1"}, false, true, 1},
      {"sessão recusada pelo site", {}, oauth::Sessao{"cli", "renova-9"}, false, false, 1},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    esquecer();
    esconder_janela(*app_);
    ASSERT_TRUE(teste::esperar([] { return !visivel(); }));
    renovacoes = 0;
    pagina("window.mudou = []; return null;");
    if (caso.chave) {
      ASSERT_TRUE(chave::guardar_em(chave::conta_chave, *caso.chave));
    }
    if (caso.sessao) {
      ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, caso.sessao->json()));
    }

    auto tarefa =
        std::async(std::launch::async, [&] { return restaurar_conexao(*app_, caso.alternar); });
    ASSERT_TRUE(teste::esperar([&] { return tarefa.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(tarefa.get(), caso.conecta);
    EXPECT_EQ(estado()["conectado"], caso.conecta);
    EXPECT_EQ(renovacoes, caso.renovacoes);
    ASSERT_TRUE(teste::esperar([] { return pagina("return window.mudou.length") == 1; }));
    const bool mostra = !caso.conecta || caso.alternar;
    if (mostra) {
      EXPECT_TRUE(teste::esperar(visivel));
    } else {
      teste::girar(300ms);
      EXPECT_FALSE(visivel());
    }
  }
  // The renewed sign-in was stored; a stored refused one stays as it was.
  EXPECT_EQ(chave::ler_sessao(), (oauth::Sessao{"cli", "renova-9"}));
  esquecer();
  ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, oauth::Sessao{"cli", "renova-1"}.json()));
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, ""));
  auto tarefa = std::async(std::launch::async, [&] { return restaurar_conexao(*app_, false); });
  ASSERT_TRUE(teste::esperar([&] { return tarefa.wait_for(0s) == std::future_status::ready; }));
  EXPECT_TRUE(tarefa.get());
  EXPECT_EQ(chave::ler_sessao(), (oauth::Sessao{"cli", "renova-2"}));
}

// A key connected by the page while the task renews the stored sign-in: the
// renewed sign-in is not stored (storing it would delete the key), the task
// does not connect, and the next start finds the key. Whether the page comes
// during the task's own renewal, or during the renewal that the sign-in's
// holder makes when the service refuses the token just given.
TEST_F(Conexao, TarefaNaoGuardaSobreUmaConexaoFeitaNoMeioTempo) {
  if (!com_cofre()) GTEST_SKIP();
  auto& servico = this->servico();
  const auto token = [](std::string acesso, std::string renovacao) {
    return R"({"access_token":")" + acesso + R"(","refresh_token":")" + renovacao + R"("})";
  };
  const std::pair<std::string, int> casos[] = {{"renovação da tarefa", 0},
                                               {"renovação do titular", 1}};
  for (const auto& [nome, antes] : casos) {
    SCOPED_TRACE(nome);
    esquecer();
    servico.servidor().limpar_roteiros();
    teste::Portao renovacao;
    // The service takes "qvk_teste" only.
    if (antes == 1)
      servico.servidor().roteirizar("POST", "/oauth/token",
                                    {.corpo = token("qvk_recusada", "renova-2")});
    servico.servidor().roteirizar(
        "POST", "/oauth/token",
        {.corpo = token("qvk_teste", "renova-3"), .antes = [&] { renovacao.esperar(); }});
    ASSERT_TRUE(chave::guardar_em(chave::conta_sessao, oauth::Sessao{"cli", "renova-1"}.json()));
    auto tarefa = std::async(std::launch::async, [&] { return restaurar_conexao(*app_, false); });
    ASSERT_TRUE(renovacao.chegaram());
    ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
    renovacao.abrir();
    ASSERT_TRUE(teste::esperar([&] { return tarefa.wait_for(0s) == std::future_status::ready; }));
    EXPECT_FALSE(tarefa.get());
    EXPECT_EQ(chave::ler_de(chave::conta_chave), chave_valida);
    EXPECT_EQ(chave::ler_sessao(), std::nullopt);
    EXPECT_EQ(estado()["conectado"], true);
  }
}

// ---- Through the page and the dispatcher ---------------------------------------------

TEST_F(Conexao, ComandosPelaPagina) {
  if (!com_cofre()) GTEST_SKIP();
  servico();
  const auto chamar = [](const std::string& nome, const std::string& args) {
    return pagina("try { return {ok: await shell.invoke(" + json::texto(nome) + ", " + args +
                  ")}; } catch (e) { return {erro: e}; }");
  };
  EXPECT_EQ(chamar("Estado_app", "{}"), json::Valor({{"erro", "Command Estado_app not found"}}));
  EXPECT_EQ(chamar("conectar", "{}"),
            json::Valor({{"erro",
                          "invalid args `chave` for command `conectar`: command conectar missing "
                          "required key chave"}}));
  EXPECT_EQ(chamar("definir_modo", R"({"manual": "sim"})")["erro"],
            "invalid args `manual` for command `definir_modo`: invalid type: string \"sim\", "
            "expected a boolean");
  EXPECT_FALSE(estado_.manual.ler());
  EXPECT_EQ(chamar("definir_modo", R"({"manual": true})"), json::Valor({{"ok", nullptr}}));
  EXPECT_TRUE(estado_.manual.ler());
  EXPECT_EQ(chamar("abrir", R"j({"url": "javascript:alert(1)"})j"),
            json::Valor({{"erro", "Endereço recusado (só http e https)."}}));
  const auto conectado = chamar("conectar", R"({"chave": "qvk_teste"})");
  EXPECT_EQ(conectado, json::Valor({{"ok", estado()}}));
  EXPECT_EQ(chamar("estado_app", "{}"), conectado);
  EXPECT_EQ(chamar("desconectar", "{}"), json::Valor({{"ok", nullptr}}));
  EXPECT_EQ(chamar("estado_app", "{}")["ok"]["conectado"], false);
  definir_modo(estado_, false);
}

// `abrir` hands the browser the checked address as the reader writes it, through
// the desktop's handler for web addresses (here a script that notes what it got),
// and neither an application image's library path nor the variables of an
// image that started the program reach the browser.
TEST_F(Conexao, AbrirPeloManipuladorDoDesktop) {
  if (!com_cofre()) GTEST_SKIP();
  const fs::path saida = fs::path(g_getenv("XDG_DATA_HOME")) / "aberto.txt";
  navegador_de_teste(
      "printf '%s\\n' \"$1\" \"${LD_LIBRARY_PATH-nenhum}\" "
      "\"${APPIMAGE-}${APPDIR-}${ARGV0-}${OWD-}\" > '" +
      saida.string() + ".tmp' && mv '" + saida.string() + ".tmp' '" + saida.string() + "'");

  const auto aberto = [&](const std::string& url) -> std::string {
    fs::remove(saida);
    const auto r = abrir(*app_, url);
    if (!r) return "erro: " + r.error();
    if (!teste::esperar([&] { return fs::exists(saida); })) return "nada aberto";
    std::ifstream arquivo(saida);
    return std::string(std::istreambuf_iterator<char>(arquivo), {});
  };
  g_setenv("LD_LIBRARY_PATH", "/imagem/usr/lib", TRUE);
  for (const char* nome : {"APPIMAGE", "APPDIR", "ARGV0", "OWD"}) g_setenv(nome, "/outra", TRUE);
  ASSERT_EQ(atualizar::tomar_imagem(), std::nullopt);
  EXPECT_EQ(aberto("HTTPS://Exemplo.com/a b?q=1#parte"),
            "https://exemplo.com/a%20b?q=1#parte\n/imagem/usr/lib\n\n");
  estado_.imagem = "/tmp/Quorvel.AppImage";
  EXPECT_EQ(aberto("http://exemplo.com"), "http://exemplo.com/\nnenhum\n\n");
  estado_.imagem.reset();
  g_unsetenv("LD_LIBRARY_PATH");
  for (const auto* recusado :
       {"ftp://exemplo.com/", "exemplo.com", "javascript:alert(1)", "https://"})
    EXPECT_EQ(aberto(recusado), "erro: Endereço recusado (só http e https).") << recusado;
}

TEST_F(Conexao, CopiarPoeNaAreaDeTransferencia) {
  if (!com_cofre()) GTEST_SKIP();
  EXPECT_EQ(pagina(R"(return await shell.invoke("copiar", {texto: "olá, área"});)"), nullptr);
  auto* area = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  std::string lido;
  ASSERT_TRUE(teste::esperar([&] {
    shell::Texto texto(gtk_clipboard_wait_for_text(area));
    lido = texto ? texto.get() : "";
    return lido == "olá, área";
  })) << lido;
}

// `estado_app` does not wait for a command that holds the assistant.
TEST_F(Conexao, EstadoAppRespondeComOAssistenteOcupado) {
  if (!com_cofre()) GTEST_SKIP();
  auto& servico = this->servico();
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), std::string(chave_valida)));
  // A slow reply, and an assistant command that stays on it until let go.
  servico.atrasar(1s);
  std::latch segurando(1);
  std::promise<void> soltar;
  auto ocupado = std::async(std::launch::async, [&] {
    auto assistente = estado_.assistente.travar();
    segurando.count_down();
    auto pastas = api::pastas((*assistente)->api);
    soltar.get_future().wait();
    return pastas.has_value();
  });
  segurando.wait();
  EXPECT_EQ(pagina(R"(return (await shell.invoke("estado_app", {})).apelido;)"), "marina_souza");
  soltar.set_value();
  ASSERT_TRUE(teste::esperar([&] { return ocupado.wait_for(0s) == std::future_status::ready; }));
  EXPECT_TRUE(ocupado.get());
}

}  // namespace
}  // namespace quorvel::desktop
