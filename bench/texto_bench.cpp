// Costs of the text tools on inputs of the sizes they meet: text folding next to
// ICU's bare decomposition of the same text, a page's title out of a body as
// large as the title fetch reads, and the line differences of two long notes.
#include <benchmark/benchmark.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <string>

#include "core/notas/ferramentas.hpp"
#include "core/texto/texto.hpp"
#include "core/titulo/titulo.hpp"

namespace {

// About 1 MB of Portuguese prose with capitals, accents, tabs, non-breaking
// spaces, digits and punctuation, varied so that no two lines repeat.
const std::string& texto_misto() {
  static const std::string texto = [] {
    const char* frases[] = {
        "A ação da Câmara Municipal de São Paulo começou às 9h30, ",
        "com a participação de órgãos públicos\te privados; ",
        "O CORAÇÃO da questão é a educação\u00A0básica, ",
        "segundo o relatório nº 42 (versão 3.1) — publicado em março. ",
        "Não há solução fácil: é preciso atenção, paciência e diálogo.\n",
        "Crianças, jovens e idosos já têm acesso à saúde e à habitação; ",
        "ÚLTIMA ATUALIZAÇÃO: terça-feira, 15 de julho de 2025.\n",
    };
    std::string s;
    for (int i = 0; s.size() < 1'000'000; ++i) {
      s += frases[i % 7];
      s += std::to_string(i);
      s += ' ';
    }
    return s;
  }();
  return texto;
}

void normalizar_1mb(benchmark::State& estado) {
  const std::string& texto = texto_misto();
  for (auto _ : estado) benchmark::DoNotOptimize(quorvel::texto::normalizar(texto));
  estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations() * texto.size()));
}
BENCHMARK(normalizar_1mb)->Unit(benchmark::kMillisecond);

void nfd_da_icu_1mb(benchmark::State& estado) {
  const std::string& texto = texto_misto();
  UErrorCode erro = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(erro);
  for (auto _ : estado) {
    std::string saida;
    icu::StringByteSink<std::string> destino(&saida,
                                             static_cast<int32_t>(texto.size() + texto.size() / 4));
    nfd->normalizeUTF8(0, icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())),
                       destino, nullptr, erro);
    benchmark::DoNotOptimize(saida);
  }
  estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations() * texto.size()));
}
BENCHMARK(nfd_da_icu_1mb)->Unit(benchmark::kMillisecond);

// A 512 KiB page: a head with the usual meta tags, then a long body.
std::string pagina(bool com_og) {
  std::string html =
      "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"description\" content=\"Uma página de exemplo\">"
      "<link rel=\"stylesheet\" href=\"/estilo.css\">";
  if (com_og) html += "<meta property=\"og:title\" content=\"Notícia &#8212; Edição &amp; Cia\">";
  html +=
      "<meta property=\"og:type\" content=\"article\"><title>Página &ndash; "
      "exemplo</title></head><body>";
  for (int i = 0; html.size() < 512 * 1024 - 64; ++i)
    html += "<p class=\"texto\">Parágrafo " + std::to_string(i) + " com <a href=\"/artigo/" +
            std::to_string(i) + "\">um link</a> e acentuação: ação, órgão.</p>\n";
  html += "</body></html>";
  return html;
}

void titulo_512kib(benchmark::State& estado) {
  const std::string html = pagina(estado.range(0) != 0);
  for (auto _ : estado) benchmark::DoNotOptimize(quorvel::titulo::titulo_do_html(html));
  estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations() * html.size()));
}
BENCHMARK(titulo_512kib)->ArgName("og")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Two notes of 2,000 lines; the second changes every 40th line, drops every
// 97th and adds a line after every 150th.
struct Notas {
  std::string antes, depois;
};
const Notas& notas_longas() {
  static const Notas n = [] {
    Notas r;
    for (int i = 0; i < 2000; ++i) {
      const std::string linha = "- [ ] item " + std::to_string(i) + " da lista de compras do mês\n";
      r.antes += linha;
      if (i % 97 == 0) continue;
      r.depois += i % 40 == 0 ? "- [x] item " + std::to_string(i) + " comprado   \n" : linha;
      if (i % 150 == 0) r.depois += "nova linha " + std::to_string(i) + "\n";
    }
    return r;
  }();
  return n;
}

void diferenca_2000_linhas(benchmark::State& estado) {
  const Notas& n = notas_longas();
  for (auto _ : estado) benchmark::DoNotOptimize(quorvel::notas::diferenca(n.antes, n.depois, 12));
}
BENCHMARK(diferenca_2000_linhas)->Unit(benchmark::kMillisecond);

void preservar_linhas_2000(benchmark::State& estado) {
  const Notas& n = notas_longas();
  for (auto _ : estado)
    benchmark::DoNotOptimize(quorvel::notas::preservar_linhas(n.antes, n.depois));
}
BENCHMARK(preservar_linhas_2000)->Unit(benchmark::kMillisecond);

}  // namespace
