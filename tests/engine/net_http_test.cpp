#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/http.h"
#include "engine/network.h"
#include "lib/net/net.h"
#include "tests/engine/net_environment.h"

namespace {

using net_test::Reply;
using net_test::Route;

// Every case runs over plain HTTP and over HTTPS (a server the test
// authority vouches for).
class HttpTest : public ::testing::TestWithParam<net_test::Tls> {
 protected:
  std::string Scheme() const { return GetParam() == net_test::Tls::None ? "http://" : "https://"; }
  net_test::Environment env_;
  net_test::TestServer server_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Transports, HttpTest, ::testing::Values(net_test::Tls::None, net_test::Tls::Trusted),
                         [](const auto& info) { return info.param == net_test::Tls::None ? "Plain" : "Tls"; });

TEST(ByteBufferTest, GrowsOnWriteAndStopsReadsAtTheEnd) {
  ist::bbuffer b;
  b.Write("abc", 3);
  b.SetWritePos(5);
  b.Write("z", 1);
  EXPECT_EQ(b.Size(), 6u);
  EXPECT_EQ(b.ToString(), std::string("abc\0\0z", 6));
  char out[4] = {};
  EXPECT_TRUE(b.Read(out, 3));
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_FALSE(b.IsReadEnd());
  EXPECT_FALSE(b.Read(out, 4));  // only 3 left
  EXPECT_EQ(b.GetReadPos(), 6u);
  EXPECT_TRUE(b.IsReadEnd());
  EXPECT_TRUE(b.IsEnd());
  EXPECT_EQ(b.SkipRead(2), 2u);
}

TEST(SplitUrlTest, HostPathFileAndPort) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
    const char* file;
    bool secure;
  } cases[] = {
      {"http://update.example.jp/game/version.txt", "update.example.jp", 80, "/game/version.txt", "version.txt", false},
      {"http://update.example.jp", "update.example.jp", 80, "/", "", false},
      {"http://update.example.jp/v.txt\r\n", "update.example.jp", 80, "/v.txt", "v.txt", false},
      {"http://127.0.0.1:8080/v.txt", "127.0.0.1", 8080, "/v.txt", "v.txt", false},
      {"http://127.0.0.1:99999/v.txt", "127.0.0.1:99999", 80, "/v.txt", "v.txt", false},  // not a port
      {"https://update.example.jp/v.txt", "update.example.jp", 443, "/v.txt", "v.txt", true},
      {"HTTPS://update.example.jp:8443/v.txt", "update.example.jp", 8443, "/v.txt", "v.txt", true},
      {"HTTP://update.example.jp/v.txt", "update.example.jp", 80, "/v.txt", "v.txt", false},
      {"update.example.jp/a/", "update.example.jp", 443, "/a/", "", true},  // no scheme: https
      {"ftp://update.example.jp/v.txt", "", 443, "/v.txt", "v.txt", true},  // never fetched
  };
  for (const Case& c : cases) {
    CHTTP http;
    http.SplitUrl(c.url);
    EXPECT_EQ(http.Secure, c.secure) << c.url;
    EXPECT_EQ(http.Host, c.host) << c.url;
    EXPECT_EQ(http.Port, c.port) << c.url;
    EXPECT_EQ(http.Path, c.path) << c.url;
    EXPECT_EQ(http.FileName, c.file) << c.url;
  }
}

TEST_P(HttpTest, GetSendsThePathHostAndAgentAndReturnsTheBody) {
  server_.set("/game/version.txt", {200, "101\r\n"});
  CHTTP http;
  EXPECT_EQ(http.Get(server_.url("/game/version.txt") + "\r\n"), "101\r\n");
  EXPECT_EQ(http.Status, 200);
  EXPECT_EQ(http.ContentLength, 5u);
  EXPECT_EQ(http.Received, 5u);
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].uri, "/game/version.txt");
  EXPECT_EQ(seen[0].host, "127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(seen[0].userAgent, "Kestrover 1.0");
}

TEST_P(HttpTest, AUrlWithoutPathAsksForTheRoot) {
  server_.set("/", {200, "7"});
  CHTTP http;
  EXPECT_EQ(http.Get(Scheme() + "127.0.0.1:" + std::to_string(server_.port())), "7");
  ASSERT_EQ(server_.uris().size(), 1u);
  EXPECT_EQ(server_.uris()[0], "/");
}

TEST_P(HttpTest, EmptyAndChunkedBodies) {
  server_.set("/empty", {200, ""});
  server_.set("/chunked", {200, "102\r\n", Reply::Chunked});
  CHTTP http;
  EXPECT_TRUE(http.Request(server_.url("/empty")));
  EXPECT_EQ(http.Body.Size(), 0u);
  EXPECT_EQ(http.Get(server_.url("/chunked")), "102\r\n");
}

