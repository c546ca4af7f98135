// The engine's sound objects on the real sound library over the
// manual-clock device: the category volume rules with the player's
// settings, fades, repeats, stops, the start guard and the live registry.
#include "media_objects/sound_objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/path_util.h"
#include "lib/base/log.h"
#include "media_objects/sound_players.h"
#include "tests/media_objects/sound_fixture.h"

namespace {

using namespace DaDor;
using zorbe_test::SoundObjectsTest;

// The product of the master and category levels is cut to a whole number, not rounded: 33 and 50
// give 16.5, so 16, and 99 and 99 give 98.01, so 98. Either mute forces 0 whatever the two levels
// are.
TEST(SoundLevelsTest, CategoryBase) {
  struct Case {
    int master;
    bool masterMute;
    int se;
    bool seMute;
    int base;
  } cases[] = {
      {100, false, 50, false, 50}, {33, false, 50, false, 16},  {100, true, 50, false, 0},  {100, false, 50, true, 0},
      {0, false, 100, false, 0},   {50, false, 100, false, 50}, {99, false, 99, false, 98},
  };
  for (const Case& c : cases) {
    SoundLevels l;
    l.master = c.master;
    l.masterMute = c.masterMute;
    l.volume[static_cast<int>(SoundCategory::Se)] = c.se;
    l.mute[static_cast<int>(SoundCategory::Se)] = c.seMute;
    EXPECT_EQ(CategoryBase(l, SoundCategory::Se), c.base) << c.master << " " << c.se;
    // Only the Se entries were changed, so music must follow the master alone. The case with
    // seMute set still expects 100 here: one category's mute must not reach another.
    EXPECT_EQ(CategoryBase(l, SoundCategory::Bgm), c.masterMute ? 0 : c.master) << "other categories stay at 100";
  }
}

// Runs without the fixture, so no settings object exists. The levels must then come from the
// defaults of SoundLevels instead of a read through the null TheConfig.
TEST(SoundLevelsTest, DefaultsWithoutSettings) {
  TheConfig = nullptr;
  const SoundLevels l = CurrentSoundLevels();
  EXPECT_EQ(l.master, 100);
  EXPECT_TRUE(l.bgmAutoFade);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CategoryBase(l, static_cast<SoundCategory>(i)), 100);
}

// The settings are read again on each volume update, so a change made while the effect plays is
// heard after the next Frame(). AuxVolume and AuxMute act as the master pair over the effect's own
// SeVolume and SeMute.
TEST_F(SoundObjectsTest, EffectVolumesFollowTheSettings) {
  WriteWave("se/a.wav", 44100);
  CSE se;
  ASSERT_TRUE(se.Load("se\\a.wav"));
  // Changed after the load and before the play, so the 127 below (50 / 100 x 255 = 127.5, cut) can
  // only come from the play itself; no frame has run yet.
  config_->SeVolume = 50;
  se.PlayOneShot();
  EXPECT_EQ(Level(se.Handle), LevelOf255(127)) << "applied by the play itself";
  config_->AuxVolume = 33;
  Frame();
  EXPECT_EQ(Level(se.Handle), LevelOf255(40)) << "int(0.33 x 50) = 16 -> int(16 / 100 x 255)";
  config_->SeMute = true;
  Frame();
  EXPECT_EQ(Level(se.Handle), LevelOf255(0));
  config_->SeMute = false;
  config_->AuxMute = true;
  Frame();
  EXPECT_EQ(Level(se.Handle), LevelOf255(0));
  config_->AuxMute = false;
  config_->AuxVolume = 100;
  config_->SeVolume = 100;
  // Both settings are back at 100, which leaves the factor as the only thing lowering the level:
  // 0.5 x 255 = 127.5, cut to 127.
  se.VolumeFactor = 0.5f;
  Frame();
  EXPECT_EQ(Level(se.Handle), LevelOf255(127)) << "the factor scales the 0..255 value";
}

