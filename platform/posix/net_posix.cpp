// TCP over POSIX sockets. Connects are made non-blocking and waited for
// with poll, so a host that never answers costs the caller's time limit and
// no more; receives and sends wait with poll the same way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/net.h"

namespace platform {
namespace {

// Waits for `events` on the socket; > 0 ready, 0 timed out, < 0 failed.
int waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // poll takes a negative timeout as "wait for ever"; here it becomes 0, a single look without
    // waiting.
    const int rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

class PosixNetwork final : public Network {
 public:
  bool resolveIpv4(const std::string& host, uint32_t* address) override {
    if (host.empty()) return false;
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1) {
      *address = ntohl(a.s_addr);
      return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    bool found = false;
    for (addrinfo* i = list; i; i = i->ai_next) {
      if (i->ai_family == AF_INET && i->ai_addr) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ai_addr);
        *address = ntohl(sin->sin_addr.s_addr);
        found = true;
        break;
      }
    }
    ::freeaddrinfo(list);
    return found;
  }

  // Returns a descriptor the caller must hand to close(), or -1. It stays non-blocking, which
  // sendAll() and receive() rely on for their time limits.
  int connect(uint32_t address, uint16_t port, int timeoutMs) override {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(address);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin);
    if (rc != 0 && errno == EINPROGRESS) {
      if (waitFor(fd, POLLOUT, timeoutMs) > 0) {
        // A refused connect also makes the socket writable, so only SO_ERROR tells success from
        // failure.
        int error = 0;
        socklen_t len = sizeof error;
        rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0 ? 0 : -1;
      } else {
        rc = -1;
      }
    }
    if (rc != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // The time limit applies to each wait, not to the whole call. After false, part of the data may
  // already have been sent.
  bool sendAll(int socket, const void* data, size_t size, int timeoutMs) override {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      // MSG_NOSIGNAL makes a connection closed by the peer fail with EPIPE instead of raising
      // SIGPIPE, which by default ends the process.
      const ssize_t n = ::send(socket, p, size, MSG_NOSIGNAL);
      if (n > 0) {
        p += n;
        size -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket, POLLOUT, timeoutMs) > 0) continue;
      return false;
    }
    return true;
  }

  long receive(int socket, void* out, size_t size, int timeoutMs) override {
    // A zero-byte recv can return 0, which would be mistaken below for the peer closing.
    if (size == 0) return kNetError;
    for (;;) {
      const ssize_t n = ::recv(socket, out, size, 0);
      if (n > 0) return static_cast<long>(n);
      if (n == 0) return kNetClosed;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return kNetError;
      // Readiness includes errors and hang-ups; the next recv sorts those out.
      const int ready = waitFor(socket, POLLIN, timeoutMs);
      if (ready == 0) return kNetTimedOut;
      if (ready < 0) return kNetError;
    }
  }

  void close(int socket) override {
    if (socket >= 0) ::close(socket);
  }
};

PosixNetwork g_posixNetwork;
std::atomic<Network*> g_network{nullptr};

}  // namespace

Network& network() {
  Network* n = g_network.load(std::memory_order_acquire);
  return n ? *n : static_cast<Network&>(g_posixNetwork);
}

// The pointer is not owned, so the object must outlive its use; null brings back the POSIX one.
// Release pairs with the acquire in network(), so a reader sees the object fully built.
void setNetwork(Network* n) { g_network.store(n, std::memory_order_release); }

}  // namespace platform
