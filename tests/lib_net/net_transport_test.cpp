/*
 * Runs the network library's connect, send, receive and close calls against real sockets on the
 * loopback address, first plain and then over TLS. A handle from either connect call goes through
 * the same send, receive and close calls. The checks pin down the result codes: 0 for a finished
 * send, a byte count for a receive, 0 when the peer has closed, -1 for a failure and -2 for a
 * time-out. Listener is a bare peer driven by the test itself, while TestServer answers HTTP
 * requests. The TLS tests depend on the trusted certificates being set before they connect.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "lib/net/net.h"
#include "tests/support/http_test_server.h"

namespace {

using net_test::kLoopback;

// A listening socket on 127.0.0.1; connections wait in its backlog until
// accepted.
class Listener {
 public:
  // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
  // back. If a step fails, port_ stays 0, which a test can check before connecting.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLoopback);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  // Resetting fd_ lets a test close early: the destructor then does nothing, where a second close
  // could hit an unrelated descriptor that had been given the same number.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Blocks until a connection is waiting. The returned descriptor belongs to the caller, who has
  // to close it.
  int Accept() { return ::accept(fd_, nullptr, nullptr); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(NetTransportTest, ResolvesDottedAddresses) {
  uint32_t a = 0;
  EXPECT_EQ(DaDor::Net_ResolveIpv4("127.0.0.1", &a), 0);
  // The address is in host byte order, 0x7F000001 here. That is why Listener passes kLoopback
  // through htonl.
  EXPECT_EQ(a, kLoopback);
  EXPECT_EQ(DaDor::Net_ResolveIpv4("", &a), -1);
}

TEST(NetTransportTest, SendsAndReceivesAndSeesTheClose) {
  Listener listener;
  ASSERT_GT(listener.port(), 0);
  // The system completes the connection from the backlog before Accept is called, so a single
  // thread can play both sides.
  const int c = DaDor::Net_Connect(kLoopback, listener.port(), 1000);
  ASSERT_GE(c, 0);
  const int server = listener.Accept();
  ASSERT_GE(server, 0);
  EXPECT_EQ(DaDor::Net_Send(c, "hello", 5, 1000), 0);
  char buf[16] = {};
  ASSERT_EQ(::recv(server, buf, sizeof buf, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  ASSERT_EQ(::send(server, "ok", 2, 0), 2);
  EXPECT_EQ(DaDor::Net_Receive(c, buf, sizeof buf, 1000), 2);
  ::close(server);
  // The peer's orderly close reads as 0, distinct from a time-out (-2) and a failure (-1).
  EXPECT_EQ(DaDor::Net_Receive(c, buf, sizeof buf, 1000), 0);
  DaDor::Net_Close(c);
}

TEST(NetTransportTest, ASilentPeerTimesOutAndARefusedConnectionFails) {
  Listener listener;
  const int c = DaDor::Net_Connect(kLoopback, listener.port(), 1000);
  ASSERT_GE(c, 0);  // waits in the backlog, never answered
  char buf[4];
  EXPECT_EQ(DaDor::Net_Receive(c, buf, sizeof buf, 50), -2);
  DaDor::Net_Close(c);

  const int port = listener.port();
  listener.Close();
  // The port was held by the listener a moment ago, so it is a real port with nobody listening,
  // and the connection is refused at once instead of timing out.
  EXPECT_EQ(DaDor::Net_Connect(kLoopback, port, 1000), -1);
  EXPECT_EQ(DaDor::Net_Connect(kLoopback, 0, 1000), -1);
  // An invalid handle gives -1 and not the -2 of a time-out, even though a limit is passed.
  EXPECT_EQ(DaDor::Net_Receive(-1, buf, sizeof buf, 10), -1);
  EXPECT_EQ(DaDor::Net_Send(-1, buf, 1, 10), -1);
}

// A TLS server on 127.0.0.1 that answers every GET with "secure".
class TlsTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { DaDor::Net_SetTrustedCertificates(net_test::TestAuthorityFile()); }
  // The setting outlives the fixture, so the test authority is taken out again for whatever runs
  // next.
  void TearDown() override { DaDor::Net_SetTrustedCertificates(""); }

  // Sends a GET over a TLS connection and returns what came back.
  static std::string Get(int c, const std::string& path) {
    // "Connection: close" makes the server hang up after its answer, which ends the loop below. On
    // a connection kept open, the last receive would wait out its five seconds.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (DaDor::Net_Send(c, request.data(), request.size(), 5000) != 0) return "<send failed>";
    std::string answer;
    char buf[512];
    for (;;) {
      const long n = DaDor::Net_Receive(c, buf, sizeof buf, 5000);
      // A time-out or failure ends the loop just like a close, so the text may be cut short and
      // callers have to check what it contains.
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
    return answer;
  }
};

TEST_F(TlsTransportTest, ATrustedServerNamedByItsCertificateIsReached) {
  net_test::TestServer server(net_test::Tls::Trusted);
  server.set("/v", {200, "secure"});
  std::string why;
  const int c = DaDor::Net_ConnectSecure("127.0.0.1", kLoopback, server.port(), 5000, &why);
  ASSERT_GT(c, 0) << why;
  const std::string answer = Get(c, "/v");
  DaDor::Net_Close(c);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix. The
  // next check wants the body right after the blank line that ends the headers.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("\r\n\r\nsecure"), std::string::npos) << answer;
  // The certificate names localhost too.
  const int byName = DaDor::Net_ConnectSecure("localhost", kLoopback, server.port(), 5000, &why);
  // The host name is what the certificate is checked against, while the connection goes to the
  // address passed beside it.
  EXPECT_GT(byName, 0) << why;
  DaDor::Net_Close(byName);
}

TEST_F(TlsTransportTest, AServerWhoseCertificateDoesNotVerifyIsRefused) {
  // Each row changes one thing from the connection that succeeds above: the server's certificate,
  // the name asked for or the trusted authority.
  struct Case {
    const char* name;
    net_test::Tls tls;
    const char* host;
    bool trustTestAuthority;
  } cases[] = {
      {"self-signed", net_test::Tls::Untrusted, "127.0.0.1", true},
      {"signed for another host", net_test::Tls::OtherHost, "127.0.0.1", true},
      {"asked for another name", net_test::Tls::Trusted, "update.invalid", true},
      {"authority not trusted", net_test::Tls::Trusted, "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    // Set anew in each round, before connecting, so that a row doesn't inherit the authority of
    // the one before.
    DaDor::Net_SetTrustedCertificates(c.trustTestAuthority ? net_test::TestAuthorityFile()
                                                           : net_test::TlsFile("untrusted.pem"));
    net_test::TestServer server(c.tls);
    server.set("/v", {200, "secure"});
    std::string why;
    EXPECT_EQ(DaDor::Net_ConnectSecure(c.host, kLoopback, server.port(), 5000, &why), -1) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_TRUE(server.requests().empty()) << c.name;
  }
}

TEST_F(TlsTransportTest, APlainServerAndASilentOneFail) {
  // Plain HTTP where TLS is expected: no handshake, no connection (the
  // server may answer the greeting with an error page or wait for more).
  net_test::TestServer plain;
  std::string why;
  // Both -1 and -2 are accepted, depending on whether the server answers within the 300 ms.
  EXPECT_LT(DaDor::Net_ConnectSecure("127.0.0.1", kLoopback, plain.port(), 300, &why), 0);

  // A server that accepts and never answers: the handshake gives up at the
  // limit.
  Listener silent;
  // Nothing calls Accept here. The backlog completes the TCP connection, so the time-out comes
  // from the handshake.
  EXPECT_EQ(DaDor::Net_ConnectSecure("127.0.0.1", kLoopback, silent.port(), 100, &why), -2);

  // A server that stalls after the handshake: the receive times out.
  net_test::TestServer stalling(net_test::Tls::Trusted);
  stalling.set("/v", {200, "", net_test::Reply::Stall});
  // Connecting and sending get a generous 5000 ms, so that the short limit applies to the receive
  // alone.
  const int c = DaDor::Net_ConnectSecure("127.0.0.1", kLoopback, stalling.port(), 5000, &why);
  ASSERT_GT(c, 0) << why;
  const std::string request = "GET /v HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(DaDor::Net_Send(c, request.data(), request.size(), 5000), 0);
  char buf[16];
  EXPECT_EQ(DaDor::Net_Receive(c, buf, sizeof buf, 100), -2);
  DaDor::Net_Close(c);
  EXPECT_EQ(DaDor::Net_Send(c, "x", 1, 10), -1);  // closed handles stay closed
}

}  // namespace
