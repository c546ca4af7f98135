// A picture of the sample's screen to compare a later one with: a
// screenshot and the dots that move by themselves (a sparkle, a turning
// item, the prompt), those that differ in a few shots some frames later,
// widened by a few dots. Dots that stand still and show otherwise later
// mean the screen changed.
#pragma once
#include <cstdlib>
#include <vector>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

struct StillPicture {
  Screenshot shot;
  std::vector<bool> moving;
};

// Three more looks, 20 of the program's frames apart.
inline bool TakeStill(SampleRun& run, StillPicture* still) {
  if (!run.Shoot(still->shot)) return false;
  const int w = still->shot.width, h = still->shot.height;
  still->moving.assign(static_cast<size_t>(w) * h, false);
  for (int look = 0; look < 3; ++look) {
    if (!run.WaitFrames(20)) return false;
    Screenshot later;
    if (!run.Shoot(later) || later.width != w || later.height != h) return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (later.At(x, y) != still->shot.At(x, y))
          for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
              const int mx = x + dx, my = y + dy;
              if (mx >= 0 && my >= 0 && mx < w && my < h) still->moving[static_cast<size_t>(my) * w + mx] = true;
            }
  }
  return true;
}

// Still dots of `before` (from row `top` down) that `now` shows otherwise,
// more than 8 per channel apart; -1 when the sizes differ.
inline long ChangedDots(const StillPicture& before, const Screenshot& now, int top = 0) {
  if (now.width != before.shot.width || now.height != before.shot.height) return -1;
  long changed = 0;
  for (int y = top; y < now.height; ++y)
    for (int x = 0; x < now.width; ++x) {
      if (before.moving[static_cast<size_t>(y) * now.width + x]) continue;
      const uint32_t a = before.shot.At(x, y), b = now.At(x, y);
      changed += std::abs(Screenshot::R(a) - Screenshot::R(b)) > 8 ||
                 std::abs(Screenshot::G(a) - Screenshot::G(b)) > 8 || std::abs(Screenshot::B(a) - Screenshot::B(b)) > 8;
    }
  return changed;
}

}  // namespace e2e
