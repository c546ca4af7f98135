// The button widgets, the button-group controller, the thumbnail picker and
// the plain button: decisions and their timing, focus, hit tests, sliders,
// scrolling, closing, and the ownership of a picker's controller.
#include "screens/button_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/task.h"
#include "screens/plain_button.h"
#include "screens/thumbnail_picker.h"
#include "tests/media_objects/media_fixture.h"

namespace {

using zorbe_test::MediaTest;

std::vector<std::string> g_sounds;
void RecordSound(const std::string& s) { g_sounds.push_back(s); }

class ControllerTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    g_sounds.clear();
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  CSpriteButtonCtrl* Make() {
    auto* c = new CSpriteButtonCtrl();
    c->SetInput(&input);
    c->SetSoundPlayer(RecordSound);
    c->SetOwnerLink(&link);
    link = c;
    return c;
  }
  static CButton* Add(CSpriteButtonCtrl* c, int slot, int x, int y, int w = 100, int h = 40) {
    CButton* b = c->AddButton(slot, "", "", static_cast<float>(x), static_cast<float>(y), ButtonState::Enabled);
    b->SetImageSize(w, h);
    return b;
  }
  // One frame of every task, the mouse at (mx, my), these buttons held.
  void Frame(int mx, int my, int buttons = 0, float wheel = 0) {
    input.PrevButtons = input.Buttons;
    input.Buttons = buttons;
    input.MouseX = mx;
    input.MouseY = my;
    input.Wheel = wheel;
    UpdateAllTasks();
  }
  // A click edge this frame (released the frame before).
  void Click(int mx, int my) {
    input.Buttons = 0;
    Frame(mx, my, INPUT_DECIDE);
  }
  // The group faded in, the pointer resting at (mx, my), nothing pressed.
  void Settle(int mx = 1, int my = 1) {
    for (int i = 0; i < CSpriteButtonCtrl::kFadeFrames; ++i) Frame(mx, my);
  }

  CInput input;
  CSpriteButtonCtrl* link = nullptr;
};

// A task whose update opens a group with one button (as a screen opens
// another on a click it took).
class GroupOpener : public Task {
 public:
  explicit GroupOpener(CInput* input) : Task(1.0f), input_(input) {}
  void Update() override {
    if (opened) return;
    opened = new CSpriteButtonCtrl();
    opened->SetInput(input_);
    opened->AddButton(0, "", "", 100, 100, ButtonState::Enabled)->SetImageSize(100, 40);
  }
  CSpriteButtonCtrl* opened = nullptr;

 private:
  CInput* input_;
};

TEST_F(ControllerTest, AClickCountsFromTheFirstUpdateButNotInTheWalkThatMadeTheGroup) {
  CSpriteButtonCtrl* c = Make();
  Add(c, 0, 100, 100);
  Click(150, 120);
  EXPECT_EQ(c->Selection, 0) << "a click at the group's first update";
  EXPECT_TRUE(c->Decided);
  // The click is the group's: its masks are cleared.
  EXPECT_EQ(input.Buttons, 0);
  EXPECT_FLOAT_EQ(c->ChosenRect[0], 100.0f);
  EXPECT_FLOAT_EQ(c->ChosenRect[2], 100.0f);

  // Made by a task's update after the frame's poll, the group is walked in
  // that same walk: the press then read came before it.
  auto* opener = new GroupOpener(&input);
  Click(150, 120);
  ASSERT_NE(opener->opened, nullptr);
  EXPECT_EQ(opener->opened->Selection, -1) << "the press that came before the group";
  Click(150, 120);
  EXPECT_EQ(opener->opened->Selection, 0) << "the next click, at the next walk";
  DeleteTask(opener);
}

TEST_F(ControllerTest, TheHigherOfTwoOverlappingSlotsIsHoveredAndChosen) {
  CSpriteButtonCtrl* c = Make();
  CButton* low = Add(c, 3, 100, 100);
  CButton* high = Add(c, 7, 120, 110);
  Settle(150, 120);
  EXPECT_EQ(low->StateValue, CButton::kOver);
  EXPECT_EQ(high->StateValue, CButton::kOver);
  EXPECT_EQ(c->Hover(), 7);
  Click(150, 120);
  EXPECT_EQ(c->Selection, 7);
}

