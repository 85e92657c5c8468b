/*
 * Drives the HTTP client against a local test server and checks both what goes out and what comes
 * back: the address, headers, query and body it sends, the ErroApi variant each status turns into,
 * how the envelope's data and meta are read, the limits on body size and nesting, and the renewal
 * of a refused token. The Api fixture pairs a ServidorLocal with a client whose token is "velho".
 * Each test scripts replies with fixar, roteirizar or tratar, calls chamar or resposta, then
 * inspects the requests the server recorded. Copies of one client share the credential a renewal
 * leaves, and the renewal and threading tests rely on that.
 */
#include "core/api/cliente.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/apoio/servidor_local.hpp"

namespace quorvel::api {
namespace {

// A small record standing in for the service's records.
struct Registro {
  // The reader below accepts exactly these two fields. The defaulted equality lets EXPECT_EQ
  // compare whole vectors of records in the envelope tests.
  std::uint64_t id = 0;
  std::string titulo;
  bool operator==(const Registro&) const = default;
};

}  // namespace
}  // namespace quorvel::api

namespace quorvel::json {

template <>
struct Leitor<api::Registro> {
  // Reads one record from a reply's data and returns a message instead of throwing. The /errado
  // case shows chamar<Registro> turning such a message into a Servidor error whose text starts
  // with "resposta inesperada: ".
  static std::expected<api::Registro, std::string> ler(const Valor& v) {
    // Null data, as from a 204 or a reply that is not JSON, fails here. So those replies can only
    // be read as a plain json::Valor.
    if (!v.is_object())
      return std::unexpected(std::string("invalid type: ") + v.type_name() +
                             ", expected struct Registro");
    auto id = v.find("id");
    if (id == v.end()) return std::unexpected("missing field `id`");
    // Strings, negative numbers and fractional numbers all fail this check. An id sent as "1"
    // takes this branch.
    if (!id->is_number_unsigned())
      return std::unexpected("invalid type: " + id->dump() + ", expected u64");
    auto titulo = v.find("titulo");
    // An absent titulo and a titulo of another type give the same message.
    if (titulo == v.end() || !titulo->is_string()) return std::unexpected("missing field `titulo`");
    return api::Registro{id->get<std::uint64_t>(), titulo->get<std::string>()};
  }
};

template <>
struct Leitor<std::vector<api::Registro>> {
  // Stops at the first record that fails and returns its message. One bad item therefore fails the
  // whole list rather than being skipped.
  static std::expected<std::vector<api::Registro>, std::string> ler(const Valor& v) {
    if (!v.is_array())
      return std::unexpected(std::string("invalid type: ") + v.type_name() +
                             ", expected a sequence");
    std::vector<api::Registro> itens;
    for (const auto& item : v) {
      auto r = Leitor<api::Registro>::ler(item);
      if (!r) return std::unexpected(r.error());
      itens.push_back(std::move(*r));
    }
    return itens;
  }
};

}  // namespace quorvel::json

namespace quorvel::api {
namespace {

using teste::envelope;
using teste::PedidoRecebido;
using teste::Roteiro;
using teste::ServidorLocal;
using namespace std::chrono_literals;

class Api : public ::testing::Test {
 protected:
  ServidorLocal servidor;
  // The base ends in several slashes, yet requests arrive at /api/v1/eu. The client joins base and
  // path without repeating the separator.
  ApiQuorvel api = ApiQuorvel::com_base(servidor.endereco("/api/v1///"), "velho");

  // A handler that refuses the token "velho" and accepts any other.
  void aceitar_so_token_novo(const std::string& caminho) {
    servidor.tratar("GET", caminho, [](const PedidoRecebido& p, httplib::Response& res) {
      // Compares the whole header, so only the exact credential "Bearer velho" is refused. The
      // message in the 401 body does not matter, because the client turns a 401 into ChaveInvalida
      // and drops its text.
      if (p.cabecalho("Authorization") == "Bearer velho") {
        res.status = 401;
        res.set_content(R"({"message":"expirado"})", "application/json");
        return;
      }
      res.set_content(envelope(R"({"ok":true})"), "application/json");
    });
  }

