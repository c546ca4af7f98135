// What every network case of the engine starts from: a fake library (the
// progress screens pump it, not whatever an earlier test left behind), the
// test authority trusted for HTTPS, and a network limit no answer on a
// loaded machine comes near (cases that wait for it to pass set a short
// one). Everything goes back when the object goes.
#pragma once
#include "engine/http.h"
#include "lib/net/net.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/http_test_server.h"

namespace net_test {

class Environment {
 public:
  static constexpr int kGenerousLimitMs = 10000;
  Environment() {
    lib.recordPerFrameCalls = false;
    SetNetworkTimeoutMs(kGenerousLimitMs);
    DaDor::Net_SetTrustedCertificates(TestAuthorityFile());
  }
  ~Environment() {
    SetNetworkTimeoutMs(5000);
    DaDor::Net_SetTrustedCertificates("");
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  zorbe_test::FakeEngineLibrary lib;
};

}  // namespace net_test
