#include "platform/sdl/present_fast.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/picture_shrink.h"

namespace platform {

namespace {

// ---- 5-6-5 -> 32 bits ----------------------------------------------------
//
// A 5-bit channel c widens to floor(c * 255 / 31). Green is widened in two
// parts, as a two-table conversion adds them: its top three bits h give
// floor(h * 8 * 255 / 63), its low three bits l give floor(l * 255 / 63).
// Each floor is a multiply and a shift here. The fourth byte is a constant.
// The conversion is used for a surface format only after it has matched
// SDL's for all 65536 values.

inline uint32_t widenOne(uint16_t v, uint32_t fill) {
  const uint32_t r = ((v >> 11) * 1053u) >> 7;
  const uint32_t g = (((v >> 8) & 7u) * 259u >> 3) + ((v >> 5) & 7u) * 4u;
  const uint32_t b = ((v & 31u) * 1053u) >> 7;
  return fill | r << 16 | g << 8 | b;
}

void widenRow(const uint16_t* src, uint32_t* dst, int n, uint32_t fill) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i k1053 = _mm_set1_epi16(1053), k259 = _mm_set1_epi16(259), m31 = _mm_set1_epi16(31),
                m7 = _mm_set1_epi16(7);
  const __m128i hi = _mm_set1_epi16(static_cast<short>(fill >> 16 & 0xFF00));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(v, 11), k1053), 7);
    const __m128i gh = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 8), m7), k259), 3);
    const __m128i gl = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), m7), 2);
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(v, m31), k1053), 7);
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(_mm_add_epi16(gh, gl), 8), b);  // low half of each dot
    const __m128i xr = _mm_or_si128(hi, r);                                        // high half
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi16(gb, xr));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_unpackhi_epi16(gb, xr));
  }
#endif
  for (; i < n; ++i) dst[i] = widenOne(src[i], fill);
}

// The check for one destination format: true when the row conversion gives
// SDL's own dots for every 16-bit value.
bool widenMatchesSdl(Uint32 format, uint32_t* fill) {
  std::vector<uint16_t> all(65536);
  for (size_t v = 0; v < all.size(); ++v) all[v] = static_cast<uint16_t>(v);
  std::vector<uint32_t> sdl(65536), ours(65536);
  // 256 x 256 dots, so the check goes through SDL's row-by-row blit.
  if (SDL_ConvertPixels(256, 256, SDL_PIXELFORMAT_RGB565, all.data(), 512, format, sdl.data(), 1024) != 0) return false;
  *fill = sdl[0];
  widenRow(all.data(), ours.data(), 65536, *fill);
  return std::memcmp(ours.data(), sdl.data(), sdl.size() * 4) == 0;
}

struct FormatVerdict {
  Uint32 format;
  bool usable;
  uint32_t fill;
};

std::mutex g_verdictLock;
std::vector<FormatVerdict> g_verdicts;

bool widenFill(Uint32 format, uint32_t* fill) {
  std::lock_guard<std::mutex> lock(g_verdictLock);
  for (const FormatVerdict& v : g_verdicts)
    if (v.format == format) {
      *fill = v.fill;
      return v.usable;
    }
  FormatVerdict v{format, false, 0};
  const SDL_PixelFormat* f = SDL_AllocFormat(format);
  // The row conversion writes red at bits 16-23, green 8-15 and blue 0-7.
  if (f && f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF)
    v.usable = widenMatchesSdl(format, &v.fill);
  if (f) SDL_FreeFormat(const_cast<SDL_PixelFormat*>(f));
  g_verdicts.push_back(v);
  *fill = v.fill;
  return v.usable;
}

// ---- nearest-dot scaling --------------------------------------------------

