// The error of the local engine: its start (program or model missing, start
// failed) and its chat client (transport, answer out of format).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/uniao.hpp"

namespace quorvel::llm {

struct CasosErroIa {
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
};

class ErroIa : public Uniao<CasosErroIa> {
 public:
  using Uniao::Uniao;

  // The message shown to the person.
  std::string texto() const;
};

// A path or any other byte string as UTF-8 text, each invalid sequence shown as U+FFFD.
std::string texto_utf8(std::string_view bytes);

}  // namespace quorvel::llm
