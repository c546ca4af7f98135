// The table of back ends and the device chain, with recording back ends made
// by the table: which device the chain keeps, what it passes over and why,
// and that a passed-over or failed device is ended and destroyed. And where a
// frame lands in the window (the placement both presents share).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/graphics/backend_registry.h"
#include "lib/graphics/device.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "platform/gpu.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {

// What the table's create and destroy functions did, and what the next
// device they make publishes or answers.
struct Made {
  int created = 0;
  int destroyed = 0;
  int starts = 0;
  int ends = 0;
  bool startFails = false;
  GraphicsDeviceCaps caps{};
  // The renderer of the device's first context, as a GL device asks the
  // chain about it before it builds anything (null: the device has none).
  const char* firstContext = nullptr;
};
Made g_primary, g_fallback;

class TableDevice : public FakeGraphicsDevice {
 public:
  TableDevice(int slot, Made* made) : FakeGraphicsDevice(slot), made_(made) {
    GraphicsDevice_SetBackend(slot, nullptr);  // the table installs it
    GraphicsDevice_SelectSlot(DeviceSlot::Software);
  }
  int StartDevice(const DeviceStart&, GraphicsDeviceCaps* caps) override {
    ++made_->starts;
    if (made_->startFails) return -1;
    if (made_->firstContext && GraphicsBackend_RefusesRenderer(made_->firstContext)) return -1;
    *caps = made_->caps;
    return 0;
  }
  int EndDevice() override {
    ++made_->ends;
    return 0;
  }

 private:
  Made* made_;
};

GraphicsBackend* MakePrimary() {
  ++g_primary.created;
  return new TableDevice(2, &g_primary);
}
GraphicsBackend* MakeFallback() {
  ++g_fallback.created;
  return new TableDevice(1, &g_fallback);
}
void DestroyPrimary(GraphicsBackend* b) {
  ++g_primary.destroyed;
  delete b;
}
void DestroyFallback(GraphicsBackend* b) {
  ++g_fallback.destroyed;
  delete b;
}

GraphicsDeviceCaps Drawing(int softwareRasterizer = 0) {
  GraphicsDeviceCaps caps{};
  caps.maxTextureSize = 4096;
  caps.draws2D = 1;
  caps.softwareRasterizer = softwareRasterizer;
  return caps;
}

class DeviceChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_primary = Made{};
    g_fallback = Made{};
    unsetenv("ZORBE_GPU_BACKEND");
    unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    LibraryOptions_Reload();
    ASSERT_EQ(GraphicsBackend_Register({"first", DeviceSlot::Primary, MakePrimary, DestroyPrimary, 1}), 0);
    ASSERT_EQ(GraphicsBackend_Register({"second", DeviceSlot::Fallback, MakeFallback, DestroyFallback, 0}), 0);
  }
  void TearDown() override {
    GraphicsBackend_EndActive();
    GraphicsBackend_Unregister("first");
    GraphicsBackend_Unregister("second");
    unsetenv("ZORBE_GPU_BACKEND");
    unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    LibraryOptions_Reload();
    Screen_ResetAll();
  }
  // The chain as Graphics_CreateDevice walks it, without the software
  // renderer's display step.
  DeviceSlot Chain() {
    const DeviceStart start{640, 480, 32, 0, 1, 1};
    const BackendChoice choice = GraphicsBackend_Choice();
    if (GraphicsBackend_StartSlot(DeviceSlot::Primary, start, choice) == 0) return DeviceSlot::Primary;
    if (GraphicsBackend_StartSlot(DeviceSlot::Fallback, start, choice) == 0) return DeviceSlot::Fallback;
    return DeviceSlot::Software;
  }
};

