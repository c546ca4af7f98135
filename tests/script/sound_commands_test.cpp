// The sound commands on the program's players, with the sound library on the
// manual-clock audio device and a private data folder holding copies of the
// sample's melody: what each command plays, the now-playing records it
// writes, the restore after a load, the voice volumes and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/global_config.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/log.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "media_objects/engine_media.h"
#include "script/script_text_tags.h"
#include "tests/script/script_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace DaDor;

std::string Melody() {
  const char* root = std::getenv("ZORBE_TEST_DATA");  // the tests folder
  std::string tests = root ? std::string(root) : std::string(ZORBE_SOURCE_DIR) + "/tests";
  return tests + "/../sample/data/bgm/title.ogg";
}

class SoundCommandsTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    // A load clears the screen through the task list: each test starts
    // with a list of its own.
    InitTaskSystem();
    ScriptFixture::SetUp();
    Log_SetEnabled(0);
    SoundThread_TestFailCreate(1);
    ASSERT_EQ(Sound_Startup(), 0);
    ASSERT_TRUE(dir_.ok());
    saved_ = DataPath;
    DataPath = dir_.path() + "/data/";
    for (const char* name : {"bgm/a.ogg", "bgm/b.ogg", "se/x.ogg", "se/y.ogg", "voice/ab001.ogg", "voice/a.ogg",
                             "voice/b.ogg", "voice/cd002.ogg"}) {
      const std::filesystem::path p = std::filesystem::path(DataPath) / name;
      std::filesystem::create_directories(p.parent_path());
      std::filesystem::copy_file(Melody(), p);
    }
    config_ = std::make_unique<CGlobalConfig>(dir_.path() + "/");
    TheConfig = config_.get();
  }
  void TearDown() override {
    Sounds().ReleaseAll();
    TheConfig = nullptr;
    config_.reset();
    Sound_Terminate();
    SoundThread_TestFailCreate(0);
    DataPath = saved_;
    ScriptFixture::TearDown();
    ShutdownTaskSystem();
  }
  static SoundPlayers& Sounds() { return TheMediaObjects().Sounds(); }
  void Run(const std::string& text) {
    Load(text);
    RunToEnd();
  }
  static bool Playing(const CSound& s) { return s.Handle != -1 && Sound_IsPlaying(s.Handle) == 1; }

  zorbe_test::ScopedFakeAudio audio_;
  zorbe_test::TempDir dir_;
  std::unique_ptr<CGlobalConfig> config_;
  std::string saved_;
};

TEST_F(SoundCommandsTest, MusicIsRecordedAndAFadeOutIsNotRestoredByALoad) {
  Run("BGM \"BGM\\A.ogg\", 4410\n");
  const BgmRecord& r = block->BgmPlaying;
  EXPECT_EQ(r.Playing, 1);
  EXPECT_STREQ(r.File, "bgm\\a.ogg") << "lower-cased";
  EXPECT_EQ(r.Loop, 1);
  const int32_t loopPosition = r.LoopPosition;  // a packed field
  EXPECT_EQ(loopPosition, 4410);
  EXPECT_EQ(Sounds().bgm.Name(), "bgm\\a.ogg");
  EXPECT_TRUE(Sounds().BgmPlaying());

  Run("BGM \"\"\n");
  EXPECT_EQ(r.Playing, 0);
  EXPECT_EQ(Sounds().bgm.Name(), "");
  EXPECT_EQ(Sounds().bgm.Active().FadeFramesLeft, 120) << "a fade over 120 frames";
  // A load of this state does not bring the music back.
  script->RestoreSounds();
  EXPECT_EQ(Sounds().bgm.Name(), "");

  Run("BGMONCE \"bgm\\b.ogg\"\n");
  EXPECT_EQ(r.Playing, 1);
  EXPECT_EQ(r.Loop, 0);
  const int32_t noLoopPosition = r.LoopPosition;
  EXPECT_EQ(noLoopPosition, 0);
  // After a load the record plays again.
  Sounds().ReleaseAll();
  script->RestoreSounds();
  EXPECT_EQ(Sounds().bgm.Name(), "bgm\\b.ogg");
  EXPECT_TRUE(Sounds().BgmPlaying());
  EXPECT_TRUE(Boxes().empty());
}

// A load plays the saved music and background loop again; what the slot
// does not hold falls silent.
TEST_F(SoundCommandsTest, ALoadRestoresTheSavedSounds) {
  Run("BGM \"bgm\\a.ogg\"\nBGSE \"se\\x.ogg\"\n");
  script->FillSaveState();
  auto slot = std::make_unique<GameStateBlock>(*block);
  Run("BGM \"bgm\\b.ogg\"\nBGSE \"\"\n");
  Sounds().ReleaseAll();
  ASSERT_TRUE(script->LoadGameStateBlock(*slot));
  EXPECT_EQ(Sounds().bgm.Name(), "bgm\\a.ogg");
  EXPECT_TRUE(Sounds().BgmPlaying());
  EXPECT_EQ(block->NowPlaying2.Playing, 1);
  EXPECT_TRUE(Boxes().empty());
}

