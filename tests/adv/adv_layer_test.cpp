// CAdvLayer: the name markers, the tween table and the channels, point
// paths, fades, the change cross-fade, screen positions through the camera,
// and the save record at its byte offsets.
#include "adv/adv_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/game_state.h"
#include "tests/adv/layer_fixture.h"

namespace {

using layer_test::LayerFixture;
namespace rec = layer_record;

TEST(LayerNameMarkersTest, Table) {
  const struct {
    const char* name;
    bool alpha, loop;
    int frame;
  } cases[] = {
      {"bg\\room.png", false, false, 0},
      {"op(a).ogv", true, false, 0},
      {"op(l).ogv", false, true, 0},
      {"op(l30).ogv", false, false, 30},
      {"op(l0).ogv", false, true, 0},
      // The loop number ends at the first ")" after "(l", not at the first
      // ")" of the name.
      {"x(a)(l30)", true, false, 30},
      {"x(a)(l30).ogv", true, false, 30},
      {"(l12)(a).ogv", true, false, 12},
      {"op(l30", false, true, 0},  // no ")" after "(l"
      {"op(lx).ogv", false, true, 0},
      {"op(l99999999999).ogv", false, false, 2147483647},
  };
  for (const auto& c : cases) {
    const LayerNameMarkers m = ParseLayerNameMarkers(c.name);
    EXPECT_EQ(m.alphaMovie, c.alpha) << c.name;
    EXPECT_EQ(m.loop, c.loop) << c.name;
    EXPECT_EQ(m.loopFrame, c.frame) << c.name;
  }
}

TEST(TweenValueTest, FiveTypesAtTheirSamplePoints) {
  // From F = 100 toward 0 with the control at -F/2, over 8 steps.
  const float F = 100, c = -50;
  const struct {
    int type, t;
    float expected;
  } cases[] = {
      {1, 0, 100},
      {1, 2, 75},
      {1, 8, 0},
      {2, 1, 100 * (1 - 8.0f / 36)},  // steps 8, 7, … of 36
      {2, 4, 100 * (1 - 26.0f / 36)},
      {2, 8, 0},
      {3, 1, 100 * (1 - 1.0f / 36)},  // steps 1, 2, … of 36
      {3, 4, 100 * (1 - 10.0f / 36)},
      {3, 8, 0},
      {4, 4, 0},       // at p = 1/2 the quadratic Bézier is at 0
      {4, 6, -12.5f},  // 12.5 % beyond the target at p = 3/4
      {4, 8, 0},
      {5, 4, -50},      // the three-point curve passes the control at p = 1/2
      {5, 5, -56.25f},  // 56.25 % beyond at p = 5/8
      {5, 8, 0},
  };
  for (const auto& k : cases) {
    float v = -1;
    ASSERT_TRUE(TweenValue(k.type, false, k.t, 8, F, c, 0, &v));
    EXPECT_NEAR(v, k.expected, 1e-3) << "type " << k.type << " t " << k.t;
  }
  float v = 7;
  EXPECT_FALSE(TweenValue(6, true, 1, 8, F, c, 0, &v));
  EXPECT_FALSE(TweenValue(7, false, 1, 8, F, c, 0, &v));  // 7 and 8 only on the move channel
  EXPECT_TRUE(TweenValue(7, true, 1, 8, F, c, 0, &v));
  EXPECT_NEAR(v, 100 * (1 - 8.0f / 36), 1e-3);
  // A slide over no frames is at its end (no division by zero).
  EXPECT_TRUE(TweenValue(7, true, 0, 0, F, c, 0, &v));
  EXPECT_EQ(v, 0);
}

class LayerTest : public LayerFixture {};

TEST_F(LayerTest, DecelerationOverFourFrames) {
  CAdvLayer* l = Make();
  l->X = 100;
  l->MoveTo(4, 2, 0, 0);
  EXPECT_EQ(l->X, 0);
  EXPECT_EQ(l->MoveOffsetX(), 100);  // the picture does not jump
  const float expected[] = {100, 60, 30, 10, 0};
  for (float e : expected) {
    l->Update();
    EXPECT_NEAR(l->MoveOffsetX(), e, 1e-4);
  }
  l->Update();  // idle now
  EXPECT_EQ(l->MoveOffsetX(), 0);
}

TEST_F(LayerTest, LinearTweenReachesItsTargetInUpdateNPlusOne) {
  for (int n : {2, 5, 30}) {
    CAdvLayer* l = Make();
    l->Angle = 90;
    l->RotateTo(n, 1, 0);
    Step(l, n);
    EXPECT_NE(l->AngleOffset(), 0) << n;
    l->Update();
    EXPECT_EQ(l->AngleOffset(), 0) << n;
    delete l;
  }
  // Zero or one frame: at once.
  CAdvLayer* l = Make();
  l->MoveTo(1, 2, 100, 200);
  EXPECT_EQ(l->X, 100);
  EXPECT_EQ(l->Y, 200);
  EXPECT_EQ(l->MoveOffsetX(), 0);
}

TEST_F(LayerTest, ZoomTweenSetsThePreviousZoomAndStopMoveKeepsTheOffset) {
  CAdvLayer* l = Make();
  l->ZoomTo(10, 1, 2.0f, 3.0f);
  EXPECT_EQ(l->ZoomX, 2.0f);
  EXPECT_FLOAT_EQ(l->ZoomOffsetX(), -1.0f);
  EXPECT_FLOAT_EQ(l->ZoomOffsetY(), -2.0f);
  l->MoveTo(10, 1, 50, 0);
  Step(l, 3);
  const float offset = l->MoveOffsetX();
  l->StopMove();
  l->X = 10;
  Step(l, 3);
  EXPECT_EQ(l->MoveOffsetX(), offset);
  EXPECT_EQ(l->X, 10);
}

TEST_F(LayerTest, MovePathRunsThroughItsPointsFromThePresentPlace) {
  CAdvLayer* l = Make();
  l->X = 20;
  l->Y = 40;
  l->ClearPathPoints(CAdvLayer::kMoveChannel);
  l->AddPathPoint(CAdvLayer::kMoveChannel, 0, 0, 0);
  l->AddPathPoint(CAdvLayer::kMoveChannel, 30, 100, 0);
  l->AddPathPoint(CAdvLayer::kMoveChannel, 30, 100, 100);
  l->BuildPath(CAdvLayer::kMoveChannel, 1, Repeat::Once);
  EXPECT_EQ(l->X, 100);
  EXPECT_EQ(l->Y, 100);
  EXPECT_EQ(l->MoveTween().frames, 59);
  auto at = [&] { return std::make_pair(l->X + l->MoveOffsetX(), l->Y + l->MoveOffsetY()); };
  l->Update();  // time 0: the present place
  EXPECT_EQ(at(), std::make_pair(20.0f, 40.0f));
  Step(l, 30);  // time 30: the first point
  EXPECT_EQ(at(), std::make_pair(100.0f, 0.0f));
  Step(l, 29);  // the 60th update ends the path at its last point
  EXPECT_EQ(at(), std::make_pair(100.0f, 100.0f));
  EXPECT_EQ(l->MoveOffsetX(), 0);
  // The channel's curves are the layer's: they go with it.
  EXPECT_EQ(CurvesInUse(), 2);
  delete l;
  EXPECT_EQ(CurvesInUse(), 0);
}

TEST_F(LayerTest, PathShorterThanAFrameNeverRuns) {
  CAdvLayer* l = Make();
  l->AddPathPoint(CAdvLayer::kAngleChannel, 0, 0, 0);
  l->AddPathPoint(CAdvLayer::kAngleChannel, 0.5f, 45, 0);
  l->BuildPath(CAdvLayer::kAngleChannel, 1, Repeat::Once);
  EXPECT_EQ(l->Angle, 45);
  Step(l, 3);
  EXPECT_EQ(l->AngleOffset(), 0);
}

TEST_F(LayerTest, LoopingPathReturnsToItsLastPoint) {
  CAdvLayer* l = Make();
  l->AddPathPoint(CAdvLayer::kMoveChannel, 0, 0, 0);
  l->AddPathPoint(CAdvLayer::kMoveChannel, 10, 100, 0);
  l->AddPathPoint(CAdvLayer::kMoveChannel, 10, 0, 0);
  l->BuildPath(CAdvLayer::kMoveChannel, 1, Repeat::Loop);
  Step(l, 20);  // first pass ends at (0, 0) and starts again
  EXPECT_EQ(l->X, 0);
  Step(l, 10);  // the second pass starts at time 1; time 10 is the first point
  EXPECT_NEAR(l->X + l->MoveOffsetX(), 100, 1e-3);
  EXPECT_EQ(CurvesInUse(), 2);  // a rebuilt pass frees the old curves
}

TEST_F(LayerTest, AlphaPathMovesTheBaseAlpha) {
  CAdvLayer* l = Make();
  l->BaseAlpha = 1.0f;
  l->AddPathPoint(CAdvLayer::kAlphaChannel, 0, 0, 0);
  l->AddPathPoint(CAdvLayer::kAlphaChannel, 10, 0.5f, 0);
  l->BuildPath(CAdvLayer::kAlphaChannel, 1, Repeat::Once);
  EXPECT_EQ(l->BaseAlpha, 0.5f);
  l->Update();
  EXPECT_NEAR(l->BaseAlpha + l->AlphaPathOffset(), 1.0f, 1e-4);
  Step(l, 5);
  EXPECT_NEAR(l->BaseAlpha + l->AlphaPathOffset(), 0.75f, 1e-4);
  Step(l, 10);
  EXPECT_EQ(l->AlphaPathOffset(), 0);
}

TEST_F(LayerTest, FadesLastAtLeastOneFrame) {
  for (float frames : {0.25f, 0.0f, -3.0f, 1.0f}) {
    CAdvLayer* l = Make();
    l->StartFadeIn(frames);
    l->Update();  // no division by a zero length; the one frame is the last
    EXPECT_EQ(l->FadeFactor(), 1.0f) << frames;
    delete l;
  }
  CAdvLayer* l = Make();
  l->StartFadeIn(4);
  const float expected[] = {0, 0.25f, 0.5f, 1.0f, 1.0f};  // the last frame lands on the end
  for (float e : expected) {
    l->Update();
    EXPECT_FLOAT_EQ(l->FadeFactor(), e);
  }
}

TEST_F(LayerTest, FadeOutDeletesTheLayerInItsLastUpdate) {
  CAdvLayer* l = Make();
  l->MoveTo(10, 1, 100, 0);
  l->StartFadeOut(3);
  ASSERT_EQ(CountTasks(), 1);
  UpdateAllTasks();
  UpdateAllTasks();
  EXPECT_EQ(CountTasks(), 1);
  UpdateAllTasks();
  EXPECT_EQ(CountTasks(), 0);
}

TEST_F(LayerTest, ChangeCrossFadesAndDeletesThePreviousImageInThe60thUpdate) {
  CAdvLayer* l = Make("a.ssf");
  l->ZoomX = 2.0f;
  l->Change(3, "B.ssf");
  EXPECT_EQ(l->GetFileName(), "b.ssf");
  ASSERT_NE(l->PreviousSprite(), nullptr);
  for (int i = 1; i <= 16; ++i) {
    l->Update();
    EXPECT_EQ(l->FadeFactor(), 0) << i;
  }
  l->Update();
  EXPECT_NEAR(l->FadeFactor(), 1.0f / 15, 1e-6);
  Step(l, 14);  // update 31
  EXPECT_EQ(l->FadeFactor(), 1.0f);
  EXPECT_EQ(l->PreviousFactor(), 1.0f);
  l->Update();
  EXPECT_NEAR(l->PreviousFactor(), 1 - 1.0f / 30, 1e-6);
  Step(l, 27);  // update 59
  EXPECT_NE(l->PreviousSprite(), nullptr);
  l->Update();
  EXPECT_EQ(l->PreviousSprite(), nullptr);
  // A change during a change drops the older previous image at once.
  l->Change(3, "c.ssf");
  CSprite* shown = l->Sprite();
  l->Change(3, "d.ssf");
  EXPECT_EQ(l->PreviousSprite(), shown);
}

TEST_F(LayerTest, ScreenPositionsThroughTheCamera) {
  CAdvLayer* l = Make("a.ssf");
  l->X = 12.7f;
  l->Y = -30.2f;
  l->OffsetX = 3;
  l->Update();
  // At rest (offsets 0, zooms 1, centre (0, 0), no correction): identity.
  EXPECT_EQ(l->GetScreenX(CAdvLayer::Picture::Current), 15);
  EXPECT_EQ(l->GetScreenY(CAdvLayer::Picture::Current), -30);
  EXPECT_EQ(l->GetScreenX(CAdvLayer::Picture::Previous), 15);
  env.camera = {10.9f, -5.5f, 2.0f, 0.5f, 0, 320, 240, false};
  l->Update();
  EXPECT_EQ(l->GetScreenX(CAdvLayer::Picture::Current), static_cast<int>((15.7f + 10) * 2 + 320));
  EXPECT_EQ(l->GetScreenY(CAdvLayer::Picture::Current), static_cast<int>((-30.2f - 5) * 0.5f + 240));
  l->CameraEnabled = 0;
  EXPECT_EQ(l->GetScreenX(CAdvLayer::Picture::Current), 15);
  // The centre correction uses each axis's own zoom, for the current and
  // the previous image alike.
  l->CameraEnabled = 1;
  env.camera = {0, 0, 1.0f, 2.0f, 0, 0, 0, true};
  l->SetCenter(10, 20);
  l->ZoomY = 1.5f;
  l->Y = 0;
  l->Update();
  EXPECT_EQ(l->GetScreenY(CAdvLayer::Picture::Current), static_cast<int>(-20 * (1.5f * 2.0f)));
  l->Change(3, "b.ssf");
  EXPECT_EQ(l->GetScreenY(CAdvLayer::Picture::Previous), static_cast<int>(-20 * (1.5f * 2.0f)));
}

TEST_F(LayerTest, SaveRecordRoundTripsAtItsOffsets) {
  CAdvLayer* l = Make("Chara\\Hero(a)(l).ssf");
  l->BlendMode = 6;
  l->LayerType = 1;
  l->Motion = 4;
  l->SetPriority(3007.1f);
  l->X = 1.5f;
  l->Y = -2.5f;
  l->Z = 900;
  l->SetCenter(33, 44);
  l->OffsetX = 5;
  l->OffsetY = 6;
  l->OffsetZ = 7;
  l->Angle = 45;
  l->ZoomX = 1.25f;
  l->ZoomY = 0.75f;
  l->BaseAlpha = 0.5f;
  l->ColorR = 0.1f;
  l->ColorG = 0.2f;
  l->ColorB = 0.3f;
  l->SetAnimation("idle", Repeat::Loop);
  l->SetPlaySpeed(1.5f);
  l->CameraEnabled = 0;
  l->ThreeD = 1;

  LayerRecord r[2];
  std::memset(r, 0xAB, sizeof r);
  l->SaveRecord(r[0]);
  const void* b = &r[0];
  const auto* bytes = reinterpret_cast<const uint8_t*>(b);
  EXPECT_EQ(bytes[rec::kUsed], 1);
  EXPECT_STREQ(r[0].FileName, "chara\\hero(a)(l).ssf");
  EXPECT_EQ(GetLe32(b, rec::kBlendMode), 6);
  EXPECT_EQ(GetLe32(b, rec::kLayerType), 1);
  EXPECT_EQ(GetLe32(b, rec::kMotion), 4);
  EXPECT_FLOAT_EQ(GetLeFloat(b, rec::kPriority), 3007.1f);
  EXPECT_EQ(GetLeFloat(b, rec::kX), 1.5f);
  EXPECT_EQ(GetLeFloat(b, rec::kY), -2.5f);
  EXPECT_EQ(GetLeFloat(b, rec::kZ), 900);
  EXPECT_EQ(GetLe32(b, rec::kCenterX), 33);
  EXPECT_EQ(GetLe32(b, rec::kCenterY), 44);
  EXPECT_EQ(GetLeFloat(b, rec::kOffsetX), 5);
  EXPECT_EQ(GetLeFloat(b, rec::kOffsetY), 6);
  EXPECT_EQ(GetLeFloat(b, rec::kOffsetZ), 7);
  EXPECT_EQ(GetLeFloat(b, rec::kAngle), 45);
  EXPECT_EQ(GetLeFloat(b, rec::kZoomX), 1.25f);
  EXPECT_EQ(GetLeFloat(b, rec::kZoomY), 0.75f);
  EXPECT_EQ(GetLeFloat(b, rec::kAlpha), 0.5f);
  EXPECT_EQ(GetLeFloat(b, rec::kColorR), 0.1f);
  EXPECT_EQ(GetLeFloat(b, rec::kColorG), 0.2f);
  EXPECT_EQ(GetLeFloat(b, rec::kColorB), 0.3f);
  EXPECT_EQ(bytes[rec::kLoopFlag], 1);
  EXPECT_EQ(bytes[rec::kReservedFlag], 0);
  EXPECT_EQ(bytes[rec::kAlphaMovieFlag], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + rec::kSkinName), "");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + rec::kAnimationName), "idle");
  EXPECT_EQ(GetLeFloat(b, rec::kPlaySpeed), 1.5f);
  EXPECT_EQ(bytes[rec::kCameraEnabled], 0);
  EXPECT_EQ(bytes[rec::kThreeD], 1);
  EXPECT_EQ(bytes[rec::kResetValue], 0xAB);  // not the layer's

  CAdvLayer* back =
      NewAdvLayer(r[0].FileName, {.Loop = bytes[rec::kLoopFlag] != 0, .AlphaMovie = bytes[rec::kAlphaMovieFlag] != 0});
  back->LoadRecord(r[0]);
  LayerRecord again;
  std::memset(&again, 0xAB, sizeof again);
  back->SaveRecord(again);
  EXPECT_EQ(std::memcmp(&again, &r[0], sizeof again), 0);
  EXPECT_FLOAT_EQ(back->Priority, 3007.1f);
  EXPECT_EQ(back->Frame, 0);
}