  std::vector<std::string> credenciais_recebidas() const {
    std::vector<std::string> saida;
    // A request without the header yields an empty string. The result therefore keeps one entry
    // per request, in arrival order.
    for (const auto& p : servidor.pedidos())
      saida.push_back(p.cabecalho("Authorization").value_or(""));
    return saida;
  }
};

// Sends one request of each shape and checks what the server recorded: the path under the base,
// the fixed Accept and User-Agent headers, the bearer token, query encoding and the JSON body.
TEST_F(Api, EnviaEnderecoCabecalhosConsultaECorpo) {
  servidor.fixar("GET", "/api/v1/eu", {.corpo = envelope("{}")});
  servidor.fixar("GET", "/api/v1/favoritos", {.corpo = envelope("[]")});
  servidor.fixar("GET", "/api/v1/favoritos/12", {.corpo = envelope("{}")});
  servidor.fixar("POST", "/api/v1/pastas", {.status = 201, .corpo = envelope("{}")});

  // With neither query nor body, consulta and corpo arrive empty.
  ASSERT_TRUE(api.chamar<json::Valor>(Metodo::Get, "/eu"));
  ASSERT_TRUE(
      api.chamar<json::Valor>(Metodo::Get, "/favoritos", {{"busca", "a b&c"}, {"limite", "10"}}));
  // A query already in the path is kept, and the added pairs follow it after &, giving x=1&a=b.
  ASSERT_TRUE(api.chamar<json::Valor>(Metodo::Get, "/favoritos/12?x=1", {{"a", "b"}}));
  // The serialised body keeps the keys in insertion order and writes the accented letter as raw
  // UTF-8. The expected string below checks this byte for byte.
  json::Valor corpo = {{"nome", "Música"}, {"pai", nullptr}, {"ordem", 3}};
  ASSERT_TRUE(api.chamar<json::Valor>(Metodo::Post, "/pastas", {}, corpo));

  auto pedidos = servidor.pedidos();
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(pedidos[0].caminho, "/api/v1/eu");
  EXPECT_EQ(pedidos[0].consulta, "");
  EXPECT_EQ(pedidos[0].cabecalho("Authorization"), "Bearer velho");
  EXPECT_EQ(pedidos[0].cabecalho("Accept"), "application/json");
  EXPECT_EQ(pedidos[0].cabecalho("User-Agent"), "QuorvelDesktop/0.2.1");
  EXPECT_EQ(pedidos[0].corpo, "");
  EXPECT_EQ(pedidos[1].consulta, "busca=a+b%26c&limite=10");
  EXPECT_EQ(pedidos[2].consulta, "x=1&a=b");
  EXPECT_EQ(pedidos[3].metodo, "POST");
  EXPECT_EQ(pedidos[3].cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(pedidos[3].corpo, R"({"nome":"Música","pai":null,"ordem":3})");
}

// Each case scripts one reply and expects exactly one error variant. Together the cases pin down
// which parts of the body and headers the client reads for each status.
TEST_F(Api, CadaStatusViraSeuErro) {
  const std::string html = "<html><body>Internal Server Error</body></html>";
  // For 422, the client takes the string messages in an errors object and joins them with single
  // spaces, in the reply's order. It skips values that are not lists ("solto") and items that are
  // not strings (3), so titulo and url give "obrigatório inválida longa". An empty errors object,
  // or errors given as a list, falls back to message; no message at all gives "erro sem mensagem".
  struct Caso {
    // For 403, the required scope is kept only when it is text; a number gives nullopt.
    std::string nome;
    Roteiro roteiro;
    // For 429, Retry-After counts only as plain digits with an optional leading +, up to the
    // largest 64-bit value. Overflow, letters, a minus sign, decimals, a lone +, an HTTP date or a
    // missing header all give the default of 60 seconds. Other statuses become Servidor with their
    // status code. An empty message is kept as it is, while a message that is not text, or an HTML
    // body, gives the fallback text.
    ErroApi esperado;
  } casos[] = {
      {"401",
       {.status = 401, .corpo = R"({"message":"token expirado"})"},
       ErroApi::ChaveInvalida{}},
      {"403 com escopo",
       {.status = 403,
        .corpo = R"({"message":"sem acesso","permissao_necessaria":"notas:escrever"})"},
       ErroApi::SemPermissao{"sem acesso", "notas:escrever"}},
      {"403 com escopo que não é texto",
       {.status = 403, .corpo = R"({"message":"sem acesso","permissao_necessaria":7})"},
       ErroApi::SemPermissao{"sem acesso", std::nullopt}},
      {"404",
       {.status = 404, .corpo = R"({"message":"Link não encontrado."})"},
       ErroApi::NaoEncontrado{"Link não encontrado."}},
      {"422 com errors na ordem da resposta",
       {.status = 422,
        .corpo =
            R"({"message":"dados inválidos","errors":{"titulo":["obrigatório"],"x":"solto","url":["inválida",3,"longa"]}})"},
       ErroApi::Invalido{"obrigatório inválida longa"}},
      {"422 com errors vazio",
       {.status = 422, .corpo = R"({"message":"dados inválidos","errors":{}})"},
       ErroApi::Invalido{"dados inválidos"}},
      {"422 com errors lista",
       {.status = 422, .corpo = R"({"message":"dados inválidos","errors":["a"]})"},
       ErroApi::Invalido{"dados inválidos"}},
      {"422 sem nada", {.status = 422, .corpo = "{}"}, ErroApi::Invalido{"erro sem mensagem"}},
      {"429 30", {.status = 429, .cabecalhos = {{"Retry-After", "30"}}}, ErroApi::Limite{30}},
      {"429 +30", {.status = 429, .cabecalhos = {{"Retry-After", "+30"}}}, ErroApi::Limite{30}},
      {"429 máximo",
       {.status = 429, .cabecalhos = {{"Retry-After", "18446744073709551615"}}},
       ErroApi::Limite{18446744073709551615u}},
      {"429 acima do máximo",
       {.status = 429, .cabecalhos = {{"Retry-After", "18446744073709551616"}}},
       ErroApi::Limite{60}},
      {"429 abc", {.status = 429, .cabecalhos = {{"Retry-After", "abc"}}}, ErroApi::Limite{60}},
      {"429 -5", {.status = 429, .cabecalhos = {{"Retry-After", "-5"}}}, ErroApi::Limite{60}},
      {"429 2.5", {.status = 429, .cabecalhos = {{"Retry-After", "2.5"}}}, ErroApi::Limite{60}},
      {"429 +", {.status = 429, .cabecalhos = {{"Retry-After", "+"}}}, ErroApi::Limite{60}},
      {"429 data",
       {.status = 429, .cabecalhos = {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}},
       ErroApi::Limite{60}},
      {"429 sem cabeçalho", {.status = 429}, ErroApi::Limite{60}},
      {"500 HTML",
       {.status = 500, .corpo = html, .tipo = "text/html"},
       ErroApi::Servidor{"erro sem mensagem", 500}},
      {"503 com mensagem",
       {.status = 503, .corpo = R"({"message":"manutenção"})"},
       ErroApi::Servidor{"manutenção", 503}},
      {"409 com mensagem vazia",
       {.status = 409, .corpo = R"({"message":""})"},
       ErroApi::Servidor{"", 409}},
      {"message que não é texto",
       {.status = 402, .corpo = R"({"message":["x"]})"},
       ErroApi::Servidor{"erro sem mensagem", 402}},
  };
  // roteirizar runs before every call, so each call meets the reply of its own case.
  for (auto& c : casos) {
    servidor.roteirizar("GET", "/api/v1/x", c.roteiro);
    auto r = api.chamar<json::Valor>(Metodo::Get, "/x");
    ASSERT_FALSE(r) << c.nome;
    EXPECT_EQ(r.error(), c.esperado) << c.nome << ": " << r.error().texto();
  }
}

// texto() gives fixed wording for ChaveInvalida, Limite, Servidor and Rede; Servidor adds the
// status and Rede adds the connection failure to the message. SemPermissao, NaoEncontrado and
// Invalido show their message unchanged.
TEST(ErroApi, TextosMostrados) {
  struct Caso {
    ErroApi erro;
    std::string texto;
  } casos[] = {
      {ErroApi::ChaveInvalida{},
       "chave inválida, vencida ou revogada: crie uma nova em Perfil → Chaves de API"},
      {ErroApi::SemPermissao{"sem acesso", "notas:escrever"}, "sem acesso"},
      {ErroApi::NaoEncontrado{"Nota não encontrada."}, "Nota não encontrada."},
      {ErroApi::Invalido{"Caminho inválido."}, "Caminho inválido."},
      {ErroApi::Limite{30}, "muitas chamadas seguidas; tente de novo em 30 s"},
      {ErroApi::Servidor{"erro sem mensagem", 500}, "erro 500 do servidor: erro sem mensagem"},
      {ErroApi::Servidor{"manutenção", 503}, "erro 503 do servidor: manutenção"},
      {ErroApi::Rede{"Connection refused"}, "sem conexão com o Quorvel: Connection refused"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.erro.texto(), c.texto);
  // Only a SemPermissao that carries a scope yields a value here. Other variants, such as the
  // NaoEncontrado at index 2, give nullopt.
  EXPECT_EQ(casos[1].erro.permissao_necessaria(), "notas:escrever");
  EXPECT_EQ(casos[2].erro.permissao_necessaria(), std::nullopt);
}

TEST(ApiRede, FalhaDeTransporteNaoMostraACredencial) {
  // The server lives only inside the block, so its address is left with nothing listening and the
  // call fails at the transport level.
  std::string endereco;
  {
    ServidorLocal fechado;
    endereco = fechado.endereco("/api/v1");
  }
  auto api = ApiQuorvel::com_base(endereco, "segredo-123");
  auto r = api.chamar<json::Valor>(Metodo::Get, "/eu");
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().eh<ErroApi::Rede>());
  EXPECT_TRUE(r.error().texto().starts_with("sem conexão com o Quorvel: ")) << r.error().texto();
  // The token must not appear anywhere in the text of the transport error.
  EXPECT_EQ(r.error().texto().find("segredo-123"), std::string::npos);
}

TEST_F(Api, CredencialComQuebraDeLinhaNaoSai) {
  // A token containing CR LF is never sent. The server records no request, and the error is Rede,
  // with none of the token's text in it.
  auto injetada = ApiQuorvel::com_base(servidor.endereco("/api/v1"), "abc\r\nX-Outro: 1");
  auto r = injetada.chamar<json::Valor>(Metodo::Get, "/eu");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().eh<ErroApi::Rede>());
  EXPECT_EQ(r.error().texto().find("abc"), std::string::npos);
  EXPECT_TRUE(servidor.pedidos().empty());
}

TEST_F(Api, RedirecionamentoNaoESeguido) {
  ServidorLocal outro;
  // The 302 points at a second server. The client does not follow it: it reports Servidor with
  // status 302, and the second server records no request.
  servidor.fixar("GET", "/api/v1/eu",
                 {.status = 302, .cabecalhos = {{"Location", outro.endereco("/roubar")}}});
  auto r = api.chamar<json::Valor>(Metodo::Get, "/eu");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErroApi(ErroApi::Servidor{"erro sem mensagem", 302}));
  EXPECT_TRUE(outro.pedidos().empty());
}

// Meta can be read from an object by key, ignoring unknown keys and taking 0 for missing ones. It
// can also be read from an array by position, in the order total, pagina, paginas, limite, usado,
// cota; fewer than six items leave the rest at 0, and a seventh item fails.
TEST(Meta, PorChaveEPorPosicao) {
  struct Caso {
    std::string json;
    std::optional<Meta> meta;  // none: the reading fails
  } casos[] = {
      {R"({"total":7,"pagina":2,"paginas":3,"limite":100,"usado":5,"cota":10,"outra":"x"})",
       Meta{7, 2, 3, 100, 5, 10}},
      {R"({"limite":20})", Meta{0, 0, 0, 20, 0, 0}},
      {"{}", Meta{}},
      {"[7,1,1,100]", Meta{7, 1, 1, 100, 0, 0}},
      {"[1,2,3,4,5,6]", Meta{1, 2, 3, 4, 5, 6}},
      {"[]", Meta{}},
      {"[1,2,3,4,5,6,7]", std::nullopt},
      {R"({"total":18446744073709551615,"pagina":4294967295})",
       Meta{18446744073709551615u, 4294967295u, 0, 0, 0, 0}},
      {R"({"total":-0})", Meta{}},
      {R"({"pagina":4294967296})", std::nullopt},
      {R"({"total":18446744073709551616})", std::nullopt},
      {R"({"total":"5"})", std::nullopt},
      {R"({"total":-5})", std::nullopt},
      {R"({"total":2.5})", std::nullopt},
      {R"({"total":1.0})", std::nullopt},
      {R"({"total":null})", std::nullopt},
      {R"([1,"2"])", std::nullopt},
      {R"("meta")", std::nullopt},
      {"null", std::nullopt},
  };
  // Each field must be a non-negative integer that fits its type. total reaches
  // 18446744073709551615 while pagina stops at 4294967295, and -0 reads as 0. Strings, negatives,
  // 2.5, even 1.0, null, and a top level that is neither an object nor an array all fail the whole
  // read.
  for (const auto& c : casos) {
    auto lida = json::ler<Meta>(json::Valor::parse(c.json));
    if (c.meta) {
      ASSERT_TRUE(lida) << c.json << ": " << lida.error();
      EXPECT_EQ(*lida, *c.meta) << c.json;
    } else {
      EXPECT_FALSE(lida) << c.json;
    }
  }
}

// A meta that fails to read does not fail the call. The data is still returned and meta falls back
// to Meta{}, just as when meta is absent; a meta given as an array is read by position.
TEST_F(Api, EnvelopeComMetaDanificadaAusenteOuEmLista) {
  const std::string lista = R"([{"id":1,"titulo":"Um"},{"id":2,"titulo":"Dois"}])";
  const std::vector<Registro> esperada = {{1, "Um"}, {2, "Dois"}};
  struct Caso {
    std::string corpo;
    Meta meta;
  } casos[] = {
      {envelope(lista, R"({"total":"5","pagina":1})"), Meta{}},
      {envelope(lista), Meta{}},
      {envelope(lista, "[7,1,1,100]"), Meta{7, 1, 1, 100, 0, 0}},
      {envelope(lista, R"({"total":2,"pagina":1,"paginas":1,"limite":50})"),
       Meta{2, 1, 1, 50, 0, 0}},
  };
  for (const auto& c : casos) {
    servidor.roteirizar("GET", "/api/v1/favoritos", {.corpo = c.corpo});
    auto r = api.chamar<std::vector<Registro>>(Metodo::Get, "/favoritos");
    ASSERT_TRUE(r) << c.corpo << ": " << r.error().texto();
    EXPECT_EQ(r->first, esperada);
    EXPECT_EQ(r->second, c.meta) << c.corpo;
  }
}

TEST_F(Api, DataNuloOuIlegivel) {
  // 204 and other replies without an envelope: null data, read only as a plain value.
  servidor.fixar("DELETE", "/api/v1/favoritos/1", {.status = 204});
  servidor.fixar("GET", "/api/v1/html", {.corpo = "<p>oi</p>", .tipo = "text/html"});
  servidor.fixar("GET", "/api/v1/errado", {.corpo = envelope(R"({"id":"1","titulo":"x"})")});

  auto valor = api.chamar<json::Valor>(Metodo::Delete, "/favoritos/1");
  ASSERT_TRUE(valor) << valor.error().texto();
  // A reply without an envelope also leaves meta at its default.
  EXPECT_TRUE(valor->first.is_null());
  EXPECT_EQ(valor->second, Meta{});
  auto html = api.chamar<json::Valor>(Metodo::Get, "/html");
  ASSERT_TRUE(html);
  EXPECT_TRUE(html->first.is_null());

  // Asked for a Registro, the same null data become Servidor errors, and so does data whose id is
  // text. Each keeps the reply's status, 204 or 200, and explains the reading failure after
  // "resposta inesperada: ".
  struct Caso {
    std::string caminho;
    Metodo metodo;
    std::uint16_t status;
  } casos[] = {{"/favoritos/1", Metodo::Delete, 204},
               {"/html", Metodo::Get, 200},
               {"/errado", Metodo::Get, 200}};
  for (const auto& c : casos) {
    auto registro = api.chamar<Registro>(c.metodo, c.caminho);
    ASSERT_FALSE(registro) << c.caminho;
    auto* erro = registro.error().como<ErroApi::Servidor>();
    ASSERT_NE(erro, nullptr) << registro.error().texto();
    EXPECT_EQ(erro->status, c.status);
    EXPECT_TRUE(registro.error().texto().starts_with("erro " + std::to_string(c.status) +
                                                     " do servidor: resposta inesperada: "))
        << registro.error().texto();
  }
  // The list reader fails the same way on the null data of a 204.
  auto lista = api.chamar<std::vector<Registro>>(Metodo::Delete, "/favoritos/1");
  ASSERT_FALSE(lista);
  EXPECT_TRUE(lista.error().texto().starts_with("erro 204 do servidor: resposta inesperada: "));
}

// A reply nested deeper than any record reads as no JSON at all (null data),
// rather than being copied or printed level by level until the stack runs out.
TEST_F(Api, RespostaAninhadaDemaisEDataNulo) {
  const std::string fundo = std::string(100'000, '[') + std::string(100'000, ']');
  servidor.fixar("GET", "/api/v1/arvore", {.corpo = envelope(fundo)});
  servidor.fixar("GET", "/api/v1/favoritos",
                 {.corpo = envelope("[]", R"({"total":)" + fundo + "}")});
  for (const auto* caminho : {"/arvore", "/favoritos"}) {
    auto r = api.chamar<json::Valor>(Metodo::Get, caminho);
    ASSERT_TRUE(r) << caminho << ": " << r.error().texto();
    EXPECT_TRUE(r->first.is_null()) << caminho;
  }
}

// resposta returns the raw body. Its last argument caps how many bytes are read, and
// corpo_excedido reports that the cap was hit.
TEST_F(Api, RespostaCortaOCorpoNoLimiteDado) {
  servidor.fixar("GET", "/api/v1/arquivo",
                 {.corpo = std::string(5000, 'x'), .tipo = "application/pdf"});
  // The reply announces 5000 bytes: nothing of it is read.
  auto r = api.resposta(Metodo::Get, "/arquivo", {}, Corpo::Nenhum{}, 1000);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_TRUE(r->corpo_excedido);
  EXPECT_EQ(r->corpo.size(), 0u);
  servidor.tratar("GET", "/api/v1/sem-tamanho", [](const PedidoRecebido&, httplib::Response& res) {
    res.set_chunked_content_provider("application/pdf",
                                     [](std::size_t desde, httplib::DataSink& destino) {
                                       // Writes 500-byte chunks without announcing a length until
                                       // 5000 bytes have gone out. The client keeps exactly the
                                       // first 1000 bytes, two chunks, and flags the rest.
                                       if (desde >= 5000) {
                                         destino.done();
                                         return true;
                                       }
                                       return destino.write(std::string(500, 'x').data(), 500);
                                     });
  });
  auto cortada = api.resposta(Metodo::Get, "/sem-tamanho", {}, Corpo::Nenhum{}, 1000);
  ASSERT_TRUE(cortada) << cortada.error().texto();
  EXPECT_TRUE(cortada->corpo_excedido);
  EXPECT_EQ(cortada->corpo.size(), 1000u);
  // Without the cap argument, the same 5000-byte reply is read whole.
  auto inteira = api.resposta(Metodo::Get, "/arquivo", {}, Corpo::Nenhum{});
  ASSERT_TRUE(inteira);
  EXPECT_EQ(inteira->corpo.size(), 5000u);
}

// A reply beyond the limit reads as one that is not JSON (null data), whether it
// announces its length or not; one just within it reads whole.
TEST_F(Api, RespostaAlemDoLimiteNaoELida) {
  const std::string inicio = R"({"data":")", fim = R"("})";
  // cabe is chosen so that wrapper plus filling comes to exactly max_resposta bytes. cabe + 1 is
  // one byte over the limit and must read as null data.
  const std::size_t cabe = max_resposta - inicio.size() - fim.size();
  // Set before each request, read by the server's thread.
  std::atomic<std::size_t> recheio = 0;
  std::atomic<bool> anunciado = false;
  servidor.tratar("GET", "/api/v1/arvore", [&](const PedidoRecebido&, httplib::Response& res) {
    teste::responder_longo(res, inicio, recheio.load(), fim, anunciado.load());
  });
  // Both sizes are tried with and without an announced length, so the limit is checked on both
  // reading paths.
  for (bool anunciar : {true, false}) {
    for (std::size_t tamanho : {cabe, cabe + 1}) {
      anunciado = anunciar;
      recheio = tamanho;
      auto r = api.chamar<json::Valor>(Metodo::Get, "/arvore");
      ASSERT_TRUE(r) << r.error().texto();
      if (tamanho == cabe)
        EXPECT_EQ(r->first.get_ref<const std::string&>().size(), cabe);
      else
        EXPECT_TRUE(r->first.is_null()) << anunciar;
    }
  }
}

// Four cases. Without a renewer, the 401 is final. A renewer returning nullopt is asked once and
// nothing is resent. A new token is resent once and succeeds. A renewed token that is refused
// again ends in ChaveInvalida, with no second renewal.
TEST_F(Api, Renovacao) {
  aceitar_so_token_novo("/api/v1/eu");
  struct Caso {
    std::string nome;
    bool com_renovador;
    std::optional<std::string> renovado;
    bool sucesso;
    std::vector<std::string> credenciais;  // as the server saw them, in order
    int chamadas_do_renovador;
  } casos[] = {
      {"sem renovador", false, std::nullopt, false, {"Bearer velho"}, 0},
      {"renovador sem token", true, std::nullopt, false, {"Bearer velho"}, 1},
      {"renovador com token", true, "novo", true, {"Bearer velho", "Bearer novo"}, 1},
      {"token renovado também recusado", true, "velho", false, {"Bearer velho", "Bearer velho"}, 1},
  };
  for (const auto& c : casos) {
    servidor.limpar_pedidos();
    int chamadas = 0;
    auto base = ApiQuorvel::com_base(servidor.endereco("/api/v1"), "velho");
    auto cliente = c.com_renovador ? base.com_renovador([&] {
      ++chamadas;
      return c.renovado;
    })
                                   : base;
    // The copy is taken before the call renews the token. The check below shows the renewed
    // credential reaching a copy made earlier.
    auto copia = cliente;
    auto r = cliente.chamar<json::Valor>(Metodo::Get, "/eu");
    EXPECT_EQ(r.has_value(), c.sucesso) << c.nome;
    if (!r) {
      EXPECT_EQ(r.error(), ErroApi(ErroApi::ChaveInvalida{})) << c.nome;
    }
    EXPECT_EQ(credenciais_recebidas(), c.credenciais) << c.nome;
    EXPECT_EQ(chamadas, c.chamadas_do_renovador) << c.nome;

    // Every copy sends the credential the renewal left, without renewing again.
    servidor.limpar_pedidos();
    (void)copia.chamar<json::Valor>(Metodo::Get, "/eu");
    EXPECT_EQ(credenciais_recebidas().front(), "Bearer " + c.renovado.value_or("velho")) << c.nome;
  }
}

// The server holds both requests until both have arrived with the old token, so both get a 401
// before either retries. The client still calls the renewer only once, and both retries carry the
// new token: two old credentials and two new ones in all.
TEST_F(Api, DuasRecusasAoMesmoTempoRenovamUmaVez) {
  std::mutex trava;
  std::condition_variable mudou;
  int recusados = 0;
  // Both requests get their 401 only once both have arrived with the old token.
  servidor.tratar("GET", "/api/v1/eu", [&](const PedidoRecebido& p, httplib::Response& res) {
    if (p.cabecalho("Authorization") == "Bearer velho") {
      std::unique_lock l(trava);
      ++recusados;
      mudou.notify_all();
      // The 10-second bound keeps the test from hanging if the second request never arrives.
      mudou.wait_for(l, 10s, [&] { return recusados >= 2; });
      res.status = 401;
      res.set_content(R"({"message":"expirado"})", "application/json");
      return;
    }
    res.set_content(envelope(R"({"ok":true})"), "application/json");
  });
  std::atomic<int> chamadas = 0;
  auto cliente = api.com_renovador([&]() -> std::optional<std::string> {
    ++chamadas;
    return "novo";
  });

  std::optional<Resultado<std::pair<json::Valor, Meta>>> a, b;
  std::thread fio_a([&] { a = cliente.chamar<json::Valor>(Metodo::Get, "/eu"); });
  // The second thread uses a copy captured by value. The single renewal is therefore shared across
  // copies, not only within one object.
  std::thread fio_b([&, copia = cliente] { b = copia.chamar<json::Valor>(Metodo::Get, "/eu"); });
  fio_a.join();
  fio_b.join();

  ASSERT_TRUE(*a) << a->error().texto();
  ASSERT_TRUE(*b) << b->error().texto();
  EXPECT_EQ(chamadas.load(), 1);
  auto credenciais = credenciais_recebidas();
  EXPECT_EQ(std::ranges::count(credenciais, "Bearer velho"), 2);
  EXPECT_EQ(std::ranges::count(credenciais, "Bearer novo"), 2);
}

// Copies of one client busy on many threads at once, as the desktop and the
// assistant use theirs: every call gets its own reply, none fails.
TEST_F(Api, CopiasEmMuitosFiosAoMesmoTempo) {
  // Answers each numbered path with its own id, so a reply delivered to the wrong call is
  // detected.
  servidor.tratar("GET", R"(/api/v1/favoritos/\d+)",
                  [](const PedidoRecebido& p, httplib::Response& res) {
                    auto id = p.caminho.substr(p.caminho.rfind('/') + 1);
                    res.set_content(envelope(R"({"id":)" + id + "}"), "application/json");
                  });
  constexpr int fios = 8;
  constexpr int chamadas = 2000;
  std::atomic<int> erradas = 0;
  std::vector<std::thread> lista;
  for (int i = 0; i < fios; ++i)
    lista.emplace_back([&erradas, i, copia = api] {
      for (int j = 0; j < chamadas; ++j) {
        // Ids are unique across threads: thread i uses i*2000 through i*2000+1999.
        auto id = i * chamadas + j;
        auto r = copia.chamar<json::Valor>(Metodo::Get, "/favoritos/" + std::to_string(id));
        if (!r || r->first != json::Valor{{"id", id}}) ++erradas;
      }
    });
  for (auto& fio : lista) fio.join();
  EXPECT_EQ(erradas.load(), 0);
  // 8 threads times 2000 calls makes 16,000 requests, so no call was retried or lost.
  EXPECT_EQ(servidor.pedidos().size(), std::size_t{fios * chamadas});
}

TEST_F(Api, ReenvioDeMultipartLevaFronteiraNova) {
  // The first attempt gets 401. The renewer then supplies a token, and the multipart body is sent
  // a second time.
  servidor.roteirizar("POST", "/api/v1/arquivos-notas", {.status = 401});
  servidor.roteirizar("POST", "/api/v1/arquivos-notas",
                      {.status = 201, .corpo = envelope(R"({"id":9})")});
  auto cliente = api.com_renovador([] { return std::optional<std::string>("novo"); });
  Corpo corpo = Corpo::Multipart{"nota.pdf", "%PDF-1.4 corpo", {{"pasta_id", "3"}}};
  auto r = cliente.chamar_com<json::Valor>(Metodo::Post, "/arquivos-notas", {}, corpo);
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(r->first, json::Valor::parse(R"({"id":9})"));

  auto pedidos = servidor.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  std::string tipos[2];
  for (int i = 0; i < 2; ++i) {
    tipos[i] = pedidos[i].cabecalho("Content-Type").value_or("");
    EXPECT_TRUE(tipos[i].starts_with("multipart/form-data; boundary=----quorvel")) << tipos[i];
    // Read back by the server's own multipart parser: the field first, then the file.
    ASSERT_EQ(pedidos[i].partes.size(), 2u);
    EXPECT_EQ(pedidos[i].partes[0].nome, "pasta_id");
    EXPECT_EQ(pedidos[i].partes[0].conteudo, "3");
    EXPECT_EQ(pedidos[i].partes[1].nome, "arquivo");
    EXPECT_EQ(pedidos[i].partes[1].arquivo, "nota.pdf");
    EXPECT_EQ(pedidos[i].partes[1].tipo, "application/pdf");
    EXPECT_EQ(pedidos[i].partes[1].conteudo, "%PDF-1.4 corpo");
  }
  // Each attempt builds its body with a fresh boundary, so the two Content-Type headers differ.
  EXPECT_NE(tipos[0], tipos[1]);
}

}  // namespace
}  // namespace quorvel::api
