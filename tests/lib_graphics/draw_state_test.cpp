/*
 * Exercises the shared draw state through its public setters and checks what each one leaves
 * behind in DrawStateRecord, in the software renderer's MemImg globals and in the log of a
 * recording device. Each test starts from the fixture's 640 x 480 software screen with the state
 * freshly initialised. Without a device object the checks look at the software side; a
 * RecordingDevice made inside a test takes the device calls for as long as it lives. Several tests
 * depend on call order, because a target change resets the draw area and the camera, so areas and
 * cameras are set after the target.
 */
#include <gtest/gtest.h>

#include "tests/lib_graphics/draw_fixture.h"

namespace DaDor::drawtest {
namespace {

// Adds nothing to the fixture; it only gives these tests their own suite name.
class DrawStateTest : public DrawTest {};

// Pins the values a fresh DrawState_Initialize leaves, which later tests take as their starting
// point, such as the front screen (-4), no blending and an alpha test that is off at -1.
TEST_F(DrawStateTest, InitialisedDefaults) {
  const DRAWSTATE& s = DrawStateRecord;
  EXPECT_EQ(s.initialised, 1);
  EXPECT_EQ(DrawState_GetTarget(), -4);
  EXPECT_EQ(s.blendMode, DrawBlend::None);
  EXPECT_EQ(s.blendParam, 0);
  EXPECT_EQ(DrawState_BrightRgb(), 0xFFFFFFu);
  EXPECT_EQ(s.alphaTestMode, -1);
  EXPECT_EQ(s.maxAnisotropy, 1);
  EXPECT_FLOAT_EQ(s.depth2D, 0.2f);
  EXPECT_EQ(GraphicsBlendGraph, -1);
  // SetUp zeroes requestedArea before the start, yet the area must come out as the whole 640 x 480
  // target, not as an empty one.
  EXPECT_EQ(s.area.left, 0);
  EXPECT_EQ(s.area.right, 640);
  EXPECT_EQ(s.area.bottom, 480);
  EXPECT_EQ(s.areaEmpty, 0);
  EXPECT_EQ(s.targetWidth, 640);
  EXPECT_EQ(s.targetHeight, 480);
  // Holds because SetUp stores the screen in GraphicsLayer.mainScreen before it initialises the
  // draw state.
  EXPECT_EQ(s.softTarget, &screen_);
  EXPECT_EQ(MemImgBright & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(s.transform.fillMode, 3);
  EXPECT_EQ(s.transform.depth[0].compareFunc, 4);
  EXPECT_EQ(s.transform.addressV[15], 3);
  EXPECT_EQ(s.transform.nearZ, 10.0);
  EXPECT_EQ(s.transform.farZ, 10000.0);
  EXPECT_FLOAT_EQ(s.transform.material.power, 20.0f);
  EXPECT_EQ(Light_GetCount(), 1);
  EXPECT_EQ(GraphicsLayer.setDrawTarget, &DrawState_SetTarget);
}

// Each row gives the requested edges, the area expected after sorting and clamping to the 640 x
// 480 target, and whether nothing is left of it. An empty result still counts as success (0); only
// areaEmpty tells it apart.
TEST_F(DrawStateTest, DrawAreaTable) {
  struct Case {
    int l, t, r, b;
    GraphRect want;
    int empty;
  };
  // In the fourth row both x edges, 700 and 800, clamp to 640, so the width becomes 0 and the area
  // is empty although the request was 100 wide.
  const Case cases[] = {
      {100, 50, 10, 5, {10, 5, 100, 50}, 0},      // swapped
      {-20, -20, 700, 500, {0, 0, 640, 480}, 0},  // clamped
      {30, 30, 30, 200, {30, 30, 30, 200}, 1},    // no width
      {700, 10, 800, 20, {640, 10, 640, 20}, 1},  // clamped to nothing
      {0, 0, 640, 480, {0, 0, 640, 480}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    ASSERT_EQ(DrawState_SetArea(c.l, c.t, c.r, c.b), 0);
    const GraphRect& a = DrawStateRecord.area;
    EXPECT_EQ(a.left, c.want.left);
    EXPECT_EQ(a.top, c.want.top);
    EXPECT_EQ(a.right, c.want.right);
    EXPECT_EQ(a.bottom, c.want.bottom);
    EXPECT_EQ(DrawStateRecord.areaEmpty, c.empty);
    // The request is kept as given, before sorting and clamping: the first row keeps left = 100
    // here while area.left is 10, and the second keeps -20 while area.left is 0.
    EXPECT_EQ(DrawStateRecord.requestedArea.left, c.l);
    EXPECT_EQ(MemImgDrawArea.left, c.want.left);
    EXPECT_EQ(MemImgDrawArea.bottom, c.want.bottom);
    // Index 2 of the float copy is the right edge, which has to follow the clamped area and not
    // the request.
    EXPECT_FLOAT_EQ(DrawStateRecord.areaF[2], static_cast<float>(c.want.right));
  }
}

// An empty area is no error for a draw call: every call below answers 0, and the screen must stay
// the same dot for dot. Thin and thick lines, and filled and outlined circles, are both called so
// that the early return is checked for each variant.
TEST_F(DrawStateTest, EmptyAreaMakesEveryDrawReturnZeroWithoutDrawing) {
  const int g = PatternGraph(16, 16);
  // Left equals right (30), so the width is 0 although the height is 170.
  ASSERT_EQ(DrawState_SetArea(30, 30, 30, 200), 0);
  const std::vector<uint32_t> before = Dots(&screen_);
  EXPECT_EQ(Draw2D_Graph(0, 0, g, 0), 0);
  EXPECT_EQ(Draw2D_GraphF(1.5f, 0, g, 0), 0);
  EXPECT_EQ(Draw2D_GraphStretched(0, 0, 100, 100, g, 0), 0);
  EXPECT_EQ(Draw2D_GraphRotated(50, 50, 1.0, 0.5, g, 0, 0), 0);
  EXPECT_EQ(Draw2D_GraphQuad(0, 0, 50, 0, 50, 50, 0, 50, g, 0), 0);
  EXPECT_EQ(Draw2D_BoxFilled(0, 0, 100, 100, 0xFFFFFF), 0);
  EXPECT_EQ(Draw2D_BoxOutline(0, 0, 100, 100, 0xFFFFFF), 0);
  EXPECT_EQ(Draw2D_Line(0, 0, 100, 100, 0xFFFFFF, 1), 0);
  EXPECT_EQ(Draw2D_Line(0, 0, 100, 100, 0xFFFFFF, 4), 0);
  EXPECT_EQ(Draw2D_Circle(50, 50, 20, 0xFFFFFF, 1, 1), 0);
  EXPECT_EQ(Draw2D_Circle(50, 50, 20, 0xFFFFFF, 0, 3), 0);
  EXPECT_EQ(Draw2D_GraphRect(0, 0, 0, 0, 8, 8, g, 0, 0), 0);
  EXPECT_EQ(Dots(&screen_), before);
  // A bad handle still draws nothing and reports 0 while the area is empty.
  EXPECT_EQ(Draw2D_Graph(0, 0, 12345, 0), 0);
}

// Shows what a failed area change may touch: the request is stored, the area in force is not.
TEST_F(DrawStateTest, AreaOnATargetWithoutSizeFailsAndKeepsTheArea) {
  ASSERT_EQ(DrawState_SetArea(10, 10, 20, 20), 0);
  // The change itself succeeds although screen -3 has no size here, so callers can't take a 0 from
  // it as proof that an area was set.
  ASSERT_EQ(DrawState_SetTarget(-3), 0);
  // The target change asked for an area it could not size; the old one stays.
  EXPECT_EQ(DrawState_SetArea(1, 2, 3, 4), -1);
  // The request is written before the size check fails, so left is 1 here while area keeps the 10
  // to 20 set on the earlier target.
  EXPECT_EQ(DrawStateRecord.requestedArea.left, 1);
  EXPECT_EQ(DrawStateRecord.area.left, 10);
  EXPECT_EQ(DrawStateRecord.area.right, 20);
}

// Parameters are clamped to 0..255 and reach the software renderer at once; the dirty flag goes up
// only for a change of mode or alpha test, not for a new blend parameter or brightness alone.
TEST_F(DrawStateTest, BlendAndBrightClampAndRaiseDirtyOnce) {
  struct Case {
    int mode, param, wantParam;
  };
  const Case cases[] = {{1, 300, 255}, {1, -4, 0}, {2, 128, 128}, {11, 255, 255}};
  for (const Case& c : cases) {
    DrawStateRecord.dirty = 0;
    // Going back to mode 0 makes each row a real mode change, even when it has the same mode as
    // the row before. That reset can raise dirty itself, hence the second clearing below.
    DrawState_SetBlendMode(0, 0);
    DrawStateRecord.dirty = 0;
    ASSERT_EQ(DrawState_SetBlendMode(c.mode, c.param), 0);
    EXPECT_EQ(DrawStateRecord.blendParam, c.wantParam);
    EXPECT_EQ(MemImgBlendMode, c.mode);
    EXPECT_EQ(MemImgBlendParam, c.wantParam);
    EXPECT_EQ(DrawStateRecord.dirty, 1);
  }
  // The same pair again changes nothing; a new parameter alone is no device
  // state change.
  DrawState_SetBlendMode(1, 100);
  DrawStateRecord.dirty = 0;
  DrawState_SetBlendMode(1, 100);
  EXPECT_EQ(DrawStateRecord.dirty, 0);
  DrawState_SetBlendMode(1, 90);
  EXPECT_EQ(DrawStateRecord.dirty, 0);
  EXPECT_EQ(MemImgBlendParam, 90);

  DrawStateRecord.dirty = 0;
  // Red 300 becomes 255, green -1 becomes 0 and blue 128 stays. The bytes are stored blue first,
  // so red is at index 2, and the packed value is 0xFF0080.
  ASSERT_EQ(DrawState_SetBright(300, -1, 128), 0);
  EXPECT_EQ(DrawStateRecord.bright[2], 255);
  EXPECT_EQ(DrawStateRecord.bright[1], 0);
  EXPECT_EQ(DrawStateRecord.bright[0], 128);
  EXPECT_EQ(MemImgBright, 0xFF0080u);
  EXPECT_EQ(DrawStateRecord.dirty, 0);

  ASSERT_EQ(DrawState_SetAlphaTest(5, 400), 0);
  EXPECT_EQ(DrawStateRecord.alphaTestParam, 255);
  EXPECT_EQ(DrawStateRecord.dirty, 1);
}

// The alpha test reaches the device with the draw colour (its setter
// sends the colour), and with the whole draw state a refresh sends.
TEST_F(DrawStateTest, TheAlphaTestReachesTheDeviceWithTheDrawColour) {
  // The device is never handed to anything: constructing it is enough for the setters to reach it,
  // so it has to be declared before the calls it should record.
  RecordingDevice dev;
  ASSERT_EQ(DrawState_SetAlphaTest(7, 128), 0);
  ASSERT_NE(dev.LastOp("UpdateDrawColor"), nullptr);
  // The recorded order is blend mode, blend parameter, alpha test mode, alpha test parameter.
  EXPECT_EQ(dev.LastOp("UpdateDrawColor")->args, (std::vector<double>{0, 0, 7, 128}));
  DrawState_SetBlendMode(1, 50);
  EXPECT_EQ(dev.LastOp("UpdateDrawColor")->args, (std::vector<double>{1, 50, 7, 128})) << "kept with the colour";
  const DeviceDrawState snapshot = GraphicsDevice_DrawStateSnapshot();
  EXPECT_EQ(snapshot.colour.alphaTestMode, 7);
  EXPECT_EQ(snapshot.colour.alphaTestParam, 128);
  ASSERT_EQ(DrawState_SetAlphaTest(-1, 0), 0);
  EXPECT_EQ(dev.LastOp("UpdateDrawColor")->args, (std::vector<double>{1, 50, -1, 0}));
}

// Covers which repeated settings are held back from the device: an unchanged blend pair and an
// unchanged filter mode are not sent twice.
TEST_F(DrawStateTest, HardwareSettersReachTheDevice) {
  RecordingDevice dev;
  DrawState_SetBlendMode(2, 77);
  ASSERT_NE(dev.LastOp("UpdateDrawColor"), nullptr);
  EXPECT_EQ(dev.LastOp("UpdateDrawColor")->args, (std::vector<double>{2, 77, -1, 0}));
  dev.ops.clear();
  DrawState_SetBlendMode(2, 77);
  EXPECT_EQ(dev.CountOp("UpdateDrawColor"), 0);
  // Brightness goes out through the same UpdateDrawColor call as blending, though this recorder's
  // arguments don't include it; hence only the count is checked.
  DrawState_SetBright(1, 2, 3);
  EXPECT_EQ(dev.CountOp("UpdateDrawColor"), 1);
  DrawState_SetFilterMode(1);
  DrawState_SetFilterMode(1);
  EXPECT_EQ(dev.CountOp("SetFilterMode"), 1);
  ASSERT_EQ(DrawState_SetArea(10, 10, 20, 20), 0);
  EXPECT_EQ(dev.CountOp("ApplyDrawArea"), 1);
  ASSERT_EQ(DrawState_SetArea(10, 10, 10, 20), 0);  // empty: the device is not told
  EXPECT_EQ(dev.CountOp("ApplyDrawArea"), 1);
}

// Setting the current target again is not a no-op: area and camera return to the target's defaults
// each time. The present hook, in contrast, runs only when the target being left is the front
// screen.
TEST_F(DrawStateTest, SetTargetResetsAreaAndCameraEvenForTheSameTarget) {
  int presents = 0;
  // The hook lambda captures nothing, so it can't reach the local count; the static pointer gives
  // it a way there and is set anew on each run.
  static int* counter;
  counter = &presents;
  DrawStateHooks hooks{};
  // The comma expression counts the call and then answers 0.
  hooks.presentFrame = [] { return ++*counter, 0; };
  DrawState_SetHooks(&hooks);

  const int canvas = Canvas(64, 32);
  ASSERT_GE(canvas, 0);
  ASSERT_EQ(DrawState_SetArea(5, 5, 10, 10), 0);
  ASSERT_EQ(DrawState_SetTarget(canvas), 0);
  EXPECT_EQ(presents, 1);  // leaving the front screen presents once
  EXPECT_EQ(DrawState_GetTarget(), canvas);
  EXPECT_EQ(DrawStateRecord.softTarget, ImageOf(canvas));
  EXPECT_EQ(DrawStateRecord.area.right, 64);
  EXPECT_EQ(DrawStateRecord.area.bottom, 32);

  ASSERT_EQ(DrawState_SetArea(1, 1, 2, 2), 0);
  // The world matrix serves only as some other view, so that a camera reset by the next call
  // becomes visible.
  Transform_SetViewMatrixD(&DrawStateRecord.transform.world);  // disturb the camera
  ASSERT_EQ(DrawState_SetTarget(canvas), 0);
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(DrawStateRecord.area.right, 64);
  EXPECT_EQ(DrawStateRecord.area.bottom, 32);
  // Half the canvas height of 32 is 16, and 0.57735026 is the tangent of 30 degrees, so the reset
  // camera's entry is about 27.71.
  EXPECT_NEAR(DrawStateRecord.transform.view.m[3][2], 16 / 0.57735026, 1e-3);

  // Coming from the canvas, the first call presents nothing; the second leaves the front screen
  // and brings the count from 1 to 2.
  ASSERT_EQ(DrawState_SetTarget(-4), 0);
  ASSERT_EQ(DrawState_SetTarget(-4), 0);  // leaving the front screen for itself presents too
  EXPECT_EQ(presents, 2);
  EXPECT_EQ(DrawStateRecord.softTarget, &screen_);
}

TEST_F(DrawStateTest, HardwareTargetChange) {
  RecordingDevice dev;
  GraphCreateParam p;
  GraphCreateParam_InitRenderTarget(&p, 32, 0);
  const int rt = GraphHandle_CreateFromParam(&p, 200, 100, 0, 0, 0, 0);
  ASSERT_GE(rt, 0);
  // Creating the render target may have been logged too. The recorder's ops and the base fake's
  // calls are separate logs, so both are emptied before the change under test.
  dev.ops.clear();
  dev.ClearCalls();
  ASSERT_EQ(DrawState_SetTarget(rt), 0);
  const std::vector<std::string> names = dev.Names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "EnsureSubBackBuffer");  // leaving the front screen
  EXPECT_EQ(dev.LastOp("SetDrawTarget")->args[0], rt);
  EXPECT_EQ(dev.CountOp("ApplyDrawArea"), 1);
  // Count and Last read the base fake's log, while CountOp and LastOp read the recorder's own.
  EXPECT_EQ(dev.Count("RefreshTargetAlphaFlag"), 1);
  ASSERT_NE(dev.Last("NotifyDrawTargetScreen"), nullptr);
  EXPECT_EQ(dev.Last("NotifyDrawTargetScreen")->args[0], rt);
  EXPECT_EQ(DrawStateRecord.targetWidth, 200);
  EXPECT_EQ(DrawStateRecord.area.right, 200);
  // A new target size makes the 2D projection of the old target stale, so its flag must be down.
  EXPECT_EQ(DrawStateRecord.transform.projection2DSet, 0);
}

// Covers an unknown screen number, a handle without a graph, and a valid screen asked for while
// the draw state is terminated. The first two must leave the front screen as target.
TEST_F(DrawStateTest, SetTargetRefusals) {
  EXPECT_EQ(DrawState_SetTarget(-7), -1);
  EXPECT_EQ(DrawState_SetTarget(0x04000123), -1);
  EXPECT_EQ(DrawState_GetTarget(), -4);
  DrawState_Terminate();
  EXPECT_EQ(DrawState_SetTarget(-2), -1);
  // Started again so that TearDown finds the draw state running, as after the other tests.
  DrawState_Initialize();
}

// The present keeps the back screen as of a count of screen targets: every
// screen the setter takes counts (the same one again too, as it may be drawn
// into again), a graph or a refused target does not, and the count goes on
// across an end and a new start, so that one read before never comes back.
TEST_F(DrawStateTest, ScreenTargetsTakenAreCountedAcrossARestart) {
  const int canvas = Canvas(32, 32);
  struct Case {
    const char* what;
    int target;
    int result;
    uint64_t counted;
  };
  const Case cases[] = {
      {"the back screen", kScreenBack, 0, 1},
      {"the back screen again", kScreenBack, 0, 1},
      {"a graph", canvas, 0, 0},
      {"the front screen", kScreenFront, 0, 1},
      {"no target", -7, -1, 0},
      {"a handle of nothing", 0x04000123, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read again for every row, so each expectation is the step of that row alone and not a
    // running total.
    const uint64_t before = DrawState_ScreenTargetCount();
    EXPECT_EQ(DrawState_SetTarget(c.target), c.result);
    EXPECT_EQ(DrawState_ScreenTargetCount() - before, c.counted);
  }
  const uint64_t beforeEnd = DrawState_ScreenTargetCount();
  DrawState_Terminate();
  EXPECT_EQ(DrawState_SetTarget(kScreenBack), -1);
  EXPECT_EQ(DrawState_ScreenTargetCount(), beforeEnd) << "refused after the end";
  ASSERT_EQ(DrawState_Initialize(), 0);
  // Initialising takes the front screen as target itself, which adds one to the count.
  EXPECT_EQ(DrawState_ScreenTargetCount(), beforeEnd + 1) << "the start's front screen, counted on";
}

TEST_F(DrawStateTest, SoftwareTargetWithAlphaPlaneIsRefusedBeforeAnythingChanges) {
  // A software graph whose image carries an alpha plane.
  BASEIMAGE img{};
  BaseImage_CreateArgb8(16, 16, &img);
  const int g = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
  BaseImage_Release(&img);
  ASSERT_GE(g, 0);
  GRAPHRECORD* r = GraphHandle_GetRecord(g, 0);
  ASSERT_NE(r, nullptr);
  // These two checks fix the premise: the format is drawable, so the refusal below comes from the
  // alpha plane and not from the format.
  ASSERT_TRUE(r->texSet->format.drawable);
  ASSERT_TRUE(r->softImage.base->alphaFlag);
  // A partial area makes an unwanted reset visible: had the change got as far as the area, left
  // would no longer be 3.
  ASSERT_EQ(DrawState_SetArea(3, 4, 50, 60), 0);
  EXPECT_EQ(DrawState_SetTarget(g), -1);
  EXPECT_EQ(DrawState_GetTarget(), -4);
  EXPECT_EQ(DrawStateRecord.softTarget, &screen_);
  EXPECT_EQ(DrawStateRecord.area.left, 3);
  EXPECT_EQ(DrawStateRecord.area.bottom, 60);
}

// The graph's software image goes with its handle, so deleting the current target has to move
// softTarget and the area (32 back to 640 wide) off it.
TEST_F(DrawStateTest, DeletingTheTargetGraphMovesToTheFrontScreen) {
  const int canvas = Canvas(32, 32);
  ASSERT_EQ(DrawState_SetTarget(canvas), 0);
  ASSERT_EQ(GraphHandle_Delete(canvas), 0);
  EXPECT_EQ(DrawState_GetTarget(), -4);
  EXPECT_EQ(DrawStateRecord.softTarget, &screen_);
  EXPECT_EQ(DrawStateRecord.area.right, 640);
}

// Slot numbers are limited by the mode and by the device's slot count. The inner block ends the
// device's life before the test's end.
TEST_F(DrawStateTest, RenderTargetSlots) {
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), -1);  // software mode has one slot
  EXPECT_EQ(DrawState_SetRenderTargetSlot(-1, -1, 0, 0), -1);
  {
    RecordingDevice dev;
    GraphicsDeviceCapabilities.renderTargetSlotCount = 1;
    EXPECT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), -1);
    GraphicsDeviceCapabilities.renderTargetSlotCount = 4;
    GraphCreateParam p;
    GraphCreateParam_InitRenderTarget(&p, 32, 0);
    const int rt = GraphHandle_CreateFromParam(&p, 64, 64, 0, 0, 0, 0);
    ASSERT_GE(rt, 0);
    EXPECT_EQ(DrawState_SetRenderTargetSlot(2, rt, 0, 0), 0);
    EXPECT_EQ(GraphicsLayer.target[2], rt);
    ASSERT_NE(dev.LastOp("SetRenderTargetSlot"), nullptr);
    EXPECT_EQ(dev.LastOp("SetRenderTargetSlot")->args, (std::vector<double>{2, double(rt), 0, 0}));
    // Makes the back end refuse the binding, which the setter has to pass on as -1.
    dev.slotAnswer = -1;
    EXPECT_EQ(DrawState_SetRenderTargetSlot(3, rt, 0, 0), -1);
    dev.slotAnswer = 0;
    // Slot 0 at mip 1 sizes the target by that level and resets the area.
    EXPECT_EQ(DrawState_SetRenderTargetSlot(0, rt, 0, 1), 0);
    // Level 1 of the 64 x 64 target is half its size, 32.
    EXPECT_EQ(DrawStateRecord.targetWidth, 32);
    EXPECT_EQ(DrawStateRecord.area.right, 32);
    // The graph is bound to slots 0 and 2 at this point. Deleting it empties slot 2 (-1), while
    // slot 0 falls back to the front screen (-4), so that there is still a target to draw to.
    GraphHandle_Delete(rt);
    EXPECT_EQ(GraphicsLayer.target[2], -1);
    EXPECT_EQ(DrawState_GetTarget(), -4);
  }
}

