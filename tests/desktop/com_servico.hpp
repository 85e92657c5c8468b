// The fixture of the command tests: the program's state with an assistant
// connected to the service stand-in, and a real shell under the test's X
// display, as the program wires them. The shell lives for the whole binary;
// each test gets a fresh service and state.
#pragma once

#include "core/assistente/assistente.hpp"
#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/servico_falso.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::desktop {

// HOME and XDG folders of this process only, removed at its end, and the
// shell the program would build, under the test's X display.
class AmbientePrograma : public teste::AmbienteDeJanela {
 public:
  AmbientePrograma() : AmbienteDeJanela("desktop-teste", "QUORVEL_DESKTOP_RAIZ") {}
  void SetUp() override {
    AmbienteDeJanela::SetUp();
    if (testing::Test::HasFatalFailure()) return;
    manifesto_ = std::make_unique<contexto::Manifesto>(contexto::manifesto(&teste::tabela_teste()));
    auto criado = shell::Shell::criar(manifesto_->shell, comandos_);
    ASSERT_TRUE(criado.has_value()) << criado.error();
    shell_ = std::move(*criado);
  }
  void TearDown() override {
    shell_.reset();
    AmbienteDeJanela::TearDown();
  }

  shell::Shell& shell() const { return *shell_; }
  Comandos& comandos() { return comandos_; }

 private:
  Comandos comandos_;
  std::unique_ptr<contexto::Manifesto> manifesto_;
  std::unique_ptr<shell::Shell> shell_;
};

inline AmbientePrograma* const ambiente =
    static_cast<AmbientePrograma*>(testing::AddGlobalTestEnvironment(new AmbientePrograma));

class ComServico : public testing::Test {
 protected:
  void SetUp() override { conectar(); }

  // An assistant on the stand-in with the account's scopes, as a connection leaves it.
  void conectar(std::vector<std::string> escopos = {"*"}) {
    *estado.assistente.travar() =
        assistente::Assistente{.api = api::ApiQuorvel::com_base(servico.base(), "chave-de-teste"),
                               .pastas = {},
                               .ia = std::nullopt,
                               .escopos = std::move(escopos)};
  }
  void desconectar() { estado.assistente.travar()->reset(); }

  Aplicacao app() { return {estado, ambiente->shell()}; }

  std::vector<teste::PedidoRecebido> pedidos(std::string_view metodo, std::string_view caminho) {
    return servico.pedidos(metodo, caminho);
  }
  std::size_t todos_os_pedidos() { return servico.servidor().pedidos().size(); }

  // Whether the call marked activity: the last-use instant moved past a mark
  // set before it.
  template <class F>
  bool marca_uso(F&& chamada) {
    const auto antes = std::chrono::steady_clock::now() - std::chrono::hours(1);
    estado.ultimo_uso.gravar(antes);
    chamada();
    return estado.ultimo_uso.ler() != antes;
  }

  teste::ServicoFalso servico;
  Estado estado;
};

}  // namespace quorvel::desktop
