// A small HTTP or HTTPS server on 127.0.0.1 (Poco's HTTPServer on a free
// port, over a SecureServerSocket for HTTPS) for the network tests. Each
// path answers from a table: a status and a body, sent whole, cut short (the
// connection closes after half the announced length), chunked, or never
// (the handler stalls until the server stops). Every request is recorded.
//
// An HTTPS server shows one of the test certificates of tests/support/tls
// (made by its make-certs): one that the test authority signed for
// 127.0.0.1 and localhost, one it signed for another host name, or a
// self-signed one nobody trusts. Clients trust the test authority through
// TestAuthorityFile().
#pragma once
#include <Poco/Event.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetSSL.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/ThreadPool.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/net/net.h"

namespace net_test {

enum class Reply { Whole, CutShort, Chunked, Stall };

struct Route {
  int status = 200;
  std::string body;
  Reply reply = Reply::Whole;
};

struct SeenRequest {
  std::string method, uri, host, userAgent;
};

// The certificate an HTTPS server shows.
enum class Tls {
  None,       // plain HTTP
  Trusted,    // signed by the test authority for 127.0.0.1 and localhost
  OtherHost,  // signed by the test authority for update.invalid
  Untrusted,  // self-signed for 127.0.0.1
};

inline std::string TlsFile(const std::string& name) {
  return std::string(ZORBE_SOURCE_DIR) + "/tests/support/tls/" + name;
}
// The test authority's certificate (PEM), for the client's trusted store.
inline std::string TestAuthorityFile() { return TlsFile("ca.pem"); }

class TestServer {
 public:
  explicit TestServer(Tls tls = Tls::None) : tls_(tls), socket_(MakeSocket(tls)) {
    // The program's side of a TLS connection or a GET loads the TLS module:
    // the build's own, not one looked for beside the test program.
    DaDor::Net_SetTlsModuleFile(ZORBE_TLS_MODULE_FILE);
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(4);
    params->setKeepAlive(false);
    server_ = std::make_unique<Poco::Net::HTTPServer>(new Factory(*this), threads_, socket_, params);
    server_->start();
  }
  ~TestServer() {
    release_.set();
    server_->stopAll(true);
    server_.reset();
    threads_.joinAll();
    if (tls_ != Tls::None) Poco::Net::uninitializeSSL();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return socket_.address().port(); }
  std::string url(const std::string& path) const {
    return std::string(tls_ == Tls::None ? "http" : "https") + "://127.0.0.1:" + std::to_string(port()) + path;
  }

  void set(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(route);
  }
  void remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.erase(path);
  }
  std::vector<SeenRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::vector<std::string> uris() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.uri);
    return out;
  }
  void clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 private:
  class Handler final : public Poco::Net::HTTPRequestHandler {
   public:
    explicit Handler(TestServer& server) : server_(server) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
      Route route;
      bool found = false;
      {
        std::lock_guard<std::mutex> lock(server_.mutex_);
        server_.seen_.push_back(
            {request.getMethod(), request.getURI(), request.get("Host", ""), request.get("User-Agent", "")});
        auto it = server_.routes_.find(request.getURI());
        if (it != server_.routes_.end()) {
          route = it->second;
          found = true;
        }
      }
      if (!found) {
        response.setStatus(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
        const std::string page = "<html><body>404 Not Found</body></html>";
        response.setContentLength(static_cast<std::streamsize>(page.size()));
        response.send() << page;
        return;
      }
      if (route.reply == Reply::Stall) {
        server_.release_.tryWait(20000);
        return;
      }
      response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(route.status));
      response.setKeepAlive(false);
      if (route.reply == Reply::Chunked) {
        response.setChunkedTransferEncoding(true);
        std::ostream& out = response.send();
        const size_t half = route.body.size() / 2;
        out << route.body.substr(0, half);
        out.flush();
        out << route.body.substr(half);
        return;
      }
      response.setContentLength(static_cast<std::streamsize>(route.body.size()));
      // Cut short: the connection closes after half the announced body.
      if (route.reply == Reply::CutShort)
        response.send() << route.body.substr(0, route.body.size() / 2);
      else
        response.send() << route.body;
    }

   private:
    TestServer& server_;
  };

  class Factory final : public Poco::Net::HTTPRequestHandlerFactory {
   public:
    explicit Factory(TestServer& server) : server_(server) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
      return new Handler(server_);
    }

   private:
    TestServer& server_;
  };

  static Poco::Net::ServerSocket MakeSocket(Tls tls) {
    const Poco::Net::SocketAddress local("127.0.0.1", 0);
    if (tls == Tls::None) return Poco::Net::ServerSocket(local);
    Poco::Net::initializeSSL();
    const std::string name = tls == Tls::Trusted ? "server" : tls == Tls::OtherHost ? "other_host" : "untrusted";
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, TlsFile(name + ".key"), TlsFile(name + ".pem"), "",
                               Poco::Net::Context::VERIFY_NONE);
    return Poco::Net::SecureServerSocket(local, 64, context);
  }

  Tls tls_;
  Poco::Net::ServerSocket socket_;
  // The server's own threads, ended with it: OpenSSL's per-thread state of
  // a thread that outlived the test would be let go only after OpenSSL's
  // own end at exit, too late (the leak check counts it lost).
  Poco::ThreadPool threads_{1, 8};
  std::unique_ptr<Poco::Net::HTTPServer> server_;
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<SeenRequest> seen_;
  Poco::Event release_{false};
};

// 127.0.0.1 as the library's IPv4 address number.
inline constexpr uint32_t kLoopback = 0x7F000001u;

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort() {
  Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
  const int port = s.address().port();
  s.close();
  return port;
}

}  // namespace net_test
