// The program's sound wiring: once the program's services are installed, the
// engine's per-frame sound steps (Media().SoundUpdateAll / SoundRepeatAll,
// which the frame step calls) move the program's sound players, and the
// showcase starts the sample's title melody in the program's music player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/program_services.h"
#include "engine/interfaces.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/log.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "media_objects/engine_media.h"
#include "media_objects/showcase.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/fake_audio.h"

namespace {

using namespace DaDor;

std::string SampleData() {
  const char* root = std::getenv("ZORBE_TEST_DATA");  // the tests folder
  std::string tests = root ? std::string(root) : std::string(ZORBE_SOURCE_DIR) + "/tests";
  return tests + "/../sample/data/";
}

class ProgramSoundTest : public zorbe_test::GraphicsLibraryTest {
 protected:
  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    StartWith(640, 480, 32);
    Log_SetEnabled(0);
    SoundThread_TestFailCreate(1);
    ASSERT_EQ(Sound_Startup(), 0);
    saved_ = DataPath;
    DataPath = SampleData();
  }
  void TearDown() override {
    TheMediaObjects().Sounds().ReleaseAll();
    RemoveProgramServices();
    Sound_Terminate();
    SoundThread_TestFailCreate(0);
    DataPath = saved_;
    GraphicsLibraryTest::TearDown();
  }
  // The device plays one frame's worth (60 frames a second).
  void PlayFrame() {
    audio_.device.render(735);
    Sound_ProcessStreams();
  }
  zorbe_test::ScopedFakeAudio audio_;
  std::string saved_;
};

TEST_F(ProgramSoundTest, TheFrameStepMovesTheProgramsSounds) {
  InstallProgramServices(0);
  SoundPlayers& sounds = TheMediaObjects().Sounds();
  sounds.PlayBgm(ShowcaseTask::kTitleMelody);
  ASSERT_TRUE(sounds.BgmPlaying()) << "the sample's melody loads";
  CSound& music = sounds.bgm.Active();
  sounds.FadeOutBgm();
  Media().SoundUpdateAll();
  EXPECT_FLOAT_EQ(music.FadeValue, 119.0f / 120.0f) << "the fades step with the frame";

  // A repeating effect is replayed by the second walk.
  const int slot = sounds.PlaySe(ShowcaseTask::kTitleMelody, 2);
  ASSERT_GE(slot, 0);
  CSound& se = sounds.se[static_cast<size_t>(slot)];
  Sound_Stop(se.Handle);  // as if it had ended
  Media().SoundUpdateAll();
  Media().SoundRepeatAll();
  EXPECT_EQ(Sound_IsPlaying(se.Handle), 1);
  EXPECT_EQ(se.RepeatsLeft, 1);

  EXPECT_FLOAT_EQ(music.FadeValue, 118.0f / 120.0f);

  // Without the program's services the engine's steps touch nothing.
  RemoveProgramServices();
  Media().SoundUpdateAll();
  EXPECT_FLOAT_EQ(music.FadeValue, 118.0f / 120.0f);
}

TEST_F(ProgramSoundTest, TheShowcasePlaysTheTitleMelody) {
  InitTaskSystem();
  SoundPlayers sounds;
  ShowcaseTask* showcase = new ShowcaseTask(SampleData(), &sounds);
  EXPECT_EQ(sounds.bgm.Name(), ShowcaseTask::kTitleMelody);
  EXPECT_TRUE(sounds.BgmPlaying());
  // It is heard: the device's output is not silent.
  bool heard = false;
  for (int f = 0; f < 30 && !heard; ++f) {
    const std::vector<int16_t> out = audio_.device.render(735);
    Sound_ProcessStreams();
    for (int16_t s : out) heard = heard || s > 1000 || s < -1000;
  }
  EXPECT_TRUE(heard);
  DeleteTask(showcase);
  ShutdownTaskSystem();
}

}  // namespace