// Each class reads its own category: with that category at 50 and every
// other at 100 it is at 127.
TEST_F(SoundObjectsTest, EachClassFollowsItsOwnCategory) {
  WriteWave("a.wav", 44100);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CSound>()> make;
    int32_t CGlobalConfig::*volume;
  } cases[] = {
      {"CSE", [] { return std::make_unique<CSE>(); }, &CGlobalConfig::SeVolume},
      {"CHSE", [] { return std::make_unique<CHSE>(); }, &CGlobalConfig::HseVolume},
      {"CSystemSound", [] { return std::make_unique<CSystemSound>(); }, &CGlobalConfig::SystemSeVolume},
      {"CVoiceObject", [] { return std::make_unique<CVoiceObject>(); }, &CGlobalConfig::VoiceVolume},
      {"CBGMObject", [] { return std::make_unique<CBGMObject>(); }, &CGlobalConfig::BgmVolume},
      {"CBackgroundSEObject", [] { return std::make_unique<CBackgroundSEObject>(); }, &CGlobalConfig::SeVolume},
      {"CBackgroundHSEObject", [] { return std::make_unique<CBackgroundHSEObject>(); }, &CGlobalConfig::HseVolume},
      {"CBackgroundVoiceObject", [] { return std::make_unique<CBackgroundVoiceObject>(); }, &CGlobalConfig::BgvVolume},
  };
  for (const Case& c : cases) {
    // Clears the 50 that the case before left in its own setting; without this a class reading the
    // wrong category could still show 127.
    config_->SetDefaults();
    (*config_).*(c.volume) = 50;
    std::unique_ptr<CSound> s = c.make();
    ASSERT_TRUE(s->Load("a.wav")) << c.name;
    s->PlayLooping();
    EXPECT_EQ(Level(s->Handle), LevelOf255(127)) << c.name;
  }
}

// The default fade takes 120 frames, two seconds at 60 a second. StartFade only sets the fade up;
// each UpdateAll then moves it by 1/120, so the first frame leaves 119/120 and 119 frames to go.
TEST_F(SoundObjectsTest, FadeOfTwoSeconds) {
  WriteWave("bgm/a.wav", 44100);
  CBGMObject m;
  ASSERT_TRUE(m.Load("bgm\\a.wav"));
  m.PlayLooping();
  EXPECT_EQ(Level(m.Handle), LevelOf255(255));
  m.StartFade(0.0f);
  Frame();
  EXPECT_FLOAT_EQ(m.FadeValue, 119.0f / 120.0f);
  EXPECT_EQ(m.FadeFramesLeft, 119);
  // Counts from 1 because one frame has already run: 60 in total, half of the fade, and 0.5 x 255
  // is cut to 127.
  for (int i = 1; i < 60; ++i) Frame();
  EXPECT_FLOAT_EQ(m.FadeValue, 0.5f);
  EXPECT_EQ(Level(m.Handle), LevelOf255(127));
  for (int i = 60; i < 120; ++i) Frame();
  // Compared exactly, not with the float tolerance: the last step has to land on the target, as
  // 120 added steps could leave a small rounding rest and a sound that is never quite silent.
  EXPECT_EQ(m.FadeValue, 0.0f) << "exactly the target";
  EXPECT_EQ(m.FadeFramesLeft, 0);
  EXPECT_EQ(Level(m.Handle), LevelOf255(0));
  Frame();
  EXPECT_EQ(m.FadeValue, 0.0f);
  EXPECT_EQ(Sound_IsPlaying(m.Handle), 1) << "a faded loop keeps playing";
  // A load keeps the fade.
  ASSERT_TRUE(m.Load("bgm\\a.wav"));
  // The cross-fades of the standing players build on this: a new file loaded into a faded object
  // rises from the level left there.
  EXPECT_EQ(m.FadeValue, 0.0f);
}

// A length of 0 leaves no frame to spread the fade over, so StartFade itself has to set the
// target; no update runs before the check.
TEST_F(SoundObjectsTest, FadeOfNoFramesJumps) {
  CBGMObject m;
  m.FadeLength = 0;
  m.StartFade(0.0f);
  EXPECT_EQ(m.FadeValue, 0.0f);
  m.FadeLength = 10;
  // Started with 10 frames, then the length drops to 2. A step worked out from the new length with
  // the old count must not carry the value past 1, and a single update has to finish the fade.
  m.StartFade(1.0f);
  m.FadeLength = 2;  // shortened while the fade runs: it ends at the target
  CSound::UpdateAll();
  EXPECT_EQ(m.FadeValue, 1.0f);
}

