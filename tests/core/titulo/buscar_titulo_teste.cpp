// The page-title fetch against a web server of the test's own on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/titulo/titulo.hpp"
#include "tests/apoio/servidor_local.hpp"

namespace quorvel::titulo {
namespace {

using namespace std::chrono_literals;
using teste::Roteiro;
using teste::ServidorLocal;

// Scripted HTML answer with status 200 unless another is given; the content type always names
// UTF-8.
Roteiro pagina(std::string html, int status = 200) {
  return {.status = status, .corpo = std::move(html), .tipo = "text/html; charset=utf-8"};
}

// Scripted 301 with an empty body whose Location is destino; atraso holds the answer back, which
// the deadline test uses to make each hop cost time.
Roteiro para(std::string destino, std::chrono::milliseconds atraso = 0ms) {
  return {.status = 301,
          .corpo = "",
          .tipo = "text/html",
          .cabecalhos = {{"Location", std::move(destino)}},
          .atraso = atraso};
}

// A page of `tamanho` bytes whose title element ends exactly at byte `fim`.
std::string pagina_grande(std::size_t tamanho, std::size_t fim) {
  // The title is 25 bytes because the accented letter takes two, so fim must be at least 25 and
  // tamanho at least fim; with fim = 200 the page starts with 175 spaces and the title fills bytes
  // 176 to 200.
  const std::string titulo = "<title>Lá no fim</title>";
  std::string html(fim - titulo.size(), ' ');
  html += titulo;
  // Pads after the title up to tamanho, so the pages of the size test are all 600 KiB and differ
  // only in where the title ends.
  html.append(tamanho - html.size(), ' ');
  return html;
}

TEST(BuscarTitulo, UmPedidoGetComOAgenteDoPrograma) {
  ServidorLocal s;
  s.fixar("GET", "/receita",
          pagina("<html><head><title>\n Bolo &amp; Café\t</title></head></html>"));
  // The newline, space and tab around the text are trimmed and &amp; is decoded before the title
  // comes back.
  EXPECT_EQ(buscar_titulo(s.endereco("/receita")), "Bolo & Café");
  const auto pedidos = s.pedidos();
  // Exactly one request reaches the server: nothing is sent before the GET.
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].metodo, "GET");
  EXPECT_EQ(pedidos[0].cabecalho("User-Agent"), "Mozilla/5.0 (QuorvelDesktop)");
  // The fetch carries no credentials of the program, neither an Authorization nor a Cookie header.
  EXPECT_FALSE(pedidos[0].cabecalho("Authorization"));
  EXPECT_FALSE(pedidos[0].cabecalho("Cookie"));
}

TEST(BuscarTitulo, SemTituloQuandoNaoHaPaginaBoa) {
  ServidorLocal s;
  // Error statuses give no title even when the body has one; a page without a title, or with a
  // title of only a space and a no-break space, gives none either.
  s.fixar("GET", "/sumiu", pagina("<title>Não encontrada</title>", 404));
  s.fixar("GET", "/sem", pagina("<p>nada</p>"));
  s.fixar("GET", "/vazio", pagina("<title> \u00A0 </title>"));
  s.fixar("GET", "/erro", pagina("<title>Erro</title>", 500));
  for (const char* caminho : {"/sumiu", "/sem", "/vazio", "/erro"})
    EXPECT_EQ(buscar_titulo(s.endereco(caminho)), std::nullopt) << caminho;

  // Addresses that are no web address ask nothing.
  s.limpar_pedidos();
  // Refused inputs: a non-web scheme, an address with no scheme at all, a scheme with no host, and
  // the empty string. The ftp one points at this very server, so a request for it would show up
  // below.
  for (std::string recusado : {std::string("ftp://127.0.0.1:") + std::to_string(s.porta()) + "/x",
                               std::string("127.0.0.1:") + std::to_string(s.porta()),
                               std::string("https://"), std::string("")})
    EXPECT_EQ(buscar_titulo(recusado), std::nullopt) << recusado;
  // Checked after clearing, so it shows that none of these inputs reached the server.
  EXPECT_TRUE(s.pedidos().empty());

  // Nothing listens there any more.
  auto fechado = std::make_unique<ServidorLocal>();
  // The address is taken before the server is destroyed, so the fetch aims at a port where the
  // connection fails and must still come back with no title.
  const std::string morto = fechado->endereco("/x");
  fechado.reset();
  EXPECT_EQ(buscar_titulo(morto), std::nullopt);
}

