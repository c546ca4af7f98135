/*
 * Fetches one small body over plain HTTP or TLS. Request splits the url, resolves the host, opens
 * Stream, sends a GET and reads status and headers; ReadBody then copies the body, by its
 * announced length or chunk by chunk, into Sink, which is Body unless a caller changes it. The
 * stream's buffer turns socket results into iostream state, so a timeout or a closed connection
 * shows up as a stream that is no longer good.
 */
#include "engine/http.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/network.h"
#include "lib/net/net.h"

namespace ist {

void bbuffer::Write(const void* data, uint32_t n) {
  // The sum is taken in size_t so that 32-bit positions do not wrap on a 64-bit build. Writing
  // past the end fills the gap with zeros: 4 bytes at position 10 of an empty buffer give 14
  // bytes.
  const size_t end = static_cast<size_t>(writePos_) + n;
  if (data_.size() < end) data_.resize(end, 0);
  if (n) std::memcpy(data_.data() + writePos_, data, n);
  writePos_ += n;
}

bool bbuffer::Read(void* out, uint32_t n) {
  if (data_.size() < static_cast<size_t>(readPos_) + n) {
    readPos_ = Size();
    return false;
  }
  if (n) std::memcpy(out, data_.data() + readPos_, n);
  readPos_ += n;
  return true;
}

void bbuffer::Clear() {
  data_.clear();
  readPos_ = writePos_ = 0;
}

}  // namespace ist

namespace {
int g_timeoutMs = 5000;
}  // namespace

int NetworkTimeoutMs() { return g_timeoutMs; }
void SetNetworkTimeoutMs(int ms) { g_timeoutMs = ms > 0 ? ms : 5000; }

namespace quomby {

// Start and end of the unread part coincide, so the first read goes to underflow; area_[0] is held
// back for the put-back byte.
socket_streambuf::socket_streambuf() { setg(area_, area_ + 1, area_ + 1); }

socket_streambuf::~socket_streambuf() { Close(); }

bool socket_streambuf::Connect(uint32_t address, int port) {
  Close();
  timedOut_ = false;
  error_.clear();
  setg(area_, area_ + 1, area_ + 1);
  if (address == 0) return false;
  socket_ = DaDor::Net_Connect(address, port, timeoutMs_);
  return socket_ >= 0;
}

bool socket_streambuf::ConnectSecure(const std::string& host, uint32_t address, int port) {
  Close();
  timedOut_ = false;
  error_.clear();
  setg(area_, area_ + 1, area_ + 1);
  if (address == 0) return false;
  socket_ = DaDor::Net_ConnectSecure(host, address, port, timeoutMs_, &error_);
  if (socket_ == -2) timedOut_ = true;
  if (socket_ < 0) socket_ = -1;
  return socket_ >= 0;
}

void socket_streambuf::Close() {
  if (socket_ >= 0) DaDor::Net_Close(socket_);
  socket_ = -1;
}

socket_streambuf::int_type socket_streambuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (socket_ < 0) return traits_type::eof();
  // The last character read stays in front for one byte of put-back.
  if (gptr() > eback()) area_[0] = gptr()[-1];
  const long n = DaDor::Net_Receive(socket_, area_ + 1, kAreaSize - 2, timeoutMs_);
  // Zero, an error and a timeout all become end of stream for the reader; only timedOut_ keeps the
  // difference.
  if (n <= 0) {
    if (n == -2) timedOut_ = true;
    return traits_type::eof();
  }
  setg(area_, area_ + 1, area_ + 1 + n);
  return traits_type::to_int_type(*gptr());
}

// No put area is ever set, so each single character lands here and is sent at once, with nothing
// left to flush. An eof argument carries no character and is answered with success.
socket_streambuf::int_type socket_streambuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (DaDor::Net_Send(socket_, &ch, 1, timeoutMs_) != 0) return traits_type::eof();
  return c;
}

std::streamsize socket_streambuf::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  // All or nothing: a failed send reports 0 characters, on which the stream sets badbit and
  // Request gives up.
  return DaDor::Net_Send(socket_, s, static_cast<size_t>(n), timeoutMs_) == 0 ? n : 0;
}

