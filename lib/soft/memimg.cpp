/*
 * Keeps software images as counted views over shared blocks, and clears and copies their dots. A
 * view holds its size and the address of its own top-left dot; the base record holds the block,
 * pitch, palette and format for all views of it. Initialising makes a base with one reference,
 * deriving adds one, and terminating drops one and frees the base with the last. The view's tag
 * decides whether a record may be used, so it has to hold something other than the valid value
 * before an image is initialised. The counts are plain integers without a lock. Copies are clipped
 * here first, and the format converter then does the dots.
 */
#include "lib/soft/memimg.h"

#include <algorithm>
#include <cstring>

#include "lib/base/memory.h"
#include "lib/image/base_image.h"
#include "lib/image/color_convert.h"
#include "lib/image/color_format.h"
#include "lib/image/image_load.h"
#include "lib/soft/blend.h"

namespace DaDor {
namespace {

constexpr const char* kTag = "DdMemImg";

// Also takes a half-built base from MemImg_Init: the record starts zeroed, so a palette or image
// not yet allocated is null and is passed over. A block marked userImage is left to its owner.
void FreeBase(MEMIMGBASE* b) {
  if (!b) return;
  if (!b->userImage && b->image) Memory_Free(b->image);
  b->image = nullptr;
  if (b->palette) Memory_Free(b->palette);
  b->palette = nullptr;
  Memory_Free(b);
}

// Rows of an image copied onto themselves go through a buffer of this size
// (at least one row).
constexpr int64_t kInPlaceChunkBytes = 64 * 1024;

// True when the base image's dots lie in the image's block.
bool SharesBlock(const BASEIMAGE* src, const MEMIMGBASE* b) {
  // Addresses are compared as integers because the language gives no order to pointers into
  // unrelated blocks. Both ranges are half open: with a block of 160 bytes at 1000, data starting
  // at 1160 does not share it.
  const auto first = reinterpret_cast<uintptr_t>(src->data), block = reinterpret_cast<uintptr_t>(b->image);
  const uintptr_t end = first + static_cast<uintptr_t>(std::max(src->pitch, 0)) * std::max(src->height, 0);
  const uintptr_t blockEnd = block + static_cast<uintptr_t>(b->pitch) * std::max(b->height, 0);
  return first < blockEnd && block < end;
}

// Clips a copy of w x h dots from (sx, sy) of a source sw x sh to (dx, dy)
// of a destination dw x dh, moving both corners together.
bool ClipCopy(int64_t& sx, int64_t& sy, int64_t& w, int64_t& h, int64_t& dx, int64_t& dy, int64_t sw, int64_t sh,
              int64_t dw, int64_t dh) {
  // One axis at a time. With s = -3, d = -5, n = 20 and a source limit of 10, the cut is 5, giving
  // s = 2, d = 0, n = 15, and the source limit then leaves n = 8.
  auto side = [](int64_t& s, int64_t& d, int64_t& n, int64_t sLimit, int64_t dLimit) {
    int64_t cut = std::max<int64_t>({0, -s, -d});
    s += cut, d += cut, n -= cut;
    n = std::min({n, sLimit - s, dLimit - d});
  };
  side(sx, dx, w, sw, dw);
  side(sy, dy, h, sh, dh);
  // A copy wholly outside either image ends with a zero or negative extent, as does one asked for
  // with a negative size.
  return w > 0 && h > 0;
}

}  // namespace

// The table is built once, on the first call, and lives until the program ends, so images keep
// plain pointers into it. Entries 0 to 7 are types 0 and 1 with their flags; 8 and 9 are types 2
// and 3.
const ColorFormat* MemImg_GetColorFormat(int colorType, int alphaFlag, int paletteFlag) {
  static const struct Table {
    ColorFormat f[10];
    Table() {
      std::memset(f, 0, sizeof f);
      const uint32_t masks[2][4] = {{0xF800, 0x07E0, 0x001F, 0x00FF0000},
                                    {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}};
      for (int ct = 0; ct < 2; ++ct)
        for (int a = 0; a < 2; ++a)
          for (int p = 0; p < 2; ++p) {
            // A palette index takes 8 bits whatever the colour type. Type 0 with alpha needs 32
            // because its alpha mask lies above the 16 colour bits.
            int depth = p ? 8 : (ct == 0 && !a) ? 16 : 32;
            ColorFormat_Setup(&f[ct * 4 + a * 2 + p], depth, masks[ct][0], masks[ct][1], masks[ct][2],
                              a ? masks[ct][3] : 0, 0, 0, 0);
          }
      // Types 2 and 3 have no separate channels: each of the four masks covers the whole dot.
      for (int i = 0; i < 2; ++i) {
        ColorFormat& c = f[8 + i];
        c.bytesPerDot = static_cast<uint8_t>(i + 1);
        c.colorBitDepth = static_cast<uint8_t>(8 * (i + 1));
        uint32_t m = i ? 0xFFFFu : 0xFFu;
        c.redMask = c.greenMask = c.blueMask = c.alphaMask = m;
        c.redWidth = c.greenWidth = c.blueWidth = c.alphaWidth = static_cast<uint8_t>(8 * (i + 1));
      }
    }
  } table;
  if (colorType < 0 || colorType > 3) return nullptr;
  if (colorType >= 2) return &table.f[8 + colorType - 2];
  // Type 1 with alpha and no palette gives 4 + 2 + 0 = entry 6. The flags count as on for any
  // nonzero value.
  return &table.f[colorType * 4 + (alphaFlag ? 2 : 0) + (paletteFlag ? 1 : 0)];
}

// The palette flag is tested before alpha, so a palette image has one byte a dot even when both
// flags are set. This must agree with the depths in MemImg_GetColorFormat.
int MemImg_BytesPerDot(int colorType, int paletteFlag, int alphaFlag) {
  if (colorType < 0 || colorType > 3) return 0;
  if (colorType >= 2) return colorType == 2 ? 1 : 2;
  if (paletteFlag) return 1;
  if (colorType == 0) return alphaFlag ? 4 : 2;
  return 4;
}

int64_t MemImg_DefaultPitch(int width, int bytesPerDot) {
  // Multiplied in 64 bits, so that a huge width reaches the size check in MemImg_Init unwrapped.
  return ImageRowPitch(static_cast<int64_t>(width) * bytesPerDot);
}

// A valid record is refused untouched, since overwriting it would lose its reference. After that
// check, any failure leaves the tag 0 and the base null, so the record can be tried again or
// terminated without effect.
int MemImg_Init(MEMIMG* img, int width, int height, int pitch, uint32_t transColor, int colorType, int paletteFlag,
                int alphaFlag, int /*reserved*/, void* imageData) {
  if (!img) return -1;
  if (img->tag == kMemImgValidTag) return -1;
  // Whatever an invalid record holds is not trusted: a new base every time.
  img->tag = 0;
  img->base = nullptr;
  if (colorType < 0 || colorType > 3 || width < 0 || height < 0) return -1;
  if (colorType >= 2) {
    paletteFlag = 0;
    alphaFlag = 0;
  } else {
    paletteFlag = paletteFlag ? 1 : 0;
    // Palette wins over alpha: a request for both makes a plain palette image.
    alphaFlag = paletteFlag ? 0 : (alphaFlag ? 1 : 0);
  }
  const int bpd = MemImg_BytesPerDot(colorType, paletteFlag, alphaFlag);
  const int64_t row = static_cast<int64_t>(width) * bpd;
  int64_t pitch64;
  if (pitch == -1) {
    pitch64 = MemImg_DefaultPitch(width, bpd);
  } else {
    // A pitch shorter than a line would make the last line run past the block.
    if (pitch < 0 || (height > 0 && pitch < row)) return -1;
    pitch64 = pitch;
  }
  // The order matters: once the pitch is known to fit in 31 bits, its product with the height
  // cannot overflow 64 bits.
  if (pitch64 > INT32_MAX || pitch64 * height > kMemImgMaxBytes) return -1;

  auto* b = static_cast<MEMIMGBASE*>(Memory_AllocZero(sizeof(MEMIMGBASE), kTag, __LINE__));
  if (!b) return -1;
  b->width = width;
  b->height = height;
  b->refCount = 1;
  b->useTrans = 1;
  b->transColor = transColor;
  b->colorType = colorType;
  b->paletteFlag = paletteFlag;
  b->alphaFlag = alphaFlag;
  b->bytesPerDot = bpd;
  b->pitch = static_cast<int32_t>(pitch64);
  b->colorFormat = MemImg_GetColorFormat(colorType, alphaFlag, paletteFlag);
  if (paletteFlag) {
    // The room is the same for both colour types; type 0 entries are packed two bytes apart and
    // use only the first 512 bytes.
    b->palette = Memory_AllocZero(256 * 4, kTag, __LINE__);
    if (!b->palette) {
      FreeBase(b);
      return -1;
    }
  }
  // A caller's block is used in place, neither copied nor measured: it must hold pitch x height
  // bytes and outlive the last view.
  if (imageData) {
    b->image = static_cast<uint8_t*>(imageData);
    b->userImage = 1;
  } else {
    size_t bytes = static_cast<size_t>(pitch64) * static_cast<size_t>(height);
    // An image without rows or columns still asks for one byte, so a null result can be read as
    // failure. The dots are not cleared here.
    b->image = static_cast<uint8_t*>(Memory_Alloc(bytes ? bytes : 1, kTag, __LINE__));
    b->userImage = 0;
    if (!b->image) {
      FreeBase(b);
      return -1;
    }
  }
  img->width = width;
  img->height = height;
  img->image = b->image;
  img->base = b;
  // The tag is set last, when the other fields are in place.
  img->tag = kMemImgValidTag;
  return 0;
}

// A null block is refused because MemImg_Init would take it as a request to allocate one. The
// block goes in as the caller's and changes owner only after success, which is what leaves it
// alone on failure.
int MemImg_InitTakingBlock(MEMIMG* img, int width, int height, int pitch, uint32_t transColor, int colorType,
                           int paletteFlag, int alphaFlag, void* block) {
  if (!block || MemImg_Init(img, width, height, pitch, transColor, colorType, paletteFlag, alphaFlag, 0, block) < 0)
    return -1;
  img->base->userImage = 0;
  return 0;
}

int MemImg_InitDefault(MEMIMG* img, int width, int height, int colorType) {
  if (!img) return -1;
  // Clearing a valid image would drop its reference and leak its base.
  if (img->tag == kMemImgValidTag) return -1;
  std::memset(img, 0, sizeof *img);
  // The current default replaces -1 only; MemImg_Init still checks the range of the result.
  if (colorType == -1) colorType = MemImgDefaultColorType;
  return MemImg_Init(img, width, height, -1, 0, colorType, 0, 0, 0, nullptr);
}

// Looks at the tag and the base pointer only, so the record must be readable memory with a
// meaningful tag.
int MemImg_IsValid(const MEMIMG* img) { return img && img->tag == kMemImgValidTag && img->base ? 1 : 0; }

int MemImg_Derive(MEMIMG* view, const MEMIMG* parent, int x, int y, int width, int height) {
  if (!view || !MemImg_IsValid(parent)) return -1;
  if (x < 0 || y < 0 || width < 0 || height < 0) return -1;
  // Summed in 64 bits so that x + width cannot wrap. An empty view is allowed, even at the far
  // edge, such as x = 100 with width 0 in a parent 100 dots wide.
  if (static_cast<int64_t>(x) + width > parent->width || static_cast<int64_t>(y) + height > parent->height) return -1;
  MEMIMGBASE* b = parent->base;
  // Counted from the parent's own first dot, so views of views add up. At 2 bytes a dot and a
  // pitch of 64, (3, 2) lies 3 x 2 + 2 x 64 = 134 bytes on. It is worked out before the release,
  // which may clear the parent's record.
  uint8_t* image = parent->image + static_cast<ptrdiff_t>(x) * b->bytesPerDot + static_cast<ptrdiff_t>(y) * b->pitch;
  ++b->refCount;  // before the release below: view may be parent itself
  MemImg_Terminate(view);
  view->width = width;
  view->height = height;
  view->image = image;
  view->base = b;
  view->tag = kMemImgValidTag;
  return 0;
}

// A second call stops at the tag and cannot drop the count twice. A record duplicated by plain
// assignment is not counted, so only one of the two may be terminated; MemImg_Derive is the way to
// get another view.
void MemImg_Terminate(MEMIMG* img) {
  if (!img || img->tag != kMemImgValidTag) return;
  MEMIMGBASE* b = img->base;
  if (b && --b->refCount <= 0) FreeBase(b);
  img->base = nullptr;
  img->tag = 0;
}

// The value is a raw dot in the image's own format, an index for a palette image, and is stored
// without conversion. The draw area and blend mode play no part.
void MemImg_Clear(MEMIMG* img, const MemImgRect* rect, uint32_t v) {
  if (!MemImg_IsValid(img)) return;
  MemImgRect r = {0, 0, img->width, img->height};
  if (rect) {
    r = *rect;
    MemImg_ClipRect(&r, MemImgRect{0, 0, img->width, img->height});
  }
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  const MEMIMGBASE* b = img->base;
  const int bpd = b->bytesPerDot;
  // Rows advance by the base's pitch, so dots beside a narrower view and any padding keep their
  // values.
  uint8_t* row = img->image + static_cast<ptrdiff_t>(r.top) * b->pitch + static_cast<ptrdiff_t>(r.left) * bpd;
  for (int yy = 0; yy < h; ++yy, row += b->pitch) {
    uint8_t* p = row;
    switch (bpd) {
      case 1: std::memset(p, static_cast<int>(v & 0xFF), static_cast<size_t>(w)); break;
      case 2:
        for (int i = 0; i < w; ++i) soft::Store16(p + 2 * i, v);
        break;
      case 4:
        for (int i = 0; i < w; ++i) soft::Store32(p + 4 * i, v);
        break;
      default: return;
    }
  }
}

size_t MemImg_DiscardClearRows(MEMIMG* img, int top, int rows) {
  if (!MemImg_IsValid(img) || img->base->userImage || img->base->pitch <= 0) return 0;
  const MEMIMGBASE* b = img->base;
  const int64_t from = std::max(top, 0);
  // With top = -2 and rows = 5 the range is rows 0 to 3, end excluded: the rows above the image
  // are cut off, not shifted down.
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(top) + rows, img->height);
  if (to <= from) return 0;
  // The view's rows as rows of the base (a row's dots beside the view are
  // given back only when they are clear as well).
  const int64_t baseRow = (img->image - b->image) / b->pitch;
  return Memory_DiscardZeroPages(b->image, static_cast<size_t>((baseRow + from) * b->pitch),
                                 static_cast<size_t>((to - from) * b->pitch));
}

