// The embedded assets: a perfect-hash table of brotli streams made at build
// time, and the rules by which the shell serves it to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

struct EntradaAtivo {
  std::string_view chave;                    // the asset's path with a leading "/"
  std::span<const std::uint8_t> comprimido;  // a raw brotli stream
};

// Read-only after construction; lookups from several threads need no lock.
class TabelaAtivos {
 public:
  // `entradas` in slot order and one displacement per bucket, as the generator
  // writes them.
  constexpr TabelaAtivos(std::span<const EntradaAtivo> entradas,
                         std::span<const std::uint32_t> deslocamentos)
      : entradas_(entradas), deslocamentos_(deslocamentos) {}

  // The entry under the key, or null.
  const EntradaAtivo* entrada(std::string_view chave) const;

  // The decompressed bytes, or nothing when the key is absent or its stream
  // does not decompress.
  std::optional<std::string> procurar(std::string_view chave) const;

  std::span<const EntradaAtivo> entradas() const { return entradas_; }

 private:
  std::span<const EntradaAtivo> entradas_;
  std::span<const std::uint32_t> deslocamentos_;
};

// Decompresses a raw brotli stream through fixed 4096-byte buffers.
std::optional<std::string> descomprimir(std::span<const std::uint8_t> comprimido);

// The keys tried, in order, for a request path: the path itself, with ".html",
// with "/index.html", and last the page document.
std::vector<std::string> chaves_candidatas(std::string_view caminho);

std::string_view tipo_de_conteudo(std::string_view chave);

// The policy with each hash added to script-src (a missing script-src starts
// from default-src, so adding hashes never loosens or tightens anything else).
std::string politica_com_hashes(std::string_view politica, std::span<const std::string> hashes);

struct AtivoServido {
  std::string chave;
  std::string corpo;
  std::string_view tipo;
  std::optional<std::string> politica;  // set for HTML documents
};

// Serves a request path: the first candidate key present in the table; HTML
// documents carry the policy with the hashes.
std::optional<AtivoServido> servir(const TabelaAtivos& tabela, std::string_view caminho,
                                   std::string_view politica, std::span<const std::string> hashes);

}  // namespace quorvel::shell