// Starts runs the frame's parts itself instead of calling Frame(), because it must look at the
// sound between the device's output and the walks.
class SoundRepeatTest : public SoundObjectsTest {
 protected:
  // Counts the starts over `frames` frames: the sound plays after the
  // frame's walks when it did not at the end of the device's output (or
  // before the first frame).
  int Starts(CSound& s, int frames, int stopAtFrame = -1) {
    // The caller has already played the sound, so this counts the first start; the loop adds only
    // the replays.
    int starts = Sound_IsPlaying(s.Handle) == 1 ? 1 : 0;
    for (int f = 0; f < frames; ++f) {
      if (f == stopAtFrame) s.Stop();
      Render(kFrameSamples);
      const bool before = Sound_IsPlaying(s.Handle) == 1;
      CSound::UpdateAll();
      CSound::RepeatAll();
      // Silent after the output but playing after the walks means that RepeatAll started it again.
      // This needs a file shorter than one frame: 300 samples against 735.
      if (!before && Sound_IsPlaying(s.Handle) == 1) ++starts;
    }
    return starts;
  }
};

// RepeatsLeft includes the play under way. With 3 it goes to 2 and 1 at the two replays and to 0
// when the last play has ended. Twelve frames are enough for the largest count, 5, and leave idle
// frames in which an extra start would show.
TEST_F(SoundRepeatTest, RepeatCountIsHowOftenItIsHeard) {
  WriteWave("se/short.wav", 300);  // ends within a frame
  for (int n : {1, 2, 3, 5}) {
    CSE se;
    ASSERT_TRUE(se.Load("se\\short.wav"));
    se.PlayOneShot(n);
    EXPECT_EQ(Starts(se, 12), n) << n;
    EXPECT_EQ(se.RepeatsLeft, 0);
  }
}

// Frame 0 makes the first replay. The stop comes before the output of frame 1, so that frame's
// walk finds a silent sound with no repeats left and must not take it for one that ended by
// itself.
TEST_F(SoundRepeatTest, AStopDropsTheRepeats) {
  WriteWave("se/short.wav", 300);
  CSE se;
  ASSERT_TRUE(se.Load("se\\short.wav"));
  se.PlayOneShot(3);
  EXPECT_EQ(Starts(se, 12, /*stopAtFrame=*/1), 2) << "the first play and one replay, then nothing";
  EXPECT_EQ(se.RepeatsLeft, 0);
}

TEST_F(SoundRepeatTest, OneShotIsNotReplayedAndLoopsKeepPlaying) {
  WriteWave("se/short.wav", 300);
  CSE once, loop;
  ASSERT_TRUE(once.Load("se\\short.wav"));
  ASSERT_TRUE(loop.Load("se\\short.wav"));
  once.PlayOneShot();
  loop.PlayLooping();
  // Five frames are 3675 samples, more than twelve lengths of the file, so only a loop can still
  // be playing afterwards.
  for (int f = 0; f < 5; ++f) Frame();
  EXPECT_EQ(Sound_IsPlaying(once.Handle), 0);
  EXPECT_EQ(Sound_IsPlaying(loop.Handle), 1);
}

TEST_F(SoundObjectsTest, StartGuardRefusesASecondPlayInOneFrame) {
  WriteWave("se/short.wav", 300);
  CSE se;
  ASSERT_TRUE(se.Load("se\\short.wav"));
  se.PlayOneShot();
  EXPECT_EQ(se.StartGuard, 1);
  // The guard is still set from the first play. A refused play must change nothing, so the count
  // stays at 1 rather than becoming 4.
  se.PlayOneShot(4);
  EXPECT_EQ(se.RepeatsLeft, 1) << "refused";
  Frame();
  EXPECT_EQ(se.StartGuard, 0);
  se.PlayOneShot(4);
  EXPECT_EQ(se.RepeatsLeft, 4);
  // A new file in the same frame may start: the sound the guard was for is
  // gone with the reload.
  WriteWave("se/other.wav", 300);
  ASSERT_TRUE(se.Load("se\\other.wav"));
  se.PlayOneShot(2);
  EXPECT_EQ(Sound_IsPlaying(se.Handle), 1);
  EXPECT_EQ(se.RepeatsLeft, 2);
}

