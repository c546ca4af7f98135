// The one mapping of a window position into the picture's dots, which the
// window layer (a scaled or maximised window) and the engine (the picture
// placed in a window over the display) share: every dot of a picture
// shown at a scale maps back to the picture's dot drawn there, also where
// the scale is not a whole binary fraction (0.8, a 1280 x 720 game in a
// 1024 x 576 window), and both callers agree.
#include <gtest/gtest.h>

#include "lib/base/window.h"
#include "tests/lib_base/library_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

struct PictureMappingCase {
  const char* what;
  int position;
  double origin, scale;
  int expected;
};

const PictureMappingCase kPictureMappingCases[] = {
    {"at its own size", 640, 0, 1.0, 640},
    {"a window smaller than the game (0.8): 800 is dot 1000", 800, 0, 0.8, 1000},
    {"the last window dot at 0.8", 1023, 0, 0.8, 1278},
    {"a float scale of 0.8", 800, 0, static_cast<double>(0.8f), 1000},
    {"enlarged and letterboxed", 1000, 40, 1.5, 640},
    {"left of the letterbox's picture, cut toward zero", 0, 40, 1.5, -26},
    {"a margin of half a dot", 466, 240.5, 1.5, 150},
    {"no scale known: taken as 1", 100, 0, 0.0, 100},
    {"a scale below zero: taken as 1", 100, 10, -2.0, 90},
};

TEST(PictureMapping, AWindowPositionMapsToThePictureDotDrawnThere) {
  for (const PictureMappingCase& c : kPictureMappingCases)
    EXPECT_EQ(Window_MapToPicture(c.position, c.origin, c.scale), c.expected) << c.what;
}

// Every window dot of a picture 1280 dots wide shown 1024 dots wide (0.8)
// maps to the picture dot the present drew there (it scales by whole
// numbers: window dot w shows picture dot w * 1280 / 1024).
TEST(PictureMapping, EveryDotOfAScaledWindowMapsToTheDotDrawnThere) {
  for (int w = 0; w < 1024; ++w) EXPECT_EQ(Window_MapToPicture(w, 0, 0.8), w * 1280 / 1024) << w;
}

using PictureMappingWindowTest = LibraryTest;

// The window layer maps its client positions through the same function.
TEST_F(PictureMappingWindowTest, AScaledWindowMapsItsClientThroughTheSameFunction) {
  Window_SetScaleRate(0.8, 0);
  Start();
  for (const int at : {0, 1, 399, 800, 1023}) {
    int x = at, y = at / 2;
    ASSERT_EQ(Window_ClientToDrawPos(&x, &y), 0);
    EXPECT_EQ(x, Window_MapToPicture(at, 0, 0.8)) << at;
    EXPECT_EQ(y, Window_MapToPicture(at / 2, 0, 0.8)) << at;
  }
}

}  // namespace
}  // namespace zorbe_test
