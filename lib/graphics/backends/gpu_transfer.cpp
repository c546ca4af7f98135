/*
 * Splits an image transfer or a graph copy into the parts that land on single texture pieces and
 * gives each part to a callback of the back end. Transfers go through one walk over the pieces, on
 * top of which GpuTransfer_Pieces converts each part to ARGB dots; copies intersect the
 * destination rectangle with the drawn pieces themselves.
 */
#include "lib/graphics/backends/gpu_transfer.h"

#include <algorithm>
#include <vector>

#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"
#include "lib/image/color_convert.h"
#include "lib/image/color_format.h"

namespace DaDor {

int GpuTransfer_Pieces(
    const ImageTransfer& t, const GRAPHRECORD* g,
    const std::function<int(const GRAPHTEXPIECE* piece, const GraphRect& tex, const uint32_t* argb)>& write) {
  // Absent input is an error, while an empty rectangle is a success with nothing to write.
  if (!t.srcRect || !t.image || !g || !g->texSet) return -1;
  const int w = t.srcRect->right - t.srcRect->left, h = t.srcRect->bottom - t.srcRect->top;
  if (w <= 0 || h <= 0) return 0;
  ColorFormat argb;
  ColorFormat_SetArgb8(&argb);
  int result = 0;
  std::vector<uint32_t> dots;
  auto one = [&](const GRAPHTEXPIECE* piece, const GraphRect& tex, const GraphRect& img) {
    const int tw = tex.right - tex.left, th = tex.bottom - tex.top;
    if (tw <= 0 || th <= 0) return;
    // One buffer serves all the pieces and is refilled for each, so the dots a `write` receives
    // are valid only during that call.
    dots.assign(static_cast<size_t>(tw) * static_cast<size_t>(th), 0);
    const int32_t src[4] = {img.left, img.top, img.right, img.bottom};
    const BASEIMAGE* alpha = t.alphaImage;
    // A failed conversion skips the write of that piece, and result keeps -1 while the walk goes
    // on.
    if (ColorFormat_ConvertRect(dots.data(), tw * 4, &argb, t.image->data, t.image->pitch, &t.image->format,
                                alpha ? alpha->data : nullptr, alpha ? alpha->pitch : 0,
                                alpha ? &alpha->format : nullptr, 0, 0, src, 0, t.useTransColor, g->texSet->transColor,
                                0, 0, 0, 0, 0) < 0 ||
        write(piece, tex, dots.data()) != 0)
      result = -1;
  };
  GpuTransfer_ForEachPiece(t, g, one);
  return result;
}

void GpuTransfer_ForEachPiece(
    const ImageTransfer& t, const GRAPHRECORD* g,
    const std::function<void(const GRAPHTEXPIECE* piece, const GraphRect& tex, const GraphRect& img)>& visit) {
  if (!t.srcRect || !g || !g->texSet) return;
  const int w = t.srcRect->right - t.srcRect->left, h = t.srcRect->bottom - t.srcRect->top;
  if (w <= 0 || h <= 0) return;
  GraphRect tex, img;
  // Pieces of the set and draw pieces are different records with their own clip functions; a draw
  // piece leads to its texture piece through `piece`. A clip that does not answer 0 skips the
  // piece.
  if (t.wholeSet) {
    for (int i = 0; i < g->texSet->pieceCount; ++i) {
      const GRAPHTEXPIECE* p = &g->texSet->pieces[i];
      if (Texture_ClipPieceImage(p, t.srcRect->left, t.srcRect->top, w, h, t.destX, t.destY, &tex, &img, 0) == 0)
        visit(p, tex, img);
    }
  } else {
    for (int i = 0; i < g->drawPieceCount; ++i) {
      const GRAPHDRAWPIECE* d = &GraphRecord_DrawPieces(g)[i];
      if (Texture_ClipPiece(d, t.srcRect->left, t.srcRect->top, w, h, t.destX, t.destY, &tex, &img, 0) == 0)
        visit(d->piece, tex, img);
    }
  }
}

int GpuCopy_Pieces(const GraphCopy& copy, const std::function<int(const GRAPHTEXPIECE* piece, int x, int y, int width,
                                                                  int height, int pieceX, int pieceY)>& part) {
  const GRAPHRECORD* dest = copy.dest;
  if (!dest) return -1;
  int srcX = copy.srcRect.left, srcY = copy.srcRect.top;
  if (copy.src) {
    // A graph's rectangle is in graph dots: its place in its first piece follows.
    const GRAPHTEXSET* set = copy.src->texSet;
    if (!set || set->pieceCount <= 0) return -1;
    // With left 5, a graph at x 70 and a first piece at x 64, the part starts at x 11 of that
    // piece.
    srcX += copy.src->x - set->pieces[0].x;
    srcY += copy.src->y - set->pieces[0].y;
  }
  const int w = copy.srcRect.right - copy.srcRect.left, h = copy.srcRect.bottom - copy.srcRect.top;
  if (w <= 0 || h <= 0) return 0;
  for (int i = 0; i < dest->drawPieceCount; ++i) {
    const GRAPHDRAWPIECE& p = GraphRecord_DrawPieces(dest)[i];
    // A copy 50 wide to x 10 meets a piece at x 32 that is 64 wide from x 32 to x 60: the part is
    // 28 wide, starts 22 into the source and goes to the piece's own srcX.
    const int left = std::max(copy.destX, p.destX), top = std::max(copy.destY, p.destY);
    const int right = std::min(copy.destX + w, p.destX + p.width);
    const int bottom = std::min(copy.destY + h, p.destY + p.height);
    if (right <= left || bottom <= top) continue;
    if (part(p.piece, srcX + left - copy.destX, srcY + top - copy.destY, right - left, bottom - top,
             p.srcX + left - p.destX, p.srcY + top - p.destY) != 0)
      return -1;
  }
  return 0;
}

}  // namespace DaDor
