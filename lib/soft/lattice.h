// The blit variant lattice: one loop per (colour type, source kind, blend
// mode, blend image, bright, trans flag, plain or stretched), chosen once per
// call. The plain and stretched blits (and later the rotated blit) fill a
// BlitJob with their geometry and hand it to RunBlitJob.
//
// The per-dot steps are reusable on their own: lattice_impl.h's
// Variant<...>::Prepare reads one source dot (palette, trans test, alpha and
// blend-image weights) and Variant<...>::Draw combines it with one
// destination dot; operations with other geometry (rotated blits,
// triangles) instantiate them inside their own loops. The flat-colour
// kernels of boxes, circles and lines are in blend.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/soft/blend.h"

namespace DaDor {
namespace soft {

enum class SrcKind { Palette = 0, Direct = 1, DirectAlpha = 2 };

// Blend work of a job: a blend mode (0..4, 10, 11) or one of the fast forms.
enum : int {
  kWorkHalf = 20,      // halving mix (mode 1, p = 128)
  kWorkLevel = 21,     // 16-bit level mix through MemImgBlend64Table (mode 1)
  kWorkByteAdd = 22,   // 32-bit per-byte saturating add (mode 2, p = 255, packed bytes)
  kWorkShortAdd = 23,  // 32-bit add without its low-bit term (mode 2, p = 255)
  kWorkByteSub = 24,   // 32-bit per-byte saturating subtract (mode 3, p = 255, packed bytes)
  kWorkTwoAdd = 25,    // 16-bit two-dot add (mode 2, p = 255)
  kWorkTwoSub = 26,    // 16-bit two-dot subtract (mode 3, p = 255)
};
// The work of a blend mode drawn by the general kernels is the mode's number.
constexpr int BlendWork(DrawBlend mode) { return DrawBlendNumber(mode); }
constexpr DrawBlend WorkBlend(int work) { return static_cast<DrawBlend>(work); }

struct BlitJob {
  // Configuration.
  int colorType = 1;  // 0 or 1
  SrcKind kind = SrcKind::Direct;
  int work = 0;
  bool blend = false;
  bool bright = false;
  bool trans = false;
  bool plain = true;  // plain blit: an alpha source copies whole in mode 0 without weights
  // Geometry: w destination dots per row, h rows.
  int w = 0, h = 0;
  uint8_t* dst = nullptr;
  ptrdiff_t dstPitch = 0;
  const uint8_t* src = nullptr;     // first source dot of the first row
  ptrdiff_t srcStep = 0;            // bytes from one source dot to the next (signed)
  ptrdiff_t srcRowStep = 0;         // bytes from one source row to the next (signed)
  const uint8_t* blend8 = nullptr;  // first blend byte, or null
  ptrdiff_t blendStep = 0;
  ptrdiff_t blendRowStep = 0;
  // Stepping (stretched blit): 16.16 steps and first error terms. A plain
  // blit leaves them at one source dot per destination dot.
  int64_t stepX = 65536, stepY = 65536;
  int64_t ex0 = 65536, ey0 = 65536;
  // Per-call constants.
  uint32_t transColor = 0;
  const void* palette = nullptr;
  Rows rows;
};

void RunBlitJob32(const BlitJob& job);
void RunBlitJob16(const BlitJob& job);
inline void RunBlitJob(const BlitJob& job) {
  if (job.colorType == 1)
    RunBlitJob32(job);
  else if (job.colorType == 0)
    RunBlitJob16(job);
}

// Chooses the work of a blit from the effective blend mode and parameter.
// Returns -1 when the call draws nothing.
int ChooseBlitWork(int colorType, SrcKind kind, uint32_t mode, int p, bool blend, bool bright, bool plain,
                   bool packedBytes);

}  // namespace soft
}  // namespace DaDor