// Kind 3 and a handle without a graph are refused. A border parameter of 300 is clamped to 255.
TEST_F(DrawStateTest, BlendGraphSelection) {
  const int g = PatternGraph(32, 32);
  EXPECT_EQ(DrawState_SetBlendGraphParam(g, 3, 0, 0), -1);
  EXPECT_EQ(GraphicsBlendGraph, -1);
  EXPECT_EQ(DrawState_SetBlendGraphParam(0x04000999, 1, 0, 0), -1);

  ASSERT_EQ(DrawState_SelectBlendGraph(g, 300, 64), 0);
  EXPECT_EQ(GraphicsBlendGraph, g);
  EXPECT_EQ(DrawStateRecord.blendGraphBorderParam, 255);
  EXPECT_EQ(DrawStateRecord.blendGraphBorderRange, 64);
  EXPECT_EQ(DrawState_SoftBlendImage(), &GraphHandle_GetRecord(g, 0)->texSet->image);
  EXPECT_EQ(DrawStateRecord.softBlendImage, DrawState_SoftBlendImage());
  // The threshold table was built for these parameters.
  uint8_t table[256];
  // Copied first, because the next call rebuilds the same global table; equal bytes show that the
  // selection had already built it for 255 and 64.
  std::memcpy(table, MemImgBlendImageTable, sizeof table);
  MemImg_SetBlendImageParam(255, 64);
  EXPECT_EQ(std::memcmp(table, MemImgBlendImageTable, sizeof table), 0);

  // Handle 0 is accepted and clears the selection, which then reads as -1.
  ASSERT_EQ(DrawState_SetBlendGraphParam(0, 1, 0, 0), 0);
  EXPECT_EQ(GraphicsBlendGraph, -1);
  EXPECT_EQ(DrawState_SoftBlendImage(), nullptr);

  // A deleted blend graph is never read afterwards.
  ASSERT_EQ(DrawState_SelectBlendGraph(g, 0, 0), 0);
  GraphHandle_Delete(g);
  EXPECT_EQ(DrawState_SoftBlendImage(), nullptr);
}