TEST_F(ControllerTest, ClosingTimelineOthersGoWithinThirtyFramesTheControllerAtFifty) {
  CSpriteButtonCtrl* c = Make();
  CButton* chosen = Add(c, 0, 100, 100);
  Add(c, 1, 300, 100);
  Add(c, 2, 300, 300);
  Settle(150, 120);
  ASSERT_EQ(CountTasks(), 4);
  Click(150, 120);
  ASSERT_EQ(c->Selection, 0);
  EXPECT_TRUE(c->IsClosing());
  EXPECT_EQ(chosen->StateValue, CButton::kChosen);
  EXPECT_EQ(c->Button(1), nullptr);  // the others left their slots
  for (int i = 1; i < 30; ++i) Frame(150, 120);
  EXPECT_EQ(CountTasks(), 2) << "the two others are gone 30 frames after the decision";
  EXPECT_GE(chosen->Alpha, 0.0f);
  for (int i = 30; i < 50; ++i) Frame(150, 120);
  ASSERT_NE(link, nullptr) << "still there 49 frames after";
  Frame(150, 120);
  EXPECT_EQ(link, nullptr) << "gone at 50";
  EXPECT_EQ(CountTasks(), 0) << "the chosen button went with it";
}

TEST_F(ControllerTest, ContinuousModeReportsOneFramePulsesAndKeepsRunning) {
  CSpriteButtonCtrl* c = Make();
  c->Continuous = true;
  Add(c, 4, 100, 100);
  Settle(150, 120);
  Click(150, 120);
  EXPECT_EQ(c->Selection, 4);
  Frame(150, 120);
  EXPECT_EQ(c->Selection, -1);
  EXPECT_FALSE(c->IsClosing());
  EXPECT_NE(c->Button(4), nullptr);
}

TEST_F(ControllerTest, FocusStaysOnFilledSlotsAndMouseMovementCancelsIt) {
  CSpriteButtonCtrl* c = Make();
  // Slot 0 empty: the first down still reaches the first button.
  Add(c, 2, 100, 100);
  Add(c, 5, 100, 200);
  Settle(1, 1);
  auto press = [&](int bit) {
    input.Buttons = 0;
    Frame(1, 1, bit);
  };
  press(INPUT_DOWN);
  EXPECT_EQ(c->Focus(), 2);
  EXPECT_EQ(c->InputMode(), 1);
  EXPECT_EQ(c->Button(2)->StateValue, CButton::kOver);
  press(INPUT_DOWN);
  EXPECT_EQ(c->Focus(), 5);
  for (int i = 0; i < 600; ++i) press(INPUT_DOWN);
  EXPECT_EQ(c->Focus(), 5) << "the last slot plus down stays";
  press(INPUT_UP);
  EXPECT_EQ(c->Focus(), 2);
  press(INPUT_UP);
  EXPECT_EQ(c->Focus(), 2) << "no filled slot above";
  // The focused button is chosen with decide.
  press(INPUT_DECIDE);
  EXPECT_EQ(c->Selection, 2);
}

TEST_F(ControllerTest, MouseMovementCancelsKeyboardFocusAndAKeyRestoresIt) {
  CSpriteButtonCtrl* c = Make();
  Add(c, 0, 100, 100);
  Settle(1, 1);
  input.Buttons = 0;
  Frame(1, 1, INPUT_DOWN);
  ASSERT_EQ(c->Focus(), 0);
  Frame(2, 1);
  EXPECT_EQ(c->Focus(), -1);
  EXPECT_EQ(c->InputMode(), 0);
  EXPECT_EQ(c->Button(0)->StateValue, CButton::kNormal);
  Frame(2, 1, INPUT_DOWN);
  EXPECT_EQ(c->InputMode(), 1);
  EXPECT_EQ(c->Focus(), 0);
}

