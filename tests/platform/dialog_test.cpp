#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/recording_dialog.h"

namespace {

using platform::DialogKind;

// The engine's texts are Shift-JIS; the box is handed UTF-8 (the bytes a
// Shift-JIS box would show as JIS codes).
TEST(Dialog, BoxesAreHandedUtf8AndNeverBlock) {
  zorbe_test::RecordingDialogSink sink;
  const std::string fatalTitle = "\x92\x76\x96\xbd\x93\x49\x83\x47\x83\x89\x81\x5b"; /* 致命的エラー */
  platform::showDialog(DialogKind::Fatal, fatalTitle, "\x83\x74\x83\x40\x83\x43\x83\x8b" /* ファイル */);
  platform::showDialog(DialogKind::Information, "\x8f\xee\x95\xf1" /* 情報 */, "ok\npath/a.png");
  EXPECT_FALSE(platform::askYesNo("q", "quit?"));
  sink.setAnswer(true);
  EXPECT_TRUE(platform::askYesNo("q", "quit?"));

  ASSERT_EQ(sink.boxes().size(), 4u);
  EXPECT_EQ(sink.boxes()[0].kind, DialogKind::Fatal);
  EXPECT_EQ(sink.boxes()[0].titleUtf8, "\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc");
  EXPECT_EQ(sink.boxes()[0].textUtf8, "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab");
  EXPECT_EQ(sink.boxes()[0].textSjis, "\x83\x74\x83\x40\x83\x43\x83\x8b");
  EXPECT_EQ(sink.boxes()[1].kind, DialogKind::Information);
  EXPECT_EQ(sink.boxes()[1].titleUtf8, "\xe6\x83\x85\xe5\xa0\xb1");
  EXPECT_EQ(sink.boxes()[1].textUtf8, "ok\npath/a.png");
  EXPECT_EQ(sink.boxes()[2].kind, DialogKind::YesNo);
  EXPECT_EQ(sink.boxes()[3].titleUtf8, "q");
}

// X11 draws the box in the locale the environment names; outside a UTF-8
// one it cannot draw the Japanese.
TEST(Dialog, BoxDrawsInAUtf8Locale) {
  EXPECT_EQ(platform::boxLocaleFor(nullptr, nullptr, "C.UTF-8"), "");
  EXPECT_EQ(platform::boxLocaleFor("C.UTF-8", nullptr, "C"), "");
  EXPECT_EQ(platform::boxLocaleFor(nullptr, nullptr, nullptr), "C.UTF-8");
  EXPECT_EQ(platform::boxLocaleFor("C", nullptr, "C.UTF-8"), "C.UTF-8");
  EXPECT_EQ(platform::boxLocaleFor("POSIX", nullptr, nullptr), "C.UTF-8");
  // A language the system has no UTF-8 locale for falls back to C.UTF-8.
  EXPECT_EQ(platform::boxLocaleFor("xx_YY.ISO-8859-1", nullptr, nullptr), "C.UTF-8");
}

TEST(Dialog, WithoutADisplayOneLineGoesToStderrAndYesNoAnswersNo) {
  const char* old = std::getenv("SDL_VIDEODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::testing::internal::CaptureStderr();
  bool answer = platform::realDialogSink().show(
      DialogKind::YesNo, "\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc",
      "line one\r\nline two");
  bool ok = platform::realDialogSink().show(DialogKind::Information, "\xe6\x83\x85\xe5\xa0\xb1", "fine");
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

namespace {

// A box fits the screen: its long lines are broken at a space, Japanese
// between two characters (two columns each), never inside a character; short
// lines and the breaks already there stay.
TEST(Dialog, LongLinesAreBrokenToFitTheScreen) {
  EXPECT_EQ(platform::wrapBoxText("short\nlines", 20), "short\nlines");
  EXPECT_EQ(platform::wrapBoxText("the program could not start here", 12), "the program\ncould not\nstart here");
  EXPECT_EQ(platform::wrapBoxText("abcdefghijklmnop", 8), "abcdefgh\nijklmnop");
  // ファイルを開けません: five wide characters fit ten columns.
  const std::string jp =
      "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe9\x96\x8b\xe3\x81\x91\xe3"
      "\x81\xbe\xe3\x81\x9b\xe3\x82\x93";
  EXPECT_EQ(platform::wrapBoxText(jp, 10), jp.substr(0, 15) + "\n" + jp.substr(15));
  // The start-up failure's English on a 1,280-dot screen: every line fits.
  const std::string english =
      "The program could not start: the display, the window or the graphics could not be set up (another copy "
      "already running, no usable display, or a screen size the system cannot make).";
  const size_t columns = platform::boxColumnsFor(1280);
  EXPECT_LE(columns * 8 + 80, 1280u);
  const std::string wrapped = platform::wrapBoxText(english, columns);
  size_t longest = 0, from = 0;
  for (size_t at = wrapped.find('\n'); from <= wrapped.size(); at = wrapped.find('\n', from)) {
    if (at == std::string::npos) at = wrapped.size();
    longest = std::max(longest, at - from);
    from = at + 1;
  }
  EXPECT_LE(longest, columns) << wrapped;
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
}

}  // namespace
