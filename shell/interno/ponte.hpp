// The command bridge: the injected scripts that give the page `shell.invoke`
// and `shell.listen`, who may call, reading a command's body, and answering.
#pragma once

#include "shell/interno/nucleo.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace quorvel::shell {

// A fresh random key, 64 hexadecimal digits.
std::string chave_aleatoria();

// The shell's global scripts, configured with the core's origin and key; their
// hashes go into n.hashes.
Objeto<WebKitUserContentManager> criar_scripts(Shell::Nucleo& n);

// A POST to the command path: checked, read, decoded and handed on.
void receber_comando(const std::shared_ptr<Shell::Nucleo>& n, WebKitURISchemeRequest* pedido,
                     std::string_view nome_codificado);

}  // namespace quorvel::shell
