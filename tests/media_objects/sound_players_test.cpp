// The standing players on the real sound library over the manual-clock
// device: music and loop cross-fades, effect slots, voices lowering the
// music and silencing background voices of the same speaker.
#include "media_objects/sound_players.h"

#include <gtest/gtest.h>

#include "tests/media_objects/sound_fixture.h"

namespace {

using namespace DaDor;

// Adds the standing players and their files. 44100 samples are 60 frames, so a one-shot of a bgm
// file stays busy through the short waits of the slot tests, while se/short.wav ends within one
// frame. The first letter of a voice file names its speaker, so those names matter.
class SoundPlayersTest : public zorbe_test::SoundObjectsTest {
 protected:
  void SetUp() override {
    // Comes first because it points DataPath at the private folder that WriteWave writes to.
    SoundObjectsTest::SetUp();
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) WriteWave(std::string("bgm/") + name, 44100);
    WriteWave("se/short.wav", 300);
    WriteWave("voice/a001.wav", 3000);  // about four frames
    WriteWave("voice/b001.wav", 3000);
    WriteWave("voice/ab.wav", 44100);  // background voices of A and B
    WriteWave("voice/bb.wav", 44100);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // A member of the fixture, so it is destroyed after TearDown has ended the sound library; its
  // sounds must cope with deleting their handles then.
  SoundPlayers players_;
};

// ---------------------------------------------------------------------------
// Music.

TEST_F(SoundPlayersTest, NewMusicCrossFadesWithThePlayingOne) {
  // The player owns two sound objects and changes over to the other one for each new name. The
  // first play uses object 1, the second object 0, the third object 1 again.
  CBGM& bgm = players_.bgm;
  players_.PlayBgm("bgm\\a.wav");
  ASSERT_EQ(bgm.ActiveIndex(), 1);
  CSound& a = bgm.Object(1);
  EXPECT_EQ(a.StartMark, 3);
  EXPECT_EQ(a.FadeValue, 1.0f) << "nothing was heard before: full at once";
  EXPECT_EQ(a.FadeFramesLeft, 0);
  EXPECT_TRUE(players_.BgmPlaying());
  Frames(120);

  players_.PlayBgm("bgm\\b.wav");
  CSound& b = bgm.Object(0);
  EXPECT_EQ(bgm.ActiveIndex(), 0);
  EXPECT_EQ(bgm.Name(), "bgm\\b.wav");
  // The count shows that a fade was started. Its starting level is whatever the object held
  // before, which the third track below makes visible with 0.
  EXPECT_EQ(b.FadeFramesLeft, 120) << "A was audible: B fades in from its object's level";
  EXPECT_EQ(a.FadeFramesLeft, 120);
  Frames(60);
  EXPECT_FLOAT_EQ(a.FadeValue, 0.5f);
  Frames(60);
  EXPECT_EQ(a.FadeValue, 0.0f);
  EXPECT_EQ(b.FadeValue, 1.0f);
  EXPECT_EQ(Sound_IsPlaying(a.Handle), 1) << "A goes on unheard until its object is reused";

  // C goes into A's object, which is at 0 now: it rises over 120 frames.
  players_.PlayBgm("bgm\\c.wav");
  EXPECT_EQ(bgm.ActiveIndex(), 1);
  // The load into the reused object keeps the faded level, so the new track starts silent and the
  // two cross evenly, both at 0.5 after 60 of the 120 frames.
  EXPECT_EQ(a.FadeValue, 0.0f);
  Frames(60);
  EXPECT_FLOAT_EQ(a.FadeValue, 0.5f);
  EXPECT_FLOAT_EQ(b.FadeValue, 0.5f);
  Frames(60);
  EXPECT_EQ(a.FadeValue, 1.0f);
  EXPECT_EQ(b.FadeValue, 0.0f);
}

TEST_F(SoundPlayersTest, MusicAfterAFadingStopStartsAtFullLevel) {
  CBGM& bgm = players_.bgm;
  players_.PlayBgm("bgm\\a.wav");
  // Requested in the same frame as A, this one goes into object 0 and leaves object 1 fading to 0,
  // the level that the third track finds there.
  players_.PlayBgm("bgm\\b.wav");  // A's object (1) fades out
  Frames(120);
  players_.FadeOutBgm();  // B fades out too
  Frames(120);
  // B's loop still runs at level 0, so playing here means being heard, not merely having a running
  // handle.
  EXPECT_FALSE(players_.BgmPlaying());
  players_.PlayBgm("bgm\\c.wav");  // into object 1, at 0 since A faded
  CSound& c = bgm.Object(1);
  // Nothing is audible, so there is nothing to cross with, and the level left at 0 is replaced by
  // 1 at once. Background loops differ: they rise from the old level even after silence.
  EXPECT_EQ(c.FadeValue, 1.0f);
  EXPECT_EQ(c.FadeFramesLeft, 0);
  EXPECT_TRUE(players_.BgmPlaying());
}

TEST_F(SoundPlayersTest, SameMusicAgain) {
  CBGM& bgm = players_.bgm;
  players_.PlayBgm("bgm\\a.wav");
  CSound& a = bgm.Active();
  const int handle = a.Handle;
  Frames(2);
  // The same name is ignored while its music can be heard: no change of object, no reload and no
  // new fade, so a script may repeat the request freely.
  players_.PlayBgm("bgm\\a.wav");
  EXPECT_EQ(&bgm.Active(), &a) << "nothing happens while it plays";
  EXPECT_EQ(a.Handle, handle);
  EXPECT_EQ(a.FadeFramesLeft, 0);

  players_.FadeOutBgm();
  Frames(120);
  EXPECT_EQ(a.FadeValue, 0.0f);
  // Once faded out, the same name is not ignored. It restarts in the same object with the file
  // already loaded and rises from 0 over 120 frames, unlike a new name, which would jump to full
  // level.
  players_.PlayBgm("bgm\\a.wav");
  EXPECT_EQ(&bgm.Active(), &a) << "restarted in its own object";
  EXPECT_EQ(a.Handle, handle) << "not loaded again";
  EXPECT_EQ(a.FadeValue, 0.0f);
  EXPECT_EQ(a.FadeFramesLeft, 120);
  Frames(120);
  EXPECT_EQ(a.FadeValue, 1.0f);
}

TEST_F(SoundPlayersTest, StoppedMusicRestartsOnTheSameName) {
  players_.PlayBgm("bgm\\a.wav");
  Frames(1);
  players_.StopBgm();
  EXPECT_FALSE(players_.BgmPlaying());
  Frames(1);
  // The player still knows this name from before the stop, so the request may be ignored only
  // while the music is really playing.
  players_.PlayBgm("bgm\\a.wav");
  EXPECT_TRUE(players_.BgmPlaying());
}

TEST_F(SoundPlayersTest, MusicOnceEnds) {
  WriteWave("bgm/jingle.wav", 1000);
  players_.PlayBgmOnce("bgm\\jingle.wav");
  EXPECT_TRUE(players_.BgmPlaying());
  // The jingle's 1000 samples end in the second frame (735 a frame), which leaves three more
  // frames in which a wrong repeat would show.
  Frames(5);
  EXPECT_FALSE(players_.BgmPlaying()) << "played once, not looped or repeated";
  players_.PlayBgm("bgm\\a.wav");
  Frames(5);
  EXPECT_TRUE(players_.BgmPlaying()) << "looping music goes on";
}

TEST_F(SoundPlayersTest, AFailedLoadIsTriedAgain) {
  players_.PlayBgm("bgm\\a.wav");
  Frames(1);
  players_.PlayBgm("bgm\\late.wav");
  // The name is emptied on a failed load. If it stayed, the next request for the same file could
  // be taken for music already chosen and never be tried again.
  EXPECT_EQ(players_.bgm.Name(), "") << "nothing of that name plays";
  EXPECT_FALSE(players_.BgmPlaying());
  EXPECT_EQ(players_.bgm.Object(1).FadeFramesLeft, 120) << "the music before still fades out";
  WriteWave("bgm/late.wav", 44100);
  players_.PlayBgm("bgm\\late.wav");
  EXPECT_EQ(players_.bgm.Name(), "bgm\\late.wav");
  EXPECT_TRUE(players_.BgmPlaying());
  // And the music before can come back by its name.
  Frames(1);
  players_.FadeOutBgm();
  Frames(120);
  players_.PlayBgm("bgm\\a.wav");
  EXPECT_TRUE(players_.BgmPlaying());
}

TEST_F(SoundPlayersTest, ThreeMusicRequestsInOneFrame) {
  // Skipping through the script: the third name goes into the object that
  // started the first one in this very frame, and is still heard.
  players_.PlayBgm("bgm\\a.wav");
  players_.PlayBgm("bgm\\b.wav");
  // Object 1 still has its start guard from the first request, as no frame has run to clear it.
  // Loading a different file lifts the guard; without that the third track would be refused and
  // stay silent.
  players_.PlayBgm("bgm\\c.wav");
  EXPECT_EQ(players_.bgm.Name(), "bgm\\c.wav");
  EXPECT_TRUE(players_.BgmPlaying());
}

// ---------------------------------------------------------------------------
// Background loops.

TEST_F(SoundPlayersTest, LoopsRiseFromTheirObjectsLevel) {
  CBackgroundSE& loop = players_.backgroundSe;
  players_.PlayBackgroundSe("bgm\\a.wav");
  EXPECT_EQ(loop.Active().FadeValue, 1.0f) << "a fresh object starts at full level";
  // Goes into the second object while A fades to 0 in the first, so the third loop finds that
  // first object at 0.
  players_.PlayBackgroundSe("bgm\\b.wav");
  Frames(120);
  players_.FadeOutBackgroundSe();
  Frames(120);
  EXPECT_FALSE(loop.IsPlaying());
  players_.PlayBackgroundSe("bgm\\c.wav");  // into the object A faded out of
  CSound& c = loop.Active();
  // Unlike music, a loop is not set to full level when nothing else is heard; it keeps the 0 left
  // in its object and takes the full 120 frames to rise.
  EXPECT_EQ(c.FadeValue, 0.0f);
  EXPECT_EQ(c.FadeFramesLeft, 120);
  Frames(120);
  EXPECT_EQ(c.FadeValue, 1.0f);
}

TEST_F(SoundPlayersTest, LoopsUseTheirOwnCategory) {
  config_->SeVolume = 100;
  config_->HseVolume = 50;
  players_.PlayBackgroundHse("bgm\\a.wav");
  EXPECT_EQ(Level(players_.backgroundHse.Active().Handle), LevelOf255(127));
  config_->HseMute = true;
  Frames(1);
  EXPECT_EQ(Level(players_.backgroundHse.Active().Handle), LevelOf255(0));
  players_.PlayBackgroundSe("bgm\\b.wav");
  // The mute set above belongs to the other category, so this loop must start at full level.
  EXPECT_EQ(Level(players_.backgroundSe.Active().Handle), LevelOf255(255));
}

// ---------------------------------------------------------------------------
// Effect slots.

TEST_F(SoundPlayersTest, EffectsOfOneFrameTakeTheirOwnSlots) {
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 0);
  EXPECT_EQ(players_.PlaySe("bgm\\a.wav"), 1);
  EXPECT_EQ(Sound_IsPlaying(players_.se[0].Handle), 1);
  EXPECT_EQ(Sound_IsPlaying(players_.se[1].Handle), 1);
  Frames(1);  // the short one ended
  // The search begins after the slot used last, so slot 2 is taken although slot 0 is already free
  // again.
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 2) << "slots are taken in turn";
  for (int i = 3; i < 16; ++i) EXPECT_EQ(players_.PlaySe("bgm\\a.wav"), i);
  // The turn has wrapped past 15. Slot 0 is idle since its short sound ended a frame ago.
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 0) << "the first free one";
  // Slot 1 still plays its long file from the frame before. Its start guard has run out, so it may
  // be replaced, while slots 0 and 2 to 15 were started in this frame.
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 1) << "none free: the next in turn not started this frame gives way";
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), -1) << "every slot started a sound this frame";
  Frames(1);
  // The refused play did not move the turn: slot 1 was used last, so 2 comes next, and its short
  // sound has ended.
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 2) << "finished sounds free their slots";
  EXPECT_EQ(players_.PlaySe("se\\missing.wav"), -1);
  // The two kinds of effect have separate slots and separate turns, so this one starts at 0
  // whatever the other has used.
  EXPECT_EQ(players_.PlayHse("se\\short.wav"), 0);
}

