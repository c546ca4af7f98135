// The engine's library start brings the sound module up with it: the refill
// thread runs, the device opens at the first sound, and the library's end
// stops both.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/interfaces.h"
#include "lib/base/library.h"
#include "lib/image/soft_image.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_system.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/fake_audio.h"

namespace {

class LibrarySoundWireTest : public zorbe_test::GraphicsLibraryTest {
 protected:
  // The base teardown runs first, then the registrations and the processor count are undone,
  // because they are process-wide and would otherwise carry over into later tests.
  void TearDown() override {
    GraphicsLibraryTest::TearDown();
    DaDor::Sound_UnregisterModule();
    DaDor::Library_UnregisterModule(DaDor::SoftImage_Module()->name);
    DaDor::SoundThread_TestSetProcessorCount(0);
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the fake device is in
  // place for the whole test.
  zorbe_test::ScopedFakeAudio audio;
};

TEST_F(LibrarySoundWireTest, EngineModulesStartTheSoundThreadAndTheFirstPlayOpensTheDevice) {
  RegisterLibraryModules();
  // Set before StartWith, since the sound thread is already running once that returns.
  DaDor::SoundThread_TestSetProcessorCount(2);
  StartWith(640, 480, 32);
  EXPECT_EQ(DaDor::Library_IsModuleUp("sound"), 1);
  EXPECT_EQ(DaDor::SoundSystem_IsReady(), 1);
  // Ready does not mean open: the count stays 0 here and becomes 1 only after the play below.
  EXPECT_EQ(audio.device.opens, 0);
  EXPECT_EQ(DaDor::SoundThread_IsRunning(), 1);
  EXPECT_EQ(DaDor::SoundThread_WaitForPasses(2, 10000), 1);
  DaDor::SoundBuffer b{};
  // One 16-bit channel takes 2 bytes a sample, so 44100 samples a second give 88200 bytes.
  const DaDor::WaveFormat f{DaDor::kWaveFormatPcm, 1, 44100, 88200, 2, 16, 0};
  ASSERT_EQ(DaDor::SoundBuffer_Initialize(&b, 200, &f, nullptr), 0);
  ASSERT_EQ(DaDor::SoundBuffer_Play(&b, 1), 0);
  EXPECT_EQ(audio.device.opens, 1);
  DaDor::SoundBuffer_Terminate(&b);
  // Shut down here rather than left to TearDown, so that the stopped thread and the single close
  // matching the single open can be checked.
  DaDor::Library_Shutdown();
  EXPECT_EQ(DaDor::SoundThread_GetStopFlag(), 2);
  EXPECT_EQ(DaDor::SoundSystem_IsReady(), 0);
  EXPECT_EQ(audio.device.closes, 1);
}

}  // namespace
