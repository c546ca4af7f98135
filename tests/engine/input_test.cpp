#include "engine/input.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/global_config.h"
#include "tests/support/fake_engine_library.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<CGlobalConfig>("/nonexistent/zorbe_input_test/");
    config_->PadEnable = true;
    TheConfig = config_.get();
    input_ = std::make_unique<CInput>();
  }
  void TearDown() override {
    input_.reset();
    TheConfig = nullptr;
    config_->Ini = CIniFile();  // nothing to write
  }
  zorbe_test::FakeEngineLibrary lib_;
  std::unique_ptr<CGlobalConfig> config_;
  std::unique_ptr<CInput> input_;
};

TEST_F(InputTest, ConstructionMapsKeysOntoPadButtonsAndCopiesPadSettings) {
  EXPECT_TRUE(lib_.Called("InputSetJoypadKeyMap 1 16 44 57 28 -1"));  // Z, Space, Enter
  EXPECT_TRUE(lib_.Called("InputSetJoypadKeyMap 1 32 45 1 -1 -1"));   // X, Esc
  // The P key alone holds the pause bit (the library's map also put
  // Escape there, which would freeze the message window while it is down).
  EXPECT_TRUE(lib_.Called("InputSetJoypadKeyMap 1 4096 25 -1 -1 -1"));
  // No key stands for the pad's Start (the library's map put W there).
  EXPECT_TRUE(lib_.Called("InputSetJoypadKeyMap 1 2048 -1 -1 -1 -1"));
  EXPECT_EQ(input_->PadDecideButton, config_->ShotButton);
  EXPECT_EQ(input_->PadSkipButton, config_->SkipButton);
  EXPECT_EQ(input_->PadType, kPadTypeKeyboardAndPad1);
}

TEST_F(InputTest, PadTypeFollowsPadEnable) {
  input_->Poll();
  EXPECT_TRUE(lib_.Called("InputReadJoypadBits 4097"));
  config_->PadEnable = false;
  lib_.calls.clear();
  input_->Poll();
  EXPECT_TRUE(lib_.Called("InputReadJoypadBits 4096"));
  EXPECT_EQ(input_->PadType, kPadTypeKeyboard);
}

// Holding a direction: an edge on polls 1, 53, 55, 57 … and none between.
TEST_F(InputTest, HeldDirectionRepeatsAfterFiftyPollsOnEverySecondPoll) {
  lib_.joypadBits = INPUT_DOWN;
  std::vector<int> edges;
  for (int poll = 1; poll <= 60; ++poll) {
    input_->Poll();
    if (input_->Pressed(INPUT_DOWN)) edges.push_back(poll);
  }
  EXPECT_EQ(edges, (std::vector<int>{1, 53, 55, 57, 59}));
}

TEST_F(InputTest, HeldDecideNeverRepeats) {
  lib_.joypadBits = config_->ShotButton;
  int edges = 0;
  for (int poll = 1; poll <= 120; ++poll) {
    input_->Poll();
    edges += input_->IsDecidePressed() ? 1 : 0;
  }
  EXPECT_EQ(edges, 1);
}

TEST_F(InputTest, StickNeedsMoreThanOneHundred) {
  struct Case {
    int x, y, bits;
  };
  const Case cases[] = {
      {100, -100, 0},
      {-100, 100, 0},
      {101, 0, INPUT_RIGHT},
      {-101, 0, INPUT_LEFT},
      {0, 101, INPUT_DOWN},
      {0, -101, INPUT_UP},
      {1000, 1000, INPUT_RIGHT | INPUT_DOWN},
  };
  lib_.axesResult = 0;
  for (const Case& c : cases) {
    lib_.axisX = c.x;
    lib_.axisY = c.y;
    input_->Poll();
    EXPECT_EQ(input_->Buttons & 0xF, c.bits) << c.x << "," << c.y;
  }
  // Without the pad the stick is not read.
  config_->PadEnable = false;
  lib_.axisX = 1000;
  input_->Poll();
  EXPECT_EQ(input_->Buttons & 0xF, 0);
}

TEST_F(InputTest, PadButtonsAreRemappedThroughTheSettings) {
  config_->ShotButton = 0x100;
  config_->BombButton = 0x200;
  config_->RapidShotButton = 0x400;
  config_->SkipButton = 0x800;
  input_ = std::make_unique<CInput>();
  // The library's 0x10 and 0x20 (Z and X) are cleared unless the settings map them.
  lib_.joypadBits = 0x10 | 0x20 | 0x100 | 0x800 | 0x8000;
  input_->Poll();
  EXPECT_EQ(input_->RawButtons, INPUT_DECIDE | INPUT_SKIP | 0x100 | 0x800 | 0x8000);
}

