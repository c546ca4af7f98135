// The message window's buttons: each click reaches its system action, the
// quick save and quick load ask first and act only on "yes" (read by role,
// whichever pictures are missing), a question that nothing could answer is
// never asked, the system-menu dialog hands over to its confirmations, and
// a click is used up by the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adv/choice_panel.h"
#include "adv/message_window.h"
#include "adv/yes_no_dialog.h"
#include "engine/draw_key.h"
#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/main.h"
#include "engine/task.h"
#include "script/adv_script.h"
#include "script/message_settings.h"
#include "script/system_actions.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/null_presentation_factory.h"

namespace {

class RecordingActions final : public AdvSystemActions {
 public:
  bool IsSkipHeld() override { return skipHeld; }
  bool IsSkipping() override { return skipMode; }
  void SetSkipMode(bool on) override { skipMode = on; }
  bool AutoMode() override { return autoMode; }
  void ToggleAutoMode() override { autoMode = !autoMode; }
  bool InSceneReplay() override { return replay; }
  void CaptureThumbnail() override { log.push_back("capture"); }
  void DropThumbnail() override { log.push_back("drop"); }
  bool QuickSave() override {
    log.push_back("save");
    return saveWorks;
  }
  bool QuickLoad() override {
    log.push_back("load");
    return loadWorks;
  }
  void ReturnToTitle() override { log.push_back("title"); }
  void Quit() override { log.push_back("quit"); }
  void OpenBacklog() override { log.push_back("backlog"); }
  bool OpenSystemScreen(SystemScreen screen) override {
    log.push_back(screen == SystemScreen::Save   ? "save screen"
                  : screen == SystemScreen::Load ? "load screen"
                                                 : "config");
    if (window) windowAtScreen = window->State();
    return screensOpen;
  }

  bool InterpreterActive() override { return active; }
  void ShowCharacterMeter(bool shown) override { meter.push_back(shown); }
  bool HideWindowUntilClick() override {
    log.push_back("hide until click");
    return hideTaken;
  }

