// The edge ring and body of an anti-aliased glyph folded dot by dot into one
// record, so a character with an edge is one pass over its box instead of
// nine alpha blits (eight edge copies, then the body).
//
// Each blit mixes a dot as (d * (256 - a) + c * a) >> 8 per channel, keeping
// the destination's top byte, skips a = 0 and copies the whole source dot
// for a = 255 (the blit's trans flag). Rounded mixes do not compose into
// one, but per dot the sequence does fold:
// - no copy covers the dot: nothing;
// - the body covers it fully: the body's dot;
// - an edge copy covers it fully: the edge's dot, after which every later
//   edge copy mixes the dot into itself (c - d = 0), so only the body's mix
//   is left; the result is known beforehand (kept as a value);
// - otherwise the few non-zero edge coverages, in ring order, then the
//   body's, mixed into the destination's dot (grouped by their number,
//   four dots a step with AVX2).
#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "lib/base/vector_level.h"
#include "lib/font/font_internal.h"
#include "lib/soft/memimg.h"

namespace DaDor {
namespace {

// A dot's three channels in 16-bit lanes of a 64-bit word (blue lowest);
// a mix of all three is then one multiply each side: every lane's
// d * (256 - a) + c * a stays below 2^16.
inline uint64_t Lanes(uint32_t d) {
  return (d & 0xFFu) | (static_cast<uint64_t>(d & 0xFF00u) << 8) | (static_cast<uint64_t>(d & 0xFF0000u) << 16);
}
inline uint32_t FromLanes(uint64_t v) {
  return static_cast<uint32_t>((v & 0xFFu) | ((v >> 8) & 0xFF00u) | ((v >> 16) & 0xFF0000u));
}
inline uint64_t MixLanes(uint64_t d, uint64_t c, uint32_t a) {
  return ((d * (256 - a) + c * a) >> 8) & 0x000000FF00FF00FFull;
}
// One blit's mix of a dot: the channels move toward c, the top byte stays.
inline uint32_t MixDot(uint32_t d, uint32_t c, uint32_t a) {
  return (d & 0xFF000000u) | FromLanes(MixLanes(Lanes(d), Lanes(c), a));
}

inline uint32_t LoadDot(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreDot(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t Read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// A block's dot k: its place and alpha m.
inline const uint8_t* BlockPlace(const uint8_t* block, int k) { return block + 4 * k; }
inline uint8_t BlockAlpha(const uint8_t* block, int m, int k) { return block[16 + 16 * m + 4 * k]; }

inline bool Outside(int X, int Y, const MemImgRect& clip) {
  return X < clip.left || X >= clip.right || Y < clip.top || Y >= clip.bottom;
}

// Blocks of four dots one dot at a time.
template <int N, bool CLIP>
void MixBlocks(const uint8_t* at, const uint8_t* end, uint8_t* image, ptrdiff_t pitch, int ox, int oy, uint64_t edge,
               uint64_t body, const MemImgRect& clip) {
  for (; at < end; at += 16 + 16 * (N + 1))
    for (int k = 0; k < 4; ++k) {
      const int X = ox + Read16(BlockPlace(at, k)), Y = oy + Read16(BlockPlace(at, k) + 2);
      if (CLIP && Outside(X, Y, clip)) continue;
      uint8_t* p = image + pitch * Y + static_cast<ptrdiff_t>(X) * 4;
      const uint32_t d = LoadDot(p);
      uint64_t v = Lanes(d);
      for (int m = 0; m < N; ++m) v = MixLanes(v, edge, BlockAlpha(at, m, k));
      v = MixLanes(v, body, BlockAlpha(at, N, k));
      StoreDot(p, (d & 0xFF000000u) | FromLanes(v));
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline __m256i MixAvx2(__m256i v, const uint8_t* alphas, __m256i c, __m256i k256) {
  const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alphas)));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_sub_epi16(k256, a)), _mm256_mullo_epi16(c, a)),
                           8);
}

