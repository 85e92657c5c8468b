// The browser sign-in against the service stand-in with the site's sign-in on
// the same host, and a "browser" of plain sockets that follows the
// authorization address as a browser does. Run by cofre_teste.sh: in mode
// "cofre" a real gnome-keyring serves the store, in mode "sem-cofre" the
// session bus has none.
#include "core/api/favoritos.hpp"
#include "core/oauth/tokens.hpp"
#include "desktop/chave.hpp"
#include "desktop/conexao.hpp"
#include "desktop/dados.hpp"
#include "desktop/estado.hpp"
#include "desktop/imediatos.hpp"
#include "desktop/janela.hpp"
#include "desktop/site.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/servico_falso.hpp"
#include "tests/apoio/site_oauth.hpp"
#include "tests/apoio/soquete.hpp"
#include "tests/desktop/com_cofre.hpp"

#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <thread>

namespace quorvel::desktop {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
namespace fs = std::filesystem;

constexpr std::string_view recusada =
    "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.";

// One query parameter of an address, percent-decoded.
std::string parametro(const std::string& endereco, const std::string& nome) {
  httplib::Params pares;
  httplib::detail::parse_query_text(endereco.substr(endereco.find('?') + 1), pares);
  auto it = pares.find(nome);
  return it == pares.end() ? std::string() : it->second;
}

std::uint16_t porta_de(const std::string& endereco) {
  const auto depois = endereco.substr(endereco.find("://") + 3);
  return static_cast<std::uint16_t>(std::stoi(depois.substr(depois.find(':') + 1)));
}

// GET `alvo` on 127.0.0.1:`porta`; everything answered until the close.
std::string get(std::uint16_t porta, const std::string& alvo) {
  auto fd = teste::conectar(porta);
  if (!fd) return "sem conexão";
  const auto pedido = "GET " + alvo + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd.get(), pedido.data(), pedido.size(), MSG_NOSIGNAL);
  return teste::ler_tudo(fd);
}

// What a browser does with the authorization address when the person
// approves: asks the site, then follows its redirect to the listener.
std::string seguir(const std::string& endereco) {
  const auto depois = endereco.substr(endereco.find("://") + 3);
  const auto site = get(porta_de(endereco), depois.substr(depois.find('/')));
  const auto local = site.find("Location: ");
  if (local == std::string::npos) return "o site não redirecionou: " + site;
  const auto volta = site.substr(local + 10, site.find("\r\n", local) - local - 10);
  const auto alvo = volta.substr(volta.find("://") + 3);
  return get(porta_de(volta), alvo.substr(alvo.find('/')));
}

class Site : public ComCofre {
 protected:
  void SetUp() override {
    ComCofre::SetUp();
    if (IsSkipped()) return;
    estado_.api_base = servico.base();
    // Each address the desktop's handler is given, one a line.
    abertos = fs::path(g_getenv("XDG_DATA_HOME")) / "abertos.txt";
    navegador_de_teste("printf '%s\\n' \"$1\" >> '" + abertos.string() + "'");
    site.ao_emitir([this](const std::string& acesso) {
      {
        std::lock_guard l(trava);
        emitidos.push_back(acesso);
      }
      if (aceitar) servico.definir_chave(acesso);
      if (ao_emitir) ao_emitir();
    });
  }
  void TearDown() override {
    for (auto& b : navegadores) b.wait();
    ComCofre::TearDown();
  }

  // A browser in which the person approves at once.
  Navegador aprova() {
    return {.abrir = [this](const std::string& endereco) -> std::expected<void, std::string> {
              enderecos.push_back(endereco);
              navegadores.push_back(std::async(std::launch::async, [this, endereco] {
                auto pagina = seguir(endereco);
                std::lock_guard l(trava);
                paginas.push_back(pagina);
              }));
              return {};
            },
            .limite = 60s};
  }
  // A browser that opens the address and leaves it there.
  Navegador espera(std::chrono::milliseconds limite = 60s) {
    return {.abrir = [this](const std::string& endereco) -> std::expected<void, std::string> {
              std::lock_guard l(trava);
              enderecos.push_back(endereco);
              return {};
            },
            .limite = limite};
  }
  // The last address a browser was given: a stand-in's, else the person's
  // browser's (`abertos`).
  std::string ultimo_endereco() {
    {
      std::lock_guard l(trava);
      if (!enderecos.empty()) return enderecos.back();
    }
    std::ifstream arquivo(abertos);
    std::string linha, ultima;
    while (std::getline(arquivo, linha))
      if (!linha.empty()) ultima = linha;
    return ultima;
  }
  void esquecer_enderecos() {
    {
      std::lock_guard l(trava);
      enderecos.clear();
    }
    fs::remove(abertos);
  }

