// Message boxes of a headless run: one line on stderr, in UTF-8 whatever the
// engine's own text encoding.
#include "lib/base/dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

TEST(StderrDialogs, ShiftJisTextReachesTheTerminalAsUtf8) {
  zorbe_test::TempDir dir("zorbe_dialog");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("stderr.txt");
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  dup2(fileno(f), 2);
  DaDor::Dialog_SetStderrOnly(true);
  DaDor::Dialog_ShowFatal("\x83\x65\x83\x58\x83\x67");  // テスト
  DaDor::Dialog_SetStderrOnly(false);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  std::ifstream in(path, std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(line.find("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"), std::string::npos) << line;
  EXPECT_EQ(line.rfind("zorbe: [", 0), 0u) << line;
}

}  // namespace