// The music and loop tags of a message line go through the interpreter's
// routines: the game state holds what they started or stopped, so a save
// made after them plays that on a load, not what an earlier command started.
TEST_F(SoundCommandsTest, TextTagsNoteTheirMusicAndLoopsInTheGameState) {
  ScriptTextTags tags(script.get());
  Run("BGM \"bgm\\a.ogg\"\nBGSE \"se\\x.ogg\"\n");
  tags.PlayBgm("BGM\\B.ogg", Repeat::Loop, 2205);  // <BGM loopin=2205 file=BGM\B.ogg >
  tags.FadeOutBackgroundSe();                      // </BGSE>
  tags.PlayBackgroundHse("se\\y.ogg");             // <BGHSE file=se\y.ogg >
  EXPECT_STREQ(block->BgmPlaying.File, "bgm\\b.ogg");
  const int32_t loopPosition = block->BgmPlaying.LoopPosition;  // a packed field
  EXPECT_EQ(loopPosition, 2205);
  EXPECT_EQ(block->NowPlaying2.Playing, 0);
  EXPECT_EQ(block->NowPlaying3.Playing, 1);
  EXPECT_STREQ(block->NowPlaying3.File, "se\\y.ogg");
  script->FillSaveState();
  auto slot = std::make_unique<GameStateBlock>(*block);

  Run("BGM \"bgm\\a.ogg\"\n");
  Sounds().ReleaseAll();
  ASSERT_TRUE(script->LoadGameStateBlock(*slot));
  EXPECT_EQ(Sounds().bgm.Name(), "bgm\\b.ogg") << "the tag's music, not the command's";
  EXPECT_TRUE(Sounds().BgmPlaying());
  EXPECT_EQ(block->NowPlaying2.Playing, 0);

  tags.PlayBgm("bgm\\a.ogg", Repeat::Once, 2205);  // <BGMONCE file=bgm\a.ogg >
  EXPECT_EQ(block->BgmPlaying.Loop, 0);
  const int32_t oncePosition = block->BgmPlaying.LoopPosition;
  EXPECT_EQ(oncePosition, 0);
  tags.StopBgm();  // </BGM>
  EXPECT_EQ(block->BgmPlaying.Playing, 0);
  EXPECT_FALSE(Sounds().BgmPlaying());
  EXPECT_TRUE(Boxes().empty());
}

// A scene replay starts on a cleared screen: the music, the background
// voice and loops and the first effect slots of the scene it left stop,
// and their records say so (the replay's own BGM starts its music).
TEST_F(SoundCommandsTest, ASceneReplayStartsInSilence) {
  Run("BGM \"bgm\\a.ogg\"\nBGSE \"se\\x.ogg\"\nBGHSE \"se\\y.ogg\"\nBGVOICE \"cd002\"\nSE \"se\\y.ogg\"\n"
      "HSE \"se\\x.ogg\", 0\n");
  ASSERT_TRUE(Sounds().BgmPlaying());
  ASSERT_TRUE(Playing(Sounds().se[0]));
  ASSERT_TRUE(Playing(Sounds().hse[0]));
  Load("A = 1\nSCENE S1\nB = 1\n");
  script->AddScene("S1", 3);
  script->StartSceneReplay("S1", 1);
  EXPECT_TRUE(script->ScriptMode);
  EXPECT_FALSE(Sounds().BgmPlaying());
  EXPECT_EQ(block->BgmPlaying.Playing, 0);
  EXPECT_EQ(block->NowPlaying1.Playing, 0);
  EXPECT_EQ(block->NowPlaying2.Playing, 0);
  EXPECT_EQ(block->NowPlaying3.Playing, 0);
  EXPECT_FALSE(Playing(Sounds().voice.Background()));
  EXPECT_FALSE(Playing(Sounds().backgroundSe.Active()));
  EXPECT_FALSE(Playing(Sounds().backgroundHse.Active()));
  EXPECT_FALSE(Playing(Sounds().se[0]));
  EXPECT_FALSE(Playing(Sounds().hse[0]));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundCommandsTest, TheSameBackgroundLoopDoesNotRestart) {
  Run("BGSE \"se\\x.ogg\"\n");
  EXPECT_EQ(block->NowPlaying2.Playing, 1);
  EXPECT_STREQ(block->NowPlaying2.File, "se\\x.ogg");
  EXPECT_EQ(block->NowPlaying2.Flag, 1);
  const int active = Sounds().backgroundSe.ActiveIndex();
  Run("BGSE \"se\\x.ogg\"\n");
  EXPECT_EQ(Sounds().backgroundSe.ActiveIndex(), active) << "no cross-fade";
  Run("BGSE \"se\\y.ogg\"\n");
  EXPECT_NE(Sounds().backgroundSe.ActiveIndex(), active) << "another name cross-fades";
  EXPECT_STREQ(block->NowPlaying2.File, "se\\y.ogg");
  Run("BGSE \"\"\nBGHSE \"se\\x.ogg\"\n");
  EXPECT_EQ(block->NowPlaying2.Playing, 0);
  EXPECT_EQ(block->NowPlaying3.Playing, 1);
  EXPECT_EQ(Sounds().backgroundHse.Name(), "se\\x.ogg");
  Run("BGHSE \"\"\n");
  EXPECT_EQ(block->NowPlaying3.Playing, 0);
}