// The recorded values are the on flag, the kind, the border parameter and the border range.
TEST_F(DrawStateTest, HardwareBlendGraphPassesItsKind) {
  RecordingDevice dev;
  const int g = PatternGraph(16, 16);
  ASSERT_EQ(DrawState_SetBlendGraphParam(g, 0, 500), 0);
  ASSERT_NE(dev.LastOp("ApplyBlendGraph"), nullptr);
  EXPECT_EQ(dev.LastOp("ApplyBlendGraph")->args, (std::vector<double>{1, 0, 255, 0}));
  // Selecting with a border goes out as kind 1.
  ASSERT_EQ(DrawState_SelectBlendGraph(g, 10, 20), 0);
  EXPECT_EQ(dev.LastOp("ApplyBlendGraph")->args, (std::vector<double>{1, 1, 10, 20}));
  // Kind 2 wipes by the border already set: the device gets it too.
  ASSERT_EQ(DrawState_SetBlendGraphParam(g, 2), 0);
  EXPECT_EQ(dev.LastOp("ApplyBlendGraph")->args, (std::vector<double>{1, 2, 10, 20}));
  // Clearing sends both border values as 0 instead of the 10 and 20 still in use just before; the
  // kind asked for is passed along.
  ASSERT_EQ(DrawState_SetBlendGraphParam(-1, 2), 0);
  EXPECT_EQ(dev.LastOp("ApplyBlendGraph")->args, (std::vector<double>{0, 2, 0, 0}));
}

