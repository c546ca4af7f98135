#include "engine/fast_sin.h"

#include <cmath>
#include <cstdint>

namespace {

struct SinEntry {
  float value;
  float slope;  // per 1/65,536 of an entry
};

const SinEntry* Table() {
  static const struct Built {
    SinEntry e[256];
    Built() {
      const double twoPi = 6.283185307179586;
      for (int i = 0; i < 256; ++i) e[i].value = static_cast<float>(std::sin(i * twoPi / 256.0));
      for (int i = 0; i < 256; ++i) e[i].slope = (e[(i + 1) & 255].value - e[i].value) / 65536.0f;
    }
  } table;
  return table.e;
}

// The angle as a fraction of a turn in 8.16 fixed point (negative angles give
// negative values, which the masks below wrap correctly).
int32_t TurnFixed(float angle) {
  float t = angle / 6.2831855f;
  float frac = t - std::trunc(t);
  if (!std::isfinite(frac)) return 0;
  return static_cast<int32_t>(frac * 16777216.0f);
}

float Lookup(int32_t f) {
  const SinEntry& e = Table()[(f >> 16) & 255];
  return e.value + static_cast<float>(f & 0xFFFF) * e.slope;
}

}  // namespace

float FastSin(float angle) { return Lookup(TurnFixed(angle)); }
float FastCos(float angle) { return Lookup(TurnFixed(angle) + (1 << 22)); }
