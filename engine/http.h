// CHTTP: the engine's minimal HTTP/1.1 client for the version check. One GET
// over a TCP connection (TLS for https addresses and for addresses without a
// scheme; plain only for an address that names http), the status line and
// headers read, the body collected in a growable byte buffer while a
// progress screen pumps the window. Every connect and receive is bounded
// (5 s unless a test sets another limit), and a body shorter than announced
// is a failure.
#pragma once
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace ist {

// A byte stream with separate read and write positions.
class bstream {
 public:
  virtual ~bstream() = default;
  virtual void Write(const void* data, uint32_t n) = 0;
  virtual bool Read(void* out, uint32_t n) = 0;
  virtual void SetWritePos(uint32_t pos) = 0;
  virtual uint32_t GetReadPos() const = 0;
  virtual uint32_t SkipRead(uint32_t n) = 0;
  virtual uint32_t Size() const = 0;
  virtual bool IsReadEnd() const = 0;
  virtual bool IsEnd() const = 0;  // the same as IsReadEnd
};

// A bstream over a byte vector that grows as it is written.
class bbuffer final : public bstream {
 public:
  void Write(const void* data, uint32_t n) override;
  bool Read(void* out, uint32_t n) override;
  void SetWritePos(uint32_t pos) override { writePos_ = pos; }
  uint32_t GetReadPos() const override { return readPos_; }
  uint32_t SkipRead(uint32_t n) override {
    readPos_ += n;
    return n;
  }
  uint32_t Size() const override { return static_cast<uint32_t>(data_.size()); }
  bool IsReadEnd() const override { return readPos_ >= Size(); }
  bool IsEnd() const override { return IsReadEnd(); }

  void Reserve(size_t n) { data_.reserve(n); }
  // Empties the buffer; both positions back to 0.
  void Clear();
  std::string ToString() const { return std::string(data_.begin(), data_.end()); }

 private:
  std::vector<char> data_;
  uint32_t readPos_ = 0;
  uint32_t writePos_ = 0;
};

}  // namespace ist

namespace quomby {

// A stream buffer over one connection of the library's network layer (plain
// TCP or TLS). Reads fill a 1,024-byte area (one byte kept for put-back, up
// to 1,022 per receive); writes go to the connection at once.
class socket_streambuf final : public std::streambuf {
 public:
  socket_streambuf();
  ~socket_streambuf() override;
  socket_streambuf(const socket_streambuf&) = delete;
  socket_streambuf& operator=(const socket_streambuf&) = delete;

  // Closes any previous connection and connects to the IPv4 address (host
  // byte order; 0 is the invalid address) and port.
  bool Connect(uint32_t address, int port);
  // The same over TLS: the server's certificate must be trusted and name
  // `host`; the reason of a refusal is kept (Error).
  bool ConnectSecure(const std::string& host, uint32_t address, int port);
  const std::string& Error() const { return error_; }
  void Close();
  // The limit of each connect, send and receive, in milliseconds.
  void SetTimeout(int ms) { timeoutMs_ = ms; }
  bool TimedOut() const { return timedOut_; }

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  static constexpr int kAreaSize = 1024;
  int socket_ = -1;
  int timeoutMs_ = 5000;
  std::string error_;
  bool timedOut_ = false;
  char area_[kAreaSize];
};

class socket_stream final : public std::iostream {
 public:
  socket_stream();
  bool Open(uint32_t address, int port, int timeoutMs);
  bool OpenSecure(const std::string& host, uint32_t address, int port, int timeoutMs);
  void Close() { buffer_.Close(); }
  socket_streambuf& Buffer() { return buffer_; }

 private:
  socket_streambuf buffer_;
};

}  // namespace quomby

// The limit of every network wait of the engine (HTTP connects and
// receives, downloads), in milliseconds; 5,000 at start. Tests shorten it.
int NetworkTimeoutMs();
void SetNetworkTimeoutMs(int ms);

class CHTTP {
 public:
  CHTTP();
  virtual ~CHTTP();
  CHTTP(const CHTTP&) = delete;
  CHTTP& operator=(const CHTTP&) = delete;

  // The whole body when Request succeeded, else "".
  std::string Get(const std::string& url);
  // Sends the GET and reads the answer: true for status 200 with the whole
  // body received.
  bool Request(const std::string& url);
  // Sets the scheme, host, port, path and file name from the url:
  // "http://" is plain HTTP on port 80, "https://" or no scheme TLS on port
  // 443; another scheme leaves the host empty (nothing is fetched).
  void SplitUrl(const std::string& url);

  int32_t Status = 0;
  uint32_t ContentLength = 0;
  uint32_t Received = 0;
  bool Secure = true;  // TLS
  std::string Host;    // without the port
  int Port = 443;      // 443 or 80 by the scheme, unless the url names one ("host:port")
  std::string Path;
  std::string FileName;
  std::string Unused;
  ist::bbuffer Body;
  // The longest body taken (a version number or a checksum is a few
  // bytes); a longer answer is refused before it is read.
  uint32_t MaxBody = 1u << 20;
  ist::bstream* Sink = nullptr;
  quomby::socket_stream Stream;
  // Why the last Request failed before any answer ("" when it did not).
  std::string Error;

 private:
  bool ReadBody(uint32_t length);
  std::string hostField_;  // the Host line: host, and ":port" when one was named
};