  std::size_t pedidos_a(std::string_view caminho, std::string_view trecho = "") {
    std::size_t n = 0;
    for (const auto& p : servico.servidor().pedidos())
      if (p.caminho == caminho && p.corpo.find(trecho) != std::string::npos) ++n;
    return n;
  }

  // A sign-in that succeeds; the client of the connection it made.
  std::optional<api::ApiQuorvel> entrar() {
    auto feito = rodar([&] { return entrar_site(*app_, ao_chegar(estado_), aprova()); });
    EXPECT_TRUE(feito) << feito.error();
    auto assistente = estado_.assistente.travar();
    if (!feito || !*assistente) return std::nullopt;
    return (*assistente)->api;
  }

  teste::ServicoFalso servico{{.semente = false}};
  teste::SiteOauth site{servico.servidor()};
  // Where the person's browser (the desktop's handler for web addresses, a
  // script here) notes each address it opens.
  fs::path abertos;
  std::mutex trava;
  std::vector<std::string> emitidos, enderecos, paginas;
  std::vector<std::future<void>> navegadores;
  std::atomic<bool> aceitar = true;
  std::function<void()> ao_emitir;
};

// ---- Signing in ----------------------------------------------------------------------

TEST_F(Site, PrimeiraEntradaRegistraEGuardaASegundaUsaOIdGuardado) {
  if (!com_cofre()) GTEST_SKIP();
  ouvir("mudou", {"estado-mudou"}, "e.event");
  ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_antiga"));
  // A cancel while no sign-in runs is not kept for the sign-in that follows.
  (void)cancelar_entrada(*app_);
  esconder_janela(*app_);
  ASSERT_TRUE(teste::esperar([] { return !visivel(); }));

  auto feito = rodar([&] { return entrar_site(*app_, ao_chegar(estado_), aprova()); });
  ASSERT_TRUE(feito) << feito.error();
  // The reply is the state at the sign-in's end. The window it shows may start
  // the engine meanwhile, so the engine's part can have moved on since.
  const auto sem_motor = [](json::Valor estado) {
    estado.erase("ia");
    estado.erase("erro_ia");
    return estado;
  };
  EXPECT_EQ(sem_motor(*feito), sem_motor(json::escrever(ler_estado_app(estado_))));
  EXPECT_EQ((*feito)["conectado"], true);
  EXPECT_TRUE(teste::esperar(visivel));
  EXPECT_FALSE(estado_.entrando_site.ler());
  // The page hears of it, also one reloaded meanwhile that gets no reply.
  EXPECT_TRUE(teste::esperar([] { return pagina("return window.mudou.length") == 1; }));
  EXPECT_EQ(pedidos_a("/oauth/register"), 1u);
  EXPECT_EQ(parametro(ultimo_endereco(), "client_id"), "cliente-1");
  const auto primeira = chave::ler_sessao();
  ASSERT_TRUE(primeira);
  EXPECT_EQ(primeira->client_id, "cliente-1");
  EXPECT_EQ(site.renovacoes_validas(), std::set{primeira->refresh_token});
  EXPECT_EQ(chave::ler_de(chave::conta_chave), std::nullopt);
  ASSERT_TRUE(teste::esperar([&] {
    std::lock_guard l(trava);
    return paginas.size() == 1;
  }));
  EXPECT_THAT(paginas[0], HasSubstr("Pronto! Pode fechar esta aba e voltar ao Quorvel."));
  EXPECT_EQ(ultimo_endereco().find(primeira->refresh_token), std::string::npos);

  // The stored client id serves again; its renewal token goes nowhere.
  feito = rodar([&] { return entrar_site(*app_, ao_chegar(estado_), aprova()); });
  ASSERT_TRUE(feito) << feito.error();
  EXPECT_EQ(pedidos_a("/oauth/register"), 1u);
  EXPECT_EQ(parametro(ultimo_endereco(), "client_id"), "cliente-1");
  EXPECT_EQ(pedidos_a("/oauth/token", primeira->refresh_token), 0u);
  const auto segunda = chave::ler_sessao();
  ASSERT_TRUE(segunda);
  EXPECT_EQ(segunda->client_id, "cliente-1");
  EXPECT_NE(segunda->refresh_token, primeira->refresh_token);
  // Once for each.
  EXPECT_TRUE(teste::esperar([] { return pagina("return window.mudou.length >= 2") == true; }));
  teste::girar(200ms);
  EXPECT_EQ(pagina("return window.mudou.length"), 2);
}

