// Uploads into a texture piece: which box of the texture an upload writes
// and the edge replication. Where the image inside a piece is narrower (or
// lower) than its texture and an upload reaches the image's right (bottom)
// edge, the upload is widened by one column (row) holding a copy of the
// edge, so bilinear sampling at the edge reads the edge and not stale
// texels. No GL here.
#pragma once
#include <cstdint>

#include "lib/graphics/graph.h"

namespace DaDor {

struct Gl3UploadBox {
  int left, top, right, bottom;   // in the texture, the extension included
  int extendRight, extendBottom;  // 1 when a copy of the edge is added
};

// The box of an upload of `tex` (the part of the texture the image covers)
// into `piece`.
Gl3UploadBox Gl3Upload_Box(const GRAPHTEXPIECE& piece, const GraphRect& tex);

// Fills the extension of `dots`: (w + extendRight) x (h + extendBottom)
// dots of `bytesPerDot` bytes, rows `pitch` bytes apart, whose w x h part is
// written. The extra row repeats the last row, the extra column the last
// dot of each row; the corner takes the dot up and left of it.
void Gl3Upload_ReplicateEdges(uint8_t* dots, int pitch, int bytesPerDot, int w, int h, int extendRight,
                              int extendBottom);

}  // namespace DaDor