TEST_F(SoundPlayersTest, BusySlotsAreReusedInTurn) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(players_.PlaySe("bgm\\a.wav"), i);
  // Clears the start guards. Without this frame all 16 slots would count as started just now and
  // the next play would return -1.
  Frames(1);
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 0) << "every slot still sounds: the next in turn gives way";
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 1);
}

TEST_F(SoundPlayersTest, RepeatingEffectKeepsItsSlot) {
  EXPECT_EQ(players_.PlaySe("se\\short.wav", 3), 0);
  Frames(1);
  EXPECT_EQ(players_.PlaySe("se\\short.wav"), 1);
  // Has to drop the pending repeats as well as the sound: slot 0 was asked for three plays, and
  // the frames that follow give RepeatAll the chance to start it again.
  players_.StopAllSe();
  Frames(3);
  for (int i = 0; i < 2; ++i) EXPECT_NE(Sound_IsPlaying(players_.se[static_cast<size_t>(i)].Handle), 1);
}

TEST_F(SoundPlayersTest, StopTheLastEffect) {
  // With no effect played so far there is no last slot, and the call must do nothing.
  players_.StopLastSe();  // none yet
  ASSERT_EQ(players_.PlaySe("bgm\\a.wav"), 0);
  ASSERT_EQ(players_.PlaySe("bgm\\b.wav", 3), 1);
  players_.StopLastSe();
  EXPECT_EQ(Sound_IsPlaying(players_.se[1].Handle), 0);
  EXPECT_EQ(players_.se[1].RepeatsLeft, 0);
  EXPECT_EQ(Sound_IsPlaying(players_.se[0].Handle), 1) << "the one before goes on";
  Frames(3);
  EXPECT_EQ(Sound_IsPlaying(players_.se[1].Handle), 0) << "not replayed";
  // A failed play leaves no last effect. The stop after it must not fall back to slot 0, which is
  // still sounding.
  EXPECT_EQ(players_.PlaySe("se\\missing.wav"), -1);
  players_.StopLastSe();  // the failed play stops nothing
  EXPECT_EQ(Sound_IsPlaying(players_.se[0].Handle), 1);
  players_.StopLastHse();
  ASSERT_EQ(players_.PlayHse("bgm\\a.wav"), 0);
  players_.StopLastHse();
  EXPECT_EQ(Sound_IsPlaying(players_.hse[0].Handle), 0);
}

