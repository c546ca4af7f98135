// Stretched blit: nearest-dot sampling with 16.16 error terms, mirroring
// when the rectangle's corners come swapped.
#include <algorithm>

#include "lib/soft/blit_common.h"
#include "lib/soft/lattice.h"
#include "lib/soft/memimg.h"

namespace DaDor {

int MemImg_BlitStretched(MEMIMG* dst, const MEMIMG* src, const MemImgRect* rect, int transFlag,
                         const MEMIMG* blendImage) {
  using namespace soft;
  if (!rect) return 0;
  BlitJob job;
  if (!PrepareBlitPair(dst, src, transFlag, blendImage, job)) return 0;
  job.plain = false;
  const MEMIMGBASE* sb = src->base;
  const MEMIMGBASE* db = dst->base;
  const int64_t sw = src->width, sh = src->height;
  if (sw <= 0 || sh <= 0) return 0;
  // All geometry in 64 bits: the same results as 32-bit arithmetic wherever
  // that does not overflow, and no overflow anywhere else.
  const int64_t L = std::min(rect->left, rect->right), R = std::max(rect->left, rect->right);
  const int64_t T = std::min(rect->top, rect->bottom), B = std::max(rect->top, rect->bottom);
  const bool mirrorX = rect->left > rect->right, mirrorY = rect->top > rect->bottom;
  const int64_t dw = R - L, dh = B - T;
  if (dw == 0 || dh == 0) return 0;
  if (dw == sw && dh == sh && !mirrorX && !mirrorY)
    return MemImg_Blit(dst, src, static_cast<int>(L), static_cast<int>(T), job.trans ? 1 : 0, blendImage);
  const int64_t X = dw * 65536 / sw, Y = dh * 65536 / sh;
  if (X == 0 || Y == 0) return 0;  // more than 65536 source dots per destination dot
  const int64_t L2 = std::max<int64_t>({L, MemImgDrawArea.left, 0});
  const int64_t T2 = std::max<int64_t>({T, MemImgDrawArea.top, 0});
  const int64_t R2 = std::min<int64_t>({R, MemImgDrawArea.right, dst->width});
  const int64_t B2 = std::min<int64_t>({B, MemImgDrawArea.bottom, dst->height});
  if (R2 <= L2 || B2 <= T2) return 0;
  const int64_t cw = R2 - L2, ch = B2 - T2;
  const int64_t offX = L2 - L, offY = T2 - T;
  const int64_t skipX = offX * 65536 / X, remX = offX * 65536 % X;
  const int64_t skipY = offY * 65536 / Y, remY = offY * 65536 % Y;
  // Never sample outside the source (only reachable with sizes of 65536
  // dots or more, where the steps lose too much precision).
  if ((offX + cw - 1) * 65536 / X >= sw || (offY + ch - 1) * 65536 / Y >= sh) return 0;
  job.work = ChooseBlitWork(job.colorType, job.kind, static_cast<uint32_t>(MemImgBlendMode), job.rows.p, job.blend,
                            job.bright, false, job.rows.packedBytes);
  if (job.work < 0) return 0;
  job.w = static_cast<int>(cw);
  job.h = static_cast<int>(ch);
  job.stepX = X;
  job.stepY = Y;
  job.ex0 = X - remX;
  job.ey0 = Y - remY;
  const int64_t col = mirrorX ? sw - 1 - skipX : skipX;
  const int64_t row = mirrorY ? sh - 1 - skipY : skipY;
  const int bpd = sb->bytesPerDot;
  job.src = src->image + row * sb->pitch + col * bpd;
  job.srcStep = mirrorX ? -bpd : bpd;
  job.srcRowStep = mirrorY ? -static_cast<ptrdiff_t>(sb->pitch) : sb->pitch;
  if (blendImage) {
    const int32_t bp = blendImage->base->pitch;
    job.blend8 = blendImage->image + row * bp + col;
    job.blendStep = mirrorX ? -1 : 1;
    job.blendRowStep = mirrorY ? -static_cast<ptrdiff_t>(bp) : bp;
  }
  job.dst = dst->image + T2 * db->pitch + L2 * db->bytesPerDot;
  job.dstPitch = db->pitch;
  RunBlitJob(job);
  return 0;
}

}  // namespace DaDor
