// End to end: a click names the layer drawn under it. A copy of the sample
// starts with a figure on layer 10 over the park, the camera zoomed to 125 %
// and moved, and waits for a click (SELECT_MOUSECLICK); the scenario says
// "Aoi." when _LAYER is 10 and "Nothing here." otherwise. The test finds the
// figure's face on the screen, clicks it, then clicks the bare sky just left
// of the face, inside the picture's rectangle but where the figure is clear.
// Another scene turns three opaque bars, one zoomed as well, and clicks the
// dots at the ends of their drawn rows and those just outside them, on the
// software renderer and on each GL back end: a click names the layer
// exactly where the bar is drawn.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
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

// Three opaque bars, each turned its own way: layer 90 by 30 degrees and
// zoomed to 150 % (600 x 36 dots), layer 91 by 10 degrees and layer 92 by
// a quarter turn, neither zoomed (400 x 24). The script jumps to a label
// of its own for each layer a click names (the debug mode logs each
// label reached), or to NOTHING.
std::string TurnedBarsScene() {
  return "LAYERLOAD 90, \"system\\config\\slider_fill.png\", 0, -160\r\n"
         "LAYERANGLE 90, 1, 30\r\n"
         "LAYERZOOM 90, 1, 150, 150\r\n"
         "LAYERLOAD 91, \"system\\config\\slider_fill.png\", 0, 60\r\n"
         "LAYERANGLE 91, 1, 10\r\n"
         "LAYERLOAD 92, \"system\\config\\slider_fill.png\", 480, -100\r\n"
         "LAYERANGLE 92, 1, 90\r\n"
         "LABEL ASK\r\n"
         "SELECT_MOUSECLICK\r\n"
         "IF _LAYER = 90 THEN GOTO BAR90\r\n"
         "IF _LAYER = 91 THEN GOTO BAR91\r\n"
         "IF _LAYER = 92 THEN GOTO BAR92\r\n"
         "GOTO NOTHING\r\n"
         "LABEL BAR90\r\nGOTO ASK\r\n"
         "LABEL BAR91\r\nGOTO ASK\r\n"
         "LABEL BAR92\r\nGOTO ASK\r\n"
         "LABEL NOTHING\r\nGOTO ASK\r\n";
}

// Where each bar may be drawn (the screen's centre is 640, 360): a box
// that holds no other bar.
struct BarArea {
  int layer;
  int left, top, right, bottom;
};
constexpr BarArea kBars[] = {{90, 300, 0, 980, 371}, {91, 380, 372, 900, 500}, {92, 1000, 0, 1280, 500}};

// The dots of the bar: its light rim (E0E8F0), its orange fill (E07010)
// and, where a GL back end samples them bilinearly, their mixes (no other
// picture of the scene has that red: the sample's showcase is taken out).
bool BarDot(uint32_t c) { return Screenshot::R(c) == 0xE0 && Screenshot::G(c) >= 0x70 && Screenshot::B(c) >= 0x10; }

