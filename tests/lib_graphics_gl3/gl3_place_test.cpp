// Where the GL 3.3 back end puts dots without drawing: the box an upload
// writes with its edge replication, and the rectangles of the present.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/graphics/backends/gl3/gl3_upload.h"
#include "lib/graphics/backends/gpu_present.h"
#include "lib/graphics/screen_mode.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// An edge is widened only when two things hold: the written rectangle ends at the used image's
// edge, and the texture has room past it. With 100 used columns in a 128 wide texture, a rectangle
// ending at 100 gives a box ending at 101.
TEST(Gl3Upload, AnUploadReachingTheImagesEdgeInsideALargerTextureIsWidenedByOne) {
  struct Row {
    const char* what;
    int usedW, usedH, texW, texH;
    GraphRect tex;
    int extendRight, extendBottom;
  };
  // The last two rows keep the second condition honest: a 64 high image in a 64 high texture
  // reaches its bottom edge, yet there is no row 64 to write, so the box stays at 64.
  const Row rows[] = {
      {"whole image in a larger texture", 100, 50, 128, 64, {0, 0, 100, 50}, 1, 1},
      {"only the right edge reached", 100, 50, 128, 64, {60, 0, 100, 20}, 1, 0},
      {"only the bottom edge reached", 100, 50, 128, 64, {0, 30, 40, 50}, 0, 1},
      {"inside, no edge reached", 100, 50, 128, 64, {10, 10, 90, 40}, 0, 0},
      {"the image fills its texture", 128, 64, 128, 64, {0, 0, 128, 64}, 0, 0},
      {"wider texture only", 100, 64, 128, 64, {0, 0, 100, 64}, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The piece carries a null texture: the box is worked out from the sizes alone, so no device
    // is started here.
    GRAPHTEXPIECE piece{nullptr, 0, 0, r.usedW, r.usedH, r.texW, r.texH};
    const Gl3UploadBox box = Gl3Upload_Box(piece, r.tex);
    EXPECT_EQ(box.extendRight, r.extendRight);
    EXPECT_EQ(box.extendBottom, r.extendBottom);
    EXPECT_EQ(box.left, r.tex.left);
    EXPECT_EQ(box.top, r.tex.top);
    EXPECT_EQ(box.right, r.tex.right + r.extendRight);
    EXPECT_EQ(box.bottom, r.tex.bottom + r.extendBottom);
  }
}

// A 3 x 2 image of numbered dots in a buffer with room for the extension:
// the extra column repeats each row's last dot, the extra row the last row,
// the corner the dot up and left of it; nothing else is touched.
TEST(Gl3Upload, TheExtensionRepeatsTheEdgeForEveryDotSize) {
  for (int bytes : {2, 4, 8}) {
    for (int er : {0, 1})
      for (int eb : {0, 1}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes, right " << er << ", bottom " << eb);
        // With 4-byte dots the box takes 16 bytes a row and the pitch is 20, so code that steps by
        // the box's width instead of the pitch lands on the wrong dots.
        const int w = 3, h = 2, pitch = (w + 1) * bytes + 4;  // a pitch wider than the box
        // There is a row more than the image has, and 0xEE marks what was never written; the dots'
        // own numbers run from 1 to 6 and cannot be mistaken for it.
        std::vector<uint8_t> dots(static_cast<size_t>(pitch) * (h + 1), 0xEE);
        auto dot = [&](int x, int y) { return dots.data() + y * pitch + x * bytes; };
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) std::memset(dot(x, y), 1 + y * w + x, static_cast<size_t>(bytes));
        Gl3Upload_ReplicateEdges(dots.data(), pitch, bytes, w, h, er, eb);
        auto value = [&](int x, int y) { return static_cast<int>(*dot(x, y)); };
        // The extra column holds 3 and 6, the last dots of the two rows.
        for (int y = 0; y < h; ++y) EXPECT_EQ(value(w, y), er ? 1 + y * w + (w - 1) : 0xEE) << "row " << y;
        for (int x = 0; x < w; ++x) EXPECT_EQ(value(x, h), eb ? 1 + (h - 1) * w + x : 0xEE) << "column " << x;
        // The corner belongs to both extensions: it becomes 6 when both are asked for and must
        // stay 0xEE when only one is.
        EXPECT_EQ(value(w, h), er && eb ? value(w - 1, h - 1) : 0xEE) << "corner";
        // The checks above read a dot's first byte only; this one covers its other bytes.
        for (int b = 1; b < bytes; ++b) EXPECT_EQ(dot(w, 0)[b], dot(w, 0)[0]) << "the whole dot is copied";
        EXPECT_EQ(dots[static_cast<size_t>((w + 1) * bytes)], 0xEE) << "past the box";
      }
  }
}

