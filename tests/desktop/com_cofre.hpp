// What the tests run by cofre_teste.sh share: the program fixture, the mode
// the script gave ("cofre": a real gnome-keyring serves the store; "sem-cofre":
// the session bus has none), and each test starting from nothing connected,
// stored, pending or at work.
#pragma once

#include "desktop/chave.hpp"
#include "desktop/site.hpp"
#include "tests/desktop/programa_real.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace quorvel::desktop {

class ComCofre : public ProgramaReal {
 protected:
  void SetUp() override {
    if (modo().empty()) GTEST_SKIP() << "rode por tests/desktop/cofre_teste.sh";
    esquecer();
  }
  void TearDown() override {
    if (!modo().empty()) esquecer();
  }

  static std::string_view modo() {
    const char* valor = std::getenv("QUORVEL_TESTE_COFRE");
    return valor ? valor : "";
  }
  static bool com_cofre() { return modo() == "cofre"; }

  // Not connected, nothing stored, nothing pending, no sign-in at work.
  static void esquecer() {
    revogar_sessao(estado_);
    estado_.assistente.travar()->reset();
    estado_.eu.gravar(std::nullopt);
    estado_.pendente.gravar(std::nullopt);
    (void)chave::apagar_de(chave::conta_chave);
    (void)chave::apagar_de(chave::conta_sessao);
  }
};

}  // namespace quorvel::desktop
