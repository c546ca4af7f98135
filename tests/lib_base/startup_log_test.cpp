// The system facts the library start writes into its log.
#include <gtest/gtest.h>

#include "platform/sysinfo.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/lib_base/log_capture.h"

namespace zorbe_test {
namespace {

class StartupLogTest : public LibraryTest {};

// The processor's clock is logged as the system reports it.
TEST_F(StartupLogTest, ProcessorClockLine) {
  DaDor::LogCapture log;
  Start();
  const std::u16string text = log.text();
  const int mhz = platform::cpuSpeedMhz();
  if (mhz <= 0) GTEST_SKIP() << "this system does not report the processor clock";
  EXPECT_NE(text.find(u"現時点のＣＰＵ動作速度：大体"), std::u16string::npos);
  EXPECT_NE(text.find(u"GHz"), std::u16string::npos);
}

}  // namespace
}  // namespace zorbe_test
