// The library log file, byte for byte, with an injected clock.
#include "lib/base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/base/system.h"
#include "tests/lib_base/log_capture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/library_switch.h"

namespace DaDor {
namespace {

std::string le(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

class LogTest : public ::testing::Test {
 protected:
  zorbe_test::FakeClock clock{1000 * 1000};  // 1,000 ms when the log opens
  LogCapture log;
};

TEST_F(LogTest, FileIsUtf16WithBomPrefixesAndIndent) {
  clock.advanceMs(5);
  EXPECT_EQ(Log_AddTextWide(u"開始\n"), -1);
  EXPECT_EQ(Log_IndentIn(), 0);
  EXPECT_EQ(Log_IndentIn(), 0);
  clock.advanceMs(1230);
  Log_AddTextWide(u"two\n");
  EXPECT_EQ(Log_IndentOut(), 0);
  Log_AddTextWide(u"one\n");
  std::string want = "\xFF\xFE" + le(u"5:開始\r\n1235:\t\ttwo\r\n1235:\tone\r\n");
  EXPECT_EQ(log.bytes(), want);
}

TEST_F(LogTest, LineFeedRules) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"A\nB\n", u"A\r\nB\r\n"},         {u"A\r\nB\nC\n", u"A\r\nB\nC\n"},  // conversion stops at the first CR LF
      {u"A\n\nB\r\n", u"A\r\n\r\nB\r\n"}, {u"\n", u"\r\n"},
      {u"x\ny\r\nz\n", u"x\r\ny\r\nz\n"},
  };
  for (const Case& c : cases) {
    LogCapture one;
    Log_AddTextWide(c.in.c_str());
    EXPECT_EQ(one.text(), u"0:" + c.out) << std::string(le(c.in));
  }
}

TEST_F(LogTest, AnEntryWithoutLineFeedContinuesTheLine) {
  Log_AddTextWide(u"ＣＯＭの初期化... ");
  clock.advanceMs(40);
  Log_AddTextWide(u"成功\n");
  Log_AddTextWide(u"");
  Log_AddTextWide(u"end\n");
  EXPECT_EQ(log.text(), u"0:ＣＯＭの初期化... 成功\r\n40:end\r\n");
}

TEST_F(LogTest, IndentNeverGoesBelowZero) {
  Log_IndentOut();
  Log_IndentOut();
  EXPECT_EQ(Log_GetIndent(), 0);
  Log_AddTextWide(u"x\n");
  EXPECT_EQ(log.text(), u"0:x\r\n");
}

TEST_F(LogTest, OffWritesNothingButKeepsTheLastError) {
  LogCapture off(false);
  Log_SetEnabled(0);
  EXPECT_EQ(Log_AddTextWithErrorCode(0x01010002, u"二重起動"), -1);
  EXPECT_EQ(Log_AddTextWide(u"nothing\n"), -1);
  EXPECT_EQ(Log_MakeFileName(), 0);
  EXPECT_FALSE(off.exists());
  EXPECT_EQ(System_GetLastErrorCode(), 0x01010002);
  EXPECT_EQ(std::u16string(System_GetLastErrorText()), u"二重起動");
  EXPECT_EQ(Log_FormatWithErrorCode(0x01010001, u"code %d", 7), -1);
  EXPECT_EQ(System_GetLastErrorCode(), 0x01010001);
  EXPECT_EQ(std::u16string(System_GetLastErrorText()), u"code 7\n");
  Log_SetEnabled(1);
}

TEST_F(LogTest, MakeFileNameStartsAFreshFile) {
  Log_AddTextWide(u"old\n");
  Log_Close();
  clock.advanceMs(500);
  EXPECT_EQ(Log_MakeFileName(), 0);
  clock.advanceMs(3);
  Log_AddTextWide(u"new\n");
  EXPECT_EQ(log.bytes(), "\xFF\xFE" + le(u"3:new\r\n"));
}

TEST_F(LogTest, FirstEntryOpensTheFile) {
  LogCapture lazy(false);
  EXPECT_FALSE(lazy.exists());
  Log_AddTextWide(u"first\n");
  EXPECT_EQ(lazy.text(), u"0:first\r\n");
}

TEST_F(LogTest, NarrowTextIsConverted) {
  Log_AddTextShiftJis("\x90\xac\x8c\xf7\n" /* 成功 */);
  Log_AddText("\x8e\xb8\x94\x73\n" /* 失敗 */);
  Log_FormatChar("%s=%d\n", "\x92\x6c" /* 値 */, 12);
  EXPECT_EQ(log.text(), u"0:成功\r\n0:失敗\r\n0:値=12\r\n\r\n");
}

