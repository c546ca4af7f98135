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

// While start-up gathers its messages, an error told again (a malformed
// layout file read by several steps) or a missing file named again is
// logged once and listed once: the whole run says it once in its log and
// once in the gathered box.
TEST(StderrDialogs, AMessageToldTwiceWhileGatheringIsSaidOnce) {
  zorbe_test::TempDir dir("zorbe_dialog");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("stderr.txt");
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  dup2(fileno(f), 2);
  DaDor::Dialog_SetStderrOnly(true);
  DaDor::Dialog_BeginGathering();
  for (int i = 0; i < 3; ++i) {
    DaDor::Dialog_ShowError("menu.xml: bad layout (line 3)");
    DaDor::Dialog_ShowMissingFile("bg/nigth.png", "missing: bg/nigth.png");
  }
  DaDor::Dialog_EndGathering();
  DaDor::Dialog_SetStderrOnly(false);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  std::ifstream in(path, std::ios::binary);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  const auto count = [&said](const std::string& what) {
    int n = 0;
    for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++n;
    return n;
  };
  // One log line each, and the gathered box (one line without a display)
  // names each once more.
  EXPECT_EQ(count("zorbe: [error] menu.xml: bad layout (line 3)"), 1) << said;
  EXPECT_EQ(count("zorbe: [error] missing: bg/nigth.png"), 1) << said;
  EXPECT_EQ(count("menu.xml: bad layout (line 3)"), 2) << said;
  EXPECT_EQ(count("bg/nigth.png"), 2) << said;  // its log line, and the box's list
}

}  // namespace