// A long list (the save cards of the settings screen): the keys walk past
// the screen's edge and the content scrolls so that the focused button is
// on the screen; back up, it scrolls back. Buttons that cannot be chosen
// are passed.
TEST_F(ControllerTest, TheKeysScrollTheFocusedButtonOntoTheScreen) {
  CSpriteButtonCtrl* c = Make();
  c->ScrollEnabled = true;
  for (int i = 0; i < 10; ++i) Add(c, i, 100, 100 * i);  // down to 940: past 480
  c->Button(3)->Selectable = false;
  Settle();
  const auto press = [&](int bit) {
    input.Buttons = 0;
    Frame(1, 1, bit);
  };
  for (int i = 0; i < 3; ++i) press(INPUT_DOWN);
  EXPECT_EQ(c->Focus(), 2);
  press(INPUT_DOWN);
  EXPECT_EQ(c->Focus(), 4) << "the button that cannot be chosen is passed";
  for (int i = 0; i < 5; ++i) press(INPUT_DOWN);
  ASSERT_EQ(c->Focus(), 9);
  CButton* last = c->Button(9);
  EXPECT_GE(last->GetScreenY(), 0.0f);
  EXPECT_LE(last->GetScreenY() + 40.0f, 480.0f) << "scrolled onto the screen";
  EXPECT_GT(c->ScrollY, 0.0f);
  for (int i = 0; i < 8; ++i) press(INPUT_UP);
  EXPECT_EQ(c->Focus(), 0);
  EXPECT_FLOAT_EQ(c->ScrollY, 0.0f) << "back at the top";
}

TEST_F(ControllerTest, AFocusedSliderFollowsHeldRightAndLeftUpToItsBounds) {
  CSpriteButtonCtrl* c = Make();
  CButton* s = c->AddSlider(0, "", "", 100, 100, ButtonState::Enabled);
  s->SetImageSize(100, 20);
  s->SetValue(95);
  Settle(1, 1);
  input.Buttons = 0;
  Frame(1, 1, INPUT_DOWN);
  ASSERT_EQ(c->Focus(), 0);
  for (int i = 0; i < 3; ++i) Frame(1, 1, INPUT_RIGHT);
  EXPECT_FLOAT_EQ(static_cast<CVolumeButton2*>(s)->RawValue(), 98.0f);
  for (int i = 0; i < 10; ++i) Frame(1, 1, INPUT_RIGHT);
  EXPECT_FLOAT_EQ(static_cast<CVolumeButton2*>(s)->RawValue(), 100.0f);
  Frame(1, 1, INPUT_LEFT);
  EXPECT_FLOAT_EQ(static_cast<CVolumeButton2*>(s)->RawValue(), 99.0f);
}

TEST_F(ControllerTest, HitTestTable) {
  CSpriteButtonCtrl* c = Make();
  c->OriginX = 10;
  c->OriginY = 20;
  c->ScrollY = 50;
  struct Case {
    const char* what;
    int inset;
    bool centred, selectable, fixed;
    int mx, my;
    bool hit;
  };
  // A 100 x 40 button at (100, 100): drawn at (110, 70) with the scroll,
  // at (110, 120) when fixed.
  const Case cases[] = {
      {"inside", 0, false, true, false, 111, 71, true},
      {"on the left edge", 0, false, true, false, 110, 80, false},
      {"on the right edge", 0, false, true, false, 210, 80, false},
      {"inset 8 edge", 8, false, true, false, 118, 90, false},
      {"inset 8 inside", 8, false, true, false, 119, 79, true},
      {"inset 8 right", 8, false, true, false, 202, 90, false},
      {"inset 8 bottom", 8, false, true, false, 150, 102, false},
      {"not selectable", 0, false, false, false, 150, 90, false},
      {"fixed ignores the scroll", 0, false, true, true, 150, 130, true},
      {"fixed, where the scroll would put it", 0, false, true, true, 150, 90, false},
      {"centred left half", 0, true, true, false, 61, 70, true},
      {"centred left edge", 0, true, true, false, 60, 70, false},
      {"centred top half", 0, true, true, false, 110, 51, true},
  };
  for (const Case& k : cases) {
    CButton* b = Add(c, 0, 100, 100);
    b->HitInset = k.inset;
    b->Centred = k.centred;
    b->Selectable = k.selectable;
    b->Fixed = k.fixed;
    EXPECT_EQ(b->HitTest(k.mx, k.my), k.hit) << k.what;
  }
  // A blocked controller's buttons never hit; a disabled one neither.
  CButton* b = Add(c, 0, 100, 100);
  c->Blocked = true;
  EXPECT_FALSE(b->HitTest(150, 90));
  c->Blocked = false;
  b->Disable();
  EXPECT_FALSE(b->HitTest(150, 90));
}