TEST_F(LogTest, FormatsAppendALineFeed) {
  Log_FormatWide(u"%s:%d", "narrow", 5);
  Log_FormatLine(u"%s:%d", u"wide", 6);
  EXPECT_EQ(log.text(), u"0:narrow:5\r\n0:wide:6\r\n");
}

TEST_F(LogTest, FullFormatBuffersStillTakeTheLineFeed) {
  std::u16string longWide(3000, u'w');
  std::string longNarrow(3000, 'n');
  struct Case {
    int which;
    size_t chars;  // characters kept before the line feed
  } cases[] = {{0, 2047}, {1, 1023}, {2, 2047}, {3, 1023}};
  for (const Case& c : cases) {
    LogCapture one;
    switch (c.which) {
      case 0: Log_FormatChar("%s", longNarrow.c_str()); break;
      case 1: Log_FormatWide(u"%s", longNarrow.c_str()); break;
      case 2: Log_FormatLine(u"%s", longWide.c_str()); break;
      case 3: Log_FormatWithErrorCode(1, u"%s", longWide.c_str()); break;
    }
    std::u16string text = one.text();
    ASSERT_EQ(text.size(), 2 + c.chars + 2) << c.which;
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << c.which;
  }
}

TEST_F(LogTest, LongTextsAreWrittenWhole) {
  std::u16string big(5000, u'あ');
  Log_AddTextWide((big + u"\n").c_str());
  EXPECT_EQ(log.text(), u"0:" + big + u"\r\n");
}

// What the program writes to stderr while the object lives, read back.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (saved_ >= 0 && fd >= 0) dup2(fd, 2);
    if (fd >= 0) close(fd);
  }
  ~StderrCapture() {
    Restore();
    std::remove(path_.c_str());
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string Text() {
    Restore();
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  void Restore() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
  }
  std::string path_ = "stderr_capture.txt";  // in the case's own folder
  int saved_ = -1;
};

// The log's copy on stderr (ZORBE_LOG_STDERR) sits beside the program's own
// lines there: a piece that waits for its result keeps its line open for
// it, any other piece ends its line at once, so a line the program writes
// after it (a --debug warning) starts a line of its own, and the piece
// that continues the log's line starts one too. The file keeps the log's
// own lines. With the file log on and off.
TEST_F(LogTest, TheStderrCopyEndsEveryLineButOneAwaitingItsResult) {
  zorbe_test::ScopedLibrarySwitch copy{"ZORBE_LOG_STDERR", "1"};
  for (const bool fileOn : {true, false}) {
    SCOPED_TRACE(fileOn ? "file log on" : "file log off");
    Log_SetEnabled(fileOn ? 1 : 0);
    std::string shown;
    {
      StderrCapture err;
      Log_AddTextWide(u"ファイルアクセス処理の初期化...");
      Log_AddTextWide(u"成功\n");
      Log_AddTextWide(u"VEvorurの初期化処理終了");
      std::fprintf(stderr, "zorbe: [debug] warning: title.txt:3: a missing picture\n");
      Log_AddTextWide(u"ウインドウスタイルを変更します\n");
      shown = err.Text();
    }
    const std::string prefix = fileOn ? "0:" : "";
    const std::string end = fileOn ? "\r\n" : "\n";
    EXPECT_EQ(shown, prefix + "ファイルアクセス処理の初期化...成功" + end + prefix + "VEvorurの初期化処理終了\n" +
                         "zorbe: [debug] warning: title.txt:3: a missing picture\n" + "ウインドウスタイルを変更します" +
                         end);
  }
  Log_SetEnabled(1);
  // The file's own line goes on past the piece.
  EXPECT_NE(log.text().find(u"VEvorurの初期化処理終了ウインドウスタイルを変更します\r\n"), std::u16string::npos);
}

TEST(LogShownPath, PathsAreShownWithTheSystemsSeparator) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"C:\\game\\bg\\park.png", u"C:/game/bg/park.png"},
      {u"/home/p/.cache/zorbe/sample\\\\system\\wait.png", u"/home/p/.cache/zorbe/sample/system/wait.png"},
      {u"\\\\server\\share\\a.ogg", u"//server/share/a.ogg"},
      {u"plain.png", u"plain.png"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Log_ShownPath(c.in.c_str()), c.out);
  EXPECT_EQ(Log_ShownPath(nullptr), u"");
}

}  // namespace
}  // namespace DaDor
