// The network module inside the library: started by its first connection,
// ended (connections closed, TLS let go) by the library's end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lib/base/library.h"
#include "lib/net/net.h"
#include "lib/net/network_module.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/http_test_server.h"

namespace {

using net_test::kLoopback;

// The first Terminate clears what an earlier test in the same process may have started. After it,
// housekeeping, a socket message and even another Terminate return 0, and none of them starts the
// module.
TEST(NetworkModuleTest, BeforeTheFirstConnectionEveryEntryReturnsAtOnce) {
  DaDor::Network_Terminate();
  EXPECT_EQ(DaDor::Network_IsStarted(), 0);
  EXPECT_EQ(DaDor::Network_Process(), 0);
  EXPECT_EQ(DaDor::Network_OnSocketMessage(3, 1), 0);
  EXPECT_EQ(DaDor::Network_Terminate(), 0);
  EXPECT_EQ(DaDor::Network_IsStarted(), 0);
}

class NetworkLibraryTest : public zorbe_test::LibraryTest {
 protected:
  // Ending the module first gives each test a fresh state. Registering has to come before Start(),
  // which brings the module up with the library.
  void SetUp() override {
    LibraryTest::SetUp();
    DaDor::Network_Terminate();
    ASSERT_EQ(DaDor::Network_RegisterModule(), 0);
    DaDor::Net_SetTrustedCertificates(net_test::TestAuthorityFile());
  }
  void TearDown() override {
    LibraryTest::TearDown();
    DaDor::Library_UnregisterModule("network");
    DaDor::Net_SetTrustedCertificates("");
  }
};

TEST_F(NetworkLibraryTest, TheLibrarysEndClosesWhatIsStillOpen) {
  Start();
  EXPECT_EQ(DaDor::Library_IsModuleUp("network"), 1);
  net_test::TestServer plain;
  net_test::TestServer secure(net_test::Tls::Trusted);
  // One plain and one TLS connection, so the count of 2 and the closing below cover both kinds.
  const int a = DaDor::Net_Connect(kLoopback, plain.port(), 5000);
  std::string why;
  const int b = DaDor::Net_ConnectSecure("127.0.0.1", kLoopback, secure.port(), 5000, &why);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0) << why;
  EXPECT_EQ(DaDor::Network_IsStarted(), 1);
  EXPECT_EQ(Frame(), 0);  // the pump's housekeeping leaves them alone
  EXPECT_EQ(DaDor::Network_OpenConnectionCount(), 2);

  DaDor::Library_Shutdown();
  EXPECT_EQ(DaDor::Library_IsModuleUp("network"), 0);
  EXPECT_EQ(DaDor::Network_IsStarted(), 0);
  EXPECT_EQ(DaDor::Network_OpenConnectionCount(), 0);
  // The old handle numbers are still at hand but no longer name a connection, so sending fails.
  EXPECT_EQ(DaDor::Net_Send(a, "x", 1, 100), -1);
  EXPECT_EQ(DaDor::Net_Send(b, "x", 1, 100), -1);

  // TLS comes back with the next connection.
  const int c = DaDor::Net_ConnectSecure("127.0.0.1", kLoopback, secure.port(), 5000, &why);
  // The library is still shut down here, so a connection alone is enough to start TLS again. The
  // authority set in SetUp also still holds, or the certificate would be refused.
  EXPECT_GT(c, 0) << why;
  DaDor::Net_Close(c);
}

}  // namespace
