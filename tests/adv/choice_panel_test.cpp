// Choices through the interpreter with the program's presentation factory
// (its choice buttons and panel), and the button group, the sliding panel
// and the yes/no dialog on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "adv/choice_panel.h"
#include "adv/yes_no_dialog.h"
#include "engine/draw_key.h"
#include "engine/game_data.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "tests/script/script_fixture.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/temp_dir.h"

namespace {

// The choice objects alone (a message window needs fonts and a layout).
class ChoicesOnly final : public NullPresentationFactory {
 public:
  // The script gets a bare pointer and keeps it as its ButtonControl, typed as the interface;
  // Group() casts it back to reach the concrete class.
  AdvChoiceButtons* CreateChoiceButtons() override { return new CChoiceButtonGroup(); }
  AdvChoicePanel* CreateChoicePanel(int x, int y, AdvChoicePanel::Backdrop backdrop,
                                    const std::string& baseFile) override {
    return new CAdvSelect(x, y, backdrop, baseFile);
  }
};

// ボタンIDにその値は指定できません
const char kBadId[] =
    "\x83\x7b\x83\x5e\x83\x93\x49\x44\x82\xc9\x82\xbb\x82\xcc\x92\x6c\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1";

// SetUp replaces the base fixture's without calling it, so block and script are built here, with
// the factory below. Tests create panels and dialogs with bare new and leave most of them to the
// task system.
class ChoiceTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    InitTaskSystem();
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
    // With these values string k of a SELECT stands at (100, 50 + 60 * k): 50, 110 and 170 for
    // three strings. The tests count on the zero x step as well as on the 60.
    script->SelectTopX = 100;
    script->SelectTopY = 50;
    script->SelectStepX = 0;
    script->SelectStepY = 60;
    block->ButtonCursorX = 100;
    block->ButtonCursorY = 50;
    // This state is global and a modal flag left over from another test would hold a panel still,
    // so it is reset both here and in TearDown.
    TheDialogState = AdvDialogState{};
  }
  void TearDown() override {
    // The script holds pointers to the factory and the block. It has to go while both still exist,
    // and the factory, a member of this derived class, is destroyed before the base's members.
    script.reset();
    ShutdownTaskSystem();
    TheDialogState = AdvDialogState{};
  }
  // Null both when no group is open and when the control is of another class, so loops can use it
  // to ask whether the choice has appeared yet.
  CChoiceButtonGroup* Group() { return dynamic_cast<CChoiceButtonGroup*>(script->ButtonControl); }
  // A click on button `id` of the open group, then `frames` frames.
  void Click(CChoiceButtonGroup* g, int id, CInput& in) {
    // The group keeps the pointer and reads the input again at each update, which is why changes
    // made to it below take effect. The input must outlive the group's later updates.
    g->SetInput(&in);
    // The size is set by hand, so the hit test does not depend on a loaded picture; the pointer, 5
    // pixels inside the corner, then falls on the button.
    g->SetButtonSize(id, 200, 40);
    // One update passes with the input as the caller left it, so the press below arrives as a
    // change and not as the group's first sight of the input.
    g->Update();
    // Button places are relative to the group's origin, so both are added to get a screen
    // position. For a group at x 100 with a button at x 200 the pointer goes to 100 + 200 + 5 =
    // 305.
    in.MouseX = static_cast<int>(g->OriginX()) + g->ButtonX(id) + 5;
    in.MouseY = static_cast<int>(g->OriginY()) + g->ButtonY(id) + 5;
    // The decide bit is still set when Click returns. A second click needs a fresh CInput, or it
    // would start with the press already down.
    in.Buttons = INPUT_DECIDE;
    g->Update();
  }

  ChoicesOnly factory;
};