  bool skipHeld = false, skipMode = false, autoMode = false, replay = false, loadWorks = true, saveWorks = true,
       screensOpen = false;
  bool active = true;
  bool hideTaken = false;  // the interpreter has a hidden-window state
  std::vector<std::string> log;
  std::vector<bool> meter;  // the character meter shown (true) or hidden
  // The window's state when a screen was asked for.
  const CAdvText* window = nullptr;
  int windowAtScreen = -1;
};

// The sound files the window played, in order.
std::vector<std::string> g_windowSoundsPlayed;
void RecordWindowSound(const std::string& file) { g_windowSoundsPlayed.push_back(file); }

using Log = std::vector<std::string>;

class WindowButtonsTest : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetMessageSettingsOverride(&settings);
    TheDialogState = AdvDialogState{};
    for (const char* name : {"b.png", "yes.png", "no.png", "close.png"}) WritePicture(name, 40, 20, 0x808080, 0x808080);
    window = new CAdvText("");
    window->SetInput(&in);
    window->SetSystemActions(&actions);
    window->SetSkipButton(0, 10, "b.png", "", "");
    window->SetAutoModeButton(50, 10, "b.png", "", "");
    for (int id : {CAdvText::kQuickSaveButton, CAdvText::kQuickLoadButton, CAdvText::kSystemMenuButton,
                   CAdvText::kBacklogButton})
      window->SetButton(id, 50 * id, 10, "b.png", "");
    for (int code : {static_cast<int>(CAdvText::kQuickSaveButton), static_cast<int>(CAdvText::kQuickLoadButton),
                     CAdvText::kPendingExit, CAdvText::kPendingTitle})
      window->SetDialog(code, Confirmation("yes.png", "no.png", "close.png"));
    DialogLayout menu;
    for (int role = 0; role < 6; ++role) menu.Buttons.push_back({role, "b.png", "", 50 * role, 0});
    window->SetDialog(CAdvText::kSystemMenuButton, menu);
    window->Open();
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
    ASSERT_EQ(window->State(), CAdvText::kOpen);
  }
  void TearDown() override {
    ShutdownTaskSystem();
    TheDialogState = AdvDialogState{};
    SetMessageSettingsOverride(nullptr);
    MediaTest::TearDown();
  }

  static DialogLayout Confirmation(const std::string& yes, const std::string& no, const std::string& close) {
    DialogLayout d;
    d.X = 300;
    d.Y = 200;
    d.Buttons = {
        {CAdvGraphicDialog::kYes, yes, "", 0, 0}, {CAdvGraphicDialog::kNo, no, "", 60, 0}, {2, close, "", 120, 0}};
    return d;
  }

  // A click on the middle of the window's button `id` (its pictures are
  // 40 x 20 dots).
  void ClickButton(int id) {
    CChoiceButtonGroup* g = window->Buttons();
    in.MouseX = static_cast<int>(g->OriginX()) + g->ButtonX(id) + 20;
    in.MouseY = static_cast<int>(g->OriginY()) + g->ButtonY(id) + 10;
    in.Buttons = INPUT_DECIDE;
    in.PrevButtons = 0;
    window->Update();
  }

  // Lets the asked dialog slide in and clicks the button of `role`: the
  // dialog starts sliding out.
  void Click(int role) {
    CAdvGraphicDialog* d = window->CurrentDialog();
    ASSERT_NE(d, nullptr) << "a dialog is up";
    CChoiceButtonGroup* g = d->Buttons();
    g->SetInput(&dialogInput);
    for (int i = 0; i < CAdvGraphicDialog::kSlideFrames; ++i) {
      d->Update();
      g->Update();
      window->Update();
    }
    dialogInput.MouseX = static_cast<int>(g->OriginX()) + g->ButtonX(role) + 2;
    dialogInput.MouseY = static_cast<int>(g->OriginY()) + g->ButtonY(role) + 2;
    dialogInput.Buttons = INPUT_DECIDE;
    g->Update();
    d->Update();
    ASSERT_FALSE(TheDialogState.DialogOpen) << "the click answered it";
  }

  // Clicks the button of `role`, lets the dialog slide out, and gives the
  // window the update that serves the answer.
  void Answer(int role) {
    CAdvGraphicDialog* d = window->CurrentDialog();
    ASSERT_NE(d, nullptr) << "a dialog is up";
    ASSERT_NO_FATAL_FAILURE(Click(role));
    const int pending = window->PendingAction();
    for (int i = 0; i < CAdvGraphicDialog::kSlideFrames; ++i) {
      d->Update();
      if (i + 1 == CAdvGraphicDialog::kSlideFrames) break;
      window->Update();
      ASSERT_EQ(window->PendingAction(), pending) << "nothing is served while the dialog slides out";
    }
    ASSERT_FALSE(TheDialogState.Modal);
    dialogInput = CInput();
    window->Update();
  }

  MessageSettings settings;
  CInput in, dialogInput;
  RecordingActions actions;
  CAdvText* window = nullptr;
};

