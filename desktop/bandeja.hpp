// The program's place in the system tray, and its orderly way out.
//
// The icon carries a menu of four entries (open the window, change the key,
// look for an update, quit) and a left click toggles the window. It is a
// StatusNotifierItem on the session bus; when that cannot start (no bus, no
// watcher, no host), one line on standard error says so and GTK's status icon
// takes its place. "Sair" stops the local engine and ends the program with 0.
#pragma once

#include "desktop/aplicacao.hpp"
#include "shell/bandeja.hpp"

#include <array>
#include <memory>
#include <string_view>

namespace quorvel::desktop::bandeja {

struct Entrada {
  std::string_view id;
  std::string_view rotulo;
};
// The menu of both trays, in order.
inline constexpr std::array<Entrada, 4> entradas{{{"abrir", "Abrir"},
                                                  {"chave", "Trocar chave"},
                                                  {"atualizar", "Procurar atualização"},
                                                  {"sair", "Sair"}}};

class Bandeja : public std::enable_shared_from_this<Bandeja> {
 public:
  enum class Modo { iniciando, item, reserva, nenhuma };

  // GUI thread; the icon must outlive the tray. The item starts in the
  // background: the fallback, when needed, follows on the GUI thread.
  static std::shared_ptr<Bandeja> criar(const Aplicacao& app, shell::IconeRgba icone);

  // GUI thread: which tray runs.
  Modo modo() const { return modo_; }

  // A menu entry by its identifier; any other identifier does nothing. "sair"
  // starts the way out on a thread of its own, once: later clicks find it on
  // its way.
  void escolher(std::string_view id);

  Bandeja(const Aplicacao& app, shell::IconeRgba icone) : app_(app), icone_(icone) {}

 private:
  shell::ConfigBandeja config();

  Aplicacao app_;
  shell::IconeRgba icone_;
  Modo modo_ = Modo::iniciando;
  bool saindo_ = false;
  std::unique_ptr<shell::ItemNotificador> item_;
  std::unique_ptr<shell::IconeStatus> reserva_;
};

// Takes the running engine out of the state and stops it, waiting for its
// process to end; then ends the program with status 0. Blocks while the engine
// stops: call it off the GUI thread.
void sair(const Aplicacao& app);

}  // namespace quorvel::desktop::bandeja