TEST(BuscarTitulo, SegueCincoRedirecionamentosENaoOSexto) {
  // With 5, /5 goes straight to /fim: five redirects and six requests. With 6, /5 goes on to /6,
  // whose redirect is the sixth and is not followed, so both runs make six requests and only the
  // last path tells them apart.
  for (int saltos : {5, 6}) {
    ServidorLocal s;
    // Relative, absolute-path and absolute Locations, each read against the hop's own address.
    s.fixar("GET", "/a/1", para("2"));
    // "2" against /a/1 gives /a/2 and "../b/3" against /a/2 gives /b/3, so resolving against the
    // wrong base would land on a path with no script.
    s.fixar("GET", "/a/2", para("../b/3"));
    s.fixar("GET", "/b/3", para("/c/4"));
    s.fixar("GET", "/c/4", para(s.endereco("/5")));
    s.fixar("GET", "/5", para(saltos == 5 ? "/fim" : "/6"));
    s.fixar("GET", "/6", para("/fim"));
    s.fixar("GET", "/fim", pagina("<title>Chegou</title>"));

    const auto titulo = buscar_titulo(s.endereco("/a/1"));
    const auto pedidos = s.pedidos();
    if (saltos == 5) {
      EXPECT_EQ(titulo, "Chegou");
      ASSERT_EQ(pedidos.size(), 6u);
      EXPECT_EQ(pedidos.back().caminho, "/fim");
    } else {
      EXPECT_EQ(titulo, std::nullopt);
      ASSERT_EQ(pedidos.size(), 6u) << "the sixth redirect is not followed";
      EXPECT_EQ(pedidos.back().caminho, "/6");
    }
    // The user agent goes with every hop, not only the first request.
    for (const auto& p : pedidos)
      EXPECT_EQ(p.cabecalho("User-Agent"), "Mozilla/5.0 (QuorvelDesktop)");
  }
}

TEST(BuscarTitulo, SoRedirecionaParaHttpEHttps) {
  ServidorLocal s;
  const std::string porta = std::to_string(s.porta());
  // The ftp target is this server's /titulo, so following it would add a second request and a
  // title.
  s.fixar("GET", "/ftp", para("ftp://127.0.0.1:" + porta + "/titulo"));
  s.fixar("GET", "/arquivo", para("file:///etc/hostname"));
  s.fixar("GET", "/js", para("javascript:alert(1)"));
  s.fixar("GET", "/titulo", pagina("<title>Não devia chegar</title>"));
  for (const char* caminho : {"/ftp", "/arquivo", "/js"}) {
    s.limpar_pedidos();
    EXPECT_EQ(buscar_titulo(s.endereco(caminho)), std::nullopt) << caminho;
    // One request per case: the redirect is received, but no scheme other than http or https is
    // requested.
    EXPECT_EQ(s.pedidos().size(), 1u) << caminho;
  }
}

// The test's outside world: 127.0.0.2 counts as a public address, every other
// address as endereco_interno judges it.
bool interno_exceto_o_publico(std::string_view ip) {
  // Passed to the fetch as its classifier, so a second loopback address can act as a public one.
  return ip != "127.0.0.2" && endereco_interno(ip);
}

// A page out there cannot send the fetch to this machine, neither by its
// address nor by a name that resolves to it; the page the person gave is
// fetched wherever it is, and so are redirects that stay out there or stay inside.
TEST(BuscarTitulo, PaginaDeForaNaoLevaABuscaParaDentro) {
  ServidorLocal dentro;
  ServidorLocal fora(0, "127.0.0.2");
  dentro.fixar("GET", "/admin", pagina("<title>Painel interno</title>"));
  dentro.fixar("GET", "/volta", para(fora.endereco("/fim")));
  dentro.fixar("GET", "/fora", para(fora.endereco("/ida")));
  fora.fixar("GET", "/ida", para(dentro.endereco("/admin")));
  fora.fixar("GET", "/por-nome",
             para("http://localhost:" + std::to_string(dentro.porta()) + "/admin"));
  fora.fixar("GET", "/fica", para("/fim"));
  fora.fixar("GET", "/fim", pagina("<title>Lá fora</title>"));

  // Each case gives where the fetch starts, the expected title, and how many requests reach the
  // inside server. Outside pages that redirect inside, by address or through localhost, stop with
  // no inside request. A start inside is fetched once and may lead outside, as /volta does, but
  // /fora goes out and then back in, and the hop back in is cut.
  struct Caso {
    std::string endereco;
    std::optional<std::string> titulo;
    std::size_t pedidos_dentro;
  } casos[] = {
      {fora.endereco("/ida"), std::nullopt, 0},    {fora.endereco("/por-nome"), std::nullopt, 0},
      {dentro.endereco("/fora"), std::nullopt, 1},  // only the first, given by the person
      {fora.endereco("/fica"), "Lá fora", 0},      {dentro.endereco("/admin"), "Painel interno", 1},
      {dentro.endereco("/volta"), "Lá fora", 1},
  };
  for (const auto& c : casos) {
    // Cleared per case, so the count checked at the end belongs to this case alone.
    dentro.limpar_pedidos();
    EXPECT_EQ(buscar_titulo(c.endereco, TEMPO_TITULO, interno_exceto_o_publico), c.titulo)
        << c.endereco;
    EXPECT_EQ(dentro.pedidos().size(), c.pedidos_dentro) << c.endereco;
  }
}

