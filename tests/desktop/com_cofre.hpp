// What the tests run by cofre_teste.sh share: the program fixture, the mode
// the script gave ("cofre": a real gnome-keyring serves the store; "sem-cofre":
// the session bus has none), each test starting from nothing connected,
// stored, pending or at work, and, in mode "cofre", the keyring's own life:
// locked, ended and started again.
#pragma once

#include "desktop/chave.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/site.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/glib.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/desktop/programa_real.hpp"

#include <libsecret/secret.h>
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::desktop {

class ComCofre : public ProgramaReal {
 protected:
  void SetUp() override {
    if (modo().empty()) GTEST_SKIP() << "rode por tests/desktop/cofre_teste.sh";
    esquecer();
  }
  void TearDown() override {
    ProgramaReal::TearDown();
    if (modo().empty()) return;
    // A test that ended or locked the keyring and failed before it started it
    // again leaves it running and unlocked for the next.
    if (std::exchange(cofre_mexido_, false)) reabrir_cofre();
    esquecer();
  }

  static std::string_view modo() {
    const char* valor = std::getenv("QUORVEL_TESTE_COFRE");
    return valor ? valor : "";
  }
  static bool com_cofre() { return modo() == "cofre"; }

  // Runs `f` on a thread of its own, turning the main loop until it ends.
  template <class F>
  static auto rodar(F&& f) {
    auto tarefa = std::async(std::launch::async, std::forward<F>(f));
    EXPECT_TRUE(teste::esperar(
        [&] { return tarefa.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(60)));
    return tarefa.get();
  }

  // Not connected, nothing pending, no sign-in at work: the state of a new
  // start. The store stays as it is.
  static void soltar() {
    revogar_sessao(estado_);
    estado_.assistente.travar()->reset();
    estado_.eu.gravar(std::nullopt);
    estado_.pendente.gravar(std::nullopt);
  }

  // And nothing stored, no sign-out pending.
  static void esquecer() {
    soltar();
    (void)chave::apagar_de(chave::conta_chave);
    (void)chave::apagar_de(chave::conta_sessao);
    std::filesystem::remove(chave::marca_de_saida());
  }

  // Makes a script the desktop's handler for web addresses: `corpo`, run by
  // the shell with the address in $1.
  static void navegador_de_teste(const std::string& corpo) {
    const std::filesystem::path dados = g_getenv("XDG_DATA_HOME"),
                                config = g_getenv("XDG_CONFIG_HOME");
    const auto programa = dados / "navegador.sh";
    std::ofstream(programa) << "#!/bin/sh\n" << corpo << "\n";
    std::filesystem::permissions(programa, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dados / "applications");
    std::ofstream(dados / "applications" / "navegador-teste.desktop")
        << "[Desktop Entry]\nType=Application\nName=Navegador\nExec=" << programa.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=navegador-teste.desktop\n"
           "x-scheme-handler/https=navegador-teste.desktop\n";
  }

  // ---- The keyring's life (mode "cofre") ----

  // The process that serves the Secret Service, if one does.
  static std::optional<pid_t> dono_do_cofre() {
    const shell::Objeto<GDBusConnection> barramento(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!barramento) return std::nullopt;
    const shell::Variante resposta(g_dbus_connection_call_sync(
        barramento.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    if (!resposta) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(resposta.get(), "(u)", &pid);
    return static_cast<pid_t>(pid);
  }

  // Every collection locked, as a desktop locks them; opening them again
  // takes the person's password.
  static void trancar_cofre() {
    cofre_mexido_ = true;
    GError* bruto = nullptr;
    const shell::Objeto<SecretService> servico(
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &bruto));
    ASSERT_TRUE(servico) << shell::Erro(bruto)->message;
    const shell::ListaDeObjetos colecoes(secret_service_get_collections(servico.get()));
    const int trancadas =
        secret_service_lock_sync(servico.get(), colecoes.get(), nullptr, nullptr, &bruto);
    const shell::Erro erro(bruto);
    ASSERT_GT(trancadas, 0) << (erro ? erro->message : "nada trancado");
  }

  // The keyring ended: no Secret Service answers on the bus until it starts again.
  static void parar_cofre() {
    cofre_mexido_ = true;
    const auto dono = dono_do_cofre();
    ASSERT_TRUE(dono);
    ASSERT_EQ(::kill(*dono, SIGTERM), 0);
    ASSERT_TRUE(teste::esperar([] { return !dono_do_cofre(); }));
    // The store's client keeps its session with the process that is gone.
    secret_service_disconnect();
  }

  // The keyring running and unlocked again, with what it held: as at a new login.
  static void reabrir_cofre() {
    if (dono_do_cofre()) parar_cofre();
    const char* comando = std::getenv("QUORVEL_INICIAR_COFRE");
    ASSERT_TRUE(comando);
    GError* bruto = nullptr;
    gint status = 0;
    ASSERT_TRUE(g_spawn_command_line_sync(comando, nullptr, nullptr, &status, &bruto))
        << shell::Erro(bruto)->message;
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
    ASSERT_TRUE(dono_do_cofre());
    secret_service_disconnect();
    cofre_mexido_ = false;
  }

  // The program's entries of both accounts in the store, locked ones included,
  // whatever schema (or none) they were filed under.
  static unsigned guardadas() {
    const std::string servico = contexto::identificador_de(configuracao::api_base);
    unsigned n = 0;
    for (auto conta : {chave::conta_chave, chave::conta_sessao}) {
      const std::string nome(conta);
      const shell::Unico<GHashTable, g_hash_table_unref> atributos(
          g_hash_table_new(g_str_hash, g_str_equal));
      g_hash_table_insert(atributos.get(), const_cast<char*>("service"),
                          const_cast<char*>(servico.c_str()));
      g_hash_table_insert(atributos.get(), const_cast<char*>("account"),
                          const_cast<char*>(nome.c_str()));
      const shell::ListaDeObjetos achadas(secret_password_searchv_sync(
          nullptr, atributos.get(), SECRET_SEARCH_ALL, nullptr, nullptr));
      n += g_list_length(achadas.get());
    }
    return n;
  }

 private:
  static inline bool cofre_mexido_ = false;
};

}  // namespace quorvel::desktop
