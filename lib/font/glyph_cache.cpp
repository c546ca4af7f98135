// The glyph cache of a font: square cells in a software buffer (or, with a
// device, a texture mirrored by a base image), a 65,536-entry lookup for
// codes below 0x10000, a list for the codes above, batch insertion and
// first-in first-out replacement.
#include <algorithm>
#include <cstring>

#include "lib/base/archive_codec.h"
#include "lib/base/base.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/font/font.h"
#include "lib/font/font_internal.h"
#include "lib/graphics/device.h"
#include "lib/graphics/graph.h"

namespace DaDor {
namespace {

// Only its address matters. Font_PrepareCodes puts it in the lookup and takes it out before any
// glyph is made, and Font_GetGlyph and FontCache_Link compare against it so that it is never taken
// for a real cell.
GlyphCacheEntry g_batchMark;  // lookup marker of a code taken into the current batch

constexpr int kSharedListUnits = 1024;
// Scratch lists shared by all fonts: the next Font_PrepareCodes call overwrites them, so nothing
// may keep a pointer into them.
uint32_t g_listAll[kSharedListUnits];
uint32_t g_listNew[kSharedListUnits];
uint32_t g_listSpare[kSharedListUnits];

bool ImageGlyphOf(FONT_HANDLE* font, uint32_t code) {
  for (int i = 0; i < font->imageGlyphCount; ++i)
    if (font->imageGlyphs[i].code == code) return true;
  return false;
}

// Codes below 0x10000 index a table directly. Higher ones are searched one by one, each record
// starting with its own code.
const uint8_t* FindFntfRecord(FONT_HANDLE* font, uint32_t code) {
  if (code < 0x10000) return font->fntfCodeTable ? font->fntfCodeTable[code] : nullptr;
  for (int i = 0; i < font->fntfHighCount; ++i)
    if (Font_ReadLe32(font->fntfHighList[i]) == code) return font->fntfHighList[i];
  return nullptr;
}

// Writes one FNTF glyph into `cell`; -1 when the code has no glyph.
int WriteFntfGlyph(FONT_HANDLE* font, GlyphCacheEntry* cell, uint32_t code, int update) {
  const uint8_t* rec = FindFntfRecord(font, code);
  if (!rec) return -1;
  // Record layout in bytes: code at 0, packed flag at 4, x and y offsets at 6 and 8, advance at
  // 10, width and height at 12 and 14, data offset at 16, pitch at 20. Offsets and advance are
  // signed, so 0xFFFE reads as -2.
  const uint8_t packed = rec[4];
  const int16_t xOff = static_cast<int16_t>(Font_ReadLe16(rec + 6));
  const int16_t yOff = static_cast<int16_t>(Font_ReadLe16(rec + 8));
  const int16_t adv = static_cast<int16_t>(Font_ReadLe16(rec + 10));
  const int w = Font_ReadLe16(rec + 12), h = Font_ReadLe16(rec + 14);
  const uint32_t offset = Font_ReadLe32(rec + 16), pitch = Font_ReadLe32(rec + 20);
  const uint8_t* dots = nullptr;
  // A glyph without dots, such as a space, skips the data checks and keeps `dots` null.
  if (w > 0 && h > 0) {
    if (offset > font->fntfGlyphDataSize) return -1;
    const uint8_t* src = font->fntfGlyphData + offset;
    size_t avail = font->fntfGlyphDataSize - offset;
    if (packed) {
      long long n = Archive_DecompressChecked(src, avail, font->fntfWork, font->fntfWorkSize);
      // A failed unpacking with a negative result is caught here too, as is one that gives fewer
      // than `h` rows.
      if (n < static_cast<long long>(pitch) * h) return -1;
      dots = font->fntfWork;
    } else {
      // Multiplied in 64 bits: a pitch of 0x20000 with 0x8000 rows would wrap to 0 in 32 bits and
      // pass.
      if (static_cast<unsigned long long>(pitch) * h > avail) return -1;
      dots = src;
    }
  }
  int kind = font->imageDepth == 4 ? 4 : font->imageDepth == 8 ? 8 : 0;
  // Still written as a cell, with only its advance, so that the text keeps its spacing.
  if (!dots) return Font_WriteGlyphCell(font, cell, code, 1, kind, nullptr, 0, 0, 0, 0, 0, adv, update);
  return Font_WriteGlyphCell(font, cell, code, 0, kind, dots, w, h, static_cast<int>(pitch), xOff, yOff, adv, update);
}

}  // namespace

// A valid record is reachable in one of two ways: through the lookup entry its backPtr names, or,
// with backPtr null, through the ext list. A record that is not valid is left alone, so unlinking
// twice does no harm.
void FontCache_Unlink(FONT_HANDLE* font, GlyphCacheEntry* record) {
  if (!record->valid) return;
  if (record->backPtr) {
    record->backPtr->record = nullptr;
    record->backPtr = nullptr;
  } else {
    // Closing the gap keeps the list in order of insertion, which FontCache_Link relies on to find
    // the oldest entry.
    for (int i = 0; i < font->extCount; ++i)
      if (font->ext[i] == record) {
        // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
        std::memmove(&font->ext[i], &font->ext[i + 1], sizeof(font->ext[0]) * (font->extCount - i - 1));
        --font->extCount;
        break;
      }
  }
  record->valid = 0;
}

// Expects the record's code to be set and the record to be unlinked: a high code is appended
// without looking for a duplicate.
void FontCache_Link(FONT_HANDLE* font, GlyphCacheEntry* record) {
  if (record->code <= 0xFFFF) {
    FontLookupEntry* e = &font->lookup[record->code];
    if (e->record && e->record != record && e->record != &g_batchMark) {
      // Another cell held the same code (a replaced image glyph, say).
      e->record->backPtr = nullptr;
      // The displaced cell must lose its validity as well, or unlinking it later would act on a
      // link it no longer owns.
      e->record->valid = 0;
    }
    e->record = record;
    record->backPtr = e;
  } else {
    if (font->extCount >= kFontExtMax) {
      // A full list gives up its oldest entry. That cell stays in the array but is no longer
      // valid, so its later reuse finds nothing to unlink.
      for (int i = 0; i < font->extCount; ++i)
        if (font->ext[i] != record) {
          font->ext[i]->valid = 0;
          // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
          std::memmove(&font->ext[i], &font->ext[i + 1], sizeof(font->ext[0]) * (font->extCount - i - 1));
          --font->extCount;
          break;
        }
    }
    font->ext[font->extCount++] = record;
    record->backPtr = nullptr;
  }
  record->valid = 1;
}

// The edge grows the glyph on both sides, then width is rounded up to 8 and height to 2, and the
// larger becomes the side of the square. For 24 x 25 with edge 2: 28 x 29, then 32 x 30, so 32.
int Font_ComputeCellSize(int maxWidth, int height, uint32_t fontType, int edgeSize) {
  if (FontType_HasEdge(fontType)) {
    maxWidth += 2 * edgeSize;
    height += 2 * edgeSize;
  }
  maxWidth = (maxWidth + 7) / 8 * 8;
  height = (height + 1) / 2 * 2;
  return maxWidth < height ? height : maxWidth;
}

// Starts at 8 x 8 and doubles width and height in turn until enough cells fit. With a glyph count
// that count decides. With 0 the texture grows to 85% of the screen's area and at least 10 cells:
// 640 x 480 gives a limit of 261120, first reached by 512 x 512, which holds 256 cells of 32.
void Font_ComputeTextureCacheSize(int cell, int screenWidth, int screenHeight, int maxTexture, int glyphCount,
                                  int* width, int* height, int* cells, int* cellsPerColumn) {
  long long limit = static_cast<long long>(screenWidth) * screenHeight * 85 / 100;
  int w = 8, h = 8;
  if (cell <= 0) cell = 1;
  int n = (8 / cell) * (8 / cell);
  while (n < kFontMaxCells) {
    if (glyphCount > 0 && n >= glyphCount) break;
    if (glyphCount == 0 && static_cast<long long>(w) * h >= limit && n >= 10) break;
    // Reaching the device limit ends the growth even with too few cells, possibly none, which
    // FontTexture_Setup checks for.
    if (w >= maxTexture && h >= maxTexture) break;
    if (w > h) {
      h *= 2;
    } else {
      w *= 2;
    }
    n = (w / cell) * (h / cell);
  }
  if (n >= kFontMaxCells) n = kFontMaxCells;
  *width = w;
  *height = h;
  *cells = n;
  *cellsPerColumn = h / cell;
}

// Without a requested count the cells share 0x50000 dots, with at least 20 cells: a cell of 32
// gives 320, while one of 200 would give 8 and gets 20. A requested count is not raised to 20.
int Font_ComputeSoftCacheCells(int cell, int glyphCount) {
  int n = glyphCount;
  if (n <= 0) {
    n = cell > 0 ? 0x50000 / (cell * cell) : kFontMaxCells;
    if (n < 20) n = 20;
  }
  return std::min(n, kFontMaxCells);
}

// On entry base.maxWidth is the glyph width, and on return it is the cell size. Running this again
// on the same metrics would add the edge a second time, so they have to be set anew first.
int Font_SetupCache(const FontCreateSettings* settings, FONT_HANDLE* font, int worker) {
  FontCreateSettings defaults{};
  if (!settings) settings = &defaults;
  if (font->base.maxWidth == 0 || font->base.height == 0) {
    // Zero metrics would make a cell of nothing.
    Font_Log(u"フォントのキャッシュ用メモリの確保に失敗しました in Font_SetupCache");
    return -1;
  }
  const int edge = static_cast<int>(font->edgeSize);
  int cell = Font_ComputeCellSize(font->base.maxWidth, font->base.height, font->fontType, edge);
  // The size has to fit the 16-bit maxWidth it is stored in.
  if (cell > 0xFFFF) return -1;
  font->base.maxWidth = static_cast<uint16_t>(cell);
  font->textureCache = 0;
  font->textureBits = 16;
  font->premultipliedAlpha = settings->premultipliedAlpha;
  font->dirty = 0;
  std::memset(font->dirtyRect, 0, sizeof font->dirtyRect);
  bool texture = false;
  if (Graphics_IsHardware() && !settings->noTexture) {
    int r = FontTexture_Setup(settings, font, worker);
    if (r < 0) return -1;
    // A result of 1 leaves `texture` false, so the software cache below is set up instead.
    texture = r == 0;
  }
  if (!texture) {
    // The software cache: one column of cells. Each cell is cleared when a
    // glyph is put in it and no cell is read before that, so the column is
    // not cleared here: its pages cost no memory until glyphs reach them
    // (a font of a few words keeps a few pages of its 320 KB).
    font->textureCache = 0;
    font->textureBits = 16;
    const int bits = font->fontType == 0 ? 1 : 8;
    const int n = Font_ComputeSoftCacheCells(cell, settings->glyphCount);
    font->softBits = bits;
    font->cellCount = n;
    font->cacheWidth = cell;
    font->cacheHeight = cell * n;
    font->cellsPerColumn = n;
    // Rows are rounded up to whole bytes: a cell of 30 takes 4 bytes at 1 bit a dot and 30 at 8
    // bits.
    font->softPitch = (cell * bits + 7) / 8;
    Memory_Free(font->softCache);
    font->softCache = static_cast<uint8_t*>(
        Memory_Alloc(static_cast<size_t>(font->cacheHeight) * font->softPitch, "DdFont", __LINE__));
    if (!font->softCache) {
      Font_Log(u"フォントのキャッシュ用メモリの確保に失敗しました in Font_SetupCache");
      return -1;
    }
  }
  Memory_Free(font->workBuffer);
  font->workBufferSize = (cell + 4) * (cell + 4);
  font->workBuffer = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(font->workBufferSize), "DdFont", __LINE__));
  if (!font->workBuffer) {
    font->workBufferSize = 0;
    Font_Log(u"フォントの作業用バッファの作成に失敗しました\n");
    return -1;
  }
  // Comes last because it numbers the cells by the cellCount and cellsPerColumn chosen above.
  Font_ResetCache(font);
  return 0;
}

