// Interface sounds are heard whole on the real sound library over the
// manual-clock device: a sound keeps playing when another interface sound
// starts, when the same one starts again, and when the object that played
// it loads another file or goes with its screen; such a sound is let go of
// once it ends, and stopped when every sound must stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "media_objects/sound_players.h"
#include "tests/media_objects/sound_fixture.h"

namespace {

using namespace DaDor;

class SystemSoundTest : public zorbe_test::SoundObjectsTest {
 protected:
  void SetUp() override {
    SoundObjectsTest::SetUp();
    WriteWave("se/over.wav", 4 * kFrameSamples);  // four frames long
    WriteWave("se/click.wav", 4 * kFrameSamples);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  SoundPlayers players_;
};

TEST_F(SystemSoundTest, ASoundPlaysOnWhateverStartsOrGoesAfterIt) {
  const struct Case {
    const char* what;
    bool screensOwn;  // played by a screen's own object, else by the players
    int heardAtOnce;  // sounds heard together in the frame after
    void (*after)(SoundPlayers& players, std::unique_ptr<CSystemSound>& own);
  } cases[] = {
      {"another interface sound starts", false, 2, [](SoundPlayers& p, auto&) { p.PlaySystemSound("se\\click.wav"); }},
      {"the same sound starts again", false, 2, [](SoundPlayers& p, auto&) { p.PlaySystemSound("se\\over.wav"); }},
      {"the screen's object loads another file", true, 1, [](SoundPlayers&, auto& own) { own->Load("se\\click.wav"); }},
      {"the screen's object goes", true, 1, [](SoundPlayers&, auto& own) { own.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto own = std::make_unique<CSystemSound>();
    ASSERT_TRUE(own->Load("se\\over.wav"));
    int handle = -1;
    if (c.screensOwn) {
      own->PlayOneShot();
      handle = own->Handle;
    } else {
      ASSERT_TRUE(players_.PlaySystemSound("se\\over.wav"));
      handle = players_.LastSystemSound().Handle;
    }
    Frames(2);  // half of it heard
    c.after(players_, own);
    // The next frame's output: each sound is a steady +-8000.
    const std::vector<int16_t> out = audio_.device.render(kFrameSamples);
    CSound::UpdateAll();
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GE(peak, 8000 * c.heardAtOnce - 100) << "the first sound is still heard";
    EXPECT_EQ(Sound_IsPlaying(handle), 1) << "still playing three frames in";
    Frames(4);
    EXPECT_EQ(CSound::FinishingCount(), 0) << "a sound let go of is deleted once it has ended";
    players_.ReleaseAll();
  }
}

TEST_F(SystemSoundTest, ReleasingEveryPlayerStopsSoundsLetGoOf) {
  auto own = std::make_unique<CSystemSound>();
  ASSERT_TRUE(own->Load("se\\over.wav"));
  own->PlayOneShot();
  const int handle = own->Handle;
  own.reset();
  Frame();
  ASSERT_EQ(CSound::FinishingCount(), 1);
  ASSERT_EQ(Sound_IsPlaying(handle), 1);
  players_.ReleaseAll();
  EXPECT_EQ(CSound::FinishingCount(), 0);
  EXPECT_EQ(Sound_IsPlaying(handle), -1) << "stopped and deleted";
}

}  // namespace
