/*
 * Creates, reads, writes, fills, copies and converts images described by a format, a size, a row
 * pitch and a data pointer. Formats come in three kinds: block-compressed (formatCode not 0), made
 * of equal channels (channelCount not 0), and packed codes with masks or a palette. Copying,
 * single-dot access through the Rgba functions and premultiplying first decompress a block image
 * in place, so even a read can change the caller's image. Created images own their data until
 * BaseImage_Release, while BaseImage_DeriveRect gives a view into another image's data.
 */
#include "lib/image/base_image.h"

#include <algorithm>
#include <cstring>

#include "lib/base/memory.h"
#include "lib/image/color_convert.h"
#include "lib/image/dib.h"
#include "lib/image/dxt.h"

namespace DaDor {
namespace {

constexpr long long kMaxBytes = 1LL << 40;

bool ValidSize(int width, int height) { return width >= 0 && height >= 0; }

// Creates an image of the format with rows padded to 4 bytes.
int Create(int width, int height, const ColorFormat& format, BASEIMAGE* image) {
  // Zero is accepted as a size; only negative values are refused.
  if (!ValidSize(width, height)) return -1;
  long long pitch;
  long long bytes;
  if (format.formatCode != 0) {
    // Blocks cover several rows, so there is no pitch for one row of dots and the size comes from
    // the block layout.
    pitch = 0;
    bytes = Dxt_GetFaceSize(format.formatCode, width, height, 0);
    if (bytes < 0) return -1;
  } else {
    // Rounds the row up to a multiple of 4: width 5 at 3 bytes is 15, plus 3 is 18, and clearing
    // the low two bits gives 16.
    pitch = (static_cast<long long>(width) * format.bytesPerDot + 3) & ~3LL;
    bytes = pitch * height;
  }
  if (pitch > 0x7FFFFFFF || bytes > kMaxBytes) return -1;
  auto* data = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(bytes)));
  if (!data) return -1;
  // The image is written only once the allocation has succeeded, so a failed call leaves it
  // untouched. Data it held before is overwritten without being freed.
  image->format = format;
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int32_t>(pitch);
  image->data = data;
  image->mipCount = 0;
  image->cubeFaceCount = 0;
  return 0;
}

bool IsFloat(const ColorFormat& f) { return f.channelCount != 0 && f.floatFlag != 0; }

// Writes one dot of any uncompressed format. paletteIndexFromRed: palette
// images take r as the index instead of the nearest entry.
bool EncodeDot(const ColorFormat& f, int r, int g, int b, int a, bool paletteIndexFromRed, uint8_t* out) {
  // The caller's out needs room for one whole dot, up to 16 bytes for four 32-bit channels. On
  // false, out may be partly written and must not be used.
  if (f.formatCode != 0) return false;
  if (f.channelCount != 0) {
    const int c[4] = {r, g, b, a};
    for (int i = 0; i < f.channelCount && i < 4; ++i) {
      if (f.floatFlag) {
        // 0 to 255 maps to 0.0 to 1.0 without clamping, so 510 is stored as 2.0.
        float v = static_cast<float>(c[i]) / 255.0f;
        if (f.channelBits == 32) {
          std::memcpy(out + 4 * i, &v, 4);
        } else if (f.channelBits == 16) {
          uint16_t h = Float32ToFloat16(v);
          std::memcpy(out + 2 * i, &h, 2);
        } else {
          return false;
        }
      } else if (f.channelBits == 8) {
        // One channel: red; two: red and alpha; four: red, green, blue, alpha.
        int v = f.channelCount == 2 && i == 1 ? a : c[i];
        out[i] = static_cast<uint8_t>(v);
      } else if (f.channelBits == 16) {
        // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 0xFF becomes
        // 0xFFFF. The high byte read back by BaseImage_GetDotRgba is then the original value.
        uint16_t h = static_cast<uint16_t>((c[i] & 0xFF) * 257);
        std::memcpy(out + 2 * i, &h, 2);
      } else {
        return false;
      }
    }
    return true;
  }
  // The fills ask for this, so their red argument is a palette index; BaseImage_SetDotRgba does
  // not, so there the same argument is part of a colour.
  if (ColorFormat_IsPalette(&f) && paletteIndexFromRed) {
    out[0] = static_cast<uint8_t>(r);
    return true;
  }
  uint32_t code = ColorFormat_GetColorCode(&f, r, g, b, a);
  // Codes are stored low byte first, the order in which LoadCode puts them together again. The
  // four-byte case copies the host's own order, which agrees on a little-endian machine.
  switch (f.bytesPerDot) {
    case 1: out[0] = static_cast<uint8_t>(code); return true;
    case 2:
      out[0] = static_cast<uint8_t>(code);
      out[1] = static_cast<uint8_t>(code >> 8);
      return true;
    case 3:
      out[0] = static_cast<uint8_t>(code);
      out[1] = static_cast<uint8_t>(code >> 8);
      out[2] = static_cast<uint8_t>(code >> 16);
      return true;
    case 4: std::memcpy(out, &code, 4); return true;
    default: return false;
  }
}

