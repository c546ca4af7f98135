// Baking SSAD motions: key interpolation, track defaults and clamps, flag
// and user-data tracks, parent composition, draw order, and the cases the
// bake must survive (one-frame motions, parent cycles, huge motions).
#include "media_objects/ssad_bake.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/media_objects/ssad_builder.h"

namespace {

using zorbe_test::SsadBuilder;

using zorbe_test::ParseSsad;

SsadBuilder::Header Frames(int lastFrame) {
  SsadBuilder::Header h;
  h.lastFrame = lastFrame;
  return h;
}

TEST(SsadBakeTest, ValueTracks) {
  SsadBuilder b(Frames(20));
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1});
  b.Track("POSX", 2, {0, 0, 1, 0, 0, 0, 0, 10, 10000, 1, 0, 0, 0, 0});   // linear 0 -> 10
  b.Track("POSY", 2, {0, 3000, 0, 0, 0, 0, 0, 8, 7000, 0, 0, 0, 0, 0});  // step 3, then 7 at 8
  b.Track("TRAN", 1, {0, 1500, 0, 0, 0, 0, 0});                          // 1.5: clamped to 1
  b.Track("SCAX", 1, {0, 120000, 0, 0, 0, 0, 0});                        // 120: clamped to 99.99
  b.Track("ANGL", 1, {4, 500, 0, 0, 0, 0, 0});                           // before frame 4: the default 0
  b.Track("HIDE", 1, {5, 0});                                            // hidden before frame 5
  b.Track("FLPH", 1, {3, 1});                                            // 0 before frame 3
  auto m = ParseSsad(b);
  ASSERT_TRUE(m);
  auto baked = SsadBakeAll(*m, 1);
  ASSERT_TRUE(baked);
  ASSERT_TRUE(SsadIsBaked(*baked));
  const SsadPart& p = baked->parts[1];
  ASSERT_EQ(p.values[kPosX].keys.size(), 21u);
  EXPECT_EQ(p.values[kPosX].keys[5].value, 5000);
  EXPECT_EQ(p.values[kPosX].keys[10].value, 10000);
  EXPECT_EQ(p.values[kPosX].keys[20].value, 10000);  // holds after the last key
  EXPECT_EQ(p.values[kPosY].keys[7].value, 3000);
  EXPECT_EQ(p.values[kPosY].keys[8].value, 7000);
  EXPECT_EQ(p.values[kTrans].keys[0].value, 1000);
  EXPECT_EQ(p.values[kScaleX].keys[0].value, 99990);
  EXPECT_EQ(p.values[kScaleY].keys[0].value, 1000);  // no keys: the default 1
  EXPECT_EQ(p.values[kAngle].keys[3].value, 0);
  EXPECT_EQ(p.values[kAngle].keys[4].value, 500);
  for (int f = 0; f <= 6; ++f) EXPECT_EQ(p.flags[kHide].keys[static_cast<size_t>(f)].value, f < 5 ? 1 : 0) << f;
  EXPECT_EQ(p.flags[kFlipH].keys[2].value, 0);
  EXPECT_EQ(p.flags[kFlipH].keys[3].value, 1);
  EXPECT_EQ(p.flags[kFlipV].keys[3].value, 0);  // no keys: 0

  // The same frame alone.
  auto one = SsadBakeFrame(*m, 5);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->lastFrame, 0);
  EXPECT_EQ(one->parts[1].values[kPosX].keys[0].value, 5000);
  EXPECT_FALSE(SsadBakeFrame(*m, 21));
  EXPECT_FALSE(SsadBakeFrame(*m, -1));
}

