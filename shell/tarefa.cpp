#include "shell/tarefa.hpp"

#include <memory>

namespace quorvel::shell {

namespace {

// The task travels as the source's data and is freed with the source, whether
// it ran or not.
gpointer embrulhar(Tarefa tarefa) { return std::make_unique<Tarefa>(std::move(tarefa)).release(); }

gboolean executar(gpointer dados) {
  (*static_cast<Tarefa*>(dados))();
  return G_SOURCE_REMOVE;
}

void descartar(gpointer dados) { std::unique_ptr<Tarefa>(static_cast<Tarefa*>(dados)); }

}  // namespace

void postar(Tarefa tarefa) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, executar, embrulhar(std::move(tarefa)),
                             descartar);
}

Fonte depois(std::chrono::milliseconds atraso, Tarefa tarefa) {
  Fonte fonte(g_timeout_source_new(static_cast<guint>(atraso.count())));
  g_source_set_callback(fonte.get(), executar, embrulhar(std::move(tarefa)), descartar);
  g_source_attach(fonte.get(), nullptr);
  return fonte;
}

}  // namespace quorvel::shell
