// The sound module on the started library: the refill thread runs passes,
// its stop joins it before the device closes, and without a thread the
// message pump takes over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "lib/base/library.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_system.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/lib_sound/wave_builder.h"
#include "tests/support/fake_audio.h"

using namespace DaDor;

namespace {

struct Counter {
  std::atomic<int> calls{0};
  std::atomic<int> callsWithoutDevice{0};
};

int CountRefill(void* data) {
  auto* c = static_cast<Counter*>(data);
  ++c->calls;
  if (!SoundSystem_IsReady()) ++c->callsWithoutDevice;
  return 1;  // always work to do: the thread keeps its cadence
}

// Waits for the thread's own counters (generous: a loaded machine under the
// sanitizers); false when `done` never held.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class SoundModuleTest : public zorbe_test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(Sound_RegisterModule(), 0);
  }
  void TearDown() override {
    LibraryTest::TearDown();
    Sound_RemoveStreamClient(client_);
    Sound_UnregisterModule();
    SoundThread_TestFailCreate(0);
    SoundThread_TestSetProcessorCount(0);
  }
  // Loads three seconds of 16-bit mono as a stream sound and plays it; then
  // two seconds in 10 ms steps: each step renders and checks the device's
  // samples, then `refill` lets the library refill (the pump or the thread).
  void PlayStreamTwoSeconds(int* handle, const std::function<void(int step)>& refill) {
    const int frames = 44100 * 3;
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) samples[static_cast<size_t>(i)] = static_cast<int16_t>(i * 5 % 20000 - 10000);
    sound_test::FmtFields f;
    const std::vector<uint8_t> wave = sound_test::WaveBuilder().fmt(f).data(sound_test::Bytes(samples)).bytes();
    SoundLoadSettings settings;
    Sound_GetLoadSettings(&settings);
    settings.loadDataType = 2;
    *handle = Sound_LoadMemImageWithSettings(&settings, wave.data(), static_cast<int>(wave.size()), 3, -1);
    ASSERT_NE(*handle, -1);
    ASSERT_EQ(Sound_Play(*handle, 1, 1), 0);
    for (int step = 0; step < 200; ++step) {
      const std::vector<int16_t> out = audio.device.render(441);
      for (int i = 0; i < 441; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i) * 2], samples[static_cast<size_t>(step * 441 + i)]) << step;
      refill(step);
      if (HasFatalFailure()) return;
    }
  }

  zorbe_test::ScopedFakeAudio audio;
  Counter counter;
  int client_ = -1;
};

TEST_F(SoundModuleTest, ThreadRefillsUntilStopAndIsJoinedBeforeTheDeviceCloses) {
  SoundThread_TestSetProcessorCount(4);
  Start();
  EXPECT_EQ(Library_IsModuleUp("sound"), 1);
  EXPECT_EQ(SoundSystem_IsReady(), 1);
  EXPECT_EQ(SoundThread_IsRunning(), 1);
  EXPECT_EQ(SoundThread_UsesPump(), 0);
  client_ = Sound_AddStreamClient(&CountRefill, &counter);
  ASSERT_GE(client_, 0);
  ASSERT_EQ(SoundThread_WaitForPasses(3, 10000), 1);
  EXPECT_GE(counter.calls.load(), 2);
  // The pump leaves the passes to the thread.
  Library_Shutdown();
  EXPECT_EQ(SoundThread_GetStopFlag(), 2);  // ended, not just asked
  EXPECT_EQ(SoundThread_IsRunning(), 0);
  EXPECT_EQ(SoundSystem_IsReady(), 0);
  EXPECT_EQ(counter.callsWithoutDevice.load(), 0);
  const int after = counter.calls.load();
  EXPECT_EQ(Sound_ProcessStreams(), 0);  // the module is down: no pass
  EXPECT_EQ(counter.calls.load(), after);
}

