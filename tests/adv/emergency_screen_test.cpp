// The emergency cover on the sound library's manual-clock device: every
// sound of the scene falls silent behind it (all sixteen effect slots of
// both kinds, music, loops, voices), its own music plays, a left click does
// nothing, a cancel press fades it out over 20 updates, and then the
// scene's music comes back from the game state's records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "adv/emergency_screen.h"
#include "adv/yes_no_dialog.h"
#include "engine/global_config.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/log.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "media_objects/engine_media.h"
#include "tests/script/script_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace DaDor;

// ZORBE_TEST_DATA, when set, names the tests directory in place of the one in the source tree. The
// sample music is found next to it, one level up.
std::string Melody() {
  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::string tests = root ? std::string(root) : std::string(ZORBE_SOURCE_DIR) + "/tests";
  return tests + "/../sample/data/bgm/title.ogg";
}

class EmergencyScreenTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    InitTaskSystem();
    SetEngineMessageSink(&messages_);
    TheDialogState = AdvDialogState{};
    Log_SetEnabled(0);
    // This switch goes on before Sound_Startup and off after Sound_Terminate, so the library's
    // whole life in a test falls under the same setting.
    SoundThread_TestFailCreate(1);
    ASSERT_EQ(Sound_Startup(), 0);
    ASSERT_TRUE(dir_.ok());
    saved_ = DataPath;
    DataPath = dir_.path() + "/data/";
    // One melody is copied under five names, so the tests tell sounds apart by name and by slot,
    // not by content. The scripts name the same files with backslashes.
    for (const char* name : {"bgm/scene.ogg", "bgm/panic.ogg", "se/x.ogg", "se/loop.ogg", "voice/a.ogg"}) {
      const std::filesystem::path p = std::filesystem::path(DataPath) / name;
      std::filesystem::create_directories(p.parent_path());
      std::filesystem::copy_file(Melody(), p);
    }
    config_ = std::make_unique<CGlobalConfig>(dir_.path() + "/");
    TheConfig = config_.get();
  }
  void TearDown() override {
    // The order matters: tasks go first, while the sounds and the config they may use still exist,
    // then the sounds, then the library. TheConfig is cleared before the object behind it is
    // destroyed.
    ShutdownTaskSystem();
    Sounds().ReleaseAll();
    TheConfig = nullptr;
    config_.reset();
    Sound_Terminate();
    SoundThread_TestFailCreate(0);
    DataPath = saved_;
    TheDialogState = AdvDialogState{};
    SetEngineMessageSink(nullptr);
    ScriptFixture::TearDown();
  }
  static SoundPlayers& Sounds() { return TheMediaObjects().Sounds(); }
  // A handle of -1 means that no sound is loaded, and it is checked before the library is asked.
  static bool Playing(const CSound& s) { return s.Handle != -1 && Sound_IsPlaying(s.Handle) == 1; }
  // Music, a loop, a voice and every effect slot of both kinds.
  void StartTheScene() {
    script->Script_PlayBgm(Repeat::Loop, 0, "bgm\\scene.ogg");
    script->Script_PlayBgSe(1, "se\\loop.ogg");
    script->PlayVoiceFile(1.0f, "voice\\a.ogg");
    for (int slot = 0; slot < SoundPlayers::kSeSlots; ++slot) {
      script->PlaySeSlot(slot, Repeat::Loop, 0, "se\\x.ogg");
      script->PlayHseSlot(slot, Repeat::Loop, 0, "se\\x.ogg");
    }
  }
  int AudibleEffects() {
    int n = 0;
    for (const CSE& s : Sounds().se) n += Playing(s);
    for (const CHSE& s : Sounds().hse) n += Playing(s);
    return n;
  }
  // One update sees the bit as newly pressed, then the input is left released. That update also
  // advances a running fade by one step, which the counts in the tests include.
  void Press(int bit) {
    in_.PrevButtons = 0;
    in_.Buttons = bit;
    UpdateAllTasks();
    in_.PrevButtons = bit;
    in_.Buttons = 0;
  }

  zorbe_test::RecordingSink messages_;
  zorbe_test::ScopedFakeAudio audio_;
  zorbe_test::TempDir dir_;
  std::unique_ptr<CGlobalConfig> config_;
  std::string saved_;
  CInput in_;
};

