// The browser sign-in (OAuth 2.0 authorization code with PKCE, loopback
// redirect), synchronous throughout. A sign-in from the desktop program:
//
//   auto id = stored ? stored->client_id : registrar(site);       // once per stored sign-in
//   auto pedido = preparar(site, *id);                             // binds the listener
//   open pedido->endereco() in the browser (drop the pedido if that fails)
//   auto entrada = std::move(*pedido).concluir(site, LIMITE_AUTORIZACAO, cancelamento);
//
// where `cancelamento` is the program's one `Cancelamento`, whose `cancelar()`
// (from any thread) ends a waiting `concluir` with "Cancelado.".
#pragma once

#include "core/oauth/erro.hpp"
#include "core/oauth/espera.hpp"
#include "core/oauth/pedido.hpp"
#include "core/oauth/registros.hpp"
#include "core/oauth/tokens.hpp"
