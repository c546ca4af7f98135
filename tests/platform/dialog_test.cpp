#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/recording_dialog.h"

namespace {

using platform::DialogKind;

TEST(Dialog, RecordingSinkTakesEveryBoxAndNeverBlocks) {
  zorbe_test::RecordingDialogSink sink;
  platform::showFatal("\x83\x74\x83\x40\x83\x43\x83\x8b" /* ファイル */);
  platform::showInformation("ok");
  EXPECT_FALSE(platform::askYesNo("q", "quit?"));
  sink.setAnswer(true);
  EXPECT_TRUE(platform::askYesNo("q", "quit?"));

  ASSERT_EQ(sink.boxes().size(), 4u);
  EXPECT_EQ(sink.boxes()[0].kind, DialogKind::Fatal);
  EXPECT_EQ(sink.boxes()[0].titleSjis, "\x92\x76\x96\xbd\x93\x49\x83\x47\x83\x89\x81\x5b" /* 致命的エラー */);
  EXPECT_EQ(sink.boxes()[0].textSjis, "\x83\x74\x83\x40\x83\x43\x83\x8b");
  EXPECT_EQ(sink.boxes()[1].kind, DialogKind::Information);
  EXPECT_EQ(sink.boxes()[1].titleSjis, "\x8f\xee\x95\xf1" /* 情報 */);
  EXPECT_EQ(sink.boxes()[2].kind, DialogKind::YesNo);
  EXPECT_EQ(sink.boxes()[3].titleSjis, "q");
}

TEST(Dialog, WithoutADisplayOneLineGoesToStderrAndYesNoAnswersNo) {
  const char* old = std::getenv("SDL_VIDEODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::testing::internal::CaptureStderr();
  bool answer = platform::realDialogSink().show(DialogKind::YesNo, platform::kFatalTitleSjis, "line one\r\nline two");
  bool ok = platform::realDialogSink().show(DialogKind::Information, "\x8f\xee\x95\xf1", "fine");
  std::string err = ::testing::internal::GetCapturedStderr();
  if (old)
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  EXPECT_FALSE(answer);
  EXPECT_TRUE(ok);
  EXPECT_EQ(err,
            "\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc: line one  line two [answered "
            "No: no display]\n"
            "\xe6\x83\x85\xe5\xa0\xb1: fine\n");
}

}  // namespace
