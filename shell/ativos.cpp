/*
 * Serves embedded assets. servir turns a request path into candidate keys with chaves_candidatas,
 * looks each one up in the perfect-hash table and decompresses the first one found with
 * descomprimir. It then picks a content type by the key's extension. For HTML documents,
 * politica_com_hashes rewrites the content security policy so that script-src carries the given
 * hashes. A table lookup is one hash, one bucket displacement and one key comparison, with no
 * probing.
 */
#include "shell/ativos.hpp"

#include "shell/glib.hpp"
#include "shell/hash_perfeito.hpp"

#include <brotli/decode.h>
#include <glib.h>

#include <array>
#include <memory>

namespace quorvel::shell {

namespace {

constexpr std::size_t tamanho_buffer = 4096;

bool termina_com(std::string_view texto, std::string_view fim) {
  return texto.size() >= fim.size() && texto.substr(texto.size() - fim.size()) == fim;
}

// Percent-decoding with bytes that are not UTF-8 replaced; an escape that does
// not decode leaves the text as it came.
std::string decodificar(std::string_view caminho) {
  std::string entrada(caminho);
  // A null result from g_uri_unescape_bytes, for an escape that does not decode, leaves
  // decodificado equal to the input.
  Bytes bytes(g_uri_unescape_bytes(entrada.c_str(), -1, nullptr, nullptr));
  std::string decodificado = entrada;
  if (bytes) {
    gsize tamanho = 0;
    auto* dados = static_cast<const char*>(g_bytes_get_data(bytes.get(), &tamanho));
    decodificado.assign(dados ? dados : "", tamanho);
  }
  // Invalid UTF-8 becomes replacement characters, so the key built from it is always valid UTF-8.
  Texto valido(g_utf8_make_valid(decodificado.data(), static_cast<gssize>(decodificado.size())));
  return valido.get();
}

// Trims ASCII whitespace from both ends and returns a view into the same text.
std::string_view aparar(std::string_view texto) {
  while (!texto.empty() && g_ascii_isspace(texto.front())) texto.remove_prefix(1);
  while (!texto.empty() && g_ascii_isspace(texto.back())) texto.remove_suffix(1);
  return texto;
}

}  // namespace

const EntradaAtivo* TabelaAtivos::entrada(std::string_view chave) const {
  // An empty table has no buckets to index.
  if (entradas_.empty()) return nullptr;
  const auto h = hash_perfeito::hash(chave);
  const auto d = deslocamentos_[hash_perfeito::balde(h, deslocamentos_.size())];
  const auto& e = entradas_[hash_perfeito::posicao(h, d, entradas_.size())];
  // Every key lands on some slot, so the stored key is compared to turn away paths that are not in
  // the table.
  return e.chave == chave ? &e : nullptr;
}

std::optional<std::string> TabelaAtivos::procurar(std::string_view chave) const {
  const auto* e = entrada(chave);
  if (!e) return std::nullopt;
  return descomprimir(e->comprimido);
}

std::optional<std::string> descomprimir(std::span<const std::uint8_t> comprimido) {
  const Unico<BrotliDecoderState, BrotliDecoderDestroyInstance> estado(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!estado) return std::nullopt;
  std::array<std::uint8_t, tamanho_buffer> entrada{};
  std::array<std::uint8_t, tamanho_buffer> saida{};
  std::string resultado;
  std::size_t lido = 0;
  std::size_t disponivel_entrada = 0;
  const std::uint8_t* proxima_entrada = entrada.data();
  for (;;) {
    // The input buffer is refilled only once the decoder has consumed all of it. A 10000-byte
    // stream goes in as 4096, 4096 and 1808 bytes, and lido counts the bytes handed over.
    if (disponivel_entrada == 0 && lido < comprimido.size()) {
      disponivel_entrada = std::min(tamanho_buffer, comprimido.size() - lido);
      std::copy_n(comprimido.data() + lido, disponivel_entrada, entrada.data());
      lido += disponivel_entrada;
      proxima_entrada = entrada.data();
    }
    std::size_t disponivel_saida = saida.size();
    std::uint8_t* proxima_saida = saida.data();
    const auto r =
        BrotliDecoderDecompressStream(estado.get(), &disponivel_entrada, &proxima_entrada,
                                      &disponivel_saida, &proxima_saida, nullptr);
    resultado.append(reinterpret_cast<const char*>(saida.data()), saida.size() - disponivel_saida);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean a damaged entry.
        if (disponivel_entrada != 0 || lido != comprimido.size()) return std::nullopt;
        return resultado;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more but the span is used up, so the stream is truncated.
        if (lido == comprimido.size()) return std::nullopt;
        break;
      // The 4096-byte output buffer filled; the loop calls again with a fresh buffer and the rest
      // of the input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::vector<std::string> chaves_candidatas(std::string_view caminho) {
  // Only one trailing slash is removed. For example, "docs/" gives "/docs", "/docs.html",
  // "/docs/index.html", "/index.html", and "/" becomes empty and then "index.html".
  if (!caminho.empty() && caminho.back() == '/') caminho.remove_suffix(1);
  std::string c = decodificar(caminho);
  if (c.empty()) c = "index.html";
  // The leading slash is dropped because each candidate adds one back.
  if (c.front() == '/') c.erase(0, 1);
  return {"/" + c, "/" + c + ".html", "/" + c + "/index.html", "/index.html"};
}

std::string_view tipo_de_conteudo(std::string_view chave) {
  struct Tipo {
    std::string_view extensao, tipo;
  };
  static constexpr Tipo tipos[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  // Suffixes are compared in table order and case-sensitively, so "a.PNG" gets
  // application/octet-stream.
  for (const auto& t : tipos)
    if (termina_com(chave, t.extensao)) return t.tipo;
  return "application/octet-stream";
}

// Splits on ';', trims each part and drops empty ones. The directive name is the text before the
// first space or tab, and the value is the trimmed rest. With "default-src 'self'; img-src *" and
// hash H, the result is "default-src 'self'; img-src *; script-src 'self' H". With no hashes the
// policy is still rejoined with "; ".
std::string politica_com_hashes(std::string_view politica, std::span<const std::string> hashes) {
  struct Diretiva {
    std::string nome, valor;
  };
  std::vector<Diretiva> diretivas;
  while (!politica.empty()) {
    const auto fim = politica.find(';');
    auto parte = aparar(politica.substr(0, fim));
    politica = fim == std::string_view::npos ? std::string_view{} : politica.substr(fim + 1);
    if (parte.empty()) continue;
    const auto espaco = parte.find_first_of(" \t");
    diretivas.push_back(
        {std::string(parte.substr(0, espaco)),
         espaco == std::string_view::npos ? "" : std::string(aparar(parte.substr(espaco)))});
  }
  if (!hashes.empty()) {
    auto achar = [&](std::string_view nome) {
      // Names are compared case-sensitively, and with duplicates the first directive wins.
      return std::find_if(diretivas.begin(), diretivas.end(),
                          [&](const Diretiva& d) { return d.nome == nome; });
    };
    auto script = achar("script-src");
    if (script == diretivas.end()) {
      auto padrao = achar("default-src");
      diretivas.push_back({"script-src", padrao == diretivas.end() ? "" : padrao->valor});
      script = std::prev(diretivas.end());
    }
    for (const auto& h : hashes) script->valor += (script->valor.empty() ? "" : " ") + h;
  }
  std::string resultado;
  for (const auto& d : diretivas) {
    if (!resultado.empty()) resultado += "; ";
    resultado += d.nome;
    if (!d.valor.empty()) resultado += " " + d.valor;
  }
  return resultado;
}

std::optional<AtivoServido> servir(const TabelaAtivos& tabela, std::string_view caminho,
                                   std::string_view politica, std::span<const std::string> hashes) {
  for (auto& chave : chaves_candidatas(caminho)) {
    auto corpo = tabela.procurar(chave);
    // A stream that fails to decompress counts as absent, so the next candidate is tried.
    if (!corpo) {
      g_debug("ativo ausente: %s", chave.c_str());
      continue;
    }
    // Checked before chave is moved into servido on the next line.
    const bool html = termina_com(chave, ".html");
    AtivoServido servido{std::move(chave), std::move(*corpo), {}, std::nullopt};
    // The returned view points into the static table, so it does not depend on the moved key.
    servido.tipo = tipo_de_conteudo(servido.chave);
    if (html) servido.politica = politica_com_hashes(politica, hashes);
    return servido;
  }
  return std::nullopt;
}

}  // namespace quorvel::shell
