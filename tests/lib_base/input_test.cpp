#include "lib/base/input.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>

#include "tests/lib_base/library_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

class InputTest : public LibraryTest {
 protected:
  void Key(SDL_Scancode s, bool down) { events.pushKey(s, down); }
  std::vector<int> Held() {
    uint8_t keys[256];
    Input_ReadAllKeys(keys);
    std::vector<int> held;
    for (int i = 0; i < 256; ++i)
      if (keys[i]) held.push_back(i);
    return held;
  }
};

TEST_F(InputTest, FirstReadBeforeStartOnlyStartsTheDevices) {
  uint8_t keys[256];
  std::memset(keys, 0xAA, sizeof keys);
  EXPECT_EQ(Input_IsStarted(), 0);
  EXPECT_EQ(Input_ReadAllKeys(keys), 0);
  EXPECT_EQ(Input_IsStarted(), 1);
  for (uint8_t k : keys) ASSERT_EQ(k, 0xAA);
  Input_TermJoypad();
}

TEST_F(InputTest, KeyEventsGiveDirectInputStates) {
  Start();
  Key(SDL_SCANCODE_Z, true);
  Key(SDL_SCANCODE_LEFT, true);
  Key(SDL_SCANCODE_INTERNATIONAL3, true);  // yen
  Frame();
  EXPECT_EQ(Held(), (std::vector<int>{44, 125, 203}));
  EXPECT_EQ(Input_CheckKey(44), 1);
  EXPECT_EQ(Input_CheckKey(45), 0);
  Key(SDL_SCANCODE_Z, false);
  Frame();
  EXPECT_EQ(Held(), (std::vector<int>{125, 203}));
}

TEST_F(InputTest, EitherEnterSetsBothEnterCodes) {
  Start();
  Key(SDL_SCANCODE_KP_ENTER, true);
  Frame();
  EXPECT_EQ(Held(), (std::vector<int>{28, 156}));
  Key(SDL_SCANCODE_KP_ENTER, false);
  Frame();
  EXPECT_TRUE(Held().empty());
}

TEST_F(InputTest, KeysAreLetGoWhenTheWindowLosesTheFocus) {
  Window_SetRunWhileInactive(1);
  Start();
  Key(SDL_SCANCODE_X, true);
  Frame();
  EXPECT_EQ(Input_CheckKey(45), 1);
  events.pushActivation(false, false);
  Frame();
  EXPECT_EQ(Input_CheckKey(45), 0);
}

TEST_F(InputTest, KeyboardAsPad) {
  Start();
  int x = 5, y = 5;
  EXPECT_EQ(Input_ReadJoypadAxes(&x, &y, kPadKeyboard), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  Key(SDL_SCANCODE_LEFT, true);
  Key(SDL_SCANCODE_RIGHT, true);
  Key(SDL_SCANCODE_UP, true);
  Key(SDL_SCANCODE_KP_2, true);
  Frame();
  Input_ReadJoypadAxes(&x, &y, kPadKeyboard);
  EXPECT_EQ(x, 1000);   // Right wins
  EXPECT_EQ(y, -1000);  // Up wins
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 1), 0xF) << "the arrows and the keypad's 2 as directions";
  Key(SDL_SCANCODE_LEFT, false);
  Key(SDL_SCANCODE_RIGHT, false);
  Key(SDL_SCANCODE_UP, false);
  Key(SDL_SCANCODE_KP_2, false);
  Key(SDL_SCANCODE_Z, true);
  Frame();
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 1), 0x10);
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard), 0x10);
  EXPECT_EQ(Input_ReadJoypadBits(1), 0) << "no pad, no keyboard";
  // A new mapping for pad 1's decide bit.
  Input_SetJoypadKeyMap(kPadKeyboard | 1, 0x10, 28, 57, -1, -1);
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 1), 0);
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  // Space is also bit 13 of the default map.
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 1), 0x2010);
}

TEST_F(InputTest, PadIdsOutsideOneToSixteenNameNoPad) {
  platform::PadState s;
  s.x = 1000;
  pads.pads.assign(16, s);
  Start();
  int x = 1, y = 1;
  for (int id : {0, 17, 0x7FF, -1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Input_ReadJoypadAxes(&x, &y, id), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(Input_ReadJoypadBits(id), 0);
    EXPECT_EQ(Input_SetJoypadKeyMap(id, 0xFFFFFFFF, 44, 44, 44, 44), 0);
  }
  Input_ReadJoypadAxes(&x, &y, 16);
  EXPECT_EQ(x, 1000);
  // The bad mappings above touched no pad: Z gives only its default bit.
  Key(SDL_SCANCODE_Z, true);
  Frame();
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard), 0x10);
  // The keyboard part of an id with a bad pad number still works.
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 17), 0x10);
}

