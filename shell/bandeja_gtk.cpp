// The fallback tray: GTK 3's status icon. GTK marks it deprecated, yet it is
// the one GTK tray that reports a button's release, which activation needs.
#include "shell/bandeja.hpp"

#include "shell/interno/icone.hpp"

#include <gtk/gtk.h>

namespace quorvel::shell {

// Silences deprecation warnings for all the status icon code, up to the matching end marker.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct IconeStatus::Partes {
  // Owns the id strings whose addresses are attached to the menu items, so it must stay unchanged
  // while the menu exists.
  ConfigBandeja config;
  Objeto<GtkStatusIcon> icone;
  Objeto<GtkWidget> menu;

  ~Partes() {
    // Handlers were connected with this object as their data; disconnecting them keeps the icon
    // from calling into a freed Partes.
    if (icone) g_signal_handlers_disconnect_by_data(icone.get(), this);
    if (menu) gtk_widget_destroy(menu.get());
  }

  static gboolean ao_soltar(GtkStatusIcon*, GdkEventButton* evento, gpointer dados) {
    auto& p = *static_cast<Partes*>(dados);
    // Only the left button's release activates. Presses and other buttons fall through, and FALSE
    // lets GTK go on handling the event.
    if (evento->type == GDK_BUTTON_RELEASE && evento->button == GDK_BUTTON_PRIMARY &&
        p.config.ativar)
      p.config.ativar();
    return FALSE;
  }

  static void ao_pedir_menu(GtkStatusIcon* icone, guint botao, guint32 quando, gpointer dados) {
    auto& p = *static_cast<Partes*>(dados);
    // GTK's positioning function places the menu beside the icon passed as its data. The button
    // and time come from the signal, so the popup belongs to that click.
    gtk_menu_popup(GTK_MENU(p.menu.get()), nullptr, nullptr, gtk_status_icon_position_menu, icone,
                   botao, quando);
  }

  static void ao_ativar_entrada(GtkMenuItem* entrada, gpointer dados) {
    auto& p = *static_cast<Partes*>(dados);
    // criar attached the id as a pointer into config.menu; an item without it does nothing.
    const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(entrada), "id"));
    if (id && p.config.ao_escolher) p.config.ao_escolher(*id);
  }
};

IconeStatus::IconeStatus(std::unique_ptr<Partes> partes) : partes_(std::move(partes)) {}
IconeStatus::~IconeStatus() = default;

std::expected<std::unique_ptr<IconeStatus>, std::string> IconeStatus::criar(ConfigBandeja config) {
  const auto imagem = imagem_do_icone(config.icone);
  // imagem_do_icone gives nothing for an icon without an image, which is refused before anything
  // is built.
  if (!imagem) return std::unexpected("a bandeja precisa de um ícone");
  auto p = std::make_unique<Partes>();
  p->config = std::move(config);

  // Sinking the floating reference lets Objeto own the menu until the destructor destroys it.
  p->menu.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  for (const auto& entrada : p->config.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entrada.rotulo.c_str());
    g_object_set_data(G_OBJECT(item), "id", const_cast<std::string*>(&entrada.id));
    g_signal_connect(item, "activate", G_CALLBACK(&Partes::ao_ativar_entrada), p.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(p->menu.get()), item);
  }
  gtk_widget_show_all(p->menu.get());

  p->icone.reset(gtk_status_icon_new_from_pixbuf(imagem.get()));
  gtk_status_icon_set_name(p->icone.get(), p->config.id.c_str());
  gtk_status_icon_set_title(p->icone.get(), p->config.titulo.c_str());
  gtk_status_icon_set_tooltip_text(p->icone.get(), p->config.titulo.c_str());
  // A left click toggles on its release; only the right button opens the menu.
  g_signal_connect(p->icone.get(), "button-release-event", G_CALLBACK(&Partes::ao_soltar), p.get());
  g_signal_connect(p->icone.get(), "popup-menu", G_CALLBACK(&Partes::ao_pedir_menu), p.get());
  gtk_status_icon_set_visible(p->icone.get(), TRUE);
  return std::make_unique<IconeStatus>(std::move(p));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace quorvel::shell