// The background lies under everything at the origin less the scroll; a
// hovered button shows its hover icon at its offset from the drawing point,
// a resting one does not; the slot hit tests answer at the mouse.
TEST_F(ControllerTest, BackgroundHoverIconAndSlotHitTests) {
  WritePicture("back.png", 300, 200, 0x204060, 0xFF0000);
  WritePicture("icon.png", 10, 10, 0x00FF00, 0x00FFFF);
  CSpriteButtonCtrl* c = Make();
  c->SetBackground(20, 30, "back.png");
  EXPECT_FLOAT_EQ(c->OriginX, 20.0f);
  EXPECT_FLOAT_EQ(c->OriginY, 30.0f);
  CButton* b = Add(c, 4, 100, 100);  // at (120, 130) through the origin
  c->SetButtonIcon(4, "icon.png", 5, 6);
  c->SetButtonIcon(9, "icon.png", 0, 0);  // an empty slot: nothing
  ASSERT_NE(b->Icon(), nullptr);
  Settle(400, 400);
  EXPECT_FALSE(c->IsButtonHit(4));
  EXPECT_FALSE(c->IsAnyButtonHit());
  Clear();
  c->Draw();
  b->Draw();
  EXPECT_EQ(Dot(20, 30), 0xFF0000u) << "the background's corner";
  EXPECT_EQ(Dot(21, 31), 0x204060u);
  EXPECT_EQ(Dot(126, 137), 0x204060u) << "no icon while resting";

  Frame(150, 150);
  ASSERT_EQ(b->StateValue, CButton::kOver);
  EXPECT_TRUE(c->IsButtonHit(4));
  EXPECT_TRUE(c->IsAnyButtonHit());
  EXPECT_FALSE(c->IsButtonHit(9));
  EXPECT_FALSE(c->IsButtonHit(-1));
  Clear();
  c->Draw();
  b->Draw();
  EXPECT_EQ(Dot(125, 136), 0x00FFFFu) << "the icon's corner at the drawing point + (5, 6)";
  EXPECT_EQ(Dot(126, 137), 0x00FF00u);
  c->ScrollY = 10;
  Clear();
  c->Draw();
  EXPECT_EQ(Dot(20, 20), 0xFF0000u) << "the background scrolls with the content";
}

// The slot wrappers: a button of three pictures shows its selected one when
// lit at rest, a slider's margin narrows the bar its drag measures, a
// disabled slot neither hits nor draws, and the hit margins reach the
// buttons there already and those added after.
TEST_F(ControllerTest, SlotWrappersReachTheirButtons) {
  WritePicture("plain.png", 100, 40, 0x204060, 0x204060);
  WritePicture("over.png", 100, 40, 0x806020, 0x806020);
  WritePicture("lit.png", 100, 40, 0x20A040, 0x20A040);
  CSpriteButtonCtrl* c = Make();
  CButton* three = c->AddButton3(0, "plain.png", "over.png", "lit.png", 100, 100, ButtonState::Enabled);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(c->AddButton3(CSpriteButtonCtrl::kSlots, "plain.png", "", "", 0, 0, ButtonState::Enabled), nullptr);
  EXPECT_EQ(three->GetImageWidth(), 100);
  three->Toggled = true;
  Settle(400, 400);
  Clear();
  three->Draw();
  EXPECT_EQ(Dot(150, 120), 0x20A040u) << "lit at rest: the selected picture";

  CButton* slider = c->AddSlider(1, "", "", 0, 300, ButtonState::Enabled);
  slider->SetImageSize(200, 20);
  c->SetButtonMargin(1, 50);
  c->SetButtonMargin(7, 50);  // an empty slot: nothing
  EXPECT_EQ(slider->Margin, 50);
  slider->Drag(100, 0);  // 50 dots into the 100 between the margins
  EXPECT_FLOAT_EQ(slider->GetValue(), 50.0f);

  CButton* early = Add(c, 2, 300, 100);
  c->SetHitMargins();
  CButton* late = Add(c, 3, 300, 200);
  for (CButton* b : {early, late}) {
    SCOPED_TRACE(b == early ? "added before" : "added after");
    EXPECT_EQ(b->HitInset, CSpriteButtonCtrl::kHitMargin);
    EXPECT_FALSE(b->HitTest(305, static_cast<int>(b->Y) + 20));
    EXPECT_TRUE(b->HitTest(309, static_cast<int>(b->Y) + 20));
  }

  c->DisableButton(0);
  c->DisableButton(7);
  EXPECT_FALSE(three->Enabled);
  Frame(150, 120);
  EXPECT_NE(c->Hover(), 0) << "a disabled button is never hovered";
  Clear();
  three->Draw();
  EXPECT_EQ(Dot(150, 120), kBlack) << "nor drawn";
}

