// Alt+Enter, the full-screen key, is taken where the window's key events
// come in: however quickly its keys come and go (a tool types all four
// within one frame), it counts once, and its Enter never reaches the key
// table, down or up, while the Alt does and an Enter of its own does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "lib/base/window.h"
#include "tests/lib_base/library_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// One key event, or the end of a frame (the library pumps its events and
// the keys are read).
struct KeyStep {
  int scancode;  // 0: a frame ends
  bool down;
  bool repeat = false;
};
constexpr KeyStep kFrameEnds{0, false};

struct FullScreenKeyCase {
  const char* name;
  std::vector<KeyStep> steps;
  int presses;                  // Alt+Enter presses taken in all
  std::vector<bool> enterSeen;  // whether each frame's read of the key table saw an Enter down
};
void PrintTo(const FullScreenKeyCase& c, std::ostream* os) { *os << c.name; }

constexpr int kAlt = SDL_SCANCODE_LALT, kRightAlt = SDL_SCANCODE_RALT, kEnter = SDL_SCANCODE_RETURN,
              kPadEnter = SDL_SCANCODE_KP_ENTER;

const FullScreenKeyCase kFullScreenKeyCases[] = {
    {"quick_within_one_frame", {{kAlt, true}, {kEnter, true}, {kEnter, false}, {kAlt, false}, kFrameEnds}, 1, {false}},
    {"held_over_frames",
     {{kAlt, true}, kFrameEnds, {kEnter, true}, kFrameEnds, {kEnter, false}, {kAlt, false}, kFrameEnds},
     1,
     {false, false, false}},
    {"its_enter_repeating",
     {{kAlt, true},
      {kEnter, true},
      kFrameEnds,
      {kEnter, true, true},
      {kEnter, true, true},
      kFrameEnds,
      {kEnter, false},
      {kAlt, false},
      kFrameEnds},
     1,
     {false, false, false}},
    {"alt_let_go_before_enter",
     {{kAlt, true}, {kEnter, true}, {kAlt, false}, kFrameEnds, {kEnter, false}, kFrameEnds},
     1,
     {false, false}},
    {"right_alt_and_the_keypad_enter",
     {{kRightAlt, true}, {kPadEnter, true}, {kPadEnter, false}, {kRightAlt, false}, kFrameEnds},
     1,
     {false}},
    {"twice_within_one_frame",
     {{kAlt, true}, {kEnter, true}, {kEnter, false}, {kEnter, true}, {kEnter, false}, {kAlt, false}, kFrameEnds},
     2,
     {false}},
    {"enter_alone", {{kEnter, true}, {kEnter, false}, kFrameEnds}, 0, {true}},
    {"enter_after_the_alt_went", {{kAlt, true}, {kAlt, false}, {kEnter, true}, {kEnter, false}, kFrameEnds}, 0, {true}},
    // An Enter held from before the Alt stays the game's: its repeats
    // under the Alt are no Alt+Enter, and its release reaches the game.
    {"enter_held_before_the_alt",
     {{kEnter, true},
      kFrameEnds,
      {kAlt, true},
      {kEnter, true, true},
      kFrameEnds,
      {kEnter, false},
      {kAlt, false},
      kFrameEnds},
     0,
     {true, true, false}},
};

class FullScreenKeyTest : public LibraryTest, public ::testing::WithParamInterface<FullScreenKeyCase> {};

TEST_P(FullScreenKeyTest, AltEnterCountsOnceAndItsEnterNeverReachesTheKeys) {
  const FullScreenKeyCase& c = GetParam();
  Start();
  Window_TakeFullScreenKeys();
  std::vector<bool> seen;
  int presses = 0;
  for (const KeyStep& step : c.steps) {
    if (step.scancode != 0) {
      platform::WindowEvent e;
      e.type = step.down ? platform::WindowEventType::KeyDown : platform::WindowEventType::KeyUp;
      e.scancode = step.scancode;
      e.repeat = step.repeat;
      events.push(e);
      continue;
    }
    Frame();
    uint8_t keys[256];
    Input_ReadAllKeys(keys);
    seen.push_back(keys[28] != 0 || keys[156] != 0);
    presses += Window_TakeFullScreenKeys();
  }
  EXPECT_EQ(presses, c.presses);
  EXPECT_EQ(seen, c.enterSeen);
}

INSTANTIATE_TEST_SUITE_P(KeySequences, FullScreenKeyTest, ::testing::ValuesIn(kFullScreenKeyCases),
                         [](const ::testing::TestParamInfo<FullScreenKeyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zorbe_test
