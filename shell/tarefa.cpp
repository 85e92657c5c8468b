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

Fonte anexar(Fonte fonte, Tarefa tarefa) {
  g_source_set_callback(fonte.get(), executar, embrulhar(std::move(tarefa)), descartar);
  g_source_attach(fonte.get(), nullptr);
  return fonte;
}

}  // namespace

// Not g_main_context_invoke: it runs the task on the calling thread whenever
// that thread can take the context, which a worker can whenever the GUI thread
// is between two turns of its loop.
void postar(Tarefa tarefa) {
  if (g_main_context_is_owner(nullptr)) return tarefa();
  // Once attached, the context keeps the source until it has run.
  const Ref<GSource, Contagem<g_source_ref, g_source_unref>> fonte(g_idle_source_new());
  g_source_set_priority(fonte.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(fonte.get(), executar, embrulhar(std::move(tarefa)), descartar);
  g_source_attach(fonte.get(), nullptr);
}

Fonte depois(std::chrono::milliseconds atraso, Tarefa tarefa) {
  return anexar(Fonte(g_timeout_source_new(static_cast<guint>(atraso.count()))), std::move(tarefa));
}

Fonte quando_ocioso(int prioridade, Tarefa tarefa) {
  Fonte fonte(g_idle_source_new());
  g_source_set_priority(fonte.get(), prioridade);
  return anexar(std::move(fonte), std::move(tarefa));
}

}  // namespace quorvel::shell
