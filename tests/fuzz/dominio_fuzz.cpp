// Any typed address: no crash, a host without blanks or capitals, and an address
// that reads back to itself from its own serialisation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/texto/endereco.hpp"
#include "core/texto/texto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  if (const auto host = quorvel::texto::dominio(texto)) {
    for (char c : *host)
      if (c <= ' ' || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) std::abort();
  }
  if (const auto lido = quorvel::endereco::ler(texto)) {
    const auto de_novo = quorvel::endereco::ler(lido->href);
    if (!de_novo || de_novo->href != lido->href) std::abort();
  }
  return 0;
}
