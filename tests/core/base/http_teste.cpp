#include "core/base/http.hpp"

#include <dlfcn.h>
#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include "core/base/descritor.hpp"
#include "tests/apoio/servidor_local.hpp"

namespace quorvel::http {
namespace {

using teste::Roteiro;
using teste::ServidorLocal;

// The name that the tests' own resolver never answers while a gate is set.
constexpr std::string_view nome_mudo = "resolvedor-mudo.test";
std::atomic<teste::Portao*> portao_do_resolvedor{nullptr};

}  // namespace
}  // namespace quorvel::http

// The tests' own resolver, in place of the C library's for this program
// (libcurl's lookup thread calls it): a lookup of `nome_mudo` waits at the
// gate, as a resolver that never answers, and then finds nothing; every
// other name is the system's.
extern "C" int getaddrinfo(const char* nome, const char* servico, const addrinfo* dicas,
                           addrinfo** achados) {
  using quorvel::http::nome_mudo;
  if (nome != nullptr && nome == nome_mudo) {
    if (auto* portao = quorvel::http::portao_do_resolvedor.load()) portao->esperar();
    return EAI_NONAME;
  }
  using Resolvedor = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto sistema = reinterpret_cast<Resolvedor>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return sistema(nome, servico, dicas, achados);
}

namespace quorvel::http {
namespace {

TEST(CodificarFormulario, SegueAsRegrasDeFormulario) {
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"a b&c", "a+b%26c"},
      {"AZaz09*-._", "AZaz09*-._"},
      {"ação", "a%C3%A7%C3%A3o"},
      {"x=1/2?~", "x%3D1%2F2%3F%7E"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(codificar_formulario(c.entrada), c.esperado) << c.entrada;
  EXPECT_EQ(codificar_pares({{"busca", "a b&c"}, {"limite", "10"}}), "busca=a+b%26c&limite=10");
}

TEST(Cliente, EnviaCabecalhosECorpoEGuardaOsDaResposta) {
  ServidorLocal servidor;
  servidor.roteirizar("POST", "/eco",
                      {.status = 201, .corpo = "ok", .cabecalhos = {{"X-Um", "1"}}});
  Cliente cliente({.agente = "Teste/1"});
  auto r = cliente.enviar({.metodo = "POST",
                           .url = servidor.endereco("/eco"),
                           .cabecalhos = {{"Content-Type", "application/json"}},
                           .corpo = R"({"a":1})"});
  ASSERT_TRUE(r) << r.error().texto;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->corpo, "ok");
  EXPECT_EQ(r->cabecalho("x-um"), "1");
  auto recebidos = servidor.pedidos();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0].corpo, R"({"a":1})");
  EXPECT_EQ(recebidos[0].cabecalho("User-Agent"), "Teste/1");
}

TEST(Cliente, CortaOCorpoNoLimiteSemErro) {
  ServidorLocal servidor;
  servidor.fixar("GET", "/grande", {.corpo = std::string(100000, 'x'), .tipo = "text/plain"});
  Cliente cliente({});
  auto r = cliente.enviar({.url = servidor.endereco("/grande"), .limite_corpo = 1000});
  ASSERT_TRUE(r) << r.error().texto;
  EXPECT_TRUE(r->corpo_excedido);
  EXPECT_EQ(r->corpo.size(), 1000u);
}

TEST(Cliente, RedirecionamentoSoESeguidoQuandoPedido) {
  ServidorLocal servidor;
  servidor.fixar("GET", "/de", {.status = 302, .cabecalhos = {{"Location", "/para"}}});
  servidor.fixar("GET", "/para", {.corpo = "destino", .tipo = "text/plain"});

  auto parado = Cliente({}).enviar({.url = servidor.endereco("/de")});
  ASSERT_TRUE(parado);
  EXPECT_EQ(parado->status, 302);

  auto seguido = Cliente({.max_redirecionamentos = 5}).enviar({.url = servidor.endereco("/de")});
  ASSERT_TRUE(seguido);
  EXPECT_EQ(seguido->status, 200);
  EXPECT_EQ(seguido->corpo, "destino");
  EXPECT_EQ(seguido->url_final, servidor.endereco("/para"));
}

// A header that could smuggle another header (or a request) in never leaves,
// whoever the caller is; the request fails before the server sees anything.
TEST(Cliente, CabecalhoComQuebraDeLinhaERecusado) {
  ServidorLocal servidor;
  servidor.fixar("GET", "/", {.corpo = "{}"});
  const Cliente cliente({});
  const std::vector<Cabecalho> casos = {
      {"X-Valor", "a\r\nX-Injetado: 1"},
      {"X-Valor", "a\nX-Injetado: 1"},
      {"X-Valor", "a\rb"},
      {"X-Valor", std::string("a\0b", 3)},
      {"X-Nome\r\nX-Injetado", "1"},
      {"Authorization", "Bearer x\r\n\r\nGET /outro HTTP/1.1"},
  };
  for (const auto& cabecalho : casos) {
    auto r = cliente.enviar({.url = servidor.endereco("/"), .cabecalhos = {cabecalho}});
    ASSERT_FALSE(r) << cabecalho.nome;
    EXPECT_EQ(r.error().texto, "um cabeçalho da requisição tem quebra de linha");
  }
  EXPECT_TRUE(servidor.pedidos().empty());
  // A tab and other visible bytes are still a header's own business.
  auto r = cliente.enviar({.url = servidor.endereco("/"), .cabecalhos = {{"X-Valor", "a\tb ç"}}});
  ASSERT_TRUE(r) << r.error().texto;
  EXPECT_EQ(servidor.pedidos().at(0).cabecalho("X-Valor"), "a\tb ç");
}

