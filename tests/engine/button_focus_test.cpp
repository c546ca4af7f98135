// The light of a button group: the pointer's button or the one the keys and
// the pad moved to, whichever the player used last.
#include "engine/button_focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/global_config.h"
#include "engine/input.h"
#include "tests/support/fake_engine_library.h"

namespace {

TEST(ButtonFocusStep, WalksTheUsableSlotsAroundOrToTheEnd) {
  const std::set<int> usable = {1, 3, 4};
  const auto use = [&usable](int i) { return usable.count(i) > 0; };
  const struct {
    int from, dir;
    bool wrap;
    int next;
  } cases[] = {
      {-1, 1, false, 1},   // nothing lit: down lights the first
      {-1, -1, false, 4},  // and up the last
      {1, 1, false, 3},   {3, 1, false, 4}, {4, 1, false, -1}, {4, 1, true, 1},
      {1, -1, false, -1}, {1, -1, true, 4}, {3, -1, false, 1}, {0, 1, false, 1},  // from an unusable slot
  };
  for (const auto& c : cases)
    EXPECT_EQ(ButtonFocus::Step(c.from, c.dir, 6, use, c.wrap), c.next)
        << "from " << c.from << " dir " << c.dir << (c.wrap ? " wrap" : "");
  EXPECT_EQ(ButtonFocus::Step(
                -1, 1, 6, [](int) { return false; }, true),
            -1)
      << "nothing usable";
  EXPECT_EQ(ButtonFocus::Step(-1, 1, 0, use, true), -1) << "no slots";
}

// A settings page as it stands on the screen, its slots in another order
// than their places: the close button (slot 0) at the right end of the tab
// row, two tabs, and two cards each with its delete button on its right.
const ButtonFocus::Place kPage[] = {
    {1130, 10, 120, 40},   // 0 close
    {40, 10, 120, 40},     // 1 first tab
    {170, 10, 120, 40},    // 2 second tab
    {160, 90, 900, 100},   // 3 card 0
    {1000, 116, 60, 40},   // 4 its delete button
    {160, 200, 900, 100},  // 5 card 1
    {1000, 226, 60, 40},   // 6 its delete button
};
const ButtonFocus::Places kPageWhere = [](int i) { return kPage[i]; };
const auto kAllUsable = [](int) { return true; };

TEST(ButtonFocusPlaces, TheOrderOfReadingGoesRowByRowEachCardBeforeItsDeleteButton) {
  const int order[] = {1, 2, 0, 3, 4, 5, 6};
  int at = -1;
  for (int expected : order) {
    at = ButtonFocus::ReadingStep(at, 1, 7, kAllUsable, kPageWhere);
    EXPECT_EQ(at, expected);
  }
  EXPECT_EQ(ButtonFocus::ReadingStep(at, 1, 7, kAllUsable, kPageWhere), -1) << "past the end";
  EXPECT_EQ(ButtonFocus::ReadingStep(-1, -1, 7, kAllUsable, kPageWhere), 6) << "backwards: the last";
  EXPECT_EQ(ButtonFocus::ReadingStep(3, -1, 7, kAllUsable, kPageWhere), 0);
  EXPECT_EQ(ButtonFocus::ReadingStep(1, -1, 7, kAllUsable, kPageWhere), -1);
  const auto noDelete = [](int i) { return i != 4; };
  EXPECT_EQ(ButtonFocus::ReadingStep(3, 1, 7, noDelete, kPageWhere), 5) << "an unusable button is passed over";
}

TEST(ButtonFocusPlaces, AnArrowGoesToTheNearestButtonThatWay) {
  using A = ButtonFocus::Arrow;
  const struct {
    int from;
    A arrow;
    int to;
  } cases[] = {
      {3, A::Down, 5},                                        // the card below, not its own delete button
      {4, A::Down, 6},                                        // the delete button straight below
      {3, A::Right, 4}, {4, A::Left, 3},  {4, A::Right, -1},  // nothing level to the right
      {1, A::Right, 2}, {1, A::Left, -1}, {2, A::Right, 0},  {3, A::Up, 2},  // the nearest tab above
      {6, A::Up, 4},    {1, A::Up, -1},   {5, A::Down, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ButtonFocus::Toward(c.from, c.arrow, 7, kAllUsable, kPageWhere), c.to)
        << "from " << c.from << " arrow " << static_cast<int>(c.arrow);
}

class ButtonFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<CGlobalConfig>("/nonexistent/zorbe_focus_test/");
    TheConfig = config_.get();
    input_ = std::make_unique<CInput>();
    input_->MouseX = 10;
    input_->MouseY = 10;
  }
  void TearDown() override {
    input_.reset();
    TheConfig = nullptr;
    config_->Ini = CIniFile();
  }
  // One frame with `bits` held (pressed when not held the frame before),
  // the pointer at (x, y) over `hovered`, and the left button as given.
  bool Frame(int hovered, int bits = 0, int x = -1, int y = -1, bool leftButton = false) {
    input_->PrevButtons = input_->Buttons;
    input_->Buttons = bits;
    if (x >= 0) input_->MouseX = x;
    if (y >= 0) input_->MouseY = y;
    input_->MouseButtons = leftButton ? 1 : 0;
    return focus_.Update(*input_, hovered, 5, usable_, ButtonFocus::Keys{});
  }