bool MemImg_IsAllZero(const MEMIMG* img) {
  // An image that cannot be examined, including one with a pitch of 0, answers false and so never
  // passes for clear.
  if (!MemImg_IsValid(img) || img->base->pitch <= 0 || img->base->bytesPerDot <= 0) return false;
  const MEMIMGBASE* b = img->base;
  const size_t rowBytes = static_cast<size_t>(img->width) * static_cast<size_t>(b->bytesPerDot);
  const size_t first = static_cast<size_t>(img->image - b->image);
  // Rows that fill the pitch are one range; any other view (a part of the
  // image, or rows with padding) is asked row by row.
  if (rowBytes == static_cast<size_t>(b->pitch))
    return Memory_IsZero(b->image, first, rowBytes * static_cast<size_t>(img->height));
  for (int y = 0; y < img->height; ++y)
    if (!Memory_IsZero(b->image, first + static_cast<size_t>(y) * static_cast<size_t>(b->pitch), rowBytes))
      return false;
  return true;
}

// Clips, converts either straight into the image or through a buffer, and refreshes the palette
// and trans switch only once the dots have succeeded. A copy clipped away entirely returns -1,
// like any other failure.
int MemImg_CopyFromBaseImage(const BASEIMAGE* src, const BASEIMAGE* alpha, MEMIMG* dst, int srcX, int srcY, int width,
                             int height, int destX, int destY, int transFlag) {
  if (!src || !MemImg_IsValid(dst) || !src->data) return -1;
  MEMIMGBASE* b = dst->base;
  if (!b->colorFormat) return -1;
  int64_t sx = srcX, sy = srcY, w = width, h = height, dx = destX, dy = destY;
  // The converter clips nothing: keep the copy inside both images.
  int64_t sw = src->width, sh = src->height;
  // An alpha image limits the area by its size even when it has no data or the destination takes
  // no alpha.
  if (alpha) sw = std::min<int64_t>(sw, alpha->width), sh = std::min<int64_t>(sh, alpha->height);
  if (!ClipCopy(sx, sy, w, h, dx, dy, sw, sh, dst->width, dst->height)) return -1;
  const bool withAlpha = b->colorType < 2 && alpha && alpha->data;
  uint8_t* destFirst = dst->image + dy * b->pitch + dx * b->bytesPerDot;
  // Rows [y0, y0 + n) of the copy converted into `out`.
  const auto convert = [&](uint8_t* out, int outPitch, int64_t y0, int64_t n) {
    // Left, top, right and bottom in source dots. The output address already points at the first
    // destination dot, so the destination offsets passed on are 0.
    const int32_t rect[4] = {static_cast<int32_t>(sx), static_cast<int32_t>(sy + y0), static_cast<int32_t>(sx + w),
                             static_cast<int32_t>(sy + y0 + n)};
    // Blend images are converted without an alpha source or transparent colour.
    if (b->colorType >= 2) {
      return ColorFormat_ConvertRect(out, outPitch, b->colorFormat, src->data, src->pitch, &src->format, nullptr, 0,
                                     nullptr, 0, 0, rect, 0, 0, 0, 0, 1, 1, 0, 0);
    }
    return ColorFormat_ConvertRect(out, outPitch, b->colorFormat, src->data, src->pitch, &src->format,
                                   withAlpha ? alpha->data : nullptr, withAlpha ? alpha->pitch : 0,
                                   withAlpha ? &alpha->format : nullptr, 0, 0, rect, 0, transFlag, b->transColor, 0, 0,
                                   0, 0, 0);
  };
  int r;
  if (!SharesBlock(src, b)) {
    r = convert(destFirst, b->pitch, 0, h);
  } else {
    // The image's own dots: each dot goes back where it was read, through
    // a buffer of whole rows (no converter reads what it has written).
    const uint8_t* srcFirst = src->data + sy * src->pitch + sx * src->format.bytesPerDot;
    // A different start, pitch or dot size would write some dots over others not yet read.
    if (srcFirst != destFirst || src->pitch != b->pitch || src->format.bytesPerDot != b->bytesPerDot) return -1;
    const int64_t rowBytes = w * b->bytesPerDot;
    // Rows of 2560 bytes go 25 at a time, so 480 rows take 20 passes, the last of 5. A row longer
    // than the chunk gives 0, raised to 1. The divisor is at least 1 because clipping left some
    // width.
    const int64_t rows = std::clamp<int64_t>(kInPlaceChunkBytes / rowBytes, 1, h);
    auto* buffer = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(rows * rowBytes), kTag, __LINE__));
    if (!buffer) return -1;
    r = 0;
    for (int64_t y0 = 0; y0 < h; y0 += rows) {
      const int64_t n = std::min(rows, h - y0);
      const int part = convert(buffer, static_cast<int>(rowBytes), y0, n);
      if (part < 0) {
        // Earlier chunks have already been written back and stay converted.
        r = part;
        break;
      }
      r = std::max(r, part);  // a palette copy answers its highest index
      for (int64_t i = 0; i < n; ++i)
        std::memcpy(destFirst + (y0 + i) * b->pitch, buffer + i * rowBytes, static_cast<size_t>(rowBytes));
    }
    Memory_Free(buffer);
  }
  if (b->colorType >= 2) return r;
  if (r < 0) return r;
  if (b->paletteFlag) {
    // The result is the highest index used, so 15 means 16 colours. With an alpha source the count
    // stays as it was.
    if (!withAlpha) b->paletteCount = std::min(r, 255) + 1;
    for (int i = 0; i < 256; ++i) {
      const ColorPaletteEntry& e = src->format.palette[i];
      if (b->colorType == 0) {
        // Each 8-bit channel loses its low bits: red 255, green 128, blue 0 become 31, 32, 0,
        // which pack to 0xFC00.
        uint16_t v = static_cast<uint16_t>((e.red >> 3) << 11 | (e.green >> 2) << 5 | (e.blue >> 3));
        std::memcpy(static_cast<uint8_t*>(b->palette) + 2 * i, &v, 2);
      } else {
        uint32_t v = static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
        std::memcpy(static_cast<uint8_t*>(b->palette) + 4 * i, &v, 4);
      }
    }
  }
  // An image with its own alpha keeps the switch it had, which MemImg_Init sets to 1.
  if (!b->alphaFlag) b->useTrans = transFlag ? 1 : 0;
  return r;
}

