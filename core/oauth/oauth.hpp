// The browser sign-in (OAuth 2.0 authorization code with PKCE, loopback
// redirect), synchronous throughout. A sign-in from the desktop program:
//
//   auto escuta = cancelamento.escutar();             // first of all
//   client id: the stored Sessao's, else registrar(site)
//   auto pedido = preparar(site, client_id);          // binds the listener
//   unless escuta.cancelada(), open pedido->endereco() in the browser;
//   drop the pedido if that fails
//   auto entrada = std::move(*pedido).concluir(site, LIMITE_AUTORIZACAO, escuta);
//   store entrada->sessao.json(), use entrada->acesso.access_token
//
// `cancelamento` is the program's one `Cancelamento`: its `cancelar()`, from
// any thread, ends with "Cancelado." a `concluir` still waiting for the
// browser, and one whose wait opens later, when it came after the sign-in's
// `escutar`. A cancel given before a sign-in began never ends it.
#pragma once

#include "core/oauth/erro.hpp"
#include "core/oauth/espera.hpp"
#include "core/oauth/pedido.hpp"
#include "core/oauth/registros.hpp"
#include "core/oauth/tokens.hpp"