TEST_F(ControllerTest, SliderTable) {
  CSpriteButtonCtrl* c = Make();
  CButton* h = c->AddSlider(0, "", "", 100, 100, ButtonState::Enabled);
  h->SetImageSize(200, 20);
  CButton* v = c->AddVSlider(1, "", "", "", 100, 100, ButtonState::Enabled);
  v->SetImageSize(20, 200);
  struct Case {
    float set, max, shown;
  };
  const Case cases[] = {{1, 100, 0},    {2, 100, 2},     {50, 100, 50}, {97, 100, 97},
                        {98, 100, 100}, {150, 100, 100}, {-5, 100, 0},  {50, 0, 0}};
  for (const Case& k : cases) {
    for (CButton* s : {h, v}) {
      s->SetMax(k.max);
      s->SetValue(k.set);
      EXPECT_FALSE(std::isnan(s->GetValue()));
      EXPECT_FLOAT_EQ(s->GetValue(), k.shown) << k.set << " of " << k.max;
    }
  }
  // Drags: the bar's middle is half; a margin that eats the bar changes nothing.
  h->SetMax(100);
  h->Drag(200, 0);
  EXPECT_FLOAT_EQ(static_cast<CVolumeButton2*>(h)->RawValue(), 50.0f);
  EXPECT_EQ(static_cast<CVolumeButton2*>(h)->Label(), "50%");
  v->SetMax(100);
  v->Drag(0, 150);
  EXPECT_FLOAT_EQ(static_cast<CVVolumeButton*>(v)->RawValue(), 75.0f);
  h->Margin = 100;
  h->Drag(250, 0);
  EXPECT_FLOAT_EQ(static_cast<CVolumeButton2*>(h)->RawValue(), 50.0f);
  v->Margin = 120;
  v->Drag(0, 100);
  EXPECT_FLOAT_EQ(static_cast<CVVolumeButton*>(v)->RawValue(), 75.0f);
}

TEST_F(ControllerTest, ScrollStaysInItsRangeAndTheBarNeverDividesByZero) {
  WritePicture("track.png", 16, 40, 0x808080, 0x808080);
  WritePicture("knob.png", 16, 8, 0xFFFFFF, 0xFFFFFF);
  CSpriteButtonCtrl* c = Make();
  c->ScrollEnabled = true;
  // Content shorter than the screen: the scroll stays at 0.
  c->ContentExtent = 200;
  Settle(600, 470);
  Frame(600, 470, 0, -3.0f);
  Frame(600, 470);
  EXPECT_FLOAT_EQ(c->ScrollY, 0.0f);
  // Extent + 120 exactly the screen height: no scroll room.
  c->ContentExtent = 360;
  EXPECT_FLOAT_EQ(c->ScrollLimit(), 0.0f);
  // A track no longer than its two caps.
  c->SetScrollbar(0, 0, 0, 20, "track.png", "knob.png", "");
  EXPECT_EQ(c->KnobOffset(), 20);
  EXPECT_EQ(c->ScrollUnderMouse(5, 21), 0) << "on the bar, and no span to divide by";
  c->ContentExtent = 2000;
  for (int my = -5; my < 60; ++my) {
    const int p = c->ScrollUnderMouse(5, my);
    EXPECT_GE(p, -1);
    EXPECT_LE(p, 2000);
  }
  // The wheel scrolls, and the scroll is kept at its limit.
  for (int i = 0; i < 200; ++i) Frame(600, 470, 0, -5.0f);
  EXPECT_FLOAT_EQ(c->ScrollY, c->ScrollLimit());
  c->Draw();
}

TEST_F(ControllerTest, AlphaStaysBetweenZeroAndOne) {
  CSpriteButtonCtrl* c = Make();
  CButton* b = Add(c, 0, 100, 100);
  for (int i = 0; i < 60; ++i) {
    Frame(150, 120);
    ASSERT_LE(b->Alpha, 1.0f);
    ASSERT_LE(c->AlphaValue(), 1.0f);
  }
  Click(150, 120);
  ASSERT_EQ(b->StateValue, CButton::kChosen);
  for (int i = 0; i < 49; ++i) {
    Frame(150, 120);
    ASSERT_GE(b->Alpha, 0.0f);
    ASSERT_GE(c->AlphaValue(), 0.0f);
  }
}

