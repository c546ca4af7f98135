/*
 * Works out whether an upload's box grows by a column or row past the image's edge, and fills that
 * growth in the dots with copies of the edge.
 */
#include "lib/graphics/backends/gl3/gl3_upload.h"

#include <cstring>

namespace DaDor {

Gl3UploadBox Gl3Upload_Box(const GRAPHTEXPIECE& piece, const GraphRect& tex) {
  Gl3UploadBox box{tex.left, tex.top, tex.right, tex.bottom, 0, 0};
  // With 100 of 128 columns used, a box ending at 100 grows to 101, while one ending at 60 stays.
  box.extendRight = piece.usedWidth < piece.textureWidth && tex.right == piece.usedWidth ? 1 : 0;
  box.extendBottom = piece.usedHeight < piece.textureHeight && tex.bottom == piece.usedHeight ? 1 : 0;
  box.right += box.extendRight;
  box.bottom += box.extendBottom;
  return box;
}

void Gl3Upload_ReplicateEdges(uint8_t* dots, int pitch, int bytesPerDot, int w, int h, int extendRight,
                              int extendBottom) {
  if (!dots || w <= 0 || h <= 0) return;
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(bytesPerDot);
  // The row goes first: the column loop then runs over row h too and fills the corner from it.
  if (extendBottom)
    std::memcpy(dots + static_cast<ptrdiff_t>(h) * pitch, dots + static_cast<ptrdiff_t>(h - 1) * pitch, rowBytes);
  if (extendRight)
    for (int y = 0; y < h + (extendBottom ? 1 : 0); ++y) {
      uint8_t* row = dots + static_cast<ptrdiff_t>(y) * pitch;
      std::memcpy(row + rowBytes, row + rowBytes - static_cast<size_t>(bytesPerDot), static_cast<size_t>(bytesPerDot));
    }
}

}  // namespace DaDor
