// The 256-bit versions of the renderer's hot row kernels, compiled for AVX2
// and called only when the kernel level is Avx2 (see kernel_level.h). Each
// draws the row's leading dots in groups of eight and returns how many it
// drew; the caller draws the rest with its narrower steps. The formulas are
// those of the 128-bit kernels lane for lane, so every dot is the same.
//
// This file's definitions use nothing inline from the rest of the renderer:
// a shared inline function compiled here for AVX2 could be the copy the
// linker keeps for every caller.
#pragma once
#include <cstddef>
#include <cstdint>

namespace DaDor {
namespace soft {

// 32-bit alpha sprite dots (d*(256-a) + c*a) >> 8 per colour channel, the
// destination's top byte kept; with opaqueCopy a dot of alpha 255 is the
// source dot.
int Avx2_AlphaSpriteRow(uint8_t* d, const uint8_t* s, int w, bool opaqueCopy);

// 32-bit alpha sprite dots under a blend parameter 0 < p < 255 (mode 1):
// per colour channel d + floor((c - d) * w / 2^16) with w = a * p, or
// w = 256 * p for a dot of alpha 255 when opaqueWhole (the trans flag's
// rule: such a dot is weighed by p alone); the destination's top byte kept.
int Avx2_AlphaMixRow(uint8_t* d, const uint8_t* s, int w, int p, bool opaqueWhole);

// 32-bit dots weighed by one byte each (a blend image's weights t, already
// looked up): (d * (256 - t) + c * t) >> 8 per colour channel, the
// destination's top byte kept.
int Avx2_WeightMixRow(uint8_t* d, const uint8_t* s, const uint8_t* t, int w);

// A row of the mono filter (blue, green, red, alpha bytes): each colour
// channel clamp((luma + off) >> 12) with luma = 2404 g + 1224 r + 466 b,
// the alpha copied.
int Avx2_MonoRow(uint8_t* d, const uint8_t* s, int w, int offB, int offG, int offR);

// An opaque flat-colour row, all w dots (nothing outside them is written).
int Avx2_FillRow(uint8_t* row, int w, uint32_t colour);

// The per-lane values of a translucent flat-colour row (see box.cpp).
struct FlatLaneValues {
  uint16_t keep;              // 256 - p
  uint16_t addR, addG, addB;  // c * p
  uint16_t mulR, mulG, mulB;  // c
  uint16_t p;
  uint32_t scaled;  // the scaled colour (add and subtract)
};
enum class FlatRowKind : int { Mix = 0, Multiply = 1, MultiplyMix = 2, Add = 3, Subtract = 4 };
// A whole translucent flat-colour box of h rows of w dots, pitch bytes
// apart, eight dots a step, a row's last one to seven dots through
// masked loads and stores (no dot outside the box is read or written), the
// next row fetched ahead while a row is drawn.
void Avx2_FlatBox(FlatRowKind kind, uint8_t* row, ptrdiff_t pitch, int w, int h, const FlatLaneValues& v);

// A stretched row's 32-bit source dots gathered in blocks of eight: block b
// is eight of the sixteen dots from s + 4 * base[b] (perm[8b..8b+7], each
// 0..15, rising) put at g + 32 b. A block whose last index is below 8 reads
// only its first eight dots. The caller makes sure every dot a block reads
// lies in the row.
void Avx2_GatherRow32(uint8_t* g, const uint8_t* s, const int32_t* base, const int32_t* perm, int blocks);

// Packed whole-dot rows: byte-saturating add, subtract, or the halves' sum.
enum class PackedRowKind : int { Add = 0, Subtract = 1, Half = 2 };
int Avx2_PackedRow(PackedRowKind kind, uint8_t* d, const uint8_t* s, int w);

}  // namespace soft
}  // namespace DaDor