// The bytes 0x34 0x12 give 0x1234. At most four bytes are taken, whatever n says.
uint32_t LoadCode(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n && i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Fills a clipped rectangle with one encoded dot.
void FillPattern(BASEIMAGE* image, int x, int y, int w, int h, const uint8_t* dot) {
  // Needs w and h of at least 1 and a rectangle inside the image, because the first dot is written
  // without a check. Callers get this from ClipRect or by passing the full size of a non-empty
  // image.
  const int n = image->format.bytesPerDot;
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(n);
  uint8_t* first = image->data + static_cast<long long>(y) * image->pitch + static_cast<long long>(x) * n;
  // The first row is the dot copied over what is filled already, doubling
  // each time; every other row is a copy of it.
  if (n == 1) {
    std::memset(first, dot[0], rowBytes);
  } else {
    std::memcpy(first, dot, static_cast<size_t>(n));
    // With 3-byte dots and a width of 5, the row is 15 bytes: filled goes 3, 6, 12, and the last
    // copy is cut to the 3 bytes left. A copy is never longer than what is filled, so source and
    // target do not overlap.
    for (size_t filled = static_cast<size_t>(n); filled < rowBytes; filled *= 2)
      std::memcpy(first + filled, first, std::min(filled, rowBytes - filled));
  }
  for (int row = 1; row < h; ++row)
    std::memcpy(image->data + static_cast<long long>(y + row) * image->pitch + static_cast<long long>(x) * n, first,
                rowBytes);
}

// Clips [x, x + w) x [y, y + h) to the image; false when nothing is left or
// the arguments are refused.
bool ClipRect(const BASEIMAGE* image, int* x, int* y, int* w, int* h) {
  if (*x >= image->width || *w <= 0 || *y >= image->height || *h <= 0) return false;
  // The far edges are computed in 64 bits, since x + w may pass the range of int. On an image 100
  // wide, x -5 with width 10 becomes x 0 with width 5. The arguments are changed only when
  // something is left.
  long long x0 = *x, y0 = *y, x1 = x0 + *w, y1 = y0 + *h;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > image->width) x1 = image->width;
  if (y1 > image->height) y1 = image->height;
  if (x1 <= x0 || y1 <= y0) return false;
  *x = static_cast<int>(x0);
  *y = static_cast<int>(y0);
  *w = static_cast<int>(x1 - x0);
  *h = static_cast<int>(y1 - y0);
  return true;
}

bool Inside(const BASEIMAGE* image, int x, int y) {
  // A negative coordinate turns into a huge unsigned value, so one comparison checks both ends.
  // This relies on the image's own size not being negative.
  return static_cast<unsigned>(x) < static_cast<unsigned>(image->width) &&
         static_cast<unsigned>(y) < static_cast<unsigned>(image->height);
}

bool HasAlpha(const ColorFormat& f) {
  if (f.formatCode != 0) return true;  // block formats carry alpha
  // Two channels mean one colour and alpha, four mean three colours and alpha.
  if (f.channelCount != 0) return f.channelCount == 2 || f.channelCount == 4;
  return f.alphaWidth != 0;
}

}  // namespace