// The pad's bomb button cancels and its rapid-shot button is the rapid key.
TEST_F(InputTest, BombButtonCancelsAndRapidShotButtonIsRapid) {
  config_->BombButton = 0x200;
  config_->RapidShotButton = 0x400;
  input_ = std::make_unique<CInput>();
  lib_.joypadBits = 0x200;
  input_->Poll();
  EXPECT_EQ(input_->RawButtons & (INPUT_CANCEL | INPUT_RAPID), INPUT_CANCEL);
  lib_.joypadBits = 0x400;
  input_->Poll();
  EXPECT_EQ(input_->RawButtons & (INPUT_CANCEL | INPUT_RAPID), INPUT_RAPID);
}

// Start is a cancel as well, unless the settings give it a role of its own.
TEST_F(InputTest, PadStartCancelsUnlessTheSettingsRemapIt) {
  lib_.joypadBits = INPUT_START;
  input_->Poll();
  EXPECT_TRUE(input_->Pressed(INPUT_START));
  EXPECT_TRUE(input_->Pressed(INPUT_CANCEL));

  config_->SkipButton = INPUT_START;
  input_ = std::make_unique<CInput>();
  input_->Poll();
  EXPECT_EQ(input_->RawButtons & (INPUT_CANCEL | INPUT_SKIP), INPUT_SKIP);
}

TEST_F(InputTest, SkipAndPKeysComeFromThePreviousKeyTable) {
  lib_.keys[KeyCode::LeftCtrl] = 1;
  lib_.keys[KeyCode::P] = 1;
  input_->Poll();  // reads the keys
  EXPECT_EQ(input_->Buttons & (INPUT_SKIP | INPUT_PKEY), 0);
  input_->Poll();
  EXPECT_EQ(input_->Buttons & (INPUT_SKIP | INPUT_PKEY), INPUT_SKIP | INPUT_PKEY);
  EXPECT_TRUE(input_->IsPKeyPressed());
  input_->Poll();
  EXPECT_FALSE(input_->IsPKeyPressed());  // once
  for (int key : {KeyCode::RightCtrl, KeyCode::RightShift, KeyCode::LeftShift, KeyCode::S}) {
    lib_.keys[KeyCode::LeftCtrl] = 0;
    lib_.keys[KeyCode::RightCtrl] = lib_.keys[KeyCode::RightShift] = lib_.keys[KeyCode::LeftShift] = 0;
    lib_.keys[KeyCode::S] = 0;
    lib_.keys[key] = 1;
    input_->Poll();
    input_->Poll();
    EXPECT_TRUE(input_->Buttons & INPUT_SKIP) << key;
  }
}

TEST_F(InputTest, HKeyEdgeFromTheKeyTables) {
  lib_.keys[KeyCode::H] = 1;
  input_->Poll();
  EXPECT_TRUE(input_->IsHKeyPressed());
  input_->Poll();
  EXPECT_FALSE(input_->IsHKeyPressed());
}

// A press taken by what acted on it is gone for the rest of the frame, and
// while it is held down it is no press (nor hold) again; once it has come up
// the next press counts at the next poll, however soon.
TEST_F(InputTest, ATakenPressHeldDownIsNoPressAgainAndTheNextCountsAtOnce) {
  lib_.mouseButtons = 1;
  input_->Poll();
  ASSERT_TRUE(input_->IsDecidePressed());
  input_->TakePresses();
  EXPECT_FALSE(input_->IsDecidePressed());
  for (int poll = 0; poll < 3; ++poll) {
    input_->Poll();
    EXPECT_EQ(input_->Buttons & INPUT_DECIDE, 0) << "held since it was taken, poll " << poll;
  }
  lib_.mouseButtons = 0;
  input_->Poll();
  EXPECT_FALSE(input_->IsDecidePressed());
  lib_.mouseButtons = 1;
  input_->Poll();
  EXPECT_TRUE(input_->IsDecidePressed()) << "the next click, the poll after the release";

  // A key taken and let go: its next press is the game's at once.
  lib_.mouseButtons = 0;
  lib_.joypadBits = INPUT_DOWN;
  input_->Poll();
  input_->TakePresses();
  lib_.joypadBits = 0;
  input_->Poll();
  lib_.joypadBits = INPUT_DOWN;
  input_->Poll();
  EXPECT_TRUE(input_->Pressed(INPUT_DOWN));

  // A skip key held through a taken click goes on skipping.
  lib_.joypadBits = 0;
  lib_.keys[KeyCode::LeftCtrl] = 1;
  input_->Poll();
  input_->Poll();
  ASSERT_TRUE(input_->Buttons & INPUT_SKIP);
  input_->TakePresses();
  input_->Poll();
  EXPECT_TRUE(input_->Buttons & INPUT_SKIP);
}