TEST(BuscarTitulo, LeSoOsPrimeiros512KiB) {
  ServidorLocal s;
  constexpr std::size_t KIB_600 = 600 * 1024;
  s.fixar("GET", "/no-inicio", pagina(pagina_grande(KIB_600, 200)));
  // LIMITE_PAGINA and LIMITE_PAGINA + 1 pin the boundary: a title ending on the last byte read is
  // found, one ending a byte later is not.
  s.fixar("GET", "/no-limite", pagina(pagina_grande(KIB_600, LIMITE_PAGINA)));
  s.fixar("GET", "/um-byte-depois", pagina(pagina_grande(KIB_600, LIMITE_PAGINA + 1)));
  // A title near the end of the 600 KiB page lies past the limit too and is not found.
  s.fixar("GET", "/longe", pagina(pagina_grande(KIB_600, KIB_600 - 10)));
  EXPECT_EQ(buscar_titulo(s.endereco("/no-inicio")), "Lá no fim");
  EXPECT_EQ(buscar_titulo(s.endereco("/no-limite")), "Lá no fim");
  EXPECT_EQ(buscar_titulo(s.endereco("/um-byte-depois")), std::nullopt);
  EXPECT_EQ(buscar_titulo(s.endereco("/longe")), std::nullopt);
}

TEST(BuscarTitulo, LeUtf8SejaQualForOCharset) {
  ServidorLocal s;
  // The header names ISO-8859-1 here and a meta tag does in /meta, yet both bodies are read as
  // UTF-8.
  s.fixar("GET", "/latin1",
          {.corpo = "<title>Caf\xe9 com p\xe3o</title>", .tipo = "text/html; charset=ISO-8859-1"});
  s.fixar("GET", "/meta", pagina("<meta charset=\"iso-8859-1\"><title>A\xe7\xfa\x63\x61r</title>"));
  // Each byte that is not valid UTF-8 becomes one U+FFFD, and the ASCII text around it stays.
  EXPECT_EQ(buscar_titulo(s.endereco("/latin1")), "Caf\uFFFD com p\uFFFDo");
  EXPECT_EQ(buscar_titulo(s.endereco("/meta")), "A\uFFFD\uFFFDcar");
}

TEST(BuscarTitulo, OPrazoValeParaABuscaInteira) {
  ServidorLocal s;
  // Each hop alone fits in the time; together they do not.
  for (int i = 1; i <= 4; ++i)
    s.fixar("GET", "/" + std::to_string(i), para("/" + std::to_string(i + 1), 150ms));
  s.fixar("GET", "/5", pagina("<title>Tarde</title>"));
  // The 400 ms budget covers the whole chain: at 150 ms per answer the first three answers take
  // about 450 ms, so the four redirects to /5 cannot finish.
  EXPECT_EQ(buscar_titulo(s.endereco("/1"), 400ms), std::nullopt);
  // The third request starts around 300 ms and its answer would arrive at 450 ms, past the
  // deadline, so no fourth request is made.
  EXPECT_LE(s.pedidos().size(), 3u);

  s.fixar("GET", "/calado", {.corpo = "<title>x</title>", .tipo = "text/html", .atraso = 700ms});
  // A single answer held back 700 ms overruns a 200 ms budget, so the deadline also applies inside
  // one request.
  EXPECT_EQ(buscar_titulo(s.endereco("/calado"), 200ms), std::nullopt);
}

TEST(BuscarTitulo, CorpoInterrompidoValeAteOndeChegou) {
  ServidorLocal s;
  std::atomic<bool> fim{false};
  // The body is streamed in chunks: the head with a complete title goes out at once, then the
  // provider waits until fim is set or 5 s (500 × 10 ms) have passed.
  s.tratar("GET", "/lenta", [&](const teste::PedidoRecebido&, httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [&](std::size_t, httplib::DataSink& saida) {
      static constexpr std::string_view inicio = "<html><head><title>Chega aos poucos</title>";
      saida.write(inicio.data(), inicio.size());
      // Then nothing more until the fetch has given up.
      for (int i = 0; i < 500 && !fim; ++i) std::this_thread::sleep_for(10ms);
      saida.done();
      return true;
    });
  });
  // The fetch gives up at its 300 ms deadline with the body unfinished and still takes the title
  // from the bytes that arrived.
  EXPECT_EQ(buscar_titulo(s.endereco("/lenta"), 300ms), "Chega aos poucos");
  // Releases the waiting provider, so the server thread can finish without sleeping out the rest
  // of the 5 s.
  fim = true;
}

}  // namespace
}  // namespace quorvel::titulo
