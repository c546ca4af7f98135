// A deliberately naive model of the software renderer's drawing operations.
//
// It shares no code with lib/soft: every dot is computed on its own, in
// 64-bit arithmetic with explicit floor and truncation, from the written
// per-channel rules (not the packed whole-dot formulas), and the stretched
// blit samples each destination dot in closed form. Tests run it beside the
// production loops and compare the bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace oracle {

struct Rect {
  int left, top, right, bottom;
};

// An image as plain dot values: 32-bit dots, RGB565 words, 32-bit colour
// type 0 alpha dots (colour in bits 0-15, alpha in bits 16-23), or palette
// indices.
struct Img {
  int colorType = 1;  // 0 or 1 (2 for blend images)
  bool palette = false;
  bool alpha = false;
  int width = 0, height = 0;
  uint32_t transColor = 0;
  bool useTrans = true;
  std::vector<uint32_t> dots;  // width * height
  std::vector<uint32_t> pal;   // 256 entries when palette
  uint32_t& at(int x, int y) { return dots[static_cast<size_t>(y) * width + x]; }
  uint32_t at(int x, int y) const { return dots[static_cast<size_t>(y) * width + x]; }
};

struct State {
  int mode = 0;
  int param = 0;
  uint32_t bright = 0xFFFFFF;
  Rect area = {0, 0, 0, 0};
  bool packedBytes = true;
  int borderParam = 0, borderRange = 0;  // blend-image ramp
};

// The reference values of the lookup tables, one entry at a time.
int64_t Mul(int64_t f, int64_t v);   // floor(v * f / 255)
int64_t Diff(int64_t f, int64_t k);  // f * k / 255 toward zero
int64_t Blend64(int64_t l, int64_t a, int64_t b);
int64_t Ramp(int borderParam, int borderRange, int value);

// Whole-dot reference kernels from the per-channel rules.
uint32_t SatAdd32(uint32_t d, uint32_t v, bool lowBitTerm);
uint32_t SatSub32(uint32_t d, uint32_t v);
uint32_t SatAdd16(uint32_t d, uint32_t v, bool lowBitTerm);
uint32_t SatSub16(uint32_t d, uint32_t v);
uint32_t TwoDotAdd16(uint32_t d, uint32_t c);
uint32_t TwoDotSub16(uint32_t d, uint32_t c);
// Mix of one channel: floor((d * 2^(8n) + (c - d) * W) / 2^(8n)).
int64_t MixChannel(int64_t d, int64_t c, int64_t W, int n);

// The general per-dot rule of a blend mode for one source colour (as read,
// untinted) over dot D; t and a are the blend-image and alpha weights, or -1
// when absent. departs: a direct alpha source drawn without blend image.
uint32_t DotKernel(int ct, int mode, uint32_t D, uint32_t colour, int64_t t, int64_t a, bool departs, const State& st);

void Blit(Img& dst, const Img& src, int x, int y, int transFlag, const Img* blend, const State& st);
void BlitStretched(Img& dst, const Img& src, Rect r, int transFlag, const Img* blend, const State& st);
void FillBox(Img& dst, const Rect* r, uint32_t colour, const State& st);

}  // namespace oracle
