// The program that tests/apoio/preparacao.cmake runs under CTest: suites whose
// set-up or tear-down fails, a test that skips itself, one that passes, and an
// environment that QUORVEL_FALHA_FORA makes fail in its SetUp
// ("preparacao-do-ambiente") or its TearDown ("encerramento-do-ambiente"), or
// skip every test ("pulo-do-ambiente"). Never run by the test run itself,
// where its failures would fail it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool falha_fora(const std::string& onde) {
  const char* valor = std::getenv("QUORVEL_FALHA_FORA");
  return valor && onde == valor;
}

class AmbienteDeTeste : public testing::Environment {
  void SetUp() override {
    if (falha_fora("preparacao-do-ambiente")) FAIL() << "sem display: rode sob xvfb-run";
    if (falha_fora("pulo-do-ambiente")) GTEST_SKIP() << "nada a testar nesta máquina";
  }
  void TearDown() override {
    if (falha_fora("encerramento-do-ambiente")) FAIL() << "a pasta temporária ficou";
  }
};

const auto* const ambiente = testing::AddGlobalTestEnvironment(new AmbienteDeTeste);

class PreparacaoQueFalha : public testing::Test {
 protected:
  static void SetUpTestSuite() { FAIL() << "o shell não foi criado"; }
};

TEST_F(PreparacaoQueFalha, NaoRoda) {}

class EncerramentoQueFalha : public testing::Test {
 protected:
  static void TearDownTestSuite() { FAIL() << "o serviço não parou"; }
};

TEST_F(EncerramentoQueFalha, PuladoAntes) { GTEST_SKIP() << "sem cofre no barramento"; }

TEST(PuladoDeProposito, ContinuaPulado) { GTEST_SKIP() << "sem cofre no barramento"; }

TEST(Aprovado, Passa) {}

}  // namespace
