/*
 * Works out which part of the screen texture goes to which part of the drawable. The frame is
 * placed first, then both rectangles are clipped to the drawable, and last the source is held to
 * the texture.
 */
#include "lib/graphics/backends/gl3/gl3_present.h"

#include <algorithm>

#include "lib/graphics/present.h"

namespace DaDor {

Gl3PresentPlan Gl3Present_Plan(const PresentPlacement& placement, int drawableWidth, int drawableHeight,
                               int textureWidth, int textureHeight) {
  Gl3PresentPlan plan{};
  if (drawableWidth <= 0 || drawableHeight <= 0) return plan;
  plan.shown = Present_PlaceFrame(placement, drawableWidth, drawableHeight, &plan.src, &plan.dest) &&
               Present_ClipToClient(drawableWidth, drawableHeight, &plan.src, &plan.dest);
  // A frame at rows 75 to 525 of a 600-row drawable leaves bands above and below, so the margins
  // are cleared. With nothing to show, the whole drawable counts as margin.
  plan.clearMargins = !plan.shown || plan.dest.left > 0 || plan.dest.top > 0 || plan.dest.right < drawableWidth ||
                      plan.dest.bottom < drawableHeight;
  if (plan.shown) {
    plan.src.right = std::min(plan.src.right, textureWidth);
    plan.src.bottom = std::min(plan.src.bottom, textureHeight);
    // A source that starts beyond the texture's edge has nothing left to copy.
    plan.shown = plan.src.right > plan.src.left && plan.src.bottom > plan.src.top;
  }
  return plan;
}

bool Gl3Present_DotForDot(const Gl3PresentPlan& plan, int drawableWidth, int drawableHeight, int screenWidth,
                          int screenHeight) {
  const GraphRect whole{0, 0, screenWidth, screenHeight};
  auto same = [](const GraphRect& a, const GraphRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  return plan.shown && !plan.clearMargins && drawableWidth == screenWidth && drawableHeight == screenHeight &&
         same(plan.src, whole) && same(plan.dest, whole);
}

}  // namespace DaDor
