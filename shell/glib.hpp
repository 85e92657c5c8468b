// One owner per GLib/GObject pointer: each alias releases its handle with the
// right function, so no path has to remember an unref.
#pragma once

#include <glib-object.h>

#include <memory>

namespace quorvel::shell {

struct LiberaObjeto {
  void operator()(gpointer objeto) const { g_object_unref(objeto); }
};
struct LiberaErro {
  void operator()(GError* erro) const { g_error_free(erro); }
};
struct LiberaBytes {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct LiberaMemoria {
  void operator()(gpointer memoria) const { g_free(memoria); }
};

template <class T>
using Objeto = std::unique_ptr<T, LiberaObjeto>;
using Erro = std::unique_ptr<GError, LiberaErro>;
using Bytes = std::unique_ptr<GBytes, LiberaBytes>;
using Texto = std::unique_ptr<char, LiberaMemoria>;

// Takes a new reference of an object that someone else owns.
template <class T>
Objeto<T> referenciar(T* objeto) {
  return Objeto<T>(static_cast<T*>(g_object_ref(objeto)));
}

}  // namespace quorvel::shell