TEST_F(InputTest, MouseButtonsAndInjections) {
  lib_.mouseButtons = 2;
  input_->Poll();
  EXPECT_TRUE(input_->Buttons & INPUT_CANCEL);

  lib_.mouseButtons = 0;
  input_->Poll();
  input_->InjectDecide = 1;
  input_->Poll();
  EXPECT_TRUE(input_->IsDecidePressed());
  EXPECT_EQ(input_->InjectDecide, 0);
  // An injection while the window is inactive is lost.
  input_->Poll();
  lib_.active = 0;
  input_->InjectCancel = 1;
  input_->Poll();
  EXPECT_EQ(input_->Buttons, 0);
  EXPECT_EQ(input_->InjectCancel, 0);
}

TEST_F(InputTest, WheelOnlyWhileActive) {
  lib_.wheel = -2;
  input_->Poll();
  EXPECT_EQ(input_->Wheel, -2.0f);
  EXPECT_TRUE(input_->IsAdvancePressed());
  lib_.wheel = 3;
  lib_.active = 0;
  input_->Poll();
  EXPECT_EQ(input_->Wheel, 0.0f);
  EXPECT_EQ(lib_.wheel, 3);  // not taken
}

TEST_F(InputTest, FlickNeedsMoreThan256Units) {
  struct Case {
    int dx, dy;
    uint8_t right, left, down, up;
  };
  const Case cases[] = {
      {300, 0, 1, 0, 0, 0},  {256, 0, 0, 0, 0, 0},  {-300, 0, 0, 1, 0, 0},  {0, 300, 0, 0, 1, 0},
      {0, -300, 0, 0, 0, 1}, {0, -256, 0, 0, 0, 0}, {300, 300, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    lib_.mouseX = 400;
    lib_.mouseY = 400;
    input_->Poll();  // position read
    lib_.mouseButtons = 2;
    input_->Poll();  // tracking starts at (400, 400)
    lib_.mouseX = 400 + c.dx;
    lib_.mouseY = 400 + c.dy;
    input_->Poll();  // still held: moves
    lib_.mouseButtons = 0;
    input_->Poll();  // released: judged at the position of this poll
    EXPECT_EQ(input_->FlickRight, c.right) << c.dx << "," << c.dy;
    EXPECT_EQ(input_->FlickLeft, c.left) << c.dx << "," << c.dy;
    EXPECT_EQ(input_->FlickDown, c.down) << c.dx << "," << c.dy;
    EXPECT_EQ(input_->FlickUp, c.up) << c.dx << "," << c.dy;
    input_->Poll();
    EXPECT_EQ(input_->FlickRight | input_->FlickLeft | input_->FlickDown | input_->FlickUp, 0);  // one poll only
  }
}

TEST(MouseMapping, WindowAndFullScreenScales) {
  struct Case {
    int position, offset;
    float scale;
    int expected;
  };
  const Case cases[] = {
      {640, 0, 1.0f, 640},                         // window at the game size
      {1000, 40, 1.5f, 640},                       // virtual full screen, letterboxed and enlarged
      {0, 40, 1.5f, -26},                          // inside the letterbox
      {480, 0, 0.75f, 640},                        // a monitor smaller than the game: the real scale, not 0
      {959, 0, 0.75f, 1278}, {100, 0, 0.0f, 100},  // no scale known: taken as 1
  };
  for (const Case& c : cases) EXPECT_EQ(MapMouseToGame(c.position, c.offset, c.scale), c.expected) << c.position;
}

TEST_F(InputTest, MouseIsMappedWithTheSettingsAndDeltasKept) {
  config_->PresentOffsetX = 10;
  config_->PresentOffsetY = 20;
  config_->PresentScale = 0.5f;
  lib_.mouseX = 110;
  lib_.mouseY = 70;
  input_->Poll();
  EXPECT_EQ(input_->MouseX, 200);
  EXPECT_EQ(input_->MouseY, 100);
  EXPECT_EQ(input_->MouseDeltaX, -200);
  lib_.mouseX = 60;
  input_->Poll();
  EXPECT_EQ(input_->MouseX, 100);
  EXPECT_EQ(input_->MouseDeltaX, 100);
  // Inactive: neither keys nor position are read.
  lib_.active = 0;
  lib_.mouseX = 500;
  input_->Poll();
  EXPECT_EQ(input_->MouseX, 100);
}

TEST(MouseCursor, ProgramCursorsAndStates) {
  zorbe_test::FakeEngineLibrary lib;
  {
    CMouseCursor cursor;
    EXPECT_EQ(lib.IndexOf("CursorCreate"), 0);
    EXPECT_EQ(cursor.State, 1);
    EXPECT_TRUE(lib.Called("CursorSet 1"));  // cursor 102 shown at once
    lib.calls.clear();
    cursor.Apply();
    EXPECT_TRUE(lib.calls.empty());  // state 1 changes nothing
    cursor.State = 0;
    cursor.Apply();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"CursorShow 0"}));
    lib.calls.clear();
    cursor.State = 3;
    cursor.Apply();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"CursorShow 1", "CursorSet 3"}));
    lib.calls.clear();
  }
  EXPECT_EQ(lib.calls.size(), 4u);  // the four cursors freed
  lib.calls.clear();
  {
    // A picture of the game's own stands in for the pointer: the system's
    // is hidden whatever a button asks, and shown again when it goes.
    CMouseCursor cursor;
    lib.calls.clear();
    cursor.StandIns = 1;
    cursor.State = 2;
    cursor.Apply();
    cursor.State = 2;
    cursor.Apply();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"CursorShow 0"}));
    lib.calls.clear();
    cursor.StandIns = 0;
    cursor.State = 1;
    cursor.Apply();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"CursorShow 1"}));
    lib.calls.clear();
  }
  for (int id : {102, 107, 108, 109}) {
    const CursorImage image = MakeProgramCursor(id);
    int opaque = 0;
    for (uint32_t dot : image.Dots) opaque += (dot >> 24) ? 1 : 0;
    EXPECT_GT(opaque, 20) << id;
    EXPECT_NE(image.Dots[image.HotY * image.Width + image.HotX] >> 24, 0u) << id;  // the hot spot is on the shape
  }
}

}  // namespace

