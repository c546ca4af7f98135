// A full disk, as far as a write can tell: while a FileSizeLimit lives, the
// process may not make a file larger than `bytes` (a write past it fails
// with EFBIG; the signal that would end the process is ignored). The old
// limit and signal handling come back when it goes.
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace zorbe_test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    on_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (!on_) std::signal(SIGXFSZ, oldHandler_);
  }
  ~FileSizeLimit() {
    if (!on_) return;
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be set (the test cannot go on).
  bool on() const { return on_; }

 private:
  struct rlimit old_ {};
  void (*oldHandler_)(int) = SIG_DFL;
  bool on_ = false;
};

}  // namespace zorbe_test