// Four dots a step in 16-bit lanes (the top byte's lane mixes too and is
// put back from the dot at the end): d * (256 - a) + c * a, >> 8.
template <int N>
__attribute__((target("avx2"))) void MixBlocksAvx2(const uint8_t* at, const uint8_t* end, uint8_t* image,
                                                   ptrdiff_t pitch, int ox, int oy, uint32_t edgeDot,
                                                   uint32_t bodyDot) {
  const __m256i edge = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(edgeDot)));
  const __m256i body = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(bodyDot)));
  const __m256i k256 = _mm256_set1_epi16(256);
  const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; at < end; at += 16 + 16 * (N + 1)) {
    uint8_t* p[4];
    for (int k = 0; k < 4; ++k)
      p[k] = image + pitch * (oy + Read16(at + 4 * k + 2)) + static_cast<ptrdiff_t>(ox + Read16(at + 4 * k)) * 4;
    const __m128i d = _mm_setr_epi32(static_cast<int>(LoadDot(p[0])), static_cast<int>(LoadDot(p[1])),
                                     static_cast<int>(LoadDot(p[2])), static_cast<int>(LoadDot(p[3])));
    __m256i v = _mm256_cvtepu8_epi16(d);
    for (int m = 0; m < N; ++m) v = MixAvx2(v, at + 16 + 16 * m, edge, k256);
    v = MixAvx2(v, at + 16 + 16 * N, body, k256);
    __m128i out = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    out = _mm_or_si128(_mm_andnot_si128(top, out), _mm_and_si128(top, d));
    StoreDot(p[0], static_cast<uint32_t>(_mm_cvtsi128_si32(out)));
    StoreDot(p[1], static_cast<uint32_t>(_mm_extract_epi32(out, 1)));
    StoreDot(p[2], static_cast<uint32_t>(_mm_extract_epi32(out, 2)));
    StoreDot(p[3], static_cast<uint32_t>(_mm_extract_epi32(out, 3)));
  }
}
#endif

// The dots of one group: N partial edge coverages, then the body's.
template <int N, bool CLIP>
void MixGroup(const uint8_t* at, const uint8_t* end, uint8_t* image, ptrdiff_t pitch, int ox, int oy, uint64_t edge,
              uint64_t body, const MemImgRect& clip) {
  for (; at < end; at += 5 + N) {
    const int X = ox + Read16(at), Y = oy + Read16(at + 2);
    if (CLIP && Outside(X, Y, clip)) continue;
    uint8_t* p = image + pitch * Y + static_cast<ptrdiff_t>(X) * 4;
    const uint32_t d = LoadDot(p);
    uint64_t v = Lanes(d);
    for (int k = 0; k < N; ++k) v = MixLanes(v, edge, at[4 + k]);
    v = MixLanes(v, body, at[4 + N]);
    StoreDot(p, (d & 0xFF000000u) | FromLanes(v));
  }
}

}  // namespace

void FontEdgeStamp::Build(const uint8_t* cell, ptrdiff_t pitch, int width, int height, uint32_t edgeDot,
                          uint32_t bodyDot) {
  width_ = width;
  height_ = height;
  edgeDot_ = edgeDot;
  bodyDot_ = bodyDot;
  edgeLanes_ = Lanes(edgeDot);
  bodyLanes_ = Lanes(bodyDot);
  runs_.clear();
  values_.clear();
  const auto alpha = [&](int i, int j) -> uint32_t {
    if (i < 0 || j < 0 || i >= width || j >= height) return 0;
    return (cell[pitch * j + i] & 0x0Fu) * 17u;
  };
  std::vector<uint8_t> groups[9];
  const int boxW = width + 2 * kRing, boxH = height + 2 * kRing;
  for (int by = 0; by < boxH; ++by) {
    bool open = false;  // a run of this row is the last one
    for (int bx = 0; bx < boxW; ++bx) {
      const int i = bx - kRing, j = by - kRing;
      const uint32_t body = alpha(i, j);
      uint8_t partial[8];
      int count = 0;
      bool edgeFull = false;
      if (body != 255)
        for (const auto& o : kFontEdgeRing) {
          const uint32_t a = alpha(i - o[0], j - o[1]);
          if (a == 255) {
            edgeFull = true;  // the dot is the edge's; later copies mix it into itself
            break;
          }
          if (a) partial[count++] = static_cast<uint8_t>(a);
        }
      if (body == 255 || edgeFull) {
        const uint32_t v = body == 255 ? bodyDot : body ? MixDot(edgeDot, bodyDot, body) : edgeDot;
        if (open && runs_.back().x + runs_.back().length == bx) {
          ++runs_.back().length;
        } else {
          runs_.push_back(
              Run{static_cast<uint16_t>(by), static_cast<uint16_t>(bx), 1, static_cast<uint32_t>(values_.size())});
          open = true;
        }
        values_.push_back(v);
        continue;
      }
      open = false;
      if (!count && !body) continue;  // no copy reaches the dot
      std::vector<uint8_t>& g = groups[count];
      const uint16_t place[2] = {static_cast<uint16_t>(bx), static_cast<uint16_t>(by)};
      const auto* bytes = reinterpret_cast<const uint8_t*>(place);
      g.insert(g.end(), bytes, bytes + 4);
      g.insert(g.end(), partial, partial + count);
      g.push_back(static_cast<uint8_t>(body));
    }
  }
  ops_.clear();
  for (int n = 0; n < 9; ++n) {
    // Dot by dot as gathered: place (4 bytes), n + 1 alphas.
    const std::vector<uint8_t>& g = groups[n];
    const size_t stride = 5 + static_cast<size_t>(n), dots = g.size() / stride, blocks = dots / 4;
    opsStart_[n] = static_cast<uint32_t>(ops_.size());
    for (size_t b = 0; b < blocks; ++b) {
      const uint8_t* dot = g.data() + 4 * b * stride;
      for (int k = 0; k < 4; ++k) ops_.insert(ops_.end(), dot + k * stride, dot + k * stride + 4);
      for (int m = 0; m <= n; ++m)
        for (int k = 0; k < 4; ++k) ops_.insert(ops_.end(), 4, dot[k * stride + 4 + m]);
    }
    tailStart_[n] = static_cast<uint32_t>(ops_.size());
    ops_.insert(ops_.end(), g.begin() + static_cast<ptrdiff_t>(4 * blocks * stride), g.end());
  }
  opsStart_[9] = static_cast<uint32_t>(ops_.size());
  runs_.shrink_to_fit();
  values_.shrink_to_fit();
  ops_.shrink_to_fit();
}