// Which source column (row) each destination column (row) shows, as SDL's
// scaling blit picks them: a row (column) of numbered dots scaled by SDL.
bool sdlPicks(Uint32 format, int from, int to, bool columns, std::vector<int>* picks) {
  SDL_Surface* a = SDL_CreateRGBSurfaceWithFormat(0, columns ? from : 1, columns ? 1 : from, 32, format);
  SDL_Surface* b = SDL_CreateRGBSurfaceWithFormat(0, columns ? to : 1, columns ? 1 : to, 32, format);
  bool ok = a && b;
  if (ok) {
    SDL_SetSurfaceBlendMode(a, SDL_BLENDMODE_NONE);
    for (int i = 0; i < from; ++i) {
      auto* p = static_cast<uint8_t*>(a->pixels) + (columns ? i * 4 : i * a->pitch);
      const uint32_t v = static_cast<uint32_t>(i);
      std::memcpy(p, &v, 4);
    }
    ok = SDL_BlitScaled(a, nullptr, b, nullptr) == 0;
  }
  if (ok) {
    picks->resize(static_cast<size_t>(to));
    for (int i = 0; i < to && ok; ++i) {
      uint32_t v;
      std::memcpy(&v, static_cast<const uint8_t*>(b->pixels) + (columns ? i * 4 : i * b->pitch), 4);
      ok = v < static_cast<uint32_t>(from);
      (*picks)[static_cast<size_t>(i)] = static_cast<int>(v);
    }
  }
  if (a) SDL_FreeSurface(a);
  if (b) SDL_FreeSurface(b);
  return ok;
}

struct StretchPlan {
  Uint32 format = 0;
  int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
  bool usable = false;
  std::vector<int> columns, rows;
};

std::atomic<long> g_copies{0};

std::mutex g_planLock;
StretchPlan g_plan;  // the last size asked for (a window keeps its size)

// ---- shrinking --------------------------------------------------------------

struct ShrinkScratch {
  PictureShrinkPlan plan;         // the last sizes asked for
  std::vector<uint32_t> frame;    // a frame in another format, in the surface's
  std::vector<uint32_t> picture;  // the whole shrunk picture, where it reaches past the surface
};
std::mutex g_shrinkLock;
ShrinkScratch g_shrink;

}  // namespace

bool presentConvert565(const PresentImage& image, SDL_Surface* dst, int x, int y) {
  if (!dst || !image.pixels || image.bitsPerPixel != 16 || image.redMask != 0xF800 || image.greenMask != 0x07E0 ||
      image.blueMask != 0x001F || SDL_MUSTLOCK(dst) || !dst->pixels)
    return false;
  if (x < 0 || y < 0 || image.width > dst->w - x || image.height > dst->h - y) return false;
  uint32_t fill = 0;
  if (!widenFill(dst->format->format, &fill)) return false;
  for (int row = 0; row < image.height; ++row) {
    const auto* s = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(image.pixels) +
                                                      static_cast<ptrdiff_t>(row) * image.pitch);
    auto* d =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + static_cast<ptrdiff_t>(y + row) * dst->pitch) +
        x;
    widenRow(s, d, image.width, fill);
  }
  ++g_copies;
  return true;
}

bool presentStretch32(const PresentImage& image, SDL_Surface* dst, const SDL_Rect& rect) {
  if (!dst || !image.pixels || image.bitsPerPixel != 32 || SDL_MUSTLOCK(dst) || !dst->pixels ||
      dst->format->BytesPerPixel != 4)
    return false;
  const SDL_PixelFormat* f = dst->format;
  // The frame must be in the window's own format: the dots are copied as
  // they are.
  if (f->Rmask != image.redMask || f->Gmask != image.greenMask || f->Bmask != image.blueMask || f->Amask != 0)
    return false;
  if (rect.x < 0 || rect.y < 0 || rect.w <= 0 || rect.h <= 0 || rect.w > dst->w - rect.x || rect.h > dst->h - rect.y ||
      image.width <= 0 || image.height <= 0)
    return false;
  std::lock_guard<std::mutex> lock(g_planLock);
  StretchPlan& p = g_plan;
  if (p.format != f->format || p.srcW != image.width || p.srcH != image.height || p.dstW != rect.w ||
      p.dstH != rect.h) {
    p = StretchPlan{};
    p.format = f->format;
    p.srcW = image.width;
    p.srcH = image.height;
    p.dstW = rect.w;
    p.dstH = rect.h;
    p.usable = sdlPicks(f->format, image.width, rect.w, true, &p.columns) &&
               sdlPicks(f->format, image.height, rect.h, false, &p.rows);
  }
  if (!p.usable) return false;
  const int* cols = p.columns.data();
  auto* base = static_cast<uint8_t*>(dst->pixels) + static_cast<ptrdiff_t>(rect.y) * dst->pitch +
               static_cast<ptrdiff_t>(rect.x) * 4;
  for (int row = 0; row < rect.h; ++row) {
    auto* d = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(row) * dst->pitch);
    const int sy = p.rows[static_cast<size_t>(row)];
    if (row > 0 && sy == p.rows[static_cast<size_t>(row) - 1]) {
      // The same source row again: the row just made, copied.
      std::memcpy(d, base + static_cast<ptrdiff_t>(row - 1) * dst->pitch, static_cast<size_t>(rect.w) * 4);
      continue;
    }
    const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.pixels) +
                                                      static_cast<ptrdiff_t>(sy) * image.pitch);
    int i = 0;
    for (; i + 4 <= rect.w; i += 4) {
      const uint32_t a = s[cols[i]], b = s[cols[i + 1]], c = s[cols[i + 2]], e = s[cols[i + 3]];
      d[i] = a;
      d[i + 1] = b;
      d[i + 2] = c;
      d[i + 3] = e;
    }
    for (; i < rect.w; ++i) d[i] = s[cols[i]];
  }
  ++g_copies;
  return true;
}