TEST_F(SoundPlayersTest, MusicTagCalls) {
  players_.PlayBgm("bgm\\a.wav", Repeat::Once, 0);
  // RepeatsLeft counts the play under way, so 1 means that no replay follows.
  EXPECT_EQ(players_.bgm.Active().RepeatsLeft, 1) << "once";
  players_.PlayBgm("bgm\\b.wav", Repeat::Loop, 100);
  EXPECT_EQ(players_.bgm.LoopPosition(), 100);
  EXPECT_TRUE(players_.BgmPlaying());
}

TEST_F(SoundPlayersTest, SystemSound) {
  config_->SystemSeVolume = 50;
  EXPECT_TRUE(players_.PlaySystemSound("se\\short.wav"));
  EXPECT_EQ(Level(players_.LastSystemSound().Handle), LevelOf255(127));
  EXPECT_FALSE(players_.PlaySystemSound("se\\missing.wav"));
}

// ---------------------------------------------------------------------------
// Voices.

TEST_F(SoundPlayersTest, MusicIsLoweredWhileAVoicePlays) {
  players_.PlayBgm("bgm\\a.wav");
  players_.PlayBackgroundSe("bgm\\b.wav");
  const CSound& music = players_.bgm.Active();
  const CSound& loop = players_.backgroundSe.Active();
  EXPECT_EQ(Level(music.Handle), LevelOf255(255));
  players_.PlayVoice("voice\\a001.wav");
  EXPECT_TRUE(players_.VoicePlaying());
  EXPECT_EQ(players_.voice.SpeakerKey(), "A");
  // The lowering is worked out by the frame's update, not by PlayVoice, so one frame must pass
  // before it can be seen.
  Frames(1);
  // Two thirds of 255 is exactly 170, so a small float error can cut it to 169. The expected value
  // is therefore computed in float steps rather than written as a number.
  const int lowered = static_cast<int>(100.0f / 1.5f / 100.0f * 255.0f);
  EXPECT_EQ(Level(music.Handle), LevelOf255(lowered));
  EXPECT_EQ(Level(loop.Handle), LevelOf255(lowered));
  // The voice's 3000 samples last just over four frames. Seven frames after its start it has ended
  // and an update has run since, which brings the music back.
  Frames(6);  // the voice ends
  EXPECT_FALSE(players_.VoicePlaying());
  EXPECT_EQ(Level(music.Handle), LevelOf255(255)) << "restored the frame after";

  config_->BgmAutoFade = false;
  // The same voice plays again, so the setting is the only difference from the lowered case above.
  players_.PlayVoice("voice\\a001.wav");
  Frames(1);
  EXPECT_EQ(Level(music.Handle), LevelOf255(255)) << "AUTOFADE off";
}

