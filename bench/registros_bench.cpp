// Decoding a full load of links: 20 pages of 100 links in the service's envelope, read
// strictly into records, next to nlohmann's plain parse of the same texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/api/registros.hpp"

namespace {

using namespace quorvel;

struct Pagina {
  std::vector<api::Favorito> data;
  json::Valor meta;
};

}  // namespace

template <>
struct quorvel::json::Registro<Pagina> {
  static constexpr std::string_view nome = "Pagina";
  static constexpr std::tuple campos{obrigatorio("data", &Pagina::data),
                                     padrao("meta", &Pagina::meta)};
};

namespace {

constexpr int paginas = 20;
constexpr int por_pagina = 100;

const std::vector<std::string>& textos() {
  // Built once, on the first call, so that neither benchmark times the building of the texts.
  static const std::vector<std::string> todos = [] {
    const char* pastas[] = {"Cozinha", "Trabalho 2024", "Música", "Viagens à Itália",
                            "Estudos de Cálculo"};
    std::vector<std::string> resultado;
    for (int p = 0; p < paginas; ++p) {
      json::Valor links = json::Valor::array();
      for (int i = 0; i < por_pagina; ++i) {
        // Ids run from 1 to 2,000 across the pages: page p holds p*100+1 to p*100+100, so p = 2, i
        // = 0 gives id 201.
        int id = p * por_pagina + i + 1;
        json::Valor link = {
            {"id", id},
            {"titulo", "Receita de pão de queijo nº " + std::to_string(id) + " — versão rápida"},
            {"url",
             "https://receitas.example/pao-de-queijo/" + std::to_string(id) + "?ref=quorvel"},
            {"pasta", id % 7 == 0 ? json::Valor(nullptr)
                                  : json::Valor{{"id", id % 5 + 1}, {"nome", pastas[id % 5]}}},
            {"criado_em", "2024-03-01T12:00:00Z"},
            {"atualizado_em", "2024-05-17T08:30:12Z"}};
        links.push_back(std::move(link));
      }
      // The meta's total is paginas * por_pagina, 2,000, the same for every page.
      json::Valor envelope = {{"data", std::move(links)},
                              {"meta",
                               {{"total", paginas * por_pagina},
                                {"pagina", p + 1},
                                {"paginas", paginas},
                                {"limite", por_pagina}}}};
      resultado.push_back(json::texto(envelope));
    }
    return resultado;
  }();
  return todos;
}

// Parses all 20 texts in each iteration, untyped, as the baseline for leitor_estrito.
void parse_simples(benchmark::State& estado) {
  for (auto _ : estado) {
    for (const auto& texto : textos()) {
      auto valor = json::Valor::parse(texto);
      benchmark::DoNotOptimize(valor);
    }
  }
  // Items are links: each iteration reads 20 × 100 = 2,000 of them.
  estado.SetItemsProcessed(estado.iterations() * paginas * por_pagina);
}
BENCHMARK(parse_simples)->Unit(benchmark::kMillisecond);

void leitor_estrito(benchmark::State& estado) {
  for (auto _ : estado) {
    for (const auto& texto : textos()) {
      auto pagina = json::ler_texto<Pagina>(texto);
      // Flags the run as an error when a page fails to read or holds other than 100 links, so a
      // faster but wrong read cannot pass unnoticed.
      if (!pagina || pagina->data.size() != por_pagina) estado.SkipWithError("page did not read");
      benchmark::DoNotOptimize(pagina);
    }
  }
  // Counted as in parse_simples, so the two report items per second over the same 2,000 links.
  estado.SetItemsProcessed(estado.iterations() * paginas * por_pagina);
}
BENCHMARK(leitor_estrito)->Unit(benchmark::kMillisecond);

}  // namespace
