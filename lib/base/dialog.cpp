#include "lib/base/dialog.h"

#include <cstdio>

#include "platform/dialog.h"

namespace DaDor {

namespace {

class StderrDialogs final : public platform::DialogSink {
 public:
  bool show(platform::DialogKind, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "zorbe: [%s] %s\n", title.c_str(), text.c_str());
    return false;
  }
};

}  // namespace

void Dialog_ShowFatal(const std::string& textSjis) { platform::showFatal(textSjis); }

void Dialog_ShowInformation(const std::string& textSjis) { platform::showInformation(textSjis); }

}  // namespace DaDor

namespace DaDor {

void Dialog_SetStderrOnly(bool on) {
  static StderrDialogs stderrDialogs;
  platform::setDialogSink(on ? &stderrDialogs : nullptr);
}

}  // namespace DaDor
