// One-dot lines in one flat colour.
#pragma once
#include <cstdint>

#include "lib/soft/memimg.h"

namespace DaDor {

// A line record of MemImg_DrawLines: the end points, the colour, and one
// further value that callers fill with their blend parameter (not read).
struct MemImgLine {
  int32_t x1, y1, x2, y2;
  uint32_t colour;
  int32_t param;
};

// Draws the line from (x1, y1) to (x2, y2) into dst under the software draw
// state: the first end point is drawn and the second is not, so lines joined
// end to start draw each shared corner once. The line is clipped to the draw
// area first. Draws nothing into a palette or alpha image.
void MemImg_DrawLine(MEMIMG* dst, int x1, int y1, int x2, int y2, uint32_t colour);
// MemImg_DrawLine for each of count records, in order.
void MemImg_DrawLines(MEMIMG* dst, const MemImgLine* lines, int count);

}  // namespace DaDor
