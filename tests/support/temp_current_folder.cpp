// Every test program runs its cases in a fresh temporary folder as the
// current folder, so whatever a case writes relative to it (the library's
// Log.txt once something logs, a screenshot a failed case keeps, a file a
// program it starts leaves behind) lands there and never in the folder the
// program was started from (the build folder, the checkout). CMake compiles
// this source into each test program (zorbe_test_program); it is no helper
// a suite calls.
//
// A run whose cases all passed removes the folder; a failed run keeps it and
// says where, for a look at what the failed cases left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kFolderVariable = "ZORBE_TEST_RUN_FOLDER";

class TempCurrentFolder : public testing::Environment {
 public:
  void SetUp() override {
    std::error_code ec;
    started_ = std::filesystem::current_path(ec).string();
    // A relative test data folder names one beside the folder the run began
    // in; it keeps doing so after the move.
    if (const char* data = std::getenv("ZORBE_TEST_DATA"); data && *data && data[0] != '/' && !started_.empty()) {
      const std::string absolute = (std::filesystem::path(started_) / data).lexically_normal().string();
      ::setenv("ZORBE_TEST_DATA", absolute.c_str(), 1);
    }
    // A death test's child (GoogleTest starts the program again in the
    // folder the run began in) or a test program a case started works in
    // its starter's folder, which the starter removes.
    if (const char* inherited = std::getenv(kFolderVariable); inherited && *inherited) {
      if (::chdir(inherited) == 0) return;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorbe_run_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temporary folder for the run: " << pattern;
    folder_ = pattern;
    ASSERT_EQ(::chdir(folder_.c_str()), 0) << folder_;
    ::setenv(kFolderVariable, folder_.c_str(), 1);
  }

  void TearDown() override {
    if (folder_.empty()) return;
    ::unsetenv(kFolderVariable);
    if (!started_.empty() && ::chdir(started_.c_str()) != 0) std::perror(started_.c_str());
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (run.Passed()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    } else {
      std::printf("The run's current folder, with what the cases wrote in it, is kept: %s\n", folder_.c_str());
    }
  }

 private:
  std::string started_;
  std::string folder_;
};

// GoogleTest owns the environment once added.
const bool kTempCurrentFolderAdded = (testing::AddGlobalTestEnvironment(new TempCurrentFolder), true);

}  // namespace
