// Reading one JSON object of many keys (the size of a large command argument or
// reply) with both readers, each timed next to nlohmann's plain parse of the same
// text; "vs_nlohmann" is the reader's time over the plain parse's. The rows
// "colididas/..." read keys of 16 bytes that all share one value of the standard
// library's string hash, which an index of keys on that hash would read in time
// growing with the square of their number.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/base/json.hpp"
#include "tests/apoio/chaves_colididas.hpp"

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

// The first `chaves` of 200,000 keys that share one std::hash value.
const std::string& objeto_colidido(std::size_t chaves) {
  static const std::vector<std::string> todas = teste::chaves_de_hash(200'000, true);
  static std::map<std::size_t, std::string> feitos;
  auto& texto = feitos[chaves];
  if (texto.empty())
    texto = teste::objeto_de_chaves({todas.begin(), todas.begin() + static_cast<long>(chaves)});
  return texto;
}

using Leitura = std::expected<json::Valor, std::string> (*)(std::string_view);
using Objeto = const std::string& (*)(std::size_t);

void ao_lado_do_simples(benchmark::State& estado, Leitura ler, Objeto fazer) {
  const auto chaves = static_cast<std::size_t>(estado.range(0));
  const std::string& texto = fazer(chaves);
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

const bool registrados = [] {
  for (auto [prefixo, fazer] : {std::pair<std::string, Objeto>{"", &objeto},
                                std::pair<std::string, Objeto>{"colididas/", &objeto_colidido}})
    for (auto [nome, ler] : {std::pair<const char*, Leitura>{"estrito", &json::analisar},
                             std::pair<const char*, Leitura>{"resposta", &json::analisar_resposta}})
      benchmark::RegisterBenchmark((prefixo + nome).c_str(), ao_lado_do_simples, ler, fazer)
          ->RangeMultiplier(2)
          ->Range(25'000, 200'000)
          ->UseManualTime()
          ->Complexity(benchmark::oN)
          ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
