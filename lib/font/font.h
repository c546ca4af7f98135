// Fonts: font handles (type 8 "Font", at most 40), the default font and its
// built-in 8 x 16 fallback, the glyph cache of every font, font data files
// ("FNTF"), glyph rasterising through the platform font interface, and the
// drawing and measuring of strings.
//
// Font handle -2 means the default font wherever a handle is taken; setters
// take the value first and the handle second. Results are 0 / -1 (handles -1)
// unless said otherwise.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "lib/base/handle.h"
#include "lib/image/base_image.h"

namespace platform {
class Font;
}

namespace DaDor {

struct MEMIMG;

constexpr int kFontMaxHandles = 40;
constexpr int kFontMaxCells = 2024;
constexpr int kFontExtMax = 1024;
constexpr int kFontImageGlyphMax = 256;
constexpr int kFontDefaultHandle = -2;

// Font types: bit 0x01 edge, 0x02 anti-aliased, 0x10 / 0x20 oversampling.
enum FontType : uint32_t {
  kFontTypeNormal = 0,
  kFontTypeEdge = 1,
  kFontTypeAntialiasing = 2,
  kFontTypeAntialiasingEdge = 3,
  kFontTypeAntialiasing4x4 = 18,
  kFontTypeAntialiasing4x4Edge = 19,
  kFontTypeAntialiasing8x8 = 34,
  kFontTypeAntialiasing8x8Edge = 35,
};
inline int FontType_Scale(uint32_t type) { return (type & 0x20) ? 8 : (type & 0x10) ? 4 : 1; }
inline bool FontType_HasEdge(uint32_t type) { return (type & 1) != 0; }
inline bool FontType_IsAntialiased(uint32_t type) { return (type & 2) != 0; }

struct FontLookupEntry;

struct GlyphCacheEntry {
  uint32_t code;
  uint8_t valid;
  uint8_t imageFlag;
  int16_t xOffset, yOffset;
  int16_t advance;
  uint16_t width, height;
  uint32_t cellIndex;  // for an image glyph: its graph handle
  uint32_t column, row;
  FontLookupEntry* backPtr;
};

// A cached code's record, or null. (While a string is scanned for missing
// glyphs, the codes taken into its batch carry a marker record meanwhile.)
struct FontLookupEntry {
  GlyphCacheEntry* record;
};

// The 20-byte metrics block (also stored whole in FNTF files).
struct FontBaseInfo {
  uint16_t thickness;
  uint16_t size;
  uint16_t height;
  uint16_t extraHeight;
  uint8_t italic;
  uint8_t reserved0;
  uint16_t maxWidth;  // after cache set-up: the square cell size
  uint16_t charSetIndex;
  uint16_t codePage;  // 0xFFFF = none
  int16_t ascent;
  uint8_t reserved1[2];
};
static_assert(sizeof(FontBaseInfo) == 20);

// What the rasteriser keeps per font.
struct FontPlatformRecord {
  int32_t noOutline;
  platform::Font* font;  // owned
  uint8_t* glyphBuffer;
  int32_t glyphBufferSize;
  int32_t tmAscent;  // of the platform font as created (oversampled dots)
  int32_t tmHeight;
};

// The four creation settings (library-wide values: all 0).
struct FontCreateSettings {
  int32_t noTexture;
  int32_t texture16;
  int32_t glyphCount;  // 0 = sized automatically
  int32_t premultipliedAlpha;
};

struct FONT_HANDLE {
  HandleEntryHeader header;
  FontPlatformRecord* platformRef;
  int* deletedFlag;
  int32_t fontDataFlag;
  // FNTF data (one block).
  uint8_t* fntfBlock;
  int32_t fntfImageSize;
  uint8_t* fntfHeader;      // 24-byte header + unpacked info block
  uint8_t* fntfFirstGlyph;  // first 32-byte glyph record
  uint8_t* fntfGlyphData;   // start of the glyph images in the copy
  int32_t imageDepth;       // 0, 4 or 8
  uint8_t** fntfCodeTable;  // 65,536 record pointers
  uint8_t** fntfHighList;   // records above 0xFFFF
  uint8_t* fntfWork;        // one unpacked glyph
  int32_t fntfGlyphCount, fntfHighCount;
  uint32_t fntfWorkSize;
  uint32_t fntfGlyphDataSize;  // bytes from the glyph data to the end of the image
  // Glyph cache.
  GlyphCacheEntry cells[kFontMaxCells + 1];
  FontLookupEntry lookup[65536];
  int32_t extCount;
  GlyphCacheEntry* ext[kFontExtMax];
  int32_t nextCell;
  int32_t cellCount;
  uint8_t* softCache;
  int32_t softPitch;
  int32_t softBits;
  int32_t imageGlyphCount;
  GlyphCacheEntry imageGlyphs[kFontImageGlyphMax];
  char16_t faceName[128];
  FontBaseInfo base;
  int32_t codePageOverride;
  int32_t spacing;
  int32_t lineSpacingSet;
  int32_t lineSpacing;
  uint32_t fontType;
  uint32_t edgeSize;
  int32_t cacheWidth, cacheHeight, cellsPerColumn;
  uint8_t* workBuffer;
  int32_t workBufferSize;
  int32_t textureGraph, edgeGraph;
  int32_t textureNeedsCreate;
  BASEIMAGE cacheImage;
  int32_t textureBits, premultipliedAlpha;
  int32_t textureWidth, textureHeight;
  float textureRcpWidth, textureRcpHeight;
  int32_t dirty;
  int32_t dirtyRect[4];
  int32_t textureCache;
  FontPlatformRecord platform;
  // The layered drawing's glyph images by cell and colour (font_draw.cpp);
  // a cell's go when the cell is written again.
  struct FontGlyphStamps* glyphStamps;
};

// --- Handles (font.cpp) ---
int Font_CreateFromFaceName(const char* faceName, int size, int thickness, int fontType, int charSet, int edgeSize,
                            int italic, int handle);
int Font_CreateOrQueue(const FontCreateSettings* settings, const char16_t* faceName, int size, int thickness,
                       int fontType, int charSet, int edgeSize, int italic, int handle, int async);
int Font_CreateHandle(const FontCreateSettings* settings, int handle, const char16_t* faceName, int size, int thickness,
                      int fontType, int charSet, int edgeSize, int italic, int worker);
int Font_DeleteHandle(int handle);
int Font_SetDeletedFlagPtr(int handle, int* flag);
int Font_IsValid(int handle);
FONT_HANDLE* Font_GetEntry(int handle);
int Font_GetDefaultHandle();
int Font_GetSize(int handle);
int Font_GetSpacing(int handle);
int Font_GetCreateParams(char16_t* faceNameOut, int* sizeOut, int* thicknessOut, int handle, int* fontTypeOut,
                         int* charSetOut, int* edgeSizeOut, int* italicOut);
int Font_GetCodePage(int handle);
int Font_SetSpacing(int spacing, int handle);
int Font_SetLineSpacing(int lineSpacing, int handle);
int Font_SetCodePage(int codePage, int handle);
int Font_AddImageGlyphWide(int handle, const char16_t* text, int graph, int x, int y, int advance);
// The same with the text in the font's code page (Font_GetCodePage): its
// first character gets the graph as its glyph. 0 / -1.
int Font_AddImageGlyph(int handle, const char* text, int graph, int x, int y, int advance);
// Installed faces named faceName (null = all) in the character set, stored
// 128 bytes each into buffer (null: only counted); maxCount 0 = no limit.
// Skipped and not counted: the vertical-writing variants the system lists
// under a name starting with '@' (the horizontal face of the same name
// stands for them). A name longer than 63 UTF-16 units is stored cut to 63
// (a surrogate pair is never split) and still counted. The count stops at
// maxCount.
int Font_EnumFaceNames(char16_t* buffer, int maxCount, const char16_t* faceName, int charSet);
void Font_InitCreateParams(FontCreateSettings* settings);
int Font_SetDefaultParams(const char16_t* faceName, int size, int thickness, int fontType, int charSet, int edgeSize,
                          int italic);
int Font_SetDefaultSize(int size);
int Font_SetDefaultSpacing(int spacing);
int Font_InitDefault();
int Font_Initialize();
int Font_Terminate();
int Font_ResetAll(int ending);
int Font_RestoreAll();
// Registers a font file for this process (the game's own font, later used
// by face name). Path in the library's current character code.
int Font_AddPrivateFontFile(const char* path);
// Takes back a file registered above. 0 / -1.
int Font_RemovePrivateFontFile(const char* path);
// Hands the graphics layer the font system's start, end, restore after
// device loss and the default font's keeping across a screen-mode change.
// The library start-up calls it once before the graphics layer starts.
void Font_RegisterGraphicsHooks();
// 1 while the default font is the built-in 8 x 16 fallback.
int Font_IsFallbackInUse();
// The full-width space code (U+3000 in the wide code).
uint32_t Font_FullWidthSpace();

// --- Glyph cache (glyph_cache.cpp) ---
int Font_SetupCache(const FontCreateSettings* settings, FONT_HANDLE* font, int worker);
int Font_ResetCache(FONT_HANDLE* font);
// Texture-cache geometry for a cell size on a screen: cache width and height
// (powers of two from 8, at most maxTexture each), number of cells (at most
// 2,024) and cells per column. glyphCount 0 = as many as about 85 % of the
// screen area allows.
void Font_ComputeTextureCacheSize(int cell, int screenWidth, int screenHeight, int maxTexture, int glyphCount,
                                  int* width, int* height, int* cells, int* cellsPerColumn);
// Software-cache number of cells for a cell size.
int Font_ComputeSoftCacheCells(int cell, int glyphCount);
// The square cell size for a font's metrics and type.
int Font_ComputeCellSize(int maxWidth, int height, uint32_t fontType, int edgeSize);
GlyphCacheEntry* Font_GetGlyph(FONT_HANDLE* font, uint32_t code);
GlyphCacheEntry* Font_CacheGlyphs(int count, const uint32_t* codes, FONT_HANDLE* font, int update);
int Font_PrepareCodes(FONT_HANDLE* font, const char16_t* text, int length, uint32_t* codesOut, int* charCountOut);
uint32_t Font_GetWideChar(const char16_t* text, int codePage, int* bytes);
int Font_AddDirtyRect(FONT_HANDLE* font, const int32_t rect[4]);
int Font_FlushDirtyRect(FONT_HANDLE* font);

// --- Rasterising (glyph_raster.cpp) ---
int Font_CreatePlatformFont(FONT_HANDLE* font, int checkFace);
int Font_DeletePlatformFontObject(FONT_HANDLE* font);
int Font_ReleasePlatformData(FONT_HANDLE* font);
int Font_BeginRaster(FONT_HANDLE* font);
int Font_RasterGlyph(FONT_HANDLE* font, GlyphCacheEntry* record, uint32_t code, int update);
// Glyph kinds: 0 1-bit, 1 1-bit 4x4, 2 1-bit 8x8, 4 4-bit, 5 byte ink,
// 6 coverage 0..16, 7 coverage 0..64, 8 coverage 0..255.
int Font_WriteGlyphCell(FONT_HANDLE* font, GlyphCacheEntry* record, uint32_t code, int blank, int kind,
                        const uint8_t* data, int width, int height, int pitch, int xOrigin, int top, int advance,
                        int update);

// Conversion tables.
extern const std::array<uint8_t, 256> FontTable_BitCount;  // set bits of i
extern const std::array<uint8_t, 256> FontTable_Byte16;    // 16 i / 255
extern const std::array<uint8_t, 256> FontTable_Byte64;    // 64 i / 255
extern const std::array<uint8_t, 16> FontTable_Level16;    // 0, then i + 1
extern const std::array<uint8_t, 16> FontTable_Level64;    // 64 i / 15
extern const std::array<uint8_t, 65> GlyphAlpha64;         // 255 v / 64
// Whether edge size n puts edge on the dot (dx, dy) from an ink dot
// (texture: 8 neighbours for n = 1; software: 4).
bool Font_EdgeMaskHit(int n, int dx, int dy, bool textureCache);
// Software-cache level (0..15) of a coverage of 0..16: 0 only for no ink,
// 15 only for full ink.
inline int Font_CoverageLevel16(int v) { return v <= 0 ? 0 : (v >= 16 ? 15 : (v * 15 + 8) / 16); }

// --- Font data files (fntf.cpp) ---
int Font_LoadFontDataByName(const char* fileName, int edgeSize);
int Font_CreateFromFontDataFile(const FontCreateSettings* settings, const char16_t* fileName, int edgeSize, int async);
int Font_LoadFontDataFile(const FontCreateSettings* settings, int handle, const char16_t* fileName, int edgeSize,
                          int worker);
int Font_CreateFromFontDataImage(const FontCreateSettings* settings, const void* image, int imageSize, int edgeSize,
                                 int handle, int async);
int Font_LoadFontDataImage(const FontCreateSettings* settings, int handle, const void* image, int imageSize,
                           int edgeSize, int worker);

// --- Drawing and measuring (font_draw.cpp) ---
int Font_DrawString(int x, int y, const char* text, uint32_t colour, int handle, uint32_t edgeColour, int vertical);
int Font_DrawStringWide(int x, int y, const char16_t* text, uint32_t colour, int handle, uint32_t edgeColour,
                        int vertical);
int Font_DrawStringScaled(int x, int y, double xScale, double yScale, const char* text, uint32_t colour, int handle,
                          uint32_t edgeColour, int vertical);
int Font_DrawStringScaledWide(int x, int y, double xScale, double yScale, const char16_t* text, uint32_t colour,
                              int handle, uint32_t edgeColour, int vertical);
// A message text's character in layers, each drawn as Font_DrawStringScaled
// draws the string (with no edge colour), one after the other: the shadow
// `shadowOffset` dots right and down, the edge as eight copies at the
// kFontEdgeRing offsets, then the body. A single upright character of a
// software anti-aliased font at scale 1 is blitted for each layer from an
// image of its glyph in the layer's colour, made once per glyph and colour
// and kept with the glyph cache: the work image's dots, without a string
// layout, conversion and work image per layer. With blend mode 0 on a 32-bit
// screen, the edge ring and the body of a sixteen-level font are one pass
// over the glyph's box from a record of the two folded dot by dot, made once
// per glyph and colour pair and kept with the glyph cache too. Anything else
// draws the layers as separate string draws.
struct FontLayeredText {
  uint32_t colour = 0xFFFFFF;
  bool edge = false;
  uint32_t edgeColour = 0;
  bool shadow = false;
  int shadowOffset = 1;
  uint32_t shadowColour = 0;
};
inline constexpr int kFontEdgeRing[8][2] = {{-2, 0}, {2, 0}, {0, 2}, {0, -2}, {-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
int Font_DrawStringLayered(int x, int y, double xScale, double yScale, const char* text, int handle, int vertical,
                           const FontLayeredText& layers);
int Font_DrawStringDefaultFont(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour);
int Text_DrawFormatDefaultFont(int x, int y, uint32_t colour, const char* format, ...);
int Font_GetStringWidth(const char* text, int count, int handle, int vertical);
int Font_GetStringWidthWide(const char16_t* text, int count, int handle, int vertical);
// Layout: mode 0 measures, 1 draws. destination null = the device (texture
// caches); software caches draw into `destination`. Returns the longest line.
int Font_LayoutAndDraw(int mode, int x, int y, double xScale, double yScale, const char16_t* text, uint32_t colour,
                       MEMIMG* destination, const int32_t clip[4], FONT_HANDLE* font, uint32_t edgeColour, int length,
                       int vertical, int sizeOut[2]);
// Measured size {width, height} of a whole string (all lines).
int Font_GetStringSizeWide(const char16_t* text, int count, int handle, int vertical, int* width, int* height);
// The software image strings are drawn into until the draw-state front end
// provides the draw target (null = the graphics layer's main screen).
void Font_SetSoftDrawTarget(MEMIMG* target);
MEMIMG* Font_GetSoftDrawTarget();
// The rectangle the subtract emulation inverts around a string: the whole
// measured string (every line), clamped into the draw area; false when empty.
bool Font_SubtractEmulationRect(FONT_HANDLE* font, int x, int y, const char16_t* text, int vertical,
                                const int32_t drawArea[4], int32_t out[4]);
// The same for a string drawn scaled: (x, y) to the draw area's right and
// trunc(size x yScale) + 3 down (vertical: that wide, to the draw area's
// bottom), widened to every dot the scaled layout draws (each line, the
// extra-height shift); not clamped. False when it starts at or beyond the
// draw area's right (nothing to draw).
bool Font_SubtractEmulationRectScaled(FONT_HANDLE* font, int x, int y, double xScale, double yScale,
                                      const char16_t* text, int vertical, const int32_t drawArea[4], int32_t out[4]);

}  // namespace DaDor
