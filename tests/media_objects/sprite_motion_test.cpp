// Motion playback: the frame clock and loops of CSpriteMotion, and profile
// sprites loaded from their files, drawing their parts, hit areas and loops.
#include "media_objects/sprite_motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_objects/sprite.h"
#include "media_objects/ssad.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/media_objects/ssad_builder.h"
#include "tests/support/recording_message_sink.h"

namespace {

using zorbe_test::MediaTest;
using zorbe_test::SsadBuilder;

std::unique_ptr<SsadMotion> Motion(int lastFrame, int fps) {
  SsadBuilder::Header h;
  h.lastFrame = lastFrame;
  h.fps = fps;
  SsadBuilder b(h);
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1});
  return SsadParse(b.bytes.data(), b.bytes.size(), nullptr);
}

TEST(SpriteMotionTest, SetFrameWrapsAndClamps) {
  CSpriteMotion m;
  ASSERT_TRUE(m.LoadData(1, false, Motion(50, 30)));  // end frame 100
  ASSERT_EQ(m.EndFrame(), 100);
  EXPECT_TRUE(m.Baked());
  const struct {
    int loop, loopStart, frame, expected;
  } cases[] = {
      {1, 0, 250, 50}, {1, 40, 250, 70}, {0, 0, 250, 100}, {1, 0, -5, 0}, {1, 0, 100, 100}, {1, 100, 250, 100},
  };
  for (const auto& c : cases) {
    m.loop = c.loop;
    m.loopStart = c.loopStart;
    m.SetFrame(c.frame);
    EXPECT_EQ(m.CurrentFrame(), c.expected) << c.loop << " " << c.loopStart << " " << c.frame;
  }
}

TEST(SpriteMotionTest, FrameStepFollowsTheRate) {
  const struct { int fps, step, end; } cases[] = {{30, 2, 20}, {24, 2, 20}, {60, 1, 10}, {120, 1, 10}, {1000, 1, 10}};
  for (const auto& c : cases) {
    CSpriteMotion m;
    ASSERT_TRUE(m.LoadData(1, false, Motion(10, c.fps)));
    EXPECT_EQ(m.FrameStep(), c.step) << c.fps;
    EXPECT_EQ(m.EndFrame(), c.end) << c.fps;
  }
}

TEST(SpriteMotionTest, AutoRestartBakesOnStart) {
  CSpriteMotion m;
  ASSERT_TRUE(m.LoadData(1, true, Motion(10, 30)));
  EXPECT_EQ(m.PlayData(), nullptr);
  m.Start();
  ASSERT_NE(m.PlayData(), nullptr);
  EXPECT_TRUE(m.Baked());
  m.Stop();
  EXPECT_EQ(m.PlayData(), nullptr);
  m.Start();
  EXPECT_NE(m.PlayData(), nullptr);
  EXPECT_FALSE(m.LoadData(1, false, nullptr));  // a refused file changes nothing
  EXPECT_NE(m.PlayData(), nullptr);
}

// A draw-order cache of more than 2^20 entries (part count x frames) is
// refused as a failed allocation is: "Motion Error.." and a motion that
// draws nothing. One within the limit keeps its cache.
TEST(SpriteMotionTest, AnOversizedDrawOrderCacheIsAMotionError) {
  // 9,999 frames of `parts` parts.
  auto wide = [](int parts) {
    SsadBuilder::Header h;
    h.lastFrame = 9998;
    h.fps = 60;
    h.parts = parts;
    SsadBuilder b(h);
    for (int i = 0; i < parts; ++i) b.Part(i == 0 ? 1 : 0).Chunk("MYID", {i - 1}).Chunk("PAID", {-1});
    return SsadParse(b.bytes.data(), b.bytes.size(), nullptr);
  };
  zorbe_test::RecordingSink sink;
  SetEngineMessageSink(&sink);
  CSpriteMotion m;
  ASSERT_TRUE(m.LoadData(0, false, wide(105)));  // 1,049,895 entries: past 2^20
  EXPECT_EQ(sink.fatal, std::vector<std::string>{"Motion Error.."});
  EXPECT_TRUE(m.DrawOrder(0).empty()) << "nothing is drawn";
  EXPECT_TRUE(m.DrawOrder(5000).empty());
  ASSERT_TRUE(m.LoadData(0, false, wide(104)));  // 1,039,896: cached
  EXPECT_EQ(sink.fatal.size(), 1u);
  EXPECT_EQ(m.DrawOrder(3).size(), 104u);
  SetEngineMessageSink(nullptr);
}

