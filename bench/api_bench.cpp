// One `chamar` round trip against the loopback stand-in, next to a bare libcurl
// request for the same reply: what the client adds (headers, credential copy,
// envelope parse and decode) over the transport itself.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/api/cliente.hpp"
#include "tests/apoio/servidor_local.hpp"

namespace {

using quorvel::teste::ServidorLocal;

const std::string& corpo_da_resposta() {
  static const std::string corpo = quorvel::teste::envelope(
      R"({"id":1,"nome":"Ana","apelido":"ana","escopos":["favoritos:ler","notas:ler"]})",
      R"({"total":1,"pagina":1,"paginas":1,"limite":100})");
  return corpo;
}

ServidorLocal& servidor() {
  static ServidorLocal s;
  static const bool pronto = (s.fixar("GET", "/api/v1/eu", {.corpo = corpo_da_resposta()}), true);
  (void)pronto;
  return s;
}

void ChamarNoCliente(benchmark::State& estado) {
  auto api = quorvel::api::ApiQuorvel::com_base(servidor().endereco("/api/v1"), "chave-de-teste");
  for (auto _ : estado) {
    auto r = api.chamar<quorvel::json::Valor>(quorvel::api::Metodo::Get, "/eu");
    if (!r) estado.SkipWithError(r.error().texto().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(ChamarNoCliente)->UseRealTime();

std::size_t guardar(char* dados, std::size_t, std::size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(dados, n);
  return n;
}

// A bare libcurl request with the client's two headers, on one reused handle.
class CurlPronto {
 public:
  explicit CurlPronto(std::string url) : url_(std::move(url)) {
    curl_easy_setopt(easy_.get(), CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, cabecalhos_.get());
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &guardar);
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, &corpo_);
    curl_easy_setopt(easy_.get(), CURLOPT_NOSIGNAL, 1L);
  }
  bool pedir() {
    corpo_.clear();
    return curl_easy_perform(easy_.get()) == CURLE_OK && corpo_ == corpo_da_resposta();
  }

 private:
  struct LiberaEasy {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
  };
  struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  };
  std::string url_;
  std::string corpo_;
  std::unique_ptr<CURL, LiberaEasy> easy_{curl_easy_init()};
  std::unique_ptr<curl_slist, LiberaLista> cabecalhos_{
      curl_slist_append(curl_slist_append(nullptr, "Authorization: Bearer chave-de-teste"),
                        "Accept: application/json")};
};

void CurlPuro(benchmark::State& estado) {
  CurlPronto curl(servidor().endereco("/api/v1/eu"));
  for (auto _ : estado)
    if (!curl.pedir()) estado.SkipWithError("curl falhou");
}
BENCHMARK(CurlPuro)->UseRealTime();

// The two alternated request by request, so that a busy machine slows both
// alike; the counter `razao` is the client's time over bare libcurl's.
void Alternados(benchmark::State& estado) {
  auto api = quorvel::api::ApiQuorvel::com_base(servidor().endereco("/api/v1"), "chave-de-teste");
  CurlPronto curl(servidor().endereco("/api/v1/eu"));
  using Relogio = std::chrono::steady_clock;
  Relogio::duration no_cliente{}, no_curl{};
  for (auto _ : estado) {
    auto t0 = Relogio::now();
    auto r = api.chamar<quorvel::json::Valor>(quorvel::api::Metodo::Get, "/eu");
    auto t1 = Relogio::now();
    bool ok = curl.pedir();
    auto t2 = Relogio::now();
    if (!r || !ok) estado.SkipWithError("pedido falhou");
    no_cliente += t1 - t0;
    no_curl += t2 - t1;
  }
  auto us = [&](Relogio::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() /
           static_cast<double>(estado.iterations());
  };
  estado.counters["cliente_us"] = us(no_cliente);
  estado.counters["curl_us"] = us(no_curl);
  estado.counters["razao"] = us(no_cliente) / us(no_curl);
}
BENCHMARK(Alternados)->UseRealTime();

}  // namespace