// Source rectangles are in the texture's dots and destinations in the drawable's, with right and
// bottom exclusive. A 640 x 480 frame in an 800 x 600 drawable has 160 and 120 dots to spare, so
// it starts at 80, 60.
TEST(Gl3Present, TheFrameLandsWhereTheSoftwarePresentPutsIt) {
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
  PresentPlacement fit{};
  fit.screenWidth = 640;
  fit.screenHeight = 480;
  fit.fullScreenMode = kFullScreenDesktop;
  // The height sets the scale: 1080 / 480 = 2.25, so the width is 1440 and (1920 - 1440) / 2 = 240
  // is left on each side.
  fit.fitRect = {240, 0, 1680, 1080};
  PresentPlacement noFit = fit;
  noFit.fitRect = {};
  struct Row {
    const char* what;
    PresentPlacement placement;
    int drawableW, drawableH, texW, texH;
    bool shown, clearMargins;
    GraphRect src, dest;
  };
  // Two rows cut differently. At scale 2 the frame would be 1280 x 960, so a 1000 x 900 drawable
  // takes only 500 x 450 of the source. A 600 x 400 texture limits the source alone, and the
  // destination keeps its 640 x 480.
  const Row rows[] = {
      {"dot for dot", window(640, 480, 1, 1), 640, 480, 640, 480, true, false, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {"scaled twice", window(640, 480, 2, 2), 1280, 960, 640, 480, true, false, {0, 0, 640, 480}, {0, 0, 1280, 960}},
      {"centred with margins",
       window(640, 480, 1, 1),
       800,
       600,
       640,
       480,
       true,
       true,
       {0, 0, 640, 480},
       {80, 60, 720, 540}},
      {"half size doubles", half, 640, 480, 320, 240, true, false, {0, 0, 320, 240}, {0, 0, 640, 480}},
      {"scaled past a small drawable is cut",
       window(640, 480, 2, 2),
       1000,
       900,
       640,
       480,
       true,
       false,
       {0, 0, 500, 450},
       {0, 0, 1000, 900}},
      {"letterboxed full screen", fit, 1920, 1080, 640, 480, true, true, {0, 0, 640, 480}, {240, 0, 1680, 1080}},
      {"a screen larger than its texture copies what exists",
       window(640, 480, 1, 1),
       640,
       480,
       600,
       400,
       true,
       false,
       {0, 0, 600, 400},
       {0, 0, 640, 480}},
      {"full screen without a fit shows margins only", noFit, 1920, 1080, 640, 480, false, true, {}, {}},
      {"a minimised window does nothing", window(640, 480, 1, 1), 0, 0, 640, 480, false, false, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const GpuPresentPlan plan = GpuPresent_Plan(r.placement, r.drawableW, r.drawableH, r.texW, r.texH);
    EXPECT_EQ(plan.shown, r.shown);
    EXPECT_EQ(plan.clearMargins, r.clearMargins);
    // A plan that shows nothing has no rectangles to compare; clearMargins, checked before this,
    // still tells the full screen without a fit from the minimised window.
    if (!r.shown) continue;
    EXPECT_EQ(plan.src.left, r.src.left);
    EXPECT_EQ(plan.src.top, r.src.top);
    EXPECT_EQ(plan.src.right, r.src.right);
    EXPECT_EQ(plan.src.bottom, r.src.bottom);
    EXPECT_EQ(plan.dest.left, r.dest.left);
    EXPECT_EQ(plan.dest.top, r.dest.top);
    EXPECT_EQ(plan.dest.right, r.dest.right);
    EXPECT_EQ(plan.dest.bottom, r.dest.bottom);
  }
}

}  // namespace
}  // namespace zorbe_test