TEST_F(DeviceChainTest, ThePrimaryIsKeptAndPublishesItsCapabilities) {
  g_primary.caps = Drawing();
  g_primary.caps.constantBuffers = 1;
  ASSERT_EQ(Chain(), DeviceSlot::Primary);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  EXPECT_EQ(GraphicsDeviceCapabilities.maxTextureSize, 4096);
  EXPECT_EQ(GraphicsDeviceCapabilities.constantBuffers, 1);
  EXPECT_EQ(g_fallback.created, 0);
  GraphicsBackend_EndActive();
  EXPECT_EQ(g_primary.ends, 1);
  EXPECT_EQ(g_primary.destroyed, 1);
  EXPECT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  EXPECT_EQ(GraphicsDeviceCapabilities.maxTextureSize, 0);
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
}

// Every way a device is not kept: it is ended (when it started), destroyed,
// and the next step of the chain is tried.
TEST_F(DeviceChainTest, WhatIsPassedOverIsEndedAndTheNextStepTried) {
  struct Row {
    const char* what;
    bool primaryFails;
    int primarySoftware;  // its renderer rasterises on the processor
    int primaryDraws;     // it draws 2D
    const char* backend;  // ZORBE_GPU_BACKEND
    const char* allow;    // ZORBE_GL_ALLOW_SOFTWARE
    bool fallbackFails;
    DeviceSlot expected;
    int primaryEnds;  // ended after it started
  };
  const Row rows[] = {
      {"primary fails to start", true, 0, 1, nullptr, nullptr, false, DeviceSlot::Fallback, 0},
      {"both fail", true, 0, 1, nullptr, nullptr, true, DeviceSlot::Software, 0},
      {"software rasteriser", false, 1, 1, nullptr, nullptr, false, DeviceSlot::Fallback, 1},
      {"software rasteriser allowed", false, 1, 1, nullptr, "1", false, DeviceSlot::Primary, 0},
      {"draws no 2D, not asked for", false, 0, 0, nullptr, nullptr, false, DeviceSlot::Fallback, 1},
      {"draws no 2D, asked for by name", false, 0, 0, "first", nullptr, false, DeviceSlot::Primary, 0},
      {"the other asked for", false, 0, 1, "second", nullptr, false, DeviceSlot::Fallback, 0},
      {"the software renderer asked for", false, 0, 1, "software", nullptr, false, DeviceSlot::Software, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_primary = Made{};
    g_fallback = Made{};
    g_primary.startFails = row.primaryFails;
    g_primary.caps = Drawing(row.primarySoftware);
    g_primary.caps.draws2D = row.primaryDraws;
    g_fallback.startFails = row.fallbackFails;
    g_fallback.caps = Drawing();
    if (row.backend)
      setenv("ZORBE_GPU_BACKEND", row.backend, 1);
    else
      unsetenv("ZORBE_GPU_BACKEND");
    if (row.allow)
      setenv("ZORBE_GL_ALLOW_SOFTWARE", row.allow, 1);
    else
      unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    LibraryOptions_Reload();
    EXPECT_EQ(Chain(), row.expected);
    EXPECT_EQ(GraphicsDevice_ActiveSlot(), row.expected);
    EXPECT_EQ(g_primary.ends, row.primaryEnds);
    // Nothing the chain did not keep is left alive.
    if (row.expected != DeviceSlot::Primary) {
      EXPECT_EQ(g_primary.created, g_primary.destroyed);
    }
    if (row.expected != DeviceSlot::Fallback) {
      EXPECT_EQ(g_fallback.created, g_fallback.destroyed);
    }
    GraphicsBackend_EndActive();
    EXPECT_EQ(g_primary.created, g_primary.destroyed);
    EXPECT_EQ(g_fallback.created, g_fallback.destroyed);
  }
}

// The log says which back end started and why the others were passed over,
// in Japanese with the English after it outside a Japanese locale.
TEST_F(DeviceChainTest, TheStartLinesHaveEnglishBesideTheJapanese) {
  setenv("LC_ALL", "C", 1);
  Log_SetOnScreen(1);
  g_primary.caps = Drawing(1);
  g_fallback.caps = Drawing();
  ASSERT_EQ(Chain(), DeviceSlot::Fallback);
  std::vector<std::u16string> lines;
  Log_GetOnScreenLines(&lines);
  Log_SetOnScreen(0);
  unsetenv("LC_ALL");
  const auto logged = [&lines](const std::u16string& text) {
    for (const std::u16string& l : lines)
      if (l.find(text) != std::u16string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged(u"描画バックエンド first は使いません"));
  EXPECT_TRUE(logged(u" / Graphics back end first not used: "));
  EXPECT_TRUE(logged(u"is a software rasterizer (ZORBE_GL_ALLOW_SOFTWARE=1 allows it)"));
  EXPECT_TRUE(logged(u"描画バックエンド second を開始しました"));
  EXPECT_TRUE(logged(u" / Graphics back end second started: "));
}

// The back end asked for is the one the library read: a variable changed
// later counts from the library's next reading on.
TEST_F(DeviceChainTest, TheBackEndAskedForIsTheOneTheLibraryRead) {
  g_primary.caps = Drawing();
  g_fallback.caps = Drawing();
  setenv("ZORBE_GPU_BACKEND", "second", 1);
  EXPECT_EQ(Chain(), DeviceSlot::Primary);
  GraphicsBackend_EndActive();
  LibraryOptions_Reload();
  EXPECT_EQ(Chain(), DeviceSlot::Fallback);
  GraphicsBackend_EndActive();
}

TEST_F(DeviceChainTest, TheWindowIsMadeForGlOnlyWhenAGlBackEndWillBeTried) {
  EXPECT_TRUE(GraphicsBackend_WantsGlWindow());
  setenv("ZORBE_GPU_BACKEND", "second", 1);  // the one without GL
  LibraryOptions_Reload();
  EXPECT_FALSE(GraphicsBackend_WantsGlWindow());
  setenv("ZORBE_GPU_BACKEND", "software", 1);
  LibraryOptions_Reload();
  EXPECT_FALSE(GraphicsBackend_WantsGlWindow());
  unsetenv("ZORBE_GPU_BACKEND");
  LibraryOptions_Reload();
  ASSERT_EQ(Graphics_SetUseHardware(0), 0);
  EXPECT_FALSE(GraphicsBackend_WantsGlWindow());
}

// The GL of the display as the renderer probe found it (no context is
// made here).
class ProbedGpu final : public platform::GpuBackend {
 public:
  explicit ProbedGpu(const char* renderer, bool unknown = false) : renderer_(renderer), unknown_(unknown) {}
  bool rendererUnknown() override { return unknown_; }
  std::unique_ptr<platform::GpuContext> createContext(platform::GlProfile, std::string* why) override {
    if (why) *why = "no GL here";
    return nullptr;
  }
  bool probedRenderer(std::string* renderer, bool* software) override {
    if (!renderer_) return false;
    *renderer = renderer_;
    *software = platform::isSoftwareRasterizer(renderer_);
    return true;
  }

 private:
  const char* renderer_;
  bool unknown_;
};

// A software rasteriser found before anything of GL is made: by the probe
// (the window is then made without GL and no GL back end is even created),
// or by the first GL back end's first context (the later GL back ends are
// not created). A GL not known yet (the probe finds it for the next start)
// is left out the same way, unless a software rasteriser is allowed.
// Hardware, no answer, or a software rasteriser allowed: the chain goes on
// as before.
TEST_F(DeviceChainTest, ASoftwareRasteriserIsPassedOverBeforeAnyGlBackEndIsBuilt) {
  struct Row {
    const char* what;
    const char* probed;        // the probe's answer (null: none)
    const char* firstContext;  // the renderer the first GL back end's context has
    const char* allow;         // ZORBE_GL_ALLOW_SOFTWARE
    bool unknown;              // the GL is not known yet
    bool glWindow;
    DeviceSlot expected;
    int primaryCreated, fallbackCreated;
  };
  const Row rows[] = {
      {"probe: llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, nullptr, false, false, DeviceSlot::Software, 0,
       0},
      {"probe: llvmpipe, allowed", "llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, "1", false, true, DeviceSlot::Primary,
       1, 0},
      {"probe: hardware", "Mesa Intel(R) UHD Graphics 620", nullptr, nullptr, false, true, DeviceSlot::Primary, 1, 0},
      {"no probe, first context softpipe", nullptr, "softpipe", nullptr, false, true, DeviceSlot::Software, 1, 0},
      {"no probe, first context softpipe, allowed", nullptr, "softpipe", "1", false, true, DeviceSlot::Primary, 1, 0},
      {"not known yet", nullptr, nullptr, nullptr, true, false, DeviceSlot::Software, 0, 0},
      {"not known yet, allowed", nullptr, nullptr, "1", true, true, DeviceSlot::Primary, 1, 0},
  };
  // Both back ends draw through GL here.
  ASSERT_EQ(GraphicsBackend_Register({"second", DeviceSlot::Fallback, MakeFallback, DestroyFallback, 1}), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_primary = Made{};
    g_fallback = Made{};
    g_primary.caps = Drawing();
    g_fallback.caps = Drawing();
    g_primary.firstContext = row.firstContext;
    if (row.allow)
      setenv("ZORBE_GL_ALLOW_SOFTWARE", row.allow, 1);
    else
      unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
    LibraryOptions_Reload();
    ProbedGpu gpu(row.probed, row.unknown);
    platform::setGpuBackend(&gpu);
    EXPECT_EQ(GraphicsBackend_WantsGlWindow(), row.glWindow);
    EXPECT_EQ(Chain(), row.expected);
    EXPECT_EQ(g_primary.created, row.primaryCreated);
    EXPECT_EQ(g_fallback.created, row.fallbackCreated);
    GraphicsBackend_EndActive();
    platform::setGpuBackend(nullptr);
    EXPECT_EQ(g_primary.created, g_primary.destroyed);
    EXPECT_EQ(g_fallback.created, g_fallback.destroyed);
  }
  // A back end asked for by name is tried on a GL not known yet: its first
  // context decides.
  unsetenv("ZORBE_GL_ALLOW_SOFTWARE");
  setenv("ZORBE_GPU_BACKEND", "first", 1);
  LibraryOptions_Reload();
  g_primary = Made{};
  g_primary.caps = Drawing();
  ProbedGpu unknown(nullptr, true);
  platform::setGpuBackend(&unknown);
  EXPECT_TRUE(GraphicsBackend_WantsGlWindow());
  EXPECT_EQ(Chain(), DeviceSlot::Primary);
  GraphicsBackend_EndActive();
  platform::setGpuBackend(nullptr);
  unsetenv("ZORBE_GPU_BACKEND");
  LibraryOptions_Reload();
}

TEST_F(DeviceChainTest, TheTableRefusesWhatCannotBeStarted) {
  EXPECT_EQ(GraphicsBackend_Register({"soft", DeviceSlot::Software, MakePrimary, DestroyPrimary, 0}), -1);
  EXPECT_EQ(GraphicsBackend_Register({"", DeviceSlot::Primary, MakePrimary, DestroyPrimary, 0}), -1);
  EXPECT_EQ(GraphicsBackend_Register({"none", DeviceSlot::Primary, nullptr, DestroyPrimary, 0}), -1);
  // One entry a slot: a new one for the slot replaces the old.
  ASSERT_EQ(GraphicsBackend_Register({"third", DeviceSlot::Primary, MakePrimary, DestroyPrimary, 0}), 0);
  EXPECT_EQ(GraphicsBackend_Named("first"), nullptr);
  EXPECT_STREQ(GraphicsBackend_ForSlot(DeviceSlot::Primary)->name, "third");
  EXPECT_EQ(GraphicsBackend_Unregister("third"), 0);
  EXPECT_EQ(GraphicsBackend_Unregister("third"), -1);
}

// Where the frame lands: scale, centring, half size, tool bar, the
// full-screen modes, and the cut at the client area's edges.
TEST(PresentPlacement, FrameRectanglesFollowTheWindowAndTheScreen) {
  struct Row {
    const char* what;
    PresentPlacement placement;
    int clientW, clientH;
    bool shown;
    GraphRect dest;
  };
  auto window = [](int w, int h, double sx, double sy) {
    PresentPlacement p{};
    p.screenWidth = w;
    p.screenHeight = h;
    p.windowMode = 1;
    p.scaleX = sx;
    p.scaleY = sy;
    return p;
  };
  PresentPlacement half = window(320, 240, 1, 1);
  half.halfSize = 1;
  PresentPlacement toolBar = window(640, 480, 2, 2);
  toolBar.toolBar = 1;
  PresentPlacement native = window(640, 480, 1, 1);
  native.windowMode = 0;
  native.fullScreenMode = kFullScreenNative;
  PresentPlacement fit = native;
  fit.fullScreenMode = kFullScreenDesktop;
  fit.fitRect = {240, 0, 1680, 1080};
  PresentPlacement noFit = fit;
  noFit.fitRect = {};
  const Row rows[] = {
      {"same size", window(640, 480, 1, 1), 640, 480, true, {0, 0, 640, 480}},
      {"twice the size", window(640, 480, 2, 2), 1280, 960, true, {0, 0, 1280, 960}},
      {"centred in a larger client", window(640, 480, 1, 1), 800, 600, true, {80, 60, 720, 540}},
      {"half size", half, 640, 480, true, {0, 0, 640, 480}},
      {"tool bar keeps the height, at the top", toolBar, 1280, 1000, true, {0, 0, 1280, 480}},
      {"full screen, native", native, 640, 480, true, {0, 0, 640, 480}},
      {"full screen, letterbox", fit, 1920, 1080, true, {240, 0, 1680, 1080}},
      {"full screen without a fit", noFit, 1920, 1080, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GraphRect src{}, dest{};
    EXPECT_EQ(Present_PlaceFrame(row.placement, row.clientW, row.clientH, &src, &dest), row.shown);
    if (!row.shown) continue;
    EXPECT_EQ(src.right, row.placement.screenWidth);
    EXPECT_EQ(src.bottom, row.placement.screenHeight);
    EXPECT_EQ(dest.left, row.dest.left);
    EXPECT_EQ(dest.top, row.dest.top);
    EXPECT_EQ(dest.right, row.dest.right);
    EXPECT_EQ(dest.bottom, row.dest.bottom);
  }
}

TEST(PresentPlacement, ADestinationPastTheClientIsCutAndTheSourceShrinksInProportion) {
  GraphRect src{0, 0, 640, 480}, dest{0, 0, 1280, 960};
  ASSERT_TRUE(Present_ClipToClient(1000, 900, &src, &dest));
  EXPECT_EQ(dest.right, 1000);
  EXPECT_EQ(dest.bottom, 900);
  EXPECT_EQ(src.right, 500);  // 640 x 1000 / 1280
  EXPECT_EQ(src.bottom, 450);
  GraphRect inside{0, 0, 320, 240}, small{10, 10, 330, 250};
  ASSERT_TRUE(Present_ClipToClient(640, 480, &inside, &small));
  EXPECT_EQ(small.right, 330);
  EXPECT_EQ(inside.right, 320);
  GraphRect gone{0, 0, 10, 10}, outside{700, 0, 710, 10};
  EXPECT_FALSE(Present_ClipToClient(640, 480, &gone, &outside));
}

// A device present gets the placement of the screen and window settings and
// the device state is sent again after it.
TEST(DevicePresent, APresentHandsThePlacementToTheDeviceAndRefreshesItsState) {
  FakeGraphicsDevice device(2);
  device.answers["RefreshState"] = 0;
  Screen_SetSizeValues(320, 240);
  ASSERT_EQ(Screen_PresentDispatch(), 0);
  EXPECT_EQ(device.Count("PresentFrame"), 1);
  EXPECT_EQ(device.lastPresent.placement.screenWidth, 320);
  EXPECT_EQ(device.lastPresent.nearest, 1);
  EXPECT_EQ(device.presentDest.right - device.presentDest.left, 320);
  ASSERT_GE(device.calls.size(), 2u);
  EXPECT_EQ(device.calls.back().op, "RefreshState");
  Screen_ResetAll();
}

}  // namespace
}  // namespace DaDor