int Font_ResetCache(FONT_HANDLE* font) {
  // Every code in the lookup is there through a cell or an image glyph that
  // points back at its entry: clearing those clears the table. (An image
  // glyph copied from another font may point into that font's table.)
  auto clear = [font](const GlyphCacheEntry& e) {
    if (e.backPtr >= font->lookup && e.backPtr < font->lookup + 65536) e.backPtr->record = nullptr;
  };
  // Must run before the records are zeroed, since their back pointers are the only guide to the
  // entries in use.
  for (const GlyphCacheEntry& e : font->cells) clear(e);
  for (int i = 0; i < font->imageGlyphCount; ++i) clear(font->imageGlyphs[i]);
  FontDraw_ReleaseGlyphStamps(font);
  std::memset(font->cells, 0, sizeof font->cells);
  std::memset(font->ext, 0, sizeof font->ext);
  font->extCount = 0;
  // At least 1, so the division below cannot be by zero.
  const int perColumn = font->cellsPerColumn > 0 ? font->cellsPerColumn : 1;
  for (int i = 0; i < font->cellCount; ++i) {
    font->cells[i].cellIndex = static_cast<uint32_t>(i);
    // Cells are numbered down each column: with 16 in a column, cell 35 is column 2, row 3.
    font->cells[i].column = static_cast<uint32_t>(i / perColumn);
    font->cells[i].row = static_cast<uint32_t>(i % perColumn);
  }
  // Marks the end of the cells, so the array needs room for one record more than cellCount.
  font->cells[font->cellCount].cellIndex = 0xFFFFFFFFu;
  font->nextCell = 0;
  return 0;
}

