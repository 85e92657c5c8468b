/*
 * Turns each AI error case into the sentence shown to the person, and makes the raw bytes it
 * quotes valid UTF-8.
 */
#include "core/llm/erro.hpp"

#include <unicode/unistr.h>

namespace quorvel::llm {

// ICU decodes the bytes as UTF-8 and encodes them again, so any ill-formed sequence comes out as
// U+FFFD instead of passing through.
std::string texto_utf8(std::string_view bytes) {
  std::string saida;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(saida);
  return saida;
}

std::string ErroIa::texto() const {
  struct Visitante {
    // Paths go through texto_utf8 because their native bytes need not be UTF-8.
    std::string operator()(const SemServidor& e) const {
      return "não achei o llama-server em " + texto_utf8(e.caminho.native());
    }
    std::string operator()(const SemModelo& e) const {
      return "não achei o modelo em " + texto_utf8(e.caminho.native());
    }
    std::string operator()(const NaoIniciou& e) const {
      return "o motor da IA não iniciou: " + e.detalhe;
    }
    std::string operator()(const FalhaHttp& e) const {
      return "falha ao falar com o motor da IA: " + e.detalhe;
    }
    std::string operator()(const ForaDoFormato& e) const {
      return "a IA respondeu fora do formato: " + e.detalhe;
    }
  };
  // std::visit needs an overload for every case of Variante, so a new case without one does not
  // compile.
  return std::visit(Visitante{}, variante());
}

}  // namespace quorvel::llm
