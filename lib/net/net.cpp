// The connection table: plain connections run on the platform's sockets,
// TLS ones on Poco's NetSSL over OpenSSL. The table, the TLS settings and
// OpenSSL's set-up are the network module's state; the module counts as
// started once the first connection was made, and its end closes whatever
// is still open and lets OpenSSL go.
#include "lib/net/net.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetSSL.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/base/library.h"
#include "lib/net/network_module.h"
#include "lib/net/tls.h"
#include "platform/net.h"

namespace DaDor {

namespace {

struct Connection {
  int plain = -1;  // the platform's socket
  std::unique_ptr<Poco::Net::SecureStreamSocket> tls;
};

struct NetState {
  std::mutex mutex;
  std::map<int, Connection> connections;
  int nextHandle = 1;  // handles are never reused
  bool started = false;
  bool sslUp = false;
  std::string trustedFile;
  Poco::Net::Context::Ptr context;
};

NetState& State() {
  static NetState* state = new NetState;  // outlives every static user
  return *state;
}

Poco::Timespan Limit(int timeoutMs) {
  return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(timeoutMs > 0 ? timeoutMs : 1) * 1000);
}

int AddConnection(Connection c) {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.started = true;
  const int handle = s.nextHandle++;
  if (s.nextHandle == INT_MAX) s.nextHandle = 1;
  s.connections.emplace(handle, std::move(c));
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

void CloseConnection(Connection& c) {
  if (c.tls) {
    try {
      c.tls->close();
    } catch (const Poco::Exception&) {}
    c.tls.reset();
  }
  if (c.plain >= 0) platform::network().close(c.plain);
  c.plain = -1;
}

// The TLS client settings: the peer must present a certificate that chains
// to a trusted authority and names the host (also for local addresses,
// which the relaxed mode would let through), TLS 1.2 or newer.
Poco::Net::Context::Ptr MakeContext(const std::string& trustedFile) {
  Poco::Net::Context::Params params;
  params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
  params.loadDefaultCAs = trustedFile.empty();
  params.caLocation = trustedFile;
  params.cipherList = "HIGH:!aNULL:!eNULL:!MD5:!RC4:!3DES";
  Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
  context->requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
  context->enableExtendedCertificateVerification(true);
  return context;
}

}  // namespace

Poco::Net::Context::Ptr Net_TlsClientContext() {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.context) {
    if (!s.sslUp) {
      Poco::Net::initializeSSL();
      s.sslUp = true;
    }
    s.started = true;
    s.context = MakeContext(s.trustedFile);
    // A certificate that fails verification is refused outright; without a
    // handler Poco would look for an application configuration to ask.
    Poco::Net::SSLManager::instance().initializeClient(nullptr, new Poco::Net::RejectCertificateHandler(false),
                                                       s.context);
  }
  return s.context;
}

void Net_SetTrustedCertificates(const std::string& pemFileNative) {
  NetState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.trustedFile = pemFileNative;
  s.context = nullptr;  // made anew with the next connection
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
  return AddConnection(std::move(c));
}

int Net_ConnectSecure(const std::string& host, uint32_t address, int port, int timeoutMs, std::string* why) {
  if (port <= 0 || port > 65535 || address == 0 || host.empty()) {
    if (why) *why = "no address";
    return -1;
  }
  try {
    const Poco::Net::Context::Ptr context = Net_TlsClientContext();
    const std::string dotted = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
                               std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
    const Poco::Net::SocketAddress to(Poco::Net::IPAddress(dotted), static_cast<Poco::UInt16>(port));
    auto socket = std::make_unique<Poco::Net::SecureStreamSocket>(context);
    socket->setPeerHostName(host);
    // Connects, then shakes hands and checks the certificate and its name,
    // each step within the limit; any failure throws. (The connect alone
    // may return with the handshake still waiting for the server.)
    socket->connect(to, Limit(timeoutMs));
    socket->setReceiveTimeout(Limit(timeoutMs));
    socket->setSendTimeout(Limit(timeoutMs));
    if (socket->completeHandshake() <= 0) throw Poco::Net::SSLException("the TLS handshake did not finish");
    if (!socket->havePeerCertificate()) throw Poco::Net::SSLException("the server showed no certificate");
    socket->verifyPeerCertificate();
    Connection c;
    c.tls = std::move(socket);
    return AddConnection(std::move(c));
  } catch (const Poco::TimeoutException& e) {
    if (why) *why = e.displayText();
    return -2;
  } catch (const Poco::Exception& e) {
    if (why) *why = e.displayText();
  } catch (const std::exception& e) {
    if (why) *why = e.what();
  }
  return -1;
}

int Net_Send(int connection, const void* data, size_t size, int timeoutMs) {
  int result = -1;
  WithConnection(connection, [&](Connection& c) {
    if (c.plain >= 0) {
      result = platform::network().sendAll(c.plain, data, size, timeoutMs) ? 0 : -1;
      return;
    }
    if (!c.tls) return;
    try {
      c.tls->setSendTimeout(Limit(timeoutMs));
      const auto* p = static_cast<const char*>(data);
      while (size > 0) {
        const int chunk = size > (1u << 20) ? (1 << 20) : static_cast<int>(size);
        const int n = c.tls->sendBytes(p, chunk);
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
      }
      result = 0;
    } catch (const Poco::Exception&) {}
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
    if (!c.tls) return;
    try {
      c.tls->setReceiveTimeout(Limit(timeoutMs));
      const int n = c.tls->receiveBytes(out, size > INT_MAX ? INT_MAX : static_cast<int>(size));
      result = n >= 0 ? n : -1;
    } catch (const Poco::TimeoutException&) {
      result = -2;
    } catch (const Poco::Exception&) {
      result = -1;
    }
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
  s.context = nullptr;
  if (s.sslUp) {
    Poco::Net::uninitializeSSL();
    s.sslUp = false;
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
