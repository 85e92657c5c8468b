// The main of every test program: GoogleTest's own, but for a suite whose
// set-up failed.
//
// GoogleTest reports each test of such a suite as skipped, and CTest, which
// reads "[  SKIPPED ]" in a test's output as a skip whatever its exit status,
// then counts a suite that never ran as passed over: a fixture that could not
// start the shell or load its page would vanish from the run. Each of those
// tests fails instead, naming the cause; a test that skips itself on purpose
// still shows as skipped.
#include <gtest/gtest.h>

namespace {

class PreparacaoQueFalhouReprova : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    // The suite's own result holds only what its set-up and tear-down
    // reported, and its tear-down has not run yet.
    const testing::TestSuite* conjunto = testing::UnitTest::GetInstance()->current_test_suite();
    if (conjunto && conjunto->ad_hoc_test_result().Failed())
      ADD_FAILURE() << "a preparação do conjunto " << conjunto->name()
                    << " falhou (SetUpTestSuite), então este teste não rodou";
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The listeners own what they are given.
  testing::UnitTest::GetInstance()->listeners().Append(new PreparacaoQueFalhouReprova);
  return RUN_ALL_TESTS();
}