  zorbe_test::FakeEngineLibrary lib_;
  std::unique_ptr<CGlobalConfig> config_;
  std::unique_ptr<CInput> input_;
  ButtonFocus focus_;
  std::function<bool(int)> usable_ = [](int i) { return i != 2; };
};

TEST_F(ButtonFocusTest, KeysStepOnFromThePointersButtonAndKeepTheLightUntilThePointerMoves) {
  Frame(-1);
  EXPECT_EQ(focus_.Lit(), -1);
  Frame(1, 0, 40, 40);  // the pointer onto button 1
  EXPECT_EQ(focus_.Lit(), 1);
  EXPECT_FALSE(focus_.KeyMode());

  // Down steps on from the pointer's button, past the unusable one; the
  // pointer resting on button 1 does not take the light back.
  EXPECT_TRUE(Frame(1, INPUT_DOWN));
  EXPECT_EQ(focus_.Lit(), 3);
  EXPECT_TRUE(focus_.KeyMode());
  Frame(1);
  Frame(1, INPUT_RIGHT);
  EXPECT_EQ(focus_.Lit(), 4);
  Frame(1);
  Frame(1, INPUT_DOWN);
  EXPECT_EQ(focus_.Lit(), 0) << "around to the first";

  // A decide by key keeps the key's button lit.
  Frame(1, INPUT_DECIDE);
  EXPECT_EQ(focus_.Lit(), 0);

  // A move of the pointer gives it the light.
  Frame(4, 0, 41, 40);
  EXPECT_EQ(focus_.Lit(), 4);
  EXPECT_FALSE(focus_.KeyMode());
  Frame(4, INPUT_UP);
  EXPECT_EQ(focus_.Lit(), 3);
}

TEST_F(ButtonFocusTest, AClickOfThePointerTakesTheLightWithoutAMove) {
  Frame(-1);
  Frame(-1, INPUT_DOWN);
  ASSERT_EQ(focus_.Lit(), 0);
  // The pointer stands still over button 3 and clicks there.
  Frame(3, INPUT_DECIDE, -1, -1, true);
  EXPECT_EQ(focus_.Lit(), 3);
  EXPECT_FALSE(focus_.KeyMode());
}

TEST_F(ButtonFocusTest, AFocusWhoseButtonWentMovesToTheNearestUsableOne) {
  Frame(-1);
  Frame(-1, INPUT_UP);
  ASSERT_EQ(focus_.Lit(), 4);
  usable_ = [](int i) { return i == 1; };
  Frame(-1);
  EXPECT_EQ(focus_.Lit(), 1) << "the nearest before it";
  usable_ = [](int) { return false; };
  Frame(-1);
  EXPECT_EQ(focus_.Lit(), -1);
  EXPECT_FALSE(focus_.KeyMode());
}

