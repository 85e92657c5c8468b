// The second half of the browser sign-in: the sign-in's own HTTP client, the
// registration of the program as a public OAuth client, the reading of token
// answers and the renewal. The code exchange is `Pedido::concluir` (pedido.hpp).
// Every call blocks the calling thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/base/http.hpp"
#include "core/base/json.hpp"
#include "core/oauth/erro.hpp"
#include "core/oauth/espera.hpp"
#include "core/oauth/registros.hpp"

namespace quorvel::oauth {

// A new client for one sign-in request: 20 s in all per request, the
// program's user agent, no redirect followed (the token forms carry the
// verifier or the renewal token, which must not be re-sent elsewhere).
http::Cliente http();

// The site's own text of a refusal: the first of "error_description",
// "message" and "error" that holds a string; else `reserva`.
std::string mensagem(const json::Valor& corpo, std::string_view reserva);

// Registers the program at the site; returns the client identifier. With
// `escuta`, a cancel counted since it was taken ends it at once, cutting its
// request off: `ErroOauth::Cancelado`, whatever the site answers.
std::expected<std::string, ErroOauth> registrar(std::string_view site,
                                                const Cancelamento::Escuta* escuta = nullptr);

// The `Acesso` of a token answer; a refusal or an unreadable answer becomes
// the site's text or "O site não liberou o acesso. Entre de novo.".
std::expected<Acesso, ErroOauth> ler_acesso(const http::Resposta& resposta);

// New tokens for a stored sign-in; `sessao` is left as it was.
std::expected<Entrada, ErroOauth> renovar(std::string_view site, const Sessao& sessao);

}  // namespace quorvel::oauth
