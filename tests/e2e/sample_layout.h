// Where the sample's layout puts what the end-to-end tests click.
#pragma once
#include <functional>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

// The message window's quick-save and quick-load buttons (window at 40, 510;
// its buttons at y 152 within it, quick save at x 880, quick load at 940).
inline constexpr int kQuickSaveX = 40 + 880 + 26, kQuickLoadX = 40 + 940 + 26, kButtonY = 510 + 152 + 15;
// The question's "yes" (the question at 400, 260; "yes" at 60, 120 in it).
inline constexpr int kYesX = 400 + 60 + 50, kYesY = 260 + 120 + 24;
// Where clicks advance the lines without touching a choice bar (the bars
// stand at 360, 180 and 360, 260; 480 x 56) or a title button (480, 340 and
// below).
inline constexpr int kLineX = 640, kLineY = 150;

// The light frame of a plate (a window button or an answer of a question;
// its top-left dot at (x, y)) stands at its place.
inline std::function<bool(const Screenshot&)> LightFrameAt(int x, int y) {
  return [x, y](const Screenshot& shot) {
    const uint32_t c = shot.At(x + 1, y + 1);
    return Screenshot::R(c) > 200 && Screenshot::G(c) > 200 && Screenshot::B(c) > 230;
  };
}

// A page the title leads to (the gallery, the scene menu, the medal list)
// has its heading: the letters' cream over the band where it stands (380 to
// 900, 80 to 180), and nothing of the title's name under it (whose letters
// reach down to 234, 350 to 930).
inline bool PageHeadingShown(const Screenshot& shot) {
  constexpr uint32_t kLetters = 0xFFF4D2;
  return shot.Near(380, 80, 900, 180, kLetters, 12) > 2000 && shot.Near(350, 185, 930, 234, kLetters, 12) == 0;
}

}  // namespace e2e