TEST(SsadBakeTest, KeyInterpolation) {
  SsadValueKey k{0, 0, 1, {}}, n{10, 10000, 0, {}};
  EXPECT_EQ(SsadInterpolateKey(k, n, 5), 5000);
  EXPECT_EQ(SsadInterpolateKey(k, n, 15), 10000);  // the factor is clamped
  k.interpolation = 0;
  EXPECT_EQ(SsadInterpolateKey(k, n, 9), 0);
  k.interpolation = 2;  // hermite with flat tangents: smooth, symmetric
  k.params[1] = 0;
  k.params[3] = 10000;
  EXPECT_EQ(SsadInterpolateKey(k, n, 5), 5000);
  k.interpolation = 3;  // bezier with controls on the straight line: about linear
  k.params[0] = 3000;
  k.params[1] = 3000;
  k.params[2] = -3000;
  k.params[3] = -3000;
  EXPECT_NEAR(SsadInterpolateKey(k, n, 5), 5000, 60);
  EXPECT_NEAR(SsadBezierEase(0, 0, 10, 10, 3, 3, 7, 7, 0.25f), 2.5f, 0.1f);

  SsadVertexKey a{0, {0, 0, 10, 0, 0, 0, 0, -10}, 1, {}}, z{4, {0, 0, 20, 0, 0, 0, 0, 10}, 0, {}};
  int32_t out[8];
  SsadInterpolateVertexKey(a, z, 1, out);
  EXPECT_EQ(out[2], 13);  // 12.5 rounds away from zero
  EXPECT_EQ(out[7], -5);
  a.interpolation = 0;
  SsadInterpolateVertexKey(a, z, 3, out);
  EXPECT_EQ(out[2], 10);
}

// Frames without a user-data key raise nothing (they do not repeat the first
// key); a one-frame motion is baked.
TEST(SsadBakeTest, UserDataAndOneFrame) {
  SsadBuilder b(Frames(6));
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1});
  // UDAT: inherit words, then one UKEY holding KEYT 4 and KEYN 1.
  b.Str("UDAT");
  b.U32(32);
  b.U32(0);
  b.U32(0);
  b.Str("UKEY");
  b.U32(24);
  b.Chunk("KEYT", {4}).Chunk("KEYN", {1});
  auto m = ParseSsad(b);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->parts[1].userData.keys.size(), 1u);
  auto baked = SsadBakeAll(*m, 1);
  ASSERT_TRUE(baked);
  const auto& keys = baked->parts[1].userData.keys;
  for (int f = 0; f <= 6; ++f) {
    EXPECT_EQ(keys[static_cast<size_t>(f)].frame, f == 4 ? 4 : -1) << f;
    EXPECT_EQ(keys[static_cast<size_t>(f)].number, f == 4 ? 1 : 0) << f;
  }

  SsadBuilder single(Frames(0));
  single.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  single.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Track("POSX", 1, {0, 4000, 0, 0, 0, 0, 0});
  auto s = ParseSsad(single);
  ASSERT_TRUE(s);
  auto sb = SsadBakeAll(*s, 1);
  ASSERT_TRUE(sb);
  EXPECT_EQ(sb->lastFrame, 0);
  ASSERT_EQ(sb->parts[1].values[kPosX].keys.size(), 1u);
  EXPECT_EQ(sb->parts[1].values[kPosX].keys[0].value, 4000);
}

// Parent (id 0) at POSX 100 and the given scale and angle; child (id 1)
// at POSX 30 inheriting position, scale and angle fully.
std::unique_ptr<SsadMotion> ParentAndChild(int scaleThousandths, int angleThousandths, int lastFrame = 2) {
  SsadBuilder::Header h = Frames(lastFrame);
  h.parts = 3;
  SsadBuilder b(h);
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("SUCD", {1});
  b.Track("POSX", 1, {0, 100000, 0, 0, 0, 0, 0});
  b.Track("SCAX", 1, {0, scaleThousandths, 0, 0, 0, 0, 0});
  b.Track("ANGL", 1, {0, angleThousandths, 0, 0, 0, 0, 0});
  b.Part(0).Chunk("MYID", {1}).Chunk("PAID", {0}).Chunk("SUCD", {1});
  b.Track("POSX", 1, {0, 30000, 0, 0, 0, 0, 0}, 0, 1, 10000);
  b.Track("POSY", 0, {}, 0, 1, 10000);
  b.Track("SCAX", 0, {}, 0, 1, 10000);
  b.Track("ANGL", 0, {}, 0, 1, 10000);
  return ParseSsad(b);
}

