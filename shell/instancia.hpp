// The single-instance guard: the program runs once per session, named on the
// session bus. A later start hands its command line to the running copy and
// ends. Without a session bus every start runs on its own.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::shell {

using Argumentos = std::vector<std::string>;

struct Partidas {
  // The first start, on the GUI thread inside the main loop: 0 keeps the
  // program running, anything else ends it with that exit status.
  std::function<int(const Argumentos&)> primeira;
  // A later start's command line, in the running copy, on the GUI thread.
  std::function<void(const Argumentos&)> seguinte;
};

// Runs the program under the name `id` (a reverse-domain text) until its main
// loop ends, and gives the exit status. A later start ends here with 0 once
// the running copy has its arguments. Fails when the name cannot be taken.
std::expected<int, std::string> executar_unica(const std::string& id, int argc, char** argv,
                                               Partidas partidas);

// From any thread: ends the main loop of `executar_unica`, which then gives 0.
void encerrar();

}  // namespace quorvel::shell
