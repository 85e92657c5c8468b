// Driving a real web view from a test: turning the main loop until something
// holds, and running script in the page.
#pragma once

#include "shell/comando.hpp"

#include <chrono>
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quorvel::teste {

// Turns the main loop until `pronto` holds or `limite` passes; gives `pronto`'s last answer.
bool esperar(const std::function<bool()>& pronto,
             std::chrono::milliseconds limite = std::chrono::seconds(20));

// Turns the main loop for `tempo`.
void girar(std::chrono::milliseconds tempo);

// Runs an async function body in the page's own world and gives its result as JSON.
shell::Json js(WebKitWebView* vista, const std::string& corpo);

}  // namespace quorvel::teste