TEST_F(InputTest, PadStateGivesAxesAndBits) {
  struct Case {
    int x, y, pov;
    int button;
    int bits;
  };
  const Case cases[] = {
      {-500, 0, -1, -1, 0x2}, {500, 0, -1, -1, 0x4},   {0, -1, -1, -1, 0x8},
      {0, 1, -1, -1, 0x1},    {0, 0, 0, -1, 0x8},      {0, 0, 4500, -1, 0xC},
      {0, 0, 13500, -1, 0x5}, {0, 0, 22500, -1, 0x3},  {0, 0, 31500, -1, 0xA},
      {0, 0, -1, 0, 0x10},    {0, 0, -1, 23, 1 << 27}, {0, 0, -1, 24, 0},  // beyond the 24 buttons that have bits
  };
  pads.pads.resize(1);
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " pov " << c.pov << " button " << c.button);
    platform::PadState s;
    s.x = c.x;
    s.y = c.y;
    s.pov[0] = c.pov;
    if (c.button >= 0) s.buttons[c.button] = 0x80;
    pads.pads[0] = s;
    clock.advanceMs(1);  // one read per millisecond
    EXPECT_EQ(Input_ReadJoypadBits(1), c.bits);
    int x, y;
    Input_ReadJoypadAxes(&x, &y, 1);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  EXPECT_EQ(Input_GetPadCount(), 1);
}

TEST_F(InputTest, PadIsReadOncePerMillisecond) {
  pads.pads.resize(1);
  Start();
  int reads = pads.reads;
  Input_ReadJoypadBits(1);
  Input_ReadJoypadBits(1);
  EXPECT_EQ(pads.reads, reads + 1);
  clock.advanceMs(1);
  Input_ReadJoypadBits(1);
  EXPECT_EQ(pads.reads, reads + 2);
}

// The two slots drive the two motors at power x 65,535 / 10,000 and stop
// when their time has passed; an inactive window stills every motor;
// bad pads and slots, and vibration switched off, are refused.
TEST_F(InputTest, VibrationSlotsDriveThePadMotorsUntilTheirTimeIsUp) {
  pads.pads.resize(2);
  Window_SetRunWhileInactive(1);
  Start();
  EXPECT_EQ(Input_StartVibration(1, 5000, 100, 0), 0);
  EXPECT_EQ(Input_StartVibration(1, 20000, -1, 1), 0);  // power held to 10,000, until stopped
  EXPECT_EQ(pads.rumbles, (std::vector<std::string>{"0 32767 0 100", "0 32767 65535 4294967295"}));
  pads.rumbles.clear();
  EXPECT_EQ(Input_StartVibration(0, 5000, 100, 0), -1);   // no pad 0
  EXPECT_EQ(Input_StartVibration(3, 5000, 100, 0), -1);   // only two pads
  EXPECT_EQ(Input_StartVibration(2, 5000, 100, 2), -1);   // two slots
  EXPECT_EQ(Input_StartVibration(17, 5000, 100, 0), -1);  // ids end at 16
  clock.advanceMs(50);
  Frame();
  EXPECT_TRUE(pads.rumbles.empty());  // nothing changed
  clock.advanceMs(60);
  Frame();
  EXPECT_EQ(pads.rumbles, (std::vector<std::string>{"0 0 65535 4294967295"}));  // slot 0's time is up
  pads.rumbles.clear();
  events.pushActivation(false, false);
  Frame();
  EXPECT_EQ(pads.rumbles, (std::vector<std::string>{"0 0 0 0"}));
  pads.rumbles.clear();
  events.pushActivation(true, false);
  Frame();
  EXPECT_EQ(pads.rumbles, (std::vector<std::string>{"0 0 65535 4294967295"}));
  pads.rumbles.clear();
  EXPECT_EQ(Input_StopVibration(1, -1), 0);
  EXPECT_EQ(pads.rumbles, (std::vector<std::string>{"0 0 0 0"}));
  pads.rumbles.clear();
  Input_SetUseJoypadVibration(0);
  EXPECT_EQ(Input_StartVibration(1, 5000, 100, 0), -1);
  EXPECT_TRUE(pads.rumbles.empty());
  Input_SetUseJoypadVibration(1);
  // A running motor is stopped when the devices end.
  EXPECT_EQ(Input_StartVibration(2, 10000, -1, 0), 0);
  pads.rumbles.clear();
  Input_TermJoypad();
  EXPECT_EQ(pads.rumbles, (std::vector<std::string>{"1 0 0 0"}));
}

