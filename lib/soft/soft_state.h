// The software renderer's process-wide draw state and its lookup tables.
//
// Every software drawing operation reads its blend settings from here rather
// than from its arguments. The graphics front end copies its own settings in
// whenever they change. Main thread only: nothing here is locked, and no
// setter may run while a drawing operation runs.
#pragma once
#include <cstdint>

namespace DaDor {

// {left, top, right, bottom}; right and bottom are exclusive.
struct MemImgRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Draw state (all zero at program start).
extern int MemImgDefaultColorType;
extern MemImgRect MemImgDrawArea;
extern int MemImgBlendMode;
extern int MemImgBlendParam;
extern uint32_t MemImgBright;
extern uint8_t MemImgBlendImageTable[256];

// Packed-byte switch: 1 lets the fast add/subtract paths of the blits use
// per-byte saturation on all four bytes of a 32-bit dot; 0 uses the
// whole-dot integer forms. Every x86-64 processor has packed byte
// instructions, so it starts at 1; tests turn it off to check both paths.
extern int MemImgUsePackedBytes;

// Lookup tables (zero until MemImg_InitTables).
// MemImgMulTable[f][v] = floor(v * f / 255).
extern int32_t MemImgMulTable[256][256];
// MemImgDiffTable[f][256 + k] = f * k / 255 rounded toward zero, k = -255..255;
// entry 0 of each row is 0. The centre of every row is entry 256.
extern int32_t MemImgDiffTable[256][512];
// MemImgBlend64Table[l][a][b] = floor((l * a + (63 - l) * b) / 63).
extern uint8_t MemImgBlend64Table[64][64][64];

constexpr int kMemImgDiffCentre = 256;

int MemImg_SetDefaultColorType(int colorType);
int MemImg_SetDrawArea(const MemImgRect* rect);
int MemImg_SetBlendMode(int mode, int param);
int MemImg_SetBright(uint32_t color);
void MemImg_SetBlendImageParam(int borderParam, int borderRange);
int MemImg_InitTables();
int MemImg_SetUsePackedBytes(int on);  // returns the previous value

// True when the bright colour changes anything (low 24 bits not 0xFFFFFF).
inline bool MemImg_BrightIsOn() { return (MemImgBright & 0xFFFFFFu) != 0xFFFFFFu; }

// Clamps rect into clip in place: right raised to left and bottom to top
// where smaller, then bottom, top, right, left clamped into the clip range.
void MemImg_ClipRect(MemImgRect* rect, const MemImgRect& clip);

// Float to int32, truncating toward zero; NaN, infinities and values outside
// the int32 range give INT32_MIN (0x80000000).
int32_t MemImg_FloatToInt(float value);

// Wrapping 32-bit helpers: the blend arithmetic is defined as unsigned 32-bit
// arithmetic that wraps, which signed int cannot express without overflow.
inline constexpr uint32_t U32(int64_t v) { return static_cast<uint32_t>(v); }
inline constexpr uint32_t U32Add(uint32_t a, uint32_t b) { return a + b; }
inline constexpr uint32_t U32Sub(uint32_t a, uint32_t b) { return a - b; }
inline constexpr uint32_t U32Mul(uint32_t a, uint32_t b) { return a * b; }

}  // namespace DaDor
