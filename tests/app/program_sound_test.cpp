// The program's sound wiring: once the program's services are installed, the
// engine's per-frame sound steps (Media().SoundUpdateAll / SoundRepeatAll,
// which the frame step calls) move the program's sound players, the running
// scenario starts the sample's title melody in the program's music player,
// and the sound tags of texts play through the same players.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "media_objects/text_object.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/sample_data.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace DaDor;

constexpr char kTitleMelody[] = "bgm\\title.ogg";  // the sample's, under the data folder

using zorbe_test::SampleData;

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
  sounds.PlayBgm(kTitleMelody);
  ASSERT_TRUE(sounds.BgmPlaying()) << "the sample's melody loads";
  CSound& music = sounds.bgm.Active();
  sounds.FadeOutBgm();
  Media().SoundUpdateAll();
  EXPECT_FLOAT_EQ(music.FadeValue, 119.0f / 120.0f) << "the fades step with the frame";

  // A repeating effect is replayed by the second walk.
  const int slot = sounds.PlaySe(kTitleMelody, 2);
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

// The sample's scenario starts its title melody with a BGM command, through
// the program's music player; the showcase behind it plays nothing.
TEST_F(ProgramSoundTest, TheRunningScenarioStartsTheTitleMelody) {
  zorbe_test::RecordingDialogSink dialogs;
  InitTaskSystem();
  InstallProgramServices(0);
  SoundPlayers& sounds = TheMediaObjects().Sounds();
  ShowcaseTask* showcase = new ShowcaseTask(SampleData());
  EXPECT_EQ(sounds.bgm.Name(), "");
  {
    std::unique_ptr<EngineScript> script = CreateEngineScript();
    ASSERT_TRUE(script->LoadAdvSystem(DataPath + "system.xml"));
    script->Step();
  }
  EXPECT_EQ(sounds.bgm.Name(), kTitleMelody);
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

// A text's <SE> tag, once the program's services are installed, plays its
// file in one of the program's effect slots in the frame that reveals the
// character before it, and not before that character is out.
TEST_F(ProgramSoundTest, ATextsSoundTagPlaysThroughTheProgramsPlayers) {
  zorbe_test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  DataPath = dir.path() + "/";
  std::filesystem::copy_file(SampleData() + "bgm/title.ogg", DataPath + "a.ogg");
  InstallProgramServices(0);
  SoundPlayers& sounds = TheMediaObjects().Sounds();
  const auto playing = [&] {
    int n = 0;
    for (const CSE& s : sounds.se) n += s.Handle != -1 && Sound_IsPlaying(s.Handle) == 1;
    return n;
  };
  CText text;
  text.SetText("\x82\xa0<SE file=a.ogg >\x82\xa2");  // あ<SE file=a.ogg >い
  text.DrawRevealed(0, 0, 0, 1.0f);                  // the first frame: あ is out
  EXPECT_EQ(playing(), 1);
  text.DrawRevealed(0, 0, 1 << 20, 1.0f);
  EXPECT_EQ(playing(), 1) << "a tag fires once";
  sounds.StopAllSe();

  text.SetText("\x82\xa0\x82\xa2<SE file=a.ogg >\x82\xa4");  // あい<SE file=a.ogg >う
  ASSERT_EQ(text.Elements().size(), 4u);
  const int second = text.Elements()[1].revealTime;
  ASSERT_GT(second, 0);
  text.DrawRevealed(0, 0, second - 1, 1.0f);
  EXPECT_EQ(playing(), 0) << "only あ is out";
  text.DrawRevealed(0, 0, second, 1.0f);
  EXPECT_EQ(playing(), 1);

  // Without the program's services the tag goes nowhere.
  RemoveProgramServices();
  sounds.StopAllSe();
  text.SetText("<SE file=a.ogg >\x82\xa0");
  text.DrawRevealed(0, 0, 1 << 20, 1.0f);
  EXPECT_EQ(playing(), 0);
  sounds.ReleaseAll();
}

}  // namespace
