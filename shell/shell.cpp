/*
 * Builds the shell around one shared Nucleo holding the manifest, the dispatcher and the origin,
 * wiring context, scheme, window, scripts, view, key watcher, policy, file chooser and menu in
 * turn before loading the start page. The public Shell owns the Nucleo through a shared_ptr, while
 * its cross-thread methods post work to the GUI thread holding only a weak_ptr, so work still
 * queued when the Shell is destroyed is dropped.
 */
#include "shell/shell.hpp"

#include "shell/interno/esquema.hpp"
#include "shell/interno/janela.hpp"
#include "shell/interno/menu.hpp"
#include "shell/interno/politica.hpp"
#include "shell/interno/ponte.hpp"
#include "shell/interno/seletor.hpp"
#include "shell/tarefa.hpp"

#include <sodium.h>

namespace quorvel::shell {

Shell::Nucleo::Nucleo(const Manifesto& m, Despachante& d)
    : manifesto(m),
      despachante(d),
      permissoes(m.permissoes_extras),
      origem(m.esquema + "://localhost"),
      chave(chave_aleatoria()) {}

std::expected<std::unique_ptr<Shell>, std::string> Shell::criar(const Manifesto& manifesto,
                                                                Despachante& despachante) {
  // libsodium returns 0 on first initialisation and 1 when already initialised, so only a negative
  // result is a failure.
  if (sodium_init() < 0) return std::unexpected("libsodium não iniciou");
  if (manifesto.esquema.empty()) return std::unexpected("o manifesto não tem esquema");
  auto n = std::make_shared<Nucleo>(manifesto, despachante);
  n->contexto = criar_contexto(manifesto);
  registrar_esquema(n);
  criar_janela(*n);
  // The scripts are built before the view, which takes them when it is created.
  const auto scripts = criar_scripts(*n);
  criar_vista(*n, scripts.get());
  n->teclas_seguradas = TeclasSeguradas::vigiar(gtk_widget_get_display(n->janela.get()));
  aplicar_politica(*n);
  ligar_seletor(*n);
  ligar_menu(*n);
  const std::string inicio = n->origem + "/" + manifesto.janela.pagina_inicial;
  webkit_web_view_load_uri(n->vista.get(), inicio.c_str());
  if (manifesto.janela.visivel) apresentar(GTK_WINDOW(n->janela.get()));
  // The constructor is private, hence new rather than make_unique.
  return std::unique_ptr<Shell>(new Shell(std::move(n)));
}

Shell::~Shell() = default;

const Manifesto& Shell::manifesto() const { return nucleo_->manifesto; }

void Shell::na_gui(std::function<void()> tarefa) {
  postar([fraco = std::weak_ptr<Nucleo>(nucleo_), tarefa = std::move(tarefa)] {
    if (fraco.lock()) tarefa();
  });
}

namespace {

using Entrega = void (Shell::Nucleo::*)(std::string_view, const Json&);

// The core's delivery on the GUI thread, unless the shell is gone by then.
void postar_entrega(std::weak_ptr<Shell::Nucleo> fraco, Entrega entrega, std::string_view evento,
                    Json payload) {
  // The event name is copied into a string, since the caller's view may not outlive the queued
  // task.
  postar([fraco = std::move(fraco), entrega, evento = std::string(evento),
          payload = std::move(payload)] {
    if (auto n = fraco.lock()) ((*n).*entrega)(evento, payload);
  });
}

}  // namespace

void Shell::emitir(std::string_view evento, Json payload) {
  postar_entrega(nucleo_, &Nucleo::entregar_evento, evento, std::move(payload));
}

void Shell::emitir_apos_teclas(std::string_view evento, Json payload) {
  postar_entrega(nucleo_, &Nucleo::entregar_apos_teclas, evento, std::move(payload));
}

void Shell::mostrar() {
  na_gui([n = nucleo_.get()] { apresentar(GTK_WINDOW(n->janela.get())); });
}

void Shell::definir_zoom(double zoom) {
  na_gui([n = nucleo_.get(), zoom] { webkit_web_view_set_zoom_level(n->vista.get(), zoom); });
}

void Shell::ao_pedir_fechar(std::function<void()> tratar) {
  nucleo_->ao_fechar = std::move(tratar);
}

GtkWindow* Shell::janela() const { return GTK_WINDOW(nucleo_->janela.get()); }
WebKitWebView* Shell::vista() const { return nucleo_->vista.get(); }

std::string Shell::diretorio_cache() const {
  Texto caminho(
      g_build_filename(g_get_user_cache_dir(), nucleo_->manifesto.identificador.c_str(), nullptr));
  return caminho.get();
}

const std::string& Shell::origem() const { return nucleo_->origem; }
const std::vector<std::string>& Shell::hashes_scripts() const { return nucleo_->hashes; }

}  // namespace quorvel::shell
