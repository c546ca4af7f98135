// Software triangles: one textured or flat-coloured triangle into a MEMIMG
// under the software draw state (draw area, blend mode and parameter,
// bright colour, blend-image table).
#pragma once
#include <cstdint>

#include "lib/soft/memimg.h"

namespace DaDor {

// One corner of a triangle: the destination dot (x, y) and the source
// position (u, v) in whole texels. Only the low 14 bits of each field count
// (bit 13 is the sign: 8192 acts as -8192).
struct MEMIMGVERTEX {
  int32_t x;
  int32_t y;
  int32_t u;
  int32_t v;
};

// Draws the triangle of the three vertices into dst. With src the triangle
// is textured from it (nearest texel, affine coordinates) and blendImage, when
// given, weighs every dot by its entry at the texel; without src it is filled
// with color (0x00RRGGBB for 32-bit images, RGB565 for 16-bit ones).
//
// Rows: from the truncated row of the topmost vertex, one row for every whole
// row between the topmost and the lowest vertex, so for vertices on rows 0
// and 10 the rows 0..9 are drawn. A row is drawn once, from the truncated
// column of its left edge to the truncated column of its right edge, both
// included, and clipped to the draw area (and to the image).
//
// Draws nothing when the vertices are collinear, when src has another colour
// type than dst, when dst has a palette or an alpha channel, when a blend
// image is smaller than src, and in blend modes without software work.
void MemImg_DrawTriangle(MEMIMG* dst, const MEMIMG* src, const MEMIMGVERTEX* vertex, int transFlag,
                         const MEMIMG* blendImage, uint32_t color);

// The source texel that MemImg_DrawTriangle, textured from a picture of
// width x height, puts on dot (x, y): true with its column and row when the
// triangle covers the dot and the texel lies in the picture, by the same
// rows, spans and texture steps as the draw (the draw area aside).
bool MemImg_TriangleTexelAt(const MEMIMGVERTEX* vertex, int width, int height, int x, int y, int32_t* col,
                            int32_t* row);

}  // namespace DaDor
