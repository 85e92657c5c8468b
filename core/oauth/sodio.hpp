// libsodium must be initialised once before use; every caller in this module goes through here.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <stdexcept>

namespace quorvel::oauth {

// A uniform draw from [0, limite) by the system's secure generator.
inline std::uint32_t sorteio(std::uint32_t limite) {
  // sodium_init is thread-safe; the static only spares the repeated call.
  static const bool pronto = sodium_init() >= 0;
  if (!pronto) throw std::runtime_error("libsodium não iniciou");
  return randombytes_uniform(limite);
}

}  // namespace quorvel::oauth
