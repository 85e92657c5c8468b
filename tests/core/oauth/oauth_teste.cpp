#include "core/oauth/oauth.hpp"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvel/configuracao.hpp"
#include "tests/apoio/servidor_local.hpp"
#include "tests/apoio/site_oauth.hpp"
#include "tests/apoio/soquete.hpp"

namespace quorvel::oauth {
namespace {

using namespace std::chrono_literals;
using teste::conectar;
using teste::ler_tudo;
using teste::Roteiro;
using teste::ServidorLocal;
using teste::SiteOauth;

// Connects to the loopback port and sends raw bytes without reading, returning the descriptor so
// the reply can be read later; MSG_NOSIGNAL keeps a peer that has already closed from raising
// SIGPIPE.
Descritor pedir(std::uint16_t porta, std::string_view bytes) {
  auto fd = conectar(porta);
  EXPECT_TRUE(fd);
  EXPECT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  return fd;
}

Descritor get(std::uint16_t porta, std::string_view alvo) {
  // A minimal HTTP/1.1 GET with only a Host header.
  return pedir(porta, "GET " + std::string(alvo) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// Cuts a reply down to its status line plus the message in "<p>&gt; …</p>"; 8 is the length of
// "<p>&gt; ". An example is "HTTP/1.1 200 OK | Pronto! …", and with no paragraph only the status
// line is returned.
std::string status_e_texto(const std::string& resposta) {
  auto linha = resposta.substr(0, resposta.find("\r\n"));
  auto p = resposta.find("<p>&gt; ");
  if (p == std::string::npos) return linha;
  p += 8;
  return linha + " | " + resposta.substr(p, resposta.find("</p>") - p);
}

// The listener counts as closed when a fresh connect fails.
bool ouvinte_fechado(std::uint16_t porta) { return !conectar(porta); }

// Rebuilds the exact page and headers the listener sends, so replies can be compared byte for
// byte; Content-Length counts the UTF-8 bytes of the page.
std::string casca(std::string_view status, std::string_view texto) {
  std::string pagina =
      "<!doctype html><html lang=\"pt-BR\"><meta charset=\"utf-8\"><title>Quorvel</title><body "
      "style=\"background:#000;color:#00ff41;font:16px "
      "ui-monospace,monospace;display:grid;place-items:center;"
      "height:90vh\"><p>&gt; " +
      std::string(texto) + "</p></body></html>";
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(pagina.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + pagina;
}

TEST(Aleatorio, SoLetrasEDigitosTodosAlcancaveis) {
  const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  EXPECT_EQ(aleatorio(0), "");
  // 12,400 characters must cover exactly the 62 letters and digits and nothing else.
  auto texto = aleatorio(62 * 200);
  ASSERT_EQ(texto.size(), 62u * 200);
  std::set<char> vistos(texto.begin(), texto.end());
  EXPECT_EQ(vistos, std::set<char>(alfabeto.begin(), alfabeto.end()));
  EXPECT_NE(aleatorio(32), aleatorio(32));
}

// The verifier and challenge pair from RFC 7636's example.
TEST(Desafio, S256DaRfc7636) {
  EXPECT_EQ(desafio("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // A SHA-256 digest is 32 bytes, which is 43 base64url characters without padding.
  EXPECT_EQ(desafio(aleatorio(64)).size(), 43u);
}

TEST(SitePadrao, EABaseDaApiSemApiV1) {
  // The default site plus "/api/v1" must equal the configured API base.
  EXPECT_EQ(site_padrao() + "/api/v1", configuracao::api_base);
  EXPECT_EQ(
      escopos(),
      "favoritos:ler favoritos:escrever favoritos:excluir pacotes:ler pacotes:escrever notas:ler "
      "notas:escrever notas:excluir");
}

TEST(ErroOauth, TextosParaAPessoa) {
  // Rede and Local put their detail after a fixed prefix, and Mensagem passes its text through as
  // it is.
  EXPECT_EQ(ErroOauth{ErroOauth::Rede{"Connection refused"}}.texto(),
            "sem conexão com o site: Connection refused");
  EXPECT_EQ(ErroOauth{ErroOauth::Mensagem{"invalid_grant"}}.texto(), "invalid_grant");
  EXPECT_EQ(ErroOauth{ErroOauth::Negado{}}.texto(),
            "Você não autorizou o Quorvel Desktop no site.");
  EXPECT_EQ(ErroOauth{ErroOauth::TempoEsgotado{}}.texto(),
            "O tempo para autorizar acabou. Tente de novo.");
  EXPECT_EQ(ErroOauth{ErroOauth::Cancelado{}}.texto(), "Cancelado.");
  EXPECT_EQ(ErroOauth{ErroOauth::Local{std::make_error_code(std::errc::address_in_use)}}.texto(),
            "erro local: Address already in use");
}

TEST(Preparar, EnderecoDeAutorizacaoByteAByte) {
  // The client id holds a space, a slash, ç and a plus, so the URL shows form encoding: space as
  // "+", "/" as %2F, ç as %C3%A7 and "+" as %2B.
  auto pedido = preparar("https://site.example", "id 1/ç+");
  ASSERT_TRUE(pedido) << pedido.error().texto();
  const auto porta = std::to_string(pedido->porta());
  EXPECT_EQ(pedido->redirect_uri(), "http://127.0.0.1:" + porta + "/callback");
  EXPECT_EQ(pedido->client_id(), "id 1/ç+");
  EXPECT_EQ(pedido->verificador().size(), 64u);
  EXPECT_EQ(pedido->state().size(), 32u);
  // Both random values use letters and digits only, so they go into the URL unescaped.
  EXPECT_THAT(pedido->verificador() + pedido->state(), testing::MatchesRegex("[A-Za-z0-9]+"));
  EXPECT_EQ(pedido->endereco(),
            "https://site.example/oauth/authorize?response_type=code&client_id=id+1%2F%C3%A7%2B"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                porta +
                "%2Fcallback"
                "&scope=favoritos%3Aler+favoritos%3Aescrever+favoritos%3Aexcluir+pacotes%3Aler+"
                "pacotes%3Aescrever"
                "+notas%3Aler+notas%3Aescrever+notas%3Aexcluir"
                "&state=" +
                pedido->state() + "&code_challenge=" + desafio(pedido->verificador()) +
                "&code_challenge_method=S256");

  // Bound to 127.0.0.1 itself, not to every address: the rest of 127/8 is refused.
  EXPECT_TRUE(conectar(pedido->porta()));
  EXPECT_FALSE(conectar(pedido->porta(), "127.0.0.2"));

  auto outro = preparar("https://site.example", "x");
  ASSERT_TRUE(outro);
  // Each preparar binds its own port and draws its own state.
  EXPECT_NE(outro->porta(), pedido->porta());
  EXPECT_NE(outro->state(), pedido->state());

  const auto porta_numero = pedido->porta();
  pedido = std::unexpected(
      ErroOauth{ErroOauth::Cancelado{}});  // dropping the request closes the listener
  // The port refuses connections once the request that owned it is gone.
  EXPECT_TRUE(ouvinte_fechado(porta_numero));
}

TEST(Preparar, SiteQueNaoEEnderecoFalhaComAMensagemDoAnalisador) {
  // A site string that is not a URL fails as Mensagem with the parser's own, non-empty text.
  auto pedido = preparar("nada de endereço", "x");
  ASSERT_FALSE(pedido);
  EXPECT_TRUE(pedido.error().eh<ErroOauth::Mensagem>()) << pedido.error().texto();
  EXPECT_FALSE(pedido.error().texto().empty());
}

TEST(Julgar, TabelaDeDecisao) {
  // A 32-character state; the table fixes how method, path, state, error and code are judged.
  const std::string S = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";
  using F = Decisao::Fim;
  const std::string_view pronto = "Pronto! Pode fechar esta aba e voltar ao Quorvel.";
  const std::string_view alheio = "Este link não é deste login. Volte ao Quorvel e tente de novo.";
  const std::string_view negado = "Você não autorizou. Pode fechar esta aba.";
  const std::string_view faltou = "Faltou o código. Tente de novo.";
  // From the table, only the first state counts and must match exactly, or the answer is 400
  // "alheio". An error with the right state is Negado even when a code comes too, while an error
  // without a state is "alheio". The code is decoded with "+" as space and %XX, and bad UTF-8
  // bytes become U+FFFD. "/nada/../callback" resolves to /callback, but "/callback/" gets 404.
  struct Caso {
    std::string pedido;
    std::uint16_t status;
    std::string_view texto;
    F fim;
    std::string codigo;
  } casos[] = {
      {"GET /callback?code=abc&state=" + S + " HTTP/1.1\r\nHost: x\r\n\r\n", 200, pronto, F::Codigo,
       "abc"},
      {"POST /callback?state=" + S + "&code=abc HTTP/1.1\r\n\r\n", 200, pronto, F::Codigo, "abc"},
      {"GET /callback?state=" + S + "&code=a+b%2Bc%20d", 200, pronto, F::Codigo, "a b+c d"},
      {"GET /callback?state=" + S + "&code=%FF%C3x", 200, pronto, F::Codigo, "\uFFFD\uFFFDx"},
      {"GET /nada/../callback?state=" + S + "&code=abc HTTP/1.1", 200, pronto, F::Codigo, "abc"},
      {"GET\t/callback?state=" + S + "&code=abc#fim\r\n", 200, pronto, F::Codigo, "abc"},
      {"GET /callback?state=" + S + "&state=outro&code=abc HTTP/1.1", 200, pronto, F::Codigo,
       "abc"},
      {"GET /callback?state=outro&state=" + S + "&code=abc HTTP/1.1", 400, alheio, F::Continua, ""},
      {"GET /callback?state=" + S.substr(1) + "&code=abc HTTP/1.1", 400, alheio, F::Continua, ""},
      {"GET /callback?state=" + S.substr(0, 31) + "&code=abc HTTP/1.1", 400, alheio, F::Continua,
       ""},
      {"GET /callback?state=&code=x HTTP/1.1", 400, alheio, F::Continua, ""},
      {"GET /callback?state=" + S + "x&code=abc HTTP/1.1", 400, alheio, F::Continua, ""},
      {"GET /callback?code=abc HTTP/1.1", 400, alheio, F::Continua, ""},
      {"GET /callback?error=access_denied HTTP/1.1", 400, alheio, F::Continua, ""},
      {"GET /callback?error=access_denied&state=" + S + " HTTP/1.1", 200, negado, F::Negado, ""},
      {"GET /callback?state=" + S + "&error=&code=abc HTTP/1.1", 200, negado, F::Negado, ""},
      {"GET /callback?state=" + S + "&code= HTTP/1.1", 400, faltou, F::Continua, ""},
      {"GET /callback?state=" + S + " HTTP/1.1", 400, faltou, F::Continua, ""},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", 404, "Nada aqui.", F::Continua, ""},
      {"GET /callback/?state=" + S + "&code=abc HTTP/1.1", 404, "Nada aqui.", F::Continua, ""},
      {"", 404, "Nada aqui.", F::Continua, ""},
      {"GET", 404, "Nada aqui.", F::Continua, ""},
      {"GET :99999/callback?state=" + S + "&code=abc HTTP/1.1", 400, "Pedido inválido.",
       F::Continua, ""},
  };
  for (const auto& c : casos) {
    auto d = julgar(c.pedido, S);
    EXPECT_EQ(d.status, c.status) << c.pedido;
    EXPECT_EQ(d.texto, c.texto) << c.pedido;
    EXPECT_EQ(d.fim, c.fim) << c.pedido;
    EXPECT_EQ(d.codigo, c.codigo) << c.pedido;
  }

  // A request line longer than the buffer is judged on its first 8192 bytes.
  auto longo =
      "GET /callback?state=" + S + "&code=abc&x=" + std::string(9000, 'y') + " HTTP/1.1\r\n\r\n";
  // The code sits inside the first 8192 bytes, so it survives the cut.
  EXPECT_EQ(julgar(longo, S).codigo, "abc");
  auto cortado =
      "GET /callback?state=" + S + "&x=" + std::string(8192, 'y') + "&code=abc HTTP/1.1\r\n\r\n";
  // Here the code falls past the first 8192 bytes and is lost, so the answer is "faltou".
  EXPECT_EQ(julgar(cortado, S).texto, faltou);
}

// Connections queue on the listener before the wait starts, so the browser's
// side runs without threads and the order is fixed.
TEST(EsperarCodigo, AtendeAsConexoesNaOrdemAteOCodigo) {
  auto pedido = preparar("https://site.example", "x");
  ASSERT_TRUE(pedido);
  const auto porta = pedido->porta();
  const auto& state = pedido->state();

  // Every connection is made before esperar_codigo starts, so they wait in the listener's queue in
  // this order.
  auto favicon = get(porta, "/favicon.ico");
  auto calada = conectar(porta);        // sends nothing, and holds none of the others up
  { auto desistiu = conectar(porta); }  // gone before it is served: answering it must not hurt
  // 32 'A's pass the length check but not the match, so this gets 400 and its code is ignored.
  auto alheia = get(porta, "/callback?state=" + std::string(32, 'A') + "&code=roubado");
  auto sem_codigo = get(porta, "/callback?state=" + state);
  // "c%C3%B3d+1" decodes to "cód 1".
  auto certa = get(porta, "/callback?state=" + state + "&code=c%C3%B3d+1");
  auto depois = get(porta, "/callback?state=" + state + "&code=outro");

  auto espera = Espera::criar(10s);
  ASSERT_TRUE(espera);
  // 10s bounds the whole wait, and 100ms bounds each connection's read, which is how the silent
  // one is passed over.
  auto codigo = pedido->esperar_codigo(*espera, 100ms);
  ASSERT_TRUE(codigo) << codigo.error().texto();
  EXPECT_EQ(*codigo, "cód 1");

  EXPECT_EQ(ler_tudo(favicon), casca("404 Not Found", "Nada aqui."));
  EXPECT_EQ(
      status_e_texto(ler_tudo(alheia)),
      "HTTP/1.1 400 Bad Request | Este link não é deste login. Volte ao Quorvel e tente de novo.");
  EXPECT_EQ(status_e_texto(ler_tudo(sem_codigo)),
            "HTTP/1.1 400 Bad Request | Faltou o código. Tente de novo.");
  EXPECT_EQ(ler_tudo(certa), casca("200 OK", "Pronto! Pode fechar esta aba e voltar ao Quorvel."));

  // Dropping the request closes the listener and, with it, the connections it never answered.
  pedido = std::unexpected(ErroOauth{ErroOauth::Cancelado{}});
  EXPECT_EQ(ler_tudo(calada), "");  // still being read when the code came
  EXPECT_EQ(ler_tudo(depois), "");  // never served once the code had come
  EXPECT_TRUE(ouvinte_fechado(porta));
}

// A local client that sends a request one byte at a time and never ends it,
// until the listener drops it (or the test stops it).
class Gotejador {
 public:
  // Connects, then a thread sends the callback prefix and endless 'a's one byte every 10ms, until
  // a send fails because the listener dropped the connection, or until parar_ is set.
  explicit Gotejador(std::uint16_t porta) : fd_(conectar(porta)) {
    EXPECT_TRUE(fd_);
    fio_ = std::thread([this] {
      const std::string inicio = "GET /callback?state=";
      for (std::size_t i = 0; !parar_; ++i) {
        const char c = i < inicio.size() ? inicio[i] : 'a';
        if (::send(fd_.get(), &c, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(10ms);
      }
      // acabou_ is set under the mutex before notifying, so esperar_fim cannot miss the wake-up.
      std::lock_guard l(trava_);
      acabou_ = true;
      aviso_.notify_all();
    });
  }
  // Stops and joins; the thread sees parar_ within one 10ms sleep.
  ~Gotejador() {
    parar_ = true;
    fio_.join();
  }

  // Until the listener has dropped the connection or the trickle was stopped.
  void esperar_fim() {
    std::unique_lock l(trava_);
    aviso_.wait(l, [this] { return acabou_; });
  }
  // Only sets the flag; the thread leaves after its current sleep.
  void parar() { parar_ = true; }

 private:
  Descritor fd_;
  // Written by the test thread and read by the sender, hence atomic.
  std::atomic<bool> parar_ = false;
  std::mutex trava_;
  std::condition_variable aviso_;
  // Guarded by trava_ and waited on through aviso_.
  bool acabou_ = false;
  // Declared last, so the other members already exist when the constructor starts the thread that
  // uses them.
  std::thread fio_;
};

// A client trickling a request can neither make the browser's redirect wait
// nor keep its own connection past its deadline, however steadily it sends.
TEST(EsperarCodigo, ConexaoLentaNaoSeguraONavegador) {
  auto pedido = preparar("https://site.example", "x");
  ASSERT_TRUE(pedido);
  // The trickle connects before the browser, so it is queued first.
  Gotejador lenta(pedido->porta());
  auto navegador = get(pedido->porta(), "/callback?state=" + pedido->state() + "&code=abc");
  // Served side by side: the browser wins even when the slow one may take a minute.
  auto espera = Espera::criar(30s);
  // A 60s per-connection limit would let the trickle hold the listener for a minute, yet the
  // browser's code still arrives.
  auto codigo = pedido->esperar_codigo(*espera, 60s);
  ASSERT_TRUE(codigo) << codigo.error().texto();
  EXPECT_EQ(*codigo, "abc");
  EXPECT_EQ(status_e_texto(ler_tudo(navegador)),
            "HTTP/1.1 200 OK | Pronto! Pode fechar esta aba e voltar ao Quorvel.");

  // One deadline for the whole request: the trickle is judged and dropped
  // after it, and only then does the browser come.
  auto segundo = preparar("https://site.example", "x");
  ASSERT_TRUE(segundo);
  Gotejador outra(segundo->porta());
  std::string resposta;
  std::thread navegador_depois([&] {
    // The browser connects only after the trickle has been dropped, so the code can come only
    // after that.
    outra.esperar_fim();
    resposta = ler_tudo(get(segundo->porta(), "/callback?state=" + segundo->state() + "&code=d"));
  });
  espera = Espera::criar(30s);
  // 200ms bounds the trickle's whole request even though it sends every 10ms, so steady bytes do
  // not extend it.
  auto depois = segundo->esperar_codigo(*espera, 200ms);
  // Ensures the sender leaves its loop before join and destruction.
  outra.parar();
  navegador_depois.join();
  ASSERT_TRUE(depois) << depois.error().texto();
  EXPECT_EQ(*depois, "d");
  EXPECT_EQ(status_e_texto(resposta),
            "HTTP/1.1 200 OK | Pronto! Pode fechar esta aba e voltar ao Quorvel.");
}

TEST(EsperarCodigo, RecusaNoNavegadorEPedidoGrandeDemais) {
  auto recusa = preparar("https://site.example", "x");
  ASSERT_TRUE(recusa);
  // The site's refusal with the right state ends the wait as Negado, and the browser still gets a
  // 200 page.
  auto navegador = get(recusa->porta(), "/callback?error=access_denied&state=" + recusa->state());
  auto espera = Espera::criar(10s);
  auto r = recusa->esperar_codigo(*espera, 100ms);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().eh<ErroOauth::Negado>());
  EXPECT_EQ(ler_tudo(navegador), casca("200 OK", "Você não autorizou. Pode fechar esta aba."));

  auto grande = preparar("https://site.example", "x");
  ASSERT_TRUE(grande);
  // 20,000 bytes exceed the read limit, but the code lies within what is judged.
  auto enorme = get(grande->porta(), "/callback?state=" + grande->state() +
                                         "&code=abc&x=" + std::string(20000, 'y'));
  espera = Espera::criar(10s);
  auto codigo = grande->esperar_codigo(*espera, 100ms);
  ASSERT_TRUE(codigo) << codigo.error().texto();
  EXPECT_EQ(*codigo, "abc");
}

// servidor is declared before site, so it is built first and outlives the SiteOauth that holds it.
struct Sitio : testing::Test {
  ServidorLocal servidor;
  SiteOauth site{servidor};

  // Keeps only the requests to the token endpoint, in the order received.
  std::vector<teste::PedidoRecebido> pedidos_token() const {
    std::vector<teste::PedidoRecebido> r;
    for (auto& p : servidor.pedidos())
      if (p.caminho == "/oauth/token") r.push_back(p);
    return r;
  }
};

TEST_F(Sitio, EntradaCompletaERenovacao) {
  // Registers against the fake site; the first recorded request must be this exact JSON body.
  auto id = registrar(site.raiz());
  ASSERT_TRUE(id) << id.error().texto();
  auto registro = servidor.pedidos().at(0);
  EXPECT_EQ(registro.corpo,
            R"({"client_name":"Quorvel Desktop","redirect_uris":["http://127.0.0.1/callback"],)"
            R"("grant_types":["authorization_code","refresh_token"],"response_types":["code"],)"
            R"("token_endpoint_auth_method":"none"})");
  EXPECT_EQ(registro.cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(registro.cabecalho("User-Agent"), "QuorvelDesktop/0.2.1");

  auto pedido = preparar(site.raiz(), *id);
  ASSERT_TRUE(pedido);
  const auto porta = pedido->porta();
  const auto redirect = pedido->redirect_uri();
  const auto verificador = pedido->verificador();
  // The fake site approves and returns the callback target the browser would be sent to.
  const auto alvo = site.aprovar(pedido->endereco());
  // Takes the code between "code=" and the first '&', which holds because code is the first
  // parameter here.
  const auto codigo = alvo.substr(alvo.find("code=") + 5, alvo.find('&') - alvo.find("code=") - 5);
  auto navegador = get(porta, alvo);

  Cancelamento cancelamento;
  // concluir consumes the request; 10s bounds the whole sign-in and 100ms each connection, and the
  // cancel is never fired.
  auto entrada = std::move(*pedido).concluir(site.raiz(), 10s, cancelamento.escutar(), 100ms);
  ASSERT_TRUE(entrada) << entrada.error().texto();
  EXPECT_EQ(ler_tudo(navegador),
            casca("200 OK", "Pronto! Pode fechar esta aba e voltar ao Quorvel."));
  EXPECT_TRUE(ouvinte_fechado(porta));
  EXPECT_EQ(entrada->sessao.client_id, *id);
  // The stored session keeps the renewal token from the token answer.
  EXPECT_EQ(entrada->sessao.refresh_token, entrada->acesso.refresh_token);
  EXPECT_THAT(entrada->acesso.access_token, testing::StartsWith("acesso-"));
  EXPECT_EQ(entrada->acesso.expires_in, 3600u);

  auto troca = pedidos_token().at(0);
  EXPECT_EQ(troca.cabecalho("Content-Type"), "application/x-www-form-urlencoded");
  // The exchange body carries grant type, client id, the encoded redirect URI, the code and the
  // verifier, in this order.
  EXPECT_EQ(troca.corpo, "grant_type=authorization_code&client_id=" + *id +
                             "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(porta) +
                             "%2Fcallback&code=" + codigo + "&code_verifier=" + verificador);
  EXPECT_EQ(redirect, "http://127.0.0.1:" + std::to_string(porta) + "/callback");

  auto renovada = renovar(site.raiz(), entrada->sessao);
  ASSERT_TRUE(renovada) << renovada.error().texto();
  // Renewal keeps the client id and stores the rotated token.
  EXPECT_EQ(renovada->sessao, (Sessao{*id, renovada->acesso.refresh_token}));
  EXPECT_NE(renovada->sessao.refresh_token, entrada->sessao.refresh_token);
  // The renewal body also asks again for every scope.
  EXPECT_EQ(pedidos_token().at(1).corpo, "grant_type=refresh_token&client_id=" + *id +
                                             "&refresh_token=" + entrada->sessao.refresh_token +
                                             "&scope=favoritos%3Aler+favoritos%3Aescrever+"
                                             "favoritos%3Aexcluir+pacotes%3Aler+pacotes%3Aescrever"
                                             "+notas%3Aler+notas%3Aescrever+notas%3Aexcluir");

  // The site rotated the renewal token: the old one is refused with the site's own text.
  auto velha = renovar(site.raiz(), entrada->sessao);
  ASSERT_FALSE(velha);
  EXPECT_EQ(velha.error().texto(), "invalid_grant");
}

TEST_F(Sitio, CodigoQueOSiteRecusaTrazOTextoDoSite) {
  auto id = registrar(site.raiz());
  auto pedido = preparar(site.raiz(), *id);
  ASSERT_TRUE(pedido);
  // A code the site never issued: the site's own refusal text must come back.
  auto navegador = get(pedido->porta(), "/callback?code=inventado&state=" + pedido->state());
  Cancelamento cancelamento;
  auto entrada = std::move(*pedido).concluir(site.raiz(), 10s, cancelamento.escutar(), 100ms);
  ASSERT_FALSE(entrada);
  EXPECT_EQ(entrada.error().texto(), "Código inválido ou já usado.");
}

TEST_F(Sitio, TempoEsgotadoFechaOOuvinteSemPedirToken) {
  auto pedido = preparar(site.raiz(), "x");
  ASSERT_TRUE(pedido);
  const auto porta = pedido->porta();
  // A request that never completes: the limit cuts into its read, and it goes unanswered.
  auto lenta = pedir(porta, "GET /callback?state=" + pedido->state());
  Cancelamento cancelamento;
  cancelamento.cancelar();  // before the sign-in began: not seen
  // 150ms for the whole sign-in is far below the 10s per-connection limit, so the overall limit
  // ends the wait.
  auto entrada = std::move(*pedido).concluir(site.raiz(), 150ms, cancelamento.escutar(), 10s);
  ASSERT_FALSE(entrada);
  EXPECT_TRUE(entrada.error().eh<ErroOauth::TempoEsgotado>());
  EXPECT_EQ(entrada.error().texto(), "O tempo para autorizar acabou. Tente de novo.");
  // The pending read is closed without any reply.
  EXPECT_EQ(ler_tudo(lenta), "");
  EXPECT_TRUE(ouvinte_fechado(porta));
  // No token is asked for after a timeout.
  EXPECT_TRUE(pedidos_token().empty());
}

// A cancel counted after the sign-in began ends its wait, whether it comes
// during the wait or before the wait opens, which then ends at once:
// "Cancelado.", the connection being read closed unanswered, the listener
// closed, no token asked for.
TEST_F(Sitio, CancelarAntesOuDuranteAEspera) {
  for (const bool antes : {true, false}) {
    SCOPED_TRACE(antes ? "antes da espera" : "durante a espera");
    auto pedido = preparar(site.raiz(), "x");
    ASSERT_TRUE(pedido);
    const auto porta = pedido->porta();
    // A partial request keeps the listener busy reading, so only the cancel can end the wait.
    auto lenta = pedir(porta, "GET /callback?sta");
    Cancelamento cancelamento;
    // The listener is taken before any cancel, so a cancel after this point counts.
    const auto escuta = cancelamento.escutar();
    if (antes) cancelamento.cancelar();
    // Most likely once the wait is open; counted all the same if it is not yet.
    std::jthread pessoa([&] {
      if (antes) return;
      std::this_thread::sleep_for(50ms);
      cancelamento.cancelar();
    });
    // 60s per connection would hold the wait, and only the cancel ends it.
    auto entrada = std::move(*pedido).concluir(site.raiz(), 10s, escuta, 60s);
    ASSERT_FALSE(entrada);
    EXPECT_TRUE(entrada.error().eh<ErroOauth::Cancelado>()) << entrada.error().texto();
    EXPECT_EQ(entrada.error().texto(), "Cancelado.");
    EXPECT_EQ(ler_tudo(lenta), "");
    EXPECT_TRUE(ouvinte_fechado(porta));
    EXPECT_TRUE(pedidos_token().empty());
  }
}

TEST_F(Sitio, RegistroAceitaTextoOuInteiroNaoNegativo) {
  // From the table, client_id may be a string, an empty one included, or a non-negative integer,
  // given back as text ("42"). The Content-Type is not checked. Any other shape, or a failing
  // status even with a client_id, is refused with the site's "message" or "error" text. Otherwise
  // the fixed "recusou" text is used.
  struct Caso {
    int status;
    std::string corpo;
    std::string tipo;
    std::expected<std::string, std::string> esperado;
  } casos[] = {
      {201, R"({"client_id":"abc"})", "application/json", "abc"},
      {200, R"({"client_id":42})", "text/plain", "42"},
      {200, R"({"client_id":""})", "application/json", ""},
      {200, R"({})", "application/json", std::unexpected("O site recusou o registro do app.")},
      {200, R"({"client_id":-1})", "application/json",
       std::unexpected("O site recusou o registro do app.")},
      {200, R"({"client_id":1.5})", "application/json",
       std::unexpected("O site recusou o registro do app.")},
      {200, R"({"client_id":null,"message":"Sem id."})", "application/json",
       std::unexpected("Sem id.")},
      {400, R"({"client_id":"abc","error":"invalid_redirect_uri"})", "application/json",
       std::unexpected("invalid_redirect_uri")},
      {400, R"({"error_description":null,"error":"invalid_client_metadata"})", "application/json",
       std::unexpected("invalid_client_metadata")},
      {500, "<html>erro</html>", "text/html", std::unexpected("O site recusou o registro do app.")},
  };
  for (const auto& c : casos) {
    // Each case answers the next registration with its own status, body and type.
    servidor.roteirizar("POST", "/oauth/register",
                        {.status = c.status, .corpo = c.corpo, .tipo = c.tipo});
    auto id = registrar(servidor.endereco());
    if (c.esperado) {
      ASSERT_TRUE(id) << c.corpo << ": " << id.error().texto();
      EXPECT_EQ(*id, *c.esperado) << c.corpo;
    } else {
      ASSERT_FALSE(id) << c.corpo;
      EXPECT_TRUE(id.error().eh<ErroOauth::Mensagem>()) << c.corpo;
      EXPECT_EQ(id.error().texto(), c.esperado.error()) << c.corpo;
    }
  }
}

TEST_F(Sitio, RedirecionamentoDoTokenNaoESeguido) {
  // A 307 on the token endpoint must not be followed, and the fixed text is given.
  servidor.fixar("POST", "/oauth/token", {.status = 307, .cabecalhos = {{"Location", "/outro"}}});
  auto r = renovar(servidor.endereco(), {"id", "segredo"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto(), "O site não liberou o acesso. Entre de novo.");
  // No request may reach the redirect target.
  for (const auto& p : servidor.pedidos()) EXPECT_NE(p.caminho, "/outro");
}

TEST(Rede, SiteForaDoArDaErroDeRede) {
  std::string raiz;
  {
    // The server is destroyed at the end of this block, so its address refuses connections.
    ServidorLocal desligado;
    raiz = desligado.endereco();
  }
  // Both registration and renewal report a refused connection as Rede.
  for (auto erro : {registrar(raiz).error(), renovar(raiz, {"id", "r"}).error()}) {
    EXPECT_TRUE(erro.eh<ErroOauth::Rede>());
    EXPECT_THAT(erro.texto(), testing::StartsWith("sem conexão com o site: "));
  }
}

TEST(LerAcesso, SoSucessoComRespostaLegivel) {
  const std::string reserva = "O site não liberou o acesso. Entre de novo.";
  // From the table, only 200 and 201 succeed. The answer may be an object or an array [access,
  // refresh, expires?], and expires_in must be a non-negative integer, 0 when absent. A null,
  // negative or fractional expires_in, duplicate keys, wrong types or deep nesting fall back to
  // the fixed text. On failure a string error_description comes first, then message even when
  // empty.
  struct Caso {
    long status;
    std::string corpo;
    std::expected<Acesso, std::string> esperado;
  } casos[] = {
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":3600,"token_type":"Bearer"})",
       Acesso{"a", "r", 3600}},
      {201, R"( {"refresh_token":"r","access_token":"a"} )", Acesso{"a", "r", 0}},
      {200, R"(["a","r"])", Acesso{"a", "r", 0}},
      {200, R"(["a","r",7])", Acesso{"a", "r", 7}},
      {200, R"(["a"])", std::unexpected(reserva)},
      {200, R"(["a","r",7,8])", std::unexpected(reserva)},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":null})",
       std::unexpected(reserva)},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":-1})",
       std::unexpected(reserva)},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":1.5})",
       std::unexpected(reserva)},
      {200, R"({"access_token":"a","refresh_token":"r","access_token":"b"})",
       std::unexpected(reserva)},
      {200, R"({"access_token":"a","message":"Faltou o token."})",
       std::unexpected("Faltou o token.")},
      {200, R"({"access_token":"a","refresh_token":5})", std::unexpected(reserva)},
      {200, "", std::unexpected(reserva)},
      {400, R"({"error":"invalid_grant","error_description":"Código expirado."})",
       std::unexpected("Código expirado.")},
      {400, R"({"error_description":7,"message":"","error":"x"})", std::unexpected("")},
      {401, R"({"access_token":"a","refresh_token":"r"})", std::unexpected(reserva)},
      {502, "<html>Bad Gateway</html>", std::unexpected(reserva)},
      // Nesting too deep to walk is no answer at all.
      {200, std::string(100'000, '[') + std::string(100'000, ']'), std::unexpected(reserva)},
      {400, R"({"message":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       std::unexpected(reserva)},
  };
  for (const auto& c : casos) {
    auto a = ler_acesso({.status = c.status, .corpo = c.corpo});
    if (c.esperado) {
      ASSERT_TRUE(a) << c.corpo << ": " << a.error().texto();
      EXPECT_EQ(a->access_token, c.esperado->access_token) << c.corpo;
      EXPECT_EQ(a->refresh_token, c.esperado->refresh_token) << c.corpo;
      EXPECT_EQ(a->expires_in, c.esperado->expires_in) << c.corpo;
    } else {
      ASSERT_FALSE(a) << c.corpo;
      EXPECT_EQ(a.error().texto(), c.esperado.error()) << c.corpo;
    }
  }
  // corpo_excedido marks a body cut at the size limit, which is refused even though the JSON
  // reads.
  auto cortada = ler_acesso({.status = 200,
                             .corpo = R"({"access_token":"a","refresh_token":"r"})",
                             .corpo_excedido = true});
  EXPECT_FALSE(cortada);
}

TEST(Sessao, FormaGuardada) {
  Sessao s{"cli\"ente/ç", "r\n1"};
  // Quotes and the break are escaped in the stored JSON, and ler reads back an equal session.
  EXPECT_EQ(s.json(), R"({"client_id":"cli\"ente/ç","refresh_token":"r\n1"})");
  EXPECT_EQ(Sessao::ler(s.json()), s);

  // ler accepts an object with extra fields, even one nesting its own client_id, or the
  // two-element array form; missing, duplicate, mistyped or wrongly counted fields give the error
  // texts shown.
  struct Caso {
    std::string texto;
    std::expected<Sessao, std::string> esperado;
  } casos[] = {
      {" \n{\"refresh_token\":\"r\",\"extra\":[1,{\"client_id\":0}],\"client_id\":\"c\"}\t",
       Sessao{"c", "r"}},
      {R"(["c","r"])", Sessao{"c", "r"}},
      {R"({"client_id":"c"})", std::unexpected("missing field `refresh_token`")},
      {R"({"client_id":"c","refresh_token":"r","client_id":"d"})",
       std::unexpected("duplicate field `client_id`")},
      {R"({"client_id":1,"refresh_token":"r"})",
       std::unexpected("invalid type: integer `1`, expected a string")},
      {R"(["c"])", std::unexpected("invalid length 1, expected struct Sessao with 2 elements")},
      {R"(["c","r","x"])", std::unexpected("invalid length 3, expected fewer elements in array")},
      {R"("c")", std::unexpected("invalid type: string \"c\", expected struct Sessao")},
  };
  for (const auto& c : casos) EXPECT_EQ(Sessao::ler(c.texto), c.esperado) << c.texto;
  // Trailing text after the JSON, or an empty input, is an error.
  for (const char* quebrado : {R"({"client_id":"c","refresh_token":"r"} x)", ""})
    EXPECT_FALSE(Sessao::ler(quebrado)) << quebrado;
}

}  // namespace
}  // namespace quorvel::oauth