namespace {

// The placements the settings compute for each window mode, with the mouse
// at the image's corners: the game's corners come out (within a dot).
TEST(MouseMapping, ThroughTheWindowPlacements) {
  struct Case {
    int mode;
    MonitorRect monitor;
  };
  const Case cases[] = {
      {0, {0, 0, 1920, 1080}},  // window at the game size
      {0, {0, 0, 1024, 600}},   // a monitor smaller than the game: scale below 1
      {1, {0, 0, 1280, 720}},   // full screen
      {2, {0, 0, 1920, 1080}},  // virtual full screen, enlarged
      {2, {0, 0, 1920, 1200}},  // letterboxed above and below
      {2, {0, 0, 800, 600}},    // reduced and letterboxed
  };
  for (const Case& c : cases) {
    const WindowPlacement p = ComputeWindowPlacement(c.mode, c.monitor, 1280, 720);
    ASSERT_GT(p.presentScale, 0.0f);
    const int right = p.presentOffsetX + static_cast<int>(1280 * p.presentScale) - 1;
    const int bottom = p.presentOffsetY + static_cast<int>(720 * p.presentScale) - 1;
    const std::string what = std::to_string(c.mode) + " " + std::to_string(c.monitor.right);
    EXPECT_EQ(MapMouseToGame(p.presentOffsetX, p.presentOffsetX, p.presentScale), 0) << what;
    EXPECT_EQ(MapMouseToGame(p.presentOffsetY, p.presentOffsetY, p.presentScale), 0) << what;
    EXPECT_NEAR(MapMouseToGame(right, p.presentOffsetX, p.presentScale), 1279, 2) << what;
    EXPECT_NEAR(MapMouseToGame(bottom, p.presentOffsetY, p.presentScale), 719, 2) << what;
  }
}

}  // namespace
