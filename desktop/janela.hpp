// The program's one window: show, hide and toggle it, give it its size and
// zoom, and dock it in the bottom-right corner of the usable screen area. On
// the Hyprland compositor the area comes from `hyprctl` and the window is
// placed by `hyprctl` commands that match its class; elsewhere the area is the
// work area of the window's monitor and the program places the window itself.
//
// The entry points may be called from any thread: they hand their work to the
// GUI thread. Nothing here blocks that thread: `hyprctl` runs as a child process
// watched by the main loop, with a time limit. Every error is dropped.
#pragma once

#include "desktop/aplicacao.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
inline constexpr std::string_view classe = "class:^(quorvel-desktop)$";
// How long one `hyprctl` run may take before it is ended.
inline constexpr std::chrono::seconds limite_hyprctl{2};

// The usable area, in logical pixels.
struct Area {
  double x = 0, y = 0, largura = 0, altura = 0;
  bool operator==(const Area&) const = default;
};

// Present at all, even empty: looked up afresh at every use.
bool em_hyprland();

// The usable area of the focused monitor in the reply of `hyprctl monitors -j`;
// none when the reply is not such a list.
std::optional<Area> area_hyprland(std::string_view resposta);

// The work area of the window's monitor, else of the primary one. GUI thread.
std::optional<Area> area_monitor(GtkWindow* janela);

// The usable area for the window, given to `pronta` on the GUI thread: on
// Hyprland from `hyprctl` (falling back to the monitor's work area), else the
// monitor's at once.
void area(GtkWindow* janela, std::function<void(std::optional<Area>)> pronta);

// Zoom and size, and off Hyprland the position. GUI thread.
void preparar(GtkWindow* janela, WebKitWebView* vista, const std::optional<Area>& area);

// The target of `movewindowpixel`: "exact X Y,class:^(quorvel-desktop)$".
std::string alvo_encostar(const Area& area);

// On Hyprland only: queries the area and starts the docking task, which styles
// and moves the window twice (40 ms after, then 200 ms later). GUI thread.
void encostar(GtkWindow* janela);

// Runs `hyprctl` from the search path with these arguments, no shell in
// between; `fim` gets its standard output, or none when it could not run or
// overran the time limit. GUI thread; `fim` runs there too.
void hyprctl(std::vector<std::string> argumentos,
             std::function<void(std::optional<std::string>)> fim = {});

}  // namespace janela
}  // namespace quorvel::desktop