// Cancel during the browser wait: "Cancelado.", the listener closed, the flag
// clear; the registration of that attempt is not remembered.
TEST_F(Site, CancelarDuranteAEsperaDoNavegador) {
  if (!com_cofre()) GTEST_SKIP();
  auto entrada = std::async(std::launch::async,
                            [&] { return entrar_site(*app_, ao_chegar(estado_), espera()); });
  ASSERT_TRUE(teste::esperar([&] { return !ultimo_endereco().empty(); }));
  (void)cancelar_entrada(*app_);
  ASSERT_TRUE(teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; }));
  auto feito = entrada.get();
  ASSERT_FALSE(feito);
  EXPECT_EQ(feito.error(), "Cancelado.");
  EXPECT_FALSE(estado_.entrando_site.ler());
  EXPECT_FALSE(teste::conectar(porta_de(parametro(ultimo_endereco(), "redirect_uri"))));
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
  EXPECT_EQ(ler_estado_app(estado_).apelido, std::nullopt);

  ASSERT_TRUE(entrar());
  EXPECT_EQ(pedidos_a("/oauth/register"), 2u);
  EXPECT_EQ(chave::ler_sessao()->client_id, "cliente-2");
}

// A cancel at each step before the browser's answer is read: while the
// sign-in waits in line for a thread (those kept for the connection all held
// by key tests at a service that does not answer yet), while it registers the
// client at the site, while the browser is being opened, and while the code
// the browser brought is exchanged. The person's cancel, the one a sign-out
// sends, or the page's on leaving the screen for a key connected meanwhile:
// the sign-in ends "Cancelado." and opens no browser when the cancel came
// before the browser's turn; an approval in the tab it opened reaches no
// listener; nothing is connected or stored by it, and the key stays connected
// and stored. A cancel during a request to the site ends the sign-in at once,
// whatever the site then answers, a failure too, or if it answers at all.
// (The wait opening after a cancel is not held on its own: nothing outside
// the program stands between the browser's return and the wait, and a cancel
// during the browser's turn already comes before the wait opens.)
TEST_F(Site, CancelarAntesDaRespostaDoNavegador) {
  if (!com_cofre()) GTEST_SKIP();
  enum class Trecho { fila, registro, navegador, troca };
  enum class Quem { pessoa, saida, chave };
  // What the site does once the cancel came: its answer, a failure, or
  // nothing until the sign-in has ended.
  enum class Site { responde, falha, muda };
  struct Caso {
    Trecho trecho;
    Quem quem;
    Site depois = Site::responde;
  };
  std::vector<Caso> casos;
  for (const auto trecho : {Trecho::fila, Trecho::registro, Trecho::navegador, Trecho::troca})
    for (const auto quem : {Quem::pessoa, Quem::saida, Quem::chave})
      casos.push_back({trecho, quem});
  for (const auto trecho : {Trecho::registro, Trecho::troca})
    for (const auto depois : {Site::falha, Site::muda})
      casos.push_back({trecho, Quem::pessoa, depois});
  const auto falha_do_site = [](teste::Portao& portao) {
    return teste::Roteiro{.status = 500,
                          .corpo = R"({"error":"server_error"})",
                          .antes = [&portao] { portao.esperar(); }};
  };

  for (const auto& [trecho, quem, depois] : casos) {
    SCOPED_TRACE(std::string(trecho == Trecho::fila        ? "na fila"
                             : trecho == Trecho::registro  ? "no registro"
                             : trecho == Trecho::navegador ? "ao abrir o navegador"
                                                           : "na troca do código") +
                 (quem == Quem::pessoa  ? ", cancelar"
                  : quem == Quem::saida ? ", sair"
                                        : ", chave conectada e cancelar") +
                 (depois == Site::falha  ? ", o site falha"
                  : depois == Site::muda ? ", o site não responde"
                                         : ""));
    esquecer();
    servico.servidor().limpar_roteiros();
    ao_emitir = nullptr;
    esquecer_enderecos();
    teste::Portao portao;
    std::size_t retidos = 1;
    if (trecho == Trecho::fila) {
      // Key tests at a service that answers them, refused, once let go.
      retidos = limite_da_reserva;
      for (std::size_t i = 0; i < retidos; ++i)
        servico.roteirizar(
            "GET", "/eu", {.status = 401, .corpo = R"({"message":"chave inválida"})", .antes = [&] {
                             portao.esperar();
                           }});
    }
    if (trecho == Trecho::registro && depois == Site::falha)
      servico.servidor().roteirizar("POST", "/oauth/register", falha_do_site(portao));
    if (trecho == Trecho::registro && depois != Site::falha) {
      // A client the site knows, should the browser be opened after all.
      const auto id = oauth::registrar(site.raiz());
      ASSERT_TRUE(id);
      servico.servidor().roteirizar("POST", "/oauth/register",
                                    {.status = 201,
                                     .corpo = json::Valor{{"client_id", *id}}.dump(),
                                     .antes = [&] { portao.esperar(); }});
    }
    if (trecho == Trecho::troca && depois == Site::falha)
      servico.servidor().roteirizar("POST", "/oauth/token", falha_do_site(portao));
    if (trecho == Trecho::troca && depois != Site::falha) ao_emitir = [&] { portao.esperar(); };
    servico.servidor().limpar_pedidos();
    std::vector<std::future<shell::Resultado>> testes;
    std::future<shell::Resultado> entrada;
    if (trecho == Trecho::fila) {
      // Through the dispatcher, as the page asks, and to the person's browser.
      for (std::size_t i = 0; i < retidos; ++i)
        testes.push_back(despachar("conectar", R"({"chave": "qvk_fila"})"));
      EXPECT_TRUE(portao.chegaram(retidos));
      entrada = despachar("entrar_site");
    } else {
      // A sign-in whose cancel was lost ends by itself in a few seconds.
      auto navegador = trecho == Trecho::troca ? aprova() : espera(10s);
      if (trecho == Trecho::navegador)
        navegador.abrir = [&, anotar = navegador.abrir](const std::string& endereco) {
          auto aberto = anotar(endereco);
          portao.esperar();
          return aberto;
        };
      entrada = std::async(std::launch::async, [&, navegador] {
        return entrar_site(*app_, ao_chegar(estado_), navegador);
      });
      EXPECT_TRUE(portao.chegaram());
    }
    if (quem == Quem::saida) {
      EXPECT_TRUE(rodar([&] { return desconectar(*app_); }));
    }
    if (quem == Quem::chave) {
      servico.definir_chave("qvk_teste");
      EXPECT_TRUE(rodar([&] { return conectar(*app_, ao_chegar(estado_), "qvk_teste"); }));
    }
    if (quem != Quem::saida) (void)cancelar_entrada(*app_);
    if (depois != Site::muda) portao.abrir();

    EXPECT_TRUE(
        teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; }, 5s))
        << "o cancelamento se perdeu";
    portao.abrir();
    for (auto& teste : testes) EXPECT_FALSE(teste.get());
    // The person approves in the tab, if one was opened and not yet approved.
    const auto endereco = ultimo_endereco();
    EXPECT_EQ(endereco.empty(), trecho == Trecho::fila || trecho == Trecho::registro);
    if (!endereco.empty() && trecho != Trecho::troca) {
      EXPECT_THAT(seguir(endereco), Not(HasSubstr("Pronto!")));
    }
    if (!teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; })) {
      ADD_FAILURE() << "a entrada não terminou";
      (void)cancelar_entrada(*app_);
      EXPECT_TRUE(
          teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; }));
      continue;
    }
    const auto feito = entrada.get();
    EXPECT_EQ(feito ? "conectou" : feito.error(), "Cancelado.");
    EXPECT_FALSE(estado_.entrando_site.ler());
    EXPECT_EQ(pedidos_a("/oauth/token"), trecho == Trecho::troca ? 1u : 0u);
    EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
    if (quem == Quem::chave) {
      EXPECT_EQ(ler_estado_app(estado_).apelido, "marina_souza");
      EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_teste");
    } else {
      EXPECT_EQ(ler_estado_app(estado_).apelido, std::nullopt);
      EXPECT_EQ(guardadas(), 0u);
    }
  }
  ao_emitir = nullptr;
}

