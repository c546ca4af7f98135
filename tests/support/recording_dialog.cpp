/*
 * Each box shown is stored with Shift-JIS copies converted on arrival, and only a Yes/No box
 * returns the preset answer.
 */
#include "tests/support/recording_dialog.h"

#include "platform/text.h"

namespace zorbe_test {

RecordingDialogSink::RecordingDialogSink(bool install) : installed_(install) {
  if (install) platform::setDialogSink(this);
}

// A sink built with install false leaves the platform's registration alone.
RecordingDialogSink::~RecordingDialogSink() {
  if (installed_) platform::setDialogSink(nullptr);
}

bool RecordingDialogSink::show(platform::DialogKind kind, const std::string& titleUtf8, const std::string& textUtf8) {
  boxes_.push_back({kind, titleUtf8, textUtf8, platform::utf8ToSjis(titleUtf8), platform::utf8ToSjis(textUtf8)});
  return kind == platform::DialogKind::YesNo ? answer_ : true;
}

}  // namespace zorbe_test