TEST_F(SoundCommandsTest, EffectsPlayOnTheirSlotWithTheirCount) {
  Run("SE \"se\\x.ogg\", 3, 2\n");
  CSE& three = Sounds().se[3];
  EXPECT_TRUE(Playing(three));
  EXPECT_EQ(three.RepeatsLeft, 2) << "heard twice in all";
  Sounds().se[3].StartGuard = 0;
  Run("SE \"\", 3\n");
  EXPECT_FALSE(Playing(three));
  Run("SE \"se\\y.ogg\", 3.7, 0\n");  // truncated to slot 3; 0: looped
  EXPECT_TRUE(Playing(three));
  Run("SE \"se\\x.ogg\", 16\nSE \"se\\x.ogg\", -1\n");  // outside the slots: nothing
  for (int i = 0; i < SoundPlayers::kSeSlots; ++i) {
    if (i == 3) continue;
    EXPECT_FALSE(Sounds().se[static_cast<size_t>(i)].Loaded) << i;
  }

  Run("LOOPSE \"se\\x.ogg\"\nHSE \"se\\y.ogg\", 2\n");
  EXPECT_TRUE(Playing(Sounds().se[1])) << "LOOPSE plays once on slot 1";
  EXPECT_EQ(Sounds().se[1].RepeatsLeft, 1);
  EXPECT_TRUE(Playing(Sounds().hse[2]));
  Run("SE \"se\\y.ogg\"\n");
  ASSERT_TRUE(Playing(Sounds().se[0]));
  Run("LOOPSE \"\"\n");
  EXPECT_FALSE(Playing(Sounds().se[0])) << "LOOPSE with no name stops slot 0";
  EXPECT_TRUE(Playing(Sounds().se[1]));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundCommandsTest, VoicesTakeTheirCharactersVolume) {
  script->VoiceCharacters[0] = {"zz", 100.0f};
  script->VoiceCharacters[2] = {"ab", 50.0f};
  script->VoiceCharacters[3] = {"a", 100.0f};  // later: the first match wins
  config_->CharacterVolume[2] = 80;
  Run("VOICE \"ab001\"\n");
  CVoiceObject& voice = Sounds().voice.Voice();
  EXPECT_TRUE(Playing(voice));
  EXPECT_FLOAT_EQ(voice.VolumeFactor, 0.4f);  // 80 × 50 % / 100
  EXPECT_EQ(Sounds().voice.SpeakerKey(), "A");
  config_->CharacterMute[2] = true;
  Run("VOICE \"ab001\"\n");
  EXPECT_FLOAT_EQ(voice.VolumeFactor, 0.0f);
  EXPECT_FLOAT_EQ(script->GetVoiceVolume("voice\\cd002.ogg"), 1.0f) << "no keyword: full";
  Run("VOICE \"\"\n");
  EXPECT_FALSE(Playing(voice));

  Run("BGVOICE \"cd002\"\n");
  EXPECT_EQ(block->NowPlaying1.Playing, 1);
  EXPECT_STREQ(block->NowPlaying1.File, "voice\\cd002.ogg");
  EXPECT_TRUE(Playing(Sounds().voice.Background()));
  Run("VOICE_BG \"\"\n");
  EXPECT_EQ(block->NowPlaying1.Playing, 0);
  EXPECT_EQ(Sounds().voice.Background().Handle, -1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundCommandsTest, VoiceTablePicksByIndexNormalisedAndCapped) {
  struct Case {
    const char* text;
    const char* speaker;
  };
  std::string many = "VOICETABLE 65";  // 70 strings: only the first 64 count
  for (int i = 0; i < 70; ++i) many += i == 1 ? ", \"b\"" : ", \"a\"";
  const Case cases[] = {
      {"VOICETABLE 5, \"a\", \"b\"\n", "B"},  // 5 mod 2 = 1
      {"VOICETABLE 4, \"a\", \"b\"\n", "A"},
      {"VOICETABLE -1, \"a\", \"b\"\n", "B"},  // counted from the end
      {"VOICETABLE -4, \"b\", \"a\"\n", "B"},
  };
  for (const Case& c : cases) {
    Sounds().voice.Voice().StartGuard = 0;
    Run(c.text);
    EXPECT_EQ(Sounds().voice.SpeakerKey(), c.speaker) << c.text;
  }
  Sounds().voice.Voice().StartGuard = 0;
  Run(many + "\n");
  EXPECT_EQ(Sounds().voice.SpeakerKey(), "B") << "65 mod 64 = 1";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundCommandsTest, AMissingNameOrCommaIsReported) {
  const char* texts[] = {
      "BGM 5\n", "SE 5\n", "BGSE 5\n", "BGHSE 5\n", "VOICE 5\n", "BGVOICE 5\n", "VOICETABLE 1 \"a\"\n"};
  for (const char* text : texts) {
    dialogs.clear();
    script = std::make_unique<CAdvScript>(block.get(), &host);
    Run(text);
    EXPECT_EQ(Boxes().size(), 1u) << text;
  }
  EXPECT_EQ(block->BgmPlaying.Playing, 0);
  EXPECT_EQ(Sounds().bgm.Name(), "");
}

// WAITBGM holds the script while the music plays and lets it go once the
// music has stopped; without music it passes at once.
TEST_F(SoundCommandsTest, WaitBgmHoldsWhileTheMusicPlays) {
  Load("BGM \"bgm\\a.ogg\"\nWAITBGM\nA = 1\n");
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(Sounds().BgmPlaying());
  EXPECT_EQ(Var("A"), 0) << "the music plays";
  Sounds().StopBgm();
  ASSERT_FALSE(Sounds().BgmPlaying());
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Var("A"), 1);

  Load("BGMWAIT\nB = 1\n");
  RunToEnd(5);
  EXPECT_EQ(Var("B"), 1);
}