TEST_F(ButtonFocusTest, OnlyTheAskedDirectionsMove) {
  Frame(-1);
  EXPECT_FALSE(focus_.Update(*input_, -1, 5, usable_, ButtonFocus::Keys{true, false, true}));
  input_->PrevButtons = 0;
  input_->Buttons = INPUT_RIGHT;
  EXPECT_FALSE(focus_.Update(*input_, -1, 5, usable_, ButtonFocus::Keys{true, false, true}));
  EXPECT_EQ(focus_.Lit(), -1) << "right is not a vertical key";
  input_->Buttons = INPUT_DOWN | INPUT_RIGHT;
  EXPECT_TRUE(focus_.Update(*input_, -1, 5, usable_, ButtonFocus::Keys{true, false, true}));
  EXPECT_EQ(focus_.Lit(), 0);
}

// Two groups at once (a gallery's pictures and the close button the script
// adds): the keys are the first group's until they step past its end, then
// the other's; the pointer gives them to the group it moves onto; a group
// that stops being updated (paused, blocked) passes them on.
TEST_F(ButtonFocusTest, TwoGroupsShareTheKeysOneAtATime) {
  ButtonFocus pictures;
  ButtonFocus close;
  const auto three = [](int i) { return i < 3; };
  const auto one = [](int i) { return i == 0; };
  const auto frame = [&](int bits, int x = 10, bool closeRuns = true) {
    input_->PrevButtons = input_->Buttons;
    input_->Buttons = bits;
    input_->MouseX = x;
    pictures.Update(*input_, x == 500 ? 1 : -1, 3, three, ButtonFocus::Keys{false, true, false});
    if (closeRuns) close.Update(*input_, x == 900 ? 0 : -1, 1, one, ButtonFocus::Keys{});
  };
  frame(0);
  frame(0);
  frame(INPUT_RIGHT);
  EXPECT_EQ(pictures.Lit(), 0) << "the first group made takes the first press";
  EXPECT_EQ(close.Lit(), -1);
  EXPECT_TRUE(pictures.HasKeys());
  EXPECT_FALSE(close.HasKeys());
  frame(0);
  frame(INPUT_RIGHT);
  frame(0);
  frame(INPUT_RIGHT);
  EXPECT_EQ(pictures.Lit(), 2);
  frame(0);
  frame(INPUT_RIGHT);  // past the last picture
  frame(0);
  EXPECT_EQ(pictures.Lit(), -1);
  EXPECT_EQ(close.Lit(), 0) << "the close button takes the keys";
  EXPECT_TRUE(close.HasKeys());

  // A key's decide is the key holder's alone.
  input_->Buttons = 0;
  input_->PrevButtons = 0;
  input_->Buttons = INPUT_DECIDE;
  EXPECT_EQ(close.Picked(*input_), 0);
  EXPECT_EQ(pictures.Picked(*input_), -1);

  // Down, which the pictures do not take, goes around the close button's
  // own buttons... and on to the pictures, the next group.
  frame(0);
  frame(INPUT_DOWN);
  frame(0);
  EXPECT_EQ(close.Lit(), -1);
  EXPECT_EQ(pictures.Lit(), 0);

  // The pointer onto the close button gives it the keys back.
  frame(0, 900);
  EXPECT_TRUE(close.HasKeys());
  EXPECT_EQ(close.Lit(), 0);

  // The close button's group stops running: the pictures take the keys.
  frame(0, 900, false);
  frame(0, 900, false);
  frame(INPUT_RIGHT, 900, false);
  EXPECT_TRUE(pictures.HasKeys());
  EXPECT_EQ(pictures.Lit(), 0);
}

