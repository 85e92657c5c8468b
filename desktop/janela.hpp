// The program's one window: show, hide and toggle it, give it its size and
// zoom, and dock it in the bottom-right corner of the usable screen area. On
// the Hyprland compositor the area and the placement go through `hyprctl`
// (desktop/hyprland.hpp); elsewhere the area is the work area of the window's
// monitor and the program places the window itself.
//
// The entry points may be called from any thread: they hand their work to the
// GUI thread, which nothing here blocks. Every error is dropped.
#pragma once

#include "desktop/aplicacao.hpp"

#include <functional>
#include <optional>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace quorvel::desktop {

// Prepares, shows, docks and focuses the window, then emits "janela-aberta".
void mostrar_janela(const Aplicacao& app);
void esconder_janela(const Aplicacao& app);
// Hides the window when it is visible, else shows it.
void alternar_janela(const Aplicacao& app);
// Shows the window, then asks the page for its key screen ("trocar-chave").
void pedir_chave(const Aplicacao& app);
// Shows the window, then asks the page to check for an update ("procurar-atualizacao").
void procurar_atualizacao(const Aplicacao& app);

namespace janela {

inline constexpr double largura = 256;
inline constexpr double altura_maxima = 560;
inline constexpr double zoom = 0.85;
inline constexpr double escala_minima = 0.1;

// The usable area, in logical pixels.
struct Area {
  double x = 0, y = 0, largura = 0, altura = 0;
  bool operator==(const Area&) const = default;
};

// The work area of the window's monitor, else of the primary one, as the shell
// keeps it (shell::area_de_trabalho): reading it asks the X server nothing. GUI thread.
std::optional<Area> area_monitor(GtkWindow* janela);

// The usable area for the window, given to `pronta` on the GUI thread: on
// Hyprland from `hyprctl` (falling back to the monitor's work area), else the
// monitor's at once.
void area(GtkWindow* janela, std::function<void(std::optional<Area>)> pronta);

// Zoom and size, and off Hyprland the position. GUI thread.
void preparar(GtkWindow* janela, WebKitWebView* vista, const std::optional<Area>& area);

// On Hyprland only: queries the area and starts the docking task. GUI thread.
void encostar(GtkWindow* janela);

}  // namespace janela
}  // namespace quorvel::desktop