TEST_F(LayerTest, LongNamesAreCutInsideTheirFields) {
  CAdvLayer* l = Make(std::string(300, 'a') + ".ssf");
  l->SetAnimation(std::string(100, 'b'), Repeat::Loop);
  LayerRecord r[2];
  std::memset(r, 0x5A, sizeof r);
  l->SaveRecord(r[0]);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r[0]);
  EXPECT_EQ(std::strlen(r[0].FileName), 255u);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(bytes + rec::kAnimationName)), 63u);
  EXPECT_EQ(bytes[rec::kPlaySpeed], 0);  // the byte after the name field holds the speed, not 'b'
  // The next record is untouched.
  const auto* next = reinterpret_cast<const uint8_t*>(&r[1]);
  for (size_t i = 0; i < sizeof(LayerRecord); ++i) ASSERT_EQ(next[i], 0x5A) << i;
  // A double-byte character is never cut in half.
  CAdvLayer* j = Make(std::string(254, 'a') + "\x89\xe6.ssf");
  j->SaveRecord(r[0]);
  EXPECT_EQ(std::strlen(r[0].FileName), 254u);
}

TEST_F(LayerTest, DamagedRecordValuesFallBack) {
  LayerRecord r;
  std::memset(&r, 0xFF, sizeof r);  // NaN floats, no terminators
  CAdvLayer* l = Make();
  l->LoadRecord(r);
  EXPECT_EQ(l->Priority, 3000.0f);
  EXPECT_EQ(l->ZoomX, 1.0f);
  EXPECT_EQ(l->BaseAlpha, 1.0f);
  EXPECT_EQ(l->AnimationName().size(), 64u);
  l->Update();
  l->Draw();
}

}  // namespace
