// The owners of C and GLib resources, so that no path has to remember a free,
// an unref or a disconnect:
//   Unico<T, liberar>   one owner of a handle, released by its function
//                       (Erro, Texto, ListaDeTextos, ListaDeObjetos,
//                       ListaSimplesDeTextos; a widget by gtk_widget_destroy)
//   Ref<T, Contagem>    a counted reference: copying takes one, dropping gives
//                       one back (Objeto<T> for GObjects, Bytes, Variante,
//                       ContextoPrincipal)
//   Conexao             a signal handler, disconnected when its owner goes
//   Gancho              a hook on a signal's every emission, removed when its owner goes
//   Fonte               a source attached to a main loop, removed when its owner goes
// and one carrier of a C++ callable through a GIO completion callback
// (`ao_concluir` with `conclusao(f)`).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>

namespace quorvel::shell {

template <auto liberar>
struct Liberador {
  template <class T>
  void operator()(T* handle) const {
    liberar(handle);
  }
};

template <class T, auto liberar>
using Unico = std::unique_ptr<T, Liberador<liberar>>;

using Erro = Unico<GError, g_error_free>;
using Texto = Unico<char, g_free>;
using ListaDeTextos = Unico<gchar*, g_strfreev>;

namespace detalhe {
inline void liberar_lista_de_objetos(GList* lista) { g_list_free_full(lista, g_object_unref); }
}  // namespace detalhe

// A list that holds a reference to each of its GObjects, as GIO and libsecret
// searches hand them over.
using ListaDeObjetos = Unico<GList, detalhe::liberar_lista_de_objetos>;

namespace detalhe {
inline void liberar_lista_simples_de_textos(GSList* lista) { g_slist_free_full(lista, g_free); }
}  // namespace detalhe

// A singly linked list that owns its texts, as GTK's file chooser hands its
// chosen paths over.
using ListaSimplesDeTextos = Unico<GSList, detalhe::liberar_lista_simples_de_textos>;

// How a reference-counted type takes and gives back a reference.
template <auto tomar, auto devolver>
struct Contagem {
  template <class T>
  static T* tomar_de(T* p) {
    return static_cast<T*>(tomar(p));
  }
  template <class T>
  static void devolver_de(T* p) {
    devolver(p);
  }
};

using ContagemObjeto = Contagem<g_object_ref, g_object_unref>;

template <class T, class C = ContagemObjeto>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a reference the caller holds (a "transfer full" return).
  explicit Ref(T* adotado) : p_(adotado) {}
  Ref(const Ref& outro) : p_(outro.p_ ? C::tomar_de(outro.p_) : nullptr) {}
  Ref(Ref&& outro) noexcept : p_(std::exchange(outro.p_, nullptr)) {}
  Ref& operator=(Ref outro) noexcept {
    std::swap(p_, outro.p_);
    return *this;
  }
  ~Ref() { reset(); }

  // A new reference of a handle someone else owns (a "transfer none" return).
  static Ref referenciar(T* p) { return Ref(p ? C::tomar_de(p) : nullptr); }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset(T* adotado = nullptr) {
    if (auto* antigo = std::exchange(p_, adotado)) C::devolver_de(antigo);
  }
  // Hands the reference to the caller.
  [[nodiscard]] T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

template <class T>
using Objeto = Ref<T>;
using Bytes = Ref<GBytes, Contagem<g_bytes_ref, g_bytes_unref>>;
using Variante = Ref<GVariant, Contagem<g_variant_ref, g_variant_unref>>;
using ContextoPrincipal = Ref<GMainContext, Contagem<g_main_context_ref, g_main_context_unref>>;

// A new reference of a GObject someone else owns.
template <class T>
Objeto<T> referenciar(T* objeto) {
  return Objeto<T>::referenciar(objeto);
}

// A handler connected to an object's signal, disconnected when this owner goes
// (if the object is still there). Keep it next to what the handler's data
// points to, so the handler never runs after that data is gone. The connection
// does not keep the object alive.
class Conexao {
 public:
  Conexao() = default;
  template <class Instancia>
  Conexao(Instancia* emissor, const char* sinal, GCallback tratar, gpointer dados)
      : id_(g_signal_connect(emissor, sinal, tratar, dados)) {
    g_weak_ref_init(&emissor_, emissor);
  }
  Conexao(Conexao&& outra) noexcept { tomar(outra); }
  Conexao& operator=(Conexao&& outra) noexcept {
    if (this != &outra) {
      desconectar();
      tomar(outra);
    }
    return *this;
  }
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;
  ~Conexao() { desconectar(); }

