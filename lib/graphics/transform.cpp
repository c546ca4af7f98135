/*
 * Keeps the 3D transform matrices of the draw state in double and float form and derives their
 * products, the billboard matrix and the view volume from them. A 3D matrix setter flushes pending
 * drawing, stores the matrix, refreshes the derived values and then updates the device in hardware
 * mode. The camera calls build matrices and end in those setters, while applied flags let the 2D
 * and 3D mode switches send only what the device lacks. Lights live in a handle table of their
 * own; changes to it are collected until Light_RefreshDevice hands out device slots.
 */
#include "lib/graphics/transform.h"

#include <cmath>
#include <cstring>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/draw_state_hooks.h"
#include "lib/graphics/draw_state_record.h"
#include "lib/graphics/graph.h"

namespace DaDor {

namespace {

DrawTransformState& T() { return DrawStateRecord.transform; }

// `f` may be null because projectionSource has no float copy beside it.
void Identity(MATRIX_D* d, MATRIX* f) {
  Math_MatrixIdentityD(d);
  if (f) Math_MatrixIdentity(f);
}

void StoreD(MATRIX_D* d, MATRIX* f, const MATRIX_D* in) {
  *d = *in;
  Math_MatrixDToF(f, d);
}

Vec3D Sub(const Vec3D& a, const Vec3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3D Cross(const Vec3D& a, const Vec3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Point (x, y, z, 1) times m, divided by w; -1 when w is 0.
int ProjectPoint(Vec3D* out, const MATRIX_D& m, double x, double y, double z) {
  const Vec3D in{x, y, z};
  Vec3D r;
  double w = 1.0;
  Math_Vec4TransformD(&r, &w, &in, 1.0, &m);
  // `out` stays untouched on failure; the callers fill in (-1, -1, -1) themselves.
  if (w == 0.0 || !std::isfinite(w)) return -1;
  *out = {r.x / w, r.y / w, r.z / w};
  return 0;
}

// Call this after the new matrix is stored. Clearing derivedValid is what makes the refresh run,
// as it returns at once while the flag is set.
void ChangedMatrices() {
  T().derivedValid = 0;
  Transform_RefreshDerived();
}

// ---- light table ----
LIGHTRECORD* g_lights[kLightMaxCount] = {};
int g_lightCount = 0;
// Rises by one per light made until the table is full, and only Light_DeleteAll lowers it. A freed
// index is therefore not taken again before every index has been used once.
int g_nextUnused = 0;
// Keeps running through Light_DeleteAll, so a new light at a reused index gets a different check
// number from the old one until the counter wraps.
int g_checkCounter = 0;
int g_slotTable[kLightDeviceSlots];
int g_highestSlot = -1;  // highest device slot in use after the last refresh
int g_lightListChanged = 0;
int g_deviceReset = 0;

constexpr const char16_t* kLightAllocFailed =
    u"\u30e9\u30a4\u30c8\u7528\u306e\u30e1\u30e2\u30ea\u306e\u78ba\u4fdd\u306b"
    u"\u5931\u6557\u3057\u307e\u3057\u305f";  // ライト用のメモリの確保に失敗しました
constexpr const char16_t* kLightTableFull =
    u"\u30e9\u30a4\u30c8\u306e\u6570\u304c\u4e0a\u9650\u306b\u9054\u3057\u3066\u3044\u307e\u3059";  // ライトの数が上限に達しています

// Only marks the work: the table walk in Light_RefreshDevice is skipped unless this flag or the
// device-reset flag is set.
void LightListChanged() {
  g_lightListChanged = 1;
  DrawStateRecord.dirty = 1;
}

}  // namespace

// ---------------------------------------------------------------- state

void Transform_ResetState() {
  DrawTransformState& t = T();
  // The zero fill also clears the applied flags, so the next switch into 3D sends every transform.
  // Fields for which zero is not the start value are set below.
  std::memset(&t, 0, sizeof t);
  Identity(&t.projection2D, &t.projection2DF);
  Identity(&t.world, &t.worldF);
  Identity(&t.view, &t.viewF);
  Identity(&t.projection, &t.projectionF);
  Identity(&t.viewport, &t.viewportF);
  Identity(&t.viewport2D, &t.viewport2DF);
  Identity(&t.viewport2DInverse, &t.viewport2DInverseF);
  Identity(&t.worldView, &t.worldViewF);
  Identity(&t.viewProjViewport, &t.viewProjViewportF);
  Identity(&t.combined, &t.combinedF);
  Identity(&t.combinedInverse, &t.combinedInverseF);
  Identity(&t.billboard, &t.billboardF);
  Identity(&t.projectionSource, nullptr);
  Math_MatrixIdentity(&t.textureTransform);
  t.projectionKind = 0;
  t.nearZ = 10.0;
  t.farZ = 10000.0;
  t.aspectScale = 1.0;
  t.fov = 1.0471975803375244;
  t.orthoSize = 1.0;
  t.viewportScale = 1.0f;
  for (int i = 0; i < 2; ++i) t.depth[i] = {0, 0, 4, 0};
  t.fillMode = 3;
  t.cullMode = 0;
  for (int i = 0; i < 16; ++i) t.addressU[i] = t.addressV[i] = t.addressW[i] = 3;
  t.fogMode = 3;
  t.fogColor = 0xFFFFFFFFu;
  t.fogStart = 0.0f;
  t.fogEnd = 1500.0f;
  t.materialChanged = 1;
  t.material = {{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0}, {0, 0, 0, 0}, 20.0f};
  // Light handles are never negative, so -1 stands for no default light.
  t.defaultLight = -1;
  t.derivedValid = 0;
}

int Transform_RefreshDerived() {
  DrawTransformState& t = T();
  if (t.derivedValid) return 0;
  MATRIX_D vp;
  // With row vectors the matrix applied first stands on the left: world, view, projection, then
  // viewport. `combined` therefore takes a point straight to screen coordinates.
  Math_MatrixMultiplyD(&t.worldView, &t.world, &t.view);
  Math_MatrixMultiplyD(&vp, &t.view, &t.projection);
  Math_MatrixMultiplyD(&t.viewProjViewport, &vp, &t.viewport);
  Math_MatrixMultiplyD(&t.combined, &t.world, &t.viewProjViewport);
  Math_MatrixDToF(&t.worldViewF, &t.worldView);
  Math_MatrixDToF(&t.viewProjViewportF, &t.viewProjViewport);
  Math_MatrixDToF(&t.combinedF, &t.combined);
  // The transposed 3x3 part of a pure rotation is its inverse, so this matrix undoes the camera's
  // turn. The view's translation is left out.
  std::memset(&t.billboard, 0, sizeof t.billboard);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.billboard.m[r][c] = t.view.m[c][r];
  t.billboard.m[3][3] = 1.0;
  Math_MatrixDToF(&t.billboardF, &t.billboard);
  // Has to be cleared before the corner loop below, which goes through Transform_ScreenToWorldD
  // and would otherwise use the inverse of the previous `combined`.
  t.combinedInverseValid = 0;
  t.derivedValid = 1;

  std::memset(t.viewCorners, 0, sizeof t.viewCorners);
  std::memset(t.viewPlanes, 0, sizeof t.viewPlanes);
  // With an empty area the planes stay all zero, so no point tests below zero and
  // Camera_IsBoxOutsideView answers 0.
  if (DrawStateRecord.areaEmpty) return 0;
  const float* a = DrawStateRecord.areaF;
  const double xs[2] = {a[0], a[2]}, ys[2] = {a[1], a[3]};
  // Bit 0 of the index picks left or right, bit 1 top or bottom, and adding 4 moves from depth 0
  // to depth 1; c[6] is the far bottom left corner. The points lie in the space before the world
  // matrix, since the inverse used covers that matrix too.
  Vec3D* c = t.viewCorners;
  for (int z = 0; z < 2; ++z)
    for (int i = 0; i < 4; ++i) Transform_ScreenToWorldD(&c[z * 4 + i], xs[i & 1], ys[i >> 1], z);
  struct PlaneDef {
    int p, a1, b1, a2, b2;  // through c[p] with (c[a1] - c[b1]) x (c[a2] - c[b2])
  };
  // The order of the two edges turns each normal into the volume. For the near plane, with y
  // upwards, c[2] - c[0] runs down and c[1] - c[0] runs right: (0,-1,0) x (1,0,0) = (0,0,1), away
  // from the camera. Swapping a pair would reverse the outside test.
  static constexpr PlaneDef kPlanes[6] = {
      {0, 4, 0, 2, 0},  // left
      {1, 3, 1, 5, 1},  // right
      {2, 6, 2, 3, 2},  // bottom
      {0, 1, 0, 4, 0},  // top
      {0, 2, 0, 1, 0},  // near
      {4, 5, 4, 6, 4},  // far
  };
  for (int i = 0; i < 6; ++i) {
    const PlaneDef& d = kPlanes[i];
    const Vec3D n = Cross(Sub(c[d.a1], c[d.b1]), Sub(c[d.a2], c[d.b2]));
    Math_PlaneNormalizeD(&t.viewPlanes[i], &c[d.p], &n);
  }
  return 0;
}

// ---------------------------------------------------------------- setters

int Transform_SetWorldMatrixD(const MATRIX_D* m) {
  // The flush comes while the old matrix is still in place, so drawing gathered so far does not
  // pick up the new one.
  DrawState_FlushPending();
  StoreD(&T().world, &T().worldF, m);
  ChangedMatrices();
  if (Graphics_IsHardware()) {
    GraphicsDevice_SetWorldMatrix(&T().world);
    T().worldApplied = 1;
  }
  return 0;
}

int Transform_SetWorldMatrix(const MATRIX* m) {
  MATRIX_D d;
  Math_MatrixFToD(&d, m);
  DrawState_FlushPending();
  T().world = d;
  // The caller's floats are kept as they are; widening them to double is exact, so both copies
  // hold the same values.
  T().worldF = *m;
  ChangedMatrices();
  if (Graphics_IsHardware()) {
    GraphicsDevice_SetWorldMatrix(&T().world);
    T().worldApplied = 1;
  }
  return 0;
}

int Transform_SetViewMatrixD(const MATRIX_D* m) {
  DrawState_FlushPending();
  StoreD(&T().view, &T().viewF, m);
  ChangedMatrices();
  if (Graphics_IsHardware()) {
    GraphicsDevice_SetViewMatrix(&T().view);
    T().viewApplied = 1;
  }
  return 0;
}

int Transform_SetProjectionMatrixD(const MATRIX_D* m) {
  DrawState_FlushPending();
  StoreD(&T().projection, &T().projectionF, m);
  ChangedMatrices();
  if (Graphics_IsHardware()) {
    DrawState_FlushPending();
    // The 3D projection replaces the 2D one on the device, so Graphics_Enter2DMode must be made to
    // send its own again.
    T().projection2DSet = 0;
    T().projectionApplied = 1;
    GraphicsDevice_SetProjectionMatrix(&T().projection);
  }
  return 0;
}

int Transform_SetViewportMatrixD(const MATRIX_D* m) {
  DrawState_FlushPending();
  StoreD(&T().viewport, &T().viewportF, m);
  ChangedMatrices();
  if (Graphics_IsHardware()) GraphicsDevice_SetProjectionMatrix(&T().projection);
  return 0;
}

int Transform_Set2DViewport(int left, int top, int right, int bottom) {
  DrawTransformState& t = T();
  // The centre is the midpoint of the area: left 100 and right 300 give 200 * 0.5 + 100 = 200,
  // with a width of 200.
  Math_MatrixViewportD(&t.viewport2D, (right - left) * 0.5 + left, (bottom - top) * 0.5 + top, right - left,
                       bottom - top);
  // An area without width or height has no inverse; the identity stands in, so the inverse always
  // holds usable numbers.
  if (Math_MatrixInverseD(&t.viewport2DInverse, &t.viewport2D) < 0) Math_MatrixIdentityD(&t.viewport2DInverse);
  Math_MatrixDToF(&t.viewport2DF, &t.viewport2D);
  Math_MatrixDToF(&t.viewport2DInverseF, &t.viewport2DInverse);
  t.projection2DSet = 0;
  t.transforms3DApplied = 0;
  t.projectionApplied = 0;
  // The view volume follows the draw area.
  t.derivedValid = 0;
  // The corners are read from DrawStateRecord.areaF and areaEmpty, not from the parameters, so the
  // new area must already be stored there.
  Transform_RefreshDerived();
  return 0;
}

// ---------------------------------------------------------------- modes

int Graphics_Enter2DMode() {
  // Nothing is sent in software mode or while the 2D projection is already set. Leaving 3D clears
  // only the projection's applied flag, so world and view need not be sent again on return.
  if (!Graphics_IsHardware() || T().projection2DSet) return 0;
  DrawState_FlushPending();
  T().projection2DSet = 1;
  T().transforms3DApplied = 0;
  T().projectionApplied = 0;
  GraphicsDevice_SetProjectionMatrix(&T().projection2D);
  return 0;
}

// Sends just the transforms whose applied flags are clear. A caller passing `skipWorld` leaves the
// device's world matrix as it is, for example one set by Graphics_SetWorldMatrixTemp.
int Graphics_Enter3DMode(int skipWorld) {
  DrawTransformState& t = T();
  if (!Graphics_IsHardware() || t.transforms3DApplied) return 0;
  if (!t.worldApplied && !skipWorld) {
    GraphicsDevice_ApplyWorldMatrix(&t.worldF);
    t.worldApplied = 1;
  }
  if (!t.viewApplied) {
    GraphicsDevice_ApplyViewMatrix(&t.viewF);
    t.viewApplied = 1;
  }
  if (!t.projectionApplied) {
    // Pending 2D drawing has to go out while the 2D projection is still on the device.
    DrawState_FlushPending();
    t.projection2DSet = 0;
    GraphicsDevice_SetProjectionMatrix(&t.projection);
    t.projectionApplied = 1;
  }
  if (!t.textureTransformApplied) {
    GraphicsDevice_SetTextureTransform(t.textureTransformUse, &t.textureTransform, -1);
    t.textureTransformApplied = 1;
  }
  // Not simply 1: when the world matrix was skipped, the state stays incomplete and a later call
  // without `skipWorld` still sends it.
  t.transforms3DApplied = t.worldApplied;
  return 0;
}

// The stored world matrix is not touched. Clearing both flags makes the next Graphics_Enter3DMode
// without `skipWorld` put it back on the device.
int Graphics_SetWorldMatrixTemp(const MATRIX* m) {
  GraphicsDevice_ApplyWorldMatrix(m);
  T().worldApplied = 0;
  T().transforms3DApplied = 0;
  return 0;
}

int Graphics_SetTextureTransformTemp(int use, const MATRIX* m, int stage) {
  GraphicsDevice_SetTextureTransform(use, m, stage);
  // As with the temporary world matrix, the stored texture transform returns with the next switch
  // into 3D.
  T().textureTransformApplied = 0;
  T().transforms3DApplied = 0;
  return 0;
}

// ---------------------------------------------------------------- camera

int Camera_SetPositionTargetUpD(const Vec3D* position, const Vec3D* target, const Vec3D* up) {
  const Vec3D dir = Sub(*target, *position);
  const double vals[9] = {position->x, position->y, position->z, target->x, target->y, target->z, up->x, up->y, up->z};
  for (double v : vals)
    if (!std::isfinite(v)) return -1;
  if (dir.x == 0.0 && dir.y == 0.0 && dir.z == 0.0) return -1;
  // Two cross products keep only the part of `up` at right angles to the view. For dir (0,0,2) and
  // up (0,1,1), side is (-2,0,0) and upN is (0,4,0), which normalizes to (0,1,0).
  Vec3D side = Cross(dir, *up);
  Vec3D upN = Cross(side, dir);
  Vec3D upOut;
  Math_Vec3NormalizeD(&upOut, &upN);
  // An up parallel to the view gives no plane to look in; the look-at then
  // takes the world axis furthest from the view direction instead.
  if (upOut.x == 0.0 && upOut.y == 0.0 && upOut.z == 0.0) upOut = *up;
  MATRIX_D view;
  if (Math_MatrixLookAtD(&view, position, target, &upOut) < 0) return -1;
  // Finite input can still overflow on the way, for instance when huge coordinates are squared.
  // Testing before the setter runs keeps the old view on failure.
  for (const auto& row : view.m)
    for (double v : row)
      if (!std::isfinite(v)) return -1;
  return Transform_SetViewMatrixD(&view);
}

int Camera_SetPositionTargetUp(const Vec3F* position, const Vec3F* target, const Vec3F* up) {
  const Vec3D p{position->x, position->y, position->z}, t{target->x, target->y, target->z}, u{up->x, up->y, up->z};
  return Camera_SetPositionTargetUpD(&p, &t, &u);
}

// Moves the point where the view axis meets the screen; the viewport's size still comes from the
// draw target, times viewportScale.
int Camera_SetScreenCenterD(double x, double y) {
  T().screenCenterX = x;
  T().screenCenterY = y;
  MATRIX_D vp;
  const double s = T().viewportScale;
  Math_MatrixViewportD(&vp, x, y, DrawStateRecord.targetWidth * s, DrawStateRecord.targetHeight * s);
  return Transform_SetViewportMatrixD(&vp);
}

int Camera_RebuildProjection() {
  DrawTransformState& t = T();
  double aspect = 1.0;
  if (t.projectionKind != 2) {
    const int w = DrawStateRecord.targetWidth, h = DrawStateRecord.targetHeight;
    // Height over width, so a 640 x 480 target gives 0.75 before aspectScale. A target without a
    // size counts as square.
    aspect = (w > 0 && h > 0 ? static_cast<double>(h) / w : 1.0) * t.aspectScale;
  }
  MATRIX_D m;
  if (t.projectionKind == 0) {
    // When the matrix cannot be built, projectionSource keeps its last good value and that one is
    // set again.
    if (Math_MatrixPerspectiveFovD(&m, t.fov, t.nearZ, t.farZ, aspect) == 0) t.projectionSource = m;
  } else if (t.projectionKind == 1) {
    if (Math_MatrixOrthoD(&m, t.orthoSize, t.nearZ, t.farZ, aspect) == 0) t.projectionSource = m;
  }
  const MATRIX_D src = t.projectionSource;
  return Transform_SetProjectionMatrixD(&src);
}

int Camera_SetUserProjectionD(const MATRIX_D* m) {
  // Kind 2 must be set before the rebuild; with kind 0 or 1 the rebuild would overwrite the user's
  // matrix with a computed one.
  T().projectionKind = 2;
  T().projectionSource = *m;
  return Camera_RebuildProjection();
}

int Camera_SetPerspectiveFov(double fov) {
  T().projectionKind = 0;
  T().fov = fov;
  return Camera_RebuildProjection();
}

int Camera_SetOrthoSize(double size) {
  T().projectionKind = 1;
  T().orthoSize = size;
  return Camera_RebuildProjection();
}

// With a user matrix in place the two distances are only stored; they take effect once a
// perspective or orthographic projection is chosen.
int Camera_SetNearFar(double nearZ, double farZ) {
  T().nearZ = nearZ;
  T().farZ = farZ;
  return Camera_RebuildProjection();
}

TransformMatrices Transform_SaveMatrices() {
  const DrawTransformState& t = T();
  return {t.world,       t.view, t.projection, t.projectionSource, t.projectionKind, t.nearZ,        t.farZ,
          t.aspectScale, t.fov,  t.orthoSize,  t.screenCenterX,    t.screenCenterY,  t.viewportScale};
}

void Transform_RestoreMatrices(const TransformMatrices& m) {
  DrawTransformState& t = T();
  t.projectionSource = m.projectionSource;
  t.projectionKind = m.projectionKind;
  t.nearZ = m.nearZ;
  t.farZ = m.farZ;
  t.aspectScale = m.aspectScale;
  t.fov = m.fov;
  t.orthoSize = m.orthoSize;
  t.screenCenterX = m.screenCenterX;
  t.screenCenterY = m.screenCenterY;
  t.viewportScale = m.viewportScale;
  Transform_SetWorldMatrixD(&m.world);
  Transform_SetViewMatrixD(&m.view);
  // Set directly instead of through Camera_RebuildProjection, so a projection that differs from
  // projectionSource comes back as it was saved.
  Transform_SetProjectionMatrixD(&m.projection);
}

int Camera_ResetToTarget(int width, int height) {
  DrawTransformState& t = T();
  t.aspectScale = 1.0;
  // The aspect here and the viewport below use the target size in DrawStateRecord, not the
  // parameters, so the new target must be recorded there first.
  Camera_RebuildProjection();
  MATRIX_D id;
  Math_MatrixIdentityD(&id);
  Transform_SetWorldMatrixD(static_cast<const MATRIX_D*>(&id));
  const float cx = width * 0.5f, cy = height * 0.5f;
  Camera_SetScreenCenterD(cx, cy);
  // The camera distance from the whole-dot half height (an odd height drops
  // its half dot, as the centre above does not).
  // NOLINTNEXTLINE(bugprone-integer-division)
  const float d = static_cast<float>(height / 2) / 0.57735026f;
  // The distance is half the height over tan 30 degrees: a height of 480 gives 240 / 0.57735026,
  // about 415.7, at which the 60 degree view spans exactly 480 units at z = 0. The near plane then
  // lies at about 41.6 and the far plane at about 20415.7.
  const Vec3F pos{cx, cy, -d}, target{cx, cy, 1.0f - d}, up{0.0f, 1.0f, 0.0f};
  Camera_SetPositionTargetUp(&pos, &target, &up);
  t.projectionKind = 0;
  t.fov = static_cast<float>(1.0471975803375244);
  Camera_RebuildProjection();
  t.nearZ = d * 0.1f;
  t.farZ = d + 20000.0f;
  Camera_RebuildProjection();
  return 0;
}

int Transform_ToScreenD(Vec3D* out, double x, double y, double z) {
  Transform_RefreshDerived();
  if (ProjectPoint(out, T().combined, x, y, z) < 0) {
    *out = {-1, -1, -1};
    return -1;
  }
  return 0;
}

// Takes `combined` as the last refresh left it and inverts it on first use. Depth 0 is the near
// plane and 1 the far plane.
int Transform_ScreenToWorldD(Vec3D* out, double x, double y, double z) {
  DrawTransformState& t = T();
  if (t.combinedInverseValid == 0) {
    if (Math_MatrixInverseD(&t.combinedInverse, &t.combined) == 0) {
      Math_MatrixDToF(&t.combinedInverseF, &t.combinedInverse);
      t.combinedInverseValid = 1;
    } else {
      // Remembers the failure, so a matrix without an inverse is not tried again until the next
      // refresh.
      t.combinedInverseValid = -1;
    }
  }
  if (t.combinedInverseValid != 1 || ProjectPoint(out, t.combinedInverse, x, y, z) < 0) {
    *out = {-1, -1, -1};
    return -1;
  }
  return 0;
}

// The points are tested in the space before the world matrix. The answer errs towards visible:
// with four points beyond the left plane and four beyond the top one, no plane counts eight and
// the result is 0.
int Camera_IsBoxOutsideView(const Vec3F points[8]) {
  Transform_RefreshDerived();
  const PlaneD* planes = T().viewPlanes;
  int outsideCount[6] = {};
  for (int i = 0; i < 8; ++i) {
    const Vec3F& p = points[i];
    bool inside = true;
    for (int k = 0; k < 6; ++k) {
      const PlaneD& pl = planes[k];
      // A point exactly on a plane counts as inside.
      if (pl.a * p.x + pl.b * p.y + pl.c * p.z + pl.d < 0) {
        ++outsideCount[k];
        inside = false;
      }
    }
    if (inside) return 0;
  }
  for (int k = 0; k < 6; ++k)
    if (outsideCount[k] == 8) return 1;
  return 0;
}

// ---------------------------------------------------------------- fog

int DrawState_SetFogEnable(int on) {
  // An unchanged value returns before the flush, so setting the same fog again does not break up
  // pending drawing. The other fog setters do the same.
  if (T().fogEnable == on) return 0;
  DrawState_FlushPending();
  T().fogEnable = on;
  DrawStateRecord.dirty = 1;
  if (Graphics_IsHardware()) GraphicsDevice_ApplyFogSwitch(on);
  return 0;
}

int DrawState_SetFogMode(int mode) {
  if (T().fogMode == mode) return 0;
  DrawState_FlushPending();
  T().fogMode = mode;
  if (Graphics_IsHardware()) GraphicsDevice_ApplyFogMode(mode);
  return 0;
}

int DrawState_SetFogColor(uint32_t colour) {
  if (T().fogColor == colour) return 0;
  DrawState_FlushPending();
  T().fogColor = colour;
  if (Graphics_IsHardware()) GraphicsDevice_ApplyFogColor(colour);
  return 0;
}

int DrawState_SetFogRange(float start, float end) {
  // Both ends must match for the early return; a change of either one sends the pair.
  if (T().fogStart == start && T().fogEnd == end) return 0;
  DrawState_FlushPending();
  T().fogStart = start;
  T().fogEnd = end;
  if (Graphics_IsHardware()) GraphicsDevice_ApplyFogRange(start, end);
  return 0;
}

int Graphics_ReapplyFogEnable() {
  // Goes round the comparison in DrawState_SetFogEnable, which would return early because the
  // stored switch has not changed.
  if (Graphics_IsHardware()) GraphicsDevice_ReapplyFogSwitch();
  return 0;
}

// ---------------------------------------------------------------- lights

int Light_SetLightingEnable(int on) {
  // Stored inverted, so the zero fill of Transform_ResetState leaves lighting on.
  T().lightingDisabled = on ? 0 : 1;
  GraphicsDevice_SetLighting(on);
  LightListChanged();
  return 0;
}

int Light_Create() {
  int index = -1;
  if (g_nextUnused < kLightMaxCount) {
    index = g_nextUnused;
  } else {
    // Searched only once all fresh indices are used up; it then takes the lowest free one.
    for (int i = 0; i < kLightMaxCount; ++i)
      if (!g_lights[i]) {
        index = i;
        break;
      }
  }
  if (index < 0) {
    Log_AddTextWide(kLightTableFull);
    return -1;
  }
  // The zeroed type matches none of the kinds that Light_RefreshDevice walks, so a new light
  // reaches no device slot until its type is set.
  LIGHTRECORD* l = static_cast<LIGHTRECORD*>(Memory_AllocZero(sizeof(LIGHTRECORD), "RoRezarada", __LINE__));
  if (!l) {
    Log_AddTextWide(kLightAllocFailed);
    return -1;
  }
  LightParams& p = l->params;
  for (int i = 0; i < 4; ++i) {
    p.diffuse[i] = 1.0f;
    p.specular[i] = 1.0f;
    p.ambient[i] = 0.33f;
  }
  p.range = 2000.0f;
  p.falloff = 1.0f;
  p.attenuation0 = 0.1f;
  p.theta = 2.0f;
  p.phi = 2.0f;
  // Zero would be a real slot, so -1 marks a light that has none yet.
  l->deviceSlot = -1;
  l->checkNumber = g_checkCounter;
  g_checkCounter = g_checkCounter >= kHandleCheckMax ? 0 : g_checkCounter + 1;
  // The index fills the low 16 bits, the check number starts at bit 16 and the type at bit 26.
  // Index 5 with check number 3 gives 0x2C030005.
  l->handle = index | (l->checkNumber | (kHandleTypeLight << 10)) << 16;
  g_lights[index] = l;
  ++g_lightCount;
  if (index == g_nextUnused) ++g_nextUnused;
  l->enabled = 1;
  l->changed = 1;
  LightListChanged();
  return l->handle;
}

int Light_CreateDirectional(float x, float y, float z) {
  const int h = Light_Create();
  if (h < 0) return -1;
  LIGHTRECORD* l = Light_GetRecord(h);
  // Light_Create has already marked the light as changed, so values filled in here go out with the
  // next refresh.
  l->params.type = 3;
  const Vec3F d = Math_Vec3Normalize({x, y, z});
  l->params.direction[0] = d.x;
  l->params.direction[1] = d.y;
  l->params.direction[2] = d.z;
  return h;
}

LIGHTRECORD* Light_GetRecord(int handle) {
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeLight) return nullptr;
  const int index = Handle_IndexOf(handle);
  if (index >= kLightMaxCount) return nullptr;
  LIGHTRECORD* l = g_lights[index];
  // The check number tells a deleted light's handle from that of a newer light at the same index:
  // if check 3 was followed by check 9 there, the old handle yields null.
  if (!l || l->checkNumber != ((handle & kHandleCheckBits) >> 16)) return nullptr;
  return l;
}

int Light_Delete(int handle) {
  LIGHTRECORD* l = Light_GetRecord(handle);
  if (!l) return -1;
  g_lights[Handle_IndexOf(handle)] = nullptr;
  if (T().defaultLight == handle) T().defaultLight = -1;
  Memory_Free(l);
  --g_lightCount;
  // The device is not told here; the next refresh closes the gap in the slots and switches off
  // those left over.
  LightListChanged();
  return 0;
}

int Light_DeleteAll() {
  for (LIGHTRECORD*& l : g_lights) {
    if (l) Memory_Free(l);
    l = nullptr;
  }
  g_lightCount = 0;
  g_nextUnused = 0;
  g_highestSlot = -1;
  for (int& s : g_slotTable) s = -1;
  T().defaultLight = -1;
  LightListChanged();
  return 0;
}

int Light_SetEnable(int handle, int on) {
  LIGHTRECORD* l = Light_GetRecord(handle);
  if (!l) return -1;
  // Brought to 0 or 1 first, so that passing 2 for an enabled light is seen as no change.
  on = on ? 1 : 0;
  if (l->enabled == on) return 0;
  l->enabled = on;
  // Needed even when the light gets its former slot back, because a refresh in between may have
  // switched that slot off.
  l->changed = 1;
  LightListChanged();
  return 0;
}

int Light_GetCount() { return g_lightCount; }

void Light_NotifyDeviceReset() { g_deviceReset = 1; }

void Transform_NotifyDeviceReset() {
  DrawTransformState& t = T();
  t.worldApplied = t.viewApplied = t.projectionApplied = t.textureTransformApplied = 0;
  // Graphics_Enter3DMode looks at this flag first, so clearing the single flags alone would send
  // nothing.
  t.transforms3DApplied = 0;
}

// Gives the enabled lights consecutive slots from 0, directional first, then spot, then point, and
// sends only those that moved or changed. If a point light holds slot 0 and a directional one is
// added, the new light takes slot 0 and the point light is sent again as slot 1.
int Light_RefreshDevice() {
  GraphicsDevice_SetLighting(T().lightingDisabled ? 0 : 1);
  if (!g_lightListChanged && !g_deviceReset) return 0;
  const int previousHighest = g_highestSlot;
  int next = 0;
  for (int& s : g_slotTable) s = -1;
  static constexpr int kTypeOrder[3] = {3, 2, 1};
  for (int type : kTypeOrder) {
    for (int i = 0; i < kLightMaxCount; ++i) {
      LIGHTRECORD* l = g_lights[i];
      if (!l || !l->enabled || l->params.type != type) continue;
      const int slot = next++;
      if (slot < kLightDeviceSlots) g_slotTable[slot] = l->handle;
      if (l->deviceSlot != slot || l->changed || g_deviceReset) {
        l->deviceSlot = slot;
        l->changed = 0;
        GraphicsDevice_ApplyLightParams(slot, &l->params);
        GraphicsDevice_ApplyLightSwitch(slot, 1);
      }
    }
  }
  // Switches off slots used last time but not now: going from three lights to one leaves next = 1
  // and previousHighest = 2, so slots 1 and 2 go dark.
  for (int slot = next; slot <= previousHighest; ++slot) GraphicsDevice_ApplyLightSwitch(slot, 0);
  g_highestSlot = next - 1;
  g_lightListChanged = 0;
  g_deviceReset = 0;
  DrawStateRecord.dirty = 1;
  GraphicsDevice_UpdateShadowMapParams();
  return 0;
}

// ---------------------------------------------------------------- shadow maps

namespace {
constexpr int kShadowMapMaxCount = 8192;
bool g_shadowMapsUp = false;
}  // namespace

int ShadowMap_InitTypes() {
  if (g_shadowMapsUp) return 0;
  if (Handle_InitTypeManager(kHandleTypeShadowMap, sizeof(ShadowMapRecord), kShadowMapMaxCount, nullptr, nullptr,
                             u"ShadowMap") < 0)
    return -1;
  // Set only after success, so a failed set-up can be tried again; a repeated call after success
  // does nothing.
  g_shadowMapsUp = true;
  return 0;
}

// Does nothing unless the type is set up, and clears the flag so that ShadowMap_InitTypes can run
// again.
int ShadowMap_TermTypes() {
  if (!g_shadowMapsUp) return 0;
  Handle_TermTypeManager(kHandleTypeShadowMap);
  g_shadowMapsUp = false;
  return 0;
}

int ShadowMap_ApplyTarget() { return GraphicsDevice_ApplyDepthTarget(); }

}  // namespace DaDor
