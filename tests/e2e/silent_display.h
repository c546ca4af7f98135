// A display that takes a connection and never answers (as a remote display
// can be slow to): a copy that goes near its display is held there until the
// display goes away. Listens on an abstract socket, so nothing is made in the
// system's folders.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

namespace e2e {

class SilentDisplay {
 public:
  ~SilentDisplay() { Close(); }
  // Takes the first free display number in [first, last).
  bool Open(int first, int last) {
    for (int n = first; n < last; ++n) {
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(name)) continue;
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (s < 0) return false;
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::copy(name.begin(), name.end(), addr.sun_path + 1);  // sun_path[0] = 0: abstract
      const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::bind(s, reinterpret_cast<sockaddr*>(&addr), size) == 0 && ::listen(s, 4) == 0) {
        listener_ = s;
        name_ = ":" + std::to_string(n);
        return true;
      }
      ::close(s);
    }
    return false;
  }
  const std::string& Name() const { return name_; }
  // True once a client has connected (waits up to `ms` for one).
  bool Connected(int ms) {
    if (client_ >= 0) return true;
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, ms) == 1) client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  void Close() {
    for (int* fd : {&client_, &listener_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  int listener_ = -1, client_ = -1;
  std::string name_;
};

}  // namespace e2e
