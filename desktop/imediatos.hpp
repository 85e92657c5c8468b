// The page's immediate commands: hide the window, copy a text, open an
// address or the service's key page in the person's browser, the mode flag and
// the cancels of a browser sign-in and of a key test at work. Each one runs at
// once on the thread that delivers the page's message and never waits.
#pragma once

#include "desktop/aplicacao.hpp"
#include "shell/comando.hpp"

#include <string>
#include <string_view>

namespace quorvel::desktop {

inline constexpr std::string_view endereco_recusado = "Endereço recusado (só http e https).";
// Below the service's site root.
inline constexpr std::string_view caminho_chaves = "/perfil/chaves-api";

shell::Resultado esconder(const Aplicacao& app);
shell::Resultado copiar(const Aplicacao& app, std::string texto);
shell::Resultado abrir_chaves(const Aplicacao& app);
shell::Resultado abrir(const Aplicacao& app, std::string url);
shell::Resultado definir_modo(const Aplicacao& app, bool manual);
shell::Resultado cancelar_entrada(const Aplicacao& app);
// Counts a cancel of a key test: every `conectar` that the page asked for
// before it and that has not connected yet is refused (`teste_cancelado`,
// conexao.hpp), connecting and storing nothing; a later one is not.
shell::Resultado cancelar_chave(const Aplicacao& app);

// Opens a web address with the desktop's handler through GIO, never through a
// shell command line. Inside an application image the browser must not inherit
// the image's library path, which would load the image's libraries into it.
// Gives the opener's error text on failure.
std::expected<void, std::string> abrir_no_navegador(const Aplicacao& app,
                                                    const std::string& endereco);

}  // namespace quorvel::desktop
