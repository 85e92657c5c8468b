/*
 * Runs the program under GLib's GApplication as a single instance: `executar_unica` checks the id,
 * connects the command-line handler with the caller's `Partidas` as its data, registers and runs
 * the main loop. `ao_receber_linha` gives a remote command line to `seguinte` and the local one to
 * `primeira`, and `encerrar` hands `postar` a quit of the default application.
 */
#include "shell/instancia.hpp"

#include "shell/glib.hpp"
#include "shell/tarefa.hpp"

#include <gio/gio.h>

namespace quorvel::shell {

namespace {

Argumentos argumentos_de(GApplicationCommandLine* linha) {
  int n = 0;
  const ListaDeTextos lista(g_application_command_line_get_arguments(linha, &n));
  // The strings are copied out while `lista` still holds them.
  return Argumentos(lista.get(), lista.get() + n);
}

int ao_receber_linha(GApplication* app, GApplicationCommandLine* linha, gpointer dados) {
  auto& partidas = *static_cast<Partidas*>(dados);
  const auto argumentos = argumentos_de(linha);
  // Remote means this process is the running copy; returning 0 lets the later start end with 0.
  if (g_application_command_line_get_is_remote(linha)) {
    partidas.seguinte(argumentos);
    return 0;
  }
  const int status = partidas.primeira(argumentos);
  // The first start keeps the application alive; its end comes from the program.
  if (status == 0) g_application_hold(app);
  return status;
}

}  // namespace

std::expected<int, std::string> executar_unica(const std::string& id, int argc, char** argv,
                                               Partidas partidas) {
  if (!g_application_id_is_valid(id.c_str()))
    return std::unexpected("identificador de aplicação inválido: " + id);
  Objeto<GApplication> app(g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  // `partidas` is this call's parameter, alive until `g_application_run` returns, so the handler's
  // data stays valid through the whole loop.
  const Conexao linha(app.get(), "command-line", G_CALLBACK(ao_receber_linha), &partidas);
  GError* bruto = nullptr;
  if (!g_application_register(app.get(), nullptr, &bruto)) {
    Erro erro(bruto);
    return std::unexpected(std::string("não foi possível registrar a instância única: ") +
                           erro->message);
  }
  return g_application_run(app.get(), argc, argv);
}

void encerrar() {
  postar([] {
    if (auto* app = g_application_get_default()) g_application_quit(app);
  });
}

}  // namespace quorvel::shell