// The system sounds of the settings file play on the system-sound player;
// a choice panel cleared away by a load closes with the choice close sound.
TEST_F(SoundCommandsTest, SystemSoundsPlayOnTheSystemSoundPlayer) {
  script->SystemSoundFiles[1] = "se\\x.ogg";
  EXPECT_TRUE(script->PlaySystemSound(1));
  EXPECT_TRUE(Playing(Sounds().LastSystemSound()));
  EXPECT_FALSE(script->PlaySystemSound(2)) << "no file";
  Sounds().ReleaseAll();
  EXPECT_FALSE(Playing(Sounds().LastSystemSound()));

  InitTaskSystem();
  script->SystemSoundFiles[CAdvScript::kSelectCloseSound] = "se\\y.ogg";
  script->SelectPanel = new Task(100);
  ASSERT_NE(script->SelectPanel, nullptr);
  script->ClearScreen();
  EXPECT_EQ(script->SelectPanel, nullptr);
  EXPECT_TRUE(Playing(Sounds().LastSystemSound()));
  ShutdownTaskSystem();
}

// In the debug mode a sound that a statement or a voiced line names but the
// game does not have is a warning naming the line (the player hears nothing
// and is told nothing, as before). VOICE takes a name: voice\NAME.ogg.
TEST_F(SoundCommandsTest, TheDebugModeNamesTheLineOfASoundTheGameLacks) {
  std::vector<std::string> lines;
  script->DebugTrace = true;
  script->DebugOut = [&lines](const std::string& line) {
    if (line.find("warning:") != std::string::npos) lines.push_back(line);
  };
  PassMessages();
  Run("BGM \"bgm\\a.ogg\"\r\n"
      "BGM \"bgm\\gone.ogg\"\r\n"
      "SE \"SE\\X.OGG\", 2\r\n"
      "SE \"se\\none.ogg\", 2\r\n"
      "VOICE \"ab001\"\r\n"
      "VOICE \"voice\\ab001.ogg\"\r\n"
      "BGVOICE \"zz\"\r\n"
      "VOICETABLE 0, \"a\", \"nob\"\r\n"
      "\x81\x79"
      "A,ab001\x81\x7a\r\n\x81\x75x\x81\x76\r\n\r\n"  // 【A,ab001】「x」
      "\x81\x79"
      "A,nov\x81\x7a\r\n\x81\x75y\x81\x76\r\n\r\n"  // 【A,nov】「y」
      "A = 1\r\n");
  ASSERT_EQ(Var("A"), 1);
  const std::vector<std::string> expected = {"line 2: BGM: bgm\\gone.ogg is not found",
                                             "line 4: SE: se\\none.ogg is not found",
                                             "line 6: VOICE: voice\\voice\\ab001.ogg.ogg is not found",
                                             "line 7: BGVOICE: voice\\zz.ogg is not found",
                                             "line 8: VOICETABLE: voice\\nob.ogg is not found",
                                             "line 12: voice\\nov.ogg is not found"};
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
}

}  // namespace
