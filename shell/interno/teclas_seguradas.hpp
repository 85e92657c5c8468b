// A key held down acts in the window where it went down, and nowhere else.
// The X server repeats a held key to whichever window holds the keyboard at
// each repeat: held in the page's option list or in the file chooser, the key
// goes on into the page as soon as that closes (an Enter that chose a file
// opens what the page has under its focus, an Escape that closed the list
// closes the form behind it); held on a control of the page that opens one of
// them, it goes on into what opened. The page itself cannot tell such a
// repeat from a new press: the engine sees the first of them as one. Here
// each repeat that would reach a window other than its key's press did is
// dropped before any window sees it. Releases, and everything off X11, pass
// as before.
#pragma once

#include "shell/glib.hpp"

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <memory>

namespace quorvel::shell {

class TeclasSeguradas {
 public:
  // GUI thread. None when the display is not X11 or has no XInput 2, whose
  // events alone mark a repeat.
  static std::unique_ptr<TeclasSeguradas> vigiar(GdkDisplay* tela);
  ~TeclasSeguradas();
  TeclasSeguradas(const TeclasSeguradas&) = delete;
  TeclasSeguradas& operator=(const TeclasSeguradas&) = delete;

 private:
  explicit TeclasSeguradas(int extensao_xi);

  // The server marks a repeat on its XInput 2 event, which the toolkit reads
  // and then forgets: it is kept here by the event's time and key code.
  static GdkFilterReturn filtrar(GdkXEvent* evento_x, GdkEvent*, gpointer dados);
  // Which window a key acts in is the toolkit's choice (an open popup's grab
  // takes the keys the server reports for the window under it): a key
  // snooper sees that window for every key event of the program before any
  // handler does.
  static gint espiar(GtkWidget* destino, GdkEventKey* e, gpointer dados);
  bool repeticao(const GdkEventKey& e) const;

  struct Repeticao {
    guint32 tempo = 0;
    guint16 codigo = 0;
  };
  int extensao_xi_;
  // The last repeats read: far more than come in before the toolkit hands
  // them on.
  std::array<Repeticao, 32> repeticoes_{};
  std::size_t proxima_ = 0;
  // By X key code: the window where the key went down, held until its
  // release so that no other window can take its address meanwhile.
  std::array<Objeto<GtkWidget>, 256> onde_desceu_{};
  guint espiao_ = 0;
};

}  // namespace quorvel::shell
