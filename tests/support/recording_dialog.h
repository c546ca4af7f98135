// A message-box sink that records every box and answers at once; installs
// itself while alive.
#pragma once
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace zorbe_test {

class RecordingDialogSink final : public platform::DialogSink {
 public:
  struct Box {
    platform::DialogKind kind;
    std::string titleSjis;
    std::string textSjis;
  };

  explicit RecordingDialogSink(bool install = true);
  ~RecordingDialogSink() override;
  bool show(platform::DialogKind kind, const std::string& titleSjis, const std::string& textSjis) override;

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