// A second sign-in while one waits is refused at once, also through the page,
// and the first goes on to its end.
TEST_F(Site, SegundaEntradaEnquantoUmaEspera) {
  if (!com_cofre()) GTEST_SKIP();
  auto primeira = std::async(std::launch::async,
                             [&] { return entrar_site(*app_, ao_chegar(estado_), espera()); });
  ASSERT_TRUE(teste::esperar([&] { return !ultimo_endereco().empty(); }));
  const auto segunda = entrar_site(*app_, ao_chegar(estado_), espera());
  ASSERT_FALSE(segunda);
  EXPECT_EQ(segunda.error(), ja_esperando);
  EXPECT_EQ(pagina(R"(try { await shell.invoke("entrar_site", {}); return "ok"; }
                      catch (e) { return e; })"),
            ja_esperando);
  EXPECT_TRUE(estado_.entrando_site.ler());

  EXPECT_THAT(seguir(ultimo_endereco()), HasSubstr("Pronto!"));
  ASSERT_TRUE(teste::esperar([&] { return primeira.wait_for(0s) == std::future_status::ready; }));
  auto feito = primeira.get();
  ASSERT_TRUE(feito) << feito.error();
  EXPECT_FALSE(estado_.entrando_site.ler());
  EXPECT_EQ(pedidos_a("/oauth/register"), 1u);
}

