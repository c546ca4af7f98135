/*
 * Checks how keyboard and pad input becomes DirectInput-style values, first through the pure
 * conversion functions, then through the real pad source. The pad tests attach an SDL virtual
 * device, rescan, set its axes and buttons, and read the state back, so the same conversions are
 * seen again end to end. The pad source is shared between those tests, so the fixture starts it
 * before each and stops it after.
 */
#include "platform/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Keys are matched by position, not by label: on a Japanese keyboard SDL's RIGHTBRACKET key is
// marked [ and so gives 26, the code of [. Extended keys lie 128 above their twins, as Enter 28
// and keypad Enter 156.
TEST(ScancodeTest, PhysicalKeysToDirectInputCodes) {
  struct Case {
    SDL_Scancode s;
    int dik;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},
      {SDL_SCANCODE_1, 2},
      {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_Z, 44},
      {SDL_SCANCODE_X, 45},
      {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_RETURN, 28},
      {SDL_SCANCODE_KP_ENTER, 156},
      {SDL_SCANCODE_LSHIFT, 42},
      {SDL_SCANCODE_RSHIFT, 54},
      {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_LALT, 56},
      {SDL_SCANCODE_RALT, 184},
      {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_LEFT, 203},
      {SDL_SCANCODE_RIGHT, 205},
      {SDL_SCANCODE_F1, 59},
      {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_F11, 87},
      {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_0, 82},
      {SDL_SCANCODE_KP_4, 75},
      {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_DELETE, 211},
      {SDL_SCANCODE_HOME, 199},
      {SDL_SCANCODE_PAGEDOWN, 209},
      {SDL_SCANCODE_PRINTSCREEN, 183},
      // A Japanese keyboard's own keys and the ones it labels differently.
      {SDL_SCANCODE_INTERNATIONAL1, 43},   // ro
      {SDL_SCANCODE_INTERNATIONAL2, 112},  // katakana/hiragana
      {SDL_SCANCODE_INTERNATIONAL3, 125},  // yen
      {SDL_SCANCODE_INTERNATIONAL4, 121},  // henkan
      {SDL_SCANCODE_INTERNATIONAL5, 123},  // muhenkan
      {SDL_SCANCODE_GRAVE, 148},           // hankaku/zenkaku
      {SDL_SCANCODE_EQUALS, 144},          // ^
      {SDL_SCANCODE_LEFTBRACKET, 145},     // @
      {SDL_SCANCODE_APOSTROPHE, 146},      // :
      {SDL_SCANCODE_SEMICOLON, 39},
      {SDL_SCANCODE_RIGHTBRACKET, 26},  // [
      {SDL_SCANCODE_BACKSLASH, 27},     // ]
      {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_MUTE, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::scancodeToDik(c.s), c.dik) << SDL_GetScancodeName(c.s);
  // Numbers outside SDL's scancode range must give 0, as an unmapped key does, rather than index
  // past a table.
  EXPECT_EQ(platform::scancodeToDik(-5), 0);
  EXPECT_EQ(platform::scancodeToDik(100000), 0);
}

