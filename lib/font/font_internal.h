// Shared inside the font module: cache linking, the font system's state and
// the software drawing helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/font/font.h"
#include "lib/soft/soft_state.h"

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

// A glyph's edge ring (the eight kFontEdgeRing copies in the edge colour)
// and its body drawn over it, folded dot by dot over the glyph's box grown
// by the ring (glyph_edge.cpp): the dots nine alpha blits of the glyph's
// 32-bit alpha images give (blend mode 0, trans flag on, bright off), in
// one pass. Built from an anti-aliased cell (levels 0..15 in the low four
// bits, alpha = level x 17) and the two images' opaque dots (colour, alpha
// 255 in the top byte).
class FontEdgeStamp {
 public:
  static constexpr int kRing = 2;  // how far the ring reaches past the glyph
  void Build(const uint8_t* cell, ptrdiff_t pitch, int width, int height, uint32_t edgeDot, uint32_t bodyDot);
  // The glyph's top-left dot at (x, y) of a 32-bit image, inside `area`.
  void Draw(MEMIMG* dst, int x, int y, const MemImgRect& area) const;

 private:
  template <bool CLIP>
  void DrawDots(MEMIMG* dst, int ox, int oy, const MemImgRect& clip) const;
  // Dots whose result does not depend on the destination (the body or an
  // edge copy covers them fully): row runs of their final values.
  struct Run {
    uint16_t y, x, length;
    uint32_t first;  // index of the run's first value
  };
  std::vector<Run> runs_;
  std::vector<uint32_t> values_;
  // The other dots, by their number of partial edge coverages (0..8), in
  // `ops_` from `opsStart_[n]` on: first blocks of four dots (their four
  // places, then per mix, the edge's partial coverages in ring order and
  // then the body's (0: none), the four dots' alphas each four times over),
  // then the group's last dots one by one from `tailStart_[n]` on (place,
  // alphas).
  std::vector<uint8_t> ops_;
  uint32_t opsStart_[10] = {};
  uint32_t tailStart_[9] = {};
  uint32_t edgeDot_ = 0, bodyDot_ = 0;
  uint64_t edgeLanes_ = 0, bodyLanes_ = 0;  // the two colours a channel to 16 bits
  int width_ = 0, height_ = 0;
};

// Frees the software paths' two work images (the font system's end).
void FontDraw_ReleaseWorkImages();
// The layered drawing's glyph images: one cell's forgotten (its glyph is
// being replaced), or all of a font's freed (its cache is reset or the font
// deleted).
void FontDraw_ForgetGlyphStamps(FONT_HANDLE* font, const GlyphCacheEntry* cell);
void FontDraw_ReleaseGlyphStamps(FONT_HANDLE* font);

}  // namespace DaDor
