// Frames that show nothing new on a GPU back end: with unchanged presents
// left out (as the program runs), a present whose screen holds what the
// window shows already reaches no swap, and every change of the frame or
// of what the window keeps reaches one. Written once and run on each back
// end's library (GlLibraryTest of gl_backend_fixture.h):
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuStillFrameTest, Gl3Traits);
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "lib/base/log.h"
#include "lib/base/window.h"
#include "lib/base/window_internal.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "platform/window.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/resettable_gpu.h"
#include "tests/support/window_front_gpu.h"

namespace zorbe_test {

template <class B>
class GpuStillFrameTest : public GlLibraryTest<B> {
 protected:
  // The scene of a waiting line: a background and a box.
  static void DrawScene() {
    DaDor::DrawState_SetTarget(DaDor::kScreenBack);
    DaDor::Screen_SetClearColor(0x10, 0x20, 0x30);
    DaDor::Screen_Clear();
    DaDor::Draw2D_BoxFilled(10, 10, 50, 40, 0xC0FFEE);
  }

  ResettableGpuBackend gpu;  // counts the swaps
};

TYPED_TEST_SUITE_P(GpuStillFrameTest);

TYPED_TEST_P(GpuStillFrameTest, OnlyAFrameThatShowsSomethingNewIsSwapped) {
  using namespace DaDor;
  this->Start(320, 240);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  Screen_SetSkipUnchangedPresents(1);
  this->DrawScene();
  int swaps = this->gpu.Swaps();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(this->gpu.Swaps(), swaps + 1) << "the first frame";

  struct Step {
    const char* what;
    std::function<void()> before;  // what happens before the present
    bool swapped;
  };
  const Step steps[] = {
      {"nothing drawn since", [] {}, false},
      {"the same scene drawn again", [this] { this->DrawScene(); }, false},
      {"one dot in a corner", [] { Draw2D_BoxFilled(319, 239, 320, 240, 0xFF0000); }, true},
      {"the same again", [] {}, false},
      {"the window asked to be painted",
       [] {
         platform::WindowEvent paint;
         paint.type = platform::WindowEventType::Paint;
         Window_HandleEvent(paint);
       },
       true},
      {"a new mode (the shown frame forgotten)", [] { Screen_ForgetShownFrame(); }, true},
      {"shown twice as large", [] { ASSERT_EQ(Window_SetScaleRate(2.0, 2.0), 0); }, true},
      {"twice as large, nothing drawn", [] {}, false},
      {"dot for dot again", [] { ASSERT_EQ(Window_SetScaleRate(1.0, 1.0), 0); }, true},
      {"the device made again with the same scene",
       [this] {
         ASSERT_EQ(Graphics_RestoreDevice(), 0);
         this->DrawScene();
         Draw2D_BoxFilled(319, 239, 320, 240, 0xFF0000);
       },
       true},
      {"after that, nothing drawn", [] {}, false},
  };
  for (const Step& s : steps) {
    swaps = this->gpu.Swaps();
    s.before();
    ASSERT_EQ(Screen_Present(), 0) << s.what;
    if (s.swapped)
      EXPECT_GT(this->gpu.Swaps(), swaps) << s.what;
    else
      EXPECT_EQ(this->gpu.Swaps(), swaps) << s.what;
  }
  // Every present left out was counted as one.
  EXPECT_GE(Screen_GetPresentSkipCounts().unchanged, 5u);

  // Frames that keep changing (an animation) are all swapped, and read back
  // more and more rarely: once they stop, a few more are presented unread
  // before the first one is left out again (never more than a second's
  // worth: the reads come back after at most 15 frames).
  for (int i = 0; i < 12; ++i) {
    swaps = this->gpu.Swaps();
    Draw2D_BoxFilled(0, 100 + i, 1, 101 + i, 0xFF00FF);
    ASSERT_EQ(Screen_Present(), 0);
    EXPECT_EQ(this->gpu.Swaps(), swaps + 1) << "changed frame " << i;
  }
  const uint64_t leftOut = Screen_GetPresentSkipCounts().unchanged;
  int presents = 0;
  while (Screen_GetPresentSkipCounts().unchanged == leftOut && presents < 40) {
    ASSERT_EQ(Screen_Present(), 0);
    ++presents;
  }
  EXPECT_GT(presents, 1) << "the reads were spaced out while the frames changed";
  EXPECT_LE(presents, 17);
  swaps = this->gpu.Swaps();
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_EQ(this->gpu.Swaps(), swaps) << "still frames are read again every time";
}

// A frame presented with the damage it was drawn in is known to have
// changed: it is swapped without being read back and compared (no frame is
// counted as read and found changed); the next present without a damage
// reads again, and one after it that shows nothing new is left out.
TYPED_TEST_P(GpuStillFrameTest, AFramePresentedWithItsDamageIsNotReadBack) {
  using namespace DaDor;
  this->Start(320, 240);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  Screen_SetSkipUnchangedPresents(1);
  this->DrawScene();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 320, 240, nullptr), 0);
  int swaps = this->gpu.Swaps();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 320, 240, nullptr), 0);
  EXPECT_EQ(this->gpu.Swaps(), swaps) << "nothing new, no damage given: read and left out";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const GraphRect damage{100 + i, 100, 101 + i, 101};
    DrawState_SetTarget(kScreenBack);
    Draw2D_BoxFilled(damage.left, damage.top, damage.right, damage.bottom, 0xFF0000);
    const uint64_t read = Screen_GetPresentSkipCounts().whole;
    swaps = this->gpu.Swaps();
    ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 320, 240, &damage), 0);
    EXPECT_EQ(this->gpu.Swaps(), swaps + 1);
    EXPECT_EQ(Screen_GetPresentSkipCounts().whole, read) << "read back all the same";
  }
  const GraphRect none{5, 5, 5, 5};
  swaps = this->gpu.Swaps();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 320, 240, &none), 0);
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 320, 240, &none), 0);
  EXPECT_EQ(this->gpu.Swaps(), swaps + 1) << "an empty damage says nothing: the second is read and left out";
}