// buffer_ is not yet built when the base class is, so the base starts without a buffer; attaching
// it here also clears the error state that the null buffer set.
socket_stream::socket_stream() : std::iostream(nullptr) { rdbuf(&buffer_); }

bool socket_stream::Open(uint32_t address, int port, int timeoutMs) {
  buffer_.SetTimeout(timeoutMs);
  // Flags left by an earlier connection would otherwise make reads and writes on the new one fail
  // at once.
  clear();
  if (!buffer_.Connect(address, port)) {
    setstate(std::ios::failbit);
    return false;
  }
  return true;
}

bool socket_stream::OpenSecure(const std::string& host, uint32_t address, int port, int timeoutMs) {
  buffer_.SetTimeout(timeoutMs);
  clear();
  if (!buffer_.ConnectSecure(host, address, port)) {
    setstate(std::ios::failbit);
    return false;
  }
  return true;
}

}  // namespace quomby

namespace {

// The longest status or header line taken, and the most header bytes.
constexpr size_t kMaxLine = 8192;
constexpr size_t kMaxHeaderBytes = 65536;
constexpr uint32_t kBlock = 102400;

// One line up to LF (not kept); false when the stream ended first or the
// line is too long.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '\n') return true;
    if (line.size() >= kMaxLine) return false;
    line += static_cast<char>(c);
  }
}

void ToLowerAscii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// `s` starts with the lower-case `prefix`, in any letter case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  std::string head = s.substr(0, std::strlen(prefix));
  ToLowerAscii(head);
  return head == prefix;
}

