// The error of every step of the browser sign-in; `texto()` is what the person sees.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/base/uniao.hpp"

namespace quorvel::oauth {

// The text of a connection the person cancelled, which the page compares
// and keeps silent: a browser sign-in's, and a key test's.
inline constexpr std::string_view texto_cancelado = "Cancelado.";

struct CasosErroOauth {
  // A request to the site failed before an answer arrived; carries the HTTP client's text.
  struct Rede {
    std::string detalhe;
  };
  // The site refused (its own text or the operation's fallback), or the
  // authorization address did not parse.
  struct Mensagem {
    std::string texto;
  };
  // The browser came back with an "error" parameter.
  struct Negado {};
  struct TempoEsgotado {};
  struct Cancelado {};
  // Binding the listener, reading its port, accepting a connection or setting up the wait.
  struct Local {
    std::error_code erro;
  };

  using Variante = std::variant<Rede, Mensagem, Negado, TempoEsgotado, Cancelado, Local>;
};

class ErroOauth : public Uniao<CasosErroOauth> {
 public:
  using Uniao::Uniao;

  // The message shown to the person.
  std::string texto() const;
};

}  // namespace quorvel::oauth