TEST_F(InputTest, MouseButtonBits) {
  Start();
  events.pushMouseButton(0, true, 10, 10);
  events.pushMouseButton(1, true, 10, 10);
  events.pushMouseButton(4, true, 10, 10);
  Frame();
  EXPECT_EQ(Input_GetMouseButtonBits(), 0x13);
  events.pushMouseButton(1, false, 12, 14);
  Frame();
  EXPECT_EQ(Input_GetMouseButtonBits(), 0x11);
  int x, y;
  Input_GetMousePosition(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 14);
}

// Presses and releases that come and go between two frames' reads. Each
// kind of read is driven through the window's events: a key, a mouse
// button or a touch goes down and up.
struct LatchedRead {
  const char* name;
  void (*press)(FakeEventSource& events, bool down);
  bool (*read)();  // this kind of read sees it down
};

// GoogleTest names a case by it.
void PrintTo(const LatchedRead& read, std::ostream* os) { *os << read.name; }

void PressKey(FakeEventSource& events, bool down, SDL_Scancode key) { events.pushKey(key, down); }

const LatchedRead kLatchedReads[] = {
    {"KeyTable", [](FakeEventSource& e, bool down) { PressKey(e, down, SDL_SCANCODE_H); },
     [] {
       uint8_t keys[256] = {};
       Input_ReadAllKeys(keys);
       return keys[35] != 0;
     }},
    {"SingleKey", [](FakeEventSource& e, bool down) { PressKey(e, down, SDL_SCANCODE_ESCAPE); },
     [] { return Input_CheckKey(1) != 0; }},
    {"EnterSetsBothCodes", [](FakeEventSource& e, bool down) { PressKey(e, down, SDL_SCANCODE_KP_ENTER); },
     [] {
       uint8_t keys[256] = {};
       Input_ReadAllKeys(keys);
       EXPECT_EQ(keys[28], keys[156]);
       return keys[28] != 0;
     }},
    {"KeyboardPadBits", [](FakeEventSource& e, bool down) { PressKey(e, down, SDL_SCANCODE_Z); },
     [] { return (Input_ReadJoypadBits(kPadKeyboard | 1) & 0x10) != 0; }},
    {"KeyboardAxes", [](FakeEventSource& e, bool down) { PressKey(e, down, SDL_SCANCODE_LEFT); },
     [] {
       int x = 0, y = 0;
       Input_ReadJoypadAxes(&x, &y, kPadKeyboard);
       return x == -1000;
     }},
    {"LeftButton", [](FakeEventSource& e, bool down) { e.pushMouseButton(0, down, 30, 40); },
     [] { return (Input_GetMouseButtonBits() & 1) != 0; }},
    {"RightButton", [](FakeEventSource& e, bool down) { e.pushMouseButton(1, down, 30, 40); },
     [] { return (Input_GetMouseButtonBits() & 2) != 0; }},
    {"Touch",
     [](FakeEventSource& e, bool down) {
       platform::WindowEvent t;
       t.type = platform::WindowEventType::Touch;
       t.touchDevice = 1;
       t.touchId = 7;
       t.fx = t.fy = 0.5f;
       t.touchPhase = down ? platform::TouchPhase::Down : platform::TouchPhase::Up;
       e.push(t);
     },
     [] { return (Input_GetMouseButtonBits() & 1) != 0; }},
};

class LatchedInputTest : public InputTest, public ::testing::WithParamInterface<LatchedRead> {
 protected:
  void Press(bool down) { GetParam().press(events, down); }
  bool Read() { return GetParam().read(); }
  // What the read gives in each of `frames` frames, none of them with new
  // events.
  std::vector<bool> ReadFrames(int frames) {
    std::vector<bool> seen;
    for (int i = 0; i < frames; ++i) {
      seen.push_back(Read());
      Frame();
    }
    return seen;
  }
};

using Reads = std::vector<bool>;

