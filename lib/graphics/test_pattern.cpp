/*
 * Paints a test picture into the software draw target and, on its own path, computes the colour
 * each dot of that picture has. Both paths must cut the bars at the same dots, so their edge
 * arithmetic belongs together.
 */
#include "lib/graphics/test_pattern.h"

#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/screen_mode.h"

namespace DaDor {

namespace {

constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

uint32_t grey(int step) {
  // Step 0 gives 0, step 3 gives 765 / 7 = 109 and step 7 gives 255.
  uint32_t v = static_cast<uint32_t>(step * 255 / 7);
  return v << 16 | v << 8 | v;
}

}  // namespace

uint32_t Graphics_TestPatternColor(int x, int y, int w, int h) {
  if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return 0xFF0000;
  const int column = static_cast<int>(int64_t(x) * 8 / w);
  return y < h * 3 / 4 ? kBars[column] : grey(column);
}

int Graphics_DrawTestPattern() {
  MEMIMG* screen = DrawStateRecord.softTarget;
  if (!screen || !MemImg_IsValid(screen)) screen = GraphicsLayer.mainScreen;
  if (!screen || !MemImg_IsValid(screen)) return -1;
  const int w = screen->width, h = screen->height;
  const int split = h * 3 / 4;
  for (int column = 0; column < 8; ++column) {
    // Rounds up to match the floor in Graphics_TestPatternColor: with w = 10, bar 1 starts at (10
    // + 7) / 8 = 2, and x = 2 gives 16 / 10 = 1.
    const int left = static_cast<int>((int64_t(column) * w + 7) / 8);
    const int right = static_cast<int>((int64_t(column + 1) * w + 7) / 8);
    MemImgRect top{left, 0, right, split};
    MemImg_Clear(screen, &top, Screen_ColorCodeFor(screen, kBars[column]));
    MemImgRect bottom{left, split, right, h};
    MemImg_Clear(screen, &bottom, Screen_ColorCodeFor(screen, grey(column)));
  }
  const uint32_t red = Screen_ColorCodeFor(screen, 0xFF0000);
  const MemImgRect frame[4] = {{0, 0, w, 1}, {0, h - 1, w, h}, {0, 0, 1, h}, {w - 1, 0, w, h}};
  for (const MemImgRect& r : frame) MemImg_Clear(screen, &r, red);
  return 0;
}

}  // namespace DaDor
