// Regular expressions through ICU, for the fixed patterns of the router, the
// page titles and the note tools and for patterns built from typed words.
#pragma once

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::expressao {

// Compiles a pattern written in UTF-8. "\s" and "\S" are read as Unicode white
// space (ICU's own "\s" leaves out VT and NEL). Null when the pattern is invalid.
std::unique_ptr<icu::RegexPattern> compilar(std::string_view padrao, std::uint32_t opcoes = 0);

// Compiles a fixed pattern of the program; an invalid one is a programming fault.
std::unique_ptr<const icu::RegexPattern> fixo(std::string_view padrao, std::uint32_t opcoes = 0);

// `texto` with every character that the pattern syntax treats as special escaped.
std::string escapar(std::string_view texto);

icu::UnicodeString utf16(std::string_view texto);
std::string utf8(const icu::UnicodeString& texto);

// Group `n` of the last match as UTF-8; none when it took no part in the match.
bool participou(const icu::RegexMatcher& m, int n);
std::string grupo(const icu::RegexMatcher& m, int n);

}  // namespace quorvel::expressao