// Puts a distinct value in each saved setting, overwrites them, and expects Restore to bring them
// all back, including the area and camera that a target change resets.
TEST_F(DrawStateTest, SaveRestoreRoundTrip) {
  const int canvas = Canvas(100, 80);
  DrawState_SetTarget(canvas);
  DrawState_SetBlendMode(2, 99);
  DrawState_SetFilterMode(1);
  Screen_SetClearColor(1, 2, 3);
  // Area and camera come after the target here, as DrawState_SetTarget would wipe them.
  DrawState_SetArea(10, 20, 30, 40);
  Camera_SetPerspectiveFov(0.5);
  DRAWSTATESAVE saved;
  ASSERT_EQ(DrawState_Save(&saved), 0);
  EXPECT_EQ(saved.zero, 0);
  // A copy by value, so it keeps the matrices while the live state is changed below.
  const DrawTransformState before = DrawStateRecord.transform;

  DrawState_SetTarget(-4);
  DrawState_SetBlendMode(0, 0);
  DrawState_SetFilterMode(0);
  Screen_SetClearColor(9, 9, 9);
  // Switches to an orthographic camera, so Restore has to bring back the kind of projection as
  // well as its angle.
  Camera_SetOrthoSize(3.0);

  ASSERT_EQ(DrawState_Restore(&saved), 0);
  EXPECT_EQ(DrawState_GetTarget(), canvas);
  EXPECT_EQ(DrawStateRecord.blendMode, DrawBlend::Add);
  EXPECT_EQ(DrawStateRecord.blendParam, 99);
  // The filter mode set above is held in drawMode.
  EXPECT_EQ(DrawStateRecord.drawMode, 1);
  EXPECT_EQ(DrawStateRecord.backgroundB, 3);
  EXPECT_EQ(DrawStateRecord.area.left, 10);
  EXPECT_EQ(DrawStateRecord.area.bottom, 40);
  const DrawTransformState& t = DrawStateRecord.transform;
  EXPECT_EQ(t.projectionKind, 0);
  EXPECT_EQ(t.fov, 0.5);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The small tolerance allows for matrices that are computed again instead of copied.
      EXPECT_NEAR(t.view.m[r][c], before.view.m[r][c], 1e-9);
      EXPECT_NEAR(t.projection.m[r][c], before.projection.m[r][c], 1e-9);
      EXPECT_NEAR(t.viewport.m[r][c], before.viewport.m[r][c], 1e-9);
    }
}

