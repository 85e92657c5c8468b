// What an update must prove before it replaces anything: the manifest that
// offers it, the version order, and its signature in minisign's format.
//
// A minisign public-key file is a comment line and a line of Base64 of
// "Ed", an 8-byte key id and the 32-byte Ed25519 key. A signature file is
//   untrusted comment: ...
//   Base64 of the algorithm ("Ed": the file itself is signed; "ED": its
//   BLAKE2b-512 hash is), the key id and the 64-byte signature
//   trusted comment: ...
//   Base64 of the 64-byte signature of (signature || trusted comment)
// The trusted comment names what the image is for: its version, the edition
// and the platform ("version:0.2.2 edition:quorvel-desktop
// platform:linux-x86_64", other fields such as "file:" allowed). So an older
// signed image cannot be offered again as a newer one, and, the editions
// sharing one key, a manifest of one edition cannot install the other
// edition's image (or another platform's) of the same version.
#pragma once

#include "core/base/json.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::desktop::atualizar {

// The platform this build installs for, as the manifest lists it.
inline constexpr std::string_view plataforma = "linux-x86_64";

struct ChavePublica {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> chave{};
};

// The Base64 of a whole public-key file (as the application context holds it).
std::expected<ChavePublica, std::string> ler_chave_publica(std::string_view base64);

struct Assinatura {
  bool prehash = false;  // "ED"
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 64> assinatura{};
  std::string comentario_confiavel;
  std::array<std::uint8_t, 64> assinatura_global{};
};

// The text of a signature file; anything off its four lines is refused.
std::expected<Assinatura, std::string> ler_assinatura(std::string_view texto);

// What a signed image must be for.
struct Alvo {
  std::string_view versao;
  std::string_view edicao;      // the edition's name, as its update path has it
  std::string_view plataforma;  // as the manifest lists it
};

// Checks the key id, the signature of `dados`, the global signature of the
// trusted comment, and that the trusted comment names each part of `alvo`.
std::expected<void, std::string> verificar(const ChavePublica& chave, const Assinatura& assinatura,
                                           std::string_view dados, const Alvo& alvo);

// A version as dotted numbers with an optional pre-release ("1.2.3-beta.1")
// and build ("+abc", not compared), ordered as semantic versioning orders them.
class Versao {
 public:
  static std::optional<Versao> ler(std::string_view texto);
  std::strong_ordering operator<=>(const Versao& outra) const;
  bool operator==(const Versao& outra) const { return (*this <=> outra) == 0; }

 private:
  std::vector<std::uint64_t> numeros_;
  std::vector<std::string> previa_;
};

// One platform's offer in the manifest.
struct Oferta {
  std::string versao;
  std::optional<std::string> notas;
  std::string url;
  std::string assinatura;  // the signature file's text
};

// The manifest:
//   {"plataformas": {"linux-x86_64": {"versao", "notas" (text or null,
//    optional), "url", "assinatura" (Base64 of the signature file)}}}
std::expected<Oferta, std::string> ler_manifesto(std::string_view texto);

}  // namespace quorvel::desktop::atualizar
