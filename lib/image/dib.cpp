/*
 * Turns device-independent bitmaps, stored bottom-up or top-down, into top-down rows for a DIB
 * section, a caller's 24-bit buffer or a base image. Each of those conversions puts the header
 * through Dib_GetRowBytes before it touches the dots, and later code relies on what that call
 * refuses. Run-length bitmaps are expanded into a temporary plain 8-bit one and then take the same
 * paths as the rest. The alpha multiply and divide tables are separate: they are global, and a
 * flag records whether they have been filled.
 */
#include "lib/image/dib.h"

#include <cstring>

#include "lib/base/log.h"
#include "lib/base/memory.h"

namespace DaDor {

uint8_t AlphaMulTable[256][256];
uint8_t AlphaDivTable[256][256];

namespace {

int g_alphaTablesBuilt = 0;

constexpr long long kMaxDibBytes = 0x7FFFFFFF;

// Palette entries that may be read: none above 8 bits, the full count when clrUsed is 0, otherwise
// clrUsed limited to the full count. A 4-bit bitmap gives 16 for clrUsed 0 and 10 for clrUsed 10.
int PaletteCount(const DibInfoHeader& h) {
  if (h.bitCount > 8) return 0;
  int full = 1 << h.bitCount;
  if (h.clrUsed == 0) return full;
  return h.clrUsed < static_cast<uint32_t>(full) ? static_cast<int>(h.clrUsed) : full;
}

int Ctz(uint32_t m) { return m ? __builtin_ctz(m) : 0; }

// One bit-field channel as 0..255.
struct Field {
  uint32_t mask;
  int shift;
  uint32_t max;
  uint32_t Get(uint32_t v) const {
    // The product is formed in 64 bits because a wide mask times 255 overflows 32. With mask
    // 0x7C00, v = 0x4000 gives 16 * 255 / 31 = 131. An empty mask has max 0 and yields 0 instead
    // of a division by zero.
    return max ? static_cast<uint32_t>((static_cast<uint64_t>((v & mask) >> shift) * 255) / max) : 0;
  }
};

Field MakeField(uint32_t mask) { return Field{mask, Ctz(mask), mask ? mask >> Ctz(mask) : 0}; }

bool IsRle(const DibInfoHeader& h) {
  return (h.compression == DIB_COMPRESSION_RLE8 && h.bitCount == 8) ||
         (h.compression == DIB_COMPRESSION_RLE4 && h.bitCount == 4);
}

// A run-length bitmap as the equivalent plain one: top-down rows of one
// palette index per dot, width rounded up to 4, with the same palette.
struct PlainDib {
  DibBitmapInfo info;
  uint8_t* bits = nullptr;
  PlainDib() { std::memset(&info, 0, sizeof info); }
  PlainDib(const PlainDib&) = delete;
  PlainDib& operator=(const PlainDib&) = delete;
  ~PlainDib() {
    if (bits) DD_FREE(bits);
  }
  // The run-length data is header.sizeImage bytes long (0: unknown, refused).
  bool Expand(const DibBitmapInfo* src, const void* data) {
    const DibInfoHeader& h = src->header;
    if (h.sizeImage == 0) return false;
    const int64_t rows = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
    const int64_t pitch = (static_cast<int64_t>(h.width) + 3) & ~int64_t{3};
    // Zero filled, so dots that a delta skips or that the data never reaches get palette index 0.
    bits = static_cast<uint8_t*>(DD_CALLOC(static_cast<size_t>(pitch * rows)));
    if (!bits) return false;
    if (!Dib_DecodeRle(static_cast<const uint8_t*>(data), h.sizeImage, bits, pitch, rows, h.height < 0,
                       h.compression == DIB_COMPRESSION_RLE4))
      return false;
    info = *src;
    info.header.compression = DIB_COMPRESSION_RGB;
    info.header.bitCount = 8;
    info.header.height = -static_cast<int32_t>(rows);
    info.header.sizeImage = 0;
    // Counted from the source header, because bitCount is 8 by now: an RLE4 source with clrUsed 0
    // has 16 entries, not 256.
    info.header.clrUsed = static_cast<uint32_t>(PaletteCount(h));
    return true;
  }
};

}  // namespace

// Walks byte pairs: a nonzero first byte is a run length, a zero one introduces an escape (0 end
// of line, 1 end of bitmap, 2 delta, 3 and up a literal of that many dots). x and row are the
// write position in source order, and rowPtr maps row to the output, so row 0 of a bottom-up
// source of height 10 lands in output row 9.
bool Dib_DecodeRle(const uint8_t* src, size_t n, uint8_t* out, int64_t pitch, int64_t height, bool topDown, bool rle4) {
  int64_t x = 0, row = 0;
  auto rowPtr = [&](int64_t r) { return out + (topDown ? r : height - 1 - r) * pitch; };
  size_t i = 0;
  while (i + 1 < n) {
    const unsigned a = src[i], b = src[i + 1];
    i += 2;
    if (a > 0) {
      // The bound is the pitch and not the width, so a run may reach into the row's padding.
      if (row >= height || x + a > pitch) return false;
      uint8_t* p = rowPtr(row) + x;
      if (rle4) {
        // The two nibbles alternate, high one first: the pair 05 12 writes 1 2 1 2 1.
        for (unsigned k = 0; k < a; ++k) p[k] = static_cast<uint8_t>((k & 1) ? (b & 0xF) : (b >> 4));
      } else {
        std::memset(p, static_cast<int>(b), a);
      }
      x += a;
    } else if (b == 0) {
      x = 0;
      ++row;
    } else if (b == 1) {
      return true;
    } else if (b == 2) {
      if (i + 1 >= n) return true;
      x += src[i];
      row += src[i + 1];
      i += 2;
      // Equality is accepted because it is a position just past the end; a run or literal that
      // would write there fails its own check.
      if (x > pitch || row > height) return false;
    } else {
      const size_t bytes = rle4 ? (b + 1) / 2 : b;
      // A literal cut short by the end of the data is dropped whole, and the rows decoded so far
      // stand.
      if (i + bytes > n) return true;
      if (row >= height || x + b > pitch) return false;
      uint8_t* p = rowPtr(row) + x;
      for (unsigned k = 0; k < b; ++k) {
        p[k] = rle4 ? static_cast<uint8_t>((k & 1) ? (src[i + k / 2] & 0xF) : (src[i + k / 2] >> 4)) : src[i + k];
      }
      x += b;
      // Literals are padded to an even byte count: 3 bytes of dots advance i by 4.
      i += (bytes + 1) & ~size_t{1};
    }
  }
  return true;
}

long long Dib_GetRowBytes(const DibInfoHeader* h) {
  // INT32_MIN has no positive counterpart in 32 bits, so the negations of height in the callers
  // depend on its refusal here.
  if (h->width <= 0 || h->height == 0 || h->height == INT32_MIN) return -1;
  switch (h->bitCount) {
    case 1:
    case 24:
      if (h->compression != DIB_COMPRESSION_RGB) return -1;
      break;
    case 4:
      if (h->compression != DIB_COMPRESSION_RGB && h->compression != DIB_COMPRESSION_RLE4) return -1;
      break;
    case 8:
      if (h->compression != DIB_COMPRESSION_RGB && h->compression != DIB_COMPRESSION_RLE8) return -1;
      break;
    case 16:
    case 32:
      if (h->compression != DIB_COMPRESSION_RGB && h->compression != DIB_COMPRESSION_BITFIELDS) return -1;
      break;
    default: return -1;
  }
  if (h->bitCount <= 8 && h->clrUsed > (1u << h->bitCount)) return -1;
  // Rounds the bits up to whole 32-bit words: 9 dots of 4 bits are 36 bits, hence 2 words and 8
  // bytes.
  long long row = ((static_cast<long long>(h->width) * h->bitCount + 31) / 32) * 4;
  long long rows = h->height < 0 ? -static_cast<long long>(h->height) : h->height;
  if (row * rows > kMaxDibBytes) return -1;
  // Room for the 24-bit copy as well.
  if (((static_cast<long long>(h->width) * 3 + 3) & ~3LL) * rows > kMaxDibBytes) return -1;
  return row;
}

int Dib_ConvertToRgb24(const DibBitmapInfo* info, const void* bits, uint8_t* dest, int destPitch) {
  const DibInfoHeader& h = info->header;
  const long long row = Dib_GetRowBytes(&h);
  if (row < 0 || !bits || !dest) return -1;
  if (IsRle(h)) {
    PlainDib plain;
    if (!plain.Expand(info, bits)) return -1;
    // The expanded header is plain 8-bit, so this recurses just once; plain must outlive the call
    // because it owns the bits.
    return Dib_ConvertToRgb24(&plain.info, plain.bits, dest, destPitch);
  }
  const int width = h.width;
  const int height = h.height < 0 ? -h.height : h.height;
  const bool topDown = h.height < 0;
  const int colours = PaletteCount(h);
  Field fr{}, fg{}, fb{};
  if (h.bitCount == 16 || h.bitCount == 32) {
    uint32_t rm, gm, bm;
    if (h.compression == DIB_COMPRESSION_BITFIELDS) {
      rm = info->colors[0];
      gm = info->colors[1];
      bm = info->colors[2];
    } else if (h.bitCount == 16) {
      rm = 0x7C00;
      gm = 0x3E0;
      bm = 0x1F;
    } else {
      rm = 0xFF0000;
      gm = 0xFF00;
      bm = 0xFF;
    }
    fr = MakeField(rm);
    fg = MakeField(gm);
    fb = MakeField(bm);
  }
  const auto* src = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    // dest is filled from the top, so a bottom-up source is read from its last stored row
    // backwards.
    const uint8_t* s = src + row * (topDown ? y : height - 1 - y);
    uint8_t* d = dest + static_cast<long long>(destPitch) * y;
    for (int x = 0; x < width; ++x, d += 3) {
      uint32_t r, g, b;
      if (h.bitCount <= 8) {
        uint32_t index;
        if (h.bitCount == 8) {
          index = s[x];
        } else if (h.bitCount == 4) {
          index = (s[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
        } else {
          // The leftmost dot is bit 7: x = 10 reads bit 5 of byte 1.
          index = (s[x / 8] >> (7 - (x & 7))) & 1;
        }
        // An index beyond the palette gives black rather than reading an entry the header does not
        // count.
        uint32_t e = static_cast<int>(index) < colours ? info->colors[index] : 0;
        r = (e >> 16) & 0xFF;
        g = (e >> 8) & 0xFF;
        b = e & 0xFF;
      } else if (h.bitCount == 24) {
        b = s[x * 3];
        g = s[x * 3 + 1];
        r = s[x * 3 + 2];
      } else {
        uint32_t v;
        if (h.bitCount == 16) {
          v = static_cast<uint32_t>(s[x * 2]) | (static_cast<uint32_t>(s[x * 2 + 1]) << 8);
        } else {
          std::memcpy(&v, s + x * 4, 4);
        }
        r = fr.Get(v);
        g = fg.Get(v);
        b = fb.Get(v);
      }
      d[0] = static_cast<uint8_t>(b);
      d[1] = static_cast<uint8_t>(g);
      d[2] = static_cast<uint8_t>(r);
    }
  }
  return 0;
}

DibSection* CreateDIBGraph(const DibBitmapInfo* info, const void* bits, int, void*) {
  if (!info || !bits) return nullptr;
  const DibInfoHeader& h = info->header;
  const long long srcRow = Dib_GetRowBytes(&h);
  if (srcRow < 0) {
    Log_AddTextWide(u"ＤＩＢの作成に失敗しました3\n");
    return nullptr;
  }
  auto* section = static_cast<DibSection*>(DD_CALLOC(sizeof(DibSection)));
  if (!section) {
    Log_AddTextWide(u"メモリの確保に失敗しました in CreateDIBGraph \n");
    return nullptr;
  }
  // Run-length sources are expanded first; an RLE8 one keeps its indices.
  PlainDib plain;
  if (IsRle(h) && !plain.Expand(info, bits)) {
    Log_AddTextWide(u"ＤＩＢの作成に失敗しました3\n");
    DD_FREE(section);
    return nullptr;
  }
  const DibBitmapInfo* source = plain.bits ? &plain.info : info;
  const void* sourceBits = plain.bits ? plain.bits : bits;
  const long long sourceRow = plain.bits ? Dib_GetRowBytes(&plain.info.header) : srcRow;
  const bool sourceTopDown = source->header.height < 0;
  const int height = h.height < 0 ? -h.height : h.height;
  section->width = h.width;
  section->height = height;
  // Decided from the original header: an RLE8 source stays 8-bit, while an RLE4 one goes to 24
  // although its expanded form is 8-bit too.
  section->bitCount = h.bitCount == 8 ? 8 : 24;
  section->pitch = static_cast<int32_t>(section->bitCount == 8 ? (h.width + 3) & ~3 : (h.width * 3 + 3) & ~3);
  section->bits = static_cast<uint8_t*>(DD_CALLOC(static_cast<size_t>(section->pitch) * height));
  if (!section->bits) {
    Log_AddTextWide(u"ＤＩＢの作成に失敗しました2\n");
    DD_FREE(section);
    return nullptr;
  }
  if (section->bitCount == 8) {
    const int colours = PaletteCount(h);
    for (int i = 0; i < colours; ++i) section->palette[i] = info->colors[i] & 0xFFFFFF;
    const auto* src = static_cast<const uint8_t*>(sourceBits);
    for (int y = 0; y < height; ++y)
      std::memcpy(section->bits + static_cast<long long>(section->pitch) * y,
                  src + sourceRow * (sourceTopDown ? y : height - 1 - y), static_cast<size_t>(h.width));
  } else {
    Dib_ConvertToRgb24(source, sourceBits, section->bits, section->pitch);
  }
  return section;
}

void DibSection_Delete(DibSection* section) {
  if (!section) return;
  DD_FREE(section->bits);
  DD_FREE(section);
}

int BaseImage_CreateFromDib(const DibBitmapInfo* info, const void* bits, BASEIMAGE* image, int) {
  if (!info || !bits || !image) return -1;
  const DibInfoHeader& h = info->header;
  std::memset(image, 0, sizeof(*image));
  const long long srcRow = Dib_GetRowBytes(&h);
  if (srcRow < 0) return -1;
  const int height = h.height < 0 ? -h.height : h.height;
  image->width = h.width;
  image->height = height;

  // Only top-down rows can be copied in one block with their layout kept; a bottom-up bitmap of
  // the same depths takes the 24-bit conversion below, which reorders the rows.
  if (h.height < 0 && (h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32)) {
    ColorFormat& f = image->format;
    if (h.compression == DIB_COMPRESSION_BITFIELDS) {
      ColorFormat_Setup(&f, h.bitCount, info->colors[0], info->colors[1], info->colors[2], 0, 0, 0, 0);
      ColorFormat_UpdateUnusedMask(&f);
    } else if (h.bitCount == 16) {
      ColorFormat_Setup(&f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
    } else if (h.bitCount == 24) {
      ColorFormat_SetRgb8(&f);
    } else {
      ColorFormat_SetXrgb8(&f);  // a 32-bit plain DIB is XRGB
    }
    image->pitch = static_cast<int32_t>(srcRow);
    const size_t bytes = static_cast<size_t>(srcRow) * height;
    image->data = static_cast<uint8_t*>(DD_ALLOC(bytes));
    if (!image->data) {
      std::memset(image, 0, sizeof(*image));
      return -1;
    }
    std::memcpy(image->data, bits, bytes);
    return 1;
  }

  const int pitch = (h.width * 3 + 3) & ~3;
  auto* data = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(pitch) * height));
  if (!data) {
    Log_AddTextWide(u"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    std::memset(image, 0, sizeof(*image));
    return -1;
  }
  if (Dib_ConvertToRgb24(info, bits, data, pitch) != 0) {  // run-length data that does not decode
    DD_FREE(data);
    std::memset(image, 0, sizeof(*image));
    return -1;
  }
  ColorFormat_SetRgb8(&image->format);
  image->pitch = pitch;
  image->data = data;
  return 1;
}

int BaseImage_InitAlphaTables() {
  if (g_alphaTablesBuilt) return -1;
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned j = 0; j < 256; ++j) {
      // Both divisions truncate: 128 * 128 / 255 is 64, and dividing 100 by 200 gives 25500 / 200
      // = 127. A quotient above 255, as for 200 over 100, is capped.
      AlphaMulTable[i][j] = static_cast<uint8_t>(i * j / 255);
      unsigned q = j == 0 ? 0 : 255 * i / j;
      AlphaDivTable[i][j] = static_cast<uint8_t>(q > 255 ? 255 : q);
    }
  }
  g_alphaTablesBuilt = 1;
  return 0;
}

int BaseImage_TermAlphaTables() {
  if (!g_alphaTablesBuilt) return -1;
  g_alphaTablesBuilt = 0;
  return 0;
}

}  // namespace DaDor
