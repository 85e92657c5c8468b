// A StatusNotifierWatcher stand-in on the session bus, on a connection of its
// own, as a panel would run one: it takes the watcher's name, records each
// item that registers, and says whether a host shows them. Its calls are
// answered on the thread-default main context of the thread that built it.
#pragma once

#include "shell/glib.hpp"

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::teste {

// A new connection to the session bus, apart from the process's shared one.
shell::Objeto<GDBusConnection> nova_conexao();

class VigiaSni {
 public:
  // Fails when another process holds the watcher's name.
  explicit VigiaSni(bool com_hospedeiro = true);
  // Closes its connection: the watcher's name leaves the bus.
  ~VigiaSni();
  VigiaSni(const VigiaSni&) = delete;
  VigiaSni& operator=(const VigiaSni&) = delete;

  // The services registered so far, in order; repeats included.
  const std::vector<std::string>& itens() const { return itens_; }
  GDBusConnection* conexao() const { return conexao_.get(); }

  // Called with each registered service.
  std::function<void(const std::string&)> ao_registrar;

 private:
  static void chamada(GDBusConnection*, const gchar* remetente, const gchar*, const gchar*,
                      const gchar* metodo, GVariant* args, GDBusMethodInvocation* invocacao,
                      gpointer dados);
  static GVariant* propriedade(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* nome, GError**, gpointer dados);

  bool com_hospedeiro_;
  std::vector<std::string> itens_;
  shell::Objeto<GDBusConnection> conexao_;
  guint registro_ = 0;
};

// Calls a method over `conexao` and turns the main loop until the reply
// (the callee may answer on this very thread): the reply, or the error's text.
std::expected<shell::Variante, std::string> chamar(GDBusConnection* conexao,
                                                   const std::string& destino,
                                                   const std::string& caminho,
                                                   const std::string& interface,
                                                   const std::string& metodo, GVariant* argumentos);

}  // namespace quorvel::teste
