// The browser sign-in as the rest of the program uses it: a service client
// that renews its own access token at the site and keeps the newest renewal
// token in the secret store, and the wording of a failed renewal of the
// stored sign-in. The sign-in command itself joins this module.
#pragma once

#include "core/api/cliente.hpp"
#include "core/oauth/erro.hpp"
#include "core/oauth/registros.hpp"

#include <string>

namespace quorvel::desktop {

// A client of the service at `api_base` with `acesso` as its credential. When
// the service refuses the token, the client renews it at the site of
// `api_base` with the newest stored sign-in, stores the new sign-in, and
// retries once; a renewal that fails, or whose sign-in cannot be stored, ends
// the request as a refused credential.
api::ApiQuorvel api_da_sessao(std::string api_base, oauth::Sessao sessao, std::string acesso);

// A refusal of the site drops its own message for the program's sentence;
// every other failure keeps its display text.
std::string texto_oauth(const oauth::ErroOauth& erro);

inline constexpr std::string_view sessao_recusada =
    "O site não aceitou o acesso guardado. Entre de novo.";

}  // namespace quorvel::desktop
