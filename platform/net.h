// TCP connections for the engine's small HTTP client: resolve a host to its
// first IPv4 address, connect with a time limit, send, receive with a time
// limit, close. Nothing here blocks longer than the caller's limit. Tests
// install their own network.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What a receive delivered besides bytes.
inline constexpr long kNetClosed = 0;     // the peer ended the connection
inline constexpr long kNetError = -1;     // the connection failed
inline constexpr long kNetTimedOut = -2;  // nothing arrived within the limit

class Network {
 public:
  virtual ~Network() = default;
  // The host as a dotted IPv4 address, else the first IPv4 address of a
  // name look-up, in host byte order; false when there is none.
  virtual bool resolveIpv4(const std::string& host, uint32_t* address) = 0;
  // A connected socket id (0 or more), or -1 when the connection was refused
  // or did not come about within timeoutMs.
  virtual int connect(uint32_t address, uint16_t port, int timeoutMs) = 0;
  // Sends all bytes; false when the connection failed or stalled for
  // timeoutMs.
  virtual bool sendAll(int socket, const void* data, size_t size, int timeoutMs) = 0;
  // Up to `size` bytes: their count, or kNetClosed, kNetError, kNetTimedOut.
  virtual long receive(int socket, void* out, size_t size, int timeoutMs) = 0;
  virtual void close(int socket) = 0;
};

// The network in use: the real one unless a test installed another.
Network& network();
// Installs `n` (not owned); nullptr restores the real one.
void setNetwork(Network* n);

}  // namespace platform
