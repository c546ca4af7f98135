// The TLS module: where the program looks for its modules, what a load
// that fails says, and that the network loads the module only for TLS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "lib/net/net.h"
#include "lib/net/tls_module_calls.h"
#include "platform/program_module.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ProgramModuleTest, AModuleIsLookedForBesideTheProgramThenInItsInstalledFolder) {
  const auto places = platform::programModulePlaces("/opt/game/bin/", "zorbe-tls.so");
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0], "/opt/game/bin/zorbe-tls.so");
  EXPECT_EQ(places[1].rfind("/opt/game/bin/", 0), 0u) << places[1];
  EXPECT_NE(places[1].find("/zorbe/zorbe-tls.so"), std::string::npos) << places[1];
  // A name that names a folder, or no known folder of the program: nowhere
  // (dlopen would take a bare name to the system's library path).
  struct Refused {
    const char* folder;
    const char* file;
  };
  for (const Refused& r : {Refused{"/opt/game/bin/", "../evil.so"}, Refused{"/opt/game/bin/", ""},
                           Refused{"", "zorbe-tls.so"}, Refused{"/opt/game/bin", "zorbe-tls.so"}})
    EXPECT_TRUE(platform::programModulePlaces(r.folder, r.file).empty()) << r.folder << " " << r.file;
}

TEST(ProgramModuleTest, TheNamedFileIsLoadedAndItsEntryFound) {
  zorbe_test::TempDir dir("module");
  ASSERT_TRUE(dir.ok());
  // A copy, so that the load is of the file named and nothing else.
  const std::string copy = dir.file("copy-of-tls.so");
  std::filesystem::copy_file(ZORBE_TLS_MODULE_FILE, copy);
  std::string why;
  void* module = platform::loadProgramModule(kTlsModuleFile, copy, &why);
  ASSERT_NE(module, nullptr) << why;
  auto entry = reinterpret_cast<const TlsModuleCalls* (*)()>(platform::programModuleEntry(module, kTlsModuleEntry));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry()->version, kTlsModuleVersion);
  EXPECT_EQ(platform::programModuleEntry(module, "no_such_entry"), nullptr);

  const std::string missing = dir.file("missing.so");
  EXPECT_EQ(platform::loadProgramModule(kTlsModuleFile, missing, &why), nullptr);
  EXPECT_NE(why.find(missing), std::string::npos) << why;
  ASSERT_TRUE(dir.Write("not-a-module.so", "plain text"));
  EXPECT_EQ(platform::loadProgramModule(kTlsModuleFile, dir.file("not-a-module.so"), &why), nullptr);
  EXPECT_FALSE(why.empty());
}

// Each case below runs in a program of its own (a death test started
// afresh), where no TLS connection came before it: a module once loaded
// stays for the process.
class TlsModuleAlone : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 when every check holds, else names the first that did not; at
// once, without waiting for the servers' threads.
[[noreturn]] void Finish(const char* failed) {
  if (failed) std::cerr << failed << std::endl;
  std::_Exit(failed ? 1 : 0);
}

TEST_F(TlsModuleAlone, ItIsLoadedByTheFirstSecureConnectionNotBefore) {
  EXPECT_EXIT(
      {
        net_test::TestServer plain;
        net_test::TestServer secure(net_test::Tls::Trusted);
        DaDor::Net_SetTrustedCertificates(net_test::TestAuthorityFile());
        if (DaDor::Net_TlsModuleLoaded()) Finish("loaded before any connection");
        const int a = DaDor::Net_Connect(net_test::kLoopback, plain.port(), 5000);
        if (a <= 0) Finish("no plain connection");
        if (DaDor::Net_TlsModuleLoaded()) Finish("loaded by a plain connection");
        std::string why;
        const int b = DaDor::Net_ConnectSecure("127.0.0.1", net_test::kLoopback, secure.port(), 5000, &why);
        if (b <= 0) Finish(("no TLS connection: " + why).c_str());
        if (!DaDor::Net_TlsModuleLoaded()) Finish("a TLS connection without the module");
        DaDor::Net_Close(a);
        DaDor::Net_Close(b);
        Finish(nullptr);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TlsModuleAlone, WithoutItSecureConnectionsAndDownloadsFailAndSaySo) {
  EXPECT_EXIT(
      {
        net_test::TestServer plain;
        net_test::TestServer secure(net_test::Tls::Trusted);
        DaDor::Net_SetTlsModuleFile("/nonexistent/zorbe-tls.so");
        std::string why;
        if (DaDor::Net_ConnectSecure("127.0.0.1", net_test::kLoopback, secure.port(), 2000, &why) != -1)
          Finish("a TLS connection without the module");
        if (why.find("TLS support is not installed") == std::string::npos ||
            why.find("/nonexistent/zorbe-tls.so") == std::string::npos)
          Finish(("the reason does not say: " + why).c_str());
        why.clear();
        const std::string url = "http://127.0.0.1:" + std::to_string(plain.port()) + "/";
        if (DaDor::Net_OpenGet(url, 2000, "test", &why)) Finish("a GET without the module");
        if (why.find("TLS support is not installed") == std::string::npos) Finish("the GET's reason does not say");
        // Plain connections do not need it.
        const int a = DaDor::Net_Connect(net_test::kLoopback, plain.port(), 5000);
        if (a <= 0) Finish("no plain connection");
        DaDor::Net_Close(a);
        Finish(nullptr);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
