// What the GPU back ends share of an image transfer: the part of the source
// rectangle that lands on each texture piece of the graph (every piece of
// its set, or only the pieces the graph draws), converted to 32-bit ARGB
// dots (0xAARRGGBB, rows from the top, as wide as the part) with the alpha
// image and the trans colour applied. The back end writes them to its
// device.
#pragma once
#include <cstdint>
#include <functional>

#include "lib/graphics/backend.h"
#include "lib/graphics/graph.h"

namespace DaDor {

// Calls `write(piece, rect in the piece's texture, dots)` for each piece the
// transfer touches; 0, or -1 when a conversion or a write (which answers
// -1) failed; the other pieces are still written.
int GpuTransfer_Pieces(
    const ImageTransfer& t, const GRAPHRECORD* g,
    const std::function<int(const GRAPHTEXPIECE* piece, const GraphRect& tex, const uint32_t* argb)>& write);

}  // namespace DaDor
