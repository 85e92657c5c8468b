// The error of the local engine: its start (program or model missing, start
// failed) and its chat client (transport, answer out of format).
#pragma once

#include <concepts>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorvel::llm {

class ErroIa {
 public:
  struct SemServidor {
    std::filesystem::path caminho;
  };
  struct SemModelo {
    std::filesystem::path caminho;
  };
  struct NaoIniciou {
    std::string detalhe;
  };
  // The HTTP client's failure: transport, status outside 2xx, body not JSON.
  struct FalhaHttp {
    std::string detalhe;
  };
  struct ForaDoFormato {
    std::string detalhe;
  };
  using Variante = std::variant<SemServidor, SemModelo, NaoIniciou, FalhaHttp, ForaDoFormato>;

  template <class V>
    requires std::constructible_from<Variante, V&&>
  ErroIa(V&& variante) : variante_(std::forward<V>(variante)) {}

  const Variante& variante() const { return variante_; }
  template <class V>
  bool e() const {
    return std::holds_alternative<V>(variante_);
  }

  // The message shown to the person.
  std::string texto() const;

 private:
  Variante variante_;
};

// A path or any other byte string as UTF-8 text, each invalid sequence shown as U+FFFD.
std::string texto_utf8(std::string_view bytes);

}  // namespace quorvel::llm
