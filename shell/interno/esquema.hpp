// The application's scheme: the web context that serves it, and every request
// to the origin, which is an asset or a command.
#pragma once

#include "shell/interno/nucleo.hpp"

#include <memory>
#include <string>

namespace quorvel::shell {

// The context with the page's storage (kept between runs, or not, as the
// manifest says) and the scheme counted as a secure origin.
Objeto<WebKitWebContext> criar_contexto(const Manifesto& m);

// Routes the scheme's requests of the context to the assets and the command bridge.
void registrar_esquema(const std::shared_ptr<Shell::Nucleo>& n);

void responder(WebKitURISchemeRequest* pedido, guint status, std::string corpo, const char* tipo,
               const char* politica = nullptr);
void falhar(WebKitURISchemeRequest* pedido, GIOErrorEnum codigo, const char* mensagem);

}  // namespace quorvel::shell
