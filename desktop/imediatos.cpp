/*
 * Commands the page can run at once, each doing one small act and replying null when it succeeds:
 * hiding the window, copying text, opening addresses in the default browser, setting the mode and
 * counting cancels. Every address reaches the browser through `abrir_no_navegador`, which launches
 * the desktop's default handler for the URI.
 */
#include "desktop/imediatos.hpp"

#include "core/titulo/titulo.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/janela.hpp"
#include "shell/glib.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace quorvel::desktop {

shell::Resultado esconder(const Aplicacao& app) {
  esconder_janela(app);
  return nullptr;
}

shell::Resultado copiar(const Aplicacao& app, std::string texto) {
  // GTK's clipboard belongs to the GUI thread; setting it there cannot fail.
  app.shell.na_gui([texto = std::move(texto)] {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), texto.data(),
                           static_cast<gint>(texto.size()));
  });
  return nullptr;
}

std::expected<void, std::string> abrir_no_navegador(const Aplicacao& app,
                                                    const std::string& endereco) {
  shell::Objeto<GAppLaunchContext> contexto(g_app_launch_context_new());
  // Inside an application image the launched browser does not inherit LD_LIBRARY_PATH.
  if (app.estado.imagem) g_app_launch_context_unsetenv(contexto.get(), "LD_LIBRARY_PATH");
  GError* erro = nullptr;
  if (!g_app_info_launch_default_for_uri(endereco.c_str(), contexto.get(), &erro)) {
    shell::Erro dono(erro);
    // The launcher's own message when it gave one, otherwise a fixed text.
    return std::unexpected(dono ? std::string(dono->message) : "não foi possível abrir o endereço");
  }
  return {};
}

shell::Resultado abrir_chaves(const Aplicacao& app) {
  auto aberto = abrir_no_navegador(
      app, contexto::site_do_servico(app.estado.api_base) + std::string(caminho_chaves));
  if (!aberto) return std::unexpected(std::move(aberto.error()));
  return nullptr;
}

shell::Resultado abrir(const Aplicacao& app, std::string url) {
  // The browser gets the reader's own serialisation, so what it opens is
  // exactly the address that was checked, whatever the page's text held
  // around it.
  const auto endereco = titulo::endereco_valido(url);
  if (!endereco) return std::unexpected(std::string(endereco_recusado));
  auto aberto = abrir_no_navegador(app, endereco->href);
  if (!aberto) return std::unexpected(std::move(aberto.error()));
  return nullptr;
}

shell::Resultado definir_modo(const Aplicacao& app, bool manual) {
  definir_modo(app.estado, manual);
  return nullptr;
}

shell::Resultado cancelar_entrada(const Aplicacao& app) {
  // Only the sign-ins already listening are ended; one started after this cancel does not see it.
  app.estado.cancelar_site.cancelar();
  return nullptr;
}

shell::Resultado cancelar_chave(const Aplicacao& app) {
  // Counted in one hold, so a key test whose `Desde` recorded 3 sees 4 and is cancelled
  // (`Desde::cancelada`).
  app.estado.geracao_conexao.mudar([](Geracoes& g) { ++g.chaves_canceladas; });
  return nullptr;
}

}  // namespace quorvel::desktop
