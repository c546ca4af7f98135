// The connection table: plain connections run on the platform's sockets,
// TLS ones in the TLS module (lib/net/tls_module_calls.h), which is loaded
// with the first TLS connection or GET. The table and the module's loading
// are the network's state; the network counts as started once the first
// connection was made, and its end closes whatever is still open and lets
// the TLS library go.
#include "lib/net/net.h"

#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "lib/base/library.h"
#include "lib/net/network_module.h"
#include "lib/net/tls_module_calls.h"
#include "platform/net.h"
#include "platform/program_module.h"

namespace DaDor {

namespace {

struct Connection {
  int plain = -1;       // the platform's socket
  void* tls = nullptr;  // the TLS module's connection
};

struct NetState {
  std::mutex mutex;
  std::map<int, Connection> connections;
  int nextHandle = 1;  // handles are never reused
  bool started = false;
  bool tlsUsed = false;  // the module holds TLS state to let go
  std::string trustedFile;
};

NetState& State() {
  static NetState* state = new NetState;  // outlives every static user
  return *state;
}

// The TLS module, loaded once; the loading is not tried again after it
// failed (until a test names another file).
struct TlsModule {
  std::mutex mutex;
  std::string onlyFile;
  bool tried = false;
  std::atomic<const TlsModuleCalls*> calls{nullptr};
  std::string why;
};

TlsModule& Module() {
  static TlsModule* module = new TlsModule;  // never unloaded
  return *module;
}

// The module's calls with the trust the network was given, or null with
// the reason in `why`.
const TlsModuleCalls* TlsCalls(std::string* why) {
  TlsModule& m = Module();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.tried) {
    m.tried = true;
    std::string said;
    void* module = platform::loadProgramModule(kTlsModuleFile, m.onlyFile, &said);
    auto entry = reinterpret_cast<const TlsModuleCalls* (*)()>(platform::programModuleEntry(module, kTlsModuleEntry));
    const TlsModuleCalls* calls = entry ? entry() : nullptr;
    if (!module)
      m.why = "TLS support is not installed (" + said + ")";
    else if (!calls || calls->version != kTlsModuleVersion)
      m.why = std::string("TLS support does not fit this program (") + kTlsModuleFile + ")";
    else {
      // The trust is handed over and the module published under the
      // table's lock, so that a trust set meanwhile is not lost.
      NetState& s = State();
      std::lock_guard<std::mutex> stateLock(s.mutex);
      calls->setTrusted(s.trustedFile.c_str());
      m.calls = calls;
    }
  }
  const TlsModuleCalls* calls = m.calls;
  if (!calls && why) *why = m.why;
  return calls;
}

// The program has gone on line through TLS (a GET also starts the network).
void MarkTlsUsed(bool starts) {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.tlsUsed = true;
  if (starts) s.started = true;
}

int AddConnection(const Connection& c) {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.started = true;
  const int handle = s.nextHandle++;
  if (s.nextHandle == INT_MAX) s.nextHandle = 1;
  s.connections.emplace(handle, c);
  return handle;
}

// Runs `f` on the connection while the table is locked; false when there
// is no such connection.
template <class F>
bool WithConnection(int handle, F&& f) {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.connections.find(handle);
  if (it == s.connections.end()) return false;
  f(it->second);
  return true;
}

// A TLS connection exists only once the module is loaded.
const TlsModuleCalls* LoadedCalls() { return Module().calls; }

void CloseConnection(Connection& c) {
  if (c.tls) {
    if (const TlsModuleCalls* calls = LoadedCalls()) calls->close(c.tls);
    c.tls = nullptr;
  }
  if (c.plain >= 0) platform::network().close(c.plain);
  c.plain = -1;
}

// A GET's body as a stream: a transfer that failed leaves it bad.
class GetBody final : public std::streambuf {
 public:
  GetBody(const TlsModuleCalls* calls, void* get) : calls_(calls), get_(get) {}
  ~GetBody() override { calls_->closeGet(get_); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const long n = calls_->readGet(get_, area_, sizeof area_);
    if (n < 0) throw std::runtime_error("the transfer failed");  // the stream turns bad
    if (n == 0) return traits_type::eof();
    setg(area_, area_, area_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  const TlsModuleCalls* calls_;
  void* get_;
  char area_[8192];
};

class GetStream final : public std::istream {
 public:
  explicit GetStream(std::unique_ptr<GetBody> body) : std::istream(body.get()), body_(std::move(body)) {}
  ~GetStream() override { rdbuf(nullptr); }

 private:
  std::unique_ptr<GetBody> body_;
};

}  // namespace

void Net_SetTlsModuleFile(const std::string& file) {
  TlsModule& m = Module();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.calls) return;  // a module once loaded stays
  m.onlyFile = file;
  m.tried = false;
  m.why.clear();
}

bool Net_TlsModuleLoaded() {
  TlsModule& m = Module();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.calls != nullptr;
}

void Net_SetTrustedCertificates(const std::string& pemFileNative) {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.trustedFile = pemFileNative;
  // A module not loaded yet takes the trust when it is.
  if (const TlsModuleCalls* calls = LoadedCalls()) calls->setTrusted(pemFileNative.c_str());
}

std::unique_ptr<std::istream> Net_OpenGet(const std::string& url, int timeoutMs, const std::string& userAgent,
                                          std::string* why) {
  const TlsModuleCalls* calls = TlsCalls(why);
  if (!calls) return nullptr;
  MarkTlsUsed(true);
  char said[512] = {};
  void* get = calls->openGet(url.c_str(), timeoutMs, userAgent.c_str(), said, sizeof said);
  if (!get) {
    if (why) *why = said;
    return nullptr;
  }
  return std::make_unique<GetStream>(std::make_unique<GetBody>(calls, get));
}

int Net_ResolveIpv4(const std::string& host, uint32_t* address) {
  uint32_t a = 0;
  if (!platform::network().resolveIpv4(host, &a)) return -1;
  if (address) *address = a;
  return 0;
}

int Net_Connect(uint32_t address, int port, int timeoutMs) {
  if (port <= 0 || port > 65535) return -1;
  const int socket = platform::network().connect(address, static_cast<uint16_t>(port), timeoutMs);
  if (socket < 0) return -1;
  Connection c;
  c.plain = socket;
  return AddConnection(c);
}

int Net_ConnectSecure(const std::string& host, uint32_t address, int port, int timeoutMs, std::string* why) {
  if (port <= 0 || port > 65535 || address == 0 || host.empty()) {
    if (why) *why = "no address";
    return -1;
  }
  const TlsModuleCalls* calls = TlsCalls(why);
  if (!calls) return -1;
  MarkTlsUsed(false);
  const std::string dotted = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
                             std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
  char said[512] = {};
  int status = -1;
  void* tls = calls->connect(host.c_str(), dotted.c_str(), port, timeoutMs, &status, said, sizeof said);
  if (!tls) {
    if (why) *why = said;
    return status == -2 ? -2 : -1;
  }
  Connection c;
  c.tls = tls;
  return AddConnection(c);
}

int Net_Send(int connection, const void* data, size_t size, int timeoutMs) {
  int result = -1;
  WithConnection(connection, [&](Connection& c) {
    if (c.plain >= 0) {
      result = platform::network().sendAll(c.plain, data, size, timeoutMs) ? 0 : -1;
      return;
    }
    if (c.tls) result = LoadedCalls()->send(c.tls, data, size, timeoutMs);
  });
  return result;
}

long Net_Receive(int connection, void* out, size_t size, int timeoutMs) {
  if (size == 0) return -1;
  long result = -1;
  WithConnection(connection, [&](Connection& c) {
    if (c.plain >= 0) {
      result = platform::network().receive(c.plain, out, size, timeoutMs);
      return;
    }
    if (c.tls) result = LoadedCalls()->receive(c.tls, out, size, timeoutMs);
  });
  return result;
}

void Net_Close(int connection) {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.connections.find(connection);
  if (it == s.connections.end()) return;
  CloseConnection(it->second);
  s.connections.erase(it);
}

int Network_Process() {
  // Connections are made, used and closed by their callers within one
  // blocking call; nothing waits to be looked after between frames.
  return 0;
}

int Network_Terminate() {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.started) return 0;
  for (auto& entry : s.connections) CloseConnection(entry.second);
  s.connections.clear();
  if (s.tlsUsed) {
    if (const TlsModuleCalls* calls = LoadedCalls()) calls->end();
    s.tlsUsed = false;
  }
  s.started = false;
  return 0;
}

int Network_OnSocketMessage(int socket, int event) {
  (void)socket;
  (void)event;
  return 0;
}

int Network_IsStarted() {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.started ? 1 : 0;
}

int Network_OpenConnectionCount() {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.connections.size());
}

namespace {

int NetworkStartup() { return 0; }
int NetworkShutdown() { return Network_Terminate(); }
int NetworkHousekeeping() { return Network_Process(); }

const LibraryModule kModule = {
    "network", kStageSound, -1, kEndNetwork, &NetworkStartup, &NetworkShutdown, &NetworkHousekeeping, nullptr, nullptr,
};

}  // namespace

int Network_RegisterModule() {
  if (Library_IsModuleUp("network")) return 0;
  if (Library_RegisterModule(&kModule) != 0) return Library_IsStarted() || Library_IsStarting() ? -1 : 0;
  return 0;
}

}  // namespace DaDor
