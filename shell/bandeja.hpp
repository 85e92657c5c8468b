// A tray icon with a menu, two ways. First the freedesktop StatusNotifierItem
// protocol, spoken directly on the session bus: the item and its
// com.canonical.dbusmenu menu are objects of the program's own connection,
// registered with the session's StatusNotifierWatcher, and registered again
// whenever a watcher (a panel restarting, say) takes the watcher's name. When
// that cannot start, GTK 3's status icon in an XEmbed tray, which unlike an
// application indicator reports the button releases that activation needs.
//
// Both run their callbacks on the GUI thread and live until they are dropped.
#pragma once

#include "shell/manifesto.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::shell {

struct EntradaMenu {
  std::string id;  // what `ao_escolher` receives
  std::string rotulo;
};

struct ConfigBandeja {
  std::string id;      // the item's Id on the bus; the status icon's name
  std::string titulo;  // title and tool tip
  IconeRgba icone;     // must outlive the tray; none (0 × 0) shows no image
  std::vector<EntradaMenu> menu;
  std::function<void()> ativar;  // a left click on the icon
  std::function<void(const std::string& id)> ao_escolher;
};

// One image of the protocol's IconPixmap: ARGB32 in network byte order, that is
// each RGBA pixel as the bytes alpha, red, green, blue. A trailing partial pixel
// is dropped.
struct ImagemArgb {
  int largura = 0;
  int altura = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const ImagemArgb&) const = default;
};
ImagemArgb argb_de(const IconeRgba& icone);

// Object paths of the item and its menu, on the connection's unique name,
// which is the name given to the watcher.
inline constexpr const char* caminho_item = "/StatusNotifierItem";
inline constexpr const char* caminho_menu = "/MenuBar";

class ItemNotificador {
 public:
  using Resultado = std::expected<std::unique_ptr<ItemNotificador>, std::string>;

  // GUI thread. Publishes the item and its menu on the session bus and
  // registers it with the watcher; `pronto` gets the running item, or the
  // error: the bus's own text, "failed to register to the
  // StatusNotifierWatcher: " and the bus's text, or "no StatusNotifierHost
  // exists". It runs later on the GUI thread, never inside this call.
  static void criar(ConfigBandeja config, std::function<void(Resultado)> pronto);
  ~ItemNotificador();
  ItemNotificador(const ItemNotificador&) = delete;
  ItemNotificador& operator=(const ItemNotificador&) = delete;

  struct Nucleo;
  explicit ItemNotificador(std::shared_ptr<Nucleo> nucleo) : nucleo_(std::move(nucleo)) {}

 private:
  std::shared_ptr<Nucleo> nucleo_;
};

class IconeStatus {
 public:
  // GUI thread. The icon shows in an XEmbed tray once one runs. A left button
  // release calls `ativar` (its press does nothing); the right button opens
  // the menu. Fails without an icon image.
  static std::expected<std::unique_ptr<IconeStatus>, std::string> criar(ConfigBandeja config);
  ~IconeStatus();
  IconeStatus(const IconeStatus&) = delete;
  IconeStatus& operator=(const IconeStatus&) = delete;

  struct Partes;
  explicit IconeStatus(std::unique_ptr<Partes> partes);

 private:
  std::unique_ptr<Partes> partes_;
};

}  // namespace quorvel::shell
