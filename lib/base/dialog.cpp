#include "lib/base/dialog.h"

#include <cstdio>

#include "platform/dialog.h"
#include "platform/text.h"

namespace DaDor {

namespace {

class StderrDialogs final : public platform::DialogSink {
 public:
  // The engine's texts are Shift-JIS; the terminal reads UTF-8.
  bool show(platform::DialogKind, const std::string& titleSjis, const std::string& textSjis) override {
    std::fprintf(stderr, "zorbe: [%s] %s\n", platform::sjisToUtf8(titleSjis).c_str(),
                 platform::sjisToUtf8(textSjis).c_str());
    return false;
  }
};

}  // namespace

void Dialog_ShowFatal(const std::string& textSjis) { platform::showFatal(textSjis); }

void Dialog_ShowInformation(const std::string& textSjis) { platform::showInformation(textSjis); }

void Dialog_LogWarning(const std::string& textSjis) {
  std::string line = platform::sjisToUtf8(textSjis);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "zorbe: [warning] %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace DaDor

namespace DaDor {

void Dialog_SetStderrOnly(bool on) {
  static StderrDialogs stderrDialogs;
  platform::setDialogSink(on ? &stderrDialogs : nullptr);
}

}  // namespace DaDor