// The skip and auto icons blink over their buttons while the mode is on; the
// blink is a change of the frame only while an icon is up (a waiting line
// with the modes off keeps its frame).
TEST_F(WindowButtonsTest, TheIconBlinkChangesTheFrameOnlyWhileAnIconShows) {
  WritePicture("on.png", 40, 20, 0xF0F080, 0xF0F080);
  const struct {
    const char* what;
    const char* icon;
    bool skipping, autoMode;
    int changes;  // in 120 frames: the icon goes off and on twice
  } cases[] = {
      {"no mode on", "on.png", false, false, 0},
      {"skipping without an icon", "", true, false, 0},
      {"skipping", "on.png", true, false, 4},
      {"auto mode", "on.png", false, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->SetSkipButton(0, 10, "b.png", "", c.icon);
    window->SetAutoModeButton(50, 10, "b.png", "", c.icon);
    actions.skipMode = c.skipping;
    actions.autoMode = c.autoMode;
    // As the frame loop goes: the update, the description, the draw.
    DrawKey last, next;
    window->Draw();
    ASSERT_TRUE(window->DescribeDraw(last));
    int changes = 0;
    for (int i = 0; i < 120; ++i) {
      window->Update();
      next.Clear();
      ASSERT_TRUE(window->DescribeDraw(next));
      window->Draw();
      changes += !(next == last);
      last.swap(next);
    }
    EXPECT_EQ(changes, c.changes);
  }
}

TEST_F(WindowButtonsTest, QuickSaveWritesOnceOnYesAndNothingOnNoOrClose) {
  const struct {
    int role;
    Log expected;
  } cases[] = {{CAdvGraphicDialog::kYes, {"drop", "save"}}, {CAdvGraphicDialog::kNo, {}}, {2, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    actions.log.clear();
    ClickButton(CAdvText::kQuickSaveButton);
    EXPECT_EQ(window->PendingAction(), CAdvText::kQuickSaveButton);
    EXPECT_EQ(window->State(), CAdvText::kClosing) << "the window makes way for the question";
    Answer(c.role);
    EXPECT_EQ(actions.log, c.expected);
    EXPECT_EQ(window->PendingAction(), 0);
    EXPECT_EQ(window->State(), CAdvText::kOpening) << "and comes back";
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  }
}

// The run ends (a signal, the close button) while the question slides out:
// a "yes" is saved then, once, and a failed save is said; an unanswered
// question or another answer saves nothing.
struct EndWhileTheQuestionGoes {
  const char* name;
  int role;  // -1: not answered
  bool saveWorks;
  bool finished;
  Log expected;
};

class RunEndTest : public WindowButtonsTest, public ::testing::WithParamInterface<EndWhileTheQuestionGoes> {};

TEST_P(RunEndTest, TheConfirmedQuickSaveIsMadeOnTheWayOut) {
  const EndWhileTheQuestionGoes& c = GetParam();
  actions.saveWorks = c.saveWorks;
  ClickButton(CAdvText::kQuickSaveButton);
  if (c.role >= 0) {
    ASSERT_NO_FATAL_FAILURE(Click(c.role));
  }
  EXPECT_TRUE(TheDialogState.Modal) << "the question is still going";
  EXPECT_EQ(window->FinishConfirmedSave(), c.finished);
  EXPECT_EQ(actions.log, c.expected);
  EXPECT_TRUE(window->FinishConfirmedSave()) << "a second end has nothing to save";
  EXPECT_EQ(actions.log, c.expected) << "saved once";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RunEndTest,
    ::testing::Values(EndWhileTheQuestionGoes{"Yes", CAdvGraphicDialog::kYes, true, true, {"drop", "save"}},
                      EndWhileTheQuestionGoes{
                          "YesButTheSaveFails", CAdvGraphicDialog::kYes, false, false, {"drop", "save"}},
                      EndWhileTheQuestionGoes{"No", CAdvGraphicDialog::kNo, true, true, {}},
                      EndWhileTheQuestionGoes{"Close", 2, true, true, {}},
                      EndWhileTheQuestionGoes{"NotAnswered", -1, true, true, {}}),
    [](const ::testing::TestParamInfo<EndWhileTheQuestionGoes>& info) { return std::string(info.param.name); });

TEST_F(WindowButtonsTest, TheQuestionSlidesInFromTwoThirdsOfTheScreenLeft) {
  SetGameScreenSize(1280, 720);
  ClickButton(CAdvText::kQuickSaveButton);
  CAdvGraphicDialog* d = window->CurrentDialog();
  ASSERT_NE(d, nullptr);
  d->Update();
  EXPECT_NEAR(300.0f - d->Buttons()->OriginX(), 798.28f, 0.01f);
}

TEST_F(WindowButtonsTest, AnswersAreReadByRoleWhicheverPicturesAreMissing) {
  // Without a "yes" picture, "no" is still no: the quick load is not made.
  window->SetDialog(CAdvText::kQuickLoadButton, Confirmation("", "no.png", "close.png"));
  ClickButton(CAdvText::kQuickLoadButton);
  Answer(CAdvGraphicDialog::kNo);
  EXPECT_EQ(actions.log, Log{});
  EXPECT_EQ(window->State(), CAdvText::kOpening);
}

TEST_F(WindowButtonsTest, AQuestionNothingCouldAnswerIsNeverAsked) {
  const struct {
    const char* name;
    DialogLayout layout;
  } cases[] = {{"no layout", DialogLayout{}},
               {"no pictures named", Confirmation("", "", "")},
               {"pictures that do not load", Confirmation("gone.png", "gone.png", "")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->SetDialog(CAdvText::kQuickSaveButton, c.layout);
    ClickButton(CAdvText::kQuickSaveButton);
    EXPECT_FALSE(TheDialogState.Modal) << "the game is not held";
    EXPECT_FALSE(TheDialogState.DialogOpen);
    EXPECT_EQ(window->State(), CAdvText::kOpen) << "the window stays";
    EXPECT_EQ(window->PendingAction(), 0);
    EXPECT_EQ(actions.log, Log{});
  }
}

TEST_F(WindowButtonsTest, QuickLoadOnYesAndTheWindowComesBackWhenItFails) {
  for (bool works : {true, false}) {
    SCOPED_TRACE(works);
    actions.log.clear();
    actions.loadWorks = works;
    ClickButton(CAdvText::kQuickLoadButton);
    Answer(CAdvGraphicDialog::kYes);
    EXPECT_EQ(actions.log, Log{"load"});
    // A load leaves the window to the restored script; a failed one brings
    // it back.
    EXPECT_EQ(window->State() == CAdvText::kOpening, !works);
    window->Restore();
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  }
}

TEST_F(WindowButtonsTest, TheSystemMenuHandsOverToItsConfirmations) {
  const struct {
    int menuRole;
    int answer;
    Log expected;
  } cases[] = {
      {CAdvText::kMenuExit, CAdvGraphicDialog::kYes, {"capture", "quit"}},
      {CAdvText::kMenuExit, CAdvGraphicDialog::kNo, {"capture"}},
      {CAdvText::kMenuTitle, CAdvGraphicDialog::kYes, {"capture", "title"}},
      {CAdvText::kMenuTitle, 2, {"capture"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.menuRole) + " " + std::to_string(c.answer));
    actions.log.clear();
    ClickButton(CAdvText::kSystemMenuButton);
    Answer(c.menuRole);
    EXPECT_EQ(window->PendingAction(),
              c.menuRole == CAdvText::kMenuExit ? CAdvText::kPendingExit : CAdvText::kPendingTitle);
    Answer(c.answer);
    EXPECT_EQ(actions.log, c.expected);
    EXPECT_EQ(window->PendingAction(), 0);
    window->Restore();
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  }
}

TEST_F(WindowButtonsTest, ScreensThatCannotOpenGiveTheWindowBack) {
  const struct {
    int role;
    const char* screen;
  } cases[] = {{CAdvText::kMenuSave, "save screen"},
               {CAdvText::kMenuLoad, "load screen"},
               {CAdvText::kMenuConfig, "config"},
               {CAdvText::kMenuClose, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    actions.log.clear();
    ClickButton(CAdvText::kSystemMenuButton);
    Answer(c.role);
    Log expected{"capture"};
    if (c.screen) expected.push_back(c.screen);
    EXPECT_EQ(actions.log, expected);
    EXPECT_EQ(window->State(), CAdvText::kOpening);
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  }
}

// A screen opened from the system menu remembers whether the window was
// open, to bring it back when it closes: it must find the window that made
// way for the menu shown again, or it would leave the line hidden.
TEST_F(WindowButtonsTest, AScreenFromTheSystemMenuFindsTheWindowOpen) {
  actions.screensOpen = true;
  actions.window = window;
  for (const int role : {CAdvText::kMenuSave, CAdvText::kMenuLoad, CAdvText::kMenuConfig}) {
    SCOPED_TRACE(role);
    actions.windowAtScreen = -1;
    ClickButton(CAdvText::kSystemMenuButton);
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
    ASSERT_EQ(window->State(), CAdvText::kHidden) << "the window made way for the menu";
    Answer(role);
    EXPECT_TRUE(actions.windowAtScreen == CAdvText::kOpening || actions.windowAtScreen == CAdvText::kOpen)
        << actions.windowAtScreen;
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
    ASSERT_EQ(window->State(), CAdvText::kOpen);
  }
}

TEST_F(WindowButtonsTest, DuringASceneReplayNoQuickSaveAndSaveAndLoadAreDisabledButKeepTheirRoles) {
  actions.replay = true;
  ClickButton(CAdvText::kQuickSaveButton);
  EXPECT_FALSE(TheDialogState.Modal);
  EXPECT_EQ(window->PendingAction(), -1);
  window->Update();
  EXPECT_EQ(window->PendingAction(), 0);

  ClickButton(CAdvText::kSystemMenuButton);
  CAdvGraphicDialog* d = window->CurrentDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->EnabledButtons(), 4);
  Answer(CAdvText::kMenuConfig);
  EXPECT_EQ(actions.log, (Log{"capture", "config"}));
}

TEST_F(WindowButtonsTest, AClickIsUsedUpByTheWindow) {
  ClickButton(CAdvText::kBacklogButton);
  EXPECT_EQ(actions.log, Log{"backlog"});
  EXPECT_FALSE(in.IsDecidePressed()) << "the script does not see the click";

  // Skip on (not held), auto flips.
  ClickButton(CAdvText::kSkipButton);
  EXPECT_TRUE(actions.skipMode);
  actions.skipHeld = true;
  ClickButton(CAdvText::kSkipButton);
  EXPECT_FALSE(actions.skipMode);
  ClickButton(CAdvText::kAutoButton);
  EXPECT_TRUE(actions.autoMode);

  // A click beside the buttons is the script's.
  in.MouseX = 600;
  in.MouseY = 400;
  in.Buttons = INPUT_DECIDE;
  in.PrevButtons = 0;
  window->Update();
  EXPECT_TRUE(in.IsDecidePressed());
}

TEST_F(WindowButtonsTest, ARightClickHidesTheWindowUntilTheNextClick) {
  in.Buttons = INPUT_CANCEL;
  in.PrevButtons = 0;
  window->Update();
  EXPECT_TRUE(window->HiddenByCancel());
  for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  EXPECT_EQ(window->State(), CAdvText::kHidden);
  ClickButton(CAdvText::kBacklogButton);
  EXPECT_FALSE(window->HiddenByCancel());
  EXPECT_EQ(actions.log, Log{"hide until click"}) << "the click that brings the window back does nothing else";
  EXPECT_EQ(window->State(), CAdvText::kOpening);
}

// With the interpreter's hidden-window state the right click is its: the
// window plays no sound of its own (the state plays the system cancel
// sound), keeps no hidden mark and the press is used up.
TEST_F(WindowButtonsTest, ARightClickGoesToTheInterpretersHiddenWindowState) {
  actions.hideTaken = true;
  window->SetSoundPlayer(RecordWindowSound);
  window->SetButtonSounds("click.ogg", "over.ogg", "cancel.ogg");
  g_windowSoundsPlayed.clear();
  in.Buttons = INPUT_CANCEL;
  in.PrevButtons = 0;
  window->Update();
  EXPECT_EQ(actions.log, Log{"hide until click"});
  EXPECT_FALSE(window->HiddenByCancel());
  EXPECT_EQ(g_windowSoundsPlayed, std::vector<std::string>{});
  EXPECT_EQ(in.Buttons, 0) << "the press is used up";
}

// Escape and the pad's Start open the system menu as its button does (and
// are used up by it); the other cancels (right click, X, the pad's B) hide
// the window.
struct CancelPress {
  const char* name;
  int key;      // a key going down (0 none)
  int buttons;  // the logical buttons going down with it
  bool menu;
};

class WindowCancelTest : public WindowButtonsTest, public ::testing::WithParamInterface<CancelPress> {};

TEST_P(WindowCancelTest, EscapeAndPadStartOpenTheSystemMenuOtherCancelsHideTheWindow) {
  const CancelPress& c = GetParam();
  if (c.key) in.Keys[c.key] = 1;
  in.Buttons = c.buttons;
  in.PrevButtons = 0;
  window->Update();
  EXPECT_EQ(window->CurrentDialog() != nullptr, c.menu);
  EXPECT_EQ(window->HiddenByCancel(), !c.menu);
  EXPECT_EQ(in.Buttons, 0) << "the press is used up";
}

INSTANTIATE_TEST_SUITE_P(Presses, WindowCancelTest,
                         ::testing::Values(CancelPress{"Escape", KeyCode::Escape, INPUT_CANCEL, true},
                                           CancelPress{"PadStart", 0, INPUT_START | INPUT_CANCEL, true},
                                           CancelPress{"RightClick", 0, INPUT_CANCEL, false}),
                         [](const ::testing::TestParamInfo<CancelPress>& info) { return info.param.name; });

TEST_F(WindowButtonsTest, TheAlphaSliderShowsOnItsButtonAndADragSetsTheSetting) {
  CGlobalConfig config(DataPath);
  config.WindowAlpha = 70;
  TheConfig = &config;
  WritePicture("bar.png", 20, 110, 0x404040, 0x404040);
  WritePicture("knob.png", 20, 10, 0xffffff, 0xffffff);
  window->SetButton(CAdvText::kAlphaVolumeButton, 600, 10, "b.png", "");
  window->SetSlider(CAdvText::kAlphaSlider, 600, 40, 5, "bar.png", "knob.png");
  auto pointAt = [this](int x, int y, bool pressed) {
    in.MouseX = x;
    in.MouseY = y;
    in.PrevButtons = in.Buttons;
    in.Buttons = pressed ? INPUT_DECIDE : 0;
    window->Update();
  };
  pointAt(300, 300, false);
  EXPECT_FALSE(window->SliderShown(CAdvText::kAlphaSlider));
  pointAt(620, 20, false);  // on the middle of the alpha button
  EXPECT_TRUE(window->SliderShown(CAdvText::kAlphaSlider));
  EXPECT_EQ(window->SliderValue(CAdvText::kAlphaSlider), 70) << "from the setting";
  pointAt(605, 95, true);  // half way along the bar
  EXPECT_EQ(config.WindowAlpha, 50);
  EXPECT_FALSE(in.IsDecidePressed()) << "the drag is not the script's click";
  pointAt(605, 41, true);  // in the top margin: the maximum
  EXPECT_EQ(config.WindowAlpha, 100);
  EXPECT_EQ(actions.log, Log{}) << "no button was clicked";
  for (int i = 0; i < CAdvText::kSliderLinger; ++i) pointAt(300, 300, false);
  EXPECT_TRUE(window->SliderShown(CAdvText::kAlphaSlider)) << "it lingers";
  pointAt(300, 300, false);
  EXPECT_FALSE(window->SliderShown(CAdvText::kAlphaSlider));
  TheConfig = nullptr;
}

// The window's buttons take a click only more than 8 dots inside their
// pictures' edges.
TEST_F(WindowButtonsTest, ButtonsHitOnlyInsideTheirMargins) {
  CChoiceButtonGroup* g = window->Buttons();
  const int left = static_cast<int>(g->OriginX()) + g->ButtonX(CAdvText::kBacklogButton);
  const int top = static_cast<int>(g->OriginY()) + g->ButtonY(CAdvText::kBacklogButton);
  const struct {
    int dx, dy;
    bool hit;
  } points[] = {{2, 10, false}, {8, 10, false}, {9, 10, true},  {31, 10, true}, {32, 10, false},
                {20, 8, false}, {20, 9, true},  {20, 11, true}, {20, 12, false}};
  for (const auto& p : points)
    EXPECT_EQ(g->HitTest(left + p.dx, top + p.dy) == CAdvText::kBacklogButton, p.hit) << p.dx << ", " << p.dy;
}

// The program's interpreter gives its message window the system actions and
// the window reads its buttons and dialogs from the system settings file.
TEST_F(WindowButtonsTest, TheInterpretersWindowReadsItsButtonsAndActsOnTheScript) {
  WriteBytes("system.xml",
             "<messagewindow x=\"0\" y=\"0\"><button>"
             "<quicksave x=\"100\" y=\"10\" normal=\"b.png\" over=\"b.png\"/></button></messagewindow>"
             "<dialog><quicksave x=\"300\" y=\"200\" file=\"\">"
             "<yes x=\"0\" y=\"0\" normal=\"yes.png\" over=\"yes.png\"/>"
             "<no x=\"60\" y=\"0\" normal=\"no.png\" over=\"no.png\"/></quicksave></dialog>");
  class WindowOnly final : public NullPresentationFactory {
    AdvMessageWindow* CreateMessageWindow() override { return new CAdvText(DataPath + "system.xml"); }
  } factory;
  CAdvScript script(nullptr, nullptr, &factory);
  auto* w = dynamic_cast<CAdvText*>(script.MessageWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->SystemActions(), script.SystemActions.get());
  ASSERT_NE(w->Buttons(), nullptr);
  EXPECT_EQ(w->Buttons()->ButtonX(CAdvText::kQuickSaveButton), 100);
  script.SkipMode = false;
  w->SystemActions()->SetSkipMode(true);
  EXPECT_TRUE(script.SkipMode);
  window = w;
  window->SetInput(&in);
  window->Open();
  for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  ClickButton(CAdvText::kQuickSaveButton);
  EXPECT_NE(window->CurrentDialog(), nullptr) << "the confirmation from the dialog element";
}

// The buttons sound: over when the pointer reaches one (once, however long
// it rests), click at a click, cancel when a right click hides the window;
// without a sound element of its own the window has the system sounds
// (sound > system), with one its own.
TEST_F(WindowButtonsTest, ButtonsPlayTheirOverClickAndCancelSounds) {
  const std::string system =
      "<sound><system><click file=\"s_click.ogg\"/><over file=\"s_over.ogg\"/>"
      "<cancel file=\"s_cancel.ogg\"/></system></sound>";
  const std::string row = "<button><backlog x=\"100\" y=\"10\" normal=\"b.png\" over=\"b.png\"/>";
  const struct {
    const char* name;
    std::string layout;
    std::vector<std::string> played;
  } cases[] = {
      {"system sounds",
       system + "<messagewindow x=\"0\" y=\"300\">" + row + "</button></messagewindow>",
       {"s_over.ogg", "s_click.ogg", "s_cancel.ogg"}},
      {"own sounds",
       system + "<messagewindow x=\"0\" y=\"300\">" + row +
           "<sound click=\"w_click.ogg\" over=\"w_over.ogg\" cancel=\"w_cancel.ogg\"/></button></messagewindow>",
       {"w_over.ogg", "w_click.ogg", "w_cancel.ogg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir_.Write("system.xml", c.layout));
    auto* w = new CAdvText(DataPath + "system.xml");
    w->SetInput(&in);
    w->SetSystemActions(&actions);
    w->SetSoundPlayer(RecordWindowSound);
    g_windowSoundsPlayed.clear();
    w->Open();
    in = CInput();
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) w->Update();
    in.MouseX = 120;  // the middle of the backlog button
    in.MouseY = 320;
    for (int i = 0; i < 5; ++i) w->Update();
    EXPECT_EQ(g_windowSoundsPlayed, std::vector<std::string>{c.played[0]}) << "once while the pointer rests";
    in.Buttons = INPUT_DECIDE;
    w->Update();
    in = CInput();
    w->Update();
    in.Buttons = INPUT_CANCEL;
    w->Update();
    EXPECT_EQ(g_windowSoundsPlayed, c.played);
    DeleteTask(w);
  }
}

// While a yes/no dialog or another modal screen is up, or the interpreter is
// stopped, the reveal does not go on (so no inline sound or shake tag fires
// behind it); a stopped interpreter's window is not drawn either.
TEST_F(WindowButtonsTest, TheRevealStopsWhileTheGameIsHeld) {
  window->SetMessage(0xFFFFFF, "\x82\xa0\x82\xa0\x82\xa0");  // あああ
  const struct {
    const char* name;
    bool modal, dialogOpen, active;
  } cases[] = {{"modal screen", true, false, true},
               {"dialog open", false, true, true},
               {"interpreter stopped", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->SetMessage(0xFFFFFF, "\x82\xa0\x82\xa0\x82\xa0");
    TheDialogState.Modal = c.modal;
    TheDialogState.DialogOpen = c.dialogOpen;
    actions.active = c.active;
    for (int i = 0; i < 10; ++i) window->Update();
    EXPECT_EQ(window->RevealCount(), 0.0f);
    TheDialogState = AdvDialogState{};
    actions.active = true;
    window->Update();
    EXPECT_GT(window->RevealCount(), 0.0f) << "and goes on once the game is given back";
  }
  WritePicture("win.png", 200, 60, 0x204080, 0x204080);
  window->LoadWindow("win.png");
  settings.WindowAlpha = 100;
  Clear();
  window->Draw();
  EXPECT_EQ(Dot(10, 10), 0x204080u);
  actions.active = false;
  Clear();
  window->Draw();
  EXPECT_EQ(Dot(10, 10), kBlack) << "nothing is drawn while the interpreter is stopped";
}

// Opening the window (and giving it back) shows the character meter;
// closing it or hiding it hides the meter.
TEST_F(WindowButtonsTest, OpeningAndClosingShowAndHideTheCharacterMeter) {
  actions.meter.clear();
  window->Close();
  window->Open();
  window->HideByUser();
  window->Restore();
  window->ResetAutoWait();
  EXPECT_EQ(actions.meter, (std::vector<bool>{false, true, false, true, true}));
}

// The skip and auto icons blink in the open window also while P is held and
// during a dramatic line, when the text itself is not drawn.
TEST_F(WindowButtonsTest, IconsStayWhilePIsHeldAndInADramaticLine) {
  WritePicture("skip_on.png", 20, 20, 0xC04020, 0xC04020);
  WritePicture("auto_on.png", 20, 20, 0x20C040, 0x20C040);
  window->SetSkipButton(300, 100, "b.png", "", "skip_on.png");
  window->SetAutoModeButton(400, 100, "b.png", "", "auto_on.png");
  actions.skipMode = actions.autoMode = true;
  while (window->FrameCounter() % 60 != 0) window->Update();  // the blink's on half
  const struct {
    const char* name;
    bool pHeld, dramatic;
  } cases[] = {{"P held", true, false}, {"dramatic line", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    in.Buttons = c.pHeld ? INPUT_PKEY : 0;
    window->VoiceWait = c.dramatic;
    Clear();
    window->Draw();
    EXPECT_EQ(Dot(305, 105), 0xC04020u) << "the skip icon";
    EXPECT_EQ(Dot(405, 105), 0x20C040u) << "the auto icon";
  }
  in.Buttons = 0;
  window->VoiceWait = false;
}

}  // namespace