using zorbe_test::kGreen;
using zorbe_test::kRed;

class ProfileSpriteTest : public MediaTest {
 protected:
  void WriteMotion(const std::string& name, const SsadBuilder& b) {
    WriteBytes(name, std::string(b.bytes.begin(), b.bytes.end()));
  }
  // A root and one 20 x 10 picture part at (100, 50) of picture `picture`,
  // a hit area 8 x 8 at (0, 0), over `lastFrame` frames at 30 a second.
  SsadBuilder OnePart(int lastFrame = 10, int picture = 0) {
    SsadBuilder::Header h;
    h.lastFrame = lastFrame;
    h.parts = 3;
    SsadBuilder b(h);
    b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
    b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("PCID", {picture}).Chunk("AREA", {0, 0, 20, 10});
    b.Track("POSX", 1, {0, 100000, 0, 0, 0, 0, 0}).Track("POSY", 1, {0, 50000, 0, 0, 0, 0, 0});
    b.Part(3).Chunk("MYID", {1}).Chunk("PAID", {-1}).Chunk("AREA", {0, 0, 8, 8});
    return b;
  }
  void WriteProfile(const std::string& name, const std::string& text) { WriteBytes(name, text); }
};

TEST_F(ProfileSpriteTest, LoadsThroughTheCacheAndDraws) {
  WritePicture("chara/parts.png", 32, 32, kRed, kRed);
  WriteMotion("chara/stand.ssa", OnePart());
  WriteProfile("chara/hero.ssp",
               "[Source]\r\nlist_max=1\r\n1=.\\parts.png\r\n[Motion]\r\nlist_max=1\r\n1=stand.ssa\r\n");
  CSpriteHandler cache;
  const int entry = cache.Acquire("chara\\hero.ssp", {.motionOption = 1, .loop = true});
  ASSERT_GE(entry, 0);
  CSprite& s = *cache.Get(entry);
  ASSERT_TRUE(s.IsLoaded()) << (sink_.errors.empty() ? "" : sink_.errors[0]);
  EXPECT_TRUE(sink_.errors.empty());
  EXPECT_EQ(s.Kind(), kSpriteProfile);
  EXPECT_EQ(s.GetWidth(), 1);
  EXPECT_EQ(s.LastMotionIndex(), 0);
  ASSERT_NE(s.Motion(0), nullptr);
  EXPECT_TRUE(s.Motion(0)->Baked());

  s.Draw(4, 10, 20, 1.0f, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(Ink().left, 110);
  EXPECT_EQ(Ink().top, 70);
  EXPECT_EQ(Ink().right, 130);
  EXPECT_EQ(Ink().bottom, 80);
  ASSERT_EQ(s.HitRectCount(), 1);
  EXPECT_EQ(s.HitRect(0).right, 8);

  // Twice as large about the part's origin (its top-left).
  Clear();
  s.Draw(4, 10, 20, 1.0f, 2.0f, 2.0f, 0, 0);
  EXPECT_EQ(Ink().left, 210);
  EXPECT_EQ(Ink().right, 250);
  EXPECT_EQ(Ink().bottom, 140);

  s.SelectMotion(100);
  s.SelectMotion(-1);
  EXPECT_EQ(s.CurrentMotionIndex(), 0);
}

// A child of a parent at scale 2 sits twice as far from it.
TEST_F(ProfileSpriteTest, ParentScaleDoublesTheChildOffset) {
  WritePicture("p.png", 32, 32, kGreen, kGreen);
  int lefts[2] = {};
  for (int scale : {1000, 2000}) {
    SsadBuilder::Header h;
    h.lastFrame = 4;
    h.parts = 3;
    SsadBuilder b(h);
    b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
    b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("SUCD", {1}).Chunk("AREA", {0, 0, 4, 4});
    b.Track("POSX", 1, {0, 100000, 0, 0, 0, 0, 0}).Track("SCAX", 1, {0, scale, 0, 0, 0, 0, 0});
    b.Track("HIDE", 1, {0, 1});  // the parent itself is not shown
    b.Part(0).Chunk("MYID", {1}).Chunk("PAID", {0}).Chunk("SUCD", {1}).Chunk("AREA", {0, 0, 10, 10});
    b.Track("POSX", 1, {0, 30000, 0, 0, 0, 0, 0}, 0, 1, 10000).Track("SCAX", 0, {}, 0, 1, 10000);
    WriteMotion("m.ssa", b);
    WriteProfile("s.ssp", "[Source]\nlist_max=1\n1=p.png\n[Motion]\nlist_max=1\n1=m.ssa\n");
    Clear();
    CSprite s;
    ASSERT_TRUE(s.Load("s.ssp", {.motionOption = 1, .loop = true}));
    s.Draw(0, 0, 0, 1.0f, 1.0f, 1.0f, 0, 0);
    lefts[scale / 1000 - 1] = Ink().left;
  }
  EXPECT_EQ(lefts[0], 130);
  EXPECT_EQ(lefts[1], 160);
}

// Faults the playback survives: a picture index beyond the 30 slots, more
// than ten hit areas, a frame rate above 60, a one-frame motion.
TEST_F(ProfileSpriteTest, BadIndicesManyHitAreasAndOneFrame) {
  WritePicture("p.png", 32, 32, kRed, kRed);
  {
    SsadBuilder::Header h;
    h.lastFrame = 0;
    h.parts = 14;
    h.fps = 120;
    SsadBuilder b(h);
    b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
    b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("PCID", {45}).Chunk("AREA", {0, 0, 5, 5});
    b.Part(0).Chunk("MYID", {1}).Chunk("PAID", {-1}).Chunk("AREA", {0, 0, 5, 5});
    for (int i = 2; i < 13; ++i) b.Part(3).Chunk("MYID", {i}).Chunk("PAID", {-1}).Chunk("AREA", {0, 0, i, i});
    WriteMotion("m.ssa", b);
  }
  WriteProfile("s.ssp", "[Source]\nlist_max=1\n1=p.png\n[Motion]\nlist_max=1\n1=m.ssa\n");
  for (int option : {0, 1}) {
    Clear();
    CSprite s;
    ASSERT_TRUE(s.Load("s.ssp", {.motionOption = option, .loop = true}));
    s.Draw(0, 0, 0, 1.0f, 1.0f, 1.0f, 0, 0);
    EXPECT_EQ(Ink().right, 5) << option;  // the one-frame motion shows; index 45 is skipped
    EXPECT_EQ(s.HitRectCount(), CSprite::kMaxHitRects) << option;
  }
}

// Every fixed-point value divides by the motion's value scale: the root's
// and the parts' positions alike (at a scale other than 1000 too), also
// after a parent composition.
TEST_F(ProfileSpriteTest, OneDivisorForRootAndParts) {
  WritePicture("p.png", 32, 32, kRed, kRed);
  for (int scale : {1000, 10000, 65536}) {
    SsadBuilder::Header h;
    h.lastFrame = 2;
    h.parts = 3;
    h.scale = scale;
    SsadBuilder b(h);
    b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1}).Track("POSX", 1, {0, 20 * scale, 0, 0, 0, 0, 0});
    b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("SUCD", {1}).Chunk("AREA", {0, 0, 4, 4});
    b.Track("POSX", 1, {0, 100 * scale, 0, 0, 0, 0, 0}).Track("HIDE", 1, {0, 1});
    b.Part(0).Chunk("MYID", {1}).Chunk("PAID", {0}).Chunk("SUCD", {1}).Chunk("AREA", {0, 0, 10, 10});
    b.Track("POSX", 1, {0, 30 * scale, 0, 0, 0, 0, 0}, 0, 1, 10000);
    WriteMotion("m.ssa", b);
    WriteProfile("s.ssp", "[Source]\nlist_max=1\n1=p.png\n[Motion]\nlist_max=1\n1=m.ssa\n");
    Clear();
    CSprite s;
    ASSERT_TRUE(s.Load("s.ssp", {.motionOption = 1, .loop = true}));
    ASSERT_EQ(s.Motion(0)->ValueScale(), scale);
    s.Draw(0, 0, 0, 1.0f, 1.0f, 1.0f, 0, 0);
    EXPECT_EQ(Ink().left, 20 + 130) << scale;
    EXPECT_EQ(Ink().right, 20 + 140) << scale;
  }
}

