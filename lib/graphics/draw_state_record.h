// The draw-state record (DrawStateRecord, draw_state.h) and the screen codes
// a draw target takes: the state that the device operation table, the mask
// and the other readers below the draw state's setters look at, without the
// setters and the modules they call.
#pragma once
#include <cstdint>

#include "lib/graphics/graph_rect.h"
#include "lib/graphics/transform_types.h"
#include "lib/image/draw_blend.h"
#include "lib/soft/memimg.h"

namespace DaDor {

// Screen codes accepted wherever a draw target is taken.
constexpr int kScreenBack = -2;
constexpr int kScreenFront = -4;
constexpr int kScreenNoSize1 = -3;
constexpr int kScreenNoSize2 = -16;

struct DRAWSTATE {
  // Layer and device fields.
  int32_t initialised;
  int32_t softwareOnlyRequest;
  int32_t inPlaceModeChange;
  int32_t noDrawOffset;
  // Screen settings kept with the draw state.
  int32_t useHardware;  // the use-hardware setting
  int32_t waitVSync;    // the wait-for-vertical-blank setting

  // Software renderer: the image software drawing writes (the draw-target
  // graph's own image or the main screen image) and the blend image the
  // last blend-graph selection chose (informational: draws look the blend
  // graph up afresh, so a deleted blend graph is never read).
  MEMIMG* softTarget;
  const MEMIMG* softBlendImage;

  // 2D drawing fields.
  DrawBlend blendMode;  // any number a caller set, kept unchanged
  int32_t blendParam;
  uint8_t bright[3];  // blue, green, red
  int32_t drawMode;
  int32_t maxAnisotropy;
  int32_t blendGraphBorderParam;
  int32_t blendGraphBorderRange;
  int32_t blendGraphX, blendGraphY, blendGraphPosMode;
  int32_t alphaTestMode;
  int32_t alphaTestParam;
  float depth2D;
  int32_t areaEmpty;
  GraphRect requestedArea;
  GraphRect area;
  float areaF[4];
  int32_t targetWidth, targetHeight;
  int32_t targetAlpha;
  int32_t stringDrawing;
  int32_t backgroundR, backgroundG, backgroundB;
  int32_t backgroundSet;
  int32_t dirty;

  DrawTransformState transform;
};
extern DRAWSTATE DrawStateRecord;
// The 3D depth-test switch, kept beside the record: DrawState_SetZBuffer3D
// (shader.h) changes it, the device table reads it into every draw.
extern int32_t DrawStateZBuffer3D;
inline int DrawState_GetZBuffer3D() { return DrawStateZBuffer3D; }

// 0x00RRGGBB of the bright colour.
inline uint32_t DrawState_BrightRgb() {
  return static_cast<uint32_t>(DrawStateRecord.bright[2]) << 16 |
         static_cast<uint32_t>(DrawStateRecord.bright[1]) << 8 | DrawStateRecord.bright[0];
}

// The background colour (0x00RRGGBB) that clearing fills with.
inline uint32_t Screen_BackgroundRgb() {
  const DRAWSTATE& s = DrawStateRecord;
  return static_cast<uint32_t>(s.backgroundR & 0xFF) << 16 | static_cast<uint32_t>(s.backgroundG & 0xFF) << 8 |
         static_cast<uint32_t>(s.backgroundB & 0xFF);
}

}  // namespace DaDor
