// Shared inside the font module: cache linking, the font system's state and
// the software drawing helpers.
#pragma once
#include <cstdint>

#include "lib/font/font.h"

namespace DaDor {

// Cache records: forget a cell's old glyph / link a freshly written one.
void FontCache_Unlink(FONT_HANDLE* font, GlyphCacheEntry* record);
void FontCache_Link(FONT_HANDLE* font, GlyphCacheEntry* record);

// The logging helper of the module (UTF-16 text).
void Font_Log(const char16_t* text);

}  // namespace DaDor

#include <string>

namespace DaDor {

// Narrow text in a code page as UTF-16 in the library's wide code.
std::u16string Font_ToWide(const char* text, int codePage);

// The built-in fallback: an FNTF image with 8 x 16 metrics and the 128 x 128
// glyph sheet (a BMP image, magenta where transparent) of codes 0 to 127.
const uint8_t* FontFallback_FntfImage(int* size);
const uint8_t* FontFallback_SheetImage(int* size);

// The texture cache (hardware rendering). Setup: 0 done, 1 the texture
// cannot be made (the caller goes on with the software cache), -1 failure.
int FontTexture_Setup(const FontCreateSettings* settings, FONT_HANDLE* font, int worker);
int FontTexture_Create(FONT_HANDLE* font, int worker);
int FontTexture_Upload(FONT_HANDLE* font);
struct FontDevicePen {
  int x, y;              // base position (after the extra-height shift)
  double along, across;  // pen
  double xScale, yScale;
  int vertical;
  float offset;                     // -0.5 or 0
  uint32_t textColour, edgeColour;  // 0xRRGGBB draw colours
};
void FontTexture_DrawGlyph(const FONT_HANDLE* font, const GlyphCacheEntry* g, const FontDevicePen& pen);

// Frees the software paths' two work images (the font system's end).
void FontDraw_ReleaseWorkImages();

}  // namespace DaDor