// The speakers' keys are compared on each update: A's voice silences A's background voice, but
// only lowers B's to two thirds. Both return to full level without a new play once the voice has
// ended.
TEST_F(SoundPlayersTest, BackgroundVoiceOfTheSpeaker) {
  CVoice& voice = players_.voice;
  voice.PlayBackground("voice\\ab.wav");
  EXPECT_EQ(voice.BackgroundSpeakerKey(), "A");
  EXPECT_EQ(Level(voice.Background().Handle), LevelOf255(255));
  players_.PlayVoice("voice\\a001.wav");
  Frames(1);
  EXPECT_EQ(Level(voice.Background().Handle), LevelOf255(0)) << "the same speaker: silent";
  // Changed while A's voice still plays: its 3000 samples outlast the two frames run by the next
  // check.
  voice.PlayBackground("voice\\bb.wav");
  Frames(1);
  EXPECT_EQ(Level(voice.Background().Handle), LevelOf255(static_cast<int>(100.0f / 1.5f / 100.0f * 255.0f)))
      << "another speaker: two thirds";
  Frames(6);
  EXPECT_EQ(Level(voice.Background().Handle), LevelOf255(255)) << "the voice ended";
}

TEST_F(SoundPlayersTest, VoiceVolumeAndCharacterPan) {
  players_.PlayVoice("voice\\b001.wav", 0.5f);
  EXPECT_EQ(Level(players_.voice.Voice().Handle), LevelOf255(127));
  EXPECT_EQ(Sound_GetPan(players_.voice.Voice().Handle), 0) << "no character entries: centred";
  EXPECT_EQ(players_.voice.GetCharacterVolume("B"), 0.0f);
  players_.voice.characters[3] = {"XB", 0.25f};
  // The entry is named XB and the key is only B, so the lookup is not a comparison of whole names,
  // and it reaches entries beyond the first.
  EXPECT_EQ(players_.voice.GetCharacterVolume("B"), 0.25f);
  // An empty string is contained in every name, so a bare substring search would find XB here; the
  // empty key has to give 0 instead.
  EXPECT_EQ(players_.voice.GetCharacterVolume(""), 0.0f);
  players_.StopVoice();
  EXPECT_FALSE(players_.VoicePlaying());
}

// The folder is cut off before the letter is taken and the letter is made upper case, so a001
// gives A. A path that ends in its separator has no file name and gives an empty key, as does an
// empty path.
TEST(SpeakerKeyTest, FirstLetterOfTheFileName) {
  EXPECT_EQ(SpeakerKeyOf("voice\\a001.ogg"), "A");
  EXPECT_EQ(SpeakerKeyOf("B002.ogg"), "B");
  EXPECT_EQ(SpeakerKeyOf("voice\\"), "");
  EXPECT_EQ(SpeakerKeyOf(""), "");
}

TEST(SoundHandlerTest, ClearEmptiesEveryEntry) {
  CSEHandler h;
  h.entries[5].sound = std::make_unique<CSE>();
  h.entries[5].name = "x";
  // Taken after the entry's sound was made, so it includes that sound; the drop by one below
  // proves that Clear destroys it and does not merely forget it.
  const int live = CSound::LiveCount();
  h.Clear();
  EXPECT_EQ(h.entries[5].sound, nullptr);
  EXPECT_EQ(h.entries[5].name, "");
  EXPECT_EQ(CSound::LiveCount(), live - 1);
}

}  // namespace