// A pick sounds as a pick: however the list goes after it (by itself, or
// closed by its owner, as a settings or save page closes after a pick on
// it), by the mouse or by the keys, no cancel follows the click. (A list
// closed without a pick sounds the cancel: the case below.)
TEST_F(ControllerTest, APickedEntryIsNeverFollowedByTheCancelSound) {
  struct Case {
    const char* name;
    bool continuous;  // the list stays after a pick, until its owner closes it
    bool byKey;
  };
  for (const Case& k : {Case{"a list that closes on the pick", false, false},
                        Case{"a list its owner closes after the pick", true, false},
                        Case{"a list that closes on a key's pick", false, true},
                        Case{"a list its owner closes after a key's pick", true, true}}) {
    g_sounds.clear();
    CSpriteButtonCtrl* c = Make();
    c->ClickSound = "click.ogg";
    c->CancelSound = "cancel.ogg";
    c->Continuous = k.continuous;
    Add(c, 0, 100, 100);
    Add(c, 1, 300, 100);
    Settle();
    if (k.byKey) {
      Frame(1, 1, INPUT_DOWN);
      Frame(1, 1);
      Frame(1, 1, INPUT_DECIDE);
    } else {
      Click(150, 120);
    }
    ASSERT_TRUE(c->Decided) << k.name;
    if (k.continuous) c->Close();
    for (int i = 0; i < CSpriteButtonCtrl::kCloseCountdown + 1 && link; ++i) Frame(1, 1);
    EXPECT_EQ(link, nullptr) << k.name << ": the list went";
    EXPECT_EQ(g_sounds, std::vector<std::string>{"click.ogg"}) << k.name;
  }
}

TEST_F(ControllerTest, CloseFadesEveryButtonOutAndClearDeletesThemAtOnce) {
  CSpriteButtonCtrl* c = Make();
  c->CancelSound = "cancel.ogg";
  Add(c, 0, 100, 100);
  Add(c, 1, 300, 100);
  Settle();
  c->Close();
  EXPECT_EQ(g_sounds, std::vector<std::string>{"cancel.ogg"});
  EXPECT_TRUE(c->Decided);
  EXPECT_EQ(c->Button(0), nullptr);
  EXPECT_EQ(CountTasks(), 3);
  for (int i = 0; i < 30; ++i) Frame(1, 1);
  EXPECT_EQ(CountTasks(), 1);
  CSpriteButtonCtrl* d = new CSpriteButtonCtrl();
  d->SetInput(&input);
  d->AddButton(0, "", "", 0, 0, ButtonState::Enabled);
  d->Clear();
  EXPECT_EQ(d->Button(0), nullptr);
  EXPECT_EQ(CountTasks(), 2);
  // Deleting a controller whose released buttons still fade takes them along.
  CSpriteButtonCtrl* e = new CSpriteButtonCtrl();
  e->SetInput(&input);
  e->AddButton(0, "", "", 0, 0, ButtonState::Enabled);
  e->Close();
  delete e;
  Frame(1, 1);
  for (int i = 0; i < 60; ++i) Frame(1, 1);
  EXPECT_EQ(CountTasks(), 0);
}

// ---------------------------------------------------------------------------
// The thumbnail picker

