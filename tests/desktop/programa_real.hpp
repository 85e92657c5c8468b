// What the in-process program tests share: HOME and XDG folders of the test
// process only, and the state, the dispatcher and a shell with the tests' page,
// wired as the program wires them. Include it from one file per test binary.
#pragma once

#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

// HOME and XDG folders of this process only, removed at its end; GTK initialised.
inline const auto* const ambiente =
    static_cast<const teste::AmbienteDeJanela*>(testing::AddGlobalTestEnvironment(
        new teste::AmbienteDeJanela("desktop-teste", "QUORVEL_DESKTOP_RAIZ")));

// The state, the dispatcher and a shell with the tests' page, as the program wires them.
class ProgramaReal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    manifesto_ = std::make_unique<contexto::Manifesto>(contexto::manifesto(&teste::tabela_teste()));
    auto criado = shell::Shell::criar(manifesto_->shell, comandos_);
    ASSERT_TRUE(criado.has_value()) << criado.error();
    shell_ = std::move(*criado);
    app_.emplace(Aplicacao{estado_, *shell_});
    comandos_.ligar(*app_);
    ASSERT_TRUE(teste::esperar([] { return !webkit_web_view_is_loading(shell_->vista()); }));
  }
  static void TearDownTestSuite() {
    app_.reset();
    shell_.reset();
    manifesto_.reset();
  }

  // What a test listens to in the page stops with the test: a later test in
  // the same process hears each event once.
  void TearDown() override {
    if (shell_)
      pagina("for (const parar of window.pararDeOuvir?.splice(0) ?? []) parar(); return null;");
  }

  static json::Valor pagina(const std::string& corpo) { return teste::js(shell_->vista(), corpo); }

  // Gathers into a new page array named `lista` what `valor`, a script
  // expression of the shell's event `e`, gives for each event of `nomes`,
  // until the test ends.
  static void ouvir(const std::string& lista, std::initializer_list<std::string_view> nomes,
                    const std::string& valor) {
    std::string corpo = "window." + lista + " = []; window.pararDeOuvir ||= [];";
    for (const auto nome : nomes)
      corpo += "window.pararDeOuvir.push(await shell.listen(\"" + std::string(nome) +
               "\", (e) => window." + lista + ".push(" + valor + ")));";
    pagina(corpo + "return null;");
  }
  static bool visivel() { return gtk_widget_get_visible(GTK_WIDGET(shell_->janela())) == TRUE; }

  // A command as the page sends it, through the program's dispatcher; its reply.
  static std::future<shell::Resultado> despachar(std::string nome, const char* args = "{}") {
    auto resposta = std::make_shared<std::promise<shell::Resultado>>();
    auto futura = resposta->get_future();
    comandos_.despachar(
        {.nome = std::move(nome), .args = json::Valor::parse(args)},
        shell::Retorno([resposta](shell::Resultado r) { resposta->set_value(std::move(r)); }));
    return futura;
  }

  static inline Estado estado_;
  static inline Comandos comandos_;
  static inline std::unique_ptr<contexto::Manifesto> manifesto_;
  static inline std::unique_ptr<shell::Shell> shell_;
  static inline std::optional<Aplicacao> app_;
};

}  // namespace quorvel::desktop
