// The choice of kernel level: forced by ZORBE_SOFT_KERNEL (as the library's
// options read it), never above what the processor offers.
#include "lib/soft/kernel_level.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "lib/base/library_options.h"

namespace {

using DaDor::soft::KernelLevel;

// Checks how a kernel level is chosen from the environment and how a direct request for one is
// answered. Each test may change ZORBE_SOFT_KERNEL, so the fixture records it first and restores
// it afterwards. The options are read again after each change, as the choice goes through them and
// not straight to the environment.
class KernelLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("ZORBE_SOFT_KERNEL");
    // Kept apart from the text, so that a variable set to nothing is restored as such and not
    // removed.
    had_ = v != nullptr;
    // Copied into a string, because the pointer from getenv may not outlive a later setenv or
    // unsetenv.
    if (v) old_ = v;
  }
  void TearDown() override {
    if (had_)
      ::setenv("ZORBE_SOFT_KERNEL", old_.c_str(), 1);
    else
      ::unsetenv("ZORBE_SOFT_KERNEL");
    DaDor::LibraryOptions_Reload();
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(KernelLevelTest, TheEnvironmentForcesALevelNoHigherThanTheBest) {
  const KernelLevel best = DaDor::soft::SoftKernel_BestLevel();
  struct Row {
    const char* value;  // nullptr: unset
    KernelLevel want;
  };
  // A named level is capped at the best one: sse2 gives Scalar where best is Scalar. A name that
  // is no known level, like an unset variable, gives the best.
  const Row rows[] = {
      {nullptr, best},
      {"scalar", KernelLevel::Scalar},
      {"sse2", static_cast<int>(best) >= 1 ? KernelLevel::Sse2 : best},
      {"avx2", best},  // the best there is, avx2 when the processor has it
      {"avx512", best},
      {"", best},
  };
  for (const Row& r : rows) {
    if (r.value)
      ::setenv("ZORBE_SOFT_KERNEL", r.value, 1);
    else
      ::unsetenv("ZORBE_SOFT_KERNEL");
    DaDor::LibraryOptions_Reload();
    EXPECT_EQ(DaDor::soft::SoftKernel_LevelFromEnvironment(), r.want) << (r.value ? r.value : "(unset)");
  }
}

TEST_F(KernelLevelTest, ALevelAboveTheProcessorsIsRefused) {
  const KernelLevel saved = DaDor::soft::SoftKernel_Level();
  const KernelLevel best = DaDor::soft::SoftKernel_BestLevel();
  EXPECT_EQ(DaDor::soft::SoftKernel_SetLevel(KernelLevel::Scalar), 0);
  EXPECT_EQ(DaDor::soft::SoftKernel_Level(), KernelLevel::Scalar);
  if (best != KernelLevel::Avx2) {
    EXPECT_EQ(DaDor::soft::SoftKernel_SetLevel(KernelLevel::Avx2), -1);
    // A refused request leaves the level set before it in force.
    EXPECT_EQ(DaDor::soft::SoftKernel_Level(), KernelLevel::Scalar);
  }
  EXPECT_EQ(DaDor::soft::SoftKernel_SetLevel(static_cast<KernelLevel>(7)), -1);
  EXPECT_EQ(DaDor::soft::SoftKernel_SetLevel(saved), 0);
}

}  // namespace
