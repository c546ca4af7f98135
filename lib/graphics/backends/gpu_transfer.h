// What the GPU back ends share of image transfers and copies: the part of
// the source rectangle that lands on each texture piece of the graph (every
// piece of its set, or only the pieces the graph draws), converted to 32-bit
// ARGB dots (0xAARRGGBB, rows from the top, as wide as the part) with the
// alpha image and the trans colour applied, for the back end to write to its
// device; and the parts of a copy into a graph that land on its pieces.
#pragma once
#include <cstdint>
#include <functional>

#include "lib/graphics/backend.h"
#include "lib/graphics/graph.h"

namespace DaDor {

// Calls `visit(piece, rect in the piece's texture, rect in the image)` for
// each piece the transfer's source rectangle lands on (every piece of the
// set with t.wholeSet, else the pieces the graph draws).
void GpuTransfer_ForEachPiece(
    const ImageTransfer& t, const GRAPHRECORD* g,
    const std::function<void(const GRAPHTEXPIECE* piece, const GraphRect& tex, const GraphRect& img)>& visit);

// Calls `write(piece, rect in the piece's texture, dots)` for each piece the
// transfer touches; 0, or -1 when a conversion or a write (which answers
// -1) failed; the other pieces are still written.
int GpuTransfer_Pieces(
    const ImageTransfer& t, const GRAPHRECORD* g,
    const std::function<int(const GRAPHTEXPIECE* piece, const GraphRect& tex, const uint32_t* argb)>& write);

// A copy of copy.srcRect of the source (copy.src's set, or the draw target)
// to (copy.destX, copy.destY) of copy.dest: calls `part(piece, x, y, width,
// height, pieceX, pieceY)` for each drawn piece of the destination it lands
// on (the part's place in the source's first piece or the target, and where
// it goes in the piece's texture). A part that answers -1 stops the copy with
// -1; 0 otherwise, also for an empty rectangle.
int GpuCopy_Pieces(const GraphCopy& copy, const std::function<int(const GRAPHTEXPIECE* piece, int x, int y, int width,
                                                                  int height, int pieceX, int pieceY)>& part);

}  // namespace DaDor
