// What the shell's parts share: the window with its web view, the page's
// origin and key, and the program's dispatcher. One per shell, on the GUI
// thread; requests and tasks that may outlive the shell reach it through a
// weak pointer.
#pragma once

#include "shell/comando.hpp"
#include "shell/glib.hpp"
#include "shell/interno/teclas_seguradas.hpp"
#include "shell/manifesto.hpp"
#include "shell/permissoes.hpp"
#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

using JanelaGtk = Unico<GtkWidget, gtk_widget_destroy>;

struct Shell::Nucleo {
  Nucleo(const Manifesto& m, Despachante& d);

  const Manifesto& manifesto;
  Despachante& despachante;
  Permissoes permissoes;
  std::string origem;  // e.g. "app://localhost"
  std::string chave;   // only the injected core script knows it
  std::vector<std::string> hashes;
  Objeto<WebKitWebContext> contexto;
  JanelaGtk janela;
  Objeto<WebKitWebView> vista;
  std::function<void()> ao_fechar;
  // A page process that dies again right after a reload is not reloaded at
  // once, or a page that always crashes would spin up engine processes without
  // end behind a hidden window; it comes back at the next show instead.
  std::chrono::steady_clock::time_point ultima_recarga{};
  bool recarregar_ao_mostrar = false;
  // The option list that the engine showed last, and the item that was
  // selected as it opened, if any.
  struct {
    Objeto<WebKitOptionMenu> menu;
    std::optional<guint> selecionado;
  } lista;
  // The close of an option list that the engine asked for while the window
  // was hidden, told once the engine is ready to hear it.
  Fonte lista_recusada;
  // The button press that a drag request from the page may still use.
  struct {
    bool ativa = false;
    guint botao = 0;
    gint x = 0, y = 0;
    guint32 tempo = 0;
  } pressao;
  // The file chooser open for the page and the request it answers. The
  // handler of its answer, declared last, is disconnected first.
  struct {
    Objeto<GtkFileChooserNative> dialogo;
    Objeto<WebKitFileChooserRequest> pedido;
    Conexao resposta;
  } seletor;
  // The page's word that the view took the keyboard, waiting for the
  // toolkit's own word of it to a screen reader to go first.
  Fonte foco_na_vista;
  // A hook that sees each key press before the handlers of its window do, for
  // an Escape in the open option list; its data is this core, as the
  // handlers' below is.
  Gancho teclas_na_lista;
  // The repeats of a held key kept to the window where it went down; none
  // off X11.
  std::unique_ptr<TeclasSeguradas> teclas_seguradas;
  // Last, so the handlers whose data is this core go before anything else does.
  std::vector<Conexao> conexoes;

  // The address is the application's origin or a path under it.
  bool da_origem(std::string_view uri) const;

  // Hands the event to every listener of the page. GUI thread.
  void entregar_evento(std::string_view evento, const Json& payload);
  // The same, but the page hears it only after every key press that the view
  // took before, however late the page handles them, and before any press
  // the view takes afterwards. GUI thread.
  void entregar_apos_teclas(std::string_view evento, const Json& payload);
};

// JSON text as the page reads it; text that is not UTF-8 is replaced, not refused.
std::string json_texto(const Json& valor);

}  // namespace quorvel::shell
