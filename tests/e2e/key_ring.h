// The keys' light ring the program draws around a button lit by the arrows
// (a light band three dots wide just outside the button, a dark one around
// it), as the end-to-end tests look for it.
#pragma once
#include <cstdint>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

// The ring's light band stands along the top and bottom edges of the
// button at (x, y), w x h: nine in ten of its dots there.
inline bool KeyRinged(const Screenshot& s, int x, int y, int w, int h) {
  const auto light = [](uint32_t c) {
    return Screenshot::R(c) > 230 && Screenshot::G(c) > 220 && Screenshot::B(c) > 170;
  };
  int n = 0;
  for (int px = x; px < x + w; ++px)
    for (int d = 1; d <= 3; ++d) {
      if (y - d >= 0) n += light(s.At(px, y - d));
      if (y + h - 1 + d < s.height) n += light(s.At(px, y + h - 1 + d));
    }
  return n > w * 6 * 9 / 10;
}

}  // namespace e2e