TEST_F(ProfileSpriteTest, ProfileErrors) {
  WriteProfile("big.ssp", "[Source]\nlist_max=30\n");
  WriteProfile("many.ssp", "[Source]\nlist_max=0\n[Motion]\nlist_max=100\n");
  WriteProfile("lost.ssp", "[Source]\nlist_max=0\n[Motion]\nlist_max=1\n1=none.ssa\n");
  const struct {
    const char* name;
    bool loaded;
    const char* message;
  } cases[] = {
      {"big.ssp", false, "\" Image SizeOver."},
      {"many.ssp", false, "\" Motion SizeOver."},
      {"lost.ssp", true, "none.ssa\" Motion ReadError."},
      {"absent.ssp", false, "\" Profile ReadError."},
  };
  for (const auto& c : cases) {
    sink_.errors.clear();
    CSprite s;
    EXPECT_EQ(s.Load(c.name, {.motionOption = 1, .loop = true}), c.loaded) << c.name;
    ASSERT_EQ(sink_.errors.size(), 1u) << c.name;
    EXPECT_NE(sink_.errors[0].find(c.message), std::string::npos) << sink_.errors[0];
    s.Draw(0, 0, 0, 1.0f, 1.0f, 1.0f, 0, 0);
  }
  EXPECT_EQ(Ink().left, -1);
}

