// Driving a real web view from a test: turning the main loop until something
// holds, loading, running script in the page, taking its picture, and the
// state a stand-in native side gives the page.
#pragma once

#include "shell/comando.hpp"
#include "shell/glib.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
struct _XDisplay;

namespace quorvel::teste {

// Turns the main loop until `pronto` holds or `limite` passes; gives `pronto`'s last answer.
bool esperar(const std::function<bool()>& pronto,
             std::chrono::milliseconds limite = std::chrono::seconds(20));

// Turns the main loop for `tempo`.
void girar(std::chrono::milliseconds tempo);

// Waits until the web view finished loading what `iniciar` starts (or what it
// is already loading); false when it did not finish in time.
bool esperar_carga(WebKitWebView* vista, const std::function<void()>& iniciar);

// Runs an async function body in the page's own world and gives its result as JSON.
shell::Json js(WebKitWebView* vista, const std::string& corpo);

// Put before a body given to `js`: lets it wait for a condition of the page
// with `ate`, however slowly the machine draws.
inline constexpr std::string_view ATE =
    "const ate = (ok) => new Promise((fim) => { const t = setInterval(() => { if (ok()) { "
    "clearInterval(t); fim(); } }, 10); });\n";

// Which goes up first at the end of a key pressed with modifiers.
enum class Soltura {
  tecla,  // the key, then its modifiers in the reverse order of their press
  // The modifiers, then the key, a few of its repeats later when it was held
  // past the repeat delay: those repeats come without the modifiers.
  modificadores,
};

// A key (its keysym, e.g. GDK_KEY_Tab) pressed and let go on the X server, as a
// keyboard gives it: the toolkit and the engine take it as they take a
// person's, in the window that holds the keyboard. The modifier keys given
// (e.g. GDK_KEY_Control_L) are held down around it, pressed in their order.
// Held for `segurar`, the main loop turning meanwhile, the key repeats its
// press: a server that would not repeat it within that time fails the test.
// Once it returns, the events the server sends this program for it are in the
// display's queue.
void tecla_real(unsigned simbolo, std::initializer_list<unsigned> modificadores = {},
                std::chrono::milliseconds segurar = {}, Soltura soltura = Soltura::tecla);

// Whether a key pressed now reaches a window, or the root window's grabs,
// after `escondida` hid: the X focus is on a shown window that is neither it
// nor one that holds it (the frame a window manager keeps it in until it is
// done with it). A window manager gives up the focus of a window that hides
// before it gives it elsewhere: meanwhile the focus is nowhere, and the server
// drops every key.
bool foco_fora_de(GtkWindow* escondida);

// The override-redirect windows of this program shown on the display (a
// popup, as an option list, not a window that a window manager would frame).
int sobrepostas_mostradas();

// A window of another program: a plain X window on a connection of its own,
// shown on the display (a window manager frames it and gives it the keyboard
// focus as it would any program's), that counts the key presses it gets.
class OutraJanela {
 public:
  OutraJanela();
  ~OutraJanela();
  OutraJanela(const OutraJanela&) = delete;
  OutraJanela& operator=(const OutraJanela&) = delete;

  // Whether the X focus is on it.
  bool focada() const;
  // The key presses that the server gave it so far.
  int teclas();

 private:
  _XDisplay* x_;
  unsigned long janela_ = 0;
  int teclas_ = 0;
};

// The engine's page processes (children of this test process, named as the
// system keeps the name, cut to 15 letters) held still, as a busy page is,
// until `soltar` or the end of this.
class PaginaParada {
 public:
  PaginaParada();
  ~PaginaParada() { soltar(); }
  PaginaParada(const PaginaParada&) = delete;
  PaginaParada& operator=(const PaginaParada&) = delete;

  bool achada() const { return !processos_.empty(); }
  void soltar();

 private:
  std::vector<pid_t> processos_;
};

using Foto = shell::Unico<cairo_surface_t, cairo_surface_destroy>;

// The visible part of the view, in the window's pixels; null when the engine gave none in time.
Foto foto(WebKitWebView* vista);

// What a stand-in native side answers to `estado_app`: when `conectado`, the
// account "ana" on the key "Notebook de casa", allowed everything; the
// assistant present and off; the shortcut held.
shell::Json estado_app_falso(bool conectado);

// HOME and XDG_* in a temporary folder of this test process, removed at its
// end; GTK initialised on the display. A child started by `rodar_fase` shares
// its parent's folder (named by `herdada`), to find the web view's storage again.
class AmbienteDeJanela : public testing::Environment {
 public:
  AmbienteDeJanela(std::string prefixo, std::string herdada)
      : prefixo_(std::move(prefixo)), herdada_(std::move(herdada)) {}
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& raiz() const { return raiz_; }

 private:
  std::string prefixo_, herdada_;
  std::filesystem::path raiz_;
  bool remover_ = false;
};

// Runs this test program again with only the tests of `filtro` and with the
// environment variable `variavel` set to `fase`; succeeds when they passed.
testing::AssertionResult rodar_fase(const std::string& filtro, const char* variavel,
                                    const char* fase);

}  // namespace quorvel::teste