// Runs against the recorder's 32 x 32 one-channel picture, where every dot starts at 100 and box
// fills blend by the current mode, so the emulation is checked by its result and not only by its
// calls.
TEST_F(DrawStateTest, SubtractEmulationOnADeviceWithoutSubtractBlending) {
  RecordingDevice dev;
  ASSERT_EQ(GraphicsDeviceCapabilities.subtractCapable, 0);
  ASSERT_EQ(DrawState_SetTarget(-2), 0);
  DrawState_SetBlendMode(3, 255);
  dev.ops.clear();
  // A white box at parameter 255 leaves black inside and the rest unchanged.
  ASSERT_EQ(Draw2D_BoxFilled(4, 4, 12, 12, 0xFFFFFFFF), 0);
  EXPECT_EQ(dev.Dot(5, 5), 0);
  EXPECT_EQ(dev.Dot(11, 11), 0);
  EXPECT_EQ(dev.Dot(3, 3), 100);
  EXPECT_EQ(dev.Dot(12, 5), 100);
  EXPECT_EQ(dev.CountOp("RenderBoxFilled"), 3);  // invert, add, invert
  EXPECT_EQ(DrawStateRecord.blendMode, DrawBlend::Subtract);
  EXPECT_EQ(DrawStateRecord.blendParam, 255);

  // At parameter 0 the target is left as it was.
  DrawState_SetBlendMode(3, 0);
  // With parameter 0 the middle step adds nothing: 100 becomes 155, stays 155, and is inverted
  // back to 100.
  ASSERT_EQ(Draw2D_BoxFilled(20, 20, 30, 30, 0xFFFFFFFF), 0);
  EXPECT_EQ(dev.Dot(25, 25), 100);
  EXPECT_EQ(DrawStateRecord.blendParam, 0);

  // The emulation rectangle is clamped into the draw area.
  DrawState_SetArea(0, 0, 16, 16);
  dev.ops.clear();
  DrawState_SetBlendMode(3, 255);
  Draw2D_BoxFilled(10, 10, 40, 40, 0xFFFFFFFF);
  ASSERT_NE(dev.LastOp("RenderBoxFilled"), nullptr);
  // Takes the first box, the opening inversion, which LastOp can't give. The recorder logs the
  // edges as received, before its own clipping to the picture, so 16 instead of 40 shows that the
  // caller clamped them.
  const auto& first = dev.ops[std::find_if(dev.ops.begin(), dev.ops.end(),
                                           [](const RecordingDevice::Op& o) { return o.op == "RenderBoxFilled"; }) -
                              dev.ops.begin()];
  EXPECT_EQ(first.args[2], 16);
  EXPECT_EQ(first.args[3], 16);
}

