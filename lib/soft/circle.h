// Circle outlines and filled discs in one flat colour.
#pragma once
#include <cstdint>

#include "lib/soft/memimg.h"

namespace DaDor {

// Draws a one-dot circle outline (fill = 0) or a filled disc of radius r
// about (x, y) into dst under the software draw state. The disc blends each
// of its dots once; the outline sets the dots of the midpoint stepping in
// eightfold symmetry as they come (the four axis dots of radius 0 and the
// diagonal dots where the octants meet come more than once). evenWidth and
// evenHeight (0 or 1) move the right half one dot left and the lower half one
// dot up, for figures 2r dots wide or high. Draws nothing into a palette or
// alpha image, for a negative radius, or when the figure misses the draw
// area.
void MemImg_DrawCircle(MEMIMG* dst, int x, int y, int r, uint32_t colour, int fill, int evenWidth, int evenHeight);

}  // namespace DaDor
