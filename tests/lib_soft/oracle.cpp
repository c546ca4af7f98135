// Built with optimisation so that the exhaustive sweeps stay fast under the
// sanitizers; the arithmetic is unchanged.
#pragma GCC optimize("O2")
#include "tests/lib_soft/oracle.h"

#include <algorithm>
#include <bit>

namespace oracle {
namespace {

// Most divisors here are powers of two (a channel's weight scale), where the
// floor is the arithmetic shift; the sweeps call this for every channel of
// every dot, and a division there was a sixth of their time.
[[gnu::always_inline]] inline int64_t FloorDiv(int64_t a, int64_t b) {
  // In C++20 a right shift of a negative value rounds down, so -3 over 2 gives -2, where '/' would
  // give -1. The b > 0 test keeps zero and negative divisors off this path.
  if (b > 0 && (b & (b - 1)) == 0) return a >> std::countr_zero(static_cast<uint64_t>(b));
  int64_t q = a / b;
  // '/' truncates toward zero, so an inexact quotient with operands of opposite sign is one too
  // high: -1 / 255 gives 0 and is lowered to -1.
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t Pow2(int k) { return int64_t{1} << k; }

struct Fields {
  int64_t v[3];  // red, green, blue
};
// Channel widths: 8, 8, 8 for 32-bit dots, 5, 6, 5 for RGB565.
int WidthOf(int ct, int i) { return ct == 1 ? 8 : (i == 1 ? 6 : 5); }

Fields Split(uint32_t dot, int ct) {
  if (ct == 1) return {{(dot >> 16) & 255, (dot >> 8) & 255, dot & 255}};
  return {{(dot >> 11) & 31, (dot >> 5) & 63, dot & 31}};
}
// Channels are merged without masking, so each value must already fit its width or it spills into
// the neighbouring channel. For 32-bit dots the top byte comes out 0, and callers that want to
// keep one OR it in afterwards.
uint32_t Join(const Fields& f, int ct) {
  if (ct == 1) return static_cast<uint32_t>(f.v[0] << 16 | f.v[1] << 8 | f.v[2]);
  return static_cast<uint32_t>(f.v[0] << 11 | f.v[1] << 5 | f.v[2]);
}
int64_t BrightByte(uint32_t bright, int i) { return (bright >> (16 - 8 * i)) & 255; }
// White in the low 24 bits means no tint; the top byte is ignored.
bool BrightOn(uint32_t bright) { return (bright & 0xFFFFFF) != 0xFFFFFF; }
int ClampParam(int p) { return std::clamp(p, 0, 255); }

// One field of a packed add: upper bits of both added, lowest bit from the
// carry in (and optionally the OR of both lowest bits).
struct FieldResult {
  int64_t value;
  bool carry;
};
// Adds the halved operands and puts the carry into the lowest bit instead of adding it, so a carry
// never ripples within a field. With width 8, 101 and 51 give 50 + 25 = 75, hence 150, and the
// lowest bit is 1 if there was a carry or if lowOr sees an odd operand. 201 and 100 give 150,
// which is at least 128, so the field saturates and carries out.
FieldResult AddUpper(int64_t d, int64_t c, int width, bool carryIn, bool lowOr, bool keepLowOnSaturate) {
  int64_t s = (d >> 1) + (c >> 1);
  int64_t half = Pow2(width - 1);
  int64_t low = (carryIn ? 1 : 0) | (lowOr ? ((d | c) & 1) : 0);
  if (s >= half) {
    int64_t all = Pow2(width) - 1;
    // With keepLowOnSaturate only the upper bits are forced to ones: a full 6-bit field is 62, or
    // 63 when the low term is set.
    return {keepLowOnSaturate ? ((all & ~int64_t{1}) | low) : all, true};
  }
  return {2 * s | low, false};
}
// Here the carry member means "did not underflow", the opposite sense to AddUpper. The comparison
// ignores the lowest bits, so 4 minus 5 compares 2 with 2 and still counts as no underflow. With
// lowFromGuard the lowest result bit copies the guard of the field below, whatever the operands'
// own lowest bits were.
FieldResult SubUpper(int64_t d, int64_t c, bool prevNoUnderflow, bool lowFromGuard) {
  if ((d >> 1) >= (c >> 1)) return {2 * ((d >> 1) - (c >> 1)) | (lowFromGuard && prevNoUnderflow ? 1 : 0), true};
  return {0, false};
}

}  // namespace

// Rounds down for negative products too, which is where it parts from Diff: factors 1 and -1 give
// -1 here and 0 there.
int64_t Mul(int64_t f, int64_t v) { return FloorDiv(v * f, 255); }
int64_t Diff(int64_t f, int64_t k) { return (f * k) / 255; }  // '/' truncates toward zero
// The two weights sum to 63, so l = 63 returns a exactly and l = 0 returns b exactly.
int64_t Blend64(int64_t l, int64_t a, int64_t b) { return FloorDiv(l * a + (63 - l) * b, 63); }
// Turns a blend-image value into a weight from 0 to 255; a larger R gives a softer edge. With R =
// 255 the divisor is 256 and P = 128 gives s = 256, so the weight equals i. With R = 0 and P =
// 128, s is 32896: i = 127 clamps to 0, i = 128 gives 128 and i = 129 clamps to 255. R must not be
// -1, since R + 1 is a divisor.
int64_t Ramp(int P, int R, int i) {
  int64_t d = R + 1;
  int64_t s = FloorDiv((FloorDiv(65536, d) + 256) * P, 256);
  return std::clamp<int64_t>(FloorDiv(int64_t{i} * 256, d) + 256 - s, 0, 255);
}
// W is a fraction of 2^(8n), so n weights of at most 255 never reach the full scale: d = 0, c =
// 255, W = 255, n = 1 gives 65025 / 256, floored to 254. This is why fully opaque cases are
// handled without a weight elsewhere.
int64_t MixChannel(int64_t d, int64_t c, int64_t W, int n) {
  return FloorDiv(d * Pow2(8 * n) + (c - d) * W, Pow2(8 * n));
}

// Blue is added exactly and clamped; green and red go through AddUpper, each taking the carry of
// the channel below. The order blue, green, red is therefore fixed.
uint32_t SatAdd32(uint32_t d, uint32_t v, bool lowBitTerm) {
  int64_t db = d & 255, vb = v & 255;
  int64_t b = db + vb;
  bool carry = b > 255;
  b = std::min<int64_t>(b, 255);
  FieldResult g = AddUpper((d >> 8) & 255, (v >> 8) & 255, 8, carry, lowBitTerm, false);
  FieldResult r = AddUpper((d >> 16) & 255, (v >> 16) & 255, 8, g.carry, lowBitTerm, false);
  // Red's carry lands in bit 24, and the top bytes of both inputs are dropped, so the result's top
  // byte is 0 or 1.
  return static_cast<uint32_t>((r.carry ? 1 : 0) << 24 | r.value << 16 | g.value << 8 | b);
}

// Blue is exact, while the lowest bits of green and red only report that the channel below did not
// underflow. Subtracting 0 from 0 thus yields 0x010100.
uint32_t SatSub32(uint32_t d, uint32_t v) {
  int64_t db = d & 255, vb = v & 255;
  bool bOk = db >= vb;
  int64_t b = bOk ? db - vb : 0;
  FieldResult g = SubUpper((d >> 8) & 255, (v >> 8) & 255, bOk, true);
  FieldResult r = SubUpper((d >> 16) & 255, (v >> 16) & 255, g.carry, true);
  return static_cast<uint32_t>(r.value << 16 | g.value << 8 | b);
}

// Same scheme as SatAdd32 on 5, 6, 5 bits, except that a saturated green keeps its computed lowest
// bit and red's carry is discarded.
uint32_t SatAdd16(uint32_t d, uint32_t v, bool lowBitTerm) {
  int64_t b = (d & 31) + (v & 31);
  bool carry = b > 31;
  b = std::min<int64_t>(b, 31);
  FieldResult g = AddUpper((d >> 5) & 63, (v >> 5) & 63, 6, carry, lowBitTerm, true);
  FieldResult r = AddUpper((d >> 11) & 31, (v >> 11) & 31, 5, g.carry, lowBitTerm, false);
  return static_cast<uint32_t>(r.value << 11 | g.value << 5 | b);
}

uint32_t SatSub16(uint32_t d, uint32_t v) {
  int64_t db = d & 31, vb = v & 31;
  int64_t b = db >= vb ? db - vb : 0;
  FieldResult g = SubUpper((d >> 5) & 63, (v >> 5) & 63, false, false);  // green's lowest bit is always 0
  FieldResult r = SubUpper((d >> 11) & 31, (v >> 11) & 31, g.carry, true);
  return static_cast<uint32_t>(r.value << 11 | g.value << 5 | b);
}

// Two dots in one word: fields from the bottom, left blue first.
namespace {
struct FieldPos {
  int shift, width;
};
// The order is the carry order: each field takes the carry or guard of the entry before it, so the
// right dot's blue depends on the left dot's red.
constexpr FieldPos kPairFields[6] = {{0, 5}, {5, 6}, {11, 5}, {16, 5}, {21, 6}, {27, 5}};
}  // namespace

// Only the left blue is added exactly. The right blue goes through AddUpper, so 1 + 1 there gives
// 0 plus the carry bit, where SatAdd16 would give 2. Two single-dot adds are therefore no
// substitute for this call.
uint32_t TwoDotAdd16(uint32_t d, uint32_t c) {
  uint32_t out = 0;
  bool carry = false;
  for (int i = 0; i < 6; ++i) {
    const FieldPos f = kPairFields[i];
    int64_t dv = (d >> f.shift) & (Pow2(f.width) - 1), cv = (c >> f.shift) & (Pow2(f.width) - 1);
    int64_t v;
    if (i == 0) {
      v = dv + cv;
      carry = v > 31;
      v = std::min<int64_t>(v, 31);
    } else {
      FieldResult r = AddUpper(dv, cv, f.width, carry, false, f.width == 6);
      v = r.value;
      carry = r.carry;
    }
    out |= static_cast<uint32_t>(v) << f.shift;
  }
  return out;
}

uint32_t TwoDotSub16(uint32_t d, uint32_t c) {
  uint32_t out = 0;
  bool ok = true;
  for (int i = 0; i < 6; ++i) {
    const FieldPos f = kPairFields[i];
    int64_t dv = (d >> f.shift) & (Pow2(f.width) - 1), cv = (c >> f.shift) & (Pow2(f.width) - 1);
    int64_t v;
    if (i == 0) {
      ok = dv >= cv;
      v = ok ? dv - cv : 0;
    } else {
      // Green, the only 6-bit field, gets 0 as its lowest bit; the others take it from the guard
      // of the field below, across the dot boundary as well.
      FieldResult r = SubUpper(dv, cv, ok, f.width != 6);
      v = r.value;
      ok = r.carry;
    }
    out |= static_cast<uint32_t>(v) << f.shift;
  }
  return out;
}

namespace {

// ------------------------------------------------------------------ blits

struct Source {
  bool skip = false;
  uint32_t colour = 0;  // untinted colour as read
  // Unused weights stay 1, so the product of both is right whatever n is; n tells how many factors
  // of 256 to divide out.
  int64_t weights[2] = {1, 1};
  int n = 0;
  bool alphaWeighted = false;
  int64_t a = 0;
};

// Kernel is the general per-dot rule; the other values select whole-dot shortcuts whose rounding
// can differ from it.
enum class Work { Kernel, Half, Level, ByteAdd, ShortAdd, ByteSub, TwoAdd, TwoSub };

// Reads one source dot, decides whether it is skipped and collects its weights. Palette images
// compare the raw index with transColor before the palette lookup. Alpha images do not use
// transColor: with trans set, alpha 0 is what skips a dot.
Source ReadSource(const Img& src, int sx, int sy, bool trans, const Img* blend, const State& st, int mode, bool plain) {
  Source s;
  uint32_t v = src.at(sx, sy);
  if (src.palette) {
    if (trans && v == src.transColor) {
      s.skip = true;
      return s;
    }
    s.colour = src.pal[v & 255];
  } else if (!src.alpha) {
    if (trans && v == src.transColor) {
      s.skip = true;
      return s;
    }
    s.colour = v;
  } else {
    int64_t a = src.colorType == 1 ? (v >> 24) & 255 : (v >> 16) & 255;
    s.colour = src.colorType == 1 ? v : (v & 0xFFFF);
    bool weigh;
    if (trans) {
      if (a == 0) {
        s.skip = true;
        return s;
      }
      // Leaving alpha 255 unweighted lets an opaque dot replace the destination exactly, as a
      // weight of 255 / 256 would fall short.
      weigh = a != 255;
    } else {
      // Without trans, an alpha source is weighted even at 255, except in an unscaled, untinted
      // mode 0 draw with no blend image. That case copies the dot as read, top byte included for
      // 32-bit dots.
      const bool copiesWhole = plain && mode == 0 && blend == nullptr && !BrightOn(st.bright);
      weigh = !copiesWhole;
    }
    if (weigh) {
      s.weights[s.n++] = a;
      s.alphaWeighted = true;
      s.a = a;
    }
  }
  // The blend image is read at source coordinates, so it must cover the source; PairOk checks
  // this.
  if (blend) s.weights[s.n++] = Ramp(st.borderParam, st.borderRange, static_cast<int>(blend->at(sx, sy) & 255));
  return s;
}

// The general per-dot rule of every blend mode.
uint32_t Kernel(int ct, int mode, uint32_t D, const Source& s, bool departs, const State& st) {
  const int p = ClampParam(st.param);
  const bool bright = BrightOn(st.bright);
  const int64_t W = s.weights[0] * s.weights[1];
  const int n = s.n;
  Fields d = Split(D, ct);
  uint32_t S = s.colour;
  // Inverting the 16-bit word gives 31 - c or 63 - c in each channel. Like the 32-bit inversion in
  // the loop below, it must come before the tint.
  if (ct == 0 && mode == 10) S = ~S & 0xFFFF;
  Fields raw = Split(S, ct);
  Fields c = raw;
  for (int i = 0; i < 3; ++i) {
    if (ct == 1 && mode == 10) c.v[i] = 255 - c.v[i];
    if (bright) c.v[i] = Mul(BrightByte(st.bright, i), c.v[i]);
  }
  const uint32_t top = ct == 1 ? (D & 0xFF000000u) : 0;
  Fields out = d;
  switch (mode) {
    case 0:
      if (n == 0) {
        // An unweighted, untinted copy takes the source's top byte; the tinted and weighted forms
        // keep the destination's.
        if (!bright) return ct == 1 ? S : (S & 0xFFFF);
        return top | Join(c, ct);
      }
      for (int i = 0; i < 3; ++i) out.v[i] = MixChannel(d.v[i], c.v[i], W, n);
      return top | Join(out, ct);
    case 1:
    case 10:
      for (int i = 0; i < 3; ++i) {
        // Unweighted 16-bit dots scale by p / 255 with truncation; otherwise p joins the weights
        // as one more factor over 256. In mode 10 with p = 255, going from 0 to 31 reaches 31 the
        // first way but only 30 the second.
        if (ct == 0 && n == 0)
          out.v[i] = d.v[i] + Diff(p, c.v[i] - d.v[i]);
        else
          out.v[i] = MixChannel(d.v[i], c.v[i], W * p, n + 1);
      }
      return top | Join(out, ct);
    case 2:
    case 3: {
      Fields v;
      for (int i = 0; i < 3; ++i) {
        if (ct == 1) {
          // The 32-bit weighted form floors once over all factors, while the 16-bit form below
          // floors after the weights and again after p.
          v.v[i] = n == 0 ? Mul(p, c.v[i]) : FloorDiv(c.v[i] * W * p, Pow2(8 * (n + 1)));
        } else {
          int64_t x;
          // The departing case applies alpha before the tint, and the order of the floors shows:
          // for raw 3, alpha 128 and tint 170 it gives 1 and then 0, while tinting first gives 2
          // and then 1.
          if (n == 0)
            x = c.v[i];
          else if (departs && bright && n == 1)
            x = Mul(BrightByte(st.bright, i), FloorDiv(raw.v[i] * s.a, 256));
          else
            x = FloorDiv(c.v[i] * W, Pow2(8 * n));
          v.v[i] = Mul(p, x);
        }
      }
      uint32_t V = Join(v, ct);
      if (ct == 1) return mode == 2 ? SatAdd32(D, V, true) : SatSub32(D, V);
      return mode == 2 ? SatAdd16(D, V, true) : SatSub16(D, V);
    }
    case 4:
      // Mode 4 does not use p, and a low weight pulls the result toward 0, not toward the
      // destination.
      for (int i = 0; i < 3; ++i) out.v[i] = FloorDiv(c.v[i] * d.v[i] * W, Pow2(WidthOf(ct, i) + 8 * n));
      return top | Join(out, ct);
    case 11:
      for (int i = 0; i < 3; ++i) {
        int64_t m = FloorDiv(c.v[i] * d.v[i], Pow2(WidthOf(ct, i)));
        if (ct == 0 && n == 0) {
          out.v[i] = d.v[i] + Diff(p, m - d.v[i]);
        } else if (ct == 0 && i == 1 && departs && !bright && n == 1) {
          // The product is kept in 1/32 steps instead of being floored to a whole level first;
          // 2^21 is that 32 times 256 for alpha and 256 for p.
          out.v[i] = FloorDiv(d.v[i] * Pow2(21) + (FloorDiv(c.v[i] * d.v[i], 2) - 32 * d.v[i]) * s.a * p, Pow2(21));
        } else {
          out.v[i] = MixChannel(d.v[i], m, W * p, n + 1);
        }
      }
      return top | Join(out, ct);
  }
  return D;
}

uint32_t FastForm(int ct, Work work, uint32_t D, uint32_t C, const State& st) {
  const int p = ClampParam(st.param);
  Fields d = Split(D, ct), c = Split(C, ct), out;
  switch (work) {
    case Work::Half:
      // Each operand is halved and floored on its own, so 1 and 1 give 0.
      for (int i = 0; i < 3; ++i) out.v[i] = FloorDiv(c.v[i], 2) + FloorDiv(d.v[i], 2);
      return Join(out, ct);  // the top byte becomes 0
    case Work::Level:
      // p / 4 maps 0..255 to 0..63, so p from 1 to 3 leaves the destination unchanged.
      for (int i = 0; i < 3; ++i) out.v[i] = Blend64(p / 4, c.v[i], d.v[i]);
      return Join(out, ct);
    case Work::ByteAdd:
    case Work::ByteSub: {
      uint32_t r = 0;
      // All four bytes are treated alike, the top one included, with no carry between them.
      for (int k = 0; k < 4; ++k) {
        int64_t a = (D >> (8 * k)) & 255, b = (C >> (8 * k)) & 255;
        int64_t x = work == Work::ByteAdd ? std::min<int64_t>(a + b, 255) : std::max<int64_t>(a - b, 0);
        r |= static_cast<uint32_t>(x) << (8 * k);
      }
      return r;
    }
    case Work::ShortAdd: return ct == 1 ? SatAdd32(D, C, false) : SatAdd16(D, C, false);
    case Work::TwoAdd: return SatAdd16(D, C, false);
    case Work::TwoSub: return SatSub16(D, C);
    case Work::Kernel: break;
  }
  return D;
}

bool ModeHasWork(int mode) { return (mode >= 0 && mode <= 4) || mode == 10 || mode == 11; }

// What a call draws with: -1 nothing, else the effective mode; work set for
// the fast forms.
int EffectiveMode(const State& st, Work& work, int ct, bool fastSource, bool plain) {
  work = Work::Kernel;
  const int p = ClampParam(st.param);
  int mode = st.mode;
  if (!ModeHasWork(mode)) return -1;
  if (mode == 1 && p == 255) mode = 0;
  if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return -1;
  if (!fastSource) return mode;
  if (plain && ct == 1) {
    if (mode == 1 && p == 128) work = Work::Half;
    if (mode == 2 && p == 255) work = st.packedBytes ? Work::ByteAdd : Work::ShortAdd;
    if (mode == 3 && p == 255 && st.packedBytes) work = Work::ByteSub;
  } else if (plain && ct == 0) {
    if (mode == 1) work = p == 128 ? Work::Half : Work::Level;
    if (mode == 2 && p == 255) work = Work::TwoAdd;
    if (mode == 3 && p == 255) work = Work::TwoSub;
  } else if (!plain && ct == 1 && mode == 3 && p == 255 && st.packedBytes) {
    work = Work::ByteSub;
  }
  return mode;
}

bool PairOk(const Img& dst, const Img& src, const Img* blend) {
  if (dst.colorType != src.colorType || dst.palette || dst.alpha) return false;
  if (src.colorType != 0 && src.colorType != 1) return false;
  if (blend && (blend->width < src.width || blend->height < src.height)) return false;
  return true;
}

// Draws dst dot (X, Y) from source dot (sx, sy); for the two-dot forms the
// caller pairs the dots.
void DrawDot(Img& dst, const Img& src, int X, int Y, int sx, int sy, bool trans, const Img* blend, const State& st,
             int mode, Work work, bool plain) {
  Source s = ReadSource(src, sx, sy, trans, blend, st, mode, plain);
  if (s.skip) return;
  uint32_t& D = dst.at(X, Y);
  if (work != Work::Kernel) {
    D = FastForm(dst.colorType, work, D, s.colour, st);
    return;
  }
  // Without a blend image, a weighted alpha dot has exactly one weight, which the departing
  // branches in Kernel rely on.
  const bool departs = src.alpha && blend == nullptr && s.alphaWeighted;
  D = Kernel(dst.colorType, mode, D, s, departs, st);
}

}  // namespace

// Zero is a real weight here; only negative values mean absent. EffectiveMode is not applied, so
// mode 1 with p = 255 runs as a mix and not as a copy.
uint32_t DotKernel(int ct, int mode, uint32_t D, uint32_t colour, int64_t t, int64_t a, bool departs, const State& st) {
  Source s;
  s.colour = colour;
  if (a >= 0) {
    s.weights[s.n++] = a;
    s.alphaWeighted = true;
    s.a = a;
  }
  if (t >= 0) s.weights[s.n++] = t;
  return Kernel(ct, mode, D, s, departs && a >= 0 && t < 0, st);
}

void Blit(Img& dst, const Img& src, int x, int y, int transFlag, const Img* blend, const State& st) {
  if (!PairOk(dst, src, blend)) return;
  const bool trans = transFlag != 0 && src.useTrans;
  const bool fastSource = blend == nullptr && !BrightOn(st.bright) && !src.alpha;
  Work work;
  const int mode = EffectiveMode(st, work, src.colorType, fastSource, true);
  if (mode < 0) return;
  // The right and bottom edges are exclusive, and the sums are 64-bit so that a large x plus the
  // width cannot overflow. An empty intersection simply runs no loop.
  const int64_t L = std::max<int64_t>({x, st.area.left, 0}),
                R = std::min<int64_t>({int64_t{x} + src.width, st.area.right, dst.width});
  const int64_t T = std::max<int64_t>({y, st.area.top, 0}),
                B = std::min<int64_t>({int64_t{y} + src.height, st.area.bottom, dst.height});
  for (int64_t Y = T; Y < B; ++Y) {
    for (int64_t X = L; X < R; ++X) {
      const int sx = static_cast<int>(X - x), sy = static_cast<int>(Y - y);
      if (work == Work::TwoAdd || work == Work::TwoSub) {
        // Pairs counted from the first drawn dot of the row.
        const int64_t k = X - L;
        if (k % 2 == 1) continue;  // handled with its left partner
        Source a = ReadSource(src, sx, sy, trans, blend, st, mode, true);
        if (X + 1 < R) {
          Source b = ReadSource(src, sx + 1, sy, trans, blend, st, mode, true);
          uint32_t& D0 = dst.at(static_cast<int>(X), static_cast<int>(Y));
          uint32_t& D1 = dst.at(static_cast<int>(X + 1), static_cast<int>(Y));
          if (!a.skip && !b.skip) {
            // The left dot is not masked, so 16-bit destination dots must have their upper half
            // clear.
            uint32_t word = D0 | D1 << 16, col = (a.colour & 0xFFFF) | (b.colour & 0xFFFF) << 16;
            uint32_t r = work == Work::TwoAdd ? TwoDotAdd16(word, col) : TwoDotSub16(word, col);
            D0 = r & 0xFFFF;
            D1 = r >> 16;
          } else if (!a.skip) {
            D0 = FastForm(0, work, D0, a.colour, st);
          } else if (!b.skip) {
            D1 = FastForm(0, work, D1, b.colour, st);
          }
        } else if (!a.skip) {
          uint32_t& D0 = dst.at(static_cast<int>(X), static_cast<int>(Y));
          D0 = FastForm(0, work, D0, a.colour, st);
        }
        continue;
      }
      DrawDot(dst, src, static_cast<int>(X), static_cast<int>(Y), sx, sy, trans, blend, st, mode, work, true);
    }
  }
}

void BlitStretched(Img& dst, const Img& src, Rect r, int transFlag, const Img* blend, const State& st) {
  if (!PairOk(dst, src, blend)) return;
  const int64_t L = std::min(r.left, r.right), R = std::max(r.left, r.right);
  const int64_t T = std::min(r.top, r.bottom), B = std::max(r.top, r.bottom);
  // Swapped edges mean a mirrored draw along that axis.
  const bool mx = r.left > r.right, my = r.top > r.bottom;
  const int64_t dw = R - L, dh = B - T;
  if (dw == 0 || dh == 0 || src.width <= 0 || src.height <= 0) return;
  const bool trans = transFlag != 0 && src.useTrans;
  // An unmirrored draw at source size must go through Blit, which has more fast forms and pairs
  // 16-bit dots.
  if (dw == src.width && dh == src.height && !mx && !my) {
    Blit(dst, src, static_cast<int>(L), static_cast<int>(T), trans ? 1 : 0, blend, st);
    return;
  }
  const bool fastSource = blend == nullptr && !BrightOn(st.bright) && !src.alpha;
  Work work;
  const int mode = EffectiveMode(st, work, src.colorType, fastSource, false);
  if (mode < 0) return;
  // Destination dots per source dot, in 1/65536 units. A source 2 wide drawn 3 wide has step
  // 98304, so offsets 0, 1, 2 sample columns 0, 0, 1.
  const int64_t stepX = FloorDiv(dw * 65536, src.width), stepY = FloorDiv(dh * 65536, src.height);
  const int64_t L2 = std::max<int64_t>({L, st.area.left, 0}), R2 = std::min<int64_t>({R, st.area.right, dst.width});
  const int64_t T2 = std::max<int64_t>({T, st.area.top, 0}), B2 = std::min<int64_t>({B, st.area.bottom, dst.height});
  for (int64_t Y = T2; Y < B2; ++Y) {
    // The offset counts from the unclipped edge, so clipping does not shift the sampling.
    int64_t k = FloorDiv((Y - T) * 65536, stepY);
    const int sy = static_cast<int>(my ? src.height - 1 - k : k);
    for (int64_t X = L2; X < R2; ++X) {
      int64_t j = FloorDiv((X - L) * 65536, stepX);
      const int sx = static_cast<int>(mx ? src.width - 1 - j : j);
      DrawDot(dst, src, static_cast<int>(X), static_cast<int>(Y), sx, sy, trans, blend, st, mode, work, false);
    }
  }
}

// A null rectangle fills the whole image, still limited by the state's area, and swapped edges are
// put in order instead of mirroring.
void FillBox(Img& dst, const Rect* rp, uint32_t colour, const State& st) {
  if (dst.palette || dst.alpha) return;
  Rect r = rp ? *rp : Rect{0, 0, dst.width, dst.height};
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const int64_t L = std::max<int64_t>({r.left, st.area.left, 0}),
                R = std::min<int64_t>({r.right, st.area.right, dst.width});
  const int64_t T = std::max<int64_t>({r.top, st.area.top, 0}),
                B = std::min<int64_t>({r.bottom, st.area.bottom, dst.height});
  const int p = ClampParam(st.param);
  int mode = st.mode;
  if (!ModeHasWork(mode)) return;
  if (mode == 1 && p == 255) mode = 0;
  if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return;
  const int ct = dst.colorType;
  if (ct != 0 && ct != 1) return;
  if (ct == 0) colour &= 0xFFFF;
  Fields c = Split(colour, ct);
  for (int i = 0; i < 3; ++i) {
    // The fill tints over 256 and inverts afterwards, whereas Kernel inverts first and tints over
    // 255. For 255 and tint 128 this gives 127, and Kernel's Mul gives 128.
    if (BrightOn(st.bright)) c.v[i] = FloorDiv(c.v[i] * BrightByte(st.bright, i), 256);
    if (mode == 10) c.v[i] = Pow2(WidthOf(ct, i)) - 1 - c.v[i];
  }
  const uint32_t colTop = ct == 1 ? (colour & 0xFF000000u) : 0;
  for (int64_t Y = T; Y < B; ++Y)
    for (int64_t X = L; X < R; ++X) {
      uint32_t& D = dst.at(static_cast<int>(X), static_cast<int>(Y));
      Fields d = Split(D, ct), out;
      const uint32_t top = ct == 1 ? (D & 0xFF000000u) : 0;
      switch (mode) {
        // A plain fill writes the colour's own top byte, while the mixing modes keep the
        // destination's.
        case 0: D = colTop | Join(c, ct); break;
        case 1:
        case 10:
        case 11:
          for (int i = 0; i < 3; ++i) {
            int64_t target = mode == 11 ? FloorDiv(d.v[i] * c.v[i], Pow2(WidthOf(ct, i))) : c.v[i];
            // The 32-bit fill weighs p over 256 and floors; the 16-bit fill uses p / 255 and
            // truncates toward the old value, so only the latter reaches the target at p = 255.
            out.v[i] = ct == 1 ? MixChannel(d.v[i], target, p, 1) : d.v[i] + Diff(p, target - d.v[i]);
          }
          D = top | Join(out, ct);
          break;
        case 2:
        case 3: {
          Fields v;
          for (int i = 0; i < 3; ++i) v.v[i] = Mul(p, c.v[i]);
          uint32_t V = Join(v, ct);
          if (ct == 1)
            D = mode == 2 ? SatAdd32(D, V, true) : SatSub32(D, V);
          else
            D = mode == 2 ? SatAdd16(D, V, true) : SatSub16(D, V);
          break;
        }
        case 4:
          for (int i = 0; i < 3; ++i) out.v[i] = FloorDiv(d.v[i] * c.v[i], Pow2(WidthOf(ct, i)));
          D = top | Join(out, ct);
          break;
      }
    }
}

}  // namespace oracle