  void desconectar() {
    if (id_ == 0) return;
    if (auto* emissor = g_weak_ref_get(&emissor_)) {
      if (g_signal_handler_is_connected(emissor, id_)) g_signal_handler_disconnect(emissor, id_);
      g_object_unref(emissor);
    }
    g_weak_ref_clear(&emissor_);
    id_ = 0;
  }

 private:
  void tomar(Conexao& outra) {
    id_ = std::exchange(outra.id_, 0);
    if (id_ == 0) return;
    auto* emissor = g_weak_ref_get(&outra.emissor_);
    g_weak_ref_init(&emissor_, emissor);
    if (emissor) g_object_unref(emissor);
    g_weak_ref_clear(&outra.emissor_);
  }

  GWeakRef emissor_{};
  gulong id_ = 0;
};

// A hook on every emission of a signal, whatever object of its type emits
// it, removed when this owner goes. It runs before the emission's handlers
// (after a class handler that runs first), sees its arguments, and cannot stop
// it. The hook must return TRUE: one that returns FALSE is removed by GLib.
class Gancho {
 public:
  Gancho() = default;
  Gancho(GType tipo, const char* sinal, GSignalEmissionHook gancho, gpointer dados)
      : sinal_(g_signal_lookup(sinal, tipo)),
        id_(g_signal_add_emission_hook(sinal_, 0, gancho, dados, nullptr)) {}
  Gancho(Gancho&& outro) noexcept : sinal_(outro.sinal_), id_(std::exchange(outro.id_, 0)) {}
  Gancho& operator=(Gancho&& outro) noexcept {
    if (this != &outro) {
      remover();
      sinal_ = outro.sinal_;
      id_ = std::exchange(outro.id_, 0);
    }
    return *this;
  }
  Gancho(const Gancho&) = delete;
  Gancho& operator=(const Gancho&) = delete;
  ~Gancho() { remover(); }

 private:
  void remover() {
    if (id_ != 0) g_signal_remove_emission_hook(sinal_, std::exchange(id_, 0));
  }

  guint sinal_ = 0;
  gulong id_ = 0;
};

namespace detalhe {
inline void destruir_fonte(GSource* fonte) {
  g_source_destroy(fonte);
  g_source_unref(fonte);
}
}  // namespace detalhe

// A source attached to a main context; dropping it removes the source, so its
// callback never runs afterwards. Removing one that already ran is harmless.
using Fonte = Unico<GSource, detalhe::destruir_fonte>;

// What a GIO asynchronous call runs when it completes: pass `ao_concluir` as
// its GAsyncReadyCallback and `conclusao(f)` as that callback's data. GIO calls
// back exactly once, with the call's source object and result; the callable and
// all it captured are freed right after that call.
using Conclusao = std::move_only_function<void(GObject* fonte, GAsyncResult* resultado)>;

inline void ao_concluir(GObject* fonte, GAsyncResult* resultado, gpointer dados) {
  const std::unique_ptr<Conclusao> concluir(static_cast<Conclusao*>(dados));
  (*concluir)(fonte, resultado);
}

inline gpointer conclusao(Conclusao concluir) {
  return std::make_unique<Conclusao>(std::move(concluir)).release();
}

}  // namespace quorvel::shell
