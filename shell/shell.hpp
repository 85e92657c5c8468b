// The desktop web-view shell: the application's window from its manifest, the
// asset origin under the security policy, and the page's bridge (`invoke`,
// `listen`, the drag region) to the program's dispatcher.
//
// The page sees one global object, `window.shell`:
//   shell.invoke(name, args)
//     -> Promise of the JSON reply; rejects with a text
//   shell.invoke(name, bytes, {headers: {...}})
//     -> the same with a raw body (ArrayBuffer, view, Blob)
//   shell.listen(event, handler)
//     -> Promise of a function that stops listening; handler receives {event, id, payload}
//   shell.contexto
//     -> the application's fixed values for its page (the manifest's `contexto`), frozen
// Besides the program's events, the page may listen to the shell's own:
//   evento_arquivo_recusado  {"motivo": motivo_nao_regular | motivo_nome_ilegivel}
//     a file chosen for a file field was not handed to the page (the field
//     hears a cancel): it is no regular file, or its name is not UTF-8
//   evento_foco_na_vista  (no payload)
//     the web view took the keyboard, and the toolkit has told a screen
//     reader so: a focus the page moves from now on is heard after the bare
//     view's, which would otherwise be the last heard and leave the person on
//     an object with no name; it comes after the keys typed before, as an
//     event of `emitir_apos_teclas` does
// Pressing and dragging an element that carries `atributo_arrastar` (not a
// control inside it) moves the window.
#pragma once

#include "shell/comando.hpp"
#include "shell/janela.hpp"
#include "shell/manifesto.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace quorvel::shell {

inline constexpr std::string_view atributo_arrastar = "data-shell-drag-region";
inline constexpr std::string_view caminho_comandos = "/.comando/";
// Shell commands travel with this prefix ("shell:event.listen"); every other
// name is the program's.
inline constexpr std::string_view prefixo_comando_shell = "shell:";
// The shell's own event about a refused file, and its reasons (see above).
inline constexpr std::string_view evento_arquivo_recusado = "shell:arquivo-recusado";
inline constexpr std::string_view motivo_nao_regular = "nao-regular";
inline constexpr std::string_view motivo_nome_ilegivel = "nome-ilegivel";
// The shell's own event about the web view taking the keyboard (see above).
inline constexpr std::string_view evento_foco_na_vista = "shell:foco-na-vista";

class Shell {
 public:
  // On the GUI thread, with GTK initialised. The manifest and the dispatcher
  // must outlive the shell. Creates the window (hidden unless the manifest says
  // otherwise) and loads the start page.
  static std::expected<std::unique_ptr<Shell>, std::string> criar(const Manifesto& manifesto,
                                                                  Despachante& despachante);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // From any thread: delivers the event to every listener of the page.
  void emitir(std::string_view evento, Json payload = nullptr);
  // From any thread: the same, but the page hears it after every key press
  // that the view took before the GUI thread carries this out, however late
  // the page handles them, and before every press the view takes afterwards.
  void emitir_apos_teclas(std::string_view evento, Json payload = nullptr);

  // From any thread: runs the task on the GUI thread (dropped if the shell is
  // gone by then).
  void na_gui(std::function<void()> tarefa);

  // Window control, from any thread (carried out on the GUI thread).
  void mostrar();  // shows, raises and focuses
  void definir_zoom(double zoom);

  // A request to close the window never destroys it: the handler decides (by
  // default the window is hidden). GUI thread.
  void ao_pedir_fechar(std::function<void()> tratar);

  // GUI thread only: for window placement and the like.
  GtkWindow* janela() const;
  WebKitWebView* vista() const;

  // The application's per-user cache directory: the user's cache directory
  // joined with the application identifier, as bytes. It may not exist yet.
  std::string diretorio_cache() const;

  // The manifest the shell was built from (the updater reads its settings).
  const Manifesto& manifesto() const;

  // The application's origin, e.g. "app://localhost".
  const std::string& origem() const;

  // The hashes of the shell's injected scripts, as policy sources
  // ("'sha256-...'"), in injection order.
  const std::vector<std::string>& hashes_scripts() const;

  struct Nucleo;

 private:
  explicit Shell(std::shared_ptr<Nucleo> nucleo) : nucleo_(std::move(nucleo)) {}
  std::shared_ptr<Nucleo> nucleo_;
};

}  // namespace quorvel::shell