// Image glyphs come first and so override a cached glyph of the same code. A miss makes the glyph
// at once. The result may point into the cell array, where a later insertion can replace it, so it
// should not be kept across further caching.
GlyphCacheEntry* Font_GetGlyph(FONT_HANDLE* font, uint32_t code) {
  for (int i = 0; i < font->imageGlyphCount; ++i)
    if (font->imageGlyphs[i].code == code) return &font->imageGlyphs[i];
  if (code > 0xFFFF) {
    for (int i = 0; i < font->extCount; ++i)
      if (font->ext[i]->code == code) return font->ext[i];
  } else if (font->lookup[code].record && font->lookup[code].record != &g_batchMark) {
    return font->lookup[code].record;
  }
  return Font_CacheGlyphs(1, &code, font, 1);
}

// Writes the codes into successive cells, replacing the oldest once the ring is full. It does not
// look for codes already cached, which is left to its callers. The result belongs to the last code
// alone: its cell, or null when that one failed.
GlyphCacheEntry* Font_CacheGlyphs(int count, const uint32_t* codes, FONT_HANDLE* font, int update) {
  if (font->cellCount <= 0) return nullptr;
  if (font->textureCache && !GraphicsDevice_IsReady()) return nullptr;
  const bool platformFont = !font->fontDataFlag;
  if (platformFont && Font_BeginRaster(font) != 0) return nullptr;
  GlyphCacheEntry* last = nullptr;
  for (int k = 0; k < count; ++k) {
    GlyphCacheEntry* cell = &font->cells[font->nextCell];
    int r =
        platformFont ? Font_RasterGlyph(font, cell, codes[k], update) : WriteFntfGlyph(font, cell, codes[k], update);
    // nextCell stays put on failure, so the next code tries the same cell.
    if (r != 0) {
      last = nullptr;
      continue;
    }
    // Wraps at the end: with 320 cells, 319 is followed by 0.
    font->nextCell = (font->nextCell + 1) % font->cellCount;
    last = cell;
  }
  // One flush for the whole batch, so a texture gets a single upload covering all changed cells.
  Font_FlushDirtyRect(font);
  return last;
}

