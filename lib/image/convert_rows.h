// The row kernels of the conversion blitter's busiest pairs, at each vector
// level (lib/base/vector_level.h). The scalar kernels are the plain
// reference; the SSE2 and AVX2 ones give the same bytes for every input,
// width and alignment (the differential tests compare them).
#pragma once
#include <cstdint>

#include "lib/base/vector_level.h"

namespace DaDor {

enum class ConvertRowKind : int {
  SetAlpha32,     // 32-bit dot | 0xFF000000 (XRGB8 -> ARGB8)
  SwapRB32,       // red and blue bytes exchanged (ARGB8 <-> ABGR8)
  To565,          // 32-bit XRGB/ARGB -> R5G6B5, the top bits of each channel
  Bits565To32,    // R5G6B5 -> XRGB8 as bit copies (R5 << 3, G6 << 2), top byte 0
  Scaled565To32,  // R5G6B5 -> ARGB8, channels rescaled (v * 255 / 31 ...), alpha full
  Count,
};

// Converts `width` dots from `src` to `dst` (no alignment needed; the two
// rows must not overlap unless they are the same row of a 32-bit to 32-bit
// kind).
using ConvertRowFn = void (*)(const uint8_t* src, uint8_t* dst, int width);

// The kernel of `kind` at `level` (a level the processor does not run, or
// one without its own kernel, gives the best one below it).
ConvertRowFn ConvertRow_Get(ConvertRowKind kind, VectorLevel level);
// The kernel at the level the library uses now.
inline ConvertRowFn ConvertRow_Get(ConvertRowKind kind) { return ConvertRow_Get(kind, Vector_Level()); }

// Bytes per dot of the kind's source and destination.
int ConvertRow_SourceBytes(ConvertRowKind kind);
int ConvertRow_DestBytes(ConvertRowKind kind);

}  // namespace DaDor
