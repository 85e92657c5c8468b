// Reading one JSON object of many keys (the size of a large command argument or
// reply) with both readers, each timed next to nlohmann's plain parse of the same
// text; "vs_nlohmann" is the reader's time over the plain parse's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "core/base/json.hpp"

namespace {

using namespace quorvel;
using Relogio = std::chrono::steady_clock;

const std::string& objeto(std::size_t chaves) {
  static std::map<std::size_t, std::string> feitos;
  auto& texto = feitos[chaves];
  if (texto.empty()) {
    texto = "{";
    for (std::size_t i = 0; i < chaves; ++i)
      texto += (i ? ",\"chave_" : "\"chave_") + std::to_string(i) + "\":" + std::to_string(i);
    texto += "}";
  }
  return texto;
}

void ao_lado_do_simples(benchmark::State& estado,
                        std::expected<json::Valor, std::string> (*ler)(std::string_view)) {
  const auto chaves = static_cast<std::size_t>(estado.range(0));
  const std::string& texto = objeto(chaves);
  std::chrono::duration<double> nosso{}, simples{};
  for (auto _ : estado) {
    const auto inicio = Relogio::now();
    auto lido = ler(texto);
    const auto meio = Relogio::now();
    auto plano = nlohmann::json::parse(texto);
    const auto fim = Relogio::now();
    if (!lido || lido->size() != chaves || plano.size() != chaves)
      estado.SkipWithError("the object did not read");
    benchmark::DoNotOptimize(lido);
    benchmark::DoNotOptimize(plano);
    nosso += meio - inicio;
    simples += fim - meio;
    estado.SetIterationTime(std::chrono::duration<double>(meio - inicio).count());
  }
  estado.counters["vs_nlohmann"] = nosso / simples;
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * texto.size()));
  estado.SetComplexityN(estado.range(0));
}

using Leitura = std::expected<json::Valor, std::string> (*)(std::string_view);

const bool registrados = [] {
  for (auto [nome, ler] : {std::pair<const char*, Leitura>{"estrito", &json::analisar},
                           std::pair<const char*, Leitura>{"resposta", &json::analisar_resposta}})
    benchmark::RegisterBenchmark(nome, ao_lado_do_simples, ler)
        ->RangeMultiplier(2)
        ->Range(25'000, 200'000)
        ->UseManualTime()
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
