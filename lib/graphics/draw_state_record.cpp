/*
 * Gives the draw state usable values from static initialisation on, before DrawState_Initialize
 * sets its own defaults.
 */
#include "lib/graphics/draw_state_record.h"

namespace DaDor {

DRAWSTATE DrawStateRecord = [] {
  DRAWSTATE s{};
  s.useHardware = 1;
  s.blendGraphBorderParam = 0;
  s.bright[0] = s.bright[1] = s.bright[2] = 255;
  s.maxAnisotropy = 1;
  s.alphaTestMode = -1;
  s.depth2D = 0.2f;
  s.dirty = 1;
  return s;
}();
int32_t DrawStateZBuffer3D = 0;

}  // namespace DaDor
