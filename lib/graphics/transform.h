// The 3D transform state that sits beside the 2D draw state: world, view,
// projection and viewport matrices with their derived products, the camera
// description the projection is built from, fog, lighting, the material,
// the light table with its device slots, and the shadow-map slots.
//
// The 2D path needs only a little of it: the switch between the 2D
// projection and the 3D transforms (Graphics_Enter2DMode), the 2D viewport
// that DrawState_SetArea builds, and the camera reset that every change of
// draw target performs (Camera_ResetToTarget). Matrices use the row-vector
// convention of lib/base/math.h: p' = p x M, translation in row 3.
#pragma once
#include <cstdint>

#include "lib/base/handle.h"
#include "lib/base/math.h"
#include "lib/graphics/shadow_map_record.h"
#include "lib/graphics/transform_types.h"

namespace DaDor {

// --- Matrix setters (each returns 0) ---
int Transform_SetWorldMatrixD(const MATRIX_D* m);
int Transform_SetWorldMatrix(const MATRIX* m);
int Transform_SetViewMatrixD(const MATRIX_D* m);
int Transform_SetProjectionMatrixD(const MATRIX_D* m);
int Transform_SetViewportMatrixD(const MATRIX_D* m);
// Builds the 2D viewport of a draw area and its inverse (DrawState_SetArea).
int Transform_Set2DViewport(int left, int top, int right, int bottom);
// Recomputes the products, the billboard and the view volume when a matrix
// changed since the last call.
int Transform_RefreshDerived();

// --- Mode switches ---
int Graphics_Enter2DMode();
int Graphics_Enter3DMode(int skipWorld);
int Graphics_SetWorldMatrixTemp(const MATRIX* m);
int Graphics_SetTextureTransformTemp(int use, const MATRIX* m, int stage);

// --- Camera and projection ---
// 0; -1 (view unchanged) when position and target coincide or a value is
// not finite. An up vector parallel to the view direction is replaced by
// the world axis furthest from it.
int Camera_SetPositionTargetUp(const Vec3F* position, const Vec3F* target, const Vec3F* up);
int Camera_SetPositionTargetUpD(const Vec3D* position, const Vec3D* target, const Vec3D* up);
int Camera_SetScreenCenterD(double x, double y);
int Camera_RebuildProjection();
int Camera_SetUserProjectionD(const MATRIX_D* m);
int Camera_SetPerspectiveFov(double fov);
int Camera_SetOrthoSize(double size);
int Camera_SetNearFar(double nearZ, double farZ);
// The reset that a change of draw target performs: a 60 degree perspective
// camera showing the plane z = 0 at one dot per unit, world y upwards.
int Camera_ResetToTarget(int width, int height);
int Transform_ToScreenD(Vec3D* out, double x, double y, double z);
int Transform_ScreenToWorldD(Vec3D* out, double x, double y, double z);
// 1 when all eight points lie outside one and the same view-volume plane.
int Camera_IsBoxOutsideView(const Vec3F points[8]);

// --- Fog and lighting ---
int DrawState_SetFogEnable(int on);
int DrawState_SetFogMode(int mode);
int DrawState_SetFogColor(uint32_t colour);
int DrawState_SetFogRange(float start, float end);
int Graphics_ReapplyFogEnable();
int Light_SetLightingEnable(int on);
int Light_Create();
int Light_CreateDirectional(float x, float y, float z);
int Light_Delete(int handle);
int Light_DeleteAll();
LIGHTRECORD* Light_GetRecord(int handle);
int Light_SetEnable(int handle, int on);
int Light_RefreshDevice();
// Device-reset notice: every enabled light is sent again on the next refresh.
void Light_NotifyDeviceReset();
// Device-reset notice: the 3D transforms are sent again on the next switch
// into 3D (the new device knows none of them).
void Transform_NotifyDeviceReset();
int Light_GetCount();

// --- Shadow maps ---
// The record and its look-up are shadow_map_record.h's.
int ShadowMap_InitTypes();
int ShadowMap_TermTypes();
int ShadowMap_ApplyTarget();

// The matrices and the camera description (what a device reset keeps
// across the re-bind of the draw target, which resets the camera).
struct TransformMatrices {
  MATRIX_D world, view, projection, projectionSource;
  int32_t projectionKind;
  double nearZ, farZ, aspectScale, fov, orthoSize, screenCenterX, screenCenterY;
  float viewportScale;
};
TransformMatrices Transform_SaveMatrices();
// Sets them again (and sends them to the device).
void Transform_RestoreMatrices(const TransformMatrices& m);

// Resets the transform block to its start values (DrawState_Initialize).
void Transform_ResetState();

}  // namespace DaDor
