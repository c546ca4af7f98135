// A started library with the graphics module on the in-memory window back
// end, a fake monitor list (one 1920 x 1080 display) and a recording present
// target of 640 x 480; the graphics state is put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "lib/graphics/graph.h"
#include "lib/graphics/graphics_init.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "tests/lib_base/library_fixture.h"
#include "tests/support/fake_display.h"
#include "tests/support/fake_present.h"

namespace zorbe_test {

class GraphicsLibraryTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    DaDor::VBlank_Reset();
    display.add(1920, 1080, {{640, 480, 32, 60}, {1280, 960, 32, 60}, {1920, 1080, 32, 60}, {640, 480, 16, 60}});
    ASSERT_EQ(DaDor::Graphics_RegisterModule(), 0);
  }
  void TearDown() override {
    LibraryTest::TearDown();
    DaDor::Graphics_Terminate();
    DaDor::Graphics_UnregisterModule();
    DaDor::Screen_ResetAll();
    DaDor::Present_ResetAll();
    DaDor::GraphicsLayer.target[0] = -4;
    DaDor::GraphicsLayer.targetSurface[0] = 0;
  }
  // Starts with a screen of this mode (window mode unless full is set).
  void StartWith(int w, int h, int bits, bool full = false) {
    ASSERT_EQ(DaDor::Screen_SetMode(w, h, bits, 0), 0);
    if (full) DaDor::ChangeWindowMode(0);
    Start();
  }
  // Writes a raw value into a dot of the main screen.
  static void PutDot(int x, int y, uint32_t v) {
    DaDor::MEMIMG* s = DaDor::GraphicsLayer.mainScreen;
    uint8_t* p = s->image + y * s->base->pitch + x * s->base->bytesPerDot;
    std::memcpy(p, &v, static_cast<size_t>(s->base->bytesPerDot));
  }

  FakeDisplay display;
  FakePresent present;
};

}  // namespace zorbe_test
