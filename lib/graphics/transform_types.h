// The records of the 3D transform state (transform.h): the matrices, light
// and material parameters and the transform part of the draw state. Types
// only, so that the draw-state record and the device operation table can
// hold and pass them without the transform module above them.
#pragma once
#include <cstdint>

#include "lib/base/handle.h"
#include "lib/base/math.h"

namespace DaDor {

// The matrix records the device operation table passes on.
struct MATRIX : MatrixF {};
struct MATRIX_D : MatrixD {};

// The parameters of one light as the device receives them.
struct LightParams {
  int32_t type;  // 1 point, 2 spot, 3 directional
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float position[3];
  float direction[3];
  float range;
  float falloff;
  float attenuation0, attenuation1, attenuation2;
  float theta, phi;  // inner and outer cone angle
};

struct LIGHTRECORD {
  int32_t checkNumber;
  int32_t handle;
  LightParams params;
  int32_t deviceSlot;  // -1 = none yet
  int32_t enabled;
  int32_t changed;
};

constexpr int kLightMaxCount = 4096;
constexpr int kLightDeviceSlots = 256;
constexpr int kHandleTypeLight = 11;

struct DepthSettings {
  int32_t enable;
  int32_t writeEnable;
  int32_t compareFunc;  // 4 = less or equal
  int32_t bias;
};

struct MaterialParams {
  float diffuse[4];
  float ambient[4];
  float specular[4];
  float emissive[4];
  float power;
};

// The transform part of the draw state (DrawStateRecord.transform).
struct DrawTransformState {
  MATRIX_D projection2D;  // identity
  MATRIX projection2DF;
  MATRIX_D world, view, projection, viewport;
  MATRIX worldF, viewF, projectionF, viewportF;
  MATRIX_D viewport2D, viewport2DInverse;
  MATRIX viewport2DF, viewport2DInverseF;
  MATRIX_D worldView, viewProjViewport, combined, combinedInverse;
  MATRIX worldViewF, viewProjViewportF, combinedF, combinedInverseF;
  int32_t combinedInverseValid;  // 1 once computed, -1 when it cannot be formed
  MATRIX_D billboard;
  MATRIX billboardF;
  Vec3D viewCorners[8];
  PlaneD viewPlanes[6];
  int32_t derivedValid;

  int32_t projection2DSet;
  int32_t transforms3DApplied;
  int32_t worldApplied, viewApplied, projectionApplied, textureTransformApplied;

  int32_t projectionKind;  // 0 perspective, 1 orthographic, 2 user matrix
  double nearZ, farZ;
  double aspectScale;
  double fov;
  double orthoSize;
  MATRIX_D projectionSource;
  float viewportScale;
  double screenCenterX, screenCenterY;

  int32_t textureTransformUse;
  MATRIX textureTransform;

  DepthSettings depth[2];
  int32_t fillMode, cullMode;
  int32_t addressU[16], addressV[16], addressW[16];

  int32_t shadowMaps[3];
  int32_t shadowMapCount;

  int32_t fogEnable, fogMode;
  uint32_t fogColor;
  float fogStart, fogEnd;

  int32_t lightingDisabled;
  MaterialParams material;
  int32_t materialChanged;
  int32_t useVertexDiffuse, useVertexSpecular;
  int32_t defaultLight;
};

}  // namespace DaDor