TEST_F(ControllerTest, PickerPagesWrapAndLockedEntriesAreNotReported) {
  WritePicture("thumb.png", 100, 80, 0x4080C0, 0x4080C0);
  auto* p = new CThumbnailSelect();
  p->SetInput(&input);
  p->Columns = 3;
  p->Rows = 3;
  for (int i = 0; i < 10; ++i) p->AddItem({.Picture = "thumb.png", .Title = "title", .Unlocked = i != 1});
  EXPECT_EQ(p->LastPage(), 1);
  p->SetNextButton("", 500, 400);
  p->SetPrevButton("", 100, 400);
  CSpriteButtonCtrl* c = p->Controller();
  c->SetSoundPlayer(RecordSound);
  p->BuildPage();
  for (int i = 0; i < 9; ++i) ASSERT_NE(c->Button(i), nullptr) << i;
  EXPECT_EQ(c->Button(9), nullptr);
  EXPECT_EQ(c->Button(0)->GetImageWidth(), 100);
  Settle(1, 1);
  // Entry 1 is locked: hovering and clicking it reports nothing.
  const int x1 = p->OriginX + p->StepX + 10, y1 = p->OriginY + 10;
  Frame(x1, y1);
  Click(x1, y1);
  EXPECT_EQ(c->Selection, -1);
  EXPECT_FALSE(c->Button(1)->Selectable);
  // Entry 0 is reported.
  Frame(p->OriginX + 10, p->OriginY + 10);
  Click(p->OriginX + 10, p->OriginY + 10);
  EXPECT_EQ(p->SelectedEntry(), 0);
  p->ClearSelection();
  EXPECT_EQ(p->SelectedEntry(), -1);
  // Up on page 0 wraps to the last page; only the first cell is filled
  // there, and it is entry 9.
  Frame(1, 1, INPUT_UP);
  EXPECT_EQ(p->Page(), 1);
  EXPECT_NE(c->Button(0), nullptr);
  EXPECT_EQ(c->Button(1), nullptr);
  Frame(1, 1);
  Frame(p->OriginX + 10, p->OriginY + 10);
  Click(p->OriginX + 10, p->OriginY + 10);
  EXPECT_EQ(p->SelectedEntry(), 9);
  p->ClearSelection();
  EXPECT_FALSE(c->Button(CThumbnailSelect::kNextSlot)->Selectable);
  EXPECT_TRUE(c->Button(CThumbnailSelect::kPrevSlot)->Selectable);
  // Down on the last page wraps to page 0.
  Frame(1, 1, INPUT_DOWN);
  EXPECT_EQ(p->Page(), 0);
}

// A gallery holds up to 256 entries: entries 100 and 101 are pictures like
// the others (the page buttons keep their own slots), and no entry lands on
// a page that is not its own.
TEST_F(ControllerTest, PickerEntriesPastTheHundredthAreCellsOfTheirOwnPage) {
  WritePicture("thumb.png", 20, 20, 0x4080C0, 0x4080C0);
  auto* p = new CThumbnailSelect();
  p->SetInput(&input);
  p->Columns = 10;
  p->Rows = 10;
  p->StepX = 30;
  p->StepY = 30;
  p->OriginX = 0;
  p->OriginY = 0;
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(p->AddItem({.Picture = "thumb.png", .Unlocked = true})) << i;
  EXPECT_EQ(p->LastPage(), 2);
  p->SetNextButton("", 600, 400);
  p->SetPrevButton("", 560, 400);
  CSpriteButtonCtrl* c = p->Controller();
  c->SetSoundPlayer(RecordSound);
  p->SetPage(1);
  p->BuildPage();
  EXPECT_EQ(p->Page(), 1);
  for (int i = 0; i < 100; ++i) ASSERT_NE(c->Button(i), nullptr) << i;
  Settle(1, 1);
  // The first cell of page 1 is entry 100, the second entry 101: choosing
  // them reports the entries and leaves the page where it is.
  for (int cell : {0, 1}) {
    const int x = cell * 30 + 5;
    Frame(x, 5);
    Click(x, 5);
    EXPECT_EQ(p->SelectedEntry(), 100 + cell);
    Frame(1, 1);
    EXPECT_EQ(p->Page(), 1);
    p->ClearSelection();
  }
  // The last page holds entries 200..255 only.
  Frame(1, 1, INPUT_DOWN);
  EXPECT_EQ(p->Page(), 2);
  EXPECT_NE(c->Button(55), nullptr);
  EXPECT_EQ(c->Button(56), nullptr);
  // A page never takes more cells than there are slots below the page buttons.
  auto* wide = new CThumbnailSelect();
  wide->Columns = 20;
  wide->Rows = 20;
  for (int i = 0; i < 150; ++i) wide->AddItem({.Picture = "thumb.png", .Unlocked = true});
  wide->SetNextButton("", 600, 400);
  wide->BuildPage();
  EXPECT_NE(wide->Controller()->Button(CThumbnailSelect::kNextSlot), nullptr);
  EXPECT_NE(wide->Controller()->Button(99), nullptr);
  EXPECT_EQ(wide->LastPage(), 1);
  // Entries past the table's room are refused.
  for (int i = 256; i < CThumbnailSelect::kMaxEntries; ++i) p->AddItem({.Picture = "thumb.png", .Unlocked = true});
  EXPECT_FALSE(p->AddItem({.Picture = "thumb.png", .Unlocked = true}));
}