// Every failure before the store ends the run with its text, stores nothing,
// leaves the connection as it was and clears the flag.
TEST_F(Site, FalhasAntesDeGuardar) {
  if (!com_cofre()) GTEST_SKIP();
  struct Caso {
    std::string nome;
    std::function<void()> preparar;
    Navegador navegador;
    std::string texto;
  };
  const Caso casos[] = {
      {"registro recusado",
       [&] {
         servico.servidor().roteirizar(
             "POST", "/oauth/register",
             {.status = 400, .corpo = R"({"error_description":"Registro fechado."})"});
       },
       aprova(), "Registro fechado."},
      {"site fora do ar", [&] { estado_.api_base = "http://127.0.0.1:1/api/v1"; }, aprova(),
       "sem conexão com o site: "},
      {"navegador não abre",
       [] {},
       {.abrir = [](const std::string&) -> std::expected<void, std::string> {
         return std::unexpected("nenhum navegador");
       }},
       "nenhum navegador"},
      {"tempo esgotado", [] {}, espera(300ms), "O tempo para autorizar acabou. Tente de novo."},
      {"troca do código recusada",
       [&] {
         servico.servidor().roteirizar("POST", "/oauth/token",
                                       {.status = 400, .corpo = R"({"error":"invalid_grant"})"});
       },
       aprova(), "invalid_grant"},
      {"a API recusa o token novo", [&] { aceitar = false; }, aprova(),
       std::string(api_nao_aceita)},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    esquecer();
    ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_guardada"));
    estado_.api_base = servico.base();
    aceitar = true;
    caso.preparar();
    auto feito = rodar([&] { return entrar_site(*app_, ao_chegar(estado_), caso.navegador); });
    ASSERT_FALSE(feito);
    EXPECT_THAT(feito.error(), StartsWith(caso.texto));
    EXPECT_FALSE(estado_.entrando_site.ler());
    EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
    EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_guardada");
    EXPECT_EQ(ler_estado_app(estado_).apelido, std::nullopt);
    servico.servidor().limpar_roteiros();
  }
  estado_.api_base = servico.base();
}

// A probe that fails otherwise than by refusing the token does not stop the
// sign-in: the connection asks again.
TEST_F(Site, SondaComOutroErroSegue) {
  if (!com_cofre()) GTEST_SKIP();
  servico.roteirizar("GET", "/eu", {.status = 500, .corpo = R"({"message":"caiu"})"});
  ASSERT_TRUE(entrar());
  EXPECT_EQ(servico.pedidos("GET", "/eu").size(), 2u);
  EXPECT_TRUE(chave::ler_sessao());
}

// ---- Renewal during use -------------------------------------------------------------

// Many requests meet the expired token together: one renewal, whose new
// sign-in is in the store before its access token reaches the service.
TEST_F(Site, UmaRenovacaoParaMuitosPedidosGuardadaAntesDoUso) {
  if (!com_cofre()) GTEST_SKIP();
  const auto api = entrar();
  ASSERT_TRUE(api);
  const auto renovacoes_antes = pedidos_a("/oauth/token", "grant_type=refresh_token");
  std::mutex vistos_trava;
  std::vector<std::string> guardadas_no_uso;
  servico.servidor().tratar(
      "GET", "/api/v1/sonda", [&](const teste::PedidoRecebido& p, httplib::Response& r) {
        std::string atual;
        {
          std::lock_guard l(trava);
          atual = emitidos.back();
        }
        if (p.cabecalho("Authorization") != "Bearer " + atual) {
          r.status = 401;
          r.set_content(R"({"message":"expirado"})", "application/json");
          return;
        }
        const auto guardada = chave::ler_sessao();
        std::lock_guard l(vistos_trava);
        guardadas_no_uso.push_back(guardada ? guardada->refresh_token : "nada");
        r.set_content(R"({"data":{}})", "application/json");
      });
  servico.definir_chave("vencida");
  {
    std::lock_guard l(trava);
    emitidos.push_back("vencida");  // the token in use is refused from now on
  }
  constexpr int n = 8;
  std::latch largada(n);
  std::vector<std::future<bool>> pedidos;
  for (int i = 0; i < n; ++i)
    pedidos.push_back(std::async(std::launch::async, [&, copia = *api] {
      largada.arrive_and_wait();
      return copia.resposta(api::Metodo::Get, "/sonda", {}, {}).has_value();
    }));
  for (auto& p : pedidos) EXPECT_TRUE(p.get());
  EXPECT_EQ(pedidos_a("/oauth/token", "grant_type=refresh_token"), renovacoes_antes + 1);
  const auto validas = site.renovacoes_validas();
  ASSERT_EQ(validas.size(), 1u);
  EXPECT_EQ(chave::ler_sessao()->refresh_token, *validas.begin());
  for (const auto& g : guardadas_no_uso) EXPECT_EQ(g, *validas.begin());
}

