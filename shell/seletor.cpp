#include "shell/interno/seletor.hpp"

#include "shell/janela.hpp"

#include <glib/gstdio.h>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

// The chooser's title in the engine's own words and translation, as its own
// chooser would show it.
constexpr const char* dominio_do_motor = "WebKitGTK-4.1";

// Why a chosen path is not handed to the engine, as the page hears it; none
// when it can go. The engine reads the path as UTF-8: any other name reached
// the page as an empty file that could not be read. And it opens what it is
// given from the page's process: a FIFO (a typed name reaches it past the
// filter) blocked that process, and with it every script of the page, until
// something wrote to it. So only a regular file goes, a link followed to its
// end; stat reads the type without opening anything.
std::optional<std::string_view> motivo_da_recusa(const gchar* caminho) {
  if (!g_utf8_validate(caminho, -1, nullptr)) return motivo_nome_ilegivel;
  GStatBuf info{};
  if (g_stat(caminho, &info) != 0 || !S_ISREG(info.st_mode)) return motivo_nao_regular;
  return std::nullopt;
}

// Answers the page and gives the window back the keyboard. A choice with a
// path that cannot go is refused whole, for the first such path, as a
// cancel: the page hears why through the shell's event. The chooser was
// modal and transient for the window; when it goes, a window manager may
// leave its focus on the closed chooser (openbox does), and then no key
// reaches the window until it is clicked or shown again. So the window is
// presented once more. Its web view, its one child, has kept the toolkit's
// focus, and the page's own focus has stayed on the element that opened the
// chooser: both come back with the window. A window hidden meanwhile stays
// hidden.
void responder(GtkNativeDialog*, gint resposta, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  const auto seletor = std::exchange(n.seletor, {});
  auto* pedido = seletor.pedido.get();
  const ListaSimplesDeTextos escolhidos(
      resposta == GTK_RESPONSE_ACCEPT
          ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(seletor.dialogo.get()))
          : nullptr);
  std::vector<const gchar*> caminhos;
  std::optional<std::string_view> motivo;
  for (auto* l = escolhidos.get(); l && !motivo; l = l->next) {
    caminhos.push_back(static_cast<const gchar*>(l->data));
    motivo = motivo_da_recusa(caminhos.back());
  }
  if (!caminhos.empty() && !motivo) {
    caminhos.push_back(nullptr);
    webkit_file_chooser_request_select_files(pedido, caminhos.data());
  } else {
    webkit_file_chooser_request_cancel(pedido);
    if (motivo) n.entregar_evento(evento_arquivo_recusado, Json{{"motivo", *motivo}});
  }
  if (gtk_widget_get_visible(n.janela.get())) apresentar(GTK_WINDOW(n.janela.get()));
}

// The page asks for a file: the accept list of its input as the chooser's
// filter, one file or several as the input allows, what it holds already
// preselected, like the engine's own chooser.
gboolean abrir(WebKitWebView*, WebKitFileChooserRequest* pedido, gpointer dados) {
  auto& n = *static_cast<Nucleo*>(dados);
  // Only one at a time: the chooser holds the window, and one still open
  // when another is asked for answers nothing.
  if (auto anterior = std::exchange(n.seletor, {}); anterior.pedido)
    webkit_file_chooser_request_cancel(anterior.pedido.get());
  const bool varios = webkit_file_chooser_request_get_select_multiple(pedido);
  Objeto<GtkFileChooserNative> dialogo(gtk_file_chooser_native_new(
      g_dgettext(dominio_do_motor, varios ? "Select Files" : "Select File"),
      GTK_WINDOW(n.janela.get()), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialogo.get()), TRUE);
  auto* seletor = GTK_FILE_CHOOSER(dialogo.get());
  if (auto* filtro = webkit_file_chooser_request_get_mime_types_filter(pedido))
    gtk_file_chooser_set_filter(seletor, filtro);
  gtk_file_chooser_set_select_multiple(seletor, varios);
  if (const auto* ja = webkit_file_chooser_request_get_selected_files(pedido); ja && ja[0])
    gtk_file_chooser_select_filename(seletor, ja[0]);
  n.seletor.resposta = Conexao(dialogo.get(), "response", G_CALLBACK(responder), &n);
  n.seletor.pedido = referenciar(pedido);
  n.seletor.dialogo = std::move(dialogo);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(n.seletor.dialogo.get()));
  return TRUE;
}

}  // namespace

void ligar_seletor(Nucleo& n) {
  n.conexoes.emplace_back(n.vista.get(), "run-file-chooser", G_CALLBACK(abrir), &n);
}

}  // namespace quorvel::shell
