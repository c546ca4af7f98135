// A suite's fixture with the library's log on and its last lines kept
// (Log_GetOnScreenLines), for the cases that look at what the library
// logged:
//
//   class Gl2LoggedTest : public KeptLogTest<Gl2LibraryTest> {};
#pragma once
#include <string>
#include <vector>

#include "lib/base/log.h"

namespace zorbe_test {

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