TEST_F(SoundObjectsTest, UnloadedObjectsDoNothing) {
  CSE se;
  EXPECT_FALSE(se.Load("se\\missing.wav"));
  EXPECT_FALSE(se.Loaded);
  EXPECT_EQ(se.Handle, -1);
  // A play without a loaded file must return before it touches the guard or the count: a guard set
  // here would block a real play later in the same frame.
  se.PlayOneShot(3);
  EXPECT_EQ(se.StartGuard, 0);
  EXPECT_EQ(se.RepeatsLeft, 1);
  se.StartFade(0.0f);
  se.Stop();
  Frame();
  EXPECT_FALSE(se.IsAudible());
}

// A sound a layout leaves out (an empty name) opens no file and logs nothing;
// a missing one is logged as before.
TEST_F(SoundObjectsTest, AnEmptyNameOpensNothingAndLogsNothing) {
  Log_SetOnScreen(1);
  const auto lastLine = [] {
    std::vector<std::u16string> lines;
    Log_GetOnScreenLines(&lines);
    return lines.empty() ? std::u16string() : lines.back();
  };
  // A marker: if the empty load or the play after it wrote anything, this would no longer be the
  // last line.
  Log_AddTextWide(u"before the loads\n");
  CSE se;
  EXPECT_FALSE(se.Load(""));
  EXPECT_FALSE(se.Loaded);
  se.PlayOneShot();
  EXPECT_EQ(lastLine(), u"before the loads");
  EXPECT_FALSE(se.Load("se\\missing.wav"));
  EXPECT_NE(lastLine().find(u"missing.wav"), std::u16string::npos) << "a missing file is still reported";
  Log_SetOnScreen(0);
}

TEST_F(SoundObjectsTest, RegistryListsLiveObjects) {
  // The registry is shared by the whole process, so the test compares with the count at its start
  // and does not expect zero.
  const int before = CSound::LiveCount();
  {
    CSE a;
    CBGMObject b;
    EXPECT_EQ(CSound::LiveCount(), before + 2);
  }
  EXPECT_EQ(CSound::LiveCount(), before);
  // The walks only see live objects: a fade of an object made and deleted in
  // between is not touched.
  auto m = std::make_unique<CBGMObject>();
  m->StartFade(0.0f);
  CSound::UpdateAll();
  EXPECT_EQ(m->FadeFramesLeft, 119);
  // Destruction must take the object off the registry, or the two walks below would go through a
  // dangling pointer.
  m.reset();
  CSound::UpdateAll();
  CSound::RepeatAll();
}

TEST_F(SoundObjectsTest, ObjectsOutliveTheLibrary) {
  WriteWave("a.wav", 1000);
  auto se = std::make_unique<CSE>();
  ASSERT_TRUE(se->Load("a.wav"));
  Sound_Terminate();
  CSound::UpdateAll();
  CSound::RepeatAll();
  se.reset();  // deletes a handle of a library that has ended
  // Started again so that the fixture's TearDown has a running library to end.
  ASSERT_EQ(Sound_Startup(), 0);
}

TEST_F(SoundObjectsTest, SoundPathsResolve) {
  WriteWave("se/ding.opus", 10);
  WriteWave("se/plain.wav", 10);
  std::string data = DataPath;
  ToLowerSjis(data);  // the whole path is lower-cased; the file layer finds any case
  EXPECT_EQ(ResolveSoundPath("SE\\PLAIN.WAV"), data + "se\\plain.wav") << "lower-cased";
  EXPECT_EQ(ResolveSoundPath("se\\ding.ogg"), data + "se\\ding.opus") << "the .opus spelling";
  EXPECT_EQ(ResolveSoundPath("se\\none.wav"), NetworkCachePath + DataPath + "se\\none.wav")
      << "the cache folder's name when nothing is there";
  CSE missing;
  EXPECT_FALSE(missing.Load("se\\none.wav"));
  // UpdatePath is a global; it is put back at the end so that later tests do not search this
  // test's folder.
  const std::string savedUpdate = UpdatePath;
  UpdatePath = dir_.path() + "/update/";
  std::filesystem::create_directories(UpdatePath + "se");
  // The same file now exists in both folders, so only the search order decides which path is
  // returned.
  std::filesystem::copy_file(DataPath + "se/plain.wav", UpdatePath + "se/plain.wav");
  EXPECT_EQ(ResolveSoundPath("se\\plain.wav"), UpdatePath + "se\\plain.wav") << "the update folder first";
  EXPECT_EQ(ResolveSoundPath("se\\ding.ogg"), data + "se\\ding.opus") << "the data folder after the update folder";
  UpdatePath = savedUpdate;
}
}  // namespace
