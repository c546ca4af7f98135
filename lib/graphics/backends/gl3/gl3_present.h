// Where the GL 3.3 back end's present puts its frame: the rectangle of the
// screen texture copied, the rectangle of the window's drawable it lands in
// (placed and clipped as the software present does) and whether the
// margins around it are cleared. No GL here.
#pragma once
#include "lib/graphics/backend.h"

namespace DaDor {

struct Gl3PresentPlan {
  bool shown;           // a frame is copied
  bool clearMargins;    // part of the drawable is not covered by the frame
  GraphRect src, dest;  // rows from the top on both sides
};

// `drawableWidth` x `drawableHeight` is the window's drawable; the screen
// texture is `textureWidth` x `textureHeight`. A drawable of no size (a
// minimised window) shows nothing and clears nothing.
Gl3PresentPlan Gl3Present_Plan(const PresentPlacement& placement, int drawableWidth, int drawableHeight,
                               int textureWidth, int textureHeight);

// True when the plan shows the whole screen at its own size: over the whole
// drawable, or inside a larger one with margins around it (a maximised
// window, a letterbox at scale one). The frame may then be drawn straight
// into the window, where the plan's `dest` puts it.
bool Gl3Present_Unscaled(const Gl3PresentPlan& plan, int screenWidth, int screenHeight);

}  // namespace DaDor
