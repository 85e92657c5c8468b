// Two note versions split at the first NUL byte, the preview length from the
// first byte: no crash, a bounded preview, and a note repaired against itself
// comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/notas/ferramentas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  if (tamanho == 0) return 0;
  const std::size_t max_linhas = dados[0] % 16;
  std::string_view resto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
  const std::size_t corte = resto.find('\0');
  const std::string_view antes = resto.substr(0, corte);
  const std::string_view depois =
      corte == std::string_view::npos ? std::string_view() : resto.substr(corte + 1);

  const std::string previa = quorvel::notas::diferenca(antes, depois, max_linhas);
  std::size_t linhas = previa.empty() ? 0 : 1;
  for (char c : previa) linhas += c == '\n';
  if (linhas > max_linhas + 1) std::abort();
  if (antes == depois && !previa.empty()) std::abort();

  if (quorvel::notas::preservar_linhas(antes, antes) != antes) std::abort();
  (void)quorvel::notas::preservar_linhas(antes, depois);
  return 0;
}
