// End to end: a click names the layer drawn under it. A copy of the sample
// starts with a figure on layer 10 over the park, the camera zoomed to 125 %
// and moved, and waits for a click (SELECT_MOUSECLICK); the scenario says
// "Aoi." when _LAYER is 10 and "Nothing here." otherwise. The test finds the
// figure's face on the screen, clicks it, then clicks the bare sky just left
// of the face, inside the picture's rectangle but where the figure is clear.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/scenario_lines.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

std::string LayerClickScene() {
  return "LAYERLOAD 0, \"bg\\park.png\"\r\n"
         "LAYERLOAD 10, \"chara\\aoi.png\", 200, 160\r\n"
         "CAMERAZOOMPASS 1, 1, 125, 125\r\n"
         "CAMERAMOVEPASS 1, 1, 60, -30\r\n"
         "LABEL ASK\r\n"
         "SELECT_MOUSECLICK\r\n"
         "IF _LAYER = 10 THEN GOTO FIGURE\r\n" +
         e2e::Line("Nothing here.") + "GOTO ASK\r\nLABEL FIGURE\r\n" + e2e::Line("Aoi.") + "GOTO ASK\r\n";
}

// The dots of the figure's face (its skin colour), as a box.
struct Face {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Found() const { return right - left > 40 && bottom - top > 40; }
};

Face FindFace(const Screenshot& shot) {
  Face f;
  for (int y = 0; y < shot.height; y += 2)
    for (int x = 0; x < shot.width; x += 2) {
      const uint32_t c = shot.At(x, y);
      if (Screenshot::R(c) != 250 || Screenshot::G(c) != 224 || Screenshot::B(c) != 200) continue;
      f.left = std::min(f.left, x);
      f.top = std::min(f.top, y);
      f.right = std::max(f.right, x);
      f.bottom = std::max(f.bottom, y);
    }
  return f;
}

using LayerClick = e2e::SampleTest;

TEST_F(LayerClick, AClickNamesTheLayerDrawnUnderIt) {
  const std::filesystem::path game = run.CopySampleStartingWith("layer_click.txt", LayerClickScene());
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  // The face on screen, the camera's zoom done (the face 125 % of its 140
  // dots wide).
  Face face;
  const bool shown = run.UntilSettled(
      [&face](const Screenshot& shot) {
        face = FindFace(shot);
        return face.Found() && face.right - face.left > 160;
      },
      120);
  if (!shown) run.KeepShot("e2e_layer_click.xwd");
  ASSERT_TRUE(shown) << "the figure's face, zoomed\n" << run.Log();
  const int cy = (face.top + face.bottom) / 2;

  ASSERT_TRUE(run.ClickUntilLogged((face.left + face.right) / 2, cy, "zorbe: message 1 ", 1, 120)) << run.Log();
  EXPECT_NE(run.Message(1).find("Aoi."), std::string::npos) << run.Message(1);
  // Left of the face, inside the figure's picture (its face starts 90 of
  // its 320 dots in): nothing is drawn there. The first click passes the
  // line, a further one is the wait's.
  ASSERT_TRUE(run.ClickUntilLogged(face.left - 40, cy, "zorbe: message 2 ", 1, 120)) << run.Log();
  EXPECT_NE(run.Message(2).find("Nothing here."), std::string::npos) << run.Message(2);
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
