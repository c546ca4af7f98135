// The engine's frame step with the media objects installed: each step moves
// the program's sounds (fades, volumes, repeats), and the main object's
// system-pause flag lowers the background loops.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/main.h"
#include "media_objects/engine_media.h"
#include "tests/media_objects/sound_fixture.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/recording_message_sink.h"

namespace {

using namespace DaDor;

class SoundFrameTest : public zorbe_test::SoundObjectsTest {
 protected:
  void SetUp() override {
    SoundObjectsTest::SetUp();
    savedBase_ = SaveBasePath;
    savedData_ = SaveDataPath;
    SaveBasePath = dir_.path() + "/save/";
    SaveDataPath = SaveBasePath + "SaveData/";
    std::filesystem::create_directories(SaveDataPath);
    SetEngineMessageSink(&sink_);  // the materials of the empty data folder are missing
    WriteWave("bgm/a.wav", 44100);
    WriteWave("se/short.wav", 300);
    InstallMediaObjects();
  }
  void TearDown() override {
    main_.reset();
    TheMediaObjects().Sounds().ReleaseAll();
    RemoveMediaObjects();
    SetEngineMessageSink(nullptr);
    SaveBasePath = savedBase_;
    SaveDataPath = savedData_;
    SoundObjectsTest::TearDown();
  }
  CMain& Main() {
    if (!main_) main_ = std::make_unique<CMain>(1280, 720, 60, 7);
    return *main_;
  }
  // One engine frame: the device plays a frame's worth, then the main
  // object's frame step.
  void Step() {
    Render(kFrameSamples);
    Main().StepFrame(true);
  }

  zorbe_test::FakeEngineLibrary lib_;
  zorbe_test::RecordingSink sink_;
  std::unique_ptr<CMain> main_;
  std::string savedBase_, savedData_;
};

TEST_F(SoundFrameTest, TheFrameStepMovesFadesAndRepeats) {
  SoundPlayers& sounds = TheMediaObjects().Sounds();
  Main();
  sounds.PlayBgm("bgm\\a.wav");
  const int slot = sounds.PlaySe("se\\short.wav", 2);
  ASSERT_GE(slot, 0);
  sounds.FadeOutBgm();
  Step();
  EXPECT_FLOAT_EQ(sounds.bgm.Active().FadeValue, 119.0f / 120.0f);
  EXPECT_EQ(Sound_IsPlaying(sounds.se[static_cast<size_t>(slot)].Handle), 1) << "replayed by the frame step";
  EXPECT_EQ(sounds.se[static_cast<size_t>(slot)].RepeatsLeft, 1);
}

TEST_F(SoundFrameTest, SystemPauseLowersTheLoopsOnly) {
  SoundPlayers& sounds = TheMediaObjects().Sounds();
  Main();
  sounds.PlayBgm("bgm\\a.wav");
  sounds.PlayBackgroundSe("bgm\\a.wav");
  Step();
  const int lowered = static_cast<int>(100.0f / 1.5f / 100.0f * 255.0f);
  EXPECT_EQ(Level(sounds.backgroundSe.Active().Handle), LevelOf255(255));
  Main().SystemScreenOpen = 1;
  Step();
  EXPECT_EQ(Level(sounds.backgroundSe.Active().Handle), LevelOf255(lowered));
  EXPECT_EQ(Level(sounds.bgm.Active().Handle), LevelOf255(255)) << "music is not lowered by a system screen";
  Main().SystemScreenOpen = 0;
  Step();
  EXPECT_EQ(Level(sounds.backgroundSe.Active().Handle), LevelOf255(255));
}

}  // namespace
