// End to end: the shop's cards keep their rounded corners. A card is the
// picture of its kind (a plate with corners rounded by 10 dots, transparent
// outside them) with its name, price and marks drawn over it into a picture
// of the card's own; the shop shows that picture as a button. The dots of
// a card's corner that lie outside the rounding must show what is behind
// the card (the shop's cream page), not black: on the software renderer
// and on both GL back ends. (The software renderer makes no pictures with
// alpha to draw into: the card's is one without, drawn with its transparent
// colour left out, so it must start filled with that colour; it started
// black, or with an old picture's dots.)
//
// Needs Xvfb, xwd and the X client libraries; skipped without them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

using e2e::Screenshot;

struct ShopCardRenderer {
  const char* name;
  bool software;                 // -safemode, else the GPU chain with `env`
  std::vector<std::string> env;  // besides Mesa's suppressions
};
void PrintTo(const ShopCardRenderer& r, std::ostream* os) { *os << r.name; }

// The day's panels and the shop, as the sample's first scene opens them.
const char kShopScene[] =
    "LAYERLOAD 0, \"bg\\park.png\"\r\nDATE_SET 2026, 4, 1\r\nDATE_OPEN\r\nMONEY_SET 1200, 0\r\nMONEY_OPEN\r\n"
    "WAIT 30\r\nSHOPMODE_BUY\r\nWAIT 6000\r\n";

// The shop's cards: 370 x 160, the first at 170, 150, the next 510 to the
// right, the rows 170 apart. The shop's page (its cream inside) lies
// behind all of them.
constexpr int kCardWidth = 370, kCardHeight = 160;
constexpr uint32_t kShopPage = 0xFAEED7;

struct CardCorner {
  const char* what;
  int x, y;    // the corner's outermost dot on the screen
  int dx, dy;  // inwards
};

// The four corners of the card at (left, top).
std::vector<CardCorner> CornersOf(int left, int top) {
  const int right = left + kCardWidth - 1, bottom = top + kCardHeight - 1;
  return {{"top left", left, top, 1, 1},
          {"top right", right, top, -1, 1},
          {"bottom left", left, bottom, 1, -1},
          {"bottom right", right, bottom, -1, -1}};
}

bool CornerDotIs(uint32_t c, uint32_t rgb, int tolerance) {
  return std::abs(Screenshot::R(c) - Screenshot::R(rgb)) <= tolerance &&
         std::abs(Screenshot::G(c) - Screenshot::G(rgb)) <= tolerance &&
         std::abs(Screenshot::B(c) - Screenshot::B(rgb)) <= tolerance;
}

// The dots of each corner outside the rounding (the corner dot and the two
// beside it along the edges) show the shop's page; what each shows when
// not.
::testing::AssertionResult CornersShowThePage(const Screenshot& s, const std::vector<CardCorner>& corners) {
  std::ostringstream wrong;
  for (const CardCorner& c : corners) {
    const int dots[3][2] = {{c.x, c.y}, {c.x + c.dx, c.y}, {c.x, c.y + c.dy}};
    for (const auto& d : dots)
      if (!CornerDotIs(s.At(d[0], d[1]), kShopPage, 12))
        wrong << " " << c.what << " (" << d[0] << "," << d[1] << ": " << std::hex << s.At(d[0], d[1]) << std::dec
              << ")";
  }
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "corner dots not of the shop's page (faeed7):" << wrong.str();
}

class ShopCardCorners : public ::testing::TestWithParam<ShopCardRenderer> {};

TEST_P(ShopCardCorners, ShowTheShopsPageBehindTheCard) {
  const ShopCardRenderer& r = GetParam();
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.SafeMode = r.software;
  run.ExtraEnv = r.env;
  if (r.software)
    run.ExtraEnv.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS);
  else
    run.ExtraEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
  const std::filesystem::path game = run.CopySampleStartingWith("shop_card_corners.txt", kShopScene);
  ASSERT_FALSE(game.empty());
  run.Start(game);
  ASSERT_FALSE(HasFatalFailure());
  // The pointer in the shop's dim margin, on no card and no button.
  run.x.Move(20, 700);
  ASSERT_TRUE(run.WaitFor("zorbe: shop shown", 240)) << run.Log();
  // The first card, and the last of the five (third row, left).
  std::vector<CardCorner> corners = CornersOf(170, 150);
  for (const CardCorner& c : CornersOf(170, 150 + 2 * 170)) corners.push_back(c);
  // The first card's inside left of its words (its kind's colour): the
  // shop has dropped in whole.
  const auto cardsIn = [](const Screenshot& s) { return s.Near(180, 170, 230, 290, 0xFFF0F0, 12) > 50 * 120 / 2; };
  ASSERT_TRUE(run.UntilSettled(cardsIn, e2e::SampleRun::kPatience)) << run.Log();
  ::testing::AssertionResult corner = ::testing::AssertionFailure() << "no screenshot";
  const bool shown = run.Until(
      [&](const Screenshot& s) {
        corner = CornersShowThePage(s, corners);
        return static_cast<bool>(corner);
      },
      10);
  if (!shown) run.KeepShot(std::string("e2e_shop_card_corners_") + r.name + ".xwd");
  EXPECT_TRUE(shown) << corner.message();
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, ShopCardCorners,
    ::testing::Values(
        ShopCardRenderer{"software", true, {}},
        ShopCardRenderer{"gl3", false, {"ZORBE_GPU_BACKEND=gl3", "ZORBE_GL_ALLOW_SOFTWARE=1"}},
        ShopCardRenderer{
            "gl2", false, {"MESA_GL_VERSION_OVERRIDE=2.1", "ZORBE_GPU_BACKEND=gl2", "ZORBE_GL_ALLOW_SOFTWARE=1"}}),
    [](const ::testing::TestParamInfo<ShopCardRenderer>& info) { return std::string(info.param.name); });

}  // namespace
