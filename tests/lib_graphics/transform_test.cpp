/*
 * Checks the camera and projection matrices, the conversion between world and screen, the box
 * visibility test, the fog switch and the light table. The camera tests choose target -2 first, so
 * that they start from the camera of a 640x480 target, and then read the results from the shared
 * DrawStateRecord. The tests of what reaches the device create a RecordingDevice before the calls
 * they count, and empty its list where earlier calls would spoil the count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/lib_graphics/draw_fixture.h"

namespace DaDor::drawtest {
namespace {

class TransformTest : public DrawTest {};

TEST_F(TransformTest, CameraOfA640x480TargetPutsPointsAtDotsWithYUp) {
  ASSERT_EQ(DrawState_SetTarget(-2), 0);
  // A reference, not a copy: the near and far checks at the end read the live state.
  const DrawTransformState& t = DrawStateRecord.transform;
  // The camera sits at (320, 240, -415.69...) looking along +z: the view
  // moves that point to the origin.
  Vec3D eye;
  // With row vectors the view's inverse carries the origin to the eye, so row 3 of the inverse is
  // the camera's position.
  MATRIX_D inv;
  ASSERT_EQ(Math_MatrixInverseD(&inv, &t.view), 0);
  eye = {inv.m[3][0], inv.m[3][1], inv.m[3][2]};
  EXPECT_NEAR(eye.x, 320.0, 1e-4);
  EXPECT_NEAR(eye.y, 240.0, 1e-4);
  // 415.692 is 240 / tan(30 degrees): at that distance a 60 degree view spans exactly the 480 dots
  // of height at z = 0, so one world unit there is one dot.
  EXPECT_NEAR(eye.z, -415.692, 1e-3);
  EXPECT_NEAR(t.view.m[2][2], 1.0, 1e-9);

  Vec3D s;
  // World y grows upwards and screen y downwards: 480 - 50 = 430, while x stays as it is.
  ASSERT_EQ(Transform_ToScreenD(&s, 100, 50, 0), 0);
  EXPECT_NEAR(s.x, 100.0, 1e-3);
  EXPECT_NEAR(s.y, 430.0, 1e-3);
  ASSERT_EQ(Transform_ToScreenD(&s, 320, 240, 0), 0);
  EXPECT_NEAR(s.x, 320.0, 1e-3);
  EXPECT_NEAR(s.y, 240.0, 1e-3);

  // And back again.
  Vec3D w;
  // The screen z must be handed back too, since it alone tells which depth on the line of sight is
  // meant.
  ASSERT_EQ(Transform_ToScreenD(&s, 600, 10, 0), 0);
  ASSERT_EQ(Transform_ScreenToWorldD(&w, s.x, s.y, s.z), 0);
  EXPECT_NEAR(w.x, 600.0, 1e-3);
  EXPECT_NEAR(w.y, 10.0, 1e-3);
  EXPECT_NEAR(w.z, 0.0, 1e-3);

  // Both planes follow from the eye's distance: 415.692 / 10 = 41.5692 and 415.692 + 20000 =
  // 20415.692.
  EXPECT_NEAR(t.nearZ, 41.5692, 1e-3);
  EXPECT_NEAR(t.farZ, 20415.692, 1e-2);
}

TEST_F(TransformTest, ProjectionKindsAndFailures) {
  DrawState_SetTarget(-2);
  const MATRIX_D before = DrawStateRecord.transform.projectionSource;
  // near = far cannot be built: the source stays as it was.
  Camera_SetNearFar(5.0, 5.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(DrawStateRecord.transform.projection.m[r][c], before.m[r][c]);
  Camera_SetNearFar(1.0, 100.0);
  // Size 2 is the height seen, so m[1][1] = 2 / 2 = 1. The width is 2 / 0.75 for a 480:640 target,
  // which gives m[0][0] = 0.75, and the depth scale is 1 / (100 - 1).
  Camera_SetOrthoSize(2.0);
  const MATRIX_D& p = DrawStateRecord.transform.projection;
  EXPECT_DOUBLE_EQ(p.m[1][1], 1.0);
  EXPECT_DOUBLE_EQ(p.m[0][0], 2.0 / (2.0 / 0.75));
  EXPECT_DOUBLE_EQ(p.m[2][2], 1.0 / 99.0);
  MATRIX_D user;
  Math_MatrixIdentityD(&user);
  // An off-diagonal 7 appears in no ordinary projection, so finding it through p shows that the
  // user's matrix was taken over unchanged.
  user.m[0][1] = 7;
  Camera_SetUserProjectionD(&user);
  EXPECT_EQ(DrawStateRecord.transform.projectionKind, 2);
  EXPECT_EQ(p.m[0][1], 7);
}

// With up along the viewing direction their cross product is zero, and normalising it would fill
// the view with NaN.
TEST_F(TransformTest, ParallelUpVectorGivesAFiniteView) {
  DrawState_SetTarget(-2);
  const Vec3D pos{0, 0, 0}, target{0, 10, 0}, up{0, 1, 0};
  ASSERT_EQ(Camera_SetPositionTargetUpD(&pos, &target, &up), 0);
  for (const auto& row : DrawStateRecord.transform.view.m)
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  // The view still looks along the direction.
  EXPECT_NEAR(DrawStateRecord.transform.view.m[1][2], 1.0, 1e-9);
  // Coinciding eye and target, and non-finite input, change nothing.
  const MATRIX_D kept = DrawStateRecord.transform.view;
  EXPECT_EQ(Camera_SetPositionTargetUpD(&pos, &pos, &up), -1);
  const Vec3D bad{NAN, 0, 0};
  EXPECT_EQ(Camera_SetPositionTargetUpD(&bad, &target, &up), -1);
  EXPECT_EQ(std::memcmp(&kept, &DrawStateRecord.transform.view, sizeof kept), 0);
}

TEST_F(TransformTest, BoxOutsideView) {
  DrawState_SetTarget(-2);
  auto box = [](float x0, float y0, float z0, float s) {
    std::vector<Vec3F> p;
    // Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side: i = 5 gives (x0 + s, y0,
    // z0 + s).
    for (int i = 0; i < 8; ++i) p.push_back({x0 + (i & 1) * s, y0 + (i >> 1 & 1) * s, z0 + (i >> 2) * s});
    return p;
  };
  // Inside, straddling the left plane, wholly left, beyond the far plane.
  EXPECT_EQ(Camera_IsBoxOutsideView(box(300, 200, 0, 10).data()), 0);
  // The left plane meets z = 0 at x = 0. This box spans -5 to 5 and counts as visible; the next
  // ends at -90.
  EXPECT_EQ(Camera_IsBoxOutsideView(box(-5, 200, 0, 10).data()), 0);
  EXPECT_EQ(Camera_IsBoxOutsideView(box(-100, 200, 0, 10).data()), 1);
  EXPECT_EQ(Camera_IsBoxOutsideView(box(300, 200, 50000, 10).data()), 1);
}

TEST_F(TransformTest, MatrixSettersSendEveryTime) {
  RecordingDevice dev;
  MATRIX_D m;
  Math_MatrixIdentityD(&m);
  Transform_SetWorldMatrixD(&m);
  Transform_SetWorldMatrixD(&m);
  EXPECT_EQ(dev.CountOp("SetWorldMatrix"), 2);
  EXPECT_EQ(DrawStateRecord.transform.worldApplied, 1);

  // 2D mode sends the 2D projection once until a 3D projection replaces it.
  DrawStateRecord.transform.projection2DSet = 0;
  // With the flag cleared above, the first call has to send the projection and the second finds it
  // already set.
  dev.ops.clear();
  Graphics_Enter2DMode();
  Graphics_Enter2DMode();
  EXPECT_EQ(dev.CountOp("SetProjectionMatrix"), 1);
  EXPECT_EQ(DrawStateRecord.transform.projection2DSet, 1);
  Transform_SetProjectionMatrixD(&m);
  EXPECT_EQ(DrawStateRecord.transform.projection2DSet, 0);
  // A new draw area asks for the projection again.
  Graphics_Enter2DMode();
  DrawState_SetArea(0, 0, 100, 100);
  EXPECT_EQ(DrawStateRecord.transform.projection2DSet, 0);
  // The area's centre is 100 / 2 = 50, and the negative half height turns y downwards.
  EXPECT_DOUBLE_EQ(DrawStateRecord.transform.viewport2D.m[3][0], 50.0);
  EXPECT_DOUBLE_EQ(DrawStateRecord.transform.viewport2D.m[1][1], -50.0);
}

TEST_F(TransformTest, FogSwitch) {
  RecordingDevice dev;
  EXPECT_EQ(DrawState_SetFogEnable(0), 0);
  EXPECT_EQ(dev.CountOp("ApplyFogSwitch"), 0);
  EXPECT_EQ(DrawState_SetFogEnable(1), 0);
  EXPECT_EQ(dev.CountOp("ApplyFogSwitch"), 1);
}

// Device slots go to directional lights first, in order of creation, then to the others: p1 was
// made before d2 yet comes after it.
TEST_F(TransformTest, LightSlotOrderAfterADelete) {
  RecordingDevice dev;
  Light_DeleteAll();
  const int d1 = Light_CreateDirectional(0, 0, 1);
  const int p1 = Light_Create();
  Light_GetRecord(p1)->params.type = 1;
  const int d2 = Light_CreateDirectional(1, 0, 0);
  ASSERT_GE(d1, 0);
  EXPECT_EQ((d1 >> 26) & 31, 11);
  ASSERT_EQ(Light_RefreshDevice(), 0);
  EXPECT_EQ(Light_GetRecord(d1)->deviceSlot, 0);
  EXPECT_EQ(Light_GetRecord(d2)->deviceSlot, 1);
  EXPECT_EQ(Light_GetRecord(p1)->deviceSlot, 2);

  dev.ops.clear();
  ASSERT_EQ(Light_RefreshDevice(), 0);  // nothing changed: no light is sent
  EXPECT_EQ(dev.CountOp("ApplyLightParams"), 0);

  ASSERT_EQ(Light_Delete(d1), 0);
  EXPECT_EQ(Light_GetRecord(d1), nullptr);
  EXPECT_EQ(Light_Delete(d1), -1);
  dev.ops.clear();
  ASSERT_EQ(Light_RefreshDevice(), 0);
  // The remaining lights close the gap, so both are sent again, and slot 2, which p1 has left, is
  // switched off.
  EXPECT_EQ(Light_GetRecord(d2)->deviceSlot, 0);
  EXPECT_EQ(Light_GetRecord(p1)->deviceSlot, 1);
  ASSERT_NE(dev.LastOp("ApplyLightSwitch"), nullptr);
  EXPECT_EQ(dev.LastOp("ApplyLightSwitch")->args, (std::vector<double>{2, 0}));
  EXPECT_EQ(dev.CountOp("ApplyLightParams"), 2);
  EXPECT_EQ(dev.CountOp("UpdateShadowMapParams"), 0);  // the fake records it apart
  EXPECT_EQ(dev.Count("UpdateShadowMapParams"), 2);
}

TEST_F(TransformTest, FullLightTableFailsCleanly) {
  Light_DeleteAll();
  std::vector<int> handles;
  for (int i = 0; i < kLightMaxCount; ++i) {
    const int h = Light_Create();
    ASSERT_GE(h, 0) << i;
    handles.push_back(h);
  }
  EXPECT_EQ(Light_Create(), -1);
  // A freed entry is taken again, with a new check number.
  ASSERT_EQ(Light_Delete(handles[10]), 0);
  const int again = Light_Create();
  ASSERT_GE(again, 0);
  // The low 16 bits are the table index. The same index under a different handle is what keeps the
  // old handle from reaching the new light.
  EXPECT_EQ(again & 0xFFFF, 10);
  EXPECT_NE(again, handles[10]);
  EXPECT_EQ(Light_GetRecord(handles[10]), nullptr);
  Light_DeleteAll();
}

}  // namespace
}  // namespace DaDor::drawtest
