// Colour formats: the record that describes how the dots of an image are
// laid out, colour codes (one dot of a bit-mask format in 32 bits), the
// screen colour used by every drawing call, and the library's half floats.
#pragma once
#include <cstdint>

namespace DaDor {

// One palette entry as it lies in memory.
struct ColorPaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t alpha;  // alpha or unused
};

// Format codes.
enum : uint8_t {
  COLORFORMAT_PLAIN = 0,
  COLORFORMAT_DXT1 = 1,
  COLORFORMAT_DXT2 = 2,
  COLORFORMAT_DXT3 = 3,
  COLORFORMAT_DXT4 = 4,
  COLORFORMAT_DXT5 = 5,
};

struct ColorFormat {
  uint8_t formatCode;    // 0 plain, 1..5 DXT1..DXT5 (6..9 graphics-layer kinds)
  uint8_t channelCount;  // 0 bit-mask format; 1, 2 or 4 channel format
  uint8_t channelBits;   // 8, 16 or 32 in a channel format
  uint8_t floatFlag;     // channels are floats (16-bit halves or 32-bit)
  uint8_t bytesPerDot;
  uint8_t colorBitDepth;  // 8/16/24/32 bit-mask; 4 DXT1, 8 other DXT; 0 channel
  uint8_t unusedPosition;
  uint8_t unusedWidth;
  uint8_t redWidth, greenWidth, blueWidth, alphaWidth;
  uint8_t redPosition, greenPosition, bluePosition, alphaPosition;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t unusedMask;
  int32_t maxPaletteIndex;
  ColorPaletteEntry palette[256];
};

// Whether `f` is exactly the plain 32-bit ARGB format (8 bits each, alpha
// on top), the layout most paths copy without conversion.
inline bool ColorFormat_IsExactArgb8(const ColorFormat& f) {
  return f.formatCode == 0 && f.channelCount == 0 && !f.floatFlag && f.bytesPerDot == 4 && f.colorBitDepth == 32 &&
         f.unusedMask == 0 && f.alphaMask == 0xFF000000u && f.redMask == 0xFF0000u && f.greenMask == 0xFF00u &&
         f.blueMask == 0xFFu;
}

// Whether `f` holds 8-bit red, green and blue at bits 16, 8 and 0 of a
// 32-bit dot, with alpha either absent or 8 bits on top (ARGB and XRGB
// alike): the layouts whose dots read and write as whole words.
inline bool ColorFormat_IsRgb8In32(const ColorFormat& f) {
  const bool alpha = f.alphaMask == 0xFF000000u && f.alphaWidth == 8 && f.alphaPosition == 24;
  const bool noAlpha = f.alphaMask == 0 && f.alphaWidth == 0;
  return f.formatCode == 0 && f.channelCount == 0 && f.bytesPerDot == 4 && f.redMask == 0xFF0000u && f.redWidth == 8 &&
         f.redPosition == 16 && f.greenMask == 0xFF00u && f.greenWidth == 8 && f.greenPosition == 8 &&
         f.blueMask == 0xFFu && f.blueWidth == 8 && f.bluePosition == 0 && (alpha || noAlpha);
}

// Four-float colour, red first.
struct FloatColor {
  float r, g, b, a;
};

int ColorFormat_Setup(ColorFormat* format, int colorBitDepth, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                      uint32_t alphaMask, int channelCount, int channelBits, int floatFlag);
int ColorFormat_SetArgb8(ColorFormat* format);
int ColorFormat_SetXrgb8(ColorFormat* format);
int ColorFormat_SetRgb8(ColorFormat* format);
// The image readers' palette preset: 1 byte per dot, entries read as XRGB
// words, highest palette index 255; the palette itself is left unchanged.
int ColorFormat_SetPalette8(ColorFormat* format);
int ColorFormat_UpdateUnusedMask(ColorFormat* format);

// Kind tests. A palette format is an uncompressed 8-bit format whose masks
// describe palette entries (or are all zero); an 8-bit format whose masks lie
// inside the byte (R3G3B2, A8, ...) is an ordinary bit-mask format.
bool ColorFormat_IsPalette(const ColorFormat* format);
bool ColorFormat_IsChannel(const ColorFormat* format);

uint32_t ColorFormat_GetColorCode(const ColorFormat* format, int r, int g, int b, int a);
int ColorFormat_GetRgba(const ColorFormat* format, uint32_t code, int* r, int* g, int* b, int* a);

// Screen colour. The draw state and the software renderer tell this module
// whether a Direct3D device is in use, the screen colour depth and the
// software screen's formats through these hooks; a null hook (or a null
// table) means: no device, 32-bit screen, built-in R5G6B5 / XRGB8 formats.
struct ScreenColorHooks {
  int (*hardwareFlag)();      // 1 while a Direct3D device is in use
  int (*screenColorDepth)();  // 16 or 32
  // Software renderer's format table (MemImg_GetColorFormat).
  const ColorFormat* (*softColorFormat)(int colorType, int alphaFlag, int paletteFlag);
};
void ScreenColor_SetHooks(const ScreenColorHooks* hooks);

uint32_t ScreenColor_FromRgb(int r, int g, int b);
int ScreenColor_GetRgb(uint32_t color, int* r, int* g, int* b);

FloatColor* FloatColor_Make(FloatColor* out, float r, float g, float b, float a);
uint32_t ArgbColor_Pack(int r, int g, int b, int a);

float Float16ToFloat32(uint16_t half);
uint16_t Float32ToFloat16(float value);

}  // namespace DaDor
