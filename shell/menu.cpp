#include "shell/interno/menu.hpp"

#include <vector>

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

// What edits text or the selection, in a field or on the page. Everything
// else the engine offers acts on the page as a browser would: back, forward,
// stop and reload (a reload drops all the page holds while the program goes
// on), links, images and frames opened in new windows or downloaded, media
// controls, the inspector.
bool edita_texto(WebKitContextMenuAction acao) {
  switch (acao) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

// The menu's entries, as the menu held them when asked.
std::vector<WebKitContextMenuItem*> entradas(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> itens;
  for (auto* l = webkit_context_menu_get_items(menu); l; l = l->next)
    itens.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  return itens;
}

// The page's own menus cancel the engine's; elsewhere the engine's keeps only
// what edits text, with no separator at either end or next to another, and a
// menu left empty is not shown. Nor is one that comes while the window is
// hidden: its key reached the page just before a hide, which closed only the
// popups already open, and alone on the desktop it would take the keys meant
// for the program that has the focus now.
gboolean aparar(WebKitWebView* vista, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                gpointer) {
  if (!gtk_widget_is_visible(GTK_WIDGET(vista))) return TRUE;
  for (auto* item : entradas(menu))
    if (!webkit_context_menu_item_is_separator(item) &&
        !edita_texto(webkit_context_menu_item_get_stock_action(item)))
      webkit_context_menu_remove(menu, item);
  bool separar = false;  // whether an entry came before, since the last separator
  for (auto* item : entradas(menu)) {
    const bool separador = webkit_context_menu_item_is_separator(item);
    if (separador && !separar) webkit_context_menu_remove(menu, item);
    separar = !separador;
  }
  if (const auto itens = entradas(menu);
      !itens.empty() && webkit_context_menu_item_is_separator(itens.back()))
    webkit_context_menu_remove(menu, itens.back());
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void ligar_menu(Nucleo& n) {
  n.conexoes.emplace_back(n.vista.get(), "context-menu", G_CALLBACK(aparar), nullptr);
}

}  // namespace quorvel::shell