TEST_P(LatchedInputTest, ATapWithinOneFrameReadsDownOnce) {
  Start();
  Frame();
  EXPECT_EQ(ReadFrames(1), Reads{false});
  Press(true);
  Press(false);
  Frame();
  EXPECT_EQ(ReadFrames(3), (Reads{true, false, false}));
}

// Several taps between two reads count each, read down once with an up
// between: twenty clicks sent at once are twenty presses to the game, and
// so are four arrow keys pressed quicker than the frames (a menu walked by
// a burst of presses, or presses typed ahead during a long frame).
TEST_P(LatchedInputTest, SeveralTapsBetweenTwoReadsEachReadDownOnce) {
  Start();
  for (int i = 0; i < 3; ++i) {
    Press(true);
    Press(false);
  }
  Frame();
  EXPECT_EQ(ReadFrames(7), (Reads{true, false, true, false, true, false, false}));
  for (int i = 0; i < 20; ++i) {
    Press(true);
    Press(false);
  }
  Frame();
  int downs = 0;
  for (bool down : ReadFrames(60)) downs += down ? 1 : 0;
  EXPECT_EQ(downs, 20);
}

// Up to 64 taps between two reads are kept, each read down once; more are
// dropped whole, down to the 64 (the state after them is still the one
// read last).
TEST_P(LatchedInputTest, SixtyFourTapsBetweenTwoReadsAreKeptAndNoMore) {
  const struct { int taps, downs; } cases[] = {{63, 63}, {64, 64}, {65, 64}, {100, 64}};
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.taps) + " taps");
    for (int i = 0; i < c.taps; ++i) {
      Press(true);
      Press(false);
    }
    Frame();
    int downs = 0;
    for (bool down : ReadFrames(2 * c.taps + 4)) downs += down ? 1 : 0;
    EXPECT_EQ(downs, c.downs);
    EXPECT_FALSE(Read()) << "the button is up after the taps";
  }
}

// A tap that comes while the read still owes the one before (its up not
// yet given) is kept, and reads down after it.
TEST_P(LatchedInputTest, ATapWhileThePreviousIsStillOwedReadsDownAfterIt) {
  Start();
  Press(true);
  Press(false);
  Frame();
  EXPECT_EQ(ReadFrames(1), Reads{true});
  for (int i = 0; i < 2; ++i) {
    Press(true);
    Press(false);
  }
  Frame();
  EXPECT_EQ(ReadFrames(6), (Reads{false, true, false, true, false, false}));
}

// A tap made right after the read that gave the previous one: an up
// comes between, and the second tap still reads down once.
TEST_P(LatchedInputTest, ATapInTheFrameAfterATapReadsDownAfterAnUp) {
  Start();
  Press(true);
  Press(false);
  Frame();
  EXPECT_EQ(ReadFrames(1), Reads{true});
  Press(true);
  Press(false);
  Frame();
  EXPECT_EQ(ReadFrames(4), (Reads{false, true, false, false}));
}

TEST_P(LatchedInputTest, TheTapIsUsedUpByTheFirstReadOfTheFrame) {
  Start();
  Press(true);
  Press(false);
  Frame();
  EXPECT_TRUE(Read());
  EXPECT_FALSE(Read()) << "a second read in the same frame";
}

TEST_P(LatchedInputTest, ALetGoAndPressAgainWhileHeldReadsUpOnce) {
  Start();
  Press(true);
  Frame();
  EXPECT_EQ(ReadFrames(2), (Reads{true, true}));
  Press(false);
  Press(true);
  Frame();
  EXPECT_EQ(ReadFrames(3), (Reads{false, true, true}));
  Press(false);
  Frame();
  EXPECT_EQ(ReadFrames(1), Reads{false});
}

TEST_P(LatchedInputTest, AHoldReadsDownUntilItIsLetGo) {
  Start();
  Press(true);
  Frame();
  EXPECT_EQ(ReadFrames(3), (Reads{true, true, true}));
  Press(false);
  Frame();
  EXPECT_EQ(ReadFrames(2), (Reads{false, false}));
}

TEST_P(LatchedInputTest, ATapNotReadBeforeTheFocusWentIsDropped) {
  Window_SetRunWhileInactive(1);
  Start();
  Press(true);
  Press(false);
  events.pushActivation(false, false);
  Frame();
  events.pushActivation(true, false);
  Frame();
  EXPECT_EQ(ReadFrames(2), (Reads{false, false}));
}

INSTANTIATE_TEST_SUITE_P(EveryRead, LatchedInputTest, ::testing::ValuesIn(kLatchedReads),
                         [](const ::testing::TestParamInfo<LatchedRead>& info) { return info.param.name; });

