/*
 * Reads minisign public keys and signature files, checks an update's signatures and trusted
 * comment, orders versions and parses the update manifest. One strict Base64 decoder from
 * libsodium (original alphabet, padding required) serves the key file, both signature lines and
 * the manifest's "assinatura" field, so an Oferta holds the signature file already decoded.
 * verificar takes a key from ler_chave_publica and a signature from ler_assinatura. It checks the
 * key id, then the signature of the data, then the global signature over signature and trusted
 * comment, and only then the version, edition and platform fields. Versao::ler and operator<=>
 * decide whether an offered version is newer.
 */
#include "desktop/atualizar_assinatura.hpp"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ranges>

namespace quorvel::desktop::atualizar {

namespace {

constexpr std::string_view comentario_livre = "untrusted comment: ";
constexpr std::string_view comentario_confiavel = "trusted comment: ";

// Strict Base64 (padding required, no white space) into exactly `n` bytes.
std::optional<std::string> base64(std::string_view texto, std::optional<std::size_t> n = {}) {
  // libsodium must be initialised before any call into it; repeated calls are allowed, and a
  // negative result refuses the text.
  if (sodium_init() < 0) return std::nullopt;
  // Decoded bytes are never more than the Base64 characters, so a buffer of the text's size always
  // suffices before the resize.
  std::string bytes(texto.size(), '\0');
  std::size_t lidos = 0;
  const char* fim = nullptr;
  // The decoder stops at the first character it cannot use (no characters are ignored), so
  // requiring `fim` at the text's end refuses trailing junk instead of silently dropping it.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), texto.data(),
                        texto.size(), nullptr, &lidos, &fim, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      fim != texto.data() + texto.size())
    return std::nullopt;
  bytes.resize(lidos);
  // The callers fix the sizes: 42 bytes for a key line, 74 for a signature line, 64 for a global
  // signature.
  if (n && bytes.size() != *n) return std::nullopt;
  return bytes;
}

// The lines of a file, each without its line feed; one final line feed is allowed.
std::vector<std::string_view> linhas(std::string_view texto) {
  // Only one final line feed is dropped: "a\nb\n\n" still yields three lines, the last empty, so
  // the exact line counts below refuse it.
  if (texto.ends_with('\n')) texto.remove_suffix(1);
  std::vector<std::string_view> saida;
  for (auto l : texto | std::views::split('\n')) saida.emplace_back(l.begin(), l.end());
  return saida;
}

template <std::size_t N>
void copiar(std::array<std::uint8_t, N>& destino, std::string_view origem) {
  // The caller must supply at least N bytes; the size checks in `base64` guarantee this for every
  // use here.
  std::memcpy(destino.data(), origem.data(), N);
}

bool numero(std::string_view texto, std::uint64_t& valor) {
  // Decimal digits only, without leading zeros: "0" and "12" pass, while "", "01" and "+1" fail; a
  // value too large for 64 bits fails through from_chars' error.
  if (texto.empty() || (texto.size() > 1 && texto[0] == '0')) return false;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return erro == std::errc{} && fim == texto.data() + texto.size();
}

// The value of the field `marca` ("version:") among the trusted comment's
// fields, which minisign itself separates by tabs and people by blanks.
std::optional<std::string_view> campo_assinado(std::string_view comentario,
                                               std::string_view marca) {
  // Fields are split at each blank or tab, and the first that starts with `marca` wins. Doubled
  // separators make empty tokens, which never match. With "version:0.2.2 edition:x" and
  // "version:", the result is "0.2.2".
  while (!comentario.empty()) {
    const auto fim = std::min(comentario.find_first_of(" \t"), comentario.size());
    const auto c = comentario.substr(0, fim);
    if (c.starts_with(marca)) return c.substr(marca.size());
    // With no separator left, `fim` is the size, so the whole rest is dropped and the loop ends.
    comentario.remove_prefix(std::min(fim + 1, comentario.size()));
  }
  return std::nullopt;
}

}  // namespace

// The context holds the whole key file in Base64, so the key is decoded twice: first the file,
// then its second line.
std::expected<ChavePublica, std::string> ler_chave_publica(std::string_view texto) {
  const std::string invalida = "a chave pública de atualização é inválida";
  const auto arquivo = base64(texto);
  if (!arquivo) return std::unexpected(invalida);
  const auto l = linhas(*arquivo);
  if (l.size() != 2 || !l[0].starts_with(comentario_livre)) return std::unexpected(invalida);
  // 42 bytes: "Ed" at 0–1, the key id at 2–9, the Ed25519 key at 10–41.
  const auto bytes = base64(l[1], 2 + 8 + 32);
  if (!bytes || !bytes->starts_with("Ed")) return std::unexpected(invalida);
  ChavePublica chave;
  copiar(chave.id, std::string_view(*bytes).substr(2));
  copiar(chave.chave, std::string_view(*bytes).substr(10));
  return chave;
}

