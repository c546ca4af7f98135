// A message-box sink that records every box, as the bytes a real box would
// be handed (UTF-8), and answers at once; installs itself while alive.
#pragma once
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace zorbe_test {

class RecordingDialogSink final : public platform::DialogSink {
 public:
  struct Box {
    platform::DialogKind kind;
    std::string titleUtf8;  // what the box was handed
    std::string textUtf8;
    // The same converted back to the engine's Shift-JIS, for comparing with
    // engine texts.
    std::string titleSjis;
    std::string textSjis;
  };

  explicit RecordingDialogSink(bool install = true);
  ~RecordingDialogSink() override;
  bool show(platform::DialogKind kind, const std::string& titleUtf8, const std::string& textUtf8) override;

  // What a Yes/No box answers (OK boxes always answer true).
  void setAnswer(bool yes) { answer_ = yes; }
  const std::vector<Box>& boxes() const { return boxes_; }
  void clear() { boxes_.clear(); }

 private:
  std::vector<Box> boxes_;
  bool answer_ = false;
  bool installed_;
};

}  // namespace zorbe_test
