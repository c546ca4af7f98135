#include "tests/support/recording_dialog.h"

namespace zorbe_test {

RecordingDialogSink::RecordingDialogSink(bool install) : installed_(install) {
  if (install) platform::setDialogSink(this);
}

RecordingDialogSink::~RecordingDialogSink() {
  if (installed_) platform::setDialogSink(nullptr);
}

bool RecordingDialogSink::show(platform::DialogKind kind, const std::string& titleSjis, const std::string& textSjis) {
  boxes_.push_back({kind, titleSjis, textSjis});
  return kind == platform::DialogKind::YesNo ? answer_ : true;
}

}  // namespace zorbe_test