// Through the frames: right walks the page in the order of reading (on at
// a row's end), down goes straight down (else on in that order); past the
// end a lone group stays.
// The sample's main settings page: the tab row, three rows with a wide
// slider (the last with its mute buttons far right) and a row of two narrow
// buttons. Down walks every row; a narrow button further down, nearer the
// tabs across, does not take the focus over a wide slider's row.
TEST(ButtonFocusPlaces, DownAndUpWalkEveryRowWhateverItsButtonsWidth) {
  const ButtonFocus::Place page[] = {
      {40, 10, 120, 48},    // 0 main tab
      {170, 10, 120, 48},   // 1 sound tab
      {440, 116, 400, 24},  // 2 message speed slider
      {440, 186, 400, 24},  // 3 auto speed slider
      {440, 256, 400, 24},  // 4 music volume slider
      {880, 250, 80, 36},   // 5 its "on"
      {980, 250, 80, 36},   // 6 its "off"
      {440, 320, 80, 36},   // 7 skip mode "on"
      {540, 320, 80, 36},   // 8 skip mode "off"
  };
  const ButtonFocus::Places where = [&page](int i) { return page[i]; };
  using A = ButtonFocus::Arrow;
  std::vector<int> down{0}, up{8};
  while (down.size() < 6) down.push_back(ButtonFocus::Toward(down.back(), A::Down, 9, kAllUsable, where));
  while (up.size() < 6) up.push_back(ButtonFocus::Toward(up.back(), A::Up, 9, kAllUsable, where));
  EXPECT_EQ(down, (std::vector<int>{0, 2, 3, 4, 8, -1})) << "the skip row's button nearest across";
  EXPECT_EQ(up, (std::vector<int>{8, 4, 3, 2, 1, -1})) << "the tab nearest across";
  EXPECT_EQ(ButtonFocus::Toward(6, A::Up, 9, kAllUsable, where), 3) << "the slider's row above, not a tab";
}

TEST_F(ButtonFocusTest, OnAPageTheArrowsFollowThePlaces) {
  const auto press = [&](int bit) {
    input_->PrevButtons = 0;
    input_->Buttons = bit;
    focus_.Update(*input_, -1, 7, kAllUsable, ButtonFocus::Keys{true, true, false, kPageWhere});
    return focus_.Lit();
  };
  press(0);
  std::vector<int> walked;
  for (int k = 0; k < 8; ++k) walked.push_back(press(INPUT_RIGHT));
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 0, 3, 4, 5, 6, 6}));
  EXPECT_EQ(press(INPUT_UP), 4);
  EXPECT_EQ(press(INPUT_LEFT), 3);
  EXPECT_EQ(press(INPUT_DOWN), 5);
  EXPECT_EQ(press(INPUT_DOWN), 5) << "nothing below: it stays (no step along the row to the delete button)";
  EXPECT_EQ(press(INPUT_RIGHT), 6);
  EXPECT_EQ(press(INPUT_DOWN), 6) << "nothing below and nothing after the last: it stays";
}

// A load page as it stands: its tab row (with the close button at its right
// end) in one group, the save cards below in another. Down from a tab goes
// to the cards when there is one to light; with no saves (no card usable)
// the tab stays lit: down never walks along the tab row.
TEST_F(ButtonFocusTest, DownFromTheTabsGoesToTheCardsOrStaysWhenThereAreNone) {
  const ButtonFocus::Place tabs[] = {kPage[0], kPage[1], kPage[2]};
  const ButtonFocus::Places tabWhere = [&tabs](int i) { return tabs[i]; };
  const ButtonFocus::Place cards[] = {kPage[3], kPage[5]};
  const ButtonFocus::Places cardWhere = [&cards](int i) { return cards[i]; };
  for (const bool saves : {false, true}) {
    SCOPED_TRACE(saves ? "two saves" : "no saves");
    ButtonFocus tabGroup;
    ButtonFocus cardGroup;
    const auto cardUsable = [saves](int) { return saves; };
    const auto frame = [&](int bits) {
      input_->PrevButtons = input_->Buttons;
      input_->Buttons = bits;
      tabGroup.Update(*input_, -1, 3, kAllUsable, ButtonFocus::Keys{true, true, false, tabWhere});
      cardGroup.Update(*input_, -1, 2, cardUsable, ButtonFocus::Keys{true, false, false, cardWhere});
    };
    frame(0);
    frame(0);
    frame(INPUT_RIGHT);
    frame(0);
    ASSERT_EQ(tabGroup.Lit(), 1) << "the first tab";
    // Two presses: to the first card and the second; with no saves, three
    // presses that all stay.
    for (int k = 0; k < (saves ? 2 : 3); ++k) {
      frame(INPUT_DOWN);
      frame(0);
      frame(0);
    }
    if (saves) {
      EXPECT_EQ(tabGroup.Lit(), -1);
      EXPECT_EQ(cardGroup.Lit(), 1) << "down to the first card, then the second";
    } else {
      EXPECT_EQ(tabGroup.Lit(), 1) << "the tab stays lit, not the next tab";
      EXPECT_EQ(cardGroup.Lit(), -1);
      EXPECT_TRUE(tabGroup.HasKeys());
    }
  }
}