// A renewal that the site refuses ends the request with the invalid-key text
// and leaves the stored sign-in alone.
TEST_F(Site, RenovacaoRecusadaDaChaveInvalida) {
  if (!com_cofre()) GTEST_SKIP();
  ASSERT_TRUE(entrar());
  const auto guardada = chave::ler_sessao();
  servico.definir_chave("vencida");
  servico.servidor().roteirizar("POST", "/oauth/token",
                                {.status = 400, .corpo = R"({"error":"invalid_grant"})"});
  auto carregado = carregar_tudo(*app_);
  ASSERT_FALSE(carregado);
  EXPECT_EQ(carregado.error(), recusada);
  EXPECT_EQ(chave::ler_sessao(), guardada);
}

// `desconectar` while a renewal is at the site: nothing is stored afterwards,
// and a copy of the old client that meets a refusal later renews nothing.
TEST_F(Site, DesconectarDuranteRenovacaoNaoDeixaNadaGuardado) {
  if (!com_cofre()) GTEST_SKIP();
  const auto api = entrar();
  ASSERT_TRUE(api);
  std::promise<void> no_site, soltar;
  auto soltou = soltar.get_future().share();
  ao_emitir = [&, avisado = false]() mutable {
    if (std::exchange(avisado, true)) return;
    no_site.set_value();
    soltou.wait();
  };
  servico.definir_chave("vencida");
  auto pedido = std::async(std::launch::async, [copia = *api] { return api::eu(copia); });
  no_site.get_future().wait();
  auto saida = std::async(std::launch::async, [&] { return desconectar(*app_); });
  // Gives the disconnection time to delete before the renewal may store.
  (void)saida.wait_for(500ms);
  soltar.set_value();
  ASSERT_TRUE(teste::esperar([&] { return saida.wait_for(0s) == std::future_status::ready; }));
  EXPECT_TRUE(saida.get());
  (void)pedido.get();
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);

  const auto renovacoes = pedidos_a("/oauth/token", "grant_type=refresh_token");
  servico.definir_chave("outra");
  auto depois = api::eu(*api);
  ASSERT_FALSE(depois);
  EXPECT_TRUE(depois.error().eh<api::ErroApi::ChaveInvalida>());
  EXPECT_EQ(pedidos_a("/oauth/token", "grant_type=refresh_token"), renovacoes);
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
}

// A sign-out between a sign-in's connection and its store (here while the
// sign-in waits for a renewal of the sign-in it replaces, which the site then
// refuses): the sign-out stays, nothing is stored.
TEST_F(Site, DesconectarAntesDeGuardarAEntrada) {
  if (!com_cofre()) GTEST_SKIP();
  const auto api = entrar();
  ASSERT_TRUE(api);
  teste::Portao renovacao;
  servico.servidor().roteirizar("POST", "/oauth/token",
                                {.status = 400,
                                 .corpo = R"({"error":"invalid_grant"})",
                                 .antes = [&] { renovacao.esperar(); }});
  servico.definir_chave("vencida");
  auto renovando = std::async(std::launch::async, [copia = *api] { return api::eu(copia); });
  ASSERT_TRUE(renovacao.chegaram());
  const auto antes = estado_.geracao_conexao.ler().atual;
  auto entrada = std::async(std::launch::async,
                            [&] { return entrar_site(*app_, ao_chegar(estado_), aprova()); });
  ASSERT_TRUE(teste::esperar([&] { return estado_.geracao_conexao.ler().atual != antes; }, 60s));
  EXPECT_TRUE(rodar([&] { return desconectar(*app_); }));
  renovacao.abrir();
  ASSERT_TRUE(teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; }));
  const auto feito = entrada.get();
  ASSERT_TRUE(feito) << feito.error();
  EXPECT_EQ((*feito)["conectado"], false);
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
  EXPECT_FALSE(renovando.get());
}

