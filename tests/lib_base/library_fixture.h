// A started-library fixture on the in-memory window back end, a fake clock
// and a pad source without pads (or with scripted ones).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/base/input.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "lib/base/text_input.h"
#include "lib/base/window_internal.h"
#include "platform/input.h"
#include "platform/text.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_event_source.h"
#include "tests/support/temp_dir.h"

namespace zorbe_test {

class ScriptedPads final : public platform::PadSource {
 public:
  bool start() override { return true; }
  void stop() override {}
  int rescan() override { return static_cast<int>(pads.size()); }
  int count() override { return static_cast<int>(pads.size()); }
  bool info(int index, platform::PadInfo* out) override {
    if (index < 0 || index >= count()) return false;
    out->productName = "Scripted Pad";
    out->instanceName = "Scripted Pad";
    return true;
  }
  bool read(int index, platform::PadState* out) override {
    ++reads;
    if (index < 0 || index >= count()) return false;
    *out = pads[static_cast<size_t>(index)];
    return true;
  }
  // Every motor change: "pad low high duration".
  bool rumble(int index, uint16_t low, uint16_t high, uint32_t durationMs) override {
    if (index < 0 || index >= count()) return false;
    rumbles.push_back(std::to_string(index) + " " + std::to_string(low) + " " + std::to_string(high) + " " +
                      std::to_string(durationMs));
    return true;
  }
  std::vector<platform::PadState> pads;
  std::vector<std::string> rumbles;
  int reads = 0;
};

// Every test (and every test process) gets its own window class.
inline std::u16string UniqueClassName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      std::string("zorbe-test-") + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return platform::utf8ToUtf16(name);
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
    DaDor::Input_ResetAll();
    DaDor::InputString_ClearRing();
    platform::setPadSource(&pads);
    DaDor::Window_SetClassName(UniqueClassName().c_str());
  }
  void TearDown() override {
    DaDor::Library_Shutdown();
    DaDor::Library_UnlockFolders();
    DaDor::Library_InjectStartupFailure(0);
    platform::setPadSource(nullptr);
    DaDor::Window_ResetAll();
    DaDor::Pump_Reset();
    DaDor::Input_ResetAll();
  }
  // Starts the library and lets the keyboard refresh see a new millisecond.
  void Start() {
    ASSERT_EQ(DaDor::Library_Startup(), 0);
    clock.advanceMs(1);
  }
  // One frame: pump, then the next millisecond.
  int Frame() {
    int r = DaDor::Library_PumpMessages();
    clock.advanceMs(1);
    return r;
  }

  FakeClock clock{1000000};
  FakeEventSource events;
  ScriptedPads pads;
};

}  // namespace zorbe_test
