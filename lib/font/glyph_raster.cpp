// Glyph rasterising: the platform font of a font handle (creation, metrics,
// single glyphs) and the writer that turns a rasterised or stored glyph into
// the dots of its cache cell, with anti-aliasing levels and edge images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/font/font.h"
#include "lib/font/font_internal.h"
#include "platform/font.h"

namespace DaDor {
namespace {

// Fills a byte table by calling f on the indices 0 to N - 1. Results are narrowed to 8 bits, so f
// has to stay within 0 to 255 over that range.
template <size_t N, class F>
constexpr std::array<uint8_t, N> MakeTable(F f) {
  std::array<uint8_t, N> t{};
  for (size_t i = 0; i < N; ++i) t[i] = static_cast<uint8_t>(f(static_cast<int>(i)));
  return t;
}

// The remainder that goes with Font_FloorDiv: quotient * b plus this gives a back. The cell writer
// uses the pair to split a glyph's top into a whole destination row and the source rows left over.
int FloorMod(int a, int b) { return a - Font_FloorDiv(a, b) * b; }

// Edge discs for sizes 2 to 4 (rows of the (2N+1)-square).
const char* const kEdgeMask2[] = {".XXX.", "XXXXX", "XXXXX", "XXXXX", ".XXX."};
const char* const kEdgeMask3[] = {"...X...", ".XXXXX.", ".XXXXX.", "XXXXXXX", ".XXXXX.", ".XXXXX.", "...X..."};
const char* const kEdgeMask4[] = {"..XXXXX..", ".XXXXXXX.", "XXXXXXXXX", "XXXXXXXXX", "XXXXXXXXX",
                                  "XXXXXXXXX", "XXXXXXXXX", ".XXXXXXX.", "..XXXXX.."};

// Indices outside 0 to 4, negative ones included, end up as the ANSI charset.
int GdiCharset(int index) {
  switch (index) {
    case 0: return platform::kCharsetDefault;
    case 1: return platform::kCharsetShiftJis;
    case 2: return platform::kCharsetHangul;
    case 3: return platform::kCharsetBig5;
    case 4: return platform::kCharsetGb2312;
    default: return platform::kCharsetAnsi;
  }
}

// Grows the platform record's glyph buffer to at least `size` bytes.
uint8_t* GlyphBuffer(FONT_HANDLE* font, size_t size) {
  // The buffer is replaced rather than resized, so earlier contents and pointers are lost and new
  // bytes are unset; callers must clear what they read. The size goes to 0 before the allocation
  // so that a failure leaves a null buffer with size 0, and a later call tries again.
  FontPlatformRecord* p = &font->platform;
  if (static_cast<size_t>(p->glyphBufferSize) < size || !p->glyphBuffer) {
    Memory_Free(p->glyphBuffer);
    p->glyphBufferSize = 0;
    p->glyphBuffer = static_cast<uint8_t*>(Memory_Alloc(size ? size : 1, "DdFontWin", __LINE__));
    if (!p->glyphBuffer) return nullptr;
    p->glyphBufferSize = static_cast<int32_t>(size);
  }
  return p->glyphBuffer;
}

}  // namespace

// Set bits of a byte. The oversampled kinds sum these over a block of source dots to get its
// coverage.
const std::array<uint8_t, 256> FontTable_BitCount = MakeTable<256>([](int i) {
  int n = 0;
  for (int b = 0; b < 8; ++b) n += (i >> b) & 1;
  return n;
});
// Coverage 0..255 scaled to 0..16, rounding down: 128 gives 8, 254 gives 15, and 16 is reached by
// 255 alone.
const std::array<uint8_t, 256> FontTable_Byte16 = MakeTable<256>([](int i) { return 16 * i / 255; });
const std::array<uint8_t, 256> FontTable_Byte64 = MakeTable<256>([](int i) { return 64 * i / 255; });
// Four-bit levels to 0..16 with zero kept apart: 1 becomes 2 and 15 becomes 16, so level 1 does
// not occur.
const std::array<uint8_t, 16> FontTable_Level16 = MakeTable<16>([](int i) { return i == 0 ? 0 : i + 1; });
// Four-bit levels to 0..64, rounding down: 1 gives 4, 8 gives 34, 15 gives 64.
const std::array<uint8_t, 16> FontTable_Level64 = MakeTable<16>([](int i) { return 64 * i / 15; });
// Levels 0..64 to an alpha byte: 32 gives 127, 64 gives 255. An index above 64 is out of range, so
// callers clamp or test first.
const std::array<uint8_t, 65> GlyphAlpha64 = MakeTable<65>([](int v) { return 255 * v / 64; });

// Tells whether an ink dot spreads its edge to the offset (dx, dy) for edge size n. Size 1 differs
// by cache: the texture cache takes the full 3x3 square, the soft cache a plus shape without the
// diagonals.
bool Font_EdgeMaskHit(int n, int dx, int dy, bool textureCache) {
  // Size 0 misses even at the centre, so an edge type with no edge size stamps nothing. The range
  // test also keeps the mask lookup below within its rows and columns.
  if (n <= 0 || dx < -n || dx > n || dy < -n || dy > n) return false;
  if (dx == 0 && dy == 0) return true;
  if (n == 1) return textureCache || dx == 0 || dy == 0;
  const char* const* mask = n == 2 ? kEdgeMask2 : n == 3 ? kEdgeMask3 : n == 4 ? kEdgeMask4 : nullptr;
  if (!mask) return true;  // above 4: the whole square
  return mask[dy + n][dx + n] == 'X';
}

// --- The platform font ---

int Font_CreatePlatformFont(FONT_HANDLE* font, int checkFace) {
  if (font->fontDataFlag) return 0;
  FontPlatformRecord* rec = &font->platform;
  font->platformRef = rec;
  // Read once, before fontType may be rewritten at the end; the metric divisions below keep using
  // this value. With a scale of 4 and a size of 16 the requested height h0 is 64.
  const int s = FontType_Scale(font->fontType);
  const int h0 = s * font->base.size;
  int adjust = 0;
  int rememberedHeight = 0;
  bool secondPass = false;
  std::u16string face(font->faceName);
  if (!face.empty() && checkFace) {
    // Count the installed faces of that name first, then compare them.
    bool found = false;
    // Names starting with '@' are passed over. The callback returns false on an exact match, which
    // ends the search. Without a match the charset index is reset to 0, but creation with that
    // face is still attempted.
    platform::fontSystem().enumerateFaces(face, GdiCharset(font->base.charSetIndex), [&](const std::u16string& n) {
      if (!n.empty() && n[0] == u'@') return true;
      if (n == face) found = true;
      return !found;
    });
    if (!found) font->base.charSetIndex = 0;
  }
  platform::FontMetrics m;
  for (;;) {
    // Drops the first pass's font before the second is made. A failure in the second pass
    // therefore leaves no font at all rather than the shorter one.
    Font_DeletePlatformFontObject(font);
    platform::FontRequest req;
    req.height = h0 + adjust;
    req.weight = font->base.thickness * 100;
    req.italic = font->base.italic != 0;
    std::unique_ptr<platform::Font> pf;
    if (!face.empty()) {
      req.face = face;
      const int charsets[3] = {GdiCharset(font->base.charSetIndex), platform::kCharsetDefault,
                               platform::kCharsetShiftJis};
      // First charset that yields a font wins: the requested one, then the default, then
      // Shift-JIS. A named face has no fallback to another face.
      for (int cs : charsets) {
        req.charset = cs;
        pf = platform::fontSystem().create(req);
        if (pf) break;
      }
      if (!pf) {
        Font_Log(u"指定のフォントの作成に失敗しました\n");
        return -1;
      }
    } else {
      req.face = u"ＭＳ ゴシック";
      req.charset = GdiCharset(font->base.charSetIndex);
      pf = platform::fontSystem().create(req);
      // Without a face name the request is loosened step by step: italic off and the default
      // charset, then no face name either. The italic change stays in force for the last try.
      if (!pf) {
        req.italic = false;
        req.charset = platform::kCharsetDefault;
        pf = platform::fontSystem().create(req);
      }
      if (!pf) {
        req.face.clear();
        pf = platform::fontSystem().create(req);
      }
      if (!pf) {
        Font_Log(u"フォントの作成に失敗しました\n");
        return -1;
      }
    }
    m = pf->metrics();
    // Ownership moves to the record's raw pointer, which Font_DeletePlatformFontObject must free.
    rec->font = pf.release();
    if (!secondPass) {
      int leading = m.internalLeading + m.externalLeading;
      // A leading as large as the whole cell would divide by zero: keep the
      // font as made then.
      if (leading >= 1 && leading < m.height) {
        // Enlarges the request so that the height without leading comes close to h0. For h0 = 32,
        // height 32 and leading 4 the ratio is 0.875, 32 / 0.875 truncates to 36, and adjust
        // becomes 4. Setting secondPass keeps the loop to two rounds, since the next one skips
        // this block.
        float ratio = 1.0f - static_cast<float>(leading) / static_cast<float>(m.height);
        adjust = static_cast<int>(static_cast<float>(h0) / ratio) - h0;
        rememberedHeight = m.height;
        secondPass = true;
        continue;
      }
      font->base.extraHeight = 0;
    } else {
      // How much the cell grew between the passes, in unscaled dots and not below 0: heights 32
      // and then 36 at scale 1 give 4.
      font->base.extraHeight = static_cast<uint16_t>(std::max(0, (m.height - rememberedHeight) / s));
    }
    break;
  }
  if (font->base.italic) {
    // Slanted glyphs need more room: this is 1.35 times the upright width plus 4, in integer
    // steps. A maximum width of 32 at scale 1 gives (4320 + 540) / 100 = 48, against 36 upright.
    // The cell writer uses maxWidth as both the width and the height of a cell.
    font->base.maxWidth = static_cast<uint16_t>((m.maxCharWidth * 135 / s + 540) / 100);
  } else {
    font->base.maxWidth = static_cast<uint16_t>(m.maxCharWidth / s + 4);
  }
  font->base.height = static_cast<uint16_t>(m.height / s + 1);
  // Rounds up from half a dot: at scale 4 an ascent of 30 is 7 rest 2, so 8. At scale 1 the rest
  // and the threshold are both 0, so one is added there too.
  font->base.ascent = static_cast<int16_t>(m.ascent / s + ((m.ascent % s) >= s / 2 ? 1 : 0));
  // Kept in the platform font's own dots, undivided, because Font_RasterGlyph places glyphs before
  // any reduction.
  rec->tmAscent = m.ascent;
  rec->tmHeight = m.height;
  rec->noOutline = rec->font->hasOutlines() ? 0 : 1;
  // Bitmap faces have no grey levels to offer, so the anti-aliased types fall back to the plain
  // ones: 0 without an edge, 1 with one. Font_RasterGlyph hands these glyphs over as kind 5, which
  // the soft cache accepts for just those two types.
  if (rec->noOutline) {
    font->textureBits = 16;
    switch (font->fontType) {
      case 2:
      case 18:
      case 34: font->fontType = 0; break;
      case 3:
      case 19:
      case 35: font->fontType = 1; break;
      default: break;
    }
  }
  return 0;
}

// Clearing the pointer makes a repeated call harmless, as deleting null does nothing.
int Font_DeletePlatformFontObject(FONT_HANDLE* font) {
  delete font->platform.font;
  font->platform.font = nullptr;
  return 0;
}

int Font_ReleasePlatformData(FONT_HANDLE* font) {
  Memory_Free(font->platform.glyphBuffer);
  font->platform.glyphBuffer = nullptr;
  font->platform.glyphBufferSize = 0;
  Font_DeletePlatformFontObject(font);
  return 0;
}

// Call before rasterising to check that a platform font exists; it changes no state.
int Font_BeginRaster(FONT_HANDLE* font) {
  if (!font->platform.font) {
    Font_Log(u"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
    return -1;
  }
  return 0;
}

// Fetches one glyph in the format its font type needs and passes it to Font_WriteGlyphCell, which
// scales it and fills the record. The writer is given positions in source dots, with top measured
// downward from the ascent line's cell top.
int Font_RasterGlyph(FONT_HANDLE* font, GlyphCacheEntry* record, uint32_t code, int update) {
  platform::Font* pf = font->platform.font;
  if (!pf) return -1;
  const bool blank = code == 0x20 || code == Font_FullWidthSpace();
  if (font->platform.noOutline) {
    // Bitmap faces: the glyph is set down as text would be, at the pen with
    // the ascent line on top, into a buffer the size of the cell.
    platform::GlyphBitmap g;
    if (!pf->glyph(code, platform::GlyphFormat::Mono, &g)) {
      Font_Log(u"Win32API GetGlyphOutline が失敗しました\n");
      return -1;
    }
    int cell = font->base.maxWidth;
    int w = std::clamp(g.advance, 0, cell);
    int h = std::clamp(font->platform.tmHeight, 0, cell);
    // The extra byte keeps the size above zero, so a glyph with no advance still gets a valid
    // buffer. Clearing is needed because the buffer is reused from glyph to glyph.
    uint8_t* buf = GlyphBuffer(font, static_cast<size_t>(w) * h + 1);
    if (!buf) return -1;
    std::memset(buf, 0, static_cast<size_t>(w) * h + 1);
    for (int j = 0; j < g.blackBoxHeight; ++j) {
      // originY counts upward from the baseline while rows run downward: with an ascent of 12 and
      // originY 10 the bitmap starts at row 2. Dots that fall outside the advance or the cell are
      // dropped.
      int y = font->platform.tmAscent - g.originY + j;
      if (y < 0 || y >= h) continue;
      for (int i = 0; i < g.blackBoxWidth; ++i) {
        int x = g.originX + i;
        if (x < 0 || x >= w) continue;
        if ((g.bits[static_cast<size_t>(j) * g.pitch + (i >> 3)] >> (7 - (i & 7))) & 1) buf[y * w + x] = 1;
      }
    }
    return Font_WriteGlyphCell(font, record, code, 0, 5, buf, w, h, w, 0, 0, g.advance, update);
  }
  platform::GlyphFormat format = platform::GlyphFormat::Mono;
  int kind = 0;
  // The kind tells the writer how to read the data: 0 is one bit per final dot, 1 and 2 are
  // bitmaps oversampled 4 and 8 times per axis, 6 and 7 are grey bytes with tops of 16 and 64.
  switch (font->fontType) {
    case 0:
    case 1: kind = 0; break;
    case 18:
    case 19: kind = 1; break;
    case 34:
    case 35: kind = 2; break;
    case 2:
    case 3:
      if (font->textureCache && font->textureBits != 16) {
        format = platform::GlyphFormat::Gray65;
        kind = 7;
      } else {
        format = platform::GlyphFormat::Gray17;
        kind = 6;
      }
      break;
    default: return -1;
  }
  platform::GlyphBitmap g;
  if (!pf->glyph(code, format, &g)) {
    Font_Log(u"Win32API GetGlyphOutline が失敗しました\n");
    return -1;
  }
  // Spaces are still fetched from the platform font, because their advance is needed; no dots are
  // passed on.
  if (blank) return Font_WriteGlyphCell(font, record, code, 1, kind, nullptr, 0, 0, 0, 0, 0, g.advance, update);
  // A code that is not a space but has no bitmap is given no data and no advance, and the writer
  // then records zero for its whole geometry.
  if (g.pitch == 0 || g.bits.empty())
    return Font_WriteGlyphCell(font, record, code, 0, kind, nullptr, 0, 0, 0, 0, 0, 0, update);
  return Font_WriteGlyphCell(font, record, code, 0, kind, g.bits.data(), g.blackBoxWidth, g.blackBoxHeight, g.pitch,
                             g.originX, font->platform.tmAscent - g.originY, g.advance, update);
}

// --- The cell writer ---

namespace {

// One source dot as a value: 0/1 for ink kinds, the level otherwise.
struct Source {
  // Data layout: 0 packs bits with the leftmost dot highest, 5 has a byte per dot where non-zero
  // is ink, and 6, 7 and 8 hold byte levels up to 16, 64 and 255. Kinds 1, 2 and 4 are reduced to
  // one of these before at() is used on them.
  int kind;
  const uint8_t* data;
  int pitch;
  int width, height;
  // Dots outside the source read as 0, so callers may walk past its bounds.
  int at(int i, int j) const {
    if (i < 0 || j < 0 || i >= width || j >= height) return 0;
    const uint8_t* row = data + static_cast<ptrdiff_t>(pitch) * j;
    switch (kind) {
      case 0: return (row[i >> 3] >> (7 - (i & 7))) & 1;
      case 5: return row[i] != 0 ? 1 : 0;
      default: return row[i];
    }
  }
};

uint32_t ReadDot(const BASEIMAGE& img, int x, int y) {
  const uint8_t* p = img.data + static_cast<ptrdiff_t>(img.pitch) * y + x * img.format.bytesPerDot;
  if (img.format.bytesPerDot == 2) return static_cast<uint32_t>(p[0] | (p[1] << 8));
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Dots outside the image are dropped, which lets the loops run over a cell's full box. Two-byte
// dots are stored low byte first; sizes other than 2 and 4 write nothing.
void WriteDot(BASEIMAGE& img, int x, int y, uint32_t v) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p = img.data + static_cast<ptrdiff_t>(img.pitch) * y + x * img.format.bytesPerDot;
  if (img.format.bytesPerDot == 2) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  } else if (img.format.bytesPerDot == 4) {
    std::memcpy(p, &v, 4);
  }
}

}  // namespace

// Turns one glyph into its cache cell: works out its geometry, clears the cell, reduces the source
// to levels if its kind needs that, writes body and edge for the cache in use, then fills the
// record. record->column and record->row must already name the cell. Returns -1 for a kind the
// target cannot take or a missing buffer.
int Font_WriteGlyphCell(FONT_HANDLE* font, GlyphCacheEntry* record, uint32_t code, int blank, int kind,
                        const uint8_t* data, int width, int height, int pitch, int xOrigin, int top, int advance,
                        int update) {
  // Unlinked before the code changes and linked again at the very end. The -1 returns below leave
  // before FontCache_Link, so a failed record keeps its new code and its old metrics.
  FontCache_Unlink(font, record);
  FontDraw_ForgetGlyphStamps(font, record);
  record->code = code;
  const bool texture = font->textureCache != 0;
  const bool edge = FontType_HasEdge(font->fontType);
  const int N = edge ? static_cast<int>(font->edgeSize) : 0;
  const int cell = font->base.maxWidth;
  const int margin = texture ? 1 : 0;

  // Geometry in destination dots.
  const int t = kind == 1 ? 4 : kind == 2 ? 8 : 1;
  int gx = 0, gy = 0, gw = 0, gh = 0, adv = 0;
  int r = 0;
  if (blank) {
    adv = Font_FloorDiv(advance + t / 4, t) + 2 * N;
  } else if (data) {
    // The bias of a quarter dot moves the rounding point: at t = 4 an origin of 3 gives 1, while 2
    // gives 0.
    gx = Font_FloorDiv(xOrigin + t / 4, t);
    gw = (width + t - 1) / t;
    adv = Font_FloorDiv(advance + t / 4, t);
    gy = Font_FloorDiv(top, t);
    // Keeps vertical sampling on the destination grid. At t = 4 a top of 5 gives gy = 1 and r = 1;
    // a height of 10 then needs (10 + 1 + 3) / 4 = 3 rows, the first of which has one empty source
    // row above the glyph.
    r = FloorMod(top, t);
    gh = (height + r + t - 1) / t;
  }
  // Keep the glyph (and its edge) inside its cell.
  const int avail = std::max(0, cell - margin - 2 * N);
  // Oversized glyphs are cut at the right and bottom. This limit also keeps the edge stamping
  // below inside the cell, as it reaches N dots beyond the body on each side.
  gw = std::min(gw, avail);
  gh = std::min(gh, avail);

  const int cornerX = static_cast<int>(record->column) * cell;
  const int cornerY = static_cast<int>(record->row) * cell;
  const int x0 = cornerX + margin + N;  // the glyph's first dot
  const int y0 = cornerY + margin + N;

  // Clear the cell.
  if (texture) {
    BASEIMAGE& img = font->cacheImage;
    const ColorFormat& f = img.format;
    uint32_t white = f.redMask | f.greenMask | f.blueMask;
    // With an edge the cache image is split in two: bodies in the left half, and their edges at
    // the same place in the right half.
    int half = edge ? img.width / 2 : 0;
    for (int y = cornerY; y < cornerY + cell && y < img.height; ++y)
      for (int x = cornerX; x < cornerX + cell; ++x) {
        if (edge) {
          WriteDot(img, x, y, 0);
          WriteDot(img, x + half, y, 0);
        } else {
          WriteDot(img, x, y, font->premultipliedAlpha ? 0 : white);
        }
      }
  } else if (font->softCache) {
    // Clears whole cache rows of softPitch bytes, not just the cell's columns, so this relies on
    // the soft cache holding one cell per row.
    std::memset(font->softCache + static_cast<size_t>(cornerY) * font->softPitch, 0,
                static_cast<size_t>(cell) * font->softPitch);
  }

  int result = 0;
  if (data && !blank && gw > 0 && gh > 0) {
    // Reduce the source to levels where needed.
    Source src{kind, data, pitch, width, height};
    int outKind = kind;
    uint8_t* work = font->workBuffer;
    const size_t need = static_cast<size_t>(gw) * gh;
    // The soft cache works from ink or 0..16 levels, so finer grey is reduced for it, while the
    // texture path takes kinds 7 and 8 directly.
    bool reduce = kind == 1 || kind == 2 || kind == 4 || (!texture && (kind == 7 || kind == 8));
    // The reduced glyph takes one byte per destination dot in the font's work buffer, which is not
    // grown here.
    if (reduce && (!work || need > static_cast<size_t>(font->workBufferSize))) return -1;
    const bool deep = texture && font->textureBits == 32;
    if (kind == 1 || kind == 2) {
      for (int oy = 0; oy < gh; ++oy)
        for (int ox = 0; ox < gw; ++ox) {
          int count = 0;
          for (int k = 0; k < t; ++k) {
            // Shifts the source down by r rows; block rows above or below the bitmap add no
            // coverage.
            int sy = oy * t - r + k;
            if (sy < 0 || sy >= height) continue;
            const uint8_t* row = data + static_cast<ptrdiff_t>(pitch) * sy;
            if (t == 8) {
              count += FontTable_BitCount[row[ox]];
            } else {
              uint8_t b = row[ox >> 1];
              // At t = 4 a source byte covers two destination dots, the high half being the left
              // one; at t = 8 it covers exactly one.
              count += FontTable_BitCount[(ox & 1) ? (b & 0x0F) : (b >> 4)];
            }
          }
          int v;
          // Brings both scales to one range. Full coverage is 16 bits at t = 4 and 64 at t = 8: 9
          // bits of 16 become 36 when deep and stay 9 otherwise, while 37 bits of 64 stay 37 or
          // become 9.
          if (deep) {
            v = t == 4 ? count * 4 : count;
          } else {
            v = t == 4 ? count : count / 4;
          }
          work[oy * gw + ox] = static_cast<uint8_t>(v);
        }
      outKind = deep ? 7 : 6;
    } else if (kind == 4) {
      for (int oy = 0; oy < gh; ++oy)
        for (int ox = 0; ox < gw; ++ox) {
          uint8_t b = data[static_cast<ptrdiff_t>(pitch) * oy + (ox >> 1)];
          // Two dots to a byte, the left one in the high half.
          int nib = (ox & 1) ? (b & 0x0F) : (b >> 4);
          work[oy * gw + ox] = texture ? FontTable_Level64[nib] : FontTable_Level16[nib];
        }
      outKind = texture ? 7 : 6;
    } else if (!texture && (kind == 7 || kind == 8)) {
      for (int oy = 0; oy < gh; ++oy)
        for (int ox = 0; ox < gw; ++ox) {
          int v = src.at(ox, oy);
          work[oy * gw + ox] = kind == 7 ? static_cast<uint8_t>(v / 4) : FontTable_Byte16[v];
        }
      outKind = 6;
    }
    // Reduced data lies tightly packed, so its pitch is gw; otherwise the caller's data is read in
    // place, limited to the part that fits.
    Source dots = reduce ? Source{outKind, work, gw, gw, gh}
                         : Source{kind, data, pitch, std::min(width, gw), std::min(height, gh)};

    if (!texture) {
      uint8_t* base = font->softCache;
      const int sp = font->softPitch;
      auto byteAt = [&](int x, int y) -> uint8_t& { return base[static_cast<ptrdiff_t>(y) * sp + x]; };
      const uint32_t type = font->fontType;
      if (!base) {
        result = -1;
      } else if (type == 0 && outKind == 0 && (x0 & 7) == 0) {
        // Whole source bytes into the cleared cell, the dots past the
        // glyph's width masked off.
        const int bytes = (gw + 7) / 8;
        // Keeps the leading bits that belong to the glyph: for gw = 10 the shift is 2 and the mask
        // 0xC0, for gw = 8 it is 0xFF.
        const uint8_t last = static_cast<uint8_t>(0xFF00 >> (((gw - 1) & 7) + 1));
        for (int j = 0; j < gh; ++j) {
          const uint8_t* from = dots.data + static_cast<ptrdiff_t>(dots.pitch) * j;
          uint8_t* to = &byteAt(x0 >> 3, y0 + j);
          std::memcpy(to, from, static_cast<size_t>(bytes));
          to[bytes - 1] &= last;
        }
      } else if (type == 0 && (outKind == 0 || outKind == 5)) {
        for (int j = 0; j < gh; ++j)
          for (int i = 0; i < gw; ++i)
            if (dots.at(i, j)) byteAt((x0 + i) >> 3, y0 + j) |= static_cast<uint8_t>(0x80 >> ((x0 + i) & 7));
      } else if (type == 1 && (outKind == 0 || outKind == 5)) {
        // One byte per dot, 1 for body and 2 for edge. The edges go first and fill empty dots; the
        // body pass then overwrites them, so a neighbour's edge cannot cover ink.
        for (int j = 0; j < gh; ++j)
          for (int i = 0; i < gw; ++i) {
            if (!dots.at(i, j)) continue;
            for (int dy = -N; dy <= N; ++dy)
              for (int dx = -N; dx <= N; ++dx)
                if (Font_EdgeMaskHit(N, dx, dy, false)) {
                  uint8_t& d = byteAt(x0 + i + dx, y0 + j + dy);
                  if (d == 0) d = 2;
                }
          }
        for (int j = 0; j < gh; ++j)
          for (int i = 0; i < gw; ++i)
            if (dots.at(i, j)) byteAt(x0 + i, y0 + j) = 1;
      } else if ((type == 2 || type == 18 || type == 34) && outKind == 6) {
        // Looks the levels up once for the 256 possible bytes, so the dot loop is a plain table
        // read.
        uint8_t level[256];
        for (int v = 0; v < 256; ++v) level[v] = static_cast<uint8_t>(Font_CoverageLevel16(v));
        for (int j = 0; j < gh; ++j) {
          uint8_t* to = &byteAt(x0, y0 + j);
          if (j >= dots.height) continue;  // below the source: left clear
          const uint8_t* from = dots.data + static_cast<ptrdiff_t>(dots.pitch) * j;
          const int w = std::min(gw, dots.width);
          for (int i = 0; i < w; ++i) to[i] = level[from[i]];
        }
      } else if ((type == 3 || type == 19 || type == 35) && outKind == 6) {
        // One byte per dot: the body's level in the low four bits, the edge's in the high four, so
        // levels must stay within 15. The edge keeps the strongest level that reaches it: a dot of
        // level 9 beside one of level 12 ends as 0xC9.
        for (int j = 0; j < gh; ++j)
          for (int i = 0; i < gw; ++i) {
            int l = Font_CoverageLevel16(dots.at(i, j));
            if (l == 0) continue;
            uint8_t& b = byteAt(x0 + i, y0 + j);
            b = static_cast<uint8_t>((b & 0xF0) | l);
            for (int dy = -N; dy <= N; ++dy)
              for (int dx = -N; dx <= N; ++dx) {
                if ((dx == 0 && dy == 0) || !Font_EdgeMaskHit(N, dx, dy, false)) continue;
                uint8_t& e = byteAt(x0 + i + dx, y0 + j + dy);
                if ((e >> 4) < l) e = static_cast<uint8_t>((e & 0x0F) | (l << 4));
              }
            // The stamping loop skips the centre, so the dot's own edge level is raised here to at
            // least its body level.
            if ((b >> 4) < l) b = static_cast<uint8_t>((b & 0x0F) | (l << 4));
          }
      } else {
        result = -1;
      }
    } else {
      BASEIMAGE& img = font->cacheImage;
      const ColorFormat& f = img.format;
      const uint32_t W = f.redMask | f.greenMask | f.blueMask;
      const uint32_t A = f.alphaMask;
      const int a = f.alphaPosition;
      if (!img.data) {
        result = -1;
      } else if (!edge) {
        for (int j = 0; j < gh && result == 0; ++j)
          for (int i = 0; i < gw; ++i) {
            // Colour bits are set in full whatever the level; the coverage goes into alpha alone.
            int v = dots.at(i, j);
            uint32_t dot;
            if (outKind == 0 || outKind == 5) {
              dot = v ? (W | A) : W;
            } else if (outKind == 7) {
              dot = W | (static_cast<uint32_t>(GlyphAlpha64[std::min(v, 64)]) << a);
            } else if (outKind == 8) {
              dot = W | (static_cast<uint32_t>(v) << a);
            } else {
              result = -1;
              break;
            }
            WriteDot(img, x0 + i, y0 + j, dot);
          }
      } else if (outKind == 0 || outKind == 5 || outKind == 7 || outKind == 8) {
        const int mw = gw + 2 * N, mh = gh + 2 * N;
        // Both maps include the ring, so the glyph's dot (i, j) sits at (i + N, j + N) and
        // stamping stays inside them. The edge is gathered here first because it builds up from
        // several dots.
        std::vector<uint16_t> body(static_cast<size_t>(mw) * mh, 0), edgeMark(static_cast<size_t>(mw) * mh, 0);
        for (int j = 0; j < gh; ++j)
          for (int i = 0; i < gw; ++i) {
            int v = dots.at(i, j);
            if (v <= 0) continue;
            body[static_cast<size_t>(j + N) * mw + i + N] = static_cast<uint16_t>(v);
            for (int dy = -N; dy <= N; ++dy)
              for (int dx = -N; dx <= N; ++dx) {
                if (!Font_EdgeMaskHit(N, dx, dy, true)) continue;
                uint16_t& e = edgeMark[static_cast<size_t>(j + N + dy) * mw + i + N + dx];
                if (outKind == 0 || outKind == 5) {
                  e = 1;
                } else if (outKind == 7) {
                  // Overlapping coverages fill part of what is still open: 32 on top of 32 gives
                  // 32 + (32 * 32 >> 6) = 48, and 64 is not exceeded.
                  e = static_cast<uint16_t>(e + (((64 - e) * v) >> 6));
                } else {
                  // The same on a 255 scale, but with a shift by 8: a single full dot gives 255 *
                  // 255 >> 8 = 254, and rounding down keeps the edge from reaching 255.
                  e = static_cast<uint16_t>(e + (((255 - e) * v) >> 8));
                }
              }
          }
        const int half = img.width / 2;
        const int ex = x0 - N, ey = y0 - N;
        for (int j = 0; j < mh; ++j)
          for (int i = 0; i < mw; ++i) {
            int v = body[static_cast<size_t>(j) * mw + i];
            int e = edgeMark[static_cast<size_t>(j) * mw + i];
            uint32_t b = W, ed = W;
            if (outKind == 0 || outKind == 5) {
              if (v) {
                b = W | A;
              } else if (e) {
                ed = W | A;
              }
            } else if (outKind == 7) {
              // Under a fully covered body dot the edge stays transparent; partly covered dots
              // carry both, so the edge shows through the glyph's rim.
              if (v >= 64) {
                b = W | A;
              } else {
                if (v) b = W | (static_cast<uint32_t>(GlyphAlpha64[v]) << a);
                if (e) ed = W | (static_cast<uint32_t>(GlyphAlpha64[std::min(e, 64)]) << a);
              }
            } else {
              b = W | (static_cast<uint32_t>(std::min(v, 255)) << a);
              ed = W | (static_cast<uint32_t>(std::min(e, 255)) << a);
            }
            WriteDot(img, ex + i, ey + j, b);
            WriteDot(img, ex + i + half, ey + j, ed);
          }
      } else {
        result = -1;
      }
    }
    if (result == 0 && edge) {
      // The recorded size and advance include the ring on both sides, while the offsets stay those
      // of the bare glyph.
      adv += 2 * N;
      gw += 2 * N;
      gh += 2 * N;
    }
  } else if (data && !blank) {
    // Nothing of the glyph fits (or it has no size): an empty cell.
    if (edge) adv += 2 * N;
  } else if (!blank) {
    gx = gy = gw = gh = adv = 0;
  }
  if (result != 0) return -1;
  record->xOffset = static_cast<int16_t>(gx);
  record->yOffset = static_cast<int16_t>(gy);
  record->advance = static_cast<int16_t>(adv);
  record->width = static_cast<uint16_t>(gw);
  record->height = static_cast<uint16_t>(gh);
  if (blank) record->xOffset = record->yOffset = 0, record->width = record->height = 0;
  if (update) {
    // The whole cell is marked, not just the glyph's box, because clearing touched all of it.
    // Right and bottom are exclusive.
    int32_t rect[4] = {cornerX, cornerY, cornerX + cell, cornerY + cell};
    Font_AddDirtyRect(font, rect);
  }
  FontCache_Link(font, record);
  (void)ReadDot;
  return 0;
}

}  // namespace DaDor