TEST(PadConversionTest, ThumbsTriggersAxesAndHats) {
  struct Axis {
    int in, out;
  };
  // Travel is scaled from the dead zone's edge, not from the centre: 22118 gives (22118 - 11468) /
  // (32767 - 11468), about half, so 500. The extra step of -32768 must not pass -1000.
  for (Axis a : {Axis{0, 0}, Axis{11000, 0}, Axis{-11467, 0}, Axis{32767, 1000}, Axis{-32768, -1000}, Axis{11468, 0},
                 Axis{22118, 500}, Axis{-22118, -500}})
    EXPECT_EQ(platform::thumbToAxis(a.in), a.out) << a.in;
  EXPECT_EQ(platform::triggerToByte(0), 0);
  EXPECT_EQ(platform::triggerToByte(32767), 255);
  EXPECT_EQ(platform::triggersToAxis(89, 0), 0);
  EXPECT_EQ(platform::triggersToAxis(255, 0), 1000);
  EXPECT_EQ(platform::triggersToAxis(0, 255), -1000);
  EXPECT_EQ(platform::triggersToAxis(255, 255), 0);
  // Halfway between the threshold and full pull: (172 - 89) / (255 - 89) = 83 / 166, so 500. The
  // left trigger counts up and the right one down, so two full pulls cancel.
  EXPECT_EQ(platform::triggersToAxis(172, 0), 500);
  for (Axis a : {Axis{0, 0}, Axis{11000, 0}, Axis{32767, 1000}, Axis{-32768, -1000}, Axis{-32767, -1000}})
    EXPECT_EQ(platform::joystickAxis(a.in), a.out) << a.in;
  struct Hat {
    int hat, pov;
  };
  // Angles are hundredths of a degree clockwise from up. Since 0 means up, a centred hat and the
  // impossible up with down both give -1.
  for (Hat h : {Hat{SDL_HAT_CENTERED, -1}, Hat{SDL_HAT_UP, 0}, Hat{SDL_HAT_RIGHTUP, 4500}, Hat{SDL_HAT_RIGHT, 9000},
                Hat{SDL_HAT_RIGHTDOWN, 13500}, Hat{SDL_HAT_DOWN, 18000}, Hat{SDL_HAT_LEFTDOWN, 22500},
                Hat{SDL_HAT_LEFT, 27000}, Hat{SDL_HAT_LEFTUP, 31500}, Hat{SDL_HAT_UP | SDL_HAT_DOWN, -1}})
    EXPECT_EQ(platform::hatToPov(h.hat), h.pov) << h.hat;
}

// SDL's virtual devices stand in for real pads.
class SdlPadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(src.start()); }
  void TearDown() override {
    src.stop();
    // Detaching a device moves later indices down, so the loop runs from the last to the first to
    // skip none.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
  }
  platform::PadSource& src = platform::realPadSource();
};

TEST_F(SdlPadTest, GameControllerIsOnePadWithControllerLayout) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  if (!SDL_IsGameController(index)) GTEST_SKIP() << "virtual device not seen as a game controller";
  ASSERT_EQ(src.rescan(), 1) << "the device is both a joystick and a controller: one pad";
  platform::PadInfo info;
  ASSERT_TRUE(src.info(0, &info));
  EXPECT_TRUE(info.controller);
  // SDL finds a joystick by instance ID only while it is open, so this relies on the source having
  // opened the device by now.
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 11000);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  platform::PadState s;
  // SDL passes on virtual values at its next joystick update; the test asks for none, so read must
  // see to it.
  ASSERT_TRUE(src.read(0, &s));
  EXPECT_EQ(s.x, 1000);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.rx, -1000);
  // The full left trigger becomes byte 255, then 1000 on the shared trigger axis, as the right one
  // is at rest.
  EXPECT_EQ(s.z, 1000);
  EXPECT_EQ(s.pov[0], 22500);
  EXPECT_EQ(s.buttons[0], 0);
  EXPECT_EQ(s.buttons[1], 0x80);  // B
  // SDL numbers Start 6, so the slot shows that buttons are reordered, not copied by SDL's number.
  EXPECT_EQ(s.buttons[7], 0x80);  // Start
}

TEST_F(SdlPadTest, PlainJoystickReadsAxesHatsAndButtons) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 12, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  if (SDL_IsGameController(index)) GTEST_SKIP() << "virtual stick mapped as a controller";
  ASSERT_EQ(src.rescan(), 1);
  platform::PadInfo info;
  ASSERT_TRUE(src.info(0, &info));
  EXPECT_FALSE(info.controller);
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualAxis(j, 1, 5000);
  SDL_JoystickSetVirtualAxis(j, 2, 32767);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
  SDL_JoystickSetVirtualButton(j, 11, 1);
  platform::PadState s;
  ASSERT_TRUE(src.read(0, &s));
  EXPECT_EQ(s.x, -1000);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.z, 1000);
  EXPECT_EQ(s.pov[0], 4500);
  // The stick has one hat; the unused second slot must read centred, as 0 would mean up.
  EXPECT_EQ(s.pov[1], -1);
  EXPECT_EQ(s.buttons[11], 0x80);
  EXPECT_FALSE(src.read(1, &s));
}

}  // namespace
