// What the library logged, for the cases that look at it:
//
// - a suite's fixture with the library's log on and its last lines kept
//   (Log_GetOnScreenLines):
//
//     class Gl2LoggedTest : public KeptLogTest<Gl2LibraryTest> {};
//
// - the lines of a log file (LogLines), whether some lines stand in them in
//   order (HasLinesInOrder), and the lines one call logs, written to a log
//   file of its own (LoggedLines).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/base/log.h"
#include "platform/text.h"
#include "tests/lib_base/log_capture.h"

namespace zorbe_test {

// The lines of a log file's text without their time and indentation.
inline std::vector<std::u16string> LogLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u"\r\n", at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(at, end - at);
    const size_t colon = line.find(u':');
    size_t from = colon == std::u16string::npos ? 0 : colon + 1;
    while (from < line.size() && line[from] == u'\t') ++from;
    lines.push_back(line.substr(from));
    at = end + 2;
  }
  return lines;
}

// Whether `expected` are whole lines of `lines`, each after the one before.
inline ::testing::AssertionResult HasLinesInOrder(const std::vector<std::u16string>& lines,
                                                  const std::vector<std::u16string>& expected) {
  auto from = lines.begin();
  for (const std::u16string& e : expected) {
    const auto found = std::find(from, lines.end(), e);
    if (found == lines.end())
      return ::testing::AssertionFailure()
             << "no line \"" << platform::utf16ToUtf8(e) << "\" in its place"
             << (std::find(lines.begin(), lines.end(), e) != lines.end() ? " (it comes earlier)" : "");
    from = found + 1;
  }
  return ::testing::AssertionSuccess();
}

// The lines `run` logs, written to a log file in a fresh temporary folder
// and read back; the log is off again afterwards.
template <class Run>
std::vector<std::u16string> LoggedLines(Run&& run) {
  std::vector<std::u16string> lines;
  {
    DaDor::LogCapture capture;
    run();
    lines = LogLines(capture.text());
  }
  DaDor::Log_SetEnabled(0);
  return lines;
}

template <class Base>
class KeptLogTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    DaDor::Log_SetEnabled(1);
    DaDor::Log_SetOnScreen(1);
  }
  void TearDown() override {
    DaDor::Log_SetOnScreen(0);
    DaDor::Log_SetEnabled(0);
    Base::TearDown();
  }
  // How many of the kept log lines hold `text` (without its line end).
  static int Logged(std::u16string text) {
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    std::vector<std::u16string> lines;
    DaDor::Log_GetOnScreenLines(&lines);
    int n = 0;
    for (const std::u16string& l : lines)
      if (l.find(text) != std::u16string::npos) ++n;
    return n;
  }
};

}  // namespace zorbe_test
