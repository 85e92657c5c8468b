/*
 * Checks the RAII owners over GLib. Objeto and Bytes share references across copies and moves;
 * Conexao and Gancho undo a handler or emission hook when they go, and a move carries that duty
 * along. conclusao turns a C++ callable into an async callback that runs once. Work posted from
 * another thread runs on the thread that turns the main loop, and a timer source dropped before it
 * fires never runs.
 */
#include "shell/glib.hpp"
#include "shell/tarefa.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::shell {
namespace {

using namespace std::chrono_literals;
using teste::esperar;

// A handler for "notify" that counts its calls in the int behind dados.
void contar(GObject*, GParamSpec*, gpointer dados) { ++*static_cast<int*>(dados); }

TEST(Donos, ReferenciasContadasVivemAteAUltimaCopia) {
  GObject* vivo = nullptr;
  {
    Objeto<GObject> a(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    vivo = a.get();
    // The weak pointer sets vivo to null when the object is finalized, showing when its last
    // reference is gone.
    g_object_add_weak_pointer(vivo, reinterpret_cast<gpointer*>(&vivo));
    Objeto<GObject> b = a;
    Objeto<GObject> c = referenciar(b.get());
    a.reset();
    // b gives up the reference it shared with a and takes c's own reference from referenciar, so
    // exactly one reference is left.
    b = std::move(c);
    EXPECT_FALSE(c);
    EXPECT_EQ(G_OBJECT(b.get())->ref_count, 1u);
    EXPECT_NE(vivo, nullptr);
  }
  EXPECT_EQ(vivo, nullptr);
  Bytes bytes(g_bytes_new("abc", 3));
  const Bytes outra = bytes;
  // Dropping one copy leaves the other holding the same bytes.
  bytes = {};
  EXPECT_EQ(g_bytes_get_size(outra.get()), 3u);
}

TEST(Donos, ConexaoDesligaComODonoENaoPrendeOEmissor) {
  Objeto<GObject> emissor(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  const auto emitir = [&] { g_signal_emit_by_name(emissor.get(), "notify", nullptr); };
  int chamadas = 0;
  {
    std::vector<Conexao> conexoes;
    conexoes.emplace_back(emissor.get(), "notify", G_CALLBACK(contar), &chamadas);
    emitir();
    // Growing the vector moves the first Conexao, and the move must keep its handler connected:
    // both emissions count, giving 2.
    conexoes.emplace_back();  // moves the first on growing
    Conexao movida = std::move(conexoes.front());
    emitir();
    EXPECT_EQ(chamadas, 2);
  }
  // With every Conexao gone, the handler no longer runs.
  emitir();
  EXPECT_EQ(chamadas, 2);

  // The emitter may go first: the connection then has nothing to undo.
  Conexao orfa(emissor.get(), "notify", G_CALLBACK(contar), &chamadas);
  emissor.reset();
  orfa.desconectar();
  EXPECT_EQ(chamadas, 2);
}

TEST(Donos, GanchoSaiComODono) {
  Objeto<GCancellable> emissor(g_cancellable_new());
  const auto emitir = [&] { g_signal_emit_by_name(emissor.get(), "cancelled"); };
  const auto contar_emissao = [](GSignalInvocationHint*, guint, const GValue*, gpointer d) {
    ++*static_cast<int*>(d);
    return gboolean{TRUE};
  };
  int chamadas = 0;
  {
    // The hook is installed on the type, so any emission of "cancelled" reaches it; each move
    // hands it over without losing it, hence 3.
    Gancho gancho(G_TYPE_CANCELLABLE, "cancelled", contar_emissao, &chamadas);
    emitir();
    Gancho movido = std::move(gancho);
    emitir();
    gancho = std::move(movido);
    emitir();
    EXPECT_EQ(chamadas, 3);
  }
  emitir();
  EXPECT_EQ(chamadas, 3);
}

// The callable runs once, when the call completes, with its source and result;
// what it captured stays until then and goes right after.
TEST(Donos, ConclusaoRodaUmaVezELiberaOQueLevou) {
  Objeto<GInputStream> fluxo(g_memory_input_stream_new_from_data("abc", 3, nullptr));
  auto levado = std::make_shared<int>(0);
  const std::weak_ptr<int> vivo = levado;
  int chamadas = 0;
  std::string lido;
  g_input_stream_read_bytes_async(
      fluxo.get(), 8, G_PRIORITY_DEFAULT, nullptr, ao_concluir,
      conclusao([&, levado = std::move(levado), so_movel = std::make_unique<int>(1)](
                    GObject* fonte, GAsyncResult* resultado) {
        ++chamadas;
        const Bytes bytes(
            g_input_stream_read_bytes_finish(G_INPUT_STREAM(fonte), resultado, nullptr));
        gsize tamanho = 0;
        const auto* dados = static_cast<const char*>(g_bytes_get_data(bytes.get(), &tamanho));
        lido.assign(dados, tamanho);
      }));
  // The closure, and with it levado, lives until the read completes and is freed right after it
  // runs.
  EXPECT_FALSE(vivo.expired());
  ASSERT_TRUE(esperar([&] { return chamadas > 0; }));
  EXPECT_EQ(lido, "abc");
  EXPECT_TRUE(vivo.expired());
  // Turning the loop longer shows the callable is not run a second time.
  teste::girar(20ms);
  EXPECT_EQ(chamadas, 1);
}

TEST(Tarefas, PostarChegaAoFioDaGuiEFonteLargadaNaoRoda) {
  const auto gui = std::this_thread::get_id();
  std::thread::id onde;
  // postar is called from another thread, yet the callable must run on the test's own thread,
  // which turns the main loop.
  std::thread fio([&] { postar([&] { onde = std::this_thread::get_id(); }); });
  fio.join();
  ASSERT_TRUE(esperar([&] { return onde != std::thread::id(); }));
  EXPECT_EQ(onde, gui);

  bool largada = false, mantida = false;
  // Discarding the returned Fonte destroys the source before its 1 ms passes, so largada stays
  // false while mantida fires.
  static_cast<void>(depois(1ms, [&] { largada = true; }));  // dropped at once
  const Fonte fonte = depois(1ms, [&] { mantida = true; });
  ASSERT_TRUE(esperar([&] { return mantida; }));
  teste::girar(20ms);
  EXPECT_FALSE(largada);
}

}  // namespace
}  // namespace quorvel::shell