// A program ended through exit() while the thread runs (the display's
// connection lost makes the windowing library do that) ends, instead of
// waiting forever in the join of the thread's static state.
TEST_F(SoundModuleTest, ExitWithTheThreadRunningEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SoundThread_TestSetProcessorCount(4);
        Start();
        if (SoundThread_IsRunning() != 1 || SoundThread_WaitForPasses(2, 10000) != 1) std::_Exit(1);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(SoundModuleTest, OneProcessorLeavesThePassesToThePump) {
  SoundThread_TestSetProcessorCount(1);
  Start();
  EXPECT_EQ(SoundThread_IsRunning(), 0);
  EXPECT_EQ(SoundThread_UsesPump(), 1);
  client_ = Sound_AddStreamClient(&CountRefill, &counter);
  const int before = counter.calls.load();
  Frame();
  Frame();
  EXPECT_EQ(counter.calls.load(), before + 2);
  Library_Shutdown();
  EXPECT_EQ(SoundThread_UsesPump(), 0);
}

TEST_F(SoundModuleTest, AThreadThatCannotBeMadeFallsBackToThePump) {
  SoundThread_TestSetProcessorCount(8);
  SoundThread_TestFailCreate(1);
  Start();
  EXPECT_EQ(SoundThread_IsRunning(), 0);
  EXPECT_EQ(SoundThread_UsesPump(), 1);
  client_ = Sound_AddStreamClient(&CountRefill, &counter);
  const int before = counter.calls.load();
  Frame();
  EXPECT_EQ(counter.calls.load(), before + 1);
}

TEST_F(SoundModuleTest, NoDeviceLeavesTheLibraryRunningWithoutSound) {
  SoundThread_TestSetProcessorCount(2);
  audio.device.failOpen = true;
  Start();
  EXPECT_EQ(Library_IsStarted(), 1);
  EXPECT_EQ(audio.device.opens, 0) << "the library's start opens no device";
  const std::vector<uint8_t> wave =
      sound_test::WaveBuilder().fmt(sound_test::FmtFields{}).data(std::vector<uint8_t>(400, 1)).bytes();
  SoundLoadSettings settings;
  Sound_GetLoadSettings(&settings);
  const int h = Sound_LoadMemImageWithSettings(&settings, wave.data(), static_cast<int>(wave.size()), 1, -1);
  ASSERT_NE(h, -1);
  EXPECT_EQ(Sound_Play(h, 1, 1), -1);
  EXPECT_EQ(Sound_Play(h, 1, 1), -1);
  EXPECT_EQ(audio.device.opens, 1);
  EXPECT_EQ(Sound_IsPlaying(h), 0);
  EXPECT_EQ(Frame(), 0);
  Library_Shutdown();
  EXPECT_EQ(SoundThread_GetStopFlag(), 2);
  EXPECT_EQ(SoundSystem_IsReady(), 0);
}

TEST_F(SoundModuleTest, AStreamSoundPlaysOnThroughTheStartedLibrary) {
  // The library's start-up readies the Sound handles, and its message pump
  // (one processor) refills a stream sound well past its first fill.
  SoundThread_TestSetProcessorCount(1);
  Start();
  int h = -1;
  PlayStreamTwoSeconds(&h, [this](int) { Frame(); });
  if (HasFatalFailure()) return;
  EXPECT_EQ(Sound_IsPlaying(h), 1);
  Library_Shutdown();
  EXPECT_EQ(Sound_IsPlaying(h), -1);  // the module's end deleted it
}

// With no stream playing the thread sleeps instead of passing every 10 ms;
// a stream readied to play wakes it, and it refills that stream on its own
// (nobody else runs a pass here) until the stream is gone.
TEST_F(SoundModuleTest, TheThreadSleepsWithoutAStreamAndAPlayedStreamWakesIt) {
  SoundThread_TestSetProcessorCount(2);
  Start();
  ASSERT_EQ(SoundThread_IsRunning(), 1);
  ASSERT_TRUE(WaitUntil([] { return SoundThread_IdleSleeps() >= 1; }));
  int h = -1;
  // After each render a whole pass begun after it has refilled behind it.
  PlayStreamTwoSeconds(&h, [](int step) {
    const uint64_t passes = Sound_GetPassCount();
    ASSERT_TRUE(WaitUntil([passes] { return Sound_GetPassCount() >= passes + 2; })) << step;
  });
  if (HasFatalFailure()) return;
  const uint64_t sleeps = SoundThread_IdleSleeps();
  ASSERT_EQ(Sound_DeleteHandle(h), 0);
  EXPECT_TRUE(WaitUntil([sleeps] { return SoundThread_IdleSleeps() > sleeps; }));
  Library_Shutdown();
  EXPECT_EQ(SoundThread_GetStopFlag(), 2);  // a sleeping thread is woken for the stop
}

TEST_F(SoundModuleTest, StartAndStopManyTimes) {
  SoundThread_TestSetProcessorCount(2);
  for (int i = 0; i < 3; ++i) {
    Start();
    ASSERT_EQ(SoundThread_IsRunning(), 1);
    Library_Shutdown();
    ASSERT_EQ(SoundThread_GetStopFlag(), 2);
  }
}

}  // namespace