// A frame that changed in one part only shows that part, where the system
// offers such a present and no vertical blank paces the swaps: drawn in the
// window's back buffer, or placed from the screen's texture at a scale
// (only the window's dots that part reaches are placed again); whatever
// left the window without the whole last frame (an expose, the on-screen
// log, a new scale, a device made again) brings a whole frame: a swap, or
// from the texture a present of the whole window without one. After every
// present the window shows what the back buffer holds, as a whole swap
// would have shown it.
TYPED_TEST_P(GpuStillFrameTest, AFrameChangedInOnePartShowsThatPartAloneWhereTheSystemCan) {
  using namespace DaDor;
  WindowFrontGpuBackend window;
  this->Start(320, 240);
  ASSERT_NE(GraphicsDevice_ActiveSlot(), DeviceSlot::Software);
  Screen_SetSkipUnchangedPresents(1);
  this->DrawScene();
  ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 320, 240, nullptr), 0);
  ASSERT_GE(window.Swaps(), 1) << "the first frame is swapped whole";

  // Resized: the window took another size; its old buffers are swapped
  // cleared once (a driver may give them the new size only at a swap), and
  // the frame is then shown whole by a part present.
  enum class Shown { Part, Whole, Resized };
  struct Step {
    const char* what;
    std::function<void()> before;  // besides the change drawn
    GraphRect change;
    Shown shown;
  };
  auto paint = [] {
    platform::WindowEvent event;
    event.type = platform::WindowEventType::Paint;
    Window_HandleEvent(event);
  };
  const Step steps[] = {
      {"a box changed", [] {}, {100, 100, 130, 120}, Shown::Part},
      {"another, at the bottom right corner", [] {}, {300, 220, 320, 240}, Shown::Part},
      {"one reaching past the top left", [] {}, {-10, -10, 20, 20}, Shown::Part},
      {"the window asked to be painted", paint, {40, 40, 60, 60}, Shown::Whole},
      {"after that, a box", [] {}, {40, 40, 60, 60}, Shown::Part},
      {"the on-screen log on", [] { Log_SetOnScreen(1); }, {50, 50, 70, 70}, Shown::Whole},
      {"the log off again", [] { Log_SetOnScreen(0); }, {60, 60, 80, 80}, Shown::Whole},
      {"after that, a box", [] {}, {70, 70, 90, 90}, Shown::Part},
      {"no part present offered", [&window] { window.offersParts = false; }, {80, 80, 90, 90}, Shown::Whole},
      {"offered again", [&window] { window.offersParts = true; }, {90, 90, 99, 99}, Shown::Part},
      {"shown twice as large",
       [] { ASSERT_EQ(Window_SetScaleRate(2.0, 2.0), 0); },
       {100, 100, 130, 120},
       Shown::Resized},
      {"there, a box", [] {}, {141, 103, 150, 111}, Shown::Part},
      {"there, one at the bottom right corner", [] {}, {300, 220, 320, 240}, Shown::Part},
      {"there, one beside the last", [] {}, {290, 200, 300, 240}, Shown::Part},
      {"dot for dot again", [] { ASSERT_EQ(Window_SetScaleRate(1.0, 1.0), 0); }, {10, 10, 20, 20}, Shown::Resized},
      {"after that, a box", [] {}, {20, 20, 30, 30}, Shown::Part},
      {"a device made again whose swaps wait for the vertical blank",
       [&window, this] {
         window.grantsVBlank = true;
         ASSERT_EQ(Graphics_RestoreDevice(), 0);
         this->DrawScene();
       },
       {0, 0, 320, 240},
       Shown::Whole},
      {"there, a box", [] {}, {10, 200, 30, 230}, Shown::Whole},
  };
  uint32_t colour = 0x204080;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.before();
    DrawState_SetTarget(kScreenBack);
    colour = (colour * 2654435761u) & 0xFFFFFF;
    Draw2D_BoxFilled(s.change.left, s.change.top, s.change.right, s.change.bottom, colour);
    const int swaps = window.Swaps(), parts = window.Parts();
    ASSERT_EQ(Screen_PresentGraph(kScreenBack, 0, 0, 320, 240, &s.change), 0);
    EXPECT_EQ(window.Parts(), parts + (s.shown == Shown::Whole ? 0 : 1));
    EXPECT_EQ(window.Swaps(), swaps + (s.shown == Shown::Part ? 0 : 1));
    if (s.shown == Shown::Resized) {
      EXPECT_EQ(window.LastPart(), window.WholeWindow());
    } else if (s.shown == Shown::Part) {
      EXPECT_NE(window.LastPart(), window.WholeWindow());
    }
    std::string where;
    EXPECT_TRUE(window.WindowShowsBackBuffer(&where)) << "the window differs from the back buffer at " << where;
  }
}

REGISTER_TYPED_TEST_SUITE_P(GpuStillFrameTest, OnlyAFrameThatShowsSomethingNewIsSwapped,
                            AFramePresentedWithItsDamageIsNotReadBack,
                            AFrameChangedInOnePartShowsThatPartAloneWhereTheSystemCan);

}  // namespace zorbe_test