// Decimal digits after `prefix` (blanks allowed before them) that fit in 32
// bits; false otherwise.
bool ScanNumberAfter(const std::string& line, const char* prefix, int base, uint32_t& out) {
  const size_t n = std::strlen(prefix);
  if (line.compare(0, n, prefix) != 0) return false;
  size_t i = n;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < line.size(); ++i, ++digits) {
    const char c = line[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Checked after each digit, so v fits in 32 bits before the next multiplication and the 64-bit
    // product cannot overflow. With base 16, "1a3" followed by a CR goes 1, 26, 419 and stops at
    // the CR.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (digits == 0) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

CHTTP::CHTTP() {
  Body.Reserve(128);
  Sink = &Body;
}

CHTTP::~CHTTP() { Stream.Close(); }

std::string CHTTP::Get(const std::string& url) { return Request(url) ? Body.ToString() : std::string(); }

void CHTTP::SplitUrl(const std::string& url) {
  std::string u = url;
  bool known = true;
  if (StartsWithNoCase(u, "http://")) {
    u.erase(0, 7);
    Secure = false;
  } else if (StartsWithNoCase(u, "https://")) {
    u.erase(0, 8);
    Secure = true;
  } else {
    // No scheme is taken as https; any other scheme is not fetched at all.
    Secure = true;
    const size_t scheme = u.find("://");
    known = scheme == std::string::npos || u.find('/') < scheme;
    if (!known) u.erase(0, scheme + 3);
  }
  if (!u.empty() && u.back() == '\n') u.pop_back();
  if (!u.empty() && u.back() == '\r') u.pop_back();
  const size_t slash = u.find('/');
  if (slash == std::string::npos) {
    Host = u;
    Path.assign(1, '/');  // g++ 12 -O2 warns (-Wrestrict) on assigning the literal here
    FileName.clear();
  } else {
    Host = u.substr(0, slash);
    Path = u.substr(slash);
    FileName = u.substr(u.rfind('/') + 1);
  }
  if (!known) Host.clear();
  // Copied before the port is cut off below, because the Host line must carry it: "h:8080/v.txt"
  // gives Host "h", Port 8080, hostField_ "h:8080" and FileName "v.txt".
  hostField_ = Host;
  Port = Secure ? 443 : 80;
  // "host:port": a server on another port than 80.
  const size_t colon = Host.rfind(':');
  if (colon != std::string::npos) {
    uint32_t port = 0;
    const std::string digits = Host.substr(colon + 1);
    if (!digits.empty() && digits.size() <= 5 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        ScanNumberAfter(digits, "", 10, port) && port >= 1 && port <= 65535) {
      Port = static_cast<int>(port);
      Host.erase(colon);
    }
  }
}

// Runs once per chunk in a chunked answer, so ContentLength and Received then describe that chunk
// alone until Request puts the totals in. A length of 250000 is read as 102400, 102400 and 45200
// bytes; a length of 0 succeeds without reading.
bool CHTTP::ReadBody(uint32_t length) {
  ContentLength = length;
  Received = 0;
  std::vector<char> block(std::min(length, kBlock));
  while (Stream.good() && Received < ContentLength) {
    const uint32_t n = std::min(ContentLength - Received, kBlock);
    Stream.read(block.data(), n);
    const auto got = static_cast<uint32_t>(Stream.gcount());
    // A read cut short still passes on the bytes it got; it also sets failbit, which ends the
    // loop.
    Sink->Write(block.data(), got);
    // A false return from the progress screen abandons the transfer, and Request then fails.
    if (ContentLength != 0 &&
        !ShowDownloadProgress("update", static_cast<float>(Received) / static_cast<float>(ContentLength)))
      return false;
    Received += got;
  }
  // A connection that ended or stalled before the announced length is a
  // failed transfer, not a shorter answer.
  return Received == ContentLength;
}

bool CHTTP::Request(const std::string& url) {
  Body.Clear();
  Status = 0;
  ContentLength = 0;
  Received = 0;
  Error.clear();
  SplitUrl(url);

  uint32_t address = 0;
  if (Host.empty() || DaDor::Net_ResolveIpv4(Host, &address) != 0) {
    Error = Host.empty() ? "no host in " + url : "unknown host " + Host;
    return false;
  }
  if (Secure)
    Stream.OpenSecure(Host, address, Port, NetworkTimeoutMs());
  else
    Stream.Open(address, Port, NetworkTimeoutMs());
  if (Stream.fail()) {
    Error = Stream.Buffer().Error().empty() ? "no connection to " + hostField_ : Stream.Buffer().Error();
    return false;
  }

  const std::string request = "GET " + Path + " HTTP/1.1\r\n" + "Accept: */*\r\n" + "Host: " + hostField_ + "\r\n" +
                              "User-Agent: Kestrover 1.0\r\n" + "\r\n";
  Stream.write(request.data(), static_cast<std::streamsize>(request.size()));
  if (!Stream.good()) {
    Stream.Close();
    return false;
  }

  bool lengthFound = false;
  bool headersEnded = false;
  size_t headerBytes = 0;
  std::string line;
  while (Stream.good()) {
    if (!ReadLine(Stream, line)) break;
    headerBytes += line.size() + 1;
    if (headerBytes > kMaxHeaderBytes) break;
    ToLowerAscii(line);
    // ReadLine keeps the CR, so the blank line that ends the headers normally arrives as a lone
    // CR.
    if (line.empty() || line[0] == '\r') {
      headersEnded = true;
      break;
    }
    uint32_t value = 0;
    if (ScanNumberAfter(line, "content-length:", 10, value)) {
      ContentLength = value;
      lengthFound = true;
    } else if (ScanNumberAfter(line, "http/1.1 ", 10, value)) {
      Status = static_cast<int32_t>(value);
    }
  }
  bool complete = false;
  if (headersEnded && Stream.good()) {
    if (lengthFound) {
      complete = ContentLength <= MaxBody && ReadBody(ContentLength);
    } else {
      // No length: the body comes in chunks, each after its size in
      // hexadecimal on a line of its own, up to a chunk of size 0.
      complete = true;
      uint32_t total = 0;
      for (;;) {
        uint32_t size = 0;
        if (!ReadLine(Stream, line) || !ScanNumberAfter(line, "", 16, size)) {
          complete = false;
          break;
        }
        if (size == 0) break;
        // total stays within MaxBody, so this unsigned subtraction cannot wrap, while total + size
        // could. With 1048576 allowed and 1000000 taken, a chunk of 48577 is refused.
        if (size > MaxBody - total || !ReadBody(size)) {
          complete = false;
          break;
        }
        total += size;
        if (!ReadLine(Stream, line)) {  // the CR LF after the chunk
          complete = false;
          break;
        }
      }
      ContentLength = total;
      Received = total;
    }
  }
  Stream.Close();
  // A 404 page received whole still returns false, with Status left for the caller to look at.
  return complete && Status == 200;
}
