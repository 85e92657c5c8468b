// The main of every test program: GoogleTest's, but its exit status is the
// program's verdict, and CTest reads that alone (tests/CMakeLists.txt):
//   0                        nothing failed and some test passed;
//   QUORVEL_SAIDA_DE_PULADO  nothing failed and no test passed: every test
//                            that ran skipped itself, or an environment's
//                            SetUp skipped them all;
//   1                        something failed, in a test or outside them all.
//
// GoogleTest prints "[  SKIPPED ]" also for tests it never ran because
// something outside them failed: an environment whose SetUp failed skips every
// test of the program (no display, a shell that could not be created), a suite
// whose SetUpTestSuite failed skips its own. A test that skipped itself stays
// "skipped" when its suite's TearDownTestSuite, or an environment's TearDown,
// fails after it. Were CTest to read that line, each would count as skipped;
// by the exit status each fails, and the program's last lines name each
// failure outside the tests. With this GoogleTest, GTEST_SKIP in
// SetUpTestSuite does not skip the suite's tests: they run, and count by their
// own results.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Seen as the tests end: the results left after the run hold only the last
// repetition, and count a test that never ran as passed.
class Contagem : public testing::EmptyTestEventListener {
 public:
  // Listing the tests runs none, and is no skip.
  bool pulou() const { return rodou_ && !algum_passou_; }

 private:
  void OnTestIterationStart(const testing::UnitTest&, int) override { rodou_ = true; }
  void OnTestEnd(const testing::TestInfo& teste) override {
    if (teste.result()->Passed()) algum_passou_ = true;
  }

  bool rodou_ = false;
  bool algum_passou_ = false;
};

// Each failure recorded outside every test, with where it happened.
std::vector<std::string> falhas_fora_dos_testes(const testing::UnitTest& unidade) {
  std::vector<std::string> falhas;
  auto anotar = [&](const testing::TestResult& resultado, const std::string& onde) {
    for (int i = 0; i < resultado.total_part_count(); ++i) {
      const testing::TestPartResult& parte = resultado.GetTestPartResult(i);
      if (parte.failed())
        falhas.push_back(onde + ", " + (parte.file_name() ? parte.file_name() : "?") + ":" +
                         std::to_string(parte.line_number()) + ":\n" + parte.summary());
    }
  };
  anotar(unidade.ad_hoc_test_result(), "num ambiente global (Environment::SetUp ou TearDown)");
  for (int i = 0; i < unidade.total_test_suite_count(); ++i) {
    const testing::TestSuite& conjunto = *unidade.GetTestSuite(i);
    anotar(conjunto.ad_hoc_test_result(), std::string("no conjunto ") + conjunto.name() +
                                              " (SetUpTestSuite ou TearDownTestSuite)");
  }
  return falhas;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto ouvinte = std::make_unique<Contagem>();
  // The listeners own what they are given, until the program's end.
  const Contagem& contagem = *ouvinte;
  testing::UnitTest::GetInstance()->listeners().Append(ouvinte.release());
  if (RUN_ALL_TESTS() != 0) {
    const auto falhas = falhas_fora_dos_testes(*testing::UnitTest::GetInstance());
    if (!falhas.empty())
      std::printf(
          "[ VEREDITO ] o programa falhou fora dos testes, então nenhum teste dele conta "
          "como pulado ou aprovado:\n");
    for (const auto& falha : falhas) std::printf("[ VEREDITO ] falha %s\n", falha.c_str());
    std::fflush(stdout);
    return 1;
  }
  return contagem.pulou() ? QUORVEL_SAIDA_DE_PULADO : 0;
}
