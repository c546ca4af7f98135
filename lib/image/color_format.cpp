/*
 * Builds colour format records, packs 8-bit components into colour codes and unpacks them again.
 * The setup calls store a position and width beside each mask, and encoding and decoding rely on
 * those stored fields, so a mask changed by hand needs its position and width changed with it.
 * Screen colours use the same arithmetic, with the format looked up on each call through the hook
 * table, whose address is the state the screen functions share. The half-float conversions at the
 * end stand apart and work purely on the bits of their argument.
 */
#include "lib/image/color_format.h"

#include <atomic>
#include <cstring>

namespace DaDor {
namespace {

// Measures the lowest unbroken run of ones: 0x7E0 gives position 5 and width 6. Bits above a gap
// are not counted, so a mask must be contiguous for the two numbers to describe it fully.
void MaskRun(uint32_t mask, uint8_t* position, uint8_t* width) {
  // Counting trailing zeros is undefined for 0. An absent component therefore leaves here with
  // width 0, which Narrow and Widen turn into the value 0.
  if (mask == 0) {
    *position = 0;
    *width = 0;
    return;
  }
  int p = __builtin_ctz(mask);
  uint32_t m = mask >> p;
  int w = 0;
  while (w < 32 - p && (m & 1u)) {
    ++w;
    m >>= 1;
  }
  *position = static_cast<uint8_t>(p);
  *width = static_cast<uint8_t>(w);
}

uint32_t DepthMask(int depth) {
  // Shifting a 32-bit value by 32 is undefined, so full depth needs its own case.
  if (depth >= 32) return 0xFFFFFFFFu;
  if (depth <= 0) return 0;
  return (1u << depth) - 1u;
}

// A component 0..255 narrowed (top bits kept) or widened to `width` bits.
uint32_t Narrow(int component, int width) {
  // Only the low byte counts: 256 wraps to 0 and is not clamped to 255.
  uint32_t c = static_cast<uint32_t>(component) & 0xFFu;
  if (width <= 0) return 0;
  if (width <= 8) return c >> (8 - width);
  // Wider than a byte: scale so that 255 stays full.
  uint64_t max = (width >= 32) ? 0xFFFFFFFFull : ((1ull << width) - 1);
  return static_cast<uint32_t>(c * max / 255u);
}

uint32_t PlaceAt(uint32_t value, int position) { return position >= 32 ? 0 : value << position; }

// Scales a field to 0..255, truncating: the 5-bit value 16 gives 16 * 255 / 31 = 131, and 31 gives
// exactly 255. Narrow takes 131 back to 16. The product is formed in 64 bits because a 32-bit
// field times 255 would overflow.
int Widen(uint32_t code, uint32_t mask, int position, int width) {
  if (width <= 0) return 0;
  uint64_t v = (code & mask) >> position;
  uint64_t max = (width >= 32) ? 0xFFFFFFFFull : ((1ull << width) - 1);
  return static_cast<int>(v * 255u / max);
}

std::atomic<const ScreenColorHooks*> g_hooks{nullptr};

const ColorFormat* DefaultScreenFormat(int colorType) {
  // The initialiser of a local static runs once even when several threads arrive together, so the
  // pair is complete before it is returned.
  static const ColorFormat* formats = [] {
    static ColorFormat f[2];
    ColorFormat_Setup(&f[0], 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0);
    ColorFormat_Setup(&f[1], 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
    return f;
  }();
  return &formats[colorType == 0 ? 0 : 1];
}

// Depths other than 16 count as 32. A missing hook and a hook that returns null both end in the
// built-in format, so the result can be dereferenced without a check.
const ColorFormat* SoftScreenFormat() {
  const ScreenColorHooks* h = g_hooks.load(std::memory_order_acquire);
  int depth = (h && h->screenColorDepth) ? h->screenColorDepth() : 32;
  int type = depth == 16 ? 0 : 1;
  const ColorFormat* f = nullptr;
  if (h && h->softColorFormat) f = h->softColorFormat(type, 0, 0);
  return f ? f : DefaultScreenFormat(type);
}

bool HardwareMode() {
  const ScreenColorHooks* h = g_hooks.load(std::memory_order_acquire);
  return h && h->hardwareFlag && h->hardwareFlag() != 0;
}

}  // namespace

// Fills one of two kinds of record, after clearing all of it, palette included. With a channel
// count and channel bits both non-zero, masks, widths and colour depth stay 0; 4 channels of 16
// bits give 8 bytes per dot. Otherwise the masks describe the dot, and bits of the depth that no
// mask covers become unusedMask: XRGB in 32 bits leaves 0xFF000000.
int ColorFormat_Setup(ColorFormat* format, int colorBitDepth, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                      uint32_t alphaMask, int channelCount, int channelBits, int floatFlag) {
  std::memset(format, 0, sizeof(*format));
  if (channelCount != 0 && channelBits != 0) {
    format->channelCount = static_cast<uint8_t>(channelCount);
    format->channelBits = static_cast<uint8_t>(channelBits);
    format->floatFlag = static_cast<uint8_t>(floatFlag);
    format->bytesPerDot = static_cast<uint8_t>(channelCount * channelBits / 8);
    return 0;
  }
  format->colorBitDepth = static_cast<uint8_t>(colorBitDepth);
  format->bytesPerDot = static_cast<uint8_t>(colorBitDepth / 8);
  format->redMask = redMask;
  format->greenMask = greenMask;
  format->blueMask = blueMask;
  format->alphaMask = alphaMask;
  format->unusedMask = DepthMask(colorBitDepth) & ~(redMask | greenMask | blueMask | alphaMask);
  MaskRun(redMask, &format->redPosition, &format->redWidth);
  MaskRun(greenMask, &format->greenPosition, &format->greenWidth);
  MaskRun(blueMask, &format->bluePosition, &format->blueWidth);
  MaskRun(alphaMask, &format->alphaPosition, &format->alphaWidth);
  MaskRun(format->unusedMask, &format->unusedPosition, &format->unusedWidth);
  return 0;
}

// 8-bit red, green and blue in `bytes` bytes; above them, in the top byte,
// alpha with `alpha`, an unused byte with `unusedTop`.
static void SetRgb8Fields(ColorFormat* f, int bytes, bool alpha, bool unusedTop) {
  f->formatCode = 0;
  f->channelCount = 0;
  f->channelBits = 0;
  f->floatFlag = 0;
  f->bytesPerDot = static_cast<uint8_t>(bytes);
  f->colorBitDepth = static_cast<uint8_t>(bytes * 8);
  f->redWidth = f->greenWidth = f->blueWidth = 8;
  f->redPosition = 16;
  f->greenPosition = 8;
  f->bluePosition = 0;
  f->redMask = 0xFF0000;
  f->greenMask = 0xFF00;
  f->blueMask = 0xFF;
  f->maxPaletteIndex = 0;
  f->alphaWidth = alpha ? 8 : 0;
  f->alphaPosition = alpha ? 24 : 0;
  f->alphaMask = alpha ? 0xFF000000u : 0;
  f->unusedMask = unusedTop ? 0xFF000000u : 0;
  if (unusedTop) {
    f->unusedPosition = 24;
    f->unusedWidth = 8;
  }
}

int ColorFormat_SetArgb8(ColorFormat* f) {
  SetRgb8Fields(f, 4, true, false);
  return 0;
}

int ColorFormat_SetXrgb8(ColorFormat* f) {
  SetRgb8Fields(f, 4, false, true);
  return 0;
}

int ColorFormat_SetRgb8(ColorFormat* f) {
  SetRgb8Fields(f, 3, false, false);
  return 0;
}

// The masks set by the shared helper lie above the single byte, which is how ColorFormat_IsPalette
// recognises the format. The helper zeroes maxPaletteIndex, so the 255 has to follow it.
int ColorFormat_SetPalette8(ColorFormat* f) {
  SetRgb8Fields(f, 1, false, true);
  f->maxPaletteIndex = 255;
  return 0;
}

int ColorFormat_UpdateUnusedMask(ColorFormat* f) {
  f->unusedMask = 0;
  // Widths that add up to the depth leave no spare bits; 5 + 5 + 5 in a 16-bit dot falls through
  // and yields 0x8000.
  if (f->redWidth + f->greenWidth + f->blueWidth + f->alphaWidth == f->colorBitDepth) return 0;
  f->unusedMask = DepthMask(f->colorBitDepth) & ~(f->redMask | f->greenMask | f->blueMask | f->alphaMask);
  return 0;
}

bool ColorFormat_IsChannel(const ColorFormat* f) { return f->formatCode == 0 && f->channelCount != 0; }

bool ColorFormat_IsPalette(const ColorFormat* f) {
  if (f->formatCode != 0 || f->channelCount != 0 || f->bytesPerDot != 1 || f->colorBitDepth != 8) return false;
  uint32_t all = f->redMask | f->greenMask | f->blueMask | f->alphaMask;
  return all == 0 || (all & ~0xFFu) != 0;
}

uint32_t ColorFormat_GetColorCode(const ColorFormat* f, int r, int g, int b, int a) {
  if (ColorFormat_IsPalette(f)) {
    // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always
    // accepted first. The strict comparison below keeps the lowest index among equals, and alpha
    // plays no part.
    uint32_t best = 0xFFFFFF;
    uint32_t index = 0;
    int rr = r & 0xFF, gg = g & 0xFF, bb = b & 0xFF;
    for (uint32_t i = 0; i < 256; ++i) {
      const ColorPaletteEntry& e = f->palette[i];
      int db = e.blue - bb, dg = e.green - gg, dr = e.red - rr;
      uint32_t d = static_cast<uint32_t>(db * db + dg * dg + dr * dr);
      if (d < best) {
        best = d;
        index = i;
      }
    }
    return index;
  }
  uint32_t code = PlaceAt(Narrow(b, f->blueWidth), f->bluePosition) |
                  PlaceAt(Narrow(g, f->greenWidth), f->greenPosition) | PlaceAt(Narrow(r, f->redWidth), f->redPosition);
  // Unused bits are set to 1, so red in XRGB8 becomes 0xFFFF0000, the same word as opaque red in
  // ARGB8.
  code |= f->unusedMask;
  if (f->alphaWidth != 0) code |= PlaceAt(Narrow(a, f->alphaWidth), f->alphaPosition);
  return code;
}

int ColorFormat_GetRgba(const ColorFormat* f, uint32_t code, int* r, int* g, int* b, int* a) {
  // With 8-bit fields the scaling by 255 / 255 changes nothing, so a mask and shift suffice. Alpha
  // is tested separately because its width may differ; a format without alpha reports 0.
  if (f->redWidth == 8 && f->greenWidth == 8 && f->blueWidth == 8) {
    if (r) *r = static_cast<int>((code & f->redMask) >> f->redPosition);
    if (g) *g = static_cast<int>((code & f->greenMask) >> f->greenPosition);
    if (b) *b = static_cast<int>((code & f->blueMask) >> f->bluePosition);
    if (a) {
      if (f->alphaWidth == 8)
        *a = static_cast<int>((code & f->alphaMask) >> f->alphaPosition);
      else
        *a = Widen(code, f->alphaMask, f->alphaPosition, f->alphaWidth);
    }
    return 0;
  }
  if (r) *r = Widen(code, f->redMask, f->redPosition, f->redWidth);
  if (g) *g = Widen(code, f->greenMask, f->greenPosition, f->greenWidth);
  if (b) *b = Widen(code, f->blueMask, f->bluePosition, f->blueWidth);
  if (a) *a = Widen(code, f->alphaMask, f->alphaPosition, f->alphaWidth);
  return 0;
}

// Keeps the address and no copy, so the table must outlive its use. The release store pairs with
// the acquire loads, letting readers see the fields filled in before this call.
void ScreenColor_SetHooks(const ScreenColorHooks* hooks) { g_hooks.store(hooks, std::memory_order_release); }

uint32_t ScreenColor_FromRgb(int r, int g, int b) {
  if (HardwareMode())
    return 0xFF000000u | (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           static_cast<uint32_t>(b & 0xFF);
  return ColorFormat_GetColorCode(SoftScreenFormat(), r, g, b, 0);
}

// Decodes by the mode in force now, so a colour must be read back in the mode and format that made
// it. In R5G6B5 a red of 100 is stored as 12 and returns as 98. The three pointers must not be
// null, unlike those of ColorFormat_GetRgba.
int ScreenColor_GetRgb(uint32_t color, int* r, int* g, int* b) {
  if (HardwareMode()) {
    *r = static_cast<int>((color >> 16) & 0xFF);
    *g = static_cast<int>((color >> 8) & 0xFF);
    *b = static_cast<int>(color & 0xFF);
    return 0;
  }
  const ColorFormat* f = SoftScreenFormat();
  *r = Widen(color, f->redMask, f->redPosition, f->redWidth);
  *g = Widen(color, f->greenMask, f->greenPosition, f->greenWidth);
  *b = Widen(color, f->blueMask, f->bluePosition, f->blueWidth);
  return 0;
}

FloatColor* FloatColor_Make(FloatColor* out, float r, float g, float b, float a) {
  out->r = r;
  out->g = g;
  out->b = b;
  out->a = a;
  return out;
}

uint32_t ArgbColor_Pack(int r, int g, int b, int a) {
  return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
         (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

// Moves the exponent from bias 15 to bias 127 by adding 112: 0x3C00 has exponent 15, which becomes
// 127, giving 1.0. Exponent 31 is an ordinary value here, so 0x7C00 reads as 65536 and not as
// infinity.
float Float16ToFloat32(uint16_t h) {
  if (h == 0) return 0.0f;
  uint32_t bits = (static_cast<uint32_t>(h & 0x8000u) << 16) | ((((h >> 10) & 0x1Fu) + 112u) << 23) |
                  (static_cast<uint32_t>(h & 0x3FFu) << 13);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t Float32ToFloat16(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  if (bits == 0) return 0;
  int e = static_cast<int>((bits >> 23) & 0xFFu) - 112;
  if (e < 0) return 0;
  // An exponent of 32 would spill into the sign bit at position 15, hence the cap. The mantissa is
  // cut to its top 10 bits without rounding.
  if (e > 31) e = 31;
  return static_cast<uint16_t>(((bits >> 16) & 0x8000u) | (static_cast<uint32_t>(e) << 10) | ((bits >> 13) & 0x3FFu));
}

}  // namespace DaDor
