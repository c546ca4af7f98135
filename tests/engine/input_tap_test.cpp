// The input poll over the real media library, fed by the in-memory window:
// a click or key press whose press and release both arrive within one frame
// reaches the game once, and the input trace reports every press it saw.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "lib/base/window.h"
#include "tests/lib_base/library_fixture.h"

namespace zorbe_test {
namespace {

std::vector<std::string> g_traced;

void Record(const InputTraceEvent& e) {
  std::string line;
  switch (e.kind) {
    case InputTraceEvent::Kind::LeftPress: line = "left"; break;
    case InputTraceEvent::Kind::RightPress: line = "right"; break;
    case InputTraceEvent::Kind::KeyPress: line = "key " + std::to_string(e.key); break;
    case InputTraceEvent::Kind::Wheel: line = "wheel"; break;
  }
  line += " " + std::to_string(e.x) + "," + std::to_string(e.y);
  if (e.inactive) line += " inactive";
  g_traced.push_back(line);
}

class InputOverTheLibrary : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    SetEngineLibrary(nullptr);  // the real library
    config_ = std::make_unique<CGlobalConfig>("/nonexistent/zorbe_input_tap_test/");
    TheConfig = config_.get();
    g_traced.clear();
    SetInputTrace(&Record);
    Start();
    input_ = std::make_unique<CInput>();
    Poll();
  }
  void TearDown() override {
    SetInputTrace(nullptr);
    input_.reset();
    TheConfig = nullptr;
    config_->Ini = CIniFile();  // nothing to write
    LibraryTest::TearDown();
  }
  // A frame of the engine: the library's pump, then the poll.
  void Poll() {
    Frame();
    input_->Poll();
  }
  // Polls `frames` frames; in which of them decide had a pressed edge.
  std::vector<bool> DecideEdges(int frames) {
    std::vector<bool> edges;
    for (int i = 0; i < frames; ++i) {
      Poll();
      edges.push_back(input_->IsDecidePressed());
    }
    return edges;
  }
  std::unique_ptr<CGlobalConfig> config_;
  std::unique_ptr<CInput> input_;
};

using Edges = std::vector<bool>;

// Where the mouse reads before the pointer has been seen over the window.
const std::string kMouseAwayText = std::to_string(DaDor::kPointerAway) + "," + std::to_string(DaDor::kPointerAway);

TEST_F(InputOverTheLibrary, AZeroLengthClickIsOneDecide) {
  events.pushMouseButton(0, true, 100, 120);
  events.pushMouseButton(0, false, 100, 120);
  EXPECT_EQ(DecideEdges(3), (Edges{true, false, false}));
  EXPECT_EQ(g_traced, std::vector<std::string>{"left 100,120"});
}

TEST_F(InputOverTheLibrary, AZeroLengthKeyPressIsOneDecideAndOneKeyEdge) {
  events.pushKey(SDL_SCANCODE_RETURN, true);
  events.pushKey(SDL_SCANCODE_RETURN, false);
  Poll();
  EXPECT_TRUE(input_->IsDecidePressed()) << "Enter through the keyboard's pad bits";
  EXPECT_TRUE(input_->IsKeyPressed(KeyCode::Enter)) << "and in the key table";
  EXPECT_EQ(DecideEdges(2), (Edges{false, false}));
  EXPECT_FALSE(input_->Keys[KeyCode::Enter]);
  // Both Enter codes went down once.
  EXPECT_EQ(g_traced, (std::vector<std::string>{"key 28 " + kMouseAwayText, "key 156 " + kMouseAwayText}));
}

TEST_F(InputOverTheLibrary, AZeroLengthRightClickIsOneCancel) {
  events.pushMouseButton(1, true, 5, 6);
  events.pushMouseButton(1, false, 5, 6);
  Poll();
  EXPECT_TRUE(input_->Buttons & INPUT_CANCEL);
  Poll();
  EXPECT_FALSE(input_->Buttons & INPUT_CANCEL);
  EXPECT_EQ(g_traced, std::vector<std::string>{"right 5,6"});
}

// The press that opened a menu or answered a question is taken by what
// acted on it; a key pressed right after it (even before the frame that
// follows) reaches the game as soon as the latch gives it.
TEST_F(InputOverTheLibrary, APressRightAfterATakenOneIsPassedOnAtOnce) {
  events.pushKey(SDL_SCANCODE_ESCAPE, true);
  events.pushKey(SDL_SCANCODE_ESCAPE, false);
  Poll();
  ASSERT_TRUE(input_->Pressed(INPUT_CANCEL));
  input_->TakePresses();
  events.pushKey(SDL_SCANCODE_RETURN, true);
  events.pushKey(SDL_SCANCODE_RETURN, false);
  EXPECT_EQ(DecideEdges(3), (Edges{true, false, false}));
  EXPECT_EQ(g_traced, (std::vector<std::string>{"key 1 " + kMouseAwayText, "key 28 " + kMouseAwayText,
                                                "key 156 " + kMouseAwayText}));
}

// A mouse button held down after its click was taken clicks nothing more,
// however long it is held; the click after its release counts.
TEST_F(InputOverTheLibrary, AButtonHeldAfterItsClickWasTakenIsNoSecondClick) {
  events.pushMouseButton(0, true, 7, 8);
  Poll();
  ASSERT_TRUE(input_->IsDecidePressed());
  input_->TakePresses();
  EXPECT_EQ(DecideEdges(40), Edges(40, false));
  events.pushMouseButton(0, false, 7, 8);
  events.pushMouseButton(0, true, 7, 8);
  events.pushMouseButton(0, false, 7, 8);
  EXPECT_EQ(DecideEdges(3), (Edges{false, true, false}));
}

TEST_F(InputOverTheLibrary, AHeldButtonIsOneDecideAndOneTraceLine) {
  events.pushMouseButton(0, true, 1, 2);
  EXPECT_EQ(DecideEdges(4), (Edges{true, false, false, false}));
  events.pushMouseButton(0, false, 1, 2);
  EXPECT_EQ(DecideEdges(2), (Edges{false, false}));
  EXPECT_EQ(g_traced, std::vector<std::string>{"left 1,2"});
}

// Five clicks made before a frame each give that frame's poll, or a later
// frame's, a decide of its own, however often the frame's code uses its
// presses up in between (the interpreter after every statement, a line
// shown whole): those polls read no device, so no click is read where
// nothing looks at it.
TEST_F(InputOverTheLibrary, FastClicksEachReachAFramePollWhateverUsesThePressesUp) {
  for (int i = 0; i < 5; ++i) {
    events.pushMouseButton(0, true, 30, 40);
    events.pushMouseButton(0, false, 30, 40);
  }
  int decides = 0;
  for (int frame = 0; frame < 12; ++frame) {
    Poll();
    if (input_->IsDecidePressed()) ++decides;
    for (int statement = 0; statement < 3; ++statement) {
      input_->UsePresses();
      EXPECT_FALSE(input_->IsDecidePressed()) << "frame " << frame << ": a press used up is gone";
    }
  }
  EXPECT_EQ(decides, 5);
  EXPECT_EQ(g_traced, std::vector<std::string>(5, "left 30,40"));
  // A press a caller took by clearing the masks does not come back.
  events.pushMouseButton(0, true, 30, 40);
  Poll();
  ASSERT_TRUE(input_->IsDecidePressed());
  input_->Buttons = input_->RawButtons = 0;
  input_->UsePresses();
  EXPECT_FALSE(input_->IsDecidePressed());
  events.pushMouseButton(0, false, 30, 40);
}

}  // namespace
}  // namespace zorbe_test
