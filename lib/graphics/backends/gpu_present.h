// Where a GPU back end's present puts its frame: the rectangle of the
// screen texture shown, the rectangle of the window's drawable it lands in
// (placed and clipped as the software present does) and whether the
// margins around it are cleared. No GL here.
#pragma once
#include "lib/graphics/backend.h"

namespace DaDor {

struct GpuPresentPlan {
  bool shown;           // a frame is copied
  bool clearMargins;    // part of the drawable is not covered by the frame
  GraphRect src, dest;  // rows from the top on both sides
};

// `drawableWidth` x `drawableHeight` is the window's drawable; the screen
// texture is `textureWidth` x `textureHeight`. A drawable of no size (a
// minimised window) shows nothing and clears nothing, and neither does a
// source cut to nothing by the texture.
GpuPresentPlan GpuPresent_Plan(const PresentPlacement& placement, int drawableWidth, int drawableHeight,
                               int textureWidth, int textureHeight);

// True when the plan shows the whole screen at its own size: over the whole
// drawable, or inside a larger one with margins around it (a maximised
// window, a letterbox at scale one). The frame may then be drawn straight
// into the window, where the plan's `dest` puts it.
bool GpuPresent_Unscaled(const GpuPresentPlan& plan, int screenWidth, int screenHeight);

}  // namespace DaDor
