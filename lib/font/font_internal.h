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

// Little-endian fields of the font files.
inline uint16_t Font_ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Font_ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// a / b rounded toward minus infinity (b > 0).
inline int Font_FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace DaDor

#include <functional>
#include <string>

#include "lib/base/async_load.h"

namespace DaDor {

// How every font maker makes its handle: waits while the window is inactive,
// takes the default settings where `settings` is null and adds the handle
// (`handle`, or a free one with -1). Without `async` it runs `load` at once
// and deletes the handle when that fails; with it, `queue` hands the work to
// a job (Font_QueueCreateJob). The handle, or -1.
using FontMakeStep = std::function<int(const FontCreateSettings* settings, int handle)>;
int Font_MakeHandle(const FontCreateSettings* settings, int handle, int async, const FontMakeStep& load,
                    const FontMakeStep& queue);

// Queues a job for the loading handle h: `pack` measures it (called with
// null) and then fills it; `process` runs it. h, or -1 with the handle
// deleted (Font_DropQueued) when it cannot be queued.
using FontJobPack = std::function<bool(void* buffer, int* at)>;
int Font_QueueCreateJob(int h, ASyncProcessFunction process, const FontJobPack& pack);
// Deletes a loading handle whose job was never queued; -1.
int Font_DropQueued(int h);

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
// The layered drawing's glyph images: one cell's forgotten (its glyph is
// being replaced), or all of a font's freed (its cache is reset or the font
// deleted).
void FontDraw_ForgetGlyphStamps(FONT_HANDLE* font, const GlyphCacheEntry* cell);
void FontDraw_ReleaseGlyphStamps(FONT_HANDLE* font);

}  // namespace DaDor
