// A test picture for the software back screen: eight colour bars (white,
// yellow, cyan, green, magenta, red, blue, black) over the top three
// quarters, a grey ramp of eight steps below them, and a one-dot red frame
// round the edge. Drawn and read back by the present tests and benchmark.
#pragma once
#include <cstdint>

namespace DaDor {

// Draws the picture over the whole software draw target (the main screen
// for the screen codes); -1 without one (also in hardware mode).
int Graphics_DrawTestPattern();

// The 0x00RRGGBB the picture has at screen dot (x, y) of a w x h screen.
uint32_t Graphics_TestPatternColor(int x, int y, int w, int h);

}  // namespace DaDor
