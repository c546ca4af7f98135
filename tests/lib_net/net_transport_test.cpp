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
#include "platform/fs.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// A listening socket on 127.0.0.1; connections wait in its backlog until
// accepted.
class Listener {
 public:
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
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Accept() { return ::accept(fd_, nullptr, nullptr); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(NetTransportTest, ResolvesDottedAddresses) {
  uint32_t a = 0;
  EXPECT_EQ(DaDor::Net_ResolveIpv4("127.0.0.1", &a), 0);
  EXPECT_EQ(a, kLoopback);
  EXPECT_EQ(DaDor::Net_ResolveIpv4("", &a), -1);
}

TEST(NetTransportTest, SendsAndReceivesAndSeesTheClose) {
  Listener listener;
  ASSERT_GT(listener.port(), 0);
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
  EXPECT_EQ(DaDor::Net_Connect(kLoopback, port, 1000), -1);
  EXPECT_EQ(DaDor::Net_Connect(kLoopback, 0, 1000), -1);
  EXPECT_EQ(DaDor::Net_Receive(-1, buf, sizeof buf, 10), -1);
  EXPECT_EQ(DaDor::Net_Send(-1, buf, 1, 10), -1);
}

// The program starts in its folder, without a shell: it reports its
// current folder through a named pipe.
TEST(NetTransportTest, StartsAProgramInItsFolder) {
  zorbe_test::TempDir tmp("zorbe_net_start");
  ASSERT_TRUE(tmp.ok());
  const std::string fifo = tmp.file("report");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string program = tmp.file("kv_update.exe");
  std::ofstream(program) << "#!/bin/sh\npwd -P > '" << fifo << "'\n";
  ASSERT_EQ(::chmod(program.c_str(), 0600), 0);  // as downloaded: not executable

  ASSERT_TRUE(DaDor::Net_StartProgram(platform::fromNativePath(program), platform::fromNativePath(tmp.path())));
  std::ifstream in(fifo);  // opens when the program opens its end
  std::string folder;
  std::getline(in, folder);
  char real[4096];
  ASSERT_NE(::realpath(tmp.path().c_str(), real), nullptr);
  EXPECT_EQ(folder, real);

  EXPECT_FALSE(DaDor::Net_StartProgram(tmp.file("missing.exe"), tmp.path()));
}

TEST(NetTransportTest, TheStarterHookTakesThePlaceOfTheStart) {
  std::string seen;
  DaDor::Net_SetProgramStarter([&](const std::string& p, const std::string& f) {
    seen = p + "|" + f;
    return false;
  });
  EXPECT_FALSE(DaDor::Net_StartProgram("a\\kv_update.exe", "a\\"));
  EXPECT_EQ(seen, "a\\kv_update.exe|a\\");
  DaDor::Net_SetProgramStarter(nullptr);
}

}  // namespace