// Every failure is an empty answer.
TEST_P(HttpTest, FailuresGiveAnEmptyAnswer) {
  server_.set("/short", {200, "101", Reply::CutShort});
  server_.set("/stall", {200, "", Reply::Stall});
  server_.set("/error", {500, "101"});
  server_.set("/long", {200, std::string(2000, '7')});
  server_.set("/long-chunked", {200, std::string(2000, '7'), Reply::Chunked});
  struct Case {
    const char* name;
    std::string url;
    int limitMs = net_test::Environment::kGenerousLimitMs;
    uint32_t maxBody = 1u << 20;
  } cases[] = {
      {"body longer than taken", server_.url("/long"), net_test::Environment::kGenerousLimitMs, 1000},
      {"chunks longer than taken", server_.url("/long-chunked"), net_test::Environment::kGenerousLimitMs, 1000},
      {"body shorter than announced", server_.url("/short")},
      {"server never answers", server_.url("/stall"), 300},
      {"status other than 200", server_.url("/error")},
      {"not found", server_.url("/missing")},
      {"connection refused", Scheme() + "127.0.0.1:" + std::to_string(net_test::ClosedPort()) + "/v.txt"},
      {"unknown scheme", "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/v.txt"},
  };
  for (const Case& c : cases) {
    SetNetworkTimeoutMs(c.limitMs);
    CHTTP http;
    http.MaxBody = c.maxBody;
    EXPECT_EQ(http.Get(c.url), "") << c.name;
    EXPECT_FALSE(http.Request(c.url)) << c.name;
  }
}

TEST_P(HttpTest, AStalledServerSetsTheTimeoutFlag) {
  server_.set("/stall", {200, "", Reply::Stall});
  SetNetworkTimeoutMs(300);
  CHTTP http;
  EXPECT_FALSE(http.Request(server_.url("/stall")));
  EXPECT_TRUE(http.Stream.Buffer().TimedOut());
}

// A plain server on 127.0.0.1 that takes one connection, keeps the first
// bytes the client sends and closes it: a TLS client then fails at once
// (its greeting answered by the end of the connection), with nothing left
// to a time limit.
class PlainGreetingServer {
 public:
  PlainGreetingServer() : socket_(Poco::Net::SocketAddress("127.0.0.1", 0)) {
    thread_ = std::thread([this] {
      try {
        Poco::Net::StreamSocket client = socket_.acceptConnection();
        client.setReceiveTimeout(Poco::Timespan(30, 0));
        char buffer[512];
        const int n = client.receiveBytes(buffer, sizeof buffer);
        if (n > 0) greeting_.assign(buffer, static_cast<size_t>(n));
        client.close();
      } catch (const Poco::Exception&) {}
    });
  }
  ~PlainGreetingServer() {
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return socket_.address().port(); }
  // What the client sent first (once the connection is closed).
  const std::string& greeting() {
    if (thread_.joinable()) thread_.join();
    return greeting_;
  }

 private:
  Poco::Net::ServerSocket socket_;
  std::thread thread_;
  std::string greeting_;
};

// An https address is fetched only from a server whose certificate the
// trusted authorities vouch for and that names the host; nothing reaches
// any other. (The plain server's case waited for a 300 ms limit to pass,
// for a server that might also answer the greeting with an error page: on
// a loaded machine the two raced. The plain server now closes on the
// greeting, and every case waits for what the server does, not for a time.)
TEST(HttpsTest, AServerThatCannotProveItsNameGetsNoRequest) {
  net_test::Environment env;
  struct Case {
    const char* name;
    net_test::Tls tls;
    const char* host;
  } cases[] = {
      {"self-signed", net_test::Tls::Untrusted, "127.0.0.1"},
      {"signed for another host", net_test::Tls::OtherHost, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    net_test::TestServer server(c.tls);
    server.set("/v.txt", {200, "101"});
    CHTTP http;
    EXPECT_EQ(http.Get(std::string("https://") + c.host + ":" + std::to_string(server.port()) + "/v.txt"), "")
        << c.name;
    EXPECT_FALSE(http.Error.empty()) << c.name;
    EXPECT_TRUE(server.requests().empty()) << c.name;
  }

  PlainGreetingServer plain;
  CHTTP http;
  EXPECT_EQ(http.Get("https://127.0.0.1:" + std::to_string(plain.port()) + "/v.txt"), "");
  EXPECT_FALSE(http.Error.empty());
  const std::string& greeting = plain.greeting();
  ASSERT_FALSE(greeting.empty());
  EXPECT_EQ(greeting[0], '\x16') << "a TLS handshake, never the request";
  EXPECT_EQ(greeting.find("GET "), std::string::npos);
}

TEST(ProgressTextTest, PercentagesAsTheScreensShowThem) {
  EXPECT_EQ(UpdateProgressText(0.5f), " 51 \x81\x93 (1/1)");
  EXPECT_EQ(UpdateProgressText(0.995f), "100 \x81\x93 (1/1)");
  EXPECT_EQ(UpdateProgressText(1.0f), "100 \x81\x93 (1/1)");  // never above 100
  EXPECT_EQ(DownloadProgressText(0.0f), "1  \x81\x93");
  EXPECT_EQ(DownloadProgressText(0.5f), "51 \x81\x93");
}

}  // namespace
