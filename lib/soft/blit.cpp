// Plain blit: a whole source image at its own size.
#include <algorithm>

#include "lib/soft/blit_common.h"
#include "lib/soft/lattice.h"
#include "lib/soft/memimg.h"

namespace DaDor {
namespace soft {

// Draws a source image unscaled onto a destination, cut to the draw area and the destination's
// bounds. MemImg_Blit has PrepareBlitPair check the images and fill the job's format and state,
// then clips, then asks ChooseBlitWork for the row routine, and last sets the pointers and steps
// that RunBlitJob reads. The blend mode, draw area and brightness come from shared drawing state,
// so they must be set before the call. A work value of -1 means nothing is to be drawn.
int ChooseBlitWork(int colorType, SrcKind kind, uint32_t mode, int p, bool blend, bool bright, bool plain,
                   bool packedBytes) {
  if (!ModeDraws(mode)) return -1;
  DrawBlend m = static_cast<DrawBlend>(mode);
  if (m == DrawBlend::Alpha && p == 255) m = DrawBlend::None;
  // At weight 0 these three modes would leave the destination as it is, so the whole blit is
  // dropped.
  if ((m == DrawBlend::Alpha || m == DrawBlend::Add || m == DrawBlend::Subtract) && p == 0) return -1;
  // The special routines chosen below serve only jobs with no blend image, brightness or per-dot
  // alpha; the rest take the general one for the mode.
  const bool fast = !blend && !bright && kind != SrcKind::DirectAlpha;
  if (!fast) return BlendWork(m);
  if (plain) {
    if (colorType == 1) {
      if (m == DrawBlend::Alpha && p == 128) return kWorkHalf;
      if (m == DrawBlend::Add && p == 255) return packedBytes ? kWorkByteAdd : kWorkShortAdd;
      if (m == DrawBlend::Subtract && p == 255 && packedBytes) return kWorkByteSub;
    } else {
      if (m == DrawBlend::Alpha) return p == 128 ? kWorkHalf : kWorkLevel;
      if (m == DrawBlend::Add && p == 255) return kWorkTwoAdd;
      if (m == DrawBlend::Subtract && p == 255) return kWorkTwoSub;
    }
  } else if (colorType == 1 && m == DrawBlend::Subtract && p == 255 && packedBytes) {
    return kWorkByteSub;
  }
  return BlendWork(m);
}

// Every rejection comes before the first write to job, so on false the job is untouched.
bool PrepareBlitPair(const MEMIMG* dst, const MEMIMG* src, int transFlag, const MEMIMG* blendImage, BlitJob& job) {
  if (!MemImg_IsValid(dst) || !MemImg_IsValid(src)) return false;
  const MEMIMGBASE* sb = src->base;
  const MEMIMGBASE* db = dst->base;
  if (sb->colorType != db->colorType || db->paletteFlag || db->alphaFlag) return false;
  if (sb->colorType != 0 && sb->colorType != 1) return false;
  if (blendImage) {
    // A blend image smaller than the source would be read past its end.
    if (!MemImg_IsValid(blendImage) || blendImage->width < src->width || blendImage->height < src->height) return false;
  }
  job.colorType = sb->colorType;
  // The palette flag is tested first and wins if a source has both flags set.
  job.kind = sb->paletteFlag ? SrcKind::Palette : sb->alphaFlag ? SrcKind::DirectAlpha : SrcKind::Direct;
  job.trans = transFlag != 0 && sb->useTrans != 0;
  job.blend = blendImage != nullptr;
  job.bright = MemImg_BrightIsOn();
  job.transColor = sb->transColor;
  // The palette is read whole: every index draws its own entry, whatever
  // the palette count and whatever earlier calls drew.
  job.palette = sb->palette;
  job.rows = Rows::FromState();
  return true;
}

}  // namespace soft

int MemImg_Blit(MEMIMG* dst, const MEMIMG* src, int x, int y, int transFlag, const MEMIMG* blendImage) {
  using namespace soft;
  BlitJob job;
  if (!PrepareBlitPair(dst, src, transFlag, blendImage, job)) return 0;
  job.plain = true;
  const MEMIMGBASE* sb = src->base;
  const MEMIMGBASE* db = dst->base;
  // Clip in 64 bits: x + width may leave the int32 range.
  const int64_t L = std::max<int64_t>({x, MemImgDrawArea.left, 0});
  const int64_t T = std::max<int64_t>({y, MemImgDrawArea.top, 0});
  const int64_t R = std::min<int64_t>({static_cast<int64_t>(x) + src->width, MemImgDrawArea.right, dst->width});
  const int64_t B = std::min<int64_t>({static_cast<int64_t>(y) + src->height, MemImgDrawArea.bottom, dst->height});
  if (R <= L || B <= T) return 0;
  job.w = static_cast<int>(R - L);
  job.h = static_cast<int>(B - T);
  const int64_t ox = L - x, oy = T - y;
  job.work = ChooseBlitWork(job.colorType, job.kind, static_cast<uint32_t>(MemImgBlendMode), job.rows.p, job.blend,
                            job.bright, true, job.rows.packedBytes);
  if (job.work < 0) return 0;
  job.dst = dst->image + T * db->pitch + L * db->bytesPerDot;
  job.dstPitch = db->pitch;
  job.src = src->image + oy * sb->pitch + ox * sb->bytesPerDot;
  job.srcStep = sb->bytesPerDot;
  job.srcRowStep = sb->pitch;
  if (blendImage) {
    // The blend image is one byte per dot and lines up with the source's top-left corner, so it
    // takes the same clip offsets.
    job.blend8 = blendImage->image + oy * blendImage->base->pitch + ox;
    job.blendStep = 1;
    job.blendRowStep = blendImage->base->pitch;
  }
  RunBlitJob(job);
  return 0;
}

}  // namespace DaDor
