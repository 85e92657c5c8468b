// Object keys that all share one value of the standard library's string hash
// (libstdc++'s std::hash<std::string> on a 64-bit machine), to show that an
// index of keys read from outside does not lean on that hash; and ordinary
// keys made the same way, each with a hash of its own, to compare them with.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::teste {

namespace detalhe_colisao {

// libstdc++ hashes a text of 16 bytes so (_Hash_bytes with its fixed seed):
//   h = semente ^ (16 * mul)
//   for each 8-byte block b, read little-endian: h = (h ^ misturar(b * mul) * mul) * mul
//   hash = misturar(misturar(h) * mul)
// where misturar(v) = v ^ (v >> 47). Every step can be run backwards: a product by the odd
// `mul` is undone by a product by its inverse modulo 2^64, and misturar undoes itself (47 is
// more than half of 64). So from the hash wanted, undoing the final mix gives the state that
// the second block must leave, and from the state the first block left, undoing the block's
// mix gives the second block that leaves it.
constexpr std::uint64_t semente = 0xc70f6907;
constexpr std::uint64_t mul = 0xc6a4a7935bd1e995;

constexpr std::uint64_t inverso(std::uint64_t impar) {
  std::uint64_t x = impar;  // right in its low 3 bits; each round doubles that
  for (int i = 0; i < 5; ++i) x *= 2 - impar * x;
  return x;
}
constexpr std::uint64_t mul_inverso = inverso(mul);
static_assert(mul * mul_inverso == 1);

constexpr std::uint64_t misturar(std::uint64_t v) { return v ^ (v >> 47); }

// The state that leaves `hash` after the final mix.
constexpr std::uint64_t antes_do_fim(std::uint64_t hash) {
  return misturar(misturar(hash) * mul_inverso);
}

// The state after one more block `b`, and the block that brings `h` to `depois`.
constexpr std::uint64_t com_bloco(std::uint64_t h, std::uint64_t b) {
  return (h ^ misturar(b * mul) * mul) * mul;
}
constexpr std::uint64_t bloco_entre(std::uint64_t h, std::uint64_t depois) {
  return misturar((h ^ depois * mul_inverso) * mul_inverso) * mul_inverso;
}

}  // namespace detalhe_colisao

// `n` distinct keys of 16 bytes, each byte below 0x80 (ASCII, so any JSON reader takes them
// once escaped): all of one std::hash value when `colidem`, else each with its own. The
// first 8 bytes are a count in hexadecimal; the last 8 are computed, and kept only when
// they come out ASCII (one time in 256).
inline std::vector<std::string> chaves_de_hash(std::size_t n, bool colidem) {
  using namespace detalhe_colisao;
  constexpr std::uint64_t hash_comum = 0x5eed'c011'15a0'0001;
  std::vector<std::string> chaves;
  chaves.reserve(n);
  for (std::uint64_t tentativa = 0; chaves.size() < n; ++tentativa) {
    char primeiro[8];
    for (int i = 0; i < 8; ++i) primeiro[i] = "0123456789abcdef"[tentativa >> (28 - 4 * i) & 0xf];
    std::uint64_t b1;
    std::memcpy(&b1, primeiro, 8);
    const std::uint64_t h1 = com_bloco(semente ^ (16 * mul), b1);
    const std::uint64_t hash = colidem ? hash_comum : hash_comum + tentativa;
    const std::uint64_t b2 = bloco_entre(h1, antes_do_fim(hash));
    if (b2 & 0x8080'8080'8080'8080) continue;
    std::string chave(16, '\0');
    std::memcpy(chave.data(), primeiro, 8);
    std::memcpy(chave.data() + 8, &b2, 8);
    chaves.push_back(std::move(chave));
  }
  return chaves;
}

// {"<key 0>":0,"<key 1>":1,...}, each key's control characters, quotes and backslashes
// escaped.
inline std::string objeto_de_chaves(const std::vector<std::string>& chaves) {
  std::string texto = "{";
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    texto += i ? ",\"" : "\"";
    for (unsigned char c : chaves[i]) {
      if (c < 0x20 || c == '"' || c == '\\') {
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        texto += escape;
      } else {
        texto += static_cast<char>(c);
      }
    }
    texto += "\":" + std::to_string(i);
  }
  return texto + "}";
}

// The least time that `vezes` runs of `f` took each: on a busy machine, the one nearest to
// the work's own cost.
template <class F>
std::chrono::duration<double> menor_tempo(int vezes, F&& f) {
  auto menor = std::chrono::duration<double>::max();
  for (int i = 0; i < vezes; ++i) {
    const auto inicio = std::chrono::steady_clock::now();
    f();
    menor =
        std::min<std::chrono::duration<double>>(menor, std::chrono::steady_clock::now() - inicio);
  }
  return menor;
}

}  // namespace quorvel::teste
