// The hidden-window state: pause while the window is away, back on the
// first click, cancel or P key, and a cancel during a scene replay ends the
// replay instead.
#include "screens/close_text_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/task.h"

namespace {

// Record of what the window asked of its services. Suspend, restore, end replay and sounds go into
// calls in order, so a test can compare the whole sequence; the pause is kept apart as a plain
// state.
struct Log {
  std::vector<std::string> calls;
  bool paused = false;
  bool replay = false;
};

// Holds references only, so the Log and CInput must outlive the window. The fixture's members do,
// because TearDown shuts the task system down before they are destroyed.
class FakeCloseTextServices : public CloseTextServices {
 public:
  FakeCloseTextServices(Log& log, CInput& in) : log_(log), in_(in) {}
  CInput* Input() override { return &in_; }
  void SetSystemPause(bool on) override { log_.paused = on; }
  void SuspendMessageWindow() override { log_.calls.push_back("suspend"); }
  void RestoreMessageWindow() override { log_.calls.push_back("restore"); }
  bool InSceneReplay() override { return log_.replay; }
  bool EndSceneReplay() override {
    log_.calls.push_back("end replay");
    return true;
  }
  void PlaySound(const std::string& f) override { log_.calls.push_back("sound " + f); }

 private:
  Log& log_;
  CInput& in_;
};

class CloseTextTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTaskSystem(); }
  void TearDown() override { ShutdownTaskSystem(); }
  CCloseTextWindow* Make() {
    return new CCloseTextWindow(std::make_unique<FakeCloseTextServices>(log, input), "click.ogg", "cancel.ogg");
  }
  void Frame(int buttons = 0) {
    // The old buttons must move to PrevButtons before the new ones are stored; a button then
    // counts as new only in the first frame that holds it.
    input.PrevButtons = input.Buttons;
    input.Buttons = buttons;
    UpdateAllTasks();
  }
  Log log;
  CInput input;
};

TEST_F(CloseTextTest, TheFirstClickCancelOrPKeyBringsTheWindowBack) {
  for (int bit : {INPUT_DECIDE, INPUT_CANCEL, INPUT_PKEY}) {
    log = Log{};
    CCloseTextWindow* w = Make();
    EXPECT_TRUE(log.paused);
    // Both calls are made by the constructor, before any frame has run, and the suspend comes
    // ahead of the sound.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"suspend", "sound cancel.ogg"}));
    for (int i = 0; i < 5; ++i) Frame(INPUT_DOWN);  // other keys do nothing
    EXPECT_TRUE(w->Alive);
    Frame(bit);
    EXPECT_FALSE(w->Alive) << bit;
    EXPECT_FALSE(log.paused);
    EXPECT_EQ(log.calls.back(), "restore");
    EXPECT_EQ(input.Buttons, 0) << "the input is consumed";
  }
}

TEST_F(CloseTextTest, CancelDuringASceneReplayEndsTheReplay) {
  log.replay = true;
  CCloseTextWindow* w = Make();
  Frame(INPUT_CANCEL);
  EXPECT_FALSE(w->Alive);
  EXPECT_EQ(log.calls.back(), "end replay");
  // The reset clears the replay flag too, so it has to be set again for the second window.
  log = Log{};
  log.replay = true;
  Make();
  Frame(INPUT_DECIDE);
  EXPECT_EQ(log.calls.back(), "restore") << "a click during a replay only restores the window";
}

}  // namespace
