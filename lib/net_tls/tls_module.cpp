// The TLS module (zorbe-tls.so): TLS connections on Poco's NetSSL over
// OpenSSL and the downloads' GETs on Poco's HTTP client, behind the plain
// calls of lib/net/tls_module_calls.h. Nothing thrown leaves a call.
#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetSSL.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "lib/net/tls_module_calls.h"

namespace {

struct TlsState {
  std::mutex mutex;
  bool sslUp = false;
  std::string trustedFile;
  Poco::Net::Context::Ptr context;
};

TlsState& State() {
  static TlsState* state = new TlsState;  // outlives every static user
  return *state;
}

void Tell(const std::string& text, char* why, size_t whySize) {
  if (!why || whySize == 0) return;
  const size_t n = std::min(text.size(), whySize - 1);
  std::memcpy(why, text.data(), n);
  why[n] = 0;
}

Poco::Timespan Limit(int timeoutMs) {
  return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(timeoutMs > 0 ? timeoutMs : 1) * 1000);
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

// The one client context every connection and download uses, made with the
// first one after the trust changed.
Poco::Net::Context::Ptr ClientContext() {
  TlsState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.context) {
    if (!s.sslUp) {
      Poco::Net::initializeSSL();
      s.sslUp = true;
    }
    s.context = MakeContext(s.trustedFile);
    // A certificate that fails verification is refused outright; without a
    // handler Poco would look for an application configuration to ask.
    Poco::Net::SSLManager::instance().initializeClient(nullptr, new Poco::Net::RejectCertificateHandler(false),
                                                       s.context);
  }
  return s.context;
}

void SetTrusted(const char* pemFile) {
  TlsState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.trustedFile = pemFile ? pemFile : "";
  s.context = nullptr;  // made anew with the next connection
}

void* Connect(const char* host, const char* dotted, int port, int timeoutMs, int* status, char* why, size_t whySize) {
  int ignored = 0;
  if (!status) status = &ignored;
  *status = -1;
  try {
    const Poco::Net::Context::Ptr context = ClientContext();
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
    *status = 0;
    return socket.release();
  } catch (const Poco::TimeoutException& e) {
    *status = -2;
    Tell(e.displayText(), why, whySize);
  } catch (const Poco::Exception& e) {
    Tell(e.displayText(), why, whySize);
  } catch (const std::exception& e) {
    Tell(e.what(), why, whySize);
  }
  return nullptr;
}

int Send(void* connection, const void* data, size_t size, int timeoutMs) {
  auto* socket = static_cast<Poco::Net::SecureStreamSocket*>(connection);
  if (!socket) return -1;
  try {
    socket->setSendTimeout(Limit(timeoutMs));
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      const int chunk = size > (1u << 20) ? (1 << 20) : static_cast<int>(size);
      const int n = socket->sendBytes(p, chunk);
      if (n <= 0) return -1;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return 0;
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {}
  return -1;
}

long Receive(void* connection, void* out, size_t size, int timeoutMs) {
  auto* socket = static_cast<Poco::Net::SecureStreamSocket*>(connection);
  if (!socket || size == 0) return -1;
  try {
    socket->setReceiveTimeout(Limit(timeoutMs));
    const int n = socket->receiveBytes(out, size > INT_MAX ? INT_MAX : static_cast<int>(size));
    return n >= 0 ? n : -1;
  } catch (const Poco::TimeoutException&) {
    return -2;
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {}
  return -1;
}

void Close(void* connection) {
  auto* socket = static_cast<Poco::Net::SecureStreamSocket*>(connection);
  if (!socket) return;
  try {
    socket->close();
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {}
  delete socket;
}

// One GET: the session its body is read from.
struct Get {
  std::unique_ptr<Poco::Net::HTTPClientSession> session;
  std::istream* body = nullptr;  // the session's
};

void* OpenGet(const char* url, int timeoutMs, const char* userAgent, char* why, size_t whySize) {
  try {
    const Poco::URI uri(url ? url : "");
    auto get = std::make_unique<Get>();
    if (uri.getScheme() == "https")
      get->session = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(), ClientContext());
    else if (uri.getScheme() == "http")
      get->session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
    else
      throw Poco::UnknownURISchemeException(uri.toString());
    const Poco::Timespan limit = Limit(timeoutMs);
    get->session->setTimeout(limit, limit, limit);
    std::string path = uri.getPathAndQuery();
    if (path.empty()) path.assign(1, '/');  // g++ 12 -O2 warns (-Wrestrict) on assigning the literal here
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    if (userAgent && *userAgent) request.set("User-Agent", userAgent);
    get->session->sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = get->session->receiveResponse(response);
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
      throw Poco::Net::HTTPException(response.getReason(), uri.toString());
    get->body = &body;
    return get.release();
  } catch (const Poco::Exception& e) {
    Tell(e.displayText(), why, whySize);
  } catch (const std::exception& e) {
    Tell(e.what(), why, whySize);
  }
  return nullptr;
}

long ReadGet(void* handle, void* out, size_t size) {
  auto* get = static_cast<Get*>(handle);
  if (!get || !get->body || size == 0) return -1;
  try {
    std::istream& in = *get->body;
    if (in.bad()) return -1;
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(std::min<size_t>(size, INT_MAX)));
    const std::streamsize got = in.gcount();
    // A transfer cut by an error leaves the stream bad, not merely at its end.
    if (in.bad()) return -1;
    return static_cast<long>(got);
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {}
  return -1;
}

void CloseGet(void* handle) {
  auto* get = static_cast<Get*>(handle);
  if (!get) return;
  try {
    delete get;
  } catch (...) {}
}

void End() {
  TlsState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.context = nullptr;
  if (s.sslUp) {
    try {
      Poco::Net::uninitializeSSL();
    } catch (...) {}
    s.sslUp = false;
  }
}

const TlsModuleCalls kCalls = {
    kTlsModuleVersion, &SetTrusted, &Connect, &Send, &Receive, &Close, &OpenGet, &ReadGet, &CloseGet, &End,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TlsModuleCalls* zorbe_tls_module_calls() { return &kCalls; }
