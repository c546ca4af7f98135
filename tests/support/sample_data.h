// The sample game's data folder, found from the tests folder
// (ZORBE_TEST_DATA, or the source tree's when it is not set).
#pragma once
#include <cstdlib>
#include <string>

namespace zorbe_test {

inline std::string SampleData() {
  const char* root = std::getenv("ZORBE_TEST_DATA");  // the tests folder
  std::string tests = root ? std::string(root) : std::string(ZORBE_SOURCE_DIR) + "/tests";
  return tests + "/../sample/data/";
}

}  // namespace zorbe_test
