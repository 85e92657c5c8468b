// The perfect-hash layout of the asset table, shared by the build-time
// generator and the lookup at run time so that both compute the same slots.
//
// A key is hashed once (64-bit FNV-1a). Its bucket (hash mod buckets) holds a
// displacement chosen at build time; mixing the hash with that displacement
// gives the key's slot. No two keys share a slot, so a lookup costs one hash
// of the key, two integer mixes and one comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell::hash_perfeito {

constexpr std::uint64_t hash(std::string_view chave) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : chave) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// splitmix64's finaliser: spreads a displaced hash over all bits.
constexpr std::uint64_t misturar(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

constexpr std::size_t balde(std::uint64_t h, std::size_t baldes) { return h % baldes; }

constexpr std::size_t posicao(std::uint64_t h, std::uint32_t deslocamento, std::size_t posicoes) {
  return misturar(h ^ (std::uint64_t{deslocamento} * 0x9e3779b97f4a7c15ull)) % posicoes;
}

// The layout found for a set of keys: one displacement per bucket, and for each
// slot the index of the key that lands there (every slot is used: as many
// slots as keys).
struct Layout {
  std::vector<std::uint32_t> deslocamentos;
  std::vector<std::size_t> chave_na_posicao;
};

inline std::size_t baldes_para(std::size_t chaves) { return chaves / 2 + 1; }

// Fails only for duplicate keys or two keys with the same 64-bit hash.
inline std::expected<Layout, std::string> construir(const std::vector<std::string>& chaves) {
  const std::size_t n = chaves.size();
  const std::size_t nb = baldes_para(n);
  std::vector<std::vector<std::size_t>> baldes(nb);
  std::vector<std::uint64_t> hashes(n);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = hash(chaves[i]);
    baldes[balde(hashes[i], nb)].push_back(i);
  }
  for (const auto& b : baldes)
    for (std::size_t i = 0; i < b.size(); ++i)
      for (std::size_t j = i + 1; j < b.size(); ++j)
        if (hashes[b[i]] == hashes[b[j]])
          return std::unexpected("chaves com o mesmo hash: \"" + chaves[b[i]] + "\" e \"" +
                                 chaves[b[j]] + "\"");

  // The fullest buckets are placed first, while most slots are still free.
  std::vector<std::size_t> ordem(nb);
  std::iota(ordem.begin(), ordem.end(), 0);
  std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) {
    return baldes[a].size() > baldes[b].size();
  });

  Layout layout{std::vector<std::uint32_t>(nb, 0), std::vector<std::size_t>(n, n)};
  std::vector<std::size_t> tentativa;
  for (std::size_t b : ordem) {
    if (baldes[b].empty()) continue;
    for (std::uint32_t d = 0;; ++d) {
      tentativa.clear();
      bool livre = true;
      for (std::size_t i : baldes[b]) {
        std::size_t p = posicao(hashes[i], d, n);
        if (layout.chave_na_posicao[p] != n ||
            std::find(tentativa.begin(), tentativa.end(), p) != tentativa.end()) {
          livre = false;
          break;
        }
        tentativa.push_back(p);
      }
      if (!livre) continue;
      layout.deslocamentos[b] = d;
      for (std::size_t k = 0; k < tentativa.size(); ++k)
        layout.chave_na_posicao[tentativa[k]] = baldes[b][k];
      break;
    }
  }
  return layout;
}

}  // namespace quorvel::shell::hash_perfeito