TEST_F(EmergencyScreenTest, EverySoundIsSilentBehindItAndOnlyCancelEndsIt) {
  StartTheScene();
  // Checked before the cover exists: if the scene had never been audible, the silence tested below
  // would prove nothing.
  ASSERT_EQ(AudibleEffects(), 2 * SoundPlayers::kSeSlots);
  ASSERT_TRUE(Sounds().BgmPlaying());
  ASSERT_TRUE(Playing(Sounds().voice.Voice()));

  int restores = 0;
  // The callback restores the scene's sounds and counts its own calls. The cover deletes itself at
  // the end of its fade, so later checks look it up by key and leave this pointer alone.
  auto* screen = new CEmergency(
      "", "bgm\\panic.ogg",
      [&] {
        ++restores;
        script->RestoreSounds();
      },
      &in_);
  EXPECT_TRUE(TheDialogState.Modal) << "the game stands still";
  EXPECT_EQ(AudibleEffects(), 0) << "all sixteen slots of both kinds, not only the first";
  EXPECT_FALSE(Playing(Sounds().voice.Voice()));
  EXPECT_FALSE(Playing(Sounds().voice.Background()));
  EXPECT_FALSE(Playing(Sounds().backgroundSe.Object(0)) || Playing(Sounds().backgroundSe.Object(1)));
  EXPECT_EQ(Sounds().bgm.Name(), "bgm\\panic.ogg") << "its own music";
  EXPECT_TRUE(Playing(Sounds().bgm.Active()));
  // The music player has two sound objects, and 1 - ActiveIndex() is the one not in use; the
  // scene's track must not go on playing there.
  EXPECT_FALSE(Playing(Sounds().bgm.Object(1 - Sounds().bgm.ActiveIndex()))) << "the scene's music is gone";

  // A left click, and many frames, change nothing.
  Press(INPUT_DECIDE);
  for (int i = 0; i < 300; ++i) UpdateAllTasks();
  EXPECT_TRUE(FindTaskByKey(CEmergency::kTaskKey));
  EXPECT_FALSE(screen->Fading());
  EXPECT_FLOAT_EQ(screen->Alpha(), 1.0f);
  EXPECT_EQ(AudibleEffects(), 0);

  // Cancel: 20 fading updates, the press's own the first; a second press
  // during the fade neither restarts nor speeds it.
  Press(INPUT_CANCEL);
  EXPECT_TRUE(screen->Fading());
  for (int i = 0; i < 9; ++i) UpdateAllTasks();
  Press(INPUT_CANCEL);
  // The first press made 1 update, the loop 9 and the second press 1, so alpha is 1 - 11 / 20 =
  // 0.45. A restarted fade would be near 1 again. Eight more make 19, with the cover still there.
  EXPECT_NEAR(screen->Alpha(), 0.45f, 1e-5f) << "11 fading updates";
  for (int i = 0; i < 8; ++i) UpdateAllTasks();
  EXPECT_TRUE(FindTaskByKey(CEmergency::kTaskKey));
  EXPECT_EQ(restores, 0);
  UpdateAllTasks();  // the 20th
  EXPECT_FALSE(FindTaskByKey(CEmergency::kTaskKey));
  EXPECT_EQ(restores, 1);
  EXPECT_FALSE(TheDialogState.Modal);
  EXPECT_EQ(Sounds().bgm.Name(), "bgm\\scene.ogg") << "the scene's music comes back from its record";
  EXPECT_TRUE(Sounds().BgmPlaying());
}

TEST_F(EmergencyScreenTest, WithoutPictureOrMusicItStillSilencesAndEnds) {
  StartTheScene();
  // An empty callback, an empty music name and a picture that is not in the data directory: the
  // cover must do without all three and still close.
  auto* screen = new CEmergency("missing.png", "", {}, &in_);
  EXPECT_FALSE(screen->HasPicture() && messages_.errors.empty()) << "the failed picture is reported";
  EXPECT_FALSE(Sounds().BgmPlaying()) << "no music of its own: silence";
  EXPECT_EQ(Sounds().bgm.Name(), "");
  EXPECT_EQ(AudibleEffects(), 0);
  UpdateAllTasks();
  DrawAllTasks();  // a picture that failed draws nothing
  Press(INPUT_CANCEL);
  EXPECT_TRUE(screen->Fading());
  // The press made the first fading update, so these 19 complete the 20.
  for (int i = 0; i < 19; ++i) UpdateAllTasks();
  EXPECT_FALSE(FindTaskByKey(CEmergency::kTaskKey));
  EXPECT_FALSE(TheDialogState.Modal);
}

}  // namespace