TEST_F(DrawStateTest, SubtractEmulationKeepsTheBrightColour) {
  RecordingDevice dev;
  DrawState_SetTarget(-2);
  DrawState_SetBright(10, 20, 30);
  DrawState_SetBlendMode(3, 128);
  GraphRect r{0, 0, 4, 4};
  // Begin leaves the adding mode in force for the caller's own draw, with the parameter and the
  // brightness (10, 20, 30 = 0x0A141E) as set, so that draw is still tinted. End then has to put
  // the subtract mode back.
  ASSERT_EQ(DrawState_SubBlendEmulationBegin(&r), 0);
  EXPECT_EQ(DrawStateRecord.blendMode, DrawBlend::SubtractEmulationAdd);
  EXPECT_EQ(DrawStateRecord.blendParam, 128);
  EXPECT_EQ(DrawState_BrightRgb(), 0x0A141Eu);
  ASSERT_EQ(DrawState_SubBlendEmulationEnd(&r), 0);
  EXPECT_EQ(DrawStateRecord.blendMode, DrawBlend::Subtract);
  EXPECT_EQ(DrawStateRecord.blendParam, 128);
}

// With the capability on, the same kind of box takes one device call instead of the three of the
// emulation.
TEST_F(DrawStateTest, SubtractCapableDeviceDrawsDirectly) {
  RecordingDevice dev;
  GraphicsDeviceCapabilities.subtractCapable = 1;
  DrawState_SetTarget(-2);
  DrawState_SetBlendMode(3, 255);
  dev.ops.clear();
  Draw2D_BoxFilled(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(dev.CountOp("RenderBoxFilled"), 1);
}

}  // namespace
}  // namespace DaDor::drawtest