// Reads one character and reports its size in bytes, 2 or 4. Code pages other than 1200 have the
// bytes of each unit swapped. After a high surrogate the next unit is read too, so the text needs
// at least a terminator there.
uint32_t Font_GetWideChar(const char16_t* text, int codePage, int* bytes) {
  auto unit = [&](int i) -> uint32_t {
    uint16_t u = static_cast<uint16_t>(text[i]);
    return codePage == 1200 ? u : static_cast<uint32_t>((u >> 8) | ((u & 0xFF) << 8));
  };
  uint32_t first = unit(0);
  if (first >= 0xD800 && first <= 0xDBFF) {
    uint32_t second = unit(1);
    if (second == 0) {  // a lone high surrogate at the end: take it alone
      *bytes = 2;
      return first;
    }
    *bytes = 4;
    // Each half gives ten bits: 0xD83D and 0xDE00 give 0xF400 | 0x200, and adding 0x10000 makes
    // 0x1F600.
    return (((first & 0x3FF) << 10) | (second & 0x3FF)) + 0x10000;
  }
  *bytes = 2;
  return first;
}

// Splits text into codes and caches the missing ones in one batch. `length` counts UTF-16 units,
// and a negative one means up to the terminator. codesOut, if given, needs room for `length`
// codes.
int Font_PrepareCodes(FONT_HANDLE* font, const char16_t* text, int length, uint32_t* codesOut, int* charCountOut) {
  if (length < 0) {
    length = 0;
    while (text[length]) ++length;
  }
  uint32_t* all = g_listAll;
  uint32_t* fresh = g_listNew;
  uint32_t* heap = nullptr;
  if (length > kSharedListUnits) {
    // Eight bytes a unit hold both lists, one after the other.
    heap = static_cast<uint32_t*>(Memory_Alloc(static_cast<size_t>(length) * 8, "DdFont", __LINE__));
    if (!heap) return -1;
    all = heap;
    fresh = heap + length;
  }
  (void)g_listSpare;
  const int wide = Base_GetWideCharCode();
  uint32_t* out = codesOut ? codesOut : all;
  int count = 0, newCount = 0;
  int pos = 0;
  while (pos < length) {
    int bytes = 2;
    uint32_t code = Font_GetWideChar(text + pos, wide, &bytes);
    int units = bytes / 2;
    if (pos + units > length) units = length - pos;  // a pair cut by the count: its first unit only
    if (units == 1 && bytes == 4) code = static_cast<uint16_t>(text[pos]);
    pos += units;
    out[count++] = code;
    // A batch larger than the cache would overwrite its own glyphs, so collecting stops at
    // cellCount while the codes are still written out. Font_GetGlyph makes whatever is left when
    // it is asked for.
    if (newCount >= font->cellCount || ImageGlyphOf(font, code)) continue;
    if (code <= 0xFFFF) {
      // An empty entry means neither cached nor already collected, so a letter repeated in the
      // text enters the batch once.
      if (!font->lookup[code].record) {
        font->lookup[code].record = &g_batchMark;  // marked for the rest of this scan
        fresh[newCount++] = code;
      }
    } else {
      // High codes have no lookup entry to mark, so both the batch and the ext list are searched.
      bool known = false;
      for (int i = 0; i < newCount && !known; ++i) known = fresh[i] == code;
      for (int i = 0; i < font->extCount && !known; ++i) known = font->ext[i]->code == code;
      if (!known) fresh[newCount++] = code;
    }
  }
  // Every marked code is also in `fresh`, so this pass removes all markers before glyphs are
  // linked.
  for (int i = 0; i < newCount; ++i)
    if (fresh[i] <= 0xFFFF && font->lookup[fresh[i]].record == &g_batchMark) font->lookup[fresh[i]].record = nullptr;
  if (newCount > 0) Font_CacheGlyphs(newCount, fresh, font, 1);
  if (charCountOut) *charCountOut = count;
  Memory_Free(heap);
  return 0;
}

int Font_AddDirtyRect(FONT_HANDLE* font, const int32_t rect[4]) {
  if (!font->dirty) {
    font->dirty = 1;
    // A flush clears only the flag, so the first rectangle has to replace the old one instead of
    // joining it.
    std::memcpy(font->dirtyRect, rect, sizeof font->dirtyRect);
  } else {
    // Grows to the box around both: (0, 0, 32, 32) and (32, 64, 64, 96) become (0, 0, 64, 96).
    font->dirtyRect[0] = std::min(font->dirtyRect[0], rect[0]);
    font->dirtyRect[1] = std::min(font->dirtyRect[1], rect[1]);
    font->dirtyRect[2] = std::max(font->dirtyRect[2], rect[2]);
    font->dirtyRect[3] = std::max(font->dirtyRect[3], rect[3]);
  }
  return 0;
}

int Font_FlushDirtyRect(FONT_HANDLE* font) {
  if (!font->dirty) return 0;
  font->dirty = 0;
  // The software cache is drawn from directly; a texture gets the changed
  // cells (and their edge images) uploaded.
  if (font->textureCache) FontTexture_Upload(font);
  return 0;
}

}  // namespace DaDor
