// End to end: a click names the layer drawn under it. A copy of the sample
// starts with a figure on layer 10 over the park, the camera zoomed to 125 %
// and moved, and waits for a click (SELECT_MOUSECLICK); the scenario says
// "Aoi." when _LAYER is 10 and "Nothing here." otherwise. The test finds the
// figure's face on the screen, clicks it, then clicks the bare sky just left
// of the face, inside the picture's rectangle but where the figure is clear.
// A second copy turns and zooms an opaque bar and clicks the dots at the
// ends of its drawn rows and those just outside them: a click names the
// layer exactly where the bar is drawn.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

// An opaque bar on layer 90, turned by 30 degrees and zoomed to 150 %; each
// click names layer 90 or none.
std::string TurnedBarScene() {
  return "LAYERLOAD 90, \"system\\config\\slider_fill.png\", 0, -160\r\n"
         "LAYERANGLE 90, 1, 30\r\n"
         "LAYERZOOM 90, 1, 150, 150\r\n"
         "LABEL ASK\r\n"
         "SELECT_MOUSECLICK\r\n"
         "IF _LAYER = 90 THEN GOTO BAR\r\n" +
         e2e::Line("Nothing here.") + "GOTO ASK\r\nLABEL BAR\r\n" + e2e::Line("The bar.") + "GOTO ASK\r\n";
}

// Where the bar may be drawn: the layer's place is taken from the screen's
// centre, so the bar, 600 dots long once zoomed, turns about (640, 200).
constexpr int kBarLeft = 300, kBarRight = 980;

// The first and last dot of row y that the bar covers (-1 when none): the
// dots of its two colours, its light rim and its orange fill.
std::pair<int, int> DrawnSpan(const Screenshot& shot, int y) {
  int first = -1, last = -1;
  for (int x = kBarLeft; x < kBarRight; ++x)
    if (shot.At(x, y) == 0xE0E8F0u || shot.At(x, y) == 0xE07010u) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// Row y shows the bar's orange (no other picture of the scene has it).
bool OrangeIn(const Screenshot& shot, int y) {
  for (int x = kBarLeft; x < kBarRight; ++x)
    if (shot.At(x, y) == 0xE07010u) return true;
  return false;
}

TEST_F(LayerClick, ATurnedZoomedLayerIsNamedExactlyWhereItIsDrawn) {
  const std::filesystem::path game = run.CopySampleStartingWith("turned_bar.txt", TurnedBarScene());
  ASSERT_FALSE(game.empty());
  if (!Started(game)) return;
  // The bar drawn turned: far higher than its 36 dots, and a row across
  // its middle wider than that.
  int top = -1, bottom = -1;
  Screenshot shot;
  const auto barShown = [&](const Screenshot& s) {
    top = bottom = -1;
    for (int y = 0; y < s.height; ++y)
      if (OrangeIn(s, y)) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top < 0) return false;
    const auto [first, last] = DrawnSpan(s, (top + bottom) / 2);
    shot = s;
    return last - first > 40 && bottom - top > 200;
  };
  const bool shown = run.UntilSettled(barShown, 120);
  if (!shown) run.KeepShot("e2e_layer_click_turned.xwd");
  ASSERT_TRUE(shown) << "the turned bar\n" << run.Log();
  ASSERT_TRUE(run.Shoot(shot));
  ASSERT_TRUE(barShown(shot));
  ASSERT_LT(bottom, 500) << "the bar stands above the message window";
  ASSERT_GT(top, 0) << "the bar stands below the screen's top";

  // The edge dots of rows across the bar, inside and just outside.
  struct Probe {
    int x, y;
    bool bar;
  };
  std::vector<Probe> probes;
  constexpr int kRows = 12;
  for (int k = 1; k <= kRows; ++k) {
    const int y = top + (bottom - top) * k / (kRows + 1);
    const auto [first, last] = DrawnSpan(shot, y);
    ASSERT_GT(first, kBarLeft) << "row " << y;
    ASSERT_LT(last, kBarRight - 1) << "row " << y;
    probes.push_back({first, y, true});
    probes.push_back({first - 1, y, false});
    probes.push_back({last, y, true});
    probes.push_back({last + 1, y, false});
  }
  int said = 0;
  for (const Probe& p : probes) {
    ++said;
    // A click passes the line before; a further one is the wait's.
    ASSERT_TRUE(run.ClickUntilLogged(p.x, p.y, "zorbe: message " + std::to_string(said) + " ", 1, 120)) << run.Log();
    const std::string line = run.Message(said);
    EXPECT_NE(line.find(p.bar ? "The bar." : "Nothing here."), std::string::npos)
        << "a click at " << p.x << ", " << p.y << (p.bar ? ", the bar's edge dot" : ", beside the bar") << ": " << line;
  }
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