std::expected<Assinatura, std::string> ler_assinatura(std::string_view texto) {
  const std::string malformada = "a assinatura está malformada";
  const auto l = linhas(texto);
  if (l.size() != 4 || !l[0].starts_with(comentario_livre) ||
      !l[2].starts_with(comentario_confiavel))
    return std::unexpected(malformada);
  // 74 bytes: the two-letter algorithm, the 8-byte key id at 2–9 and the 64-byte signature from
  // 10.
  const auto bytes = base64(l[1], 2 + 8 + 64);
  const auto global = base64(l[3], 64);
  if (!bytes || !global) return std::unexpected(malformada);
  Assinatura a;
  const std::string_view algoritmo = std::string_view(*bytes).substr(0, 2);
  // "ED" means the BLAKE2b hash was signed; any algorithm other than "ED" or "Ed" is refused.
  if (algoritmo == "ED")
    a.prehash = true;
  else if (algoritmo != "Ed")
    return std::unexpected("a assinatura usa um algoritmo desconhecido");
  copiar(a.id, std::string_view(*bytes).substr(2));
  copiar(a.assinatura, std::string_view(*bytes).substr(10));
  // Kept byte for byte, since the global signature covers exactly these bytes.
  a.comentario_confiavel = l[2].substr(comentario_confiavel.size());
  copiar(a.assinatura_global, *global);
  return a;
}

std::expected<void, std::string> verificar(const ChavePublica& chave, const Assinatura& a,
                                           std::string_view dados, const Alvo& alvo) {
  if (sodium_init() < 0) return std::unexpected("não foi possível iniciar a verificação");
  // Checked first, so a signature made with another key is named as such rather than as a bad
  // signature.
  if (a.id != chave.id) return std::unexpected("a assinatura é de outra chave");
  // crypto_generichash_BYTES_MAX is 64, so the prehash is the 512-bit BLAKE2b digest of the whole
  // data.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> resumo{};
  std::string_view assinado = dados;
  if (a.prehash) {
    crypto_generichash(resumo.data(), resumo.size(),
                       reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), nullptr,
                       0);
    assinado = {reinterpret_cast<const char*>(resumo.data()), resumo.size()};
  }
  if (crypto_sign_verify_detached(a.assinatura.data(),
                                  reinterpret_cast<const unsigned char*>(assinado.data()),
                                  assinado.size(), chave.chave.data()) != 0)
    return std::unexpected("a assinatura não confere");
  // The global message is the 64 signature bytes followed by the trusted comment; this binds the
  // comment to this very signature.
  std::string global(a.assinatura.begin(), a.assinatura.end());
  global += a.comentario_confiavel;
  if (crypto_sign_verify_detached(a.assinatura_global.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), chave.chave.data()) != 0)
    return std::unexpected("o comentário confiável da assinatura não confere");
  // Each field must be present and match exactly as text: a comment naming "version:0.2.2" against
  // an expected "0.2.3" is refused, and both values appear in the message.
  const struct {
    std::string_view marca, nome, esperado;
  } campos[] = {{"version:", "versão", alvo.versao},
                {"edition:", "edição", alvo.edicao},
                {"platform:", "plataforma", alvo.plataforma}};
  for (const auto& c : campos) {
    const auto assinado = campo_assinado(a.comentario_confiavel, c.marca);
    if (!assinado) return std::unexpected("a assinatura não diz a " + std::string(c.nome));
    if (*assinado != c.esperado)
      return std::unexpected("a assinatura é da " + std::string(c.nome) + " " +
                             std::string(*assinado) + ", não da " + std::string(c.esperado));
  }
  return {};
}

