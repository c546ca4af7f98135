#include <gtest/gtest.h>

#include <string>

#include "engine/http.h"
#include "engine/network.h"
#include "tests/engine/net_test_server.h"

namespace {

using net_test::Reply;
using net_test::Route;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override { SetNetworkTimeoutMs(300); }
  void TearDown() override { SetNetworkTimeoutMs(5000); }
  net_test::TestServer server_;
};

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
  } cases[] = {
      {"http://update.example.jp/game/version.txt", "update.example.jp", 80, "/game/version.txt", "version.txt"},
      {"http://update.example.jp", "update.example.jp", 80, "/", ""},
      {"http://update.example.jp/v.txt\r\n", "update.example.jp", 80, "/v.txt", "v.txt"},
      {"update.example.jp/a/", "update.example.jp", 80, "/a/", ""},
      {"http://127.0.0.1:8080/v.txt", "127.0.0.1", 8080, "/v.txt", "v.txt"},
      {"http://127.0.0.1:99999/v.txt", "127.0.0.1:99999", 80, "/v.txt", "v.txt"},  // not a port
  };
  for (const Case& c : cases) {
    CHTTP http;
    http.SplitUrl(c.url);
    EXPECT_EQ(http.Host, c.host) << c.url;
    EXPECT_EQ(http.Port, c.port) << c.url;
    EXPECT_EQ(http.Path, c.path) << c.url;
    EXPECT_EQ(http.FileName, c.file) << c.url;
  }
}

TEST_F(HttpTest, GetSendsThePathHostAndAgentAndReturnsTheBody) {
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

TEST_F(HttpTest, AUrlWithoutPathAsksForTheRoot) {
  server_.set("/", {200, "7"});
  CHTTP http;
  EXPECT_EQ(http.Get("http://127.0.0.1:" + std::to_string(server_.port())), "7");
  ASSERT_EQ(server_.uris().size(), 1u);
  EXPECT_EQ(server_.uris()[0], "/");
}

TEST_F(HttpTest, EmptyAndChunkedBodies) {
  server_.set("/empty", {200, ""});
  server_.set("/chunked", {200, "102\r\n", Reply::Chunked});
  CHTTP http;
  EXPECT_TRUE(http.Request(server_.url("/empty")));
  EXPECT_EQ(http.Body.Size(), 0u);
  EXPECT_EQ(http.Get(server_.url("/chunked")), "102\r\n");
}

// Every failure is an empty answer, reached within the injected limit.
TEST_F(HttpTest, FailuresGiveAnEmptyAnswer) {
  server_.set("/short", {200, "101", Reply::CutShort});
  server_.set("/stall", {200, "", Reply::Stall});
  server_.set("/error", {500, "101"});
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {
      {"body shorter than announced", server_.url("/short")},
      {"server never answers", server_.url("/stall")},
      {"status other than 200", server_.url("/error")},
      {"not found", server_.url("/missing")},
      {"connection refused", "http://127.0.0.1:" + std::to_string(net_test::ClosedPort()) + "/v.txt"},
  };
  for (const Case& c : cases) {
    CHTTP http;
    EXPECT_EQ(http.Get(c.url), "") << c.name;
    EXPECT_FALSE(http.Request(c.url)) << c.name;
  }
}

TEST_F(HttpTest, AStalledServerSetsTheTimeoutFlag) {
  server_.set("/stall", {200, "", Reply::Stall});
  CHTTP http;
  EXPECT_FALSE(http.Request(server_.url("/stall")));
  EXPECT_TRUE(http.Stream.Buffer().TimedOut());
}

TEST(ProgressTextTest, PercentagesAsTheScreensShowThem) {
  EXPECT_EQ(UpdateProgressText(0.5f), " 51 \x81\x93 (1/1)");
  EXPECT_EQ(UpdateProgressText(1.0f), "101 \x81\x93 (1/1)");
  EXPECT_EQ(DownloadProgressText(0.0f), "1  \x81\x93");
  EXPECT_EQ(DownloadProgressText(0.5f), "51 \x81\x93");
}

}  // namespace
