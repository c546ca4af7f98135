/*
 * Plans a present by running the shared placement and clipping and then cutting the source to the
 * texture, and tests whether such a plan copies the whole screen without scaling.
 */
#include "lib/graphics/backends/gpu_present.h"

#include <algorithm>

#include "lib/graphics/present.h"

namespace DaDor {

GpuPresentPlan GpuPresent_Plan(const PresentPlacement& placement, int drawableWidth, int drawableHeight,
                               int textureWidth, int textureHeight) {
  GpuPresentPlan plan{};
  if (drawableWidth <= 0 || drawableHeight <= 0) return plan;
  // The clip runs only after a successful placement, and works on the rectangles that placement
  // filled in.
  plan.shown = Present_PlaceFrame(placement, drawableWidth, drawableHeight, &plan.src, &plan.dest) &&
               Present_ClipToClient(drawableWidth, drawableHeight, &plan.src, &plan.dest);
  // Decided before the cut to the texture, so a frame hidden by that cut keeps the flag its
  // placement gave.
  plan.clearMargins = !plan.shown || plan.dest.left > 0 || plan.dest.top > 0 || plan.dest.right < drawableWidth ||
                      plan.dest.bottom < drawableHeight;
  if (plan.shown) {
    plan.src.right = std::min(plan.src.right, textureWidth);
    plan.src.bottom = std::min(plan.src.bottom, textureHeight);
    plan.shown = plan.src.right > plan.src.left && plan.src.bottom > plan.src.top;
  }
  return plan;
}

bool GpuPresent_Unscaled(const GpuPresentPlan& plan, int screenWidth, int screenHeight) {
  return plan.shown && plan.src.left == 0 && plan.src.top == 0 && plan.src.right == screenWidth &&
         plan.src.bottom == screenHeight && plan.dest.right - plan.dest.left == screenWidth &&
         plan.dest.bottom - plan.dest.top == screenHeight;
}

}  // namespace DaDor