TEST_F(ControllerTest, PickerAndItsControllerAreDeletedOnceWhoeverGoesFirst) {
  {
    auto* p = new CThumbnailSelect();
    ASSERT_NE(p->Controller(), nullptr);
    delete p->Controller();  // a closer that deletes the controller itself
    EXPECT_EQ(p->Controller(), nullptr);
    delete p;  // does not delete it again
  }
  {
    auto* p = new CThumbnailSelect();
    p->SetInput(&input);
    p->Close();
    EXPECT_EQ(p->Controller(), nullptr);
    for (int i = 0; i < 60; ++i) Frame(1, 1);
    EXPECT_EQ(CountTasks(), 0) << "the picker and its fading controller both went";
  }
  auto* p = new CThumbnailSelect();
  delete p;
  EXPECT_EQ(CountTasks(), 0);
  FreeDeferredTasks();
  FreeDeferredTasks();
}

// ---------------------------------------------------------------------------
// The plain button

TEST(PlainButtonTest, StyleZeroGlowReads229WhileHoveredThenFallsOnceTheMouseLeaves) {
  CPlainButton b;
  b.SetLayout(100, 100, 0, "", "", "b");
  b.SetSize(80, 30);
  b.SetSoundPlayer(RecordSound);
  CInput in;
  in.MouseX = 120;
  in.MouseY = 110;
  for (int i = 0; i < 3; ++i) {
    b.Update(0, 0, &in);
    EXPECT_EQ(b.Glow, 229);
  }
  in.MouseX = 10;
  std::vector<int> glow;
  for (int i = 0; i < 4; ++i) {
    b.Update(0, 0, &in);
    glow.push_back(b.Glow);
  }
  EXPECT_EQ(glow, (std::vector<int>{205, 183, 164, 147}));
  EXPECT_LE(b.GlowAlpha(), 1.0f);
}

TEST(PlainButtonTest, DelayPressEdgesAndTheLockedWidening) {
  g_sounds.clear();
  CPlainButton b;
  b.SetLayout(100, 100, 1, "over.ogg", "click.ogg", "b");
  b.SetSize(80, 30);
  b.SetSoundPlayer(RecordSound);
  CInput in;
  in.MouseX = 120;
  in.MouseY = 110;
  in.Buttons = INPUT_DECIDE;
  b.Delay = 30;
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(b.Update(0, 0, &in)) << i;
  EXPECT_TRUE(b.Update(0, 0, &in)) << "a press edge inside reports in the same update";
  EXPECT_EQ(g_sounds, (std::vector<std::string>{"over.ogg", "click.ogg"}));
  // A press that starts outside and is held into the button reports nothing.
  in.MouseX = 10;
  in.PrevButtons = 0;
  EXPECT_FALSE(b.Update(0, 0, &in));
  in.PrevButtons = INPUT_DECIDE;
  in.MouseX = 120;
  EXPECT_FALSE(b.Update(0, 0, &in));
  // Locked in style 1: glows (alpha kept at most 1) and is never hovered.
  b.Locked = true;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(b.Update(0, 0, &in));
  EXPECT_GT(b.Glow, 0);
  EXPECT_LE(b.GlowAlpha(), 1.0f);
  EXPECT_FALSE(b.Hovered);
}

// Style 1's width: a lock widens it by half each update up to 125 %; any
// other update divides it by 1.5, cut to whole percent each time, with no
// floor (the style draws no width).
TEST(PlainButtonTest, StyleOneWidthWidensWhileLockedAndFallsByAThirdOtherwise) {
  CPlainButton b;
  b.SetLayout(100, 100, 1, "", "", "b");
  b.SetSize(80, 30);
  CInput in;
  b.Locked = true;
  std::vector<int> widths;
  for (int i = 0; i < 3; ++i) {
    b.Update(0, 0, &in);
    widths.push_back(b.ScaleX);
  }
  EXPECT_EQ(widths, (std::vector<int>{125, 125, 125}));
  b.Locked = false;
  widths.clear();
  for (int i = 0; i < 12; ++i) {
    b.Update(0, 0, &in);
    widths.push_back(b.ScaleX);
  }
  EXPECT_EQ(widths, (std::vector<int>{83, 55, 36, 24, 16, 10, 6, 4, 2, 1, 0, 0}));
}

}  // namespace
