// Checks of package names and identifiers, recognition of a note file's type
// from its first bytes, and the multipart/form-data body of a note-file upload.
// None of these keeps state, touches the network or fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::api {

// "apelido.nome": one point, both sides non-empty ASCII letters, digits, "-"
// or "_", at most 120 bytes. Anything else could change which path is asked for.
bool identificador_valido(std::string_view texto);

// 1 to 50 bytes of ASCII letters, digits, "-" or "_".
bool nome_pacote_valido(std::string_view texto);

struct TipoArquivo {
  std::string_view tipo;      // media type, e.g. "image/png"
  std::string_view extensao;  // without the point, e.g. "png"
  bool operator==(const TipoArquivo&) const = default;
};

// JPEG, PNG, WebP and GIF by their signatures; PDF when "%PDF-" lies wholly
// within the first 1024 bytes. `dados` are raw bytes.
std::optional<TipoArquivo> tipo_arquivo(std::string_view dados);

// The media type of a note file whose record leaves it out.
std::string tipo_pdf();

struct CorpoMultipart {
  std::string tipo_conteudo;  // "multipart/form-data; boundary=..."
  std::string bytes;
};

// The upload body: the extra fields in order, then the file as the field
// "arquivo". Every call draws a new random boundary.
CorpoMultipart multipart(std::string_view nome, std::string_view dados,
                         const std::vector<std::pair<std::string, std::string>>& campos);

}  // namespace quorvel::api
