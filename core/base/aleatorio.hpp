// The system's secure random source (libsodium), for keys, verifiers, states and boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quorvel::aleatorio {

// A uniform draw from [0, limite).
std::uint32_t uniforme(std::uint32_t limite);

void preencher(std::span<unsigned char> destino);

// `n` characters drawn uniformly from the 62 ASCII letters and digits.
std::string alfanumerico(std::size_t n);

}  // namespace quorvel::aleatorio