bool presentShrink(const PresentImage& image, SDL_Surface* dst, const SDL_Rect& rect) {
  if (!dst || !image.pixels || SDL_MUSTLOCK(dst) || !dst->pixels || dst->format->BytesPerPixel != 4 || rect.w <= 0 ||
      rect.h <= 0 || image.width <= 0 || image.height <= 0)
    return false;
  const SDL_PixelFormat* f = dst->format;
  std::lock_guard<std::mutex> lock(g_shrinkLock);
  ShrinkScratch& k = g_shrink;
  const auto* src = static_cast<const uint8_t*>(image.pixels);
  ptrdiff_t pitch = image.pitch;
  const bool sameFormat = image.bitsPerPixel == 32 && f->Rmask == image.redMask && f->Gmask == image.greenMask &&
                          f->Bmask == image.blueMask && f->Amask == 0;
  if (!sameFormat) {
    // The frame in the surface's format first: a 5-6-5 frame widened as the
    // dot-for-dot present widens it, any other converted by SDL.
    const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
    k.frame.resize(w * h);
    uint32_t fill = 0;
    if (image.bitsPerPixel == 16 && image.redMask == 0xF800 && image.greenMask == 0x07E0 && image.blueMask == 0x001F &&
        widenFill(f->format, &fill)) {
      for (size_t row = 0; row < h; ++row)
        widenRow(reinterpret_cast<const uint16_t*>(src + static_cast<ptrdiff_t>(row) * image.pitch),
                 k.frame.data() + row * w, image.width, fill);
    } else {
      const Uint32 from =
          SDL_MasksToPixelFormatEnum(image.bitsPerPixel, image.redMask, image.greenMask, image.blueMask, 0);
      if (from == SDL_PIXELFORMAT_UNKNOWN ||
          SDL_ConvertPixels(image.width, image.height, from, image.pixels, image.pitch, f->format, k.frame.data(),
                            image.width * 4) != 0)
        return false;
    }
    src = reinterpret_cast<const uint8_t*>(k.frame.data());
    pitch = static_cast<ptrdiff_t>(w) * 4;
  }
  const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.w, dst->w), bottom = std::min(rect.y + rect.h, dst->h);
  auto* surface = static_cast<uint8_t*>(dst->pixels);
  if (left == rect.x && top == rect.y && right == rect.x + rect.w && bottom == rect.y + rect.h) {
    shrinkPicture32(src, pitch, image.width, image.height,
                    surface + static_cast<ptrdiff_t>(rect.y) * dst->pitch + static_cast<ptrdiff_t>(rect.x) * 4,
                    dst->pitch, rect.w, rect.h, &k.plan);
  } else if (right > left && bottom > top) {
    // Shrunk whole, then the part on the surface copied.
    k.picture.resize(static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h));
    auto* picture = reinterpret_cast<uint8_t*>(k.picture.data());
    const ptrdiff_t row = static_cast<ptrdiff_t>(rect.w) * 4;
    shrinkPicture32(src, pitch, image.width, image.height, picture, row, rect.w, rect.h, &k.plan);
    for (int y = top; y < bottom; ++y)
      std::memcpy(surface + static_cast<ptrdiff_t>(y) * dst->pitch + static_cast<ptrdiff_t>(left) * 4,
                  picture + static_cast<ptrdiff_t>(y - rect.y) * row + static_cast<ptrdiff_t>(left - rect.x) * 4,
                  static_cast<size_t>(right - left) * 4);
  }
  ++g_copies;
  return true;
}

long presentFastCopies() { return g_copies.load(); }

}  // namespace platform
