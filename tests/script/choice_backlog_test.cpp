// The answer a player picks from a text choice (SELECT) goes into the
// backlog after the question, where the lines go: reading back, the player
// sees what was answered. Button and picture choices carry no words and add
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/task.h"
#include "script/adv_script.h"
#include "script/presentation_interfaces.h"
#include "tests/script/script_fixture.h"
#include "tests/support/null_presentation_factory.h"

namespace script_test {
namespace {

// The strings go into a vector owned by the factory, so a test can still read them whatever
// becomes of this object.
class RecordingBacklog final : public AdvBacklog {
 public:
  explicit RecordingBacklog(std::vector<std::string>* entries) : AdvBacklog(1.0f), entries_(entries) {}
  void AddMessage(int32_t, const std::string& name, const std::string& text, const std::string&) override {
    // Joined as "name: text", so an answer sent as a message, even one with an empty name, would
    // not equal the bare text the test expects.
    entries_->push_back(name + ": " + text);
  }
  void AddText(int32_t, const std::string& text) override { entries_->push_back(text); }
  void Clear() override { entries_->clear(); }
  void Open() override {}

 private:
  std::vector<std::string>* entries_;
};

// A choice whose pick the test makes.
class PickedChoices final : public AdvChoiceButtons {
 public:
  explicit PickedChoices(int* pick) : AdvChoiceButtons(3160), pick_(pick) {}
  void AddButton(int, const std::string&, const std::string&, int, int, ButtonState) override { ++count_; }
  void AddTextButton(int, const std::string&, const std::string&, const std::string&, int, int, int, int, int,
                     ButtonState) override {
    ++count_;
  }
  int ButtonCount() const override { return count_; }
  // Read through the pointer at each call, so the test can change the pick after the script has
  // created the buttons; -1 stands for no pick yet.
  int Selection() const override { return *pick_; }
  void SetSounds(const std::string&, const std::string&, const std::string&) override {}
  void Close() override { DeleteTask(this); }
  void SetOrigin(float, float) override {}

 private:
  int* pick_;
  int count_ = 0;
};

class ChoiceFactory final : public NullPresentationFactory {
 public:
  AdvBacklog* CreateBacklog() override { return new RecordingBacklog(&entries); }
  AdvChoiceButtons* CreateChoiceButtons() override { return new PickedChoices(&pick); }
  std::vector<std::string> entries;
  int pick = -1;
};

class ChoiceBacklogTest : public ScriptFixture {
 protected:
  // Builds the script here instead of calling ScriptFixture::SetUp, so that it is given this
  // test's factory.
  void SetUp() override {
    InitTaskSystem();
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
  }
  void TearDown() override {
    // The script goes first, while the task system is still up.
    script.reset();
    ShutdownTaskSystem();
  }
  // Destroyed before the base fixture's members, so the script that was given its address must
  // already be gone; TearDown sees to that.
  ChoiceFactory factory;
};

TEST_F(ChoiceBacklogTest, ThePickedAnswerFollowsTheQuestion) {
  struct Case {
    const char* text;
    int pick;
    const char* entry;  // the backlog's last entry after the pick (empty: none added)
  };
  // Picks count from 0, so pick 1 of "Park", "Books" is Books. The line A = 1 after each choice
  // shows whether the script has moved past it.
  const Case cases[] = {
      {"SELECT ANSWER, \"Park\", \"Books\"\r\nA = 1\r\n", 1, "\x81\xa8 Books"},  // → Books
      {"SELECT ANSWER, \"Park\", \"Books\"\r\nA = 1\r\n", 0, "\x81\xa8 Park"},
      {"BUTTON ANSWER, \"a.png\", \"a_on.png\", 10, 20\r\nA = 1\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    factory.entries.clear();
    // Set before Load, or the pick left by the previous row would answer this choice at once.
    factory.pick = -1;
    Load(c.text);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(script->GetVariable("A"), 0.0) << "the choice waits";
    factory.pick = c.pick;
    RunToEnd();
    EXPECT_EQ(script->GetVariable("ANSWER"), c.pick);
    EXPECT_EQ(script->GetVariable("A"), 1.0);
    if (*c.entry == '\0') {
      // The streamed back() is evaluated only when the check fails, so never on an empty vector.
      EXPECT_TRUE(factory.entries.empty()) << factory.entries.back();
    } else {
      // ASSERT leaves the test here on a wrong count, which keeps back() off an empty vector.
      ASSERT_EQ(factory.entries.size(), 1u);
      EXPECT_EQ(factory.entries.back(), c.entry);
    }
    // The rows share one script, and the next row's waiting check needs A at 0, not this row's 1.
    script->SetVariable("A", 0);
  }
}

}  // namespace
}  // namespace script_test
