/*
 * Wraps ICU regular expressions for UTF-8 callers. Patterns are rewritten so that \s and \S mean
 * Unicode white space, then converted to UTF-16 and compiled, and matched groups come back as
 * UTF-8. `fixo` aborts where `compilar` would return null, and `escapar` makes typed text literal
 * before it joins a pattern.
 */
#include "core/base/expressao.hpp"

#include <climits>
#include <cstdlib>

namespace quorvel::expressao {

std::unique_ptr<icu::RegexPattern> compilar(std::string_view padrao, std::uint32_t opcoes) {
  std::string traduzido;
  traduzido.reserve(padrao.size() + 32);
  for (std::size_t i = 0; i < padrao.size(); ++i) {
    // A lone backslash at the very end is copied as it stands, and ICU then judges the pattern.
    if (padrao[i] != '\\' || i + 1 == padrao.size()) {
      traduzido += padrao[i];
      continue;
    }
    // The backslash and its next character are consumed as a pair, so an escaped backslash
    // followed by s stays a literal backslash and a plain s.
    const char seguinte = padrao[++i];
    if (seguinte == 's')
      traduzido += "\\p{White_Space}";
    else if (seguinte == 'S')
      traduzido += "\\P{White_Space}";
    else
      traduzido.append({'\\', seguinte});
  }
  UParseError onde;
  UErrorCode erro = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> p(
      icu::RegexPattern::compile(utf16(traduzido), opcoes, onde, erro));
  if (U_FAILURE(erro)) return nullptr;
  return p;
}

std::unique_ptr<const icu::RegexPattern> fixo(std::string_view padrao, std::uint32_t opcoes) {
  auto p = compilar(padrao, opcoes);
  if (!p) std::abort();
  return p;
}

std::string escapar(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size() * 2);
  for (char c : texto) {
    // Every ASCII character that is neither a letter, a digit nor a blank is
    // escaped; ICU takes a backslash before any of them as the plain character.
    const auto u = static_cast<unsigned char>(c);
    const bool simples =
        u >= 0x80 || u == ' ' || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
    if (!simples && u >= 0x21 && u <= 0x7E) saida += '\\';
    saida += c;
  }
  return saida;
}

icu::UnicodeString utf16(std::string_view texto) {
  // ICU lengths are int32_t, so longer text is cut to INT32_MAX bytes instead of overflowing the
  // cast.
  if (texto.size() > INT32_MAX) texto = texto.substr(0, INT32_MAX);
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
}

std::string utf8(const icu::UnicodeString& texto) {
  std::string saida;
  texto.toUTF8String(saida);
  return saida;
}

bool participou(const icu::RegexMatcher& m, int n) {
  UErrorCode erro = U_ZERO_ERROR;
  // A group that took no part in the match reports a start of -1.
  return m.start(n, erro) >= 0 && U_SUCCESS(erro);
}

std::string grupo(const icu::RegexMatcher& m, int n) {
  UErrorCode erro = U_ZERO_ERROR;
  const icu::UnicodeString g = m.group(n, erro);
  // A failed lookup, such as a group number out of range, gives an empty string, the same as an
  // empty capture.
  return U_SUCCESS(erro) ? utf8(g) : std::string();
}

}  // namespace quorvel::expressao
