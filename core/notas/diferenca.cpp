/*
 * Compares two texts line by line with a longest-common-subsequence table and uses the result in
 * two ways. Each line first gets an integer id from one shared `Ids`, so equal lines get equal
 * ids. `roteiro` then fills a suffix table and walks it into keep, remove and add steps.
 * `diferenca` turns the removed and added lines into a short preview; when `cabe_na_tabela`
 * refuses, it falls back to splitting the texts at their common head and tail. `preservar_linhas`
 * keeps the kept lines from the old text and the added lines from the new one.
 */
#include "core/notas/diferenca.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/texto/texto.hpp"

namespace quorvel::notas {
namespace {

// Equal lines get equal ids, so the table's inner loop compares integers.
class Ids {
 public:
  // `try_emplace` stores the next id (the current size) only for a key not seen before; a repeated
  // key returns its first id, so "a", "b", "a" get 0, 1, 0. Keys are views, so the texts must
  // outlive the map.
  std::uint32_t de(std::string_view chave) {
    return ids_.try_emplace(chave, static_cast<std::uint32_t>(ids_.size())).first->second;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> ids_;
};

// The lines of a text for the preview: "\r\n" counts as "\n", and a final "\n"
// ends the last line instead of starting an empty one.
std::vector<std::string_view> linhas_da_previa(std::string_view texto) {
  std::vector<std::string_view> linhas;
  // For example, "x\r\ny\n" gives "x", "y", and "x\n\n" gives "x", "". An empty text gives no
  // lines. A '\r' is dropped only before a '\n', so a final "x\r" keeps it.
  while (!texto.empty()) {
    const std::size_t fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    if (fim != std::string_view::npos && linha.ends_with('\r')) linha.remove_suffix(1);
    linhas.push_back(linha);
    texto.remove_prefix(fim == std::string_view::npos ? texto.size() : fim + 1);
  }
  return linhas;
}

void anexar_previa(std::vector<std::string>& previa, bool& separar, const char* sinal,
                   std::string_view linha) {
  // A keep between two changes sets `separar`, so one "…" marks the gap; clearing the flag gives a
  // run of changes a single marker.
  if (separar) previa.emplace_back("…");
  previa.push_back(std::string(sinal) + std::string(linha));
  separar = false;
}

}  // namespace

// Dividing instead of multiplying means m × n can never overflow, and `m == 0` short-circuits the
// division by zero. For example, m = 2000 allows n up to 4'000'000 / 2000 = 2000.
bool cabe_na_tabela(std::size_t m, std::size_t n) { return m == 0 || n <= MAX_CELULAS / m; }

std::vector<Op> roteiro(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  const std::size_t m = a.size(), n = b.size();
  const std::size_t largura = n + 1;
  // Only a script with both kinds of step needs the table; with one side empty
  // it would be m + 1 or n + 1 counts that nobody reads.
  std::unique_ptr<std::uint32_t[]> tabela;
  if (m > 0 && n > 0) {
    tabela = std::make_unique<std::uint32_t[]>((m + 1) * largura);  // zero-filled
    // Each cell holds the common-subsequence length of a[i..] and b[j..]. The table is filled from
    // the bottom right, so the row below and the cell to the right are already known. Row m and
    // column n stay at the zeros from value-initialisation.
    for (std::size_t i = m; i-- > 0;) {
      std::uint32_t* linha = tabela.get() + i * largura;
      const std::uint32_t* abaixo = linha + largura;
      for (std::size_t j = n; j-- > 0;)
        linha[j] = a[i] == b[j] ? abaixo[j + 1] + 1 : std::max(abaixo[j], linha[j + 1]);
    }
  }
  // Never called when either side is empty. With j == n, the `||` short-circuits, and otherwise i
  // < m and j < n hold, so the null table is never read.
  const auto L = [&](std::size_t i, std::size_t j) { return tabela[i * largura + j]; };

  std::vector<Op> passos;
  passos.reserve(m + n);
  std::size_t i = 0, j = 0;
  // Equal ids are kept at once. Otherwise a[i] is removed when dropping it loses no common length
  // (L(i+1, j) >= L(i, j+1)), which makes a tie remove before it adds.
  while (i < m || j < n) {
    if (i < m && j < n && a[i] == b[j]) {
      passos.push_back({Op::Tipo::manter, i});
      ++i;
      ++j;
    } else if (i < m && (j == n || L(i + 1, j) >= L(i, j + 1))) {
      passos.push_back({Op::Tipo::remover, i++});
    } else {
      passos.push_back({Op::Tipo::adicionar, j++});
    }
  }
  return passos;
}

std::string diferenca(std::string_view antes, std::string_view depois, std::size_t max_linhas) {
  const auto a = linhas_da_previa(antes);
  const auto b = linhas_da_previa(depois);
  const std::size_t m = a.size(), n = b.size();

  std::vector<Op> passos;
  if (cabe_na_tabela(m, n)) {
    Ids ids;
    std::vector<std::uint32_t> ia, ib;
    ia.reserve(m);
    ib.reserve(n);
    for (auto l : a) ia.push_back(ids.de(l));
    for (auto l : b) ib.push_back(ids.de(l));
    passos = roteiro(ia, ib);
  } else {
    // Too large for the table: show the middle between the common head and tail.
    std::size_t p = 0;
    while (p < m && p < n && a[p] == b[p]) ++p;
    // `s` stops at m - p and n - p, so the tail never overlaps the head. For example, with a = "a
    // b c" and b = "a c", p = 1 and s = 1, and only "b" is removed.
    std::size_t s = 0;
    while (s < m - p && s < n - p && a[m - 1 - s] == b[n - 1 - s]) ++s;
    for (std::size_t i = 0; i < p; ++i) passos.push_back({Op::Tipo::manter, i});
    for (std::size_t i = p; i < m - s; ++i) passos.push_back({Op::Tipo::remover, i});
    for (std::size_t j = p; j < n - s; ++j) passos.push_back({Op::Tipo::adicionar, j});
  }

  std::vector<std::string> previa;
  bool separar = false;
  for (const Op& op : passos) {
    switch (op.tipo) {
      case Op::Tipo::manter:
        // A keep sets `separar` only once something has been shown, so leading keeps add no "…"
        // and trailing keeps add nothing.
        separar = !previa.empty();
        break;
      case Op::Tipo::remover:
        anexar_previa(previa, separar, "− ", a[op.linha]);
        break;
      case Op::Tipo::adicionar:
        anexar_previa(previa, separar, "+ ", b[op.linha]);
        break;
    }
  }
  if (previa.size() > max_linhas) {
    // Only dropped lines that are not "…" markers are counted in N.
    const auto resto = std::count_if(previa.begin() + static_cast<std::ptrdiff_t>(max_linhas),
                                     previa.end(), [](const std::string& l) { return l != "…"; });
    previa.resize(max_linhas);
    previa.push_back("… e mais " + std::to_string(resto) + " linhas");
  }

  std::string saida;
  for (std::size_t k = 0; k < previa.size(); ++k) {
    if (k > 0) saida += '\n';
    // Each preview line loses its trailing white space and is then cut with `texto::cortar` at
    // 120.
    saida += texto::cortar(texto::aparar_fim(previa[k]), 120);
  }
  return saida;
}

std::string preservar_linhas(std::string_view antigo, std::string_view modelo) {
  const auto a = texto::dividir_linhas(antigo);
  const auto b = texto::dividir_linhas(modelo);
  // When the table would be too large, the model's text is returned unchanged.
  if (!cabe_na_tabela(a.size(), b.size())) return std::string(modelo);

  Ids ids;
  std::vector<std::uint32_t> ia, ib;
  ia.reserve(a.size());
  ib.reserve(b.size());
  // Ids come from the lines without trailing white space, so lines that differ only there match,
  // while a kept step writes the old line exactly as it was.
  for (auto l : a) ia.push_back(ids.de(texto::aparar_fim(l)));
  for (auto l : b) ib.push_back(ids.de(texto::aparar_fim(l)));

  std::string saida;
  saida.reserve(modelo.size() + modelo.size() / 8);
  bool primeira = true;
  for (const Op& op : roteiro(ia, ib)) {
    if (op.tipo == Op::Tipo::remover) continue;
    if (!primeira) saida += '\n';
    primeira = false;
    saida += op.tipo == Op::Tipo::manter ? a[op.linha] : b[op.linha];
  }
  // A final '\n' is added only when the old text had one and neither the model's text nor the
  // result already ends with one.
  if (antigo.ends_with('\n') && !modelo.ends_with('\n') && !saida.ends_with('\n')) saida += '\n';
  return saida;
}

}  // namespace quorvel::notas
