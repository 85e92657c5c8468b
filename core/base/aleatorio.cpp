#include "core/base/aleatorio.hpp"

#include <sodium.h>

#include <cstdlib>
#include <string_view>

namespace quorvel::aleatorio {
namespace {

void iniciar() {
  // sodium_init is thread-safe; the static only spares the repeated call. Without a
  // secure source nothing that needs one can run safely.
  static const bool pronto = sodium_init() >= 0;
  if (!pronto) std::abort();
}

}  // namespace

std::uint32_t uniforme(std::uint32_t limite) {
  iniciar();
  return randombytes_uniform(limite);
}

void preencher(std::span<unsigned char> destino) {
  iniciar();
  randombytes_buf(destino.data(), destino.size());
}

std::string alfanumerico(std::size_t n) {
  static constexpr std::string_view alfabeto =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string texto(n, '\0');
  for (auto& c : texto) c = alfabeto[uniforme(static_cast<std::uint32_t>(alfabeto.size()))];
  return texto;
}

}  // namespace quorvel::aleatorio