TEST(SsadBakeTest, ChildFollowsItsParent) {
  for (int lastFrame : {0, 2}) {
    auto plain = SsadBakeAll(*ParentAndChild(1000, 0, lastFrame), 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->parts[2].values[kPosX].keys[0].value, 130000) << lastFrame;
    auto doubled = SsadBakeAll(*ParentAndChild(2000, 0, lastFrame), 1);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->parts[2].values[kPosX].keys[0].value, 160000) << lastFrame;  // the offset doubles
    EXPECT_EQ(doubled->parts[2].values[kScaleX].keys[0].value, 2000) << lastFrame;
  }
  // A parent turned by a quarter turn turns the offset by the opposite.
  auto turned = SsadBakeAll(*ParentAndChild(1000, 1570), 1);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->parts[2].values[kPosX].keys[1].value, 100000, 1000);
  EXPECT_NEAR(turned->parts[2].values[kPosY].keys[1].value, -30000, 1000);
  EXPECT_NEAR(turned->parts[2].values[kAngle].keys[1].value, 1570, 2);
  // The single-frame bake composes the same way.
  auto one = SsadBakeFrame(*ParentAndChild(2000, 0), 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->parts[2].values[kPosX].keys[0].value, 160000);
}

// Parent links that loop or name no part end the hide walk.
TEST(SsadBakeTest, ParentCyclesAndBadLinks) {
  SsadBuilder::Header h = Frames(3);
  h.parts = 4;
  SsadBuilder b(h);
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {1}).Track("HIDE", 1, {2, 0}, 0, 1);
  b.Part(0).Chunk("MYID", {1}).Chunk("PAID", {0}).Track("HIDE", 1, {0, 0}, 0, 1);
  b.Part(0).Chunk("MYID", {2}).Chunk("PAID", {500}).Track("HIDE", 1, {0, 0}, 0, 1).Track("FLPH", 1, {0, 1}, 0, 1);
  auto m = ParseSsad(b);
  ASSERT_TRUE(m);
  auto baked = SsadBakeAll(*m, 1);
  ASSERT_TRUE(baked);
  EXPECT_EQ(baked->parts[2].flags[kHide].keys[0].value, 1);  // its parent is hidden before frame 2
  EXPECT_EQ(baked->parts[2].flags[kHide].keys[2].value, 0);
  EXPECT_EQ(baked->parts[3].flags[kHide].keys[0].value, 0);
  EXPECT_EQ(baked->parts[3].flags[kFlipH].keys[0].value, 1);
}

TEST(SsadBakeTest, DrawOrderSortsByPriorityHitAreasLast) {
  SsadBuilder::Header h = Frames(1);
  h.parts = 4;
  SsadBuilder b(h);
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(3).Chunk("MYID", {0}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {1}).Chunk("PAID", {-1}).Track("PRIO", 1, {0, 20000, 0, 0, 0, 0, 0});
  b.Part(0).Chunk("MYID", {2}).Chunk("PAID", {-1}).Track("PRIO", 1, {0, 5000, 0, 0, 0, 0, 0});
  auto m = ParseSsad(b);
  ASSERT_TRUE(m);
  for (const SsadMotion* data : {m.get(), SsadBakeAll(*m, 1).release()}) {
    const std::vector<int32_t> order = SsadBuildDrawOrder(*data, 0);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 2);
    EXPECT_EQ(order[3], 1);  // the hit area
    if (data != m.get()) delete data;
  }
}

// A motion too large to bake whole is refused (and drawn frame by frame).
TEST(SsadBakeTest, HugeMotionIsNotBakedWhole) {
  SsadBuilder::Header h = Frames(9998);
  h.parts = 999;
  SsadBuilder b(h);
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  for (int i = 1; i < 999; ++i) b.Part(0).Chunk("MYID", {i - 1}).Chunk("PAID", {-1});
  auto m = ParseSsad(b);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->partCount, 999);
  EXPECT_FALSE(SsadBakeAll(*m, 1));
  auto one = SsadBakeFrame(*m, 9000);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->parts.size(), 999u);
}

}  // namespace
