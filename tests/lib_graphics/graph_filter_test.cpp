// The graph filter and blend front end: validation and clipping (seen
// through a recording device op), the pass loop, the work images, and the
// software results of every kind on one- to four-dot fixtures.
#include "lib/graphics/graph_filter.h"

#include <cmath>
#include <cstdint>
#include <random>

#include "lib/image/color_format.h"
#include "lib/image/dib.h"
#include "lib/soft/fx.h"
#include "tests/lib_graphics/graph_filter_fixture.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {
using namespace fxtest;

// ---------------------------------------------------------------- clipping

TEST_F(FilterTest, ClippingTable) {
  // The three graphs differ in both sizes, so a cut at 64 x 48, 40 x 30 or 50 x 40 shows which
  // graph caused it. The wide and narrow pair serves the down-scale case.
  const int src = MakeGraph(64, 48, 0xFF808080u);
  const int dst = MakeGraph(40, 30, 0xFF000000u);
  const int blend = MakeGraph(50, 40, 0xFFFFFFFFu);
  const int wide = MakeGraph(256, 16, 0xFF808080u);
  const int narrow = MakeGraph(30, 16, 0u);
  struct Case {
    const char* what;
    int blendFlag, source, destination, kind, ratio;
    int x1, y1, x2, y2, bx, by, dx, dy;
    std::vector<int32_t> params;
    int result;
    // Whether the device op runs. A rectangle that is cut away completely is a success with
    // nothing to do: the result is 0 and the op is not called, unlike an empty rectangle, which
    // gives -1.
    bool called;
    // Expected context when called: x1, y1, x2, y2, blend x, y, dest x, y, divisor.
    int e[9];
    float ratioOut;
  };
  // A cut at one corner moves the other corners along with it. With x1 = -10 the rectangle starts
  // at 0 and the blend and destination move to 10; with the destination at -3, x1 and the blend
  // move to 3 and the destination to 0. Blending from 45 in a graph 50 wide leaves 5 dots. The
  // down-scale is cut in source dots: 30 destination dots x 4 = 120. Divisors become 2, 4 or 8,
  // rounded up and capped at 8.
  const Case cases[] = {
      {"empty width", 0, src, dst, 6, 0, 5, 5, 5, 9, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"empty height", 0, src, dst, 6, 0, 5, 9, 8, 3, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"negative origin",
       1,
       src,
       dst,
       0,
       255,
       -10,
       -5,
       20,
       20,
       0,
       0,
       0,
       0,
       {},
       0,
       true,
       {0, 0, 20, 20, 10, 5, 10, 5, 1},
       1.0f},
      {"negative destination",
       1,
       src,
       dst,
       0,
       255,
       0,
       0,
       20,
       20,
       0,
       0,
       -3,
       -4,
       {},
       0,
       true,
       {3, 4, 20, 20, 3, 4, 0, 0, 1},
       1.0f},
      {"outside the source", 0, src, dst, 6, 0, 100, 100, 120, 120, 0, 0, 0, 0, {}, 0, false, {}, 0},
      {"outside the destination", 0, src, dst, 6, 0, 0, 0, 10, 10, 0, 0, 40, 0, {}, 0, false, {}, 0},
      {"cut to the destination",
       0,
       src,
       dst,
       6,
       0,
       0,
       0,
       64,
       48,
       0,
       0,
       0,
       0,
       {},
       0,
       true,
       {0, 0, 40, 30, 0, 0, 0, 0, 1},
       0},
      {"cut to the source",
       0,
       src,
       dst,
       6,
       0,
       50,
       40,
       90,
       90,
       0,
       0,
       0,
       0,
       {},
       0,
       true,
       {50, 40, 64, 48, 0, 0, 0, 0, 1},
       0},
      {"filter kind 25", 0, src, dst, 25, 0, 0, 0, 8, 8, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"filter kind -1", 0, src, dst, -1, 0, 0, 0, 8, 8, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"blend kind 34", 1, src, dst, 34, 0, 0, 0, 8, 8, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"blend kind -1", 1, src, dst, -1, 0, 0, 0, 8, 8, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"invalid source", 0, 12345, dst, 6, 0, 0, 0, 8, 8, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"invalid destination", 0, src, -1, 6, 0, 0, 0, 8, 8, 0, 0, 0, 0, {}, -1, false, {}, 0},
      {"ratio 300 acts as 255",
       1,
       src,
       dst,
       0,
       300,
       0,
       0,
       8,
       8,
       0,
       0,
       0,
       0,
       {},
       0,
       true,
       {0, 0, 8, 8, 0, 0, 0, 0, 1},
       1.0f},
      {"ratio -5 acts as 0", 1, src, dst, 0, -5, 0, 0, 8, 8, 0, 0, 0, 0, {}, 0, true, {0, 0, 8, 8, 0, 0, 0, 0, 1}, 0},
      {"divisor 0 -> 2", 0, src, dst, 2, 0, 0, 0, 8, 8, 0, 0, 0, 0, {0}, 0, true, {0, 0, 8, 8, 0, 0, 0, 0, 2}, 0},
      {"divisor 1 -> 2", 0, src, dst, 2, 0, 0, 0, 8, 8, 0, 0, 0, 0, {1}, 0, true, {0, 0, 8, 8, 0, 0, 0, 0, 2}, 0},
      {"divisor 3 -> 4", 0, src, dst, 2, 0, 0, 0, 8, 8, 0, 0, 0, 0, {3}, 0, true, {0, 0, 8, 8, 0, 0, 0, 0, 4}, 0},
      {"divisor 5 -> 8", 0, src, dst, 2, 0, 0, 0, 8, 8, 0, 0, 0, 0, {5}, 0, true, {0, 0, 8, 8, 0, 0, 0, 0, 8}, 0},
      {"divisor 100 -> 8", 0, src, dst, 2, 0, 0, 0, 8, 8, 0, 0, 0, 0, {100}, 0, true, {0, 0, 8, 8, 0, 0, 0, 0, 8}, 0},
      {"down-scale cut 200 -> 120",
       0,
       wide,
       narrow,
       2,
       0,
       0,
       0,
       200,
       16,
       0,
       0,
       0,
       0,
       {4},
       0,
       true,
       {0, 0, 120, 16, 0, 0, 0, 0, 4},
       0},
      {"blend rectangle past the blend graph",
       1,
       src,
       dst,
       0,
       255,
       0,
       0,
       20,
       20,
       45,
       35,
       0,
       0,
       {},
       0,
       true,
       {0, 0, 5, 5, 45, 35, 0, 0, 1},
       1.0f},
      {"blend rectangle left of the blend graph",
       1,
       src,
       dst,
       0,
       255,
       0,
       0,
       20,
       20,
       -5,
       -2,
       0,
       0,
       {},
       0,
       true,
       {5, 2, 20, 20, 0, 0, 5, 2, 1},
       1.0f},
      {"blend rectangle outside the blend graph", 1, src, dst, 0, 255, 0, 0, 20, 20, 60, 0, 0, 0, {}, 0, false, {}, 0},
      {"extreme coordinates do not overflow",
       1,
       src,
       dst,
       0,
       255,
       INT32_MIN,
       INT32_MIN,
       10,
       10,
       INT32_MAX,
       0,
       0,
       0,
       {},
       0,
       false,
       {},
       0},
      {"extreme destination",
       0,
       src,
       dst,
       6,
       0,
       0,
       0,
       INT32_MAX,
       INT32_MAX,
       0,
       0,
       INT32_MIN,
       INT32_MIN,
       {},
       0,
       false,
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case: its constructor empties the record and installs the op, and its
    // destructor takes the op out again, so contexts[0] belongs to this case.
    DeviceCapture cap;
    const int r =
        GraphFx_Run(c.blendFlag, c.source, c.blendFlag ? blend : -1, c.destination, c.ratio, c.kind, c.x1, c.y1, c.x2,
                    c.y2, c.bx, c.by, c.blendFlag, c.dx, c.dy, c.params.data(), static_cast<int>(c.params.size()));
    EXPECT_EQ(r, c.result);
    // This has to stop the test rather than just report, because the lines below read contexts[0].
    ASSERT_EQ(!DeviceCapture::contexts.empty(), c.called);
    if (!c.called) continue;
    const GraphFxContext& x = DeviceCapture::contexts[0];
    // The order must match that of the expected values in e, as the two are compared by position.
    const int got[9] = {x.x1, x.y1, x.x2, x.y2, x.blendX, x.blendY, x.destX, x.destY, x.scaleDivisor};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], c.e[i]) << "field " << i;
    EXPECT_FLOAT_EQ(x.ratio, c.ratioOut);
  }
}