// Moves dots only: the destination's palette, palette count and trans switch are not touched.
// Returns -1 when nothing is left after clipping.
int MemImg_Copy(MEMIMG* dst, const MEMIMG* src, const MemImgRect* srcRect, int destX, int destY) {
  if (!MemImg_IsValid(dst) || !MemImg_IsValid(src)) return -1;
  const MEMIMGBASE* db = dst->base;
  const MEMIMGBASE* sb = src->base;
  if (!db->colorFormat || !sb->colorFormat) return -1;
  MemImgRect r = srcRect ? *srcRect : MemImgRect{0, 0, src->width, src->height};
  // The extents are taken in 64 bits so that extreme corners cannot wrap; a reversed rectangle
  // gives a negative extent and is refused by the clip.
  int64_t sx = r.left, sy = r.top, w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top, dx = destX, dy = destY;
  if (!ClipCopy(sx, sy, w, h, dx, dy, src->width, src->height, dst->width, dst->height)) return -1;
  const int32_t rect[4] = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                           static_cast<int32_t>(sy + h)};
  return ColorFormat_ConvertRect(dst->image, db->pitch, db->colorFormat, src->image, sb->pitch, sb->colorFormat,
                                 nullptr, 0, nullptr, static_cast<int>(dx), static_cast<int>(dy), rect, 0, 0, 0, 0, 0,
                                 0, 0, 0);
}

}  // namespace DaDor
