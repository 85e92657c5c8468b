// Any page text: no crash, no hang, and a title is never blank nor too long.
// (The cut at 255 characters may end it with a blank: it comes after the collapse.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/texto/texto.hpp"
#include "core/titulo/titulo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view html(reinterpret_cast<const char*>(dados), tamanho);
  const auto titulo = quorvel::titulo::titulo_do_html(html);
  if (titulo) {
    if (titulo->empty() || quorvel::texto::aparar_inicio(*titulo) != *titulo) std::abort();
    if (quorvel::texto::cortar(*titulo, 255) != *titulo) std::abort();
  }
  (void)quorvel::titulo::decodificar_entidades(html);
  return 0;
}