// Advancing steps the motion without drawing; a user-data key numbered 1
// sets the loop start at its frame only.
TEST_F(ProfileSpriteTest, AdvanceSetsTheLoopStartAtItsKey) {
  WritePicture("p.png", 32, 32, kRed, kRed);
  SsadBuilder b = OnePart(20);
  b.Str("UDAT");
  b.U32(32);
  b.U32(0);
  b.U32(0);
  b.Str("UKEY");
  b.U32(24);
  b.Chunk("KEYT", {5}).Chunk("KEYN", {1});
  WriteMotion("m.ssa", b);
  WriteProfile("s.ssp", "[Source]\nlist_max=1\n1=p.png\n[Motion]\nlist_max=1\n1=m.ssa\n");
  CSprite s;
  ASSERT_TRUE(s.Load("s.ssp", {.motionOption = 1, .autoRestart = true, .loop = true}));
  CSpriteMotion& m = *s.Motion(0);
  s.Advance(2, 0, 0, 1, 1, 0);  // motion frame 1: no key
  EXPECT_EQ(m.loopStart, 0);
  s.Advance(10, 0, 0, 1, 1, 0);  // motion frame 5
  EXPECT_EQ(m.loopStart, 10);
  s.AdvanceManual(40, 0, 0, 1, 1, 0);  // always motion frame 1 (sprite frame 1)
  EXPECT_EQ(m.CurrentFrame(), 1);
  EXPECT_EQ(Ink().left, -1);
}

}  // namespace
