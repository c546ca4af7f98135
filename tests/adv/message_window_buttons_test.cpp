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
    return true;
  }
  bool QuickLoad() override {
    log.push_back("load");
    return loadWorks;
  }
  void ReturnToTitle() override { log.push_back("title"); }
  void Quit() override { log.push_back("quit"); }
  void OpenBacklog() override { log.push_back("backlog"); }
  bool OpenSystemScreen(SystemScreen screen) override {
    if (window) windowShownAtScreen.push_back(window->IsVisible());
    log.push_back(screen == SystemScreen::Save   ? "save screen"
                  : screen == SystemScreen::Load ? "load screen"
                                                 : "config");
    return false;
  }

  bool skipHeld = false, skipMode = false, autoMode = false, replay = false, loadWorks = true;
  std::vector<std::string> log;
  // The window as each screen found it when it opened (a screen gives the
  // window back on closing only when it found it shown).
  const CAdvText* window = nullptr;
  std::vector<bool> windowShownAtScreen;
};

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

  void ClickButton(int id) {
    CChoiceButtonGroup* g = window->Buttons();
    in.MouseX = static_cast<int>(g->OriginX()) + g->ButtonX(id) + 2;
    in.MouseY = static_cast<int>(g->OriginY()) + g->ButtonY(id) + 2;
    in.Buttons = INPUT_DECIDE;
    in.PrevButtons = 0;
    in.LockFrames = 0;
    window->Update();
  }

  // Lets the asked dialog slide in, clicks the button of `role`, lets it
  // slide out, and gives the window the update that serves the answer.
  void Answer(int role) {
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

// The menu hides the window; the save, load and settings screens it opens
// find the window shown, so that they give it back when they close (found
// hidden, it stayed away after the screen, and Escape with it).
TEST_F(WindowButtonsTest, TheMenusScreensFindTheWindowShownAndSoGiveItBack) {
  actions.window = window;
  for (int role : {CAdvText::kMenuSave, CAdvText::kMenuLoad, CAdvText::kMenuConfig}) {
    SCOPED_TRACE(role);
    actions.windowShownAtScreen.clear();
    ClickButton(CAdvText::kSystemMenuButton);
    Answer(role);
    EXPECT_EQ(actions.windowShownAtScreen, std::vector<bool>{true});
    for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  }
}

TEST_F(WindowButtonsTest, DuringASceneReplayNoQuickSaveAndSaveAndLoadAreDisabledButKeepTheirRoles) {
  actions.replay = true;
  ClickButton(CAdvText::kQuickSaveButton);
  EXPECT_FALSE(TheDialogState.Modal);
  EXPECT_EQ(window->PendingAction(), -1);
  window->Update();
  EXPECT_EQ(window->PendingAction(), 0);
  in.LockFrames = 0;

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
  EXPECT_EQ(in.LockFrames, CAdvText::kClickLockFrames);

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
  in.LockFrames = 0;
  window->Update();
  EXPECT_TRUE(in.IsDecidePressed());
}

TEST_F(WindowButtonsTest, ARightClickHidesTheWindowUntilTheNextClick) {
  in.Buttons = INPUT_CANCEL;
  in.PrevButtons = 0;
  window->Update();
  EXPECT_TRUE(window->HiddenByCancel());
  EXPECT_EQ(in.LockFrames, CAdvText::kCancelLockFrames);
  for (int i = 0; i < CAdvText::kSlideFrames; ++i) window->Update();
  EXPECT_EQ(window->State(), CAdvText::kHidden);
  ClickButton(CAdvText::kBacklogButton);
  EXPECT_FALSE(window->HiddenByCancel());
  EXPECT_EQ(actions.log, Log{}) << "the click that brings the window back does nothing else";
  EXPECT_EQ(window->State(), CAdvText::kOpening);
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
  pointAt(605, 15, false);  // on the alpha button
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

}  // namespace
