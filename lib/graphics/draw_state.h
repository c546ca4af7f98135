// The draw state: everything a drawing operation reads besides its own
// arguments (blend mode and parameter, bright colour, draw area, draw
// target, sampling mode, blend graph, alpha test, background colour and the
// transforms). One static record, DrawStateRecord (draw_state_record.h), written only through the
// setters below (the transforms through transform.h) on the main thread;
// the back ends read its fields directly.
//
// Every setter compares with the stored value and returns 0 at once when
// nothing changes; a change raises the device-state dirty flag where the
// device must re-apply something, goes to the software renderer's state and,
// in hardware mode, to the back end through the device operation table.
//
// The render-target slots live in GraphicsLayer.target/targetSurface/
// targetMip (graph.h; slot 0 is the draw target) and the blend graph in
// GraphicsBlendGraph, so that graph deletion sees them.
#pragma once
#include <cstdint>

#include "lib/graphics/device.h"
#include "lib/graphics/draw_state_hooks.h"
#include "lib/graphics/draw_state_record.h"
#include "lib/graphics/transform.h"
#include "lib/image/draw_blend.h"
#include "lib/soft/memimg.h"

namespace DaDor {

// The caller's snapshot record.
struct DRAWSTATESAVE {
  int32_t useHardware;
  int32_t zero;
  int32_t backgroundR, backgroundG, backgroundB;
  int32_t blendMode, blendParam, drawMode;
  int32_t waitVSync;
  int32_t target;
  MATRIX_D view, projection, viewport, world;
  int32_t projectionKind;
  double fov, orthoSize, nearZ, farZ, aspectScale;
  MATRIX_D userProjection;
  GraphRect area;
};

// The hooks of other modules and the flush of pending draws are
// draw_state_hooks.h's.

// --- Setters ---
int DrawState_SetBlendMode(int mode, int param);
int DrawState_SetBlendMode(DrawBlend mode, int param);
int DrawState_SetBright(int red, int green, int blue);
int DrawState_SetFilterMode(int mode);
int DrawState_SetAlphaTest(int mode, int param);
int DrawState_SetArea(int left, int top, int right, int bottom);
// The software renderer's clip: the draw area `area` (the draw state's, or
// one narrowed for a single draw), inside the damage clip while the target
// is the graph that clip was set on.
void DrawState_ApplySoftArea(const GraphRect& area);
// The software renderer's damage clip: until it is taken away (null), draws
// into `graph` (a screen code: the back screen) change no dot outside
// `rect` as well as outside the draw area; the dots inside are those a draw
// without the clip gives. -1 for a graph without a software image.
int DrawState_SetSoftDamageClip(int graph, const GraphRect* rect);
int DrawState_SetTarget(int target);
int DrawState_GetTarget();
// How many times a screen code was made the draw target since the program
// started (a target the setter took; never reset): whoever keeps what the
// screen held compares it with the count it read then, so that anything
// drawn into the screen since shows as a new count.
uint64_t DrawState_ScreenTargetCount();
int DrawState_SetRenderTargetSlot(int slot, int handle, int surfaceIndex, int mipLevel);
int DrawState_SelectBlendGraph(int handle, int borderParam, int borderRange);
// kind 0: one parameter; kind 1: border parameter and range; kind 2: none.
int DrawState_SetBlendGraphParam(int handle, int kind, int param0 = 0, int param1 = 0);
int Screen_SetClearColor(int red, int green, int blue);

int DrawState_Save(DRAWSTATESAVE* record);
int DrawState_Restore(const DRAWSTATESAVE* record);

// Subtract emulation around a device draw in DrawBlend::Subtract on a device that
// cannot subtract-blend: invert the rectangle, add, invert again.
int DrawState_SubBlendEmulationBegin(const GraphRect* rect);
int DrawState_SubBlendEmulationEnd(const GraphRect* rect);
// 1 when a draw in the current blend mode needs the emulation on a device
// draw (DrawBlend::Subtract and no subtract capability).
int DrawState_NeedsSubBlendEmulation();

// The software blend image of the selected blend graph, looked up afresh
// (null without one or when it was deleted).
const MEMIMG* DrawState_SoftBlendImage();

// Start and end of the graphics layer: defaults, the front screen as draw
// target, the default light; the end deletes the lights (the 2D work
// buffers are the layer's end's, graphics_init.h).
int DrawState_Initialize();
int DrawState_Terminate();

// Graphics_GetNoDrawOffsetFlag for the string drawer.
int Graphics_GetNoDrawOffsetFlag();

}  // namespace DaDor
