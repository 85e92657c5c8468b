// The dispatcher of the page's named commands: the one handler that the program
// gives the shell. A name outside the table is refused with the shell's text.
#pragma once

#include "desktop/aplicacao.hpp"
#include "shell/comando.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

// The refusal of a name the program does not know.
std::string comando_desconhecido(std::string_view nome);

class Comandos : public shell::Despachante {
 public:
  // The shell is built with the dispatcher, so the handle arrives afterwards,
  // before the page can call anything.
  void ligar(Aplicacao app) { app_.emplace(app); }

  // GUI thread. A command that waits on the service moves its Retorno to a
  // worker thread of its own; the few quick ones answer here.
  void despachar(shell::Comando comando, shell::Retorno retorno) override;

 private:
  std::optional<Aplicacao> app_;
};

}  // namespace quorvel::desktop