TEST_F(ChoiceTest, SelectLaysOutItsStringsByStepAndReportsTheChosenIndex) {
  Load("SELECT R, \"one\", \"two\", \"three\"\nA = 1\n");
  Frame();
  CChoiceButtonGroup* g = Group();
  ASSERT_NE(g, nullptr) << "the program's factory makes SELECT's buttons";
  EXPECT_EQ(g->ButtonCount(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g->ButtonX(k), 100) << k;
    EXPECT_EQ(g->ButtonY(k), 50 + 60 * k) << k;
    EXPECT_EQ(script->ChoiceKind(k), 1);
  }
  EXPECT_EQ(int{block->ButtonCursorY}, 50) << "the cursor is back at the top after the build";
  // A frame without any input: if SELECT did not hold the script, the next line would set A to 1
  // here.
  Frame();
  EXPECT_EQ(Var("A"), 0.0f) << "the choice waits";
  CInput in;
  Click(g, 1, in);
  // The click leaves its answer with the group; the script has to run again to copy it into R,
  // drop the group and go on. Ids count from 0, so 1 is "two".
  RunToEnd();
  EXPECT_EQ(Var("R"), 1.0f);
  EXPECT_EQ(Var("A"), 1.0f);
  EXPECT_EQ(script->ButtonControl, nullptr);
  EXPECT_EQ(script->CountChoiceRecords(), 0) << "the records are used once";
}

TEST_F(ChoiceTest, RecordsOnTheSameSpotMoveApart) {
  struct Case {
    int kindA, kindB;
    int expectAx, expectBx, expectBy;
  } cases[] = {
      {1, 2, 300 - 88, 300 + 88, 200},  // text and picture: 176 apart
      {1, 1, 300, 300, 260},            // two texts: the later one moves a step
  };
  for (const Case& c : cases) {
    script->SetChoiceRecord(0, c.kindA, 5, "a", "", 300, 200);
    script->SetChoiceRecord(1, c.kindB, 5, "b", "", 300, 200);
    script->BuildSelectButtons();
    EXPECT_EQ(script->ChoiceX(0), c.expectAx);
    EXPECT_EQ(script->ChoiceX(1), c.expectBx);
    EXPECT_EQ(script->ChoiceY(1), c.expectBy);
    if (c.kindB == 2) {
      EXPECT_EQ(script->ChoiceX(1) - script->ChoiceX(0), 176);
    }
    // The records outlive the build, so they are emptied by hand and the next case starts with
    // none.
    script->ClearChoiceRecords();
  }
}

TEST_F(ChoiceTest, WaitsWithoutChoicesEndAtOnce) {
  block->ButtonCursorY = 7;
  // R and B are set to 5 first to tell two outcomes apart: a statement that writes "nothing
  // chosen" turns 5 into -1, one that leaves its variable alone keeps 5. C and D would read 0 if
  // never written.
  Load("R = 5\nGETSELECT R\nB = 5\nBUTTONSELECT B\nGETBUTTONREALTIME C\nGETBUTTONSELECT D\n");
  RunToEnd();
  EXPECT_EQ(Var("R"), -1.0f) << "GETSELECT with no records";
  EXPECT_EQ(Var("B"), 5.0f) << "BUTTONSELECT with no group leaves its variable";
  EXPECT_EQ(Var("C"), -1.0f) << "no group reads as nothing chosen";
  EXPECT_EQ(Var("D"), -1.0f);
  EXPECT_EQ(script->ButtonControl, nullptr);
}

TEST_F(ChoiceTest, ButtonWaitsOnItsOwnButtons) {
  // Each button takes four arguments: its picture, its lit picture, x and y. Ids follow the order
  // of the groups, so the second, at (10, 80), is id 1.
  Load("BUTTON R, \"a.png\", \"a_on.png\", 10, 20, \"b.png\", \"b_on.png\", 10, 80\nA = 1\n");
  Frame();
  CChoiceButtonGroup* g = Group();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ButtonCount(), 2);
  EXPECT_EQ(g->ButtonY(1), 80);
  Frame();
  EXPECT_EQ(Var("A"), 0.0f) << "BUTTON waits although it wrote no records";
  CInput in;
  Click(g, 1, in);
  RunToEnd();
  EXPECT_EQ(Var("R"), 1.0f);
  EXPECT_EQ(Var("A"), 1.0f);
}