TEST_F(InputTest, EachKindOfReadSeesATapOnce) {
  Start();
  Key(SDL_SCANCODE_Z, true);
  Key(SDL_SCANCODE_Z, false);
  Frame();
  // The engine's poll reads the pad bits and then the key table: the tap
  // reaches both.
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 1), 0x10);
  EXPECT_EQ(Held(), std::vector<int>{44});
  EXPECT_EQ(Input_CheckKey(44), 1);
  Frame();
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 1), 0);
  EXPECT_TRUE(Held().empty());
  EXPECT_EQ(Input_CheckKey(44), 0);
}

TEST_F(InputTest, KeyRepeatsOfAHeldKeyAreNoNewPress) {
  Start();
  Key(SDL_SCANCODE_Z, true);
  Frame();
  EXPECT_EQ(Held(), std::vector<int>{44});
  platform::WindowEvent repeat;
  repeat.type = platform::WindowEventType::KeyDown;
  repeat.scancode = SDL_SCANCODE_Z;
  repeat.repeat = true;
  events.push(repeat);
  events.push(repeat);
  Frame();
  EXPECT_EQ(Held(), std::vector<int>{44});
  EXPECT_EQ(Held(), std::vector<int>{44}) << "no gap: the key never went up";
}

TEST_F(InputTest, TouchFrameClampsAndTracksThePrimaryPoint) {
  TouchFrame f{};
  f.count = 40;  // more than a frame holds
  for (int i = 0; i < kMaxTouchPoints; ++i) f.points[i] = TouchPoint{1, i, i, i};
  EXPECT_EQ(Input_StoreTouchFrame(&f), 0);
  TouchFrame got;
  Input_GetTouchFrame(&got);
  EXPECT_EQ(got.count, kMaxTouchPoints);
  // The primary point moves to its new index.
  f.count = 2;
  f.points[0] = TouchPoint{1, 9, 0, 0};
  f.points[1] = TouchPoint{1, 0, 77, 88};
  Input_StoreTouchFrame(&f);
  int x, y;
  Input_GetMousePosition(&x, &y);
  EXPECT_EQ(x, 77);
  EXPECT_EQ(y, 88);
  f.count = 0;
  Input_StoreTouchFrame(&f);
  // Nothing read the button while the touch lasted: it reads as a tap once.
  EXPECT_EQ(Input_GetMouseButtonBits() & 1, 1);
  EXPECT_EQ(Input_GetMouseButtonBits() & 1, 0);
}

}  // namespace
}  // namespace zorbe_test

namespace zorbe_test {
namespace {

// The whole path on SDL's dummy video driver: SDL events and a virtual game
// controller through the platform stand-ins into the library's states.
TEST(InputOnSdlTest, EventsAndControllerReachTheLibrary) {
  using namespace DaDor;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  FakeClock clock(5000000);
  Log_SetEnabled(0);
  Window_ResetAll();
  Pump_Reset();
  Input_ResetAll();
  std::string cls = "zorbe-test-" + std::to_string(getpid()) + "-sdl-input";
  Window_SetClassName(platform::utf8ToUtf16(cls).c_str());
  // The dummy driver's window never has the focus, and SDL reads pads only
  // for a focused window unless told otherwise.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0);
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr);

  ASSERT_EQ(Library_Startup(), 0);
  EXPECT_EQ(Input_GetPadCount(), 1);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_Z;
  key.key.keysym.sym = SDLK_z;
  SDL_PushEvent(&key);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&click);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_EQ(Library_PumpMessages(), 0);
  clock.advanceMs(1);
  uint8_t keys[256] = {};
  Input_ReadAllKeys(keys);
  EXPECT_EQ(keys[44], 1);
  EXPECT_EQ(Input_GetMouseButtonBits(), 0x2);
  int x = 0, y = 0;
  Input_ReadJoypadAxes(&x, &y, 1);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(Input_ReadJoypadBits(1), 0x4 | 0x10);
  // Pad 1 with the keyboard: Z adds the same decide bit.
  EXPECT_EQ(Input_ReadJoypadBits(kPadKeyboard | 1), 0x4 | 0x10);

  EXPECT_EQ(Library_Shutdown(), 0);
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(device);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
  Window_ResetAll();
  Pump_Reset();
  Input_ResetAll();
}

}  // namespace
}  // namespace zorbe_test