TEST_F(FilterTest, UvGraphSizeIsChecked) {
  const int y = MakeGraph(12, 8, 0xFF808080u);
  const int out = MakeGraph(12, 8, 0u);
  struct Case {
    // Against the 12 x 8 Y graph a UV side may be the full size, a half or a quarter, chosen
    // separately across and down. So 6 x 8, 12 x 4 and 3 x 2 pass, while widths 4 and 5 and height
    // 3 match none of them and fail.
    int w, h, result;
  } cases[] = {{4, 8, -1}, {6, 8, 0}, {12, 4, 0}, {3, 2, 0}, {12, 3, -1}, {5, 8, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    const int uv = MakeGraph(c.w, c.h, 0xFF808080u);
    DeviceCapture cap;
    const int32_t p[1] = {uv};
    EXPECT_EQ(GraphFx_Run(0, y, -1, out, 0, 13, 0, 0, 12, 8, 0, 0, 0, 0, 0, p, 1), c.result);
    // A refused UV graph must stop the call before the device op is reached, and an accepted one
    // leads to a single op.
    EXPECT_EQ(DeviceCapture::contexts.size(), c.result == 0 ? 1u : 0u);
    GraphHandle_Delete(uv);
  }
}

TEST_F(FilterTest, KindRoutinesGetNormalisedArguments) {
  const int g = MakeGraph(4, 4, 0xFF808080u);
  // The integers of the caller become the floats a shader takes. Gauss strength is in hundredths,
  // so 250 becomes 2.5, and its width is raised to 8, 16 or 32. Hue is in steps of 60 degrees: 360
  // becomes 6 as an absolute hue, but as a relative one it is held to 180 degrees, which is 3.
  struct Case {
    int kind;
    std::vector<int32_t> params;
    std::vector<float> args;
  } cases[] = {
      {0, {255, -255}, {0.5f, -0.5f}},                    // mono: x 100 / 255 / 200, clamped
      {0, {51, 0}, {0.1f, 0.0f}},                         //
      {4, {300, 300}, {254, 255, 0}},                     // bright scale: minimum 255 -> 254
      {4, {100, 100}, {100, 101, 0}},                     // equal -> maximum + 1
      {19, {-5, 0}, {0, 1, 1}},                           // premultiplied variant gets flag 1
      {5, {0, 360, 255, 0}, {0, 3.0f, 1.0f, 0, 0}},       // HSB type 0 hue 360 -> +180 degrees
      {5, {1, 360, -255, 0}, {1, 6.0f, -1.0f, 0, 0}},     // type 1 hue 360 (the routine wraps it to 0)
      {7, {0, 255, 0, 0, 255}, {0, 1, 0.001f, 0, 1, 0}},  // level gamma 0 -> 0.001
      {7, {0, 255, 100, 200, 100}, {0, 1, 1, 100 / 255.0f, 100 / 255.0f, 0}},  // output min above max
      {1, {1, 100}, {8, 1}},                                                   // Gauss classes
      {1, {8, 100}, {8, 1}},
      {1, {9, 100}, {16, 1}},
      {1, {100, 250}, {32, 2.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " first parameter " << c.params[0]);
    DeviceCapture cap;
    ASSERT_EQ(GraphFx_Run(0, g, -1, g, 0, c.kind, 0, 0, 4, 4, 0, 0, 0, 0, 0, c.params.data(),
                          static_cast<int>(c.params.size())),
              0);
    ASSERT_FALSE(DeviceCapture::args.empty());
    const std::vector<float>& a = DeviceCapture::args[0];
    // The sizes must agree before the loop, which runs over the recorded arguments and indexes the
    // expected ones with the same number.
    ASSERT_EQ(a.size(), c.args.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c.args[i], 1e-5) << "argument " << i;
  }
}

TEST_F(FilterTest, VariadicEntriesReadTheKindsParameters) {
  const int g = MakeGraph(8, 8, 0xFF202020u);
  const int d = MakeGraph(8, 8, 0u);
  DeviceCapture cap;
  // Bright clip without fill reads three parameters, with fill five.
  EXPECT_EQ(GraphFx_FilterInPlace(g, 3, 2, 128, 0), 0);
  EXPECT_EQ(GraphFx_FilterToGraph(g, d, 3, 5, 64, 1, static_cast<int>(ScreenColor_FromRgb(255, 0, 0)), 255), 0);
  // The order is the source rectangle (1, 1) to (5, 5), the destination corner (2, 2), the kind,
  // then its parameters. Divisor 3 arrives as 4.
  EXPECT_EQ(GraphFx_FilterRectToGraph(g, d, 1, 1, 5, 5, 2, 2, 2, 3), 0);
  // Here the blend corner (1, 1) comes before the destination corner (3, 3), followed by ratio
  // 128, kind 1 and its four channel numbers.
  EXPECT_EQ(GraphFx_BlendRect(g, d, d, 0, 0, 4, 4, 1, 1, 3, 3, 128, 1, 4, 5, 6, 3), 0);
  // Four calls give four records in call order, so record i below belongs to call i.
  ASSERT_EQ(DeviceCapture::args.size(), 4u);
  // Without fill, the places for the colour and its alpha are passed as 0 instead of being left
  // out, so the argument count is the same with and without fill.
  EXPECT_EQ(DeviceCapture::args[0], (std::vector<float>{2, 128 / 255.0f, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DeviceCapture::args[1], (std::vector<float>{5, 64 / 255.0f, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(DeviceCapture::contexts[2].scaleDivisor, 4);
  EXPECT_EQ(DeviceCapture::contexts[2].destX, 2);
  EXPECT_EQ(DeviceCapture::contexts[3].blendX, 1);
  EXPECT_EQ(DeviceCapture::contexts[3].blendPositionFlag, 1);
  EXPECT_EQ(DeviceCapture::args[3], (std::vector<float>{4, 5, 6, 3, 0}));
}

TEST_F(FilterTest, ResourceTableResetsToMinusOne) {
  GraphFxDeviceResources[27] = 5;
  EXPECT_EQ(GraphFx_ResetDeviceResources(), 0);
  for (int32_t v : GraphFxDeviceResources) ASSERT_EQ(v, -1);
}

// The device table empties the filters' table (through the hook the filters
// set when they start) before a new device takes its default state, on
// every slot: shaders of the old device are never handed to the new one.
TEST_F(FilterTest, ANewDeviceStartsWithAnEmptyResourceTable) {
  for (int slot : {1, 2}) {
    FakeGraphicsDevice dev(slot);
    // The table is dirtied after the fake device is made, so what empties it must be the call to
    // GraphicsDevice_InitDefaultState below.
    GraphFxDeviceResources[0] = 3;
    GraphFxDeviceResources[27] = 5;
    GraphicsDevice_InitDefaultState();
    // Shows that the device of this slot was really asked for its default state, so that the
    // emptied table below is seen together with a real start of the device.
    EXPECT_EQ(dev.Count("InitDefaultState"), 1) << "slot " << slot;
    for (int32_t v : GraphFxDeviceResources) ASSERT_EQ(v, -1) << "slot " << slot;
  }
}

// ---------------------------------------------------------------- golden values

int Mix(int s, int x, int a) { return ((s * 65536 + (x - s) * a) >> 16) & 0xFF; }

TEST_F(FilterTest, FilterGoldenValues) {
  // Despite their names these are the dark colour (10, 20, 30) and the bright colour (200, 210,
  // 220). They are used as the low and the high fill colours.
  const uint32_t red = ScreenColor_FromRgb(10, 20, 30), blue = ScreenColor_FromRgb(200, 210, 220);
  const int32_t lo = static_cast<int32_t>(red), hi = static_cast<int32_t>(blue);
  struct Case {
    const char* what;
    uint32_t in;
    int kind;
    // Two colour takes a threshold, the low colour and its alpha, then the high colour and its
    // alpha. Bright clip takes a comparison (2 clips dots below the threshold, 5 those above), the
    // threshold, a fill flag, and the fill colour and alpha. Level takes the input range, the
    // gamma in hundredths and the output range.
    std::vector<int32_t> params;
    // Products of two bytes are shifted down by 8, not divided by 255, so full values end one
    // short: 255 x 255 >> 8 = 254. The level case onto 100..200 gives 100 + (255 x 100 >> 8) =
    // 199. Un-premultiplying does divide by the alpha: 50 x 255 / 100 = 127.
    uint32_t out;
  } cases[] = {
      {"mono Cb 255 on black: blue 225, green 43, red 0", Argb(255, 0, 0, 0), 0, {255, 0}, Argb(255, 0, 43, 225)},
      {"mono 0, 0 turns white into grey 254, alpha kept",
       Argb(128, 255, 255, 255),
       0,
       {0, 0},
       Argb(128, 254, 254, 254)},
      {"mono of a colour is its luminance", Argb(255, 255, 0, 0), 0, {0, 0}, Argb(255, 76, 76, 76)},
      {"two colour: white below threshold 255",
       Argb(255, 255, 255, 255),
       8,
       {255, lo, 40, hi, 250},
       Argb(40, 10, 20, 30)},
      {"two colour: black at threshold 0 is high", Argb(7, 0, 0, 0), 8, {0, lo, 40, hi, 250}, Argb(250, 200, 210, 220)},
      {"two colour: a huge threshold makes everything low",
       Argb(255, 255, 255, 255),
       8,
       {INT32_MAX, lo, 40, hi, 250},
       Argb(40, 10, 20, 30)},
      {"two colour: alphas beyond 255 are full",
       Argb(255, 0, 0, 0),
       8,
       {128, lo, INT32_MAX, hi, 250},
       Argb(255, 10, 20, 30)},
      {"premultiply opaque white gives 254", Argb(255, 255, 255, 255), 10, {}, Argb(255, 254, 254, 254)},
      {"premultiply half alpha", Argb(128, 200, 100, 2), 10, {}, Argb(128, 100, 50, 1)},
      {"un-premultiply alpha 0 gives 0", Argb(0, 50, 60, 70), 11, {}, 0},
      {"un-premultiply caps at 255", Argb(100, 200, 50, 100), 11, {}, Argb(100, 255, 127, 255)},
      {"invert", Argb(77, 0, 100, 255), 6, {}, Argb(77, 255, 155, 0)},
      {"invert premultiplied", Argb(200, 100, 0, 200), 21, {}, Argb(200, 100, 200, 0)},
      {"bright clip dark, no fill: destination kept", Argb(255, 10, 10, 10), 3, {2, 128, 0}, Argb(255, 10, 10, 10)},
      {"bright clip dark with fill", Argb(255, 10, 10, 10), 3, {2, 128, 1, hi, 99}, Argb(99, 200, 210, 220)},
      {"bright clip bright dot not clipped",
       Argb(255, 200, 200, 200),
       3,
       {2, 128, 1, hi, 99},
       Argb(255, 200, 200, 200)},
      {"bright clip bright with fill (5)", Argb(255, 200, 200, 200), 3, {5, 128, 1, lo, 255}, Argb(255, 10, 20, 30)},
      {"bright scale 0..255 keeps grey", Argb(255, 100, 100, 100), 4, {0, 255}, Argb(255, 100, 100, 100)},
      {"bright scale 100..101 below goes black", Argb(255, 90, 90, 90), 4, {100, 100}, Argb(255, 0, 0, 0)},
      // Full lightness rebuilds as 128 + (127 x 127 x 2 >> 8) = 254.
      {"bright scale 100..101 above goes white", Argb(255, 120, 120, 120), 4, {100, 100}, Argb(255, 254, 254, 254)},
      {"HSB saturation -255 gives grey at lightness",
       Argb(255, 200, 100, 0),
       5,
       {0, 0, -255, 0},
       Argb(255, 100, 100, 100)},
      // A full colour at lightness 127 rebuilds as 2 x 127 x 255 >> 8 = 253.
      {"HSB hue +180 turns red cyan", Argb(255, 255, 0, 0), 5, {0, 180, 0, 0}, Argb(255, 0, 253, 253)},
      {"HSB hue -90 turns red violet", Argb(255, 255, 0, 0), 5, {0, -90, 0, 0}, Argb(255, 127, 0, 253)},
      {"HSB absolute hue 360 is hue 0", Argb(255, 0, 0, 255), 5, {1, 360, 0, 0}, Argb(255, 253, 0, 0)},
      {"HSB brightness 255 gives white", Argb(255, 30, 60, 90), 5, {0, 0, 0, 255}, Argb(255, 254, 254, 254)},
      {"HSB brightness far beyond the range", Argb(255, 30, 60, 90), 5, {0, 0, 0, 100000}, Argb(255, 254, 254, 254)},
      {"HSB darkness far beyond the range", Argb(255, 30, 60, 90), 5, {0, 0, 0, -100000}, Argb(255, 0, 0, 0)},
      {"level full range: 255 becomes 255 x 255 >> 8",
       Argb(9, 0, 255, 0),
       7,
       {0, 255, 100, 0, 255},
       Argb(9, 0, 254, 0)},
      {"level equal input range: below is low", Argb(255, 100, 99, 0), 7, {100, 100, 100, 0, 255}, Argb(255, 0, 0, 0)},
      {"level equal input range: above is high",
       Argb(255, 101, 255, 200),
       7,
       {100, 100, 100, 0, 255},
       Argb(255, 254, 254, 254)},
      {"level output range", Argb(255, 0, 255, 0), 7, {0, 255, 100, 100, 200}, Argb(255, 100, 199, 100)},
      {"level output min above max", Argb(255, 0, 255, 0), 7, {0, 255, 100, 200, 100}, Argb(255, 100, 100, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int r = 0;
    // Filter1 works in place, so a dot the filter does not touch comes back as it went in. The
    // second run, after the comparison, happens just on failure, to print the dot in hexadecimal.
    EXPECT_EQ(Filter1(c.in, c.kind, c.params, &r), c.out) << std::hex << Filter1(c.in, c.kind, c.params);
    EXPECT_EQ(r, 0);
  }
}

TEST_F(FilterTest, GradientMapTakesItsTableFromTheFirstRow) {
  // Red rises and alpha falls with the index, so no two entries are alike and a lookup that is one
  // place off is noticed.
  Dots ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = Argb(255 - i, i, 255 - i, 7);
  const int gradient = MakeGraph(256, 1, ramp);
  // The two lower rows are zero, so a table read down the column instead of along the first row
  // would not give this colour.
  const int single = MakeGraph(1, 3, Dots{Argb(10, 20, 30, 40), 0, 0});
  // White reaches entry 254, black entry 0; reversed: entries 1 and 255.
  EXPECT_EQ(Filter1(Argb(255, 255, 255, 255), 9, {gradient, 0}), ramp[254]);
  EXPECT_EQ(Filter1(Argb(255, 0, 0, 0), 9, {gradient, 0}), ramp[0]);
  // Reversing turns index i into 255 - i. White has luminance 254 and so reads entry 1, not entry
  // 0.
  EXPECT_EQ(Filter1(Argb(255, 255, 255, 255), 9, {gradient, 1}), ramp[1]);
  EXPECT_EQ(Filter1(Argb(255, 0, 0, 0), 9, {gradient, 1}), ramp[255]);
  // A one-dot-wide gradient gives every dot that colour.
  EXPECT_EQ(Filter1(Argb(255, 90, 30, 200), 9, {single, 0}), Argb(10, 20, 30, 40));
  // An invalid gradient graph fails and writes nothing.
  int r = 0;
  // The filter runs in place, so getting the input dot back means that nothing was written.
  EXPECT_EQ(Filter1(Argb(1, 2, 3, 4), 9, {99999, 0}, &r), Argb(1, 2, 3, 4));
  EXPECT_EQ(r, -1);
}

TEST_F(FilterTest, BlendGoldenValues) {
  const uint32_t white = Argb(255, 255, 255, 255), black = Argb(255, 0, 0, 0);
  // Ratio 255 gives a weight of 65,280 out of 65,536, a little short of full. White over black is
  // therefore 255 x 65,280 >> 16 = 254, while white over white has no difference to scale and
  // stays 255.
  const int a255 = 255 * 256, a128 = 255 * 128;
  auto grey = [](int a, int v) { return Argb(a, v, v, v); };
  struct Case {
    const char* what;
    uint32_t s, b;
    int kind, ratio;
    // For channel select these name the origin of red, green, blue and alpha in that order: 0 to 3
    // are the red, green, blue and alpha of the source, 4 to 7 those of the blend dot. Other
    // numbers give 0. With {2, 1, 0, 7} the source's red and blue change places and the alpha is
    // the blend's.
    std::vector<int32_t> params;
    uint32_t out;
  } cases[] = {
      {"normal, white over black at 255 gives 254", black, white, 0, 255, {}, grey(255, 254)},
      {"normal, white over white at 255", white, white, 0, 255, {}, white},
      {"normal at 128", black, white, 0, 128, {}, grey(255, Mix(0, 255, a128))},
      {"normal at 0", black, white, 0, 0, {}, black},
      {"multiply white by white at 255", white, white, 2, 255, {}, grey(255, 254)},
      {"subtract", grey(255, 200), grey(255, 50), 3, 255, {}, grey(255, Mix(200, 150, a255))},
      {"add", grey(255, 200), grey(255, 100), 4, 255, {}, grey(255, Mix(200, 255, a255))},
      {"screen", grey(255, 100), grey(255, 100), 5, 255, {}, grey(255, Mix(100, 255 - ((155 * 155) >> 8), a255))},
      {"overlay decides by the source", grey(255, 200), grey(255, 50), 6, 255, {}, grey(255, Mix(200, 166, a255))},
      {"hard light decides by the blend", grey(255, 200), grey(255, 50), 12, 255, {}, grey(255, Mix(200, 78, a255))},
      {"dodge with blend 255", grey(255, 10), white, 7, 255, {}, grey(255, Mix(10, 255, a255))},
      {"burn with blend 0 and source 254", grey(255, 254), black, 8, 255, {}, grey(255, 0)},
      {"darken", grey(255, 200), grey(255, 50), 9, 255, {}, grey(255, Mix(200, 50, a255))},
      {"lighten", grey(255, 20), grey(255, 50), 10, 255, {}, grey(255, Mix(20, 50, a255))},
      {"soft light, dark blend",
       grey(255, 128),
       grey(255, 64),
       11,
       255,
       {},
       grey(255, Mix(128, static_cast<int>(std::pow(128 / 255.0f, 2 * (1 - 64 / 255.0f)) * 255), a255))},
      {"exclusion",
       grey(255, 200),
       grey(255, 50),
       13,
       255,
       {},
       grey(255, Mix(200, (2 * ((128 - 50) * 200 + 128 * 50)) >> 8, a255))},
      {"normal with alpha: transparent source under opaque blend",
       Argb(0, 1, 2, 3),
       Argb(255, 90, 80, 70),
       14,
       255,
       {},
       Argb(255, 90, 80, 70)},
      {"normal with alpha: nothing to cover is transparent black",
       Argb(0, 11, 22, 33),
       Argb(0, 90, 80, 70),
       14,
       255,
       {},
       0},
      {"add with alpha: nothing to cover is transparent black",
       Argb(0, 11, 22, 33),
       Argb(0, 90, 80, 70),
       15,
       255,
       {},
       0},
      {"add with alpha", Argb(128, 100, 100, 100), Argb(255, 100, 100, 100), 15, 255, {}, Argb(255, 150, 150, 150)},
      {"multiply alpha only",
       Argb(200, 1, 2, 3),
       Argb(128, 9, 9, 9),
       16,
       255,
       {},
       Argb((200 * 65536 + (((200 * 128) >> 8) - 200) * 256 * 255) >> 16, 1, 2, 3)},
      {"channel select 4, 5, 6, 3",
       Argb(77, 1, 2, 3),
       Argb(200, 10, 20, 30),
       1,
       255,
       {4, 5, 6, 3},
       Argb(77, 10, 20, 30)},
      {"channel select swaps and ignores the ratio",
       Argb(77, 1, 2, 3),
       Argb(200, 10, 20, 30),
       18,
       0,
       {2, 1, 0, 7},
       Argb(200, 3, 2, 1)},
      {"channel select out of range leaves 0",
       Argb(77, 1, 2, 3),
       Argb(200, 10, 20, 30),
       1,
       255,
       {0, 9, -1, 3},
       Argb(77, 1, 0, 0)},
      {"premultiplied normal at 0 may lower a byte", Argb(200, 100, 100, 100), white, 17, 0, {}, Argb(200, 99, 99, 99)},
      {"premultiplied normal with alpha, transparent source",
       Argb(0, 0, 0, 0),
       Argb(255, 90, 80, 70),
       31,
       255,
       {},
       Argb(255, 90, 80, 70)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Blend1 writes into a destination filled with a pattern, so a blend that leaves its
    // destination alone does not pass for one that kept the source.
    EXPECT_EQ(Blend1(c.s, c.b, c.kind, c.ratio, c.params), c.out)
        << std::hex << Blend1(c.s, c.b, c.kind, c.ratio, c.params);
  }
}

TEST_F(FilterTest, EveryBlendAtRatioZeroKeepsTheSource) {
  const uint32_t dots[] = {Argb(255, 10, 200, 30), Argb(128, 0, 255, 77), Argb(1, 250, 5, 128)};
  // The loop ends before the premultiplied kinds, which do not keep this rule: the table above has
  // kind 17 at ratio 0 turning 100 into 99.
  for (int kind = 0; kind <= 16; ++kind) {
    // Kind 1 picks bytes by channel number instead of mixing towards the blend dot, so the rule
    // does not apply to it.
    if (kind == 1) continue;
    for (uint32_t s : dots) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << " source " << std::hex << s);
      EXPECT_EQ(Blend1(s, Argb(255, 99, 199, 9), kind, 0), s);
    }
  }
}

Dots RandomDots(int n, uint32_t seed) {
  // The standard fixes the sequence of this generator for a given seed, so the dots are the same
  // on every run and platform.
  std::mt19937 rng(seed);
  Dots d(static_cast<size_t>(n));
  for (auto& v : d) v = rng();
  return d;
}

// A BASEIMAGE view of dots (no copy).
BASEIMAGE View(Dots& d, int w, int h) {
  // A one-dot ARGB image is made and released first to set up the structure; the size, pitch and
  // data are then replaced with those of the dots.
  BASEIMAGE img{};
  BaseImage_CreateArgb8(1, 1, &img);
  BaseImage_Release(&img);
  // The pitch is in bytes, four for each dot. The memory stays the vector's: it must outlive the
  // view without being resized, and the view must not be released as an image.
  img.width = w, img.height = h, img.pitch = w * 4;
  img.data = reinterpret_cast<uint8_t*>(d.data());
  return img;
}

TEST_F(FilterTest, GaussWeightsAndClasses) {
  // The blur width is raised to the next of 8, 16 and 32, and widths above 32 stay at 32. The
  // values tried lie on both sides of the first limit and beyond the last.
  EXPECT_EQ(SoftFx_GaussTaps(1), 8);
  EXPECT_EQ(SoftFx_GaussTaps(8), 8);
  EXPECT_EQ(SoftFx_GaussTaps(9), 16);
  EXPECT_EQ(SoftFx_GaussTaps(16), 16);
  EXPECT_EQ(SoftFx_GaussTaps(100), 32);
  // One weight is kept for each distance from the centre, half as many as there are taps, so 16
  // places are enough for 32 taps.
  float w[16];
  SoftFx_GaussWeights(8, 1.0f, w);
  // The centre counts once and the others on both sides: 26,152 + 2 x (15,862 + 3,539 + 290) =
  // 65,534. A byte of 255 then gives 255 x 65,534 >> 16 = 254.
  const int expected[4] = {26152, 15862, 3539, 290};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int>(w[i] * 65536.0f), expected[i]) << i;
  // Each pass turns a uniform 255 area into 254 in every byte, alpha
  // included (the integer weights add up to 65,534): 253 after both.
  {
    // Three dots are fewer than the filter reaches across. An even result shows that the weights
    // falling outside the image still count, so the edges do not darken.
    Dots one(9, 0xFFFFFFFFu), out(9);
    BASEIMAGE s = View(one, 3, 3), o = View(out, 3, 3);
    ASSERT_EQ(SoftFx_GaussPass(&s, &o, 8, w, 0), 0);
    EXPECT_EQ(out, Dots(9, 0xFEFEFEFEu));
  }
  EXPECT_EQ(Filter1(0xFFFFFFFFu, 1, {8, 100}), 0xFDFDFDFDu);
  // Strength 0 and below copy unchanged.
  EXPECT_EQ(Filter1(0x12345678u, 1, {8, 0}), 0x12345678u);
  EXPECT_EQ(Filter1(0x12345678u, 1, {8, -50}), 0x12345678u);
  // The table is kept for the same parameter and width class.
  Filter1(0xFFFFFFFFu, 1, {3, 100});
  // A width of 3 belongs to the class of 8 and a strength of 100 is 1.0, so the table read back
  // here must agree with the weights made directly above.
  int taps = 0;
  float strength = 0;
  const float* table = GraphFx_GaussWeights(&taps, &strength);
  EXPECT_EQ(taps, 8);
  EXPECT_FLOAT_EQ(strength, 1.0f);
  EXPECT_FLOAT_EQ(table[1], w[1]);
  // Width 20 changes the class to 32 and strength 101 is 1.01, so both values read back must
  // follow.
  Filter1(0xFFFFFFFFu, 1, {20, 101});
  GraphFx_GaussWeights(&taps, &strength);
  EXPECT_EQ(taps, 32);
  EXPECT_FLOAT_EQ(strength, 1.01f);
}

// The table is kept while the strength stays within 0.0002 of the one it
// was made for and the tap count is the same (0.00015 away: kept; 0.00025
// away: made anew); each row follows the last.
TEST(GaussWeightCache, KeptWithinTheToleranceAndMadeAnewBeyondIt) {
  struct Step {
    int taps;
    float strength;
    bool madeAnew;
    float tableStrength;
  };
  // The distance is measured from the strength the table was made for, not from the last one asked
  // for. The third row is 0.0003 from the second row's request but 0.00015 from 5.0, so the table
  // is kept. Going back to 8 taps makes it anew, because just one table is held.
  const Step steps[] = {
      {8, 5.0f, true, 5.0f},         {8, 5.00015f, false, 5.0f},     {8, 4.99985f, false, 5.0f},
      {8, 5.00025f, true, 5.00025f}, {16, 5.00025f, true, 5.00025f}, {16, 5.00025f, false, 5.00025f},
      {8, 5.00025f, true, 5.00025f}, {8, 4.99975f, true, 4.99975f},
  };
  // The table is shared state that outlives a test. A different tap count and a negative strength
  // make sure that the first row has to build it.
  GraphFx_UpdateGaussWeights(32, -1.0f);  // whatever came before
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    EXPECT_EQ(GraphFx_UpdateGaussWeights(s.taps, s.strength), s.madeAnew) << "step " << i;
    int taps = 0;
    float strength = 0;
    GraphFx_GaussWeights(&taps, &strength);
    EXPECT_EQ(taps, s.taps) << "step " << i;
    // Compared exactly: when the table is kept, the stored strength must stay the one it was made
    // for and not drift to the new request.
    EXPECT_EQ(strength, s.tableStrength) << "step " << i;
  }
}

TEST(SoftFxGauss, FastPassEqualsTheReference) {
  const struct {
    // Several sizes are smaller than the reach of their taps, down to a single dot, so reads past
    // both edges at once are covered. The larger ones also leave room for a middle part away from
    // the edges.
    int w, h, taps;
    float strength;
  } cases[] = {{1, 1, 8, 1}, {1, 9, 8, 1}, {37, 23, 8, 1.7f}, {5, 40, 16, 4}, {70, 3, 32, 30}, {64, 64, 32, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " taps " << c.taps);
    // The seed comes from the size, so the images differ from case to case but repeat from run to
    // run.
    Dots src = RandomDots(c.w * c.h, c.w * 131 + c.h);
    float w[16];
    SoftFx_GaussWeights(c.taps, c.strength, w);
    // The same source goes through both directions, as the way rows and columns are walked can go
    // wrong in one and not the other.
    for (int vertical = 0; vertical < 2; ++vertical) {
      Dots fast(src.size()), ref(src.size());
      BASEIMAGE s = View(src, c.w, c.h), f = View(fast, c.w, c.h), r = View(ref, c.w, c.h);
      ASSERT_EQ(SoftFx_GaussPass(&s, &f, c.taps, w, vertical), 0);
      SoftFx_GaussPassReference(&s, &r, c.taps, w, vertical);
      EXPECT_EQ(fast, ref) << (vertical ? "vertical" : "horizontal");
    }
  }
}

TEST_F(FilterTest, GaussBlursOnceInEachDirection) {
  const int w = 24, h = 16;
  Dots dots = RandomDots(w * h, 7);
  const int g = MakeGraph(w, h, dots);
  ASSERT_EQ(GraphFx_FilterInPlace(g, 1, 8, 200), 0);
  float wt[16];
  SoftFx_GaussWeights(8, 2.0f, wt);
  Dots mid(dots.size()), out(dots.size());
  BASEIMAGE s = View(dots, w, h), m = View(mid, w, h), o = View(out, w, h);
  // Across first, then down. Each pass rounds down to whole bytes, so doing them in the other
  // order could give slightly different dots, and the front end must keep this order to match.
  SoftFx_GaussPassReference(&s, &m, 8, wt, 0);
  SoftFx_GaussPassReference(&m, &o, 8, wt, 1);
  EXPECT_EQ(GraphDots(g), out);
  // Into another graph at an offset: the second pass reads the first
  // pass's result where it was written.
  const int d = MakeGraph(40, 30, 0u);
  // Width 8 and strength 200, which is 2.0 as in the weights above, so the expected dots can be
  // used again.
  const int32_t p[2] = {8, 200};
  ASSERT_EQ(GraphFx_Run(0, MakeGraph(w, h, dots), -1, d, 0, 1, 0, 0, w, h, 0, 0, 0, 5, 3, p, 2), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(GraphDot(d, x + 5, y + 3), out[static_cast<size_t>(y) * w + x]) << x << "," << y;
  // The dot just left of the written area must keep its fill, which would be lost if the blur ran
  // over the edge of its rectangle.
  EXPECT_EQ(GraphDot(d, 4, 3), 0u);
}

TEST_F(FilterTest, DownScale) {
  // 10 x 10 by 4: 2 x 2 dots from the first 8 x 8.
  Dots dots(100);
  // Columns and rows 8 and 9 have alpha 200 instead of 4, so a leftover dot that got into an
  // average would raise its alpha clearly.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) dots[y * 10 + x] = Argb(4 * x, 4 * y, x + y, x < 8 && y < 8 ? 4 : 200);
  const int g = MakeGraph(10, 10, dots);
  const int d = MakeGraph(3, 3, 0x11111111u);
  ASSERT_EQ(GraphFx_FilterToGraph(g, d, 2, 4), 0);
  // Works out one output dot by hand: the bytes of a 4 x 4 block are summed by channel, and a
  // shift of 4 divides by its 16 dots, rounding down.
  auto avg = [&](int bx, int by, int shift) {
    unsigned s[4] = {};
    for (int y = by * 4; y < by * 4 + 4; ++y)
      for (int x = bx * 4; x < bx * 4 + 4; ++x)
        for (int c = 0; c < 4; ++c) s[c] += dots[y * 10 + x] >> (8 * c) & 0xFF;
    return s[3] >> shift << 24 | s[2] >> shift << 16 | s[1] >> shift << 8 | s[0] >> shift;
  };
  EXPECT_EQ(GraphDot(d, 0, 0), avg(0, 0, 4));
  EXPECT_EQ(GraphDot(d, 1, 0), avg(1, 0, 4));
  EXPECT_EQ(GraphDot(d, 1, 1), avg(1, 1, 4));
  // The third column and row would need source dots 8 to 11, but the source ends at 9. No partial
  // average is made and the destination keeps its fill there.
  EXPECT_EQ(GraphDot(d, 2, 0), 0x11111111u);
  EXPECT_EQ(GraphDot(d, 0, 2), 0x11111111u);
}

TEST_F(FilterTest, InPlaceDownScaleClearsTheRest) {
  Dots dots = RandomDots(64 * 64, 3);
  for (auto& v : dots) v |= 0x01000000u;  // no dot is transparent black already
  const int g = MakeGraph(64, 64, dots);
  // Dividing by 2 puts the result into the top left 32 x 32 dots of the same graph. The other
  // three quarters still hold source dots, which have to be cleared.
  ASSERT_EQ(GraphFx_FilterInPlace(g, 2, 2), 0);
  const Dots out = GraphDots(g);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = out[y * 64 + x];
      if (x < 32 && y < 32) {
        // Four alphas of at least 1 average to at least 1, so a dot of the result cannot be zero,
        // and zero is a sure sign of a cleared dot.
        ASSERT_NE(v, 0u) << x << "," << y;
      } else {
        ASSERT_EQ(v, 0u) << x << "," << y;
      }
    }
}

TEST_F(FilterTest, InPlaceDownScaleOfATooNarrowRectangleChangesNothing) {
  Dots dots = RandomDots(16 * 16, 4);
  const int g = MakeGraph(16, 16, dots);
  // The rectangle is 3 dots wide, and 3 / 4 leaves no output column. The call succeeds with
  // nothing to do, and the clearing that follows an in-place down-scale must not happen either.
  EXPECT_EQ(GraphFx_FilterRectToGraph(g, g, 2, 2, 5, 12, 2, 2, 2, 4), 0);
  EXPECT_EQ(GraphDots(g), dots);
}

TEST_F(FilterTest, FailuresOfTheKindRoutineReachTheCaller) {
  Dots dots = RandomDots(4 * 4, 5);
  const int g = MakeGraph(4, 4, dots);
  // Bright clip comparison 3.
  EXPECT_EQ(GraphFx_FilterInPlace(g, 3, 3, 128, 0), -1);
  // Y/UV without a UV graph has no software version.
  EXPECT_EQ(GraphFx_FilterInPlace(g, 12), -1);
  // Both failures above must leave the graph as it was, since the filter was asked to work in
  // place on it.
  EXPECT_EQ(GraphDots(g), dots);
  // Bicubic and Lanczos-3 do nothing in software and report success.
  EXPECT_EQ(GraphFx_FilterInPlace(g, 16, 8, 8), 0);
  EXPECT_EQ(GraphFx_FilterInPlace(g, 17, 8, 8), 0);
  EXPECT_EQ(GraphDots(g), dots);
}

TEST_F(FilterTest, BlendRectanglePastTheBlendGraphIsClipped) {
  const int s = MakeGraph(8, 8, Argb(255, 0, 0, 0));
  const int b = MakeGraph(4, 4, Argb(255, 255, 255, 255));
  const int d = MakeGraph(8, 8, Argb(255, 9, 9, 9));
  // Starting at (2, 2) in a 4 x 4 blend graph leaves 2 x 2 dots to blend. The source and
  // destination would have room for 8 x 8.
  ASSERT_EQ(GraphFx_BlendRect(s, b, d, 0, 0, 8, 8, 2, 2, 0, 0, 255, 0), 0);
  EXPECT_EQ(GraphDot(d, 0, 0), Argb(255, 254, 254, 254));
  EXPECT_EQ(GraphDot(d, 1, 1), Argb(255, 254, 254, 254));
  // Outside the cut area the destination keeps its own 9, and does not receive the unblended
  // source.
  EXPECT_EQ(GraphDot(d, 2, 0), Argb(255, 9, 9, 9));
  EXPECT_EQ(GraphDot(d, 0, 2), Argb(255, 9, 9, 9));
}

TEST_F(FilterTest, FilterAtAnOffsetReadsInsideTheSource) {
  Dots dots = RandomDots(8 * 8, 6);
  const int s = MakeGraph(8, 8, dots);
  const int d = MakeGraph(8, 8, 0u);
  // Inverts the 3 x 2 dots at (5, 6), which reach the right and bottom edges of the source, and
  // puts them at (1, 2). Source and destination corners differ in both directions, so mixing them
  // up shows.
  ASSERT_EQ(GraphFx_FilterRectToGraph(s, d, 5, 6, 8, 8, 1, 2, 6), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = dots[(6 + y) * 8 + 5 + x];
      // Invert turns over the colour bytes and leaves the alpha byte alone.
      EXPECT_EQ(GraphDot(d, 1 + x, 2 + y), (v & 0xFF000000u) | (~v & 0x00FFFFFFu));
    }
  EXPECT_EQ(GraphDot(d, 4, 2), 0u);
}

// ---------------------------------------------------------------- Y / UV

uint32_t Yuv(int y, int u, int v) { return Argb(255, 0, v, u) | static_cast<uint32_t>(y); }
// A Y dot carries its value in the blue byte.
uint32_t YDot(int y) { return Argb(255, 0, 0, y); }
// A UV dot carries U in the blue byte and V in the green byte.
uint32_t UvDot(int u, int v) { return Argb(255, 0, v, u); }

uint32_t Expected(int y, int u, int v, int alpha = 255) {
  // The sums have 15 fraction bits. Clamping comes before the shift: below zero gives 0, above 255
  // gives 255, and the rest is rounded down.
  auto clip = [](int x) { return x < 0 ? 0 : (x > 255 * 32768 ? 255 : x >> 15); };
  u -= 128, v -= 128;
  // Divided by 32,768 the factors are about 1.402, 0.344, 0.714 and 1.772. For Y 90, U 40 and V
  // 200 the offsets are -88 and 72, which gives red 190 and green 68, while blue falls below zero
  // and becomes 0.
  return Argb(alpha, clip(y * 32768 + 45940 * v), clip(y * 32768 - 11272 * u - 23396 * v), clip(y * 32768 + 58064 * u));
}

TEST_F(FilterTest, YuvGoldenValues) {
  // The helper is checked by itself first, at neutral grey and at both clamps, because the cases
  // below and the later tests take their expected values from it.
  EXPECT_EQ(Expected(128, 128, 128), Argb(255, 128, 128, 128));
  EXPECT_EQ(Expected(255, 128, 255) >> 16 & 0xFF, 255u);
  EXPECT_EQ(Expected(0, 0, 128) & 0xFF, 0u);
  struct Case {
    uint32_t y, uv, out;
  } cases[] = {{YDot(128), UvDot(128, 128), Argb(255, 128, 128, 128)},
               {YDot(255), UvDot(128, 255), Expected(255, 128, 255)},
               {YDot(0), UvDot(0, 128), Expected(0, 0, 128)},
               {YDot(90), UvDot(40, 200), Expected(90, 40, 200)}};
  for (const Case& c : cases) {
    const int y = MakeGraph(1, 1, c.y), uv = MakeGraph(1, 1, c.uv), d = MakeGraph(1, 1, 0u);
    ASSERT_EQ(GraphFx_FilterToGraph(y, d, 13, uv), 0);
    EXPECT_EQ(GraphDot(d, 0, 0), c.out) << std::hex << GraphDot(d, 0, 0);
  }
  (void)Yuv;
}

TEST_F(FilterTest, YuvLayouts) {
  // 4 x 2 Y plane; Y of dot (x, y) = 10 + 20 x + 100 y.
  Dots ys(8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) ys[y * 4 + x] = YDot(10 + 20 * x + 100 * y);
  const int yg = MakeGraph(4, 2, ys);
  // The size of the UV graph, and how many Y dots across and down share one of its dots.
  struct Layout {
    int uw, uh;
    int gx, gy;
  } layouts[] = {{4, 2, 1, 1}, {2, 1, 2, 2}, {2, 2, 2, 1}, {4, 1, 1, 2}, {1, 2, 4, 1}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(::testing::Message() << "UV " << l.uw << " x " << l.uh);
    Dots uvs(static_cast<size_t>(l.uw) * l.uh);
    for (int i = 0; i < l.uw * l.uh; ++i) uvs[i] = UvDot(60 + 30 * i, 200 - 25 * i);
    const int uv = MakeGraph(l.uw, l.uh, uvs);
    const int d = MakeGraph(4, 2, 0x77777777u);
    ASSERT_EQ(GraphFx_FilterToGraph(yg, d, 13, uv), 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        // Whole division finds the UV dot for a Y dot. In the 2 x 1 layout, dot (3, 1) uses 1 / 2
        // x 2 + 3 / 2 = 1, the second UV dot.
        const int i = (y / l.gy) * l.uw + x / l.gx;
        const uint32_t uvd = uvs[i];
        EXPECT_EQ(GraphDot(d, x, y), Expected(10 + 20 * x + 100 * y, uvd & 0xFF, uvd >> 8 & 0xFF)) << x << "," << y;
      }
  }
}

TEST_F(FilterTest, YuvSubRectangleStartsTheUvWalkAtItsCorner) {
  Dots ys(16);
  for (int i = 0; i < 16; ++i) ys[i] = YDot(100 + i);
  const int yg = MakeGraph(4, 4, ys);
  const int uv = MakeGraph(2, 2, Dots{UvDot(10, 20), UvDot(30, 40), UvDot(50, 60), UvDot(70, 80)});
  const int d = MakeGraph(2, 2, 0u);
  // The UV graph is half the size both ways, so the rectangle from (2, 2) lies wholly under UV dot
  // (1, 1), which is (70, 80). A walk that began at the UV graph's own corner would use (10, 20).
  ASSERT_EQ(GraphFx_FilterRectToGraph(yg, d, 2, 2, 4, 4, 0, 0, 13, uv), 0);
  EXPECT_EQ(GraphDot(d, 0, 0), Expected(110, 70, 80));
  EXPECT_EQ(GraphDot(d, 1, 1), Expected(115, 70, 80));
}

TEST_F(FilterTest, YuvOddLeftoversAreNotHeapContents) {
  // Half of 3 is rounded down to 1, so a single UV dot is accepted. It serves the 2 x 2 dots at
  // the top left, and the last column and row have no UV dot.
  const int yg = MakeGraph(3, 3, YDot(128));
  const int uv = MakeGraph(1, 1, UvDot(128, 128));
  const int d = MakeGraph(3, 3, 0x55555555u);
  ASSERT_EQ(GraphFx_FilterToGraph(yg, d, 13, uv), 0);
  EXPECT_EQ(GraphDot(d, 0, 0), Argb(255, 128, 128, 128));
  EXPECT_EQ(GraphDot(d, 1, 1), Argb(255, 128, 128, 128));
  // Dots without a UV dot come out as transparent black, not as the fill the destination had
  // before.
  EXPECT_EQ(GraphDot(d, 2, 0), 0u);
  EXPECT_EQ(GraphDot(d, 0, 2), 0u);
}

TEST_F(FilterTest, YuvWithAnAlphaHalf) {
  // 16 x 8 source (two 8-wide halves), 8 x 4 UV (half both ways).
  Dots ys(16 * 8), uvs(8 * 4);
  // The steps of 7, 13 and 29 spread the bytes so that neighbouring dots differ and a read from
  // the wrong place changes the result.
  for (int i = 0; i < 16 * 8; ++i) ys[i] = YDot((i * 7) & 0xFF);
  for (int i = 0; i < 8 * 4; ++i) uvs[i] = UvDot((i * 13) & 0xFF, (i * 29 + 5) & 0xFF);
  const int yg = MakeGraph(16, 8, ys), uv = MakeGraph(8, 4, uvs);
  const int d = MakeGraph(16, 8, 0x66666666u);
  // The rectangle is given in the left half alone; the matching dots of the right half, 8 further
  // along, are read for the alpha.
  ASSERT_EQ(GraphFx_FilterRectToGraph(yg, d, 0, 0, 8, 8, 0, 0, 15, uv), 0);
  // Dot (2, 4): Y from (2, 4), U and V from UV (1, 2), alpha from Y at
  // (10, 4) and V at UV (5, 2).
  const uint32_t uvd = uvs[2 * 8 + 1], uva = uvs[2 * 8 + 5];
  const int ya = ys[4 * 16 + 10] & 0xFF;
  const int va = (uva >> 8 & 0xFF) - 128;
  // Alpha is worked out like red, from the right half's Y and V. Here Y is 6 and V is 102, so the
  // sum is below zero and the alpha is 0. The upper limit of the clamp is one above full, so that
  // the comparison can still tell an overflow.
  const int alpha = std::clamp(ya * 32768 + 45940 * va, 0, 255 * 32768 + 1) > 255 * 32768
                        ? 255
                        : std::max(0, ya * 32768 + 45940 * va) >> 15;
  EXPECT_EQ(GraphDot(d, 2, 4), Expected(ys[4 * 16 + 2] & 0xFF, uvd & 0xFF, uvd >> 8 & 0xFF, alpha));
  // The right half of the destination keeps its dots.
  EXPECT_EQ(GraphDot(d, 8, 0), 0x66666666u);
  EXPECT_EQ(GraphDot(d, 15, 7), 0x66666666u);
  // Anything but the whole left half is refused.
  EXPECT_EQ(GraphFx_FilterRectToGraph(yg, d, 0, 0, 7, 8, 0, 0, 15, uv), -1);
  EXPECT_EQ(GraphFx_FilterInPlace(yg, 14), -1);
}

}  // namespace
}  // namespace DaDor

namespace DaDor {
namespace {
using namespace fxtest;

// ---------------------------------------------------------------- image writes

TEST_F(FilterTest, WriteImagePutsTheImageAtAPosition) {
  Dots pattern(6);
  for (int i = 0; i < 6; ++i) pattern[i] = Argb(255, 10 * i, 20 + i, 30 + i);
  BASEIMAGE img{};
  ASSERT_EQ(BaseImage_CreateArgb8(3, 2, &img), 0);
  // Copied a row at a time because the pitch of the image need not be the 12 bytes that three dots
  // take.
  for (int y = 0; y < 2; ++y) std::memcpy(img.data + y * img.pitch, pattern.data() + y * 3, 12);
  const int g = MakeGraph(8, 8, 0u);
  ASSERT_EQ(GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &img, nullptr, 4, 5, g), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GraphDot(g, 4 + x, 5 + y), pattern[y * 3 + x]) << x << "," << y;
  EXPECT_EQ(GraphDot(g, 0, 0), 0u);
  EXPECT_EQ(GraphDot(g, 3, 5), 0u);
  // The graph's origin makes a later write from its origin (as a restore
  // does) land in the same place, the whole image included.
  const GRAPHRECORD* rec = GraphHandle_GetRecord(g, 0);
  // The origin is the image position that falls on the graph's corner. With the image placed at
  // (4, 5), the graph's dot (0, 0) lies 4 to the left of the image and 5 above it, hence the minus
  // signs.
  EXPECT_EQ(rec->originX, -4);
  EXPECT_EQ(rec->originY, -5);
  const int h = MakeGraph(8, 8, 0u);
  ASSERT_EQ(GraphHandle_TransferImageFromOrigin(&img, nullptr, -4, -5, h, 0, 0), 0);
  // The image's last dot, (2, 1) in its own coordinates, lands at (4 + 2, 5 + 1).
  EXPECT_EQ(GraphDot(h, 6, 6), pattern[5]);
  EXPECT_EQ(GraphDot(h, 4, 5), pattern[0]);
  // Partly outside the graph: only what fits is written.
  ASSERT_EQ(GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &img, nullptr, 6, 7, h), 0);
  // At (6, 7) just the first two dots of the first row lie inside the 8 x 8 graph, and this is the
  // second of them.
  EXPECT_EQ(GraphDot(h, 7, 7), pattern[1]);
  BaseImage_Release(&img);
}

// With a 3D back end but no device filters (its shaders are not made, or it
// installed no filter hooks) the work goes through map and transfer.
TEST_F(FilterTest, DeviceGraphsTakeTheSoftwarePathThroughMapAndTransfer) {
  // The fake device has to exist before the graphs are made, so that they become device textures
  // and not software images.
  FakeGraphicsDevice dev(2);
  const int s = MakeGraph(
      4, 2,
      Dots{Argb(255, 0, 0, 0), Argb(255, 255, 255, 255), Argb(10, 1, 2, 3), 0, 0, 0, 0, Argb(255, 100, 150, 200)});
  const int d = MakeGraph(4, 2, 0u);
  ASSERT_GE(s, 0);
  // Without this check the test could pass on software graphs, which need neither map nor
  // transfer.
  ASSERT_TRUE(GraphHandle_GetRecord(s, 0)->texSet->format.deviceTextures);
  for (int shaders = 0; shaders < 2; ++shaders) {
    SCOPED_TRACE(shaders ? "shaders, no hooks" : "no shaders");
    GraphicsDeviceCapabilities.libraryShaders = shaders;
    // Drops the calls made while creating the graphs or in the round before, so the counts below
    // belong to this filter alone.
    dev.ClearCalls();
    ASSERT_EQ(GraphFx_FilterToGraph(s, d, 6), 0);
    // The second round writes the same dots as the first, so the dots alone would not show that it
    // ran; the map and transfer counts do.
    EXPECT_GE(dev.Count("MapDrawTarget"), 1);
    EXPECT_GE(dev.Count("TransferImage"), 1);
    EXPECT_EQ(dev.ReadGraphDot(d, 0, 0), Argb(255, 255, 255, 255));
    EXPECT_EQ(dev.ReadGraphDot(d, 2, 0), Argb(10, 254, 253, 252));
    EXPECT_EQ(dev.ReadGraphDot(d, 3, 1), Argb(255, 155, 105, 55));
  }
}

}  // namespace
}  // namespace DaDor
