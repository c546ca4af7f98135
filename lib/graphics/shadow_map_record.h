// The record of a shadow-map handle and its look-up: what the device
// operation table hands the back ends for the draw state's shadow-map slots.
// The handle type's life is transform.h's.
#pragma once
#include <cstdint>

#include "lib/base/handle.h"

namespace DaDor {

// The handle type "ShadowMap" is set up with the graphics layer, but no
// operation of the library makes a shadow map: no record is ever found,
// every shadow-map slot of the draw state stays empty.
struct ShadowMapRecord {
  HandleEntryHeader header;
  int32_t width, height;
  int32_t highPrecision;  // 1: a colour format of more precision
  float depthAdjust;
  float gradation;
  float viewProjection[16];  // row-vector matrix
  void* device[5];           // the back end's textures and views
};
// The record of a shadow-map handle; null for an invalid handle, another type,
// or (unless `allowLoading`) one still loading.
ShadowMapRecord* ShadowMapHandle_GetRecord(int handle, int allowLoading);

}  // namespace DaDor
