// The router over 10,000 typed requests of the kinds people type: bare addresses,
// listing phrases, short searches and sentences for the model, with accents,
// capitals and trailing punctuation. Reported as requests per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/roteador/roteador.hpp"

namespace {

const std::vector<std::string>& pedidos() {
  static const std::vector<std::string> lista = [] {
    const char* modelos[] = {
        "https://example.org/receitas/{}",
        "  www.loja{}.com.br/ofertas  ",
        "noticias{}.example.com:8080/hoje",
        "Últimos!",
        "Minhas Notas?",
        "lista tudo",
        "bolo de cenoura {}",
        "Pão Caseiro {}?",
        "react hooks {}",
        "salva esse site na pasta Receitas {}",
        "apaga todos os favoritos da pasta Trabalho {}",
        "Anota: comprar pão, leite e café amanhã às 9h ({})",
        "move o link do jornal {} pra Notícias",
        "procura aquele site de receitas que eu guardei semana passada {}",
        "Cadê a nota da reunião {}?",
        "ÇÃO {} ÁÉÍÓÚ",
    };
    std::vector<std::string> v;
    v.reserve(10'000);
    for (int i = 0; v.size() < 10'000; ++i) {
      std::string s = modelos[i % std::size(modelos)];
      if (auto p = s.find("{}"); p != std::string::npos) s.replace(p, 2, std::to_string(i));
      v.push_back(std::move(s));
    }
    return v;
  }();
  return lista;
}

void rotear_10000(benchmark::State& estado) {
  const auto& lista = pedidos();
  for (auto _ : estado)
    for (const auto& p : lista) benchmark::DoNotOptimize(quorvel::roteador::rotear(p));
  estado.SetItemsProcessed(static_cast<int64_t>(estado.iterations() * lista.size()));
}
BENCHMARK(rotear_10000)->Unit(benchmark::kMillisecond);

}  // namespace