std::optional<Versao> Versao::ler(std::string_view texto) {
  // Build metadata is dropped, though it must not be empty: "1.2+" is refused, "1.2+abc" reads as
  // "1.2".
  if (const auto mais = texto.find('+'); mais != std::string_view::npos) {
    if (mais + 1 == texto.size()) return std::nullopt;
    texto = texto.substr(0, mais);
  }
  Versao v;
  // The first hyphen starts the pre-release, so later hyphens belong to its identifiers, as in
  // "1.0-rc-1".
  if (const auto menos = texto.find('-'); menos != std::string_view::npos) {
    if (menos + 1 == texto.size()) return std::nullopt;
    for (auto parte : texto.substr(menos + 1) | std::views::split('.')) {
      std::string_view p(parte.begin(), parte.end());
      std::uint64_t n = 0;
      const bool valida = std::ranges::all_of(p, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
      });
      const bool so_digitos =
          !p.empty() && std::ranges::all_of(p, [](char c) { return c >= '0' && c <= '9'; });
      // Each pre-release identifier must be non-empty and made of letters, digits and hyphens; an
      // all-digit identifier may not have a leading zero, so "1.0-rc.01" is refused.
      if (p.empty() || !valida || (so_digitos && !numero(p, n))) return std::nullopt;
      v.previa_.emplace_back(p);
    }
    texto = texto.substr(0, menos);
  }
  for (auto parte : texto | std::views::split('.')) {
    std::uint64_t n = 0;
    if (!numero(std::string_view(parte.begin(), parte.end()), n)) return std::nullopt;
    v.numeros_.push_back(n);
  }
  // An empty core, as in "-rc.1", leaves no numbers and is refused.
  if (v.numeros_.empty()) return std::nullopt;
  return v;
}

// Build metadata is already gone, so "1.2+a" equals "1.2.0+b".
std::strong_ordering Versao::operator<=>(const Versao& outra) const {
  // Missing trailing numbers count as 0: "1.2" is "1.2.0".
  const auto n = std::max(numeros_.size(), outra.numeros_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = i < numeros_.size() ? numeros_[i] : 0;
    const auto b = i < outra.numeros_.size() ? outra.numeros_[i] : 0;
    if (a != b) return a <=> b;
  }
  // A pre-release comes before its release.
  if (previa_.empty() != outra.previa_.empty())
    return previa_.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Worked order: "1.0-alpha" < "1.0-alpha.1" (fewer identifiers) < "1.0-alpha.beta" (numeric
  // below text) < "1.0-beta.2" < "1.0-beta.11" (numbers by value) < "1.0".
  for (std::size_t i = 0; i < std::min(previa_.size(), outra.previa_.size()); ++i) {
    const auto& a = previa_[i];
    const auto& b = outra.previa_[i];
    std::uint64_t x = 0, y = 0;
    const bool na = numero(a, x), nb = numero(b, y);
    if (na && nb) {
      if (x != y) return x <=> y;
    } else if (na != nb) {
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (const auto c = a.compare(b); c != 0) {
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  return previa_.size() <=> outra.previa_.size();
}

// Only checks the manifest's form; whether the offered version is newer is left to the caller.
std::expected<Oferta, std::string> ler_manifesto(std::string_view texto) {
  const auto invalido = [](std::string_view detalhe) {
    return std::unexpected("manifesto inválido: " + std::string(detalhe));
  };
  const auto valor = json::analisar(texto);
  if (!valor) return invalido(valor.error());
  // A top level that is not an object takes end(), so the same test refuses it.
  const auto plataformas = valor->is_object() ? valor->find("plataformas") : valor->end();
  if (plataformas == valor->end() || !plataformas->is_object())
    return invalido("falta \"plataformas\"");
  const auto item = plataformas->find(plataforma);
  if (item == plataformas->end() || !item->is_object())
    return std::unexpected("o manifesto não oferece nada para " + std::string(plataforma));
  const auto texto_de = [&](std::string_view chave) -> const json::Valor* {
    const auto v = item->find(chave);
    return v != item->end() && v->is_string() ? &*v : nullptr;
  };
  Oferta oferta;
  // "versao" and "url" must both be strings; the first one missing names itself in the error.
  for (auto [chave, destino] :
       {std::pair{"versao", &oferta.versao}, std::pair{"url", &oferta.url}}) {
    const auto* v = texto_de(chave);
    if (!v) return invalido(std::string("falta \"") + chave + "\"");
    *destino = v->get<std::string>();
  }
  const auto* assinatura = texto_de("assinatura");
  if (!assinatura) return invalido("falta \"assinatura\"");
  // The signature is only Base64-decoded here, with no size fixed; its four-line form is checked
  // by ler_assinatura.
  auto arquivo = base64(assinatura->get_ref<const std::string&>());
  if (!arquivo) return invalido("\"assinatura\" não é Base64");
  oferta.assinatura = std::move(*arquivo);
  if (const auto notas = item->find("notas"); notas != item->end() && !notas->is_null()) {
    if (!notas->is_string()) return invalido("\"notas\" não é texto");
    // An absent, null or empty "notas" leaves the offer without notes; any other non-text value is
    // refused.
    if (!notas->get_ref<const std::string&>().empty()) oferta.notas = notas->get<std::string>();
  }
  if (!Versao::ler(oferta.versao)) return invalido("versão ilegível: " + oferta.versao);
  return oferta;
}

}  // namespace quorvel::desktop::atualizar
