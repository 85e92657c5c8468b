/*
 * Checks the names that go into request paths, recognizes a note file's type from its leading
 * bytes, and assembles a multipart/form-data upload body. `multipart` asks `fronteira` for a fresh
 * boundary, `tipo_arquivo` for the file part's media type and `nome_escapado` for the quoted
 * filename. Both name checks share the one character test. Nothing here keeps state.
 */
#include "core/api/arquivos.hpp"
#include "core/base/aleatorio.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace quorvel::api {
namespace {

bool caractere_de_nome(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool so_caracteres_de_nome(std::string_view texto) {
  return std::ranges::all_of(texto, caractere_de_nome);
}

// "----quorvel" and a random 128-bit number in 32 lowercase hex digits.
std::string fronteira() {
  std::array<unsigned char, 16> numero;
  aleatorio::preencher(numero);
  // Room for the 32 hex digits plus the terminating NUL that sodium_bin2hex writes, which
  // `hex.data()` below relies on.
  std::array<char, 2 * 16 + 1> hex;
  sodium_bin2hex(hex.data(), hex.size(), numero.data(), numero.size());
  return std::string("----quorvel") + hex.data();
}

// Control characters, quotes and slashes would break out of the quoted
// filename or the header line; everything else passes as UTF-8.
std::string nome_escapado(std::string_view nome) {
  std::string saida;
  saida.reserve(nome.size());
  for (std::size_t i = 0; i < nome.size(); ++i) {
    auto b = static_cast<unsigned char>(nome[i]);
    // Zero past the end, so a lone 0xC2 as the last byte is kept as it is.
    auto seguinte = i + 1 < nome.size() ? static_cast<unsigned char>(nome[i + 1]) : 0;
    // These two bytes are the UTF-8 form of a C1 control character; both become one '_', so
    // "a\xC2\x85b" gives "a_b".
    if (b == 0xC2 && seguinte >= 0x80 && seguinte <= 0x9F) {  // U+0080 to U+009F
      saida += '_';
      ++i;
    } else if (b < 0x20 || b == 0x7F || b == '"' || b == '/' || b == '\\') {
      saida += '_';
    } else {
      saida += static_cast<char>(b);
    }
  }
  return saida;
}

}  // namespace

bool identificador_valido(std::string_view texto) {
  // With one point and a non-empty part on each side, the shortest valid identifier is three
  // bytes, such as "a.b".
  if (texto.size() > 120) return false;
  // Only the first point splits; a second one falls into `nome` and fails the character test, so
  // "a.b.c" is refused.
  auto ponto = texto.find('.');
  if (ponto == std::string_view::npos) return false;
  auto apelido = texto.substr(0, ponto);
  auto nome = texto.substr(ponto + 1);
  return !apelido.empty() && !nome.empty() && so_caracteres_de_nome(apelido) &&
         so_caracteres_de_nome(nome);
}

bool nome_pacote_valido(std::string_view texto) {
  return !texto.empty() && texto.size() <= 50 && so_caracteres_de_nome(texto);
}

std::optional<TipoArquivo> tipo_arquivo(std::string_view dados) {
  // No signature checked here is shorter than three bytes.
  if (dados.size() <= 2) return std::nullopt;
  if (dados.starts_with("\xFF\xD8\xFF")) return TipoArquivo{"image/jpeg", "jpg"};
  if (dados.starts_with("\x89PNG\r\n\x1A\n")) return TipoArquivo{"image/png", "png"};
  // The length check keeps `substr(8, 4)` inside the data.
  if (dados.size() >= 12 && dados.starts_with("RIFF") && dados.substr(8, 4) == "WEBP")
    return TipoArquivo{"image/webp", "webp"};
  if (dados.starts_with("GIF87a") || dados.starts_with("GIF89a"))
    return TipoArquivo{"image/gif", "gif"};
  // `substr` clamps for shorter data; a match that starts before byte 1024 but runs past it is not
  // seen.
  if (dados.substr(0, 1024).find("%PDF-") != std::string_view::npos)
    return TipoArquivo{"application/pdf", "pdf"};
  return std::nullopt;
}

std::string tipo_pdf() { return "application/pdf"; }

CorpoMultipart multipart(std::string_view nome, std::string_view dados,
                         const std::vector<std::pair<std::string, std::string>>& campos) {
  const std::string limite = fronteira();
  const auto tipo = tipo_arquivo(dados);
  // A type this file does not recognize is still sent, as generic bytes.
  const std::string_view tipo_midia = tipo ? tipo->tipo : "application/octet-stream";

  std::string corpo;
  // The 512 bytes leave room for the boundary lines and part headers.
  corpo.reserve(dados.size() + 512);
  for (const auto& [campo, valor] : campos) {
    corpo.append("--").append(limite).append("\r\n");
    corpo.append("Content-Disposition: form-data; name=\"").append(campo).append("\"\r\n\r\n");
    corpo.append(valor).append("\r\n");
  }
  corpo.append("--").append(limite).append("\r\n");
  corpo.append("Content-Disposition: form-data; name=\"arquivo\"; filename=\"")
      .append(nome_escapado(nome))
      .append("\"\r\n");
  corpo.append("Content-Type: ").append(tipo_midia).append("\r\n\r\n");
  corpo.append(dados);
  // The boundary followed by "--" closes the body.
  corpo.append("\r\n--").append(limite).append("--\r\n");

  return {"multipart/form-data; boundary=" + limite, std::move(corpo)};
}

}  // namespace quorvel::api