template <bool CLIP>
void FontEdgeStamp::DrawDots(MEMIMG* dst, int ox, int oy, const MemImgRect& clip) const {
  const ptrdiff_t pitch = dst->base->pitch;
  uint8_t* const image = dst->image;
  for (const Run& r : runs_) {
    const int Y = oy + r.y;
    int from = ox + r.x, to = from + r.length;
    if constexpr (CLIP) {
      if (Y < clip.top || Y >= clip.bottom) continue;
      from = std::max(from, clip.left);
      to = std::min(to, clip.right);
      if (from >= to) continue;
    }
    uint8_t* p = image + pitch * Y + static_cast<ptrdiff_t>(from) * 4;
    const uint32_t* v = &values_[r.first + (from - ox - r.x)];
    for (int n = to - from; n > 0; --n, p += 4) StoreDot(p, *v++);
  }
  const uint8_t* ops = ops_.data();
  const bool avx2 = !CLIP && Vector_Level() == VectorLevel::Avx2;
  const auto group = [&](auto n) {
    constexpr int N = decltype(n)::value;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2)
      MixBlocksAvx2<N>(ops + opsStart_[N], ops + tailStart_[N], image, pitch, ox, oy, edgeDot_, bodyDot_);
    else
#endif
      MixBlocks<N, CLIP>(ops + opsStart_[N], ops + tailStart_[N], image, pitch, ox, oy, edgeLanes_, bodyLanes_, clip);
    MixGroup<N, CLIP>(ops + tailStart_[N], ops + opsStart_[N + 1], image, pitch, ox, oy, edgeLanes_, bodyLanes_, clip);
  };
  group(std::integral_constant<int, 0>{});
  group(std::integral_constant<int, 1>{});
  group(std::integral_constant<int, 2>{});
  group(std::integral_constant<int, 3>{});
  group(std::integral_constant<int, 4>{});
  group(std::integral_constant<int, 5>{});
  group(std::integral_constant<int, 6>{});
  group(std::integral_constant<int, 7>{});
  group(std::integral_constant<int, 8>{});
}

void FontEdgeStamp::Draw(MEMIMG* dst, int x, int y, const MemImgRect& area) const {
  const int ox = x - kRing, oy = y - kRing;
  const MemImgRect clip{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, dst->width),
                        std::min(area.bottom, dst->height)};
  const int right = ox + width_ + 2 * kRing, bottom = oy + height_ + 2 * kRing;
  if (std::max(ox, clip.left) >= std::min(right, clip.right) || std::max(oy, clip.top) >= std::min(bottom, clip.bottom))
    return;
  if (ox >= clip.left && oy >= clip.top && right <= clip.right && bottom <= clip.bottom)
    DrawDots<false>(dst, ox, oy, clip);
  else
    DrawDots<true>(dst, ox, oy, clip);
}

}  // namespace DaDor
