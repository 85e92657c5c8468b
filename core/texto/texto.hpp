// Text folding and the small text helpers that the router, the assistant's
// note tools and the folder lookups share. Every function
// is pure; texts are UTF-8 and character counts are Unicode scalar values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::texto {

// The one rule for comparing names and requests: canonical decomposition,
// combining marks dropped, full lower case (final sigma included), runs of
// white space collapsed to one blank and trimmed. The result stays decomposed.
std::string normalizar(std::string_view texto);

// True when both texts fold to the same bytes.
bool mesmo_nome(std::string_view a, std::string_view b);

// The first `n` characters; a multi-byte character is never split.
std::string cortar(std::string_view texto, std::size_t n);

// The host of a web address in lower case without one leading "www.", or none
// when the text is no address with a host. Without "://" it is read as https.
std::optional<std::string> dominio(std::string_view endereco);

// --- helpers shared by the modules built on this one ---

// Unicode White_Space, which also counts NBSP, NEL, VT and the ideographic space.
bool e_espaco(char32_t c);
// Unicode Alphabetic or a numeric general category (letters and digits).
bool e_alfanumerico(char32_t c);

std::string_view aparar(std::string_view texto);
std::string_view aparar_inicio(std::string_view texto);
std::string_view aparar_fim(std::string_view texto);

// The pieces between runs of white space, empty pieces left out.
std::vector<std::string_view> palavras(std::string_view texto);
// The pieces of `palavras` joined with one blank.
std::string recolher_espacos(std::string_view texto);

// Full case mappings of the root locale (no Turkish dotless i, final sigma kept).
std::string maiusculas(std::string_view texto);
std::string minusculas(std::string_view texto);
// The first character upper-cased (it may become two) and the rest unchanged.
std::string primeira_maiuscula(std::string_view texto);

// The pieces between the separators; a final separator gives a final empty piece.
std::vector<std::string_view> dividir(std::string_view texto, char separador);
// Every occurrence of `de`, left to right and not overlapping, replaced by `por`;
// an empty `de` changes nothing.
void substituir_todos(std::string& texto, std::string_view de, std::string_view por);

// `dividir` at '\n' (a '\r' stays part of its line).
inline std::vector<std::string_view> dividir_linhas(std::string_view texto) {
  return dividir(texto, '\n');
}

}  // namespace quorvel::texto