// The first and last dot of row y of a bar's area that the bar covers
// (-1 when none).
std::pair<int, int> DrawnSpan(const Screenshot& shot, const BarArea& bar, int y) {
  int first = -1, last = -1;
  for (int x = bar.left; x < bar.right; ++x)
    if (BarDot(shot.At(x, y))) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// The rows of a bar's area that show it, first and last (-1 when none).
std::pair<int, int> DrawnRows(const Screenshot& shot, const BarArea& bar) {
  int top = -1, bottom = -1;
  for (int y = bar.top; y < bar.bottom; ++y)
    if (DrawnSpan(shot, bar, y).first >= 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  return {top, bottom};
}

struct Renderer {
  const char* name;
  bool safeMode;
  std::vector<std::string> env;
  const char* started;  // the log line of the back end that must draw ("" for software)
};
void PrintTo(const Renderer& r, std::ostream* os) { *os << r.name; }

class TurnedLayerClick : public ::testing::TestWithParam<Renderer> {};

// Clicks on the first and last dot that each bar covers in a few of its
// rows, and on the dots just beside them, name that bar's layer exactly
// where it is drawn, whichever renderer draws it.
TEST_P(TurnedLayerClick, ATurnedLayerIsNamedExactlyWhereItIsDrawn) {
  const Renderer& renderer = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.SafeMode = renderer.safeMode;
  run.ExtraArgs = {"--debug"};
  run.ExtraEnv = renderer.env;
  const std::filesystem::path game = run.CopySampleStartingWith("turned_bars.txt", TurnedBarsScene());
  ASSERT_FALSE(game.empty());
  // Without its picture the sample's showcase stays away: it would show
  // behind the bars, and its turning picture (a sky with the bar's red) and
  // its labels (the bar's rim colour) would pass for bar dots in some frames.
  ASSERT_TRUE(std::filesystem::remove(game / "data/showcase.png"));
  run.Start(game);
  if (::testing::Test::HasFatalFailure()) return;
  // Every bar drawn turned and zoomed, far higher than its 24 or 36 dots.
  Screenshot shot;
  const auto barsShown = [&](const Screenshot& s) {
    for (const BarArea& bar : kBars) {
      const auto [top, bottom] = DrawnRows(s, bar);
      if (top < 0 || bottom - top < (bar.layer == 91 ? 60 : 200)) return false;
    }
    shot = s;
    return true;
  };
  const bool shown = run.UntilSettled(barsShown, 120);
  if (!shown) run.KeepShot(std::string("e2e_turned_bars_") + renderer.name + ".xwd");
  ASSERT_TRUE(shown) << "the turned bars\n" << run.Log();
  if (*renderer.started) {
    EXPECT_TRUE(run.Logged(renderer.started)) << run.Log();
  }

  // The edge dots of rows across each bar, inside and just outside.
  struct Probe {
    int x, y, layer;  // the layer the click names (0: none)
  };
  std::vector<Probe> probes;
  constexpr int kRows = 3;
  for (const BarArea& bar : kBars) {
    const auto [top, bottom] = DrawnRows(shot, bar);
    for (int k = 1; k <= kRows; ++k) {
      const int y = top + (bottom - top) * k / (kRows + 1);
      const auto [first, last] = DrawnSpan(shot, bar, y);
      ASSERT_GT(first, bar.left) << "row " << y << " of layer " << bar.layer;
      ASSERT_LT(last, bar.right - 1) << "row " << y << " of layer " << bar.layer;
      probes.push_back({first, y, bar.layer});
      probes.push_back({first - 1, y, 0});
      probes.push_back({last, y, bar.layer});
      probes.push_back({last + 1, y, 0});
    }
  }
  const auto named = [&run](int layer) {
    return e2e::Count(run.Log(), layer ? "label BAR" + std::to_string(layer) + " (" : "label NOTHING (");
  };
  const auto answers = [&named] { return named(90) + named(91) + named(92) + named(0); };
  int asked = 0;
  for (const Probe& p : probes) {
    // The script waits at the question again, then takes one click.
    ASSERT_TRUE(run.WaitForCount("label ASK (", asked + 1, 60)) << run.Log();
    const int before = named(p.layer);
    ASSERT_TRUE(run.TapTaken(p.x, p.y)) << run.Log();
    ++asked;
    ASSERT_TRUE(run.WaitUntil([&] { return answers() >= asked; }, 60)) << run.Log();
    EXPECT_EQ(named(p.layer), before + 1)
        << "a click at " << p.x << ", " << p.y
        << (p.layer ? ", an edge dot of layer " + std::to_string(p.layer) : std::string(", beside a bar"));
  }
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, TurnedLayerClick,
    ::testing::Values(Renderer{"software", true, {}, ""},
                      // The GL runs as the shop card's: Mesa's allocations of a module it has let go
                      // of by the end are no leaks of ours, and cannot be named to be suppressed.
                      Renderer{"gl3",
                               false,
                               {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1", "ZORBE_LOG_STDERR=1",
                                "ASAN_OPTIONS=detect_leaks=0"},
                               "描画バックエンド gl3 を開始しました"},
                      Renderer{"gl2",
                               false,
                               {"MESA_GL_VERSION_OVERRIDE=2.1", "ZORBE_GPU_BACKEND=gl2", "ZORBE_GL_ALLOW_SOFTWARE=1",
                                "ZORBE_LOG_STDERR=1", "ASAN_OPTIONS=detect_leaks=0"},
                               "描画バックエンド gl2 を開始しました"}),
    [](const ::testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

}  // namespace
