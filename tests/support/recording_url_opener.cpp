/*
 * Each link is stored in call order and answered with the preset result.
 */
#include "tests/support/recording_url_opener.h"

namespace zorbe_test {

RecordingUrlOpener::RecordingUrlOpener(bool install) : installed_(install) {
  if (install) platform::setUrlOpener(this);
}

// Clears the platform's opener only if this object registered itself.
RecordingUrlOpener::~RecordingUrlOpener() {
  if (installed_) platform::setUrlOpener(nullptr);
}

bool RecordingUrlOpener::open(const std::string& url) {
  urls_.push_back(url);
  return result_;
}

}  // namespace zorbe_test
