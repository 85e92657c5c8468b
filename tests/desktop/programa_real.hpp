// A test fixture with the program's state, its dispatcher and a real shell
// showing the tests' page, wired as the program wires them. Needs a display.
#pragma once

#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

namespace quorvel::desktop {

class ProgramaReal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "sem display: rode sob xvfb-run";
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

  static json::Valor pagina(const std::string& corpo) { return teste::js(shell_->vista(), corpo); }

  static inline Estado estado_;
  static inline Comandos comandos_;
  static inline std::unique_ptr<contexto::Manifesto> manifesto_;
  static inline std::unique_ptr<shell::Shell> shell_;
  static inline std::optional<Aplicacao> app_;
};

}  // namespace quorvel::desktop