int BaseImage_CreateArgb8(int width, int height, BASEIMAGE* image) {
  ColorFormat f;
  ColorFormat_Setup(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
  if (Create(width, height, f, image) != 0) return -1;
  // Four-byte dots need no padding, so this equals the pitch Create has set. Create has also
  // refused widths whose pitch would not fit, so the product cannot overflow.
  image->pitch = width * 4;
  return 0;
}

int BaseImage_CreateXrgb8(int width, int height, BASEIMAGE* image) {
  ColorFormat f;
  ColorFormat_Setup(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
  if (Create(width, height, f, image) != 0) return -1;
  image->pitch = width * 4;
  return 0;
}

int BaseImage_CreateWithFormat(int width, int height, const ColorFormat* format, BASEIMAGE* image) {
  return Create(width, height, *format, image);
}

int BaseImage_Release(BASEIMAGE* image) {
  if (image->data) DD_FREE(image->data);
  // Clearing the whole struct makes a second release harmless, as data is then null. Do not call
  // this on a view from BaseImage_DeriveRect, whose pointer belongs to another image's allocation.
  std::memset(image, 0, sizeof(*image));
  return 0;
}

int BaseImage_CopyRect(int srcX, int srcY, int width, int height, int destX, int destY, BASEIMAGE* src,
                       BASEIMAGE* dest) {
  // Decompression comes before the clipping, so either image may change its format even when
  // nothing is copied in the end.
  if (src->format.formatCode != 0 && BaseImage_DecompressDxt(src, 1) != 0) return -1;
  if (dest->format.formatCode != 0 && BaseImage_DecompressDxt(dest, 1) != 0) return -1;
  long long sx = srcX, sy = srcY, dx = destX, dy = destY, w = width, h = height;
  // Whatever is cut from the source's left also shifts the target: srcX -3, destX 10 and width 8
  // become sx 0, dx 13 and w 5. The top edge works the same way.
  if (sx < 0) {
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  // Now the cut is on the target's side and moves the source right. sx is at least 0 by now and
  // only grows here, so the first step stays valid.
  if (dx < 0) {
    w += dx;
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    h += dy;
    sy -= dy;
    dy = 0;
  }
  // The right and bottom edges come last because they depend on the start positions settled above.
  if (dx + w > dest->width) w = dest->width - dx;
  if (dy + h > dest->height) h = dest->height - dy;
  if (sx + w > src->width) w = src->width - sx;
  if (sy + h > src->height) h = src->height - sy;
  // Rectangles that do not meet count as success, even when an image has no data.
  if (w <= 0 || h <= 0) return 0;
  if (!src->data || !dest->data) return -1;
  // Left, top, right and bottom, with the right and bottom edges exclusive.
  const int32_t rect[4] = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                           static_cast<int32_t>(sy + h)};
  ColorFormat_ConvertRect(dest->data, dest->pitch, &dest->format, src->data, src->pitch, &src->format, nullptr, 0,
                          nullptr, static_cast<int>(dx), static_cast<int>(dy), rect, 0, 0, 0, 0, 0, 0, 0, 1);
  return 0;
}

int BaseImage_CopyAt(int destX, int destY, BASEIMAGE* src, BASEIMAGE* dest) {
  return BaseImage_CopyRect(0, 0, src->width, src->height, destX, destY, src, dest);
}

int BaseImage_DeriveRect(const BASEIMAGE* src, int x1, int y1, int x2, int y2, BASEIMAGE* out) {
  if (x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2 || x2 > src->width || y2 > src->height) return -1;
  // A view is just a shifted pointer with the old pitch. Block data has no address for a single
  // dot, and further mip levels could not be found from the smaller size, so both are refused.
  if (src->format.formatCode != 0 || src->mipCount > 1 || src->mipCount < 0) return -1;
  *out = *src;
  // The pitch stays that of the source, so stepping down a row still skips the dots outside the
  // view. The view owns nothing and is valid only as long as the source's data.
  out->width = x2 - x1;
  out->height = y2 - y1;
  out->data =
      src->data + static_cast<long long>(y1) * src->pitch + static_cast<long long>(x1) * src->format.bytesPerDot;
  return 0;
}

int BaseImage_FillColor(BASEIMAGE* image, int r, int g, int b, int a) {
  if (!image->data || image->width <= 0 || image->height <= 0) return 0;
  uint8_t dot[16];
  // A format that cannot be encoded, block-compressed ones included, leaves the image as it is and
  // still returns 0.
  if (image->format.bytesPerDot == 0 || image->format.bytesPerDot > 16 ||
      !EncodeDot(image->format, r, g, b, a, true, dot))
    return 0;
  FillPattern(image, 0, 0, image->width, image->height, dot);
  return 0;
}

int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int width, int height, int r, int g, int b, int a) {
  // An empty rectangle, or one wholly right of or below the image, is an error. One wholly left of
  // or above it passes here and ends in ClipRect with 0.
  if (x >= image->width || width <= 0 || y >= image->height || height <= 0) return -1;
  if (!ClipRect(image, &x, &y, &width, &height) || !image->data) return 0;
  uint8_t dot[16];
  if (image->format.bytesPerDot == 0 || image->format.bytesPerDot > 16 ||
      !EncodeDot(image->format, r, g, b, a, true, dot))
    return 0;
  FillPattern(image, x, y, width, height, dot);
  return 0;
}

int BaseImage_ClearRect(BASEIMAGE* image, int x, int y, int width, int height) {
  if (x >= image->width || width <= 0 || y >= image->height || height <= 0) return -1;
  // Block images are skipped with 0 instead of being decompressed. For the others the bytes are
  // zeroed whatever they mean, so a palette image gets index 0, not necessarily black.
  if (!ClipRect(image, &x, &y, &width, &height) || !image->data || image->format.formatCode != 0) return 0;
  const int n = image->format.bytesPerDot;
  for (int row = 0; row < height; ++row)
    std::memset(image->data + static_cast<long long>(y + row) * image->pitch + static_cast<long long>(x) * n, 0,
                static_cast<size_t>(width) * n);
  return 0;
}

int BaseImage_GetDotRgba(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a) {
  if (image->format.formatCode != 0 && BaseImage_DecompressDxt(image, 1) != 0) return -1;
  if (!Inside(image, x, y) || !image->data) return -1;
  const ColorFormat& f = image->format;
  const uint8_t* p = image->data + static_cast<long long>(y) * image->pitch + static_cast<long long>(x) * f.bytesPerDot;
  int* out[4] = {r, g, b, a};
  if (f.channelCount != 0) {
    for (int i = 0; i < 4; ++i) {
      // An output whose channel the format lacks keeps the caller's value, so callers should
      // preset it. Null outputs are skipped.
      if (i >= f.channelCount || !out[i]) continue;
      if (IsFloat(f)) {
        float v;
        if (f.channelBits == 32) {
          std::memcpy(&v, p + 4 * i, 4);
        } else if (f.channelBits == 16) {
          uint16_t h;
          std::memcpy(&h, p + 2 * i, 2);
          v = Float16ToFloat32(h);
        } else {
          return -1;
        }
        // A stored 0.5 becomes 127.5 and reads as 127. The limit below is the largest float under
        // 2 to the 31st; a larger one would not fit an int.
        float s = v * 255.0f;
        // Truncation toward zero, kept inside int.
        *out[i] = s >= 2147483520.0f ? 2147483647 : s <= -2147483520.0f ? -2147483647 : static_cast<int>(s);
      } else if (f.channelBits == 8) {
        *out[i] = p[i];
      } else if (f.channelBits == 16) {
        uint16_t h;
        std::memcpy(&h, p + 2 * i, 2);
        *out[i] = h >> 8;
      } else {
        return -1;
      }
    }
    return 0;
  }
  if (ColorFormat_IsPalette(&f)) {
    const ColorPaletteEntry& e = f.palette[p[0]];
    if (r) *r = e.red;
    if (g) *g = e.green;
    if (b) *b = e.blue;
    if (a) *a = e.alpha;
    return 0;
  }
  // LoadCode joins no more than four bytes, so wider dots have no code to decode.
  if (f.bytesPerDot < 1 || f.bytesPerDot > 4) return -1;
  ColorFormat_GetRgba(&f, LoadCode(p, f.bytesPerDot), r, g, b, a);
  return 0;
}

int BaseImage_SetDotRgba(BASEIMAGE* image, int x, int y, int r, int g, int b, int a) {
  if (image->format.formatCode != 0 && BaseImage_DecompressDxt(image, 1) != 0) return -1;
  if (!Inside(image, x, y) || !image->data) return -1;
  const ColorFormat& f = image->format;
  // Channel layouts that cannot be written are reported as -1 here, while a dot that fails to
  // encode further down leaves the image unchanged and returns 0.
  if (f.channelCount != 0 && f.channelBits != 8 && f.channelBits != 16 && f.channelBits != 32) return -1;
  if (IsFloat(f) && f.channelBits == 8) return -1;
  uint8_t dot[16];
  if (f.bytesPerDot == 0 || f.bytesPerDot > 16 || !EncodeDot(f, r, g, b, a, false, dot)) return 0;
  std::memcpy(image->data + static_cast<long long>(y) * image->pitch + static_cast<long long>(x) * f.bytesPerDot, dot,
              f.bytesPerDot);
  return 0;
}

uint32_t BaseImage_ReadArgb(const BASEIMAGE* image, int x, int y) {
  // Zero stands for every case that cannot be read, so a caller cannot tell it from a dot that
  // really is zero. The image is const, so block data is not decompressed here.
  if (!image->data || !Inside(image, x, y)) return 0;
  const ColorFormat& f = image->format;
  if (f.formatCode != 0 || f.channelCount != 0) return 0;
  const int n = f.bytesPerDot;
  if (n < 1 || n > 4 || (n == 1 && ColorFormat_IsPalette(&f))) return 0;
  const uint32_t code =
      LoadCode(image->data + static_cast<long long>(y) * image->pitch + static_cast<long long>(x) * n, n);
  // Moves a channel into eight bits whose highest ends just below bit end. A 5-bit 31 is shifted
  // up by 3 to 248, the low bits staying 0, so full intensity reads as 0xF8. A 10-bit 1023 is
  // shifted down by 2 to 255.
  auto top = [code](uint32_t mask, int position, int width, int end) -> uint32_t {
    if (width == 0 || width > 8) return width > 8 ? (((code & mask) >> position) >> (width - 8)) << (end - 8) : 0;
    return (((code & mask) >> position) << (8 - width)) << (end - 8);
  };
  uint32_t out = top(f.blueMask, f.bluePosition, f.blueWidth, 8) | top(f.greenMask, f.greenPosition, f.greenWidth, 16) |
                 top(f.redMask, f.redPosition, f.redWidth, 24);
  // Without alpha the top byte stays 0, so such dots do not read as opaque.
  if (f.alphaWidth != 0) out |= top(f.alphaMask, f.alphaPosition, f.alphaWidth, 32);
  return out;
}

int BaseImage_ReadArgbRow(const BASEIMAGE* image, int y, uint32_t* out) {
  if (!image->data || y < 0 || y >= image->height) return -1;
  // out needs room for width entries; an image without width leaves it untouched.
  if (image->width <= 0) return 0;
  const ColorFormat& f = image->format;
  if (ColorFormat_IsRgb8In32(f)) {
    // Every channel is whole bytes in place already; only the alpha byte of
    // a format without alpha reads as 0.
    const uint8_t* row = image->data + static_cast<long long>(y) * image->pitch;
    std::memcpy(out, row, static_cast<size_t>(image->width) * 4);
    // The fourth byte of such a format may hold anything, and masking it gives the same result as
    // the dot-by-dot path.
    if (f.alphaWidth == 0)
      for (int x = 0; x < image->width; ++x) out[x] &= 0xFFFFFFu;
    return 0;
  }
  // Formats BaseImage_ReadArgb does not handle, such as palette images, give a row of zeros and
  // still return 0.
  for (int x = 0; x < image->width; ++x) out[x] = BaseImage_ReadArgb(image, x, y);
  return 0;
}

int BaseImage_FlipHorizontal(BASEIMAGE* image) {
  if (image->width == 0 || image->height == 0) return -1;
  const ColorFormat& f = image->format;
  const int n = f.bytesPerDot;
  // Block images and dots that would not fit tmp stay unflipped with 0, whereas an image of zero
  // size was refused above.
  if (f.formatCode != 0 || n < 1 || n > 16 || !image->data || image->width < 0 || image->height < 0) return 0;
  uint8_t tmp[16];
  for (int y = 0; y < image->height; ++y) {
    uint8_t* row = image->data + static_cast<long long>(y) * image->pitch;
    // Swaps from both ends inward. With width 5, dots 0 and 4 then 1 and 3 change places, and dot
    // 2 stays.
    for (int i = 0, j = image->width - 1; i < j; ++i, --j) {
      std::memcpy(tmp, row + static_cast<long long>(i) * n, n);
      std::memcpy(row + static_cast<long long>(i) * n, row + static_cast<long long>(j) * n, n);
      std::memcpy(row + static_cast<long long>(j) * n, tmp, n);
    }
  }
  return 0;
}

long long BaseImage_GetDataSize(const BASEIMAGE* image) {
  const ColorFormat& f = image->format;
  if (f.formatCode > 5) return -1;
  if (f.formatCode != 0) return Dxt_GetFaceSize(f.formatCode, image->width, image->height, image->mipCount);
  long long total = static_cast<long long>(image->pitch) * image->height;
  // A mipCount of 0 or 1 both mean the base level alone.
  if (image->mipCount < 2) return total;
  long long w = image->width, h = image->height;
  for (int level = 1; level < image->mipCount; ++level) {
    // Each side halves, rounding down, but never below 1. These levels are counted without row
    // padding, unlike the base: 5 x 3 at 4 bytes with three levels gives 60 + 8 + 4 = 72.
    w = w / 2 ? w / 2 : 1;
    h = h / 2 ? h / 2 : 1;
    total += w * h * f.bytesPerDot;
  }
  return total;
}

int BaseImage_GetMaxPaletteIndex(const BASEIMAGE* image) {
  if (!ColorFormat_IsPalette(&image->format)) return -1;
  // A palette image without data or dots gives 0, the same as one that uses only index 0.
  if (!image->data) return 0;
  int highest = 0;
  for (int y = 0; y < image->height; ++y) {
    const uint8_t* row = image->data + static_cast<long long>(y) * image->pitch;
    for (int x = 0; x < image->width; ++x) {
      // No index can be higher, so the scan ends early.
      if (row[x] == 255) return 255;
      if (row[x] > highest) highest = row[x];
    }
  }
  return highest;
}

int BaseImage_PremultiplyAlpha(BASEIMAGE* image) {
  if (!HasAlpha(image->format)) return 0;
  if (image->format.formatCode != 0 && BaseImage_DecompressDxt(image, 1) != 0) return -1;
  // The loop below works on four bytes per dot with alpha in the last, so other layouts are first
  // converted into a new image.
  if (!ColorFormat_IsExactArgb8(image->format)) {
    // Keeps the former data pointer so it can be freed after the copy. If the new image cannot be
    // made, the caller's image still holds its data.
    BASEIMAGE old = *image;
    BASEIMAGE fresh{};
    if (BaseImage_CreateArgb8(old.width, old.height, &fresh) != 0) return -1;
    BaseImage_CopyAt(0, 0, &old, &fresh);
    if (old.data) DD_FREE(old.data);
    *image = fresh;
    image->cubeFaceCount = 0;
  }
  for (int y = 0; y < image->height; ++y) {
    uint8_t* p = image->data + static_cast<long long>(y) * image->pitch;
    for (int x = 0; x < image->width; ++x, p += 4) {
      // Colour 200 with alpha 128 becomes 25600 / 255, cut to 100. Alpha 255 changes nothing and
      // alpha 0 gives black. Nothing records that this was done, so a second call darkens the
      // image again.
      const unsigned a = p[3];
      p[0] = static_cast<uint8_t>(p[0] * a / 255);
      p[1] = static_cast<uint8_t>(p[1] * a / 255);
      p[2] = static_cast<uint8_t>(p[2] * a / 255);
    }
  }
  return 0;
}

int BaseImage_ToDibBits(const BASEIMAGE* image, DibBitmapInfo* info, void** bits, int, int) {
  const ColorFormat& f = image->format;
  // The return value tells who owns bits: 0 means it points into the image and lives only as long
  // as that data, 1 means a new block the caller has to free. On -1 bits is not set.
  if (f.formatCode != 0 || image->width <= 0 || image->height <= 0 || !image->data) return -1;
  std::memset(info, 0, 44);
  info->header.size = 40;
  info->header.width = image->width;
  // A negative height marks a DIB whose first row is the top one, which matches the image's row
  // order.
  info->header.height = -image->height;
  info->header.planes = 1;
  if (ColorFormat_IsPalette(&f)) {
    info->header.bitCount = 8;
    info->header.compression = DIB_COMPRESSION_RGB;
    std::memcpy(info->colors, f.palette, sizeof(info->colors));
    // DIB rows are padded to 4 bytes, so width 5 needs 8. An image with that pitch is handed out
    // as it is; a view from BaseImage_DeriveRect often keeps a wider pitch and has to be repacked.
    const int pitch = (image->width + 3) & ~3;
    if (pitch == image->pitch) {
      *bits = image->data;
      return 0;
    }
    auto* out = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(pitch) * image->height));
    if (!out) return -1;
    for (int y = 0; y < image->height; ++y) {
      uint8_t* d = out + static_cast<long long>(y) * pitch;
      std::memcpy(d, image->data + static_cast<long long>(y) * image->pitch, static_cast<size_t>(image->width));
      // Zeroes the padding so that no leftover memory ends up in the result.
      std::memset(d + image->width, 0, static_cast<size_t>(pitch - image->width));
    }
    *bits = out;
    return 1;
  }
  info->header.bitCount = 24;
  info->header.compression = DIB_COMPRESSION_RGB;
  const long long pitch = (static_cast<long long>(image->width) * 3 + 3) & ~3LL;
  // Keeps the total size within a signed 32-bit value.
  if (pitch * image->height > 0x7FFFFFFF) return -1;
  // Only this layout already has the byte order of a 24-bit DIB, so it can be shared or copied row
  // by row.
  const bool rgb8 = f.channelCount == 0 && f.colorBitDepth == 24 && f.bytesPerDot == 3 && f.redMask == 0xFF0000 &&
                    f.greenMask == 0xFF00 && f.blueMask == 0xFF;
  if (rgb8 && pitch == image->pitch) {
    *bits = image->data;
    return 0;
  }
  // The zeroed block takes care of the padding, which the row copies below do not write.
  auto* out = static_cast<uint8_t*>(DD_CALLOC(static_cast<size_t>(pitch) * image->height));
  if (!out) return -1;
  if (rgb8) {
    for (int y = 0; y < image->height; ++y)
      std::memcpy(out + y * pitch, image->data + static_cast<long long>(y) * image->pitch,
                  static_cast<size_t>(image->width) * 3);
  } else {
    // Everything else is converted to 24 bits. The target has no alpha mask, so alpha is not kept.
    ColorFormat dst;
    ColorFormat_Setup(&dst, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
    const int32_t rect[4] = {0, 0, image->width, image->height};
    ColorFormat_ConvertRect(out, static_cast<int>(pitch), &dst, image->data, image->pitch, &f, nullptr, 0, nullptr, 0,
                            0, rect, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  *bits = out;
  return 1;
}

}  // namespace DaDor
