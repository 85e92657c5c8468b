// The program that tests/apoio/preparacao.cmake runs under CTest: a suite
// whose set-up fails, and a test that skips itself on purpose. Never run by
// the test run itself, where the first would fail.
#include <gtest/gtest.h>

namespace {

class PreparacaoQueFalha : public testing::Test {
 protected:
  static void SetUpTestSuite() { FAIL() << "o shell não foi criado"; }
};

TEST_F(PreparacaoQueFalha, NaoRoda) {}

TEST(PuladoDeProposito, ContinuaPulado) { GTEST_SKIP() << "sem cofre no barramento"; }

}  // namespace
