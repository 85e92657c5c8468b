/*
 * Puts the program in the tray and runs its way out. `criar` builds the tray and starts the
 * StatusNotifierItem; its callback either keeps the item or, on failure, logs one line and builds
 * GTK's status icon from the same configuration. Both trays get that configuration from `config`,
 * whose menu mirrors `entradas` and hands each choice to `escolher`. `escolher` routes the four
 * identifiers, and "sair" ends in `sair`, which stops the engine before ending the program.
 */
#include "desktop/bandeja.hpp"

#include "desktop/motor.hpp"

#include "desktop/janela.hpp"
#include "shell/instancia.hpp"

#include <iostream>
#include <system_error>
#include <thread>

namespace quorvel::desktop::bandeja {

std::shared_ptr<Bandeja> Bandeja::criar(const Aplicacao& app, shell::IconeRgba icone) {
  auto bandeja = std::make_shared<Bandeja>(app, icone);
  // The callback holds only a weak pointer, so a tray destroyed before the item answers is not
  // kept alive, and the callback then does nothing.
  shell::ItemNotificador::criar(bandeja->config(), [fraca = std::weak_ptr<Bandeja>(bandeja)](
                                                       shell::ItemNotificador::Resultado item) {
    const auto b = fraca.lock();
    if (!b) return;
    if (item) {
      b->item_ = std::move(*item);
      b->modo_ = Modo::item;
      return;
    }
    std::cerr << "bandeja StatusNotifierItem indisponível (" << item.error() << "); usando a do GTK"
              << std::endl;
    // Without the fallback the window stays within reach of the shortcut
    // and of a second start.
    auto config = b->config();
    config.id = "quorvel";
    auto reserva = shell::IconeStatus::criar(std::move(config));
    // `nenhuma` means the GTK icon failed as well, so no tray runs.
    b->modo_ = reserva ? Modo::reserva : Modo::nenhuma;
    if (reserva) b->reserva_ = std::move(*reserva);
  });
  return bandeja;
}

shell::ConfigBandeja Bandeja::config() {
  shell::ConfigBandeja config{.id = "quorvel-desktop",
                              .titulo = "Quorvel",
                              .icone = icone_,
                              .menu = {},
                              .ativar = [app = app_] { alternar_janela(app); },
                              .ao_escolher =
                                  [fraca = weak_from_this()](const std::string& id) {
                                    if (const auto b = fraca.lock()) b->escolher(id);
                                  }};
  for (const auto& e : entradas) config.menu.push_back({std::string(e.id), std::string(e.rotulo)});
  return config;
}

void Bandeja::escolher(std::string_view id) {
  if (id == "abrir") return mostrar_janela(app_);
  if (id == "chave") return pedir_chave(app_);
  if (id == "atualizar") return procurar_atualizacao(app_);
  // `std::exchange` sets `saindo_` and returns its previous value, so only the first "sair" goes
  // on; unknown identifiers also stop here.
  if (id != "sair" || std::exchange(saindo_, true)) return;
  try {
    // If the thread cannot be created, `sair` runs inline in the caller's thread instead and
    // blocks there until the engine stops.
    std::thread([app = app_] { sair(app); }).detach();
  } catch (const std::system_error&) {
    sair(app_);
  }
}

void sair(const Aplicacao& app) {
  desligar_ia(app.estado);
  shell::encerrar();
}

}  // namespace quorvel::desktop::bandeja