// The system menu as it stands: the close button small in the top right
// corner (the cancel's answer), a grid of four entries and Quit below.
TEST_F(ButtonFocusTest, TheFirstArrowLightsAnEntryNotTheCloseButtonWhichTheArrowsStillReach) {
  const ButtonFocus::Place menu[] = {
      {440, 8, 40, 40},     // 0 close
      {28, 140, 192, 56},   // 1 title
      {252, 140, 192, 56},  // 2 save
      {28, 210, 192, 56},   // 3 load
      {252, 210, 192, 56},  // 4 settings
      {140, 280, 192, 56},  // 5 quit
  };
  ButtonFocus::Keys keys(true, true, true, [&menu](int i) { return menu[i]; });
  keys.Cancel = 0;
  const auto press = [&](int bit) {
    input_->PrevButtons = 0;
    input_->Buttons = bit;
    focus_.Update(*input_, -1, 6, kAllUsable, keys);
    return focus_.Lit();
  };
  press(0);
  EXPECT_EQ(press(INPUT_DOWN), 1) << "the first entry, not the close button above it";
  EXPECT_EQ(press(INPUT_RIGHT), 2);
  EXPECT_EQ(press(INPUT_DOWN), 4);
  EXPECT_EQ(press(INPUT_DOWN), 5);
  EXPECT_EQ(press(INPUT_DOWN), 1) << "around to the first entry again";
  EXPECT_EQ(press(INPUT_UP), 0) << "the close button is reached by going to it";
  focus_.SetFocus(-1);
  EXPECT_EQ(press(INPUT_UP), 5) << "up first: the last entry";
  const auto onlyClose = [](int i) { return i == 0; };
  focus_.SetFocus(-1);
  input_->PrevButtons = 0;
  input_->Buttons = INPUT_DOWN;
  focus_.Update(*input_, -1, 6, onlyClose, keys);
  EXPECT_EQ(focus_.Lit(), 0) << "a lone close button is lit all the same";
}

// The title: New game alone on the top row, Load and Gallery below it, side
// by side. Right from New game goes to Gallery (right and a little down),
// not to Load, which lies below; left from Gallery to Load, level with it.
TEST(ButtonFocusPlaces, AcrossWithNothingLevelTheNearestThatWayInANarrowWedge) {
  using A = ButtonFocus::Arrow;
  const ButtonFocus::Place title[] = {{480, 340, 320, 64}, {480, 420, 320, 64}, {840, 420, 320, 64}};
  const ButtonFocus::Places where = [&title](int i) { return title[i]; };
  EXPECT_EQ(ButtonFocus::Toward(0, A::Right, 3, kAllUsable, where), 2);
  EXPECT_EQ(ButtonFocus::Toward(2, A::Left, 3, kAllUsable, where), 1);
  EXPECT_EQ(ButtonFocus::Toward(0, A::Left, 3, kAllUsable, where), -1);
  EXPECT_EQ(ButtonFocus::Toward(1, A::Right, 3, kAllUsable, where), 2);
}

}  // namespace