TEST_F(ChoiceTest, BadIdsAreRefusedAndWriteNothing) {
  // Ids outside the range on both sides, followed by a well-formed line that would leave a record
  // if it ran.
  Load("ADDBUTTON -1, 5, 6, \"x.png\"\nADDBUTTON 200, 5, 6, \"x.png\"\nADDBUTTON 3, 5, 6, \"x.png\", \"y.png\"\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kBadId));
  EXPECT_EQ(script->CountChoiceRecords(), 0) << "a reported error stops the script before the good line";
  // Nothing in front of the records was touched.
  EXPECT_EQ(int{block->ButtonCursorX}, 100);
}

TEST_F(ChoiceTest, PanelSlidesInReportsItsIdAndGoesAfterThirtyClosingFrames) {
  auto* panel = new CAdvSelect(40, 30, CAdvSelect::Backdrop::Dimmed, "", 1280);
  // Buttons added this way are numbered in the order of the calls, so "b.png" becomes id 1, the
  // one clicked below.
  panel->AddNextButton("a.png", "a_on.png", 0, 0);
  panel->AddNextButton("b.png", "b_on.png", 0, 100);
  CChoiceButtonGroup* g = panel->Buttons();
  CInput in;
  g->SetInput(&in);
  g->SetButtonSize(1, 200, 40);
  // The slide starts one screen width, the 1280 given to the constructor, to the left of zero,
  // whatever the panel's own x of 40.
  EXPECT_FLOAT_EQ(g->OriginX(), -1280.0f) << "off the screen to the left";
  // The panel moves the origin and the group has its own update; the loop runs both, panel first,
  // to bring the two to the end of the slide together.
  for (int i = 0; i < 30; ++i) {
    panel->Update();
    g->Update();
  }
  EXPECT_FLOAT_EQ(g->OriginX(), 40.0f) << "in place after 30 frames";
  EXPECT_FLOAT_EQ(panel->Fade(), 0.5f);
  EXPECT_EQ(panel->ChosenId, -1);
  // Button 1 stands at (0, 100) inside a panel at (40, 30), so its corner is at (40, 130) on the
  // screen and the pointer lies 5 pixels inside it.
  in.MouseX = 45;
  in.MouseY = 135;
  in.Buttons = INPUT_DECIDE;
  // The group goes first here: it takes the click, and the panel's update then finds the answer
  // and starts closing. In the other order the panel would notice it a frame later.
  g->Update();
  panel->Update();
  EXPECT_EQ(panel->ChosenId, 1);
  EXPECT_TRUE(panel->Closing);
  // The update that took the answer does not count as a closing frame: 29 more leave the panel
  // alive and the 30th marks it deleted. The object can still be read after that, as the flag is
  // checked through it.
  for (int i = 0; i < 29; ++i) panel->Update();
  EXPECT_FALSE(panel->Deleted);
  panel->Update();
  EXPECT_TRUE(panel->Deleted) << "deleted after the 30th closing frame";
}

TEST_F(ChoiceTest, PanelStandsStillWhileADialogIsUp) {
  auto* panel = new CAdvSelect(0, 0, CAdvSelect::Backdrop::AsIs, "", 1280);
  TheDialogState.Modal = true;
  // The panel looks at the modal flag in its own update and passes the pause on to its buttons.
  // Clearing the flag alone does not free them; that takes the panel's next update.
  panel->Update();
  EXPECT_EQ(panel->Frames(), 0);
  EXPECT_TRUE(panel->Buttons()->Paused);
  TheDialogState.Modal = false;
  panel->Update();
  EXPECT_EQ(panel->Frames(), 1);
  EXPECT_FALSE(panel->Buttons()->Paused);
}

TEST_F(ChoiceTest, GbaseselectWaitsOnThePanel) {
  script->SelectBaseX = 40;
  Load("GBASESELECT R, \"a.png\", \"a_on.png\", \"b.png\", \"b_on.png\"\nA = 1\n");
  Frame();
  auto* panel = dynamic_cast<CAdvSelect*>(script->SelectPanel);
  ASSERT_NE(panel, nullptr) << "the program's factory makes the panel";
  Frame();
  EXPECT_EQ(Var("A"), 0.0f);
  // The answer is written straight into the panel, past its buttons, because the script waits on
  // this field alone. That keeps the slide and the hit test out of this case.
  panel->ChosenId = 1;
  RunToEnd();
  EXPECT_EQ(Var("R"), 1.0f);
  EXPECT_EQ(script->SelectPanel, nullptr);
}

// The screen clear of a load takes a waiting panel's buttons with it.
TEST_F(ChoiceTest, ClearingTheScreenTakesThePanelsButtonsAlong) {
  Load("GBASESELECT R, \"a.png\", \"a_on.png\"\nA = 1\n");
  Frame();
  auto* panel = dynamic_cast<CAdvSelect*>(script->SelectPanel);
  ASSERT_NE(panel, nullptr);
  // The group is fetched before the clear so that its own deleted flag can be checked afterwards,
  // apart from the panel's.
  CChoiceButtonGroup* g = panel->Buttons();
  ASSERT_NE(g, nullptr);
  script->ClearScreen();
  EXPECT_EQ(script->SelectPanel, nullptr);
  EXPECT_TRUE(panel->Deleted);
  EXPECT_TRUE(g->Deleted) << "no buttons left behind";
}

// A save taken while the choice waits resumes at the choice: the statement
// before it does not run again and the other answer can be taken.
TEST_F(ChoiceTest, ASaveAtTheChoiceResumesAtTheChoice) {
  zorbe_test::TempDir dir("zorbe_choice_save");
  ASSERT_TRUE(dir.ok());
  CGameData data(dir.path() + "/");
  script->GameData = &data;
  // N counts how often the line before the choice runs, and A tells the answers apart: 0 + 10 = 10
  // for "one", 1 + 10 = 11 for "two".
  Load("N = N + 1\nSELECT R, \"one\", \"two\"\nA = R + 10\n");
  // The frame limit turns a choice that never opens into a failed assertion instead of an endless
  // loop.
  for (int i = 0; i < 5 && !Group(); ++i) Frame();
  ASSERT_NE(Group(), nullptr);
  ASSERT_TRUE(script->SaveGameState(5));
  CInput in;
  Click(Group(), 0, in);
  RunToEnd();
  ASSERT_EQ(Var("A"), 10.0f);

  ASSERT_TRUE(script->LoadGameState(5));
  // A was still unset at the time of the save, so the load takes back the 10 of the first answer.
  EXPECT_EQ(Var("A"), 0.0f);
  for (int i = 0; i < 5 && !Group(); ++i) Frame();
  ASSERT_NE(Group(), nullptr) << "the choice is offered again";
  EXPECT_EQ(Group()->ButtonCount(), 2);
  CInput again;
  Click(Group(), 1, again);
  RunToEnd();
  EXPECT_EQ(Var("A"), 11.0f);
  // The save already holds N = 1. Resuming at the start of the script would make it 2.
  EXPECT_EQ(Var("N"), 1.0f) << "the line before the choice ran once";
}

TEST_F(ChoiceTest, DialogSlidesByTwoThirdsOfTheScreenAndNumbersButtonsByRole) {
  auto* dialog = new CAdvGraphicDialog("", 100, 200, CAdvGraphicDialog::OnClose::GiveBackGame, 1280);
  EXPECT_TRUE(TheDialogState.Modal);
  EXPECT_TRUE(TheDialogState.DialogOpen);
  // "yes" has no picture: "no" keeps its meaning all the same.
  dialog->AddButton(CAdvGraphicDialog::kNo, "no.png", "no_on.png", 200, 0);
  dialog->AddButton(CAdvGraphicDialog::kYes, "", "", 0, 0);
  CChoiceButtonGroup* g = dialog->Buttons();
  dialog->Update();
  // The slide starts 1280 * 2 / 3 = 853.33 to the left. The first step covers 853.33 - 798.28 =
  // 55.05, about twice the 28.44 of thirty even steps, so the dialog comes in fast and slows down.
  EXPECT_NEAR(100.0f - g->OriginX(), 798.28f, 0.01f);
  for (int i = 1; i < 30; ++i) dialog->Update();
  EXPECT_FLOAT_EQ(g->OriginX(), 100.0f);
  CInput in;
  Click(g, CAdvGraphicDialog::kNo, in);
  dialog->Update();
  EXPECT_EQ(TheDialogState.Result, CAdvGraphicDialog::kNo);
  EXPECT_FALSE(TheDialogState.DialogOpen);
  // The answer clears DialogOpen at once, but the dialog still takes 30 updates to leave; the end
  // of the modal state is checked after those.
  for (int i = 0; i < 30; ++i) dialog->Update();
  EXPECT_TRUE(dialog->Deleted);
  EXPECT_FALSE(TheDialogState.Modal) << "a restoring dialog gives the game back";
}

// A dialog says what its shade draws and where: nothing before its first
// step, the whole game screen while it shows, a description that follows
// the shade as it deepens and stays the same while the dialog stands open
// (a frame behind it can then be left still or drawn only where it changed).
TEST_F(ChoiceTest, ADialogSaysWhatItsShadeDrawsAndWhere) {
  zorbe_test::FakeEngineLibrary lib;
  zorbe_test::TempDir saves{"dialog_reach"};
  ASSERT_TRUE(saves.ok());
  const std::string savedBase = SaveBasePath, savedData = SaveDataPath;
  // The block ends the life of CMain before the save paths are put back, and TheMain stops
  // pointing at it just before that.
  SaveBasePath = SaveDataPath = saves.path() + "/";
  {
    CMain main(640, 480, 60, 7);
    CMain* const saved = TheMain;
    TheMain = &main;
    auto* dialog = new CAdvGraphicDialog("", 100, 200, CAdvGraphicDialog::OnClose::GiveBackGame, 640);
    dialog->AddButton(CAdvGraphicDialog::kYes, "yes.png", "yes_on.png", 0, 0);
    const TaskRect screen{0, 0, 640, 480};
    const auto describe = [&] {
      DrawKey key;
      EXPECT_TRUE(dialog->DescribeDraw(key));
      return key;
    };
    const auto bounds = [&] {
      TaskDrawReach reach;
      EXPECT_TRUE(dialog->ReachOfDraw(screen, reach));
      EXPECT_FALSE(reach.onlyPaints) << "the shade sets the blend";
      return reach.bounds;
    };
    EXPECT_TRUE(bounds().Empty()) << "no shade before the first step";
    DrawKey last = describe();
    // The key is compared with the one before it at each step, so a shade that skipped a change,
    // even on the last step, would fail here.
    for (int i = 0; i < CAdvGraphicDialog::kSlideFrames; ++i) {
      SCOPED_TRACE(i);
      dialog->Update();
      const DrawKey now = describe();
      EXPECT_FALSE(now == last) << "the shade deepened";
      last = now;
      const TaskRect b = bounds();
      // Containing each other both ways means the two rectangles are equal, so the reach is
      // neither smaller nor larger than 640 by 480.
      EXPECT_TRUE(b.Contains(screen) && screen.Contains(b))
          << b.left << "," << b.top << "-" << b.right << "," << b.bottom;
    }
    dialog->Update();
    EXPECT_TRUE(describe() == last) << "standing open";
    // The dialog was made and described with this CMain current, so it is deleted before TheMain
    // goes back.
    DeleteTask(dialog);
    TheMain = saved;
  }
  SaveBasePath = savedBase;
  SaveDataPath = savedData;
}

// Cancel (right click, Escape, X, the pad's B) answers with the role its
// creator names; without one it answers nothing. The answering press is used
// up, so the screen under the dialog does not take it as well.
TEST_F(ChoiceTest, DialogCancelGivesTheNamedAnswerAndUsesUpThePress) {
  // The role -1 stands for no cancel answer. That pass ends in the branch that deletes the dialog,
  // since nothing will close it.
  for (const int role : {CAdvGraphicDialog::kNo, -1}) {
    TheDialogState = AdvDialogState{};
    auto* dialog = new CAdvGraphicDialog("", 100, 200, CAdvGraphicDialog::OnClose::GiveBackGame, 1280);
    dialog->AddButton(CAdvGraphicDialog::kYes, "yes.png", "yes_on.png", 0, 0);
    dialog->AddButton(CAdvGraphicDialog::kNo, "no.png", "no_on.png", 200, 0);
    dialog->SetCancelRole(role);
    CInput in;
    dialog->SetInput(&in);
    // Forty updates are more than the 30 of the slide, so the press meets a dialog that stands in
    // place.
    for (int i = 0; i < 40; ++i) {
      dialog->Buttons()->Update();
      dialog->Update();
    }
    in.Buttons = INPUT_CANCEL;
    dialog->Buttons()->Update();
    dialog->Update();
    if (role < 0) {
      EXPECT_TRUE(TheDialogState.DialogOpen) << "no cancel answer: the dialog waits";
      EXPECT_EQ(TheDialogState.Result, -1);
      DeleteTask(dialog);
      continue;
    }
    EXPECT_FALSE(TheDialogState.DialogOpen);
    EXPECT_EQ(TheDialogState.Result, CAdvGraphicDialog::kNo);
    // The dialog clears the bits in the caller's own CInput, so whoever reads the same input later
    // in the frame finds no press.
    EXPECT_EQ(in.Buttons, 0) << "the press is used up";
  }
}

// The arrows light the dialog's buttons as the pointer does, in role order,
// and decide answers with the lit one.
TEST_F(ChoiceTest, DialogButtonsAnswerToTheKeys) {
  auto* dialog = new CAdvGraphicDialog("", 100, 200, CAdvGraphicDialog::OnClose::GiveBackGame, 1280);
  dialog->AddButton(CAdvGraphicDialog::kYes, "yes.png", "yes_on.png", 0, 0);
  dialog->AddButton(CAdvGraphicDialog::kNo, "no.png", "no_on.png", 200, 0);
  CChoiceButtonGroup* g = dialog->Buttons();
  g->SetButtonSize(CAdvGraphicDialog::kYes, 100, 40);
  g->SetButtonSize(CAdvGraphicDialog::kNo, 100, 40);
  CInput in;
  dialog->SetInput(&in);
  // The old bits move to PrevButtons before the new ones are set, so a key counts as newly pressed
  // for one frame. The frame(0) calls between presses release it; without them a repeated key
  // would look held.
  const auto frame = [&](int bits) {
    in.PrevButtons = in.Buttons;
    in.Buttons = bits;
    g->Update();
    dialog->Update();
  };
  for (int i = 0; i < 40; ++i) frame(0);
  EXPECT_EQ(g->Lit(), -1);
  // With nothing lit yet, the first arrow lights the first role and does not step past it; the
  // second right below goes on to "no".
  frame(INPUT_RIGHT);
  EXPECT_EQ(g->Lit(), CAdvGraphicDialog::kYes);
  frame(0);
  frame(INPUT_DOWN);
  EXPECT_EQ(g->Lit(), CAdvGraphicDialog::kYes) << "nothing below: down stays (no step along the row)";
  frame(0);
  frame(INPUT_RIGHT);
  EXPECT_EQ(g->Lit(), CAdvGraphicDialog::kNo);
  EXPECT_TRUE(TheDialogState.DialogOpen) << "lighting answers nothing";
  frame(0);
  frame(INPUT_DECIDE);
  EXPECT_FALSE(TheDialogState.DialogOpen);
  EXPECT_EQ(TheDialogState.Result, CAdvGraphicDialog::kNo);
}

// A question opens with "yes" lit, so Enter confirms at once; left and right
// go along the row as the buttons stand on the screen, whatever their roles
// (here "no" stands left of "yes" and "close" up in the corner).
TEST_F(ChoiceTest, AQuestionOpensWithYesLitAndTheArrowsFollowTheScreen) {
  // "no" stands at x 0 and "yes" at x 300 in one row, "close" at (440, 0) above them. From "yes",
  // L goes to "no", LR goes there and back, and U reaches "close", role 2.
  struct Case {
    const char* keys;  // L, R, U: the presses after the opening
    int lit;           // the button lit after them
  } cases[] = {{"", CAdvGraphicDialog::kYes}, {"L", CAdvGraphicDialog::kNo}, {"LR", CAdvGraphicDialog::kYes}, {"U", 2}};
  for (const Case& c : cases) {
    TheDialogState = AdvDialogState{};
    auto* dialog = new CAdvGraphicDialog("", 100, 200, CAdvGraphicDialog::OnClose::GiveBackGame, 1280);
    dialog->AddButton(CAdvGraphicDialog::kYes, "yes.png", "yes_on.png", 300, 100);
    dialog->AddButton(CAdvGraphicDialog::kNo, "no.png", "no_on.png", 0, 100);
    dialog->AddButton(2, "close.png", "close_on.png", 440, 0);
    dialog->SetCancelRole(CAdvGraphicDialog::kNo);
    CChoiceButtonGroup* g = dialog->Buttons();
    for (int role = 0; role < 3; ++role) g->SetButtonSize(role, 100, 40);
    CInput in;
    dialog->SetInput(&in);
    const auto frame = [&](int bits) {
      in.PrevButtons = in.Buttons;
      in.Buttons = bits;
      g->Update();
      dialog->Update();
    };
    frame(0);
    // The dialog in the test before names no cancel role and opens with nothing lit; this one
    // names "no" and has "yes" lit after a single frame, while it is still sliding in.
    EXPECT_EQ(g->Lit(), CAdvGraphicDialog::kYes) << "lit from the first frame";
    for (int i = 0; i < 40; ++i) frame(0);
    for (const char* k = c.keys; *k; ++k) {
      frame(*k == 'L' ? INPUT_LEFT : *k == 'R' ? INPUT_RIGHT : INPUT_UP);
      frame(0);
    }
    EXPECT_EQ(g->Lit(), c.lit) << c.keys;
    frame(INPUT_DECIDE);
    EXPECT_FALSE(TheDialogState.DialogOpen) << c.keys;
    EXPECT_EQ(TheDialogState.Result, c.lit) << c.keys;
    // Runs the answered dialog through its closing frames, so it is finished before the next case
    // resets the shared state and opens another.
    for (int i = 0; i < 31; ++i) dialog->Update();
  }
}

TEST_F(ChoiceTest, TheSampleSceneOffersAChoiceWhoseAnswersLeadToDifferentLines) {
  // Binary mode keeps the scene's bytes as they are on disk, since the text found below is
  // compared byte by byte.
  std::ifstream f(std::string(ZORBE_SOURCE_DIR) + "/sample/data/scenario/first_scene.txt", std::ios::binary);
  ASSERT_TRUE(f);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (int answer : {0, 1}) {
    // Each answer starts from a new script on a zeroed block, so no variable or record of the
    // first pass reaches the second. The script goes first because it works on that block.
    script.reset();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
    Load(text);
    PassMessages();
    for (int i = 0; i < 400 && !Group(); ++i) Frame();
    CChoiceButtonGroup* g = Group();
    ASSERT_NE(g, nullptr) << "the sample reaches its choice";
    EXPECT_EQ(g->ButtonCount(), 2);
    CInput in;
    Click(g, answer, in);
    std::string shown;
    // TokenText holds the current piece of text alone, so it is gathered frame by frame. Pieces
    // added twice do no harm to a search, and the 50 frames bound a script that keeps waiting.
    for (int i = 0; i < 50 && script->RunFlag; ++i) {
      Frame();
      shown += script->TokenText;
    }
    EXPECT_EQ(Var("ANSWER"), static_cast<float>(answer));
    // 公園で待ってる / 本を貸して
    const bool park = shown.find("\x8c\xf6\x89\x80\x82\xc5\x91\xd2") != std::string::npos;
    const bool book = shown.find("\x96\x7b\x82\xf0\x91\xdd") != std::string::npos;
    // Both lines are checked for both answers: the chosen one must appear and the other must not,
    // so a branch that falls through into its neighbour fails.
    EXPECT_EQ(park, answer == 0) << answer;
    EXPECT_EQ(book, answer == 1) << answer;
  }
}

// The second scene's button choice: two picture buttons, one under the
// other, each leading to its own line.
TEST_F(ChoiceTest, TheSampleSecondSceneOffersTwoPictureButtonsWithALineEach) {
  std::ifstream f(std::string(ZORBE_SOURCE_DIR) + "/sample/data/scenario/second_scene.txt", std::ios::binary);
  ASSERT_TRUE(f);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // As with the first scene, a fresh script and a zeroed block per button, so GIFT comes from this
  // pass alone.
  for (int button : {0, 1}) {
    script.reset();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
    Load(text);
    PassMessages();
    for (int i = 0; i < 400 && !Group(); ++i) Frame();
    CChoiceButtonGroup* g = Group();
    ASSERT_NE(g, nullptr) << "the scene reaches its button choice";
    ASSERT_EQ(g->ButtonCount(), 2);
    // The places come from the scene file, so the order on the screen is checked and not exact
    // numbers.
    EXPECT_EQ(g->ButtonX(0), g->ButtonX(1));
    EXPECT_GT(g->ButtonY(1), g->ButtonY(0)) << "the second button under the first";
    CInput in;
    Click(g, button, in);
    std::string shown;
    for (int i = 0; i < 50 && script->RunFlag; ++i) {
      Frame();
      shown += script->TokenText;
    }
    EXPECT_EQ(Var("GIFT"), static_cast<float>(button));
    // 花にしよう / 星にしよう
    const bool rose = shown.find("\x89\xd4\x82\xc9\x82\xb5\x82\xe6\x82\xa4") != std::string::npos;
    const bool star = shown.find("\x90\xaf\x82\xc9\x82\xb5\x82\xe6\x82\xa4") != std::string::npos;
    EXPECT_EQ(rose, button == 0) << button;
    EXPECT_EQ(star, button == 1) << button;
  }
}

}  // namespace
