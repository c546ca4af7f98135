// Rotated and scaled blit of a whole MEMIMG, and the textured quad that its
// mirrored form draws through.
#pragma once
#include <cstdint>

#include "lib/soft/memimg.h"

namespace DaDor {

// Draws src into dst turned by angle (radians, clockwise on the screen) about
// its centre texel (width / 2, height / 2), which lands on (x, y), scaled by
// xScale along its rows and yScale along its columns (negative factors
// mirror). Nearest texel; the dots combine under the software draw state
// like the other blits; the draw area only cuts what is drawn (a dot shows
// the same texel whatever the area). turnFlag draws the picture mirrored left to right as
// two textured triangles (MemImg_DrawQuad). blendImage, when given, must be
// at least as large as src (otherwise nothing is drawn).
void MemImg_BlitRotated(MEMIMG* dst, const MEMIMG* src, int x, int y, float angle, float xScale, float yScale,
                        int transFlag, int turnFlag, const MEMIMG* blendImage);

// The texel of a width x height source that MemImg_BlitRotated, with the
// same placement, puts on dot (px, py): true with its column and row, false
// where the draw leaves the dot alone (the draw area and the target's edges
// aside: they only cut what is drawn, never move a texel). The same walk as
// the draw, mirrored form included.
bool MemImg_RotatedTexelAt(int width, int height, int x, int y, float angle, float xScale, float yScale, int turnFlag,
                           int px, int py, int32_t* col, int32_t* row);

// Draws src onto the quad of the four corners {x0, y0, x1, y1, x2, y2, x3, y3}
// (whole dots): corner 0 takes texel corner (0, 0), corner 1 (width, 0),
// corner 2 (0, height) and corner 3 (width, height), as the triangles
// (0, 1, 2) and (1, 2, 3).
void MemImg_DrawQuad(MEMIMG* dst, const MEMIMG* src, const int32_t* corners, int transFlag, const MEMIMG* blendImage);

}  // namespace DaDor