// A request whose descriptor turns readable is cut off at once, while the
// server still holds its answer back, and one whose descriptor is readable
// from the start sends nothing; while it stays quiet, the request goes
// through. "At once" is the wait for the descriptor itself, not for the
// transfer's next wake-up of its own (a fraction of a second later): the
// fastest of a few cuts shows which.
TEST(Cliente, DescritorDeCancelamentoCortaOPedido) {
  ServidorLocal servidor;
  teste::Portao portao;
  servidor.fixar("GET", "/mudo", {.corpo = "tarde", .antes = [&] { portao.esperar(); }});
  servidor.fixar("GET", "/pronto", {.corpo = "ok"});
  const Descritor aviso(::eventfd(0, EFD_CLOEXEC));
  ASSERT_TRUE(aviso);
  const Cliente cliente({});
  const auto enviar = [&](std::string_view caminho, const Descritor& cancelamento) {
    return cliente.enviar({.url = servidor.endereco(caminho), .cancelamento = cancelamento.get()});
  };
  const auto cancelar = [](const Descritor& cancelamento) {
    const std::uint64_t um = 1;
    return ::write(cancelamento.get(), &um, sizeof um) == static_cast<ssize_t>(sizeof um);
  };

  const auto pronto = enviar("/pronto", aviso);
  ASSERT_TRUE(pronto) << pronto.error().texto;
  EXPECT_EQ(pronto->corpo, "ok");

  auto mais_rapido = std::chrono::steady_clock::duration::max();
  constexpr std::size_t cortes = 5;
  for (std::size_t i = 1; i <= cortes; ++i) {
    const Descritor proprio(::eventfd(0, EFD_CLOEXEC));
    ASSERT_TRUE(proprio);
    auto mudo = std::async(std::launch::async, [&] { return enviar("/mudo", proprio); });
    ASSERT_TRUE(portao.chegaram(i));
    const auto inicio = std::chrono::steady_clock::now();
    ASSERT_TRUE(cancelar(proprio));
    const bool cortado = mudo.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    mais_rapido = std::min(mais_rapido, std::chrono::steady_clock::now() - inicio);
    if (!cortado) portao.abrir();
    ASSERT_TRUE(cortado) << "o pedido esperou pela resposta do servidor";
    const auto cancelado = mudo.get();
    ASSERT_FALSE(cancelado);
    EXPECT_TRUE(cancelado.error().cancelado);
  }
  portao.abrir();
  EXPECT_LT(mais_rapido, std::chrono::milliseconds(100))
      << "o corte esperou que a transferência acordasse por si";

  ASSERT_TRUE(cancelar(aviso));
  const auto antes = servidor.pedidos().size();
  const auto nada = enviar("/pronto", aviso);
  ASSERT_FALSE(nada);
  EXPECT_TRUE(nada.error().cancelado);
  EXPECT_EQ(servidor.pedidos().size(), antes);
}

// A cancel cuts a request off at once also while the lookup of its host's
// name hangs (a resolver that never answers, below): the lookup is left to
// end by itself instead of being waited for.
TEST(Cliente, CancelamentoNaoEsperaPelaBuscaDoNome) {
  teste::Portao portao;
  portao_do_resolvedor = &portao;
  struct Devolucao {
    teste::Portao& portao;
    ~Devolucao() {
      portao.abrir();
      portao_do_resolvedor = nullptr;
    }
  } devolucao{portao};
  const Descritor aviso(::eventfd(0, EFD_CLOEXEC));
  ASSERT_TRUE(aviso);
  auto pedido = std::async(std::launch::async, [&] {
    return Cliente({}).enviar(
        {.url = "http://" + std::string(nome_mudo) + ":8080/", .cancelamento = aviso.get()});
  });
  ASSERT_TRUE(portao.chegaram()) << "a busca do nome não chegou ao resolvedor do teste";
  const std::uint64_t um = 1;
  ASSERT_EQ(::write(aviso.get(), &um, sizeof um), static_cast<ssize_t>(sizeof um));
  const bool cortado = pedido.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  portao.abrir();
  ASSERT_TRUE(cortado) << "o corte esperou pelo resolvedor";
  const auto cancelado = pedido.get();
  ASSERT_FALSE(cancelado);
  EXPECT_TRUE(cancelado.error().cancelado);
}

TEST(Cliente, FalhaDeTransporteViraErro) {
  std::string endereco;
  {
    ServidorLocal fechado;
    endereco = fechado.endereco("/");
  }
  auto r = Cliente({.tempo_total = std::chrono::milliseconds(2000)}).enviar({.url = endereco});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().texto.empty());
}

}  // namespace
}  // namespace quorvel::http