// A sign-out ends a sign-in that waits for the browser, as its cancel does:
// "Cancelado.", the listener closed, so an approval in the browser afterwards
// connects and stores nothing, and the next start connects nothing. One after
// the browser's answer (here during the probe of the new token) stays: the
// sign-in is refused and stores nothing. Each of them tells the page once.
TEST_F(Site, SaidaDuranteAEntrada) {
  if (!com_cofre()) GTEST_SKIP();
  ouvir("mudou", {"estado-mudou"}, "e.event");
  const auto avisos = [] { return pagina("return window.mudou.length"); };
  const auto nada_ficou = [&] {
    EXPECT_EQ(ler_estado_app(estado_).apelido, std::nullopt);
    EXPECT_EQ(guardadas(), 0u);
    EXPECT_TRUE(teste::esperar([&] { return avisos() == 1; }));
    soltar();
    EXPECT_FALSE(rodar([&] { return restaurar_conexao(*app_, false); }));
    EXPECT_TRUE(teste::esperar([&] { return avisos() == 2; }));
    pagina("window.mudou = []; return null;");
  };
  {
    SCOPED_TRACE("na espera do navegador");
    auto entrada = std::async(std::launch::async,
                              [&] { return entrar_site(*app_, ao_chegar(estado_), espera()); });
    ASSERT_TRUE(teste::esperar([&] { return !ultimo_endereco().empty(); }));
    EXPECT_TRUE(rodar([&] { return desconectar(*app_); }));
    EXPECT_TRUE(
        teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; }, 10s))
        << "a saída não encerrou a entrada";
    EXPECT_THAT(seguir(ultimo_endereco()), Not(HasSubstr("Pronto!")));
    ASSERT_TRUE(teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(entrada.get(), shell::Resultado(std::unexpected(std::string("Cancelado."))));
    EXPECT_FALSE(estado_.entrando_site.ler());
    nada_ficou();
  }
  {
    SCOPED_TRACE("na sonda do token novo");
    teste::Portao sonda;
    servico.roteirizar(
        "GET", "/eu",
        {.status = 500, .corpo = R"({"message":"caiu"})", .antes = [&] { sonda.esperar(); }});
    auto entrada = std::async(std::launch::async,
                              [&] { return entrar_site(*app_, ao_chegar(estado_), aprova()); });
    EXPECT_TRUE(sonda.chegaram());
    EXPECT_TRUE(rodar([&] { return desconectar(*app_); }));
    sonda.abrir();
    ASSERT_TRUE(teste::esperar([&] { return entrada.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(entrada.get(), shell::Resultado(std::unexpected(std::string(conexao_mudou))));
    nada_ficou();
  }
}

// The start-up restore at work (its account request held) while the person
// connects, the restore landing first: the person's connection (a key typed,
// or a browser sign-in approved) replaces it, only the person's credential is
// stored, and the next start connects it.
TEST_F(Site, PessoaVenceARestauracao) {
  if (!com_cofre()) GTEST_SKIP();
  const auto conta = [](std::string apelido) {
    return teste::falhas::sem_meta({{"apelido", std::move(apelido)}, {"permissoes", {"*"}}});
  };
  for (const bool pelo_site : {false, true}) {
    SCOPED_TRACE(pelo_site ? "entrada pelo site" : "chave digitada");
    esquecer();
    aceitar = false;
    servico.definir_chave("qvk_antiga");
    ASSERT_TRUE(chave::guardar_em(chave::conta_chave, "qvk_antiga"));
    teste::Portao da_restauracao, da_pessoa;
    auto antiga = conta("conta_antiga");
    antiga.antes = [&] { da_restauracao.esperar(); };
    servico.roteirizar("GET", "/eu", antiga);
    auto restauracao =
        std::async(std::launch::async, [&] { return restaurar_conexao(*app_, false); });
    ASSERT_TRUE(da_restauracao.chegaram());
    // The person's account request, or the sign-in's probe of its new token.
    auto nova = conta("marina_souza");
    nova.antes = [&] { da_pessoa.esperar(); };
    servico.roteirizar("GET", "/eu", nova);
    auto pessoa = std::async(std::launch::async, [&] {
      return pelo_site ? entrar_site(*app_, ao_chegar(estado_), aprova())
                       : conectar(*app_, ao_chegar(estado_), "qvk_teste");
    });
    ASSERT_TRUE(da_pessoa.chegaram());

    da_restauracao.abrir();
    ASSERT_TRUE(
        teste::esperar([&] { return restauracao.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(restauracao.get());
    EXPECT_EQ(ler_estado_app(estado_).apelido, "conta_antiga");
    {
      std::lock_guard l(trava);
      servico.definir_chave(pelo_site ? emitidos.back() : "qvk_teste");
    }
    aceitar = true;
    da_pessoa.abrir();
    ASSERT_TRUE(teste::esperar([&] { return pessoa.wait_for(0s) == std::future_status::ready; }));
    const auto feito = pessoa.get();
    ASSERT_TRUE(feito) << feito.error();
    EXPECT_EQ(ler_estado_app(estado_).apelido, "marina_souza");
    EXPECT_EQ(guardadas(), 1u);
    if (pelo_site) {
      EXPECT_TRUE(chave::ler_sessao());
    } else {
      EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_teste");
    }
    soltar();
    EXPECT_TRUE(rodar([&] { return restaurar_conexao(*app_, false); }));
    EXPECT_EQ(ler_estado_app(estado_).apelido, "marina_souza");
  }
}

// Connecting with a key revokes the sign-in it replaces: a renewal of the old
// client does not write the sign-in back over the key.
TEST_F(Site, ChaveDepoisDaEntradaNaoVoltaASessao) {
  if (!com_cofre()) GTEST_SKIP();
  const auto api = entrar();
  ASSERT_TRUE(api);
  servico.definir_chave("qvk_teste");
  ASSERT_TRUE(conectar(*app_, ao_chegar(estado_), "qvk_teste"));
  ASSERT_FALSE(api::eu(*api));
  EXPECT_EQ(chave::ler_de(chave::conta_chave), "qvk_teste");
  EXPECT_EQ(chave::ler_de(chave::conta_sessao), std::nullopt);
}

// ---- Without a secret store ---------------------------------------------------------

// The last step cannot store: the command fails with the store's text, the
// connection stays for this run and the window is not shown. A renewal that
// cannot store gives no token, and the holder keeps the old renewal token.
TEST_F(Site, SemCofre) {
  if (com_cofre()) GTEST_SKIP();
  esconder_janela(*app_);
  ASSERT_TRUE(teste::esperar([] { return !visivel(); }));
  auto feito = rodar([&] { return entrar_site(*app_, ao_chegar(estado_), aprova()); });
  ASSERT_FALSE(feito);
  EXPECT_THAT(feito.error(), StartsWith(chave::texto_indisponivel));
  EXPECT_FALSE(estado_.entrando_site.ler());
  EXPECT_EQ(ler_estado_app(estado_).apelido, "marina_souza");
  teste::girar(300ms);
  EXPECT_FALSE(visivel());

  const auto api = (*estado_.assistente.travar())->api;
  // The service would take the new access token: only the program keeps it back.
  servico.definir_chave("vencida");
  for (int vez = 0; vez < 2; ++vez) {
    auto eu = api::eu(api);
    ASSERT_FALSE(eu);
    EXPECT_TRUE(eu.error().eh<api::ErroApi::ChaveInvalida>());
  }
  std::vector<std::string> enviados;
  for (const auto& p : servico.servidor().pedidos())
    if (p.caminho == "/oauth/token" &&
        p.corpo.find("grant_type=refresh_token") != std::string::npos)
      enviados.push_back(parametro("?" + p.corpo, "refresh_token"));
  ASSERT_EQ(enviados.size(), 2u);
  EXPECT_EQ(enviados[0], enviados[1]);
  const auto novo = "Bearer " + emitidos.back();
  for (const auto& p : servico.pedidos("GET", "/eu")) EXPECT_NE(p.cabecalho("Authorization"), novo);
}

// ---- Wording ------------------------------------------------------------------------

TEST(TextoOauth, SoARecusaDoSiteMudaDeTexto) {
  using oauth::ErroOauth;
  EXPECT_EQ(texto_oauth(ErroOauth{ErroOauth::Mensagem{"invalid_grant"}}), sessao_recusada);
  EXPECT_EQ(texto_oauth(ErroOauth{ErroOauth::Cancelado{}}), "Cancelado.");
  EXPECT_EQ(texto_oauth(ErroOauth{ErroOauth::Rede{"Couldn't connect"}}),
            "sem conexão com o site: Couldn't connect");
}

}  // namespace
}  // namespace quorvel::desktop
