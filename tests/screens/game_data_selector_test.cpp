// The save and load screen: which slots a page shows, what a click on a
// card asks, where each answer goes, the input lock after a save, the page
// bounds, dialogs without buttons, one dialog per click, closing, and the
// nested draw-only frames of a page rebuild inside the task update pass.
#include "screens/game_data_selector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_data.h"
#include "engine/input.h"
#include "engine/task.h"
#include "screens/button_controller.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/memory_save_slots.h"

namespace {

using zorbe_test::MediaTest;

// The slots hold the last message of each save.
struct SelectorWorld : zorbe_test::MemorySaveSlots {
  int32_t storedPage = 0;
  int32_t autoSave = 0;
  bool paused = false;
  bool windowOpen = true;
  int suspends = 0, windowResumes = 0, menuPauses = 0, menuResumes = 0;
  std::vector<const ConfirmDialogLayout*> dialogs;
  bool dialogOpen = false;
  int result = -1;
  int drawFrames = 0;
  std::vector<std::string> sounds;
  bool freeInFrames = false;
  std::vector<size_t> pendingBefore, pendingAfter;
};

class FakeSaveLoadServices : public SaveLoadServices {
 public:
  FakeSaveLoadServices(SelectorWorld& w, CInput& in) : w_(w), in_(in) {}
  CInput* Input() override { return &in_; }
  void SetSystemPause(bool on) override { w_.paused = on; }
  bool SuspendMessageWindow() override {
    ++w_.suspends;
    return w_.windowOpen;
  }
  void ResumeMessageWindow() override { ++w_.windowResumes; }
  void PauseMenus() override { ++w_.menuPauses; }
  void ResumeMenus() override { ++w_.menuResumes; }
  bool SaveGameState(int slot) override { return w_.Save(slot, "saved"); }
  bool LoadGameState(int slot) override { return w_.Load(slot); }
  bool DeleteSlot(int slot) override { return w_.Delete(slot); }
  std::unique_ptr<CGameData> ReadSlot(int slot) override {
    return w_.Read(slot, "2026/12/12 15:00", &GameStateBlock::MessageText);
  }
  std::string ThumbnailPath(int) override { return {}; }
  void PlaySound(const std::string& f) override { w_.sounds.push_back(f); }
  void PlayVoice(const std::string&) override {}
  void StopVoice() override {}
  void StepDrawFrame() override {
    ++w_.drawFrames;
    if (!w_.freeInFrames) return;
    // What the main loop's draw-only frame does with the task list.
    w_.pendingBefore.push_back(PendingTaskFrees());
    FreeDeferredTasks();
    DrawAllTasks();
    w_.pendingAfter.push_back(PendingTaskFrees());
  }
  void OpenDialog(const ConfirmDialogLayout& layout) override {
    w_.dialogs.push_back(&layout);
    w_.dialogOpen = true;
    w_.result = -1;
  }
  bool DialogOpen() override { return w_.dialogOpen; }
  int DialogResult() override { return w_.result; }
  void ClearDialogResult() override { w_.result = -1; }
  int32_t StoredPage() override { return w_.storedPage; }
  void StorePage(int32_t page) override { w_.storedPage = page; }
  int32_t AutoSaveSlot() override { return w_.autoSave; }
  void SaveGlobalFlags() override {}
  void ReportLayoutError(const std::string&) override { w_.calls.push_back("layout error"); }
  int ScreenWidth() override { return 640; }

 private:
  SelectorWorld& w_;
  CInput& in_;
};

// A 3 x 2 grid of 150 x 100 cards from (40, 60), steps 200 and 150, with a
// 20 x 20 dustbox at (120, 70) of used cards.
std::string Layout(const std::string& mode, const std::string& grid, bool dialogButtons = true) {
  const std::string yes = dialogButtons ? R"(<yes x="10" y="60" normal="yes.png" over="yes_on.png"/>)" : "";
  const std::string no = dialogButtons ? R"(<no x="110" y="60" normal="no.png" over="no_on.png"/>)" : "";
  auto dialog = [&](const char* name) {
    return std::string("<") + name + R"( x="100" y="100" file=")" + name + R"(.png">)" + yes + no + "</" + name + ">";
  };
  return "<" + mode + R"( x="0" y="0" itemx="40" itemy="60" )" + grid + R"(>
  <sound open="open.ogg" close="close.ogg" ok="ok.ogg" delete="delete.ogg"/>
  <empty file="empty.png" over=""/><data file="data.png" over=""/><autosave file="autosave.png" over=""/>
  <messagefont x="4" y="4" width="140" height="40" size="14" color="#FFFFFF"/>
  <datefont x="4" y="80" size="12" color="#FFFF00"/>
  <dustbox x="120" y="70" file="dust.png" over=""/>
  <prev x="100" y="420" file="prev.png" over=""/>
  <next x="300" y="420" file="next.png" over=""/>
  <back x="500" y="420" file="back.png" over=""/>
</)" + mode +
         ">\n<dialog>" + dialog("save") + dialog("load") + dialog("overwrite") + dialog("delete") + "</dialog>\n";
}

constexpr char kGrid[] = R"(stepx="200" stepy="150" column="3" row="2" pagemax="4")";

class SaveLoadTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    world.saveFolder = dir_.path() + "/";
    WritePicture("prev.png", 60, 30, 0x808080, 0x808080);
    WritePicture("next.png", 60, 30, 0x808080, 0x808080);
    WritePicture("back.png", 60, 30, 0x808080, 0x808080);
    WritePicture("autosave.png", 150, 100, 0x8080FF, 0x8080FF);
    WritePicture("data.png", 150, 100, 0x80FF80, 0x80FF80);
    WritePicture("empty.png", 150, 100, 0x404040, 0x404040);
    WritePicture("dust.png", 20, 20, 0xFF0000, 0xFF0000);
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  CGameDataSelector* Open(const std::string& mode, const std::string& grid = kGrid, bool dialogButtons = true) {
    WriteBytes("system.xml", Layout(mode, grid, dialogButtons));
    auto* s =
        new CGameDataSelector(mode, dir_.path() + "/system.xml", std::make_unique<FakeSaveLoadServices>(world, input));
    screen = s;
    return s;
  }
  void Frame(int mx = 1, int my = 1, int buttons = 0) {
    input.PrevButtons = input.Buttons;
    input.Buttons = buttons;
    input.MouseX = mx;
    input.MouseY = my;
    UpdateAllTasks();
    DrawAllTasks();
  }
  void Click(int mx, int my) {
    input.Buttons = 0;
    Frame(mx, my, INPUT_DECIDE);
  }
  // Slid in and past the controller's first 30 frames.
  void Settle() {
    for (int i = 0; i < CGameDataSelector::kSlideInFrames; ++i) Frame();
  }
  // The middle of the card in row r, column c (the screen slid in).
  static int CardX(int c) { return 40 + c * 200 + 50; }
  static int CardY(int r) { return 60 + r * 150 + 30; }
  void Answer(int role) {
    world.dialogOpen = false;
    world.result = role;
    Frame();
  }

  SelectorWorld world;
  CInput input;
  CGameDataSelector* screen = nullptr;
};

TEST_F(SaveLoadTest, PageOneOfThreeByTwoShowsSlotsSevenToTwelveWithTheAutosavePictures) {
  world.storedPage = 1;
  world.autoSave = 8;
  world.slots = {{7, "seven"}, {8, "auto"}, {11, "eleven"}};
  CGameDataSelector* s = Open("save");
  EXPECT_EQ(s->Page(), 1);
  EXPECT_EQ(s->PageCount(), 4);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(s->Card(i) != nullptr, i >= 6 && i < 12) << i;
  EXPECT_EQ(s->SlotNumber(1, 0, 0), 7);
  EXPECT_EQ(s->SlotNumber(1, 1, 2), 12);
  // Slot 7 is the top-left card.
  EXPECT_FLOAT_EQ(s->Card(6)->X, 40.0f);
  EXPECT_FLOAT_EQ(s->Card(6)->Y, 60.0f);
  EXPECT_FLOAT_EQ(s->Card(11)->X, 440.0f);
  EXPECT_FLOAT_EQ(s->Card(11)->Y, 210.0f);
  EXPECT_TRUE(s->Card(6)->HasData);
  EXPECT_FALSE(s->Card(8)->HasData);
  EXPECT_EQ(s->Card(7)->NormalPicture(), "autosave.png");
  EXPECT_EQ(s->Card(6)->NormalPicture(), "data.png");
  EXPECT_EQ(s->Card(8)->NormalPicture(), "empty.png");
  ASSERT_TRUE(s->Card(6)->Message);
  EXPECT_EQ(s->Card(6)->Message->Text(), "seven");
  EXPECT_TRUE(s->Card(6)->HasDustbox());
  EXPECT_FALSE(s->Card(8)->HasDustbox());
  // Opening holds the pause and sets the scenario's window and menus aside.
  EXPECT_TRUE(world.paused);
  EXPECT_EQ(world.suspends, 1);
  EXPECT_EQ(world.menuPauses, 1);
  EXPECT_EQ(world.sounds.front(), "open.ogg");
}

// A long last message stays inside its card: broken into as many lines as
// the message area (140 x 40 dots at size 14) holds, each no wider than it
// in the text's own font, the last one cut with an ellipsis.
TEST_F(SaveLoadTest, ACardsTextStaysInsideTheCard) {
  std::string longMessage;
  for (int i = 0; i < 60; ++i) longMessage += "\x82\xa0";  // あ
  world.slots = {{1, longMessage}};
  CGameDataSelector* s = Open("load");
  Settle();
  CGameDataSelectorSub* card = s->Card(0);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->Message);
  const CText& m = *card->Message;
  const int size = m.fontSize;
  ASSERT_EQ(size, 14);
  std::vector<std::string> lines;
  std::stringstream text(m.Text());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(static_cast<int>(lines.size()), m.maxLines);
  for (const std::string& line : lines) {
    // The font's width, or (no font in this world) a wide character's size.
    const int width =
        m.FontHandle() != -1 ? CText::MeasureString(line, m.FontHandle()) : static_cast<int>(line.size()) * size / 2;
    EXPECT_LE(4 + width, 4 + 140) << "inside the message area's width: " << line;
    EXPECT_LE(4 + width, card->Width()) << "inside the card";
  }
  EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "\x81\x63") << "the cut shows";
  EXPECT_LE((m.maxLines - 1) * m.linePitch + size, 40) << "inside its height";
  EXPECT_GE(m.maxLines, 1);
}

TEST_F(SaveLoadTest, TheStoredPageIsClampedAndThereIsAlwaysAPage) {
  struct Case {
    int32_t stored;
    const char* grid;
    int page, pages;
  };
  const Case cases[] = {
      {1200, kGrid, 3, 4},
      {-7, kGrid, 0, 4},
      {0, R"(stepx="200" stepy="150" column="3" row="2")", 0, 1},                // no pagemax
      {5, R"(stepx="200" stepy="150" column="3" row="2" pagemax="20")", 5, 16},  // 20 x 6 > 100
      {0, R"(stepx="0" stepy="0" column="11" row="10" pagemax="1")", 0, 1},      // 110 cards on a page
  };
  for (const Case& k : cases) {
    world.storedPage = k.stored;
    CGameDataSelector* s = Open("load", k.grid);
    EXPECT_EQ(s->Page(), k.page) << k.grid << " " << k.stored;
    EXPECT_EQ(s->PageCount(), k.pages) << k.grid;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(s->Card(i) == nullptr || (i >= 0 && i < 100));
    delete s;
    EXPECT_EQ(world.storedPage, k.page) << "the page stored back is the one shown";
  }
  // With one page, left and right stay on page 0 (never page -1).
  world.storedPage = 0;
  CGameDataSelector* s = Open("load", R"(stepx="200" stepy="150" column="3" row="2")");
  Frame(1, 1, INPUT_LEFT);
  EXPECT_EQ(s->Page(), 0);
  input.Buttons = 0;
  Frame(1, 1, INPUT_RIGHT);
  EXPECT_EQ(s->Page(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_NE(s->Card(i), nullptr);
}

TEST_F(SaveLoadTest, ClickingACardAsksTheRightQuestion) {
  world.slots = {{2, "two"}};
  CGameDataSelector* s = Open("save");
  Settle();
  // An empty card in save mode: the save dialog; a used one: overwrite.
  Click(CardX(0), CardY(0));
  ASSERT_EQ(world.dialogs.size(), 1u);
  EXPECT_EQ(world.dialogs[0]->File, "save.png");
  EXPECT_EQ(s->PendingAction(), CGameDataSelector::kSave);
  EXPECT_EQ(s->PendingSlot(), 1);
  Answer(1);  // no
  EXPECT_TRUE(world.calls.empty());
  EXPECT_EQ(s->PendingAction(), CGameDataSelector::kSave) << "no leaves it pending until the next dialog";
  Click(CardX(1), CardY(0));
  ASSERT_EQ(world.dialogs.size(), 2u);
  EXPECT_EQ(world.dialogs[1]->File, "overwrite.png");
  EXPECT_EQ(s->PendingSlot(), 2);
  Answer(2);  // close
  EXPECT_TRUE(world.calls.empty());
}

TEST_F(SaveLoadTest, LoadModeIgnoresEmptyCards) {
  world.slots = {{5, "five"}};
  CGameDataSelector* s = Open("load");
  Settle();
  Click(CardX(0), CardY(0));
  EXPECT_TRUE(world.dialogs.empty());
  EXPECT_EQ(s->PendingAction(), CGameDataSelector::kNone);
  Click(CardX(1), CardY(1));  // slot 5
  ASSERT_EQ(world.dialogs.size(), 1u);
  EXPECT_EQ(world.dialogs[0]->File, "load.png");
  EXPECT_EQ(s->PendingSlot(), 5);
}

// The keys and the pad: down and up light the cards that can be taken (a
// used one to load), in the card's over picture as the pointer does; decide
// asks about the lit card wherever the pointer rests; left and right go from
// card to card and turn the page at the edge, once a press.
// Keys right after the screen opens: the card is asked about while the
// screen still slides in, and it goes on sliding in under the question (it
// stood where the key found it, a part of the scene beside it, until the
// question was answered).
TEST_F(SaveLoadTest, ACardTakenWhileTheScreenSlidesInAsksAtOnceAndTheScreenSlidesOn) {
  CGameDataSelector* s = Open("save");
  Frame();
  Frame();
  input.Buttons = 0;
  Frame(input.MouseX, input.MouseY, INPUT_DOWN);
  input.Buttons = 0;
  Frame(input.MouseX, input.MouseY, INPUT_DECIDE);
  ASSERT_EQ(world.dialogs.size(), 1u) << "the question at once";
  const float asked = s->SlideOffset();
  ASSERT_GT(asked, 0.0f) << "asked while sliding in";
  Frame();
  EXPECT_LT(s->SlideOffset(), asked) << "the screen slides on under the question";
  for (int i = 0; i < CGameDataSelector::kSlideInFrames; ++i) Frame();
  EXPECT_FLOAT_EQ(s->SlideOffset(), 0.0f) << "and comes to rest";
  Answer(1);
  EXPECT_FLOAT_EQ(s->SlideOffset(), 0.0f);
}

TEST_F(SaveLoadTest, KeysLightTheCardsThatCanBeTakenAndDecideAsksAboutTheLitOne) {
  world.slots = {{2, "two"}, {5, "five"}, {8, "eight"}};
  CGameDataSelector* s = Open("load");
  Settle();
  // A press where the pointer rests (moving it would hand it the light).
  const auto press = [&](int bit) {
    input.Buttons = 0;
    Frame(input.MouseX, input.MouseY, bit);
  };
  press(INPUT_DOWN);
  ASSERT_NE(s->Card(1), nullptr);
  EXPECT_TRUE(s->Card(1)->Lit) << "slot 2, the first used card";
  EXPECT_FALSE(s->Card(0)->Lit);
  press(INPUT_DOWN);
  EXPECT_TRUE(s->Card(4)->Lit) << "slot 5; the empty cards between are passed";
  EXPECT_FALSE(s->Card(1)->Lit);
  press(INPUT_UP);
  EXPECT_TRUE(s->Card(1)->Lit);
  EXPECT_TRUE(world.dialogs.empty()) << "a move asks nothing";
  press(INPUT_DECIDE);
  ASSERT_EQ(world.dialogs.size(), 1u);
  EXPECT_EQ(world.dialogs[0]->File, "load.png");
  EXPECT_EQ(s->PendingSlot(), 2);
  Answer(1);

  // The pointer moved onto a card takes the light back.
  input.Buttons = 0;
  Frame(CardX(1), CardY(1));
  Frame(CardX(1), CardY(1));
  EXPECT_TRUE(s->Card(4)->Lit);
  EXPECT_FALSE(s->Card(1)->Lit);

  // Right from the page's last used card (the pointer's) turns the page and
  // lights the first used card there (slot 8), once a press, held or not.
  press(INPUT_RIGHT);
  EXPECT_EQ(s->Page(), 1);
  ASSERT_NE(s->Card(7), nullptr);
  EXPECT_TRUE(s->Card(7)->Lit);
  Frame(input.MouseX, input.MouseY, INPUT_RIGHT);
  Frame(input.MouseX, input.MouseY, INPUT_RIGHT);
  EXPECT_EQ(s->Page(), 1) << "held: no page flies past";
  // Left before the page's first card: back to the last used card of page 1.
  press(INPUT_LEFT);
  EXPECT_EQ(s->Page(), 0);
  EXPECT_TRUE(s->Card(4)->Lit);
  press(INPUT_LEFT);
  EXPECT_TRUE(s->Card(1)->Lit) << "left goes back card by card";
  EXPECT_EQ(s->Page(), 0);
}

// Left and right light a card from the first press (the save mode takes any
// card), walking a row and on to the next one.
TEST_F(SaveLoadTest, TheFirstArrowLightsACardAndLeftAndRightWalkTheRows) {
  CGameDataSelector* s = Open("save");
  Settle();
  const auto press = [&](int bit) {
    input.Buttons = 0;
    Frame(1, 1, bit);
  };
  press(INPUT_RIGHT);
  EXPECT_EQ(s->Page(), 0);
  EXPECT_TRUE(s->Card(0)->Lit) << "the first press lights the first card";
  for (int i = 1; i < 6; ++i) {
    press(INPUT_RIGHT);
    EXPECT_TRUE(s->Card(i)->Lit) << i;
  }
  press(INPUT_RIGHT);
  EXPECT_EQ(s->Page(), 1);
  EXPECT_TRUE(s->Card(6)->Lit);
}

TEST_F(SaveLoadTest, YesGoesToSaveLoadOrDeleteWithTheRightSlot) {
  struct Case {
    const char* mode;
    bool dustbox;
    const char* call;
    bool closes;
  };
  const Case cases[] = {
      {"save", false, "save 4", false},
      {"load", false, "load 4", true},
      {"load", true, "delete 4", false},
      {"save", true, "delete 4", false},
  };
  for (const Case& k : cases) {
    world = SelectorWorld{};
    world.saveFolder = dir_.path() + "/";
    world.slots = {{4, "four"}};
    CGameDataSelector* s = Open(k.mode);
    Task* link = s;
    Settle();
    const int x = k.dustbox ? 40 + 125 : CardX(0), y = k.dustbox ? 60 + 150 + 75 : CardY(1);
    Click(x, y);
    ASSERT_EQ(world.dialogs.size(), 1u) << k.call;
    Answer(0);
    EXPECT_EQ(world.calls, std::vector<std::string>{k.call});
    EXPECT_EQ(world.paused, !k.closes);
    if (k.closes) {
      EXPECT_FALSE(link->Alive) << "the screen closes at once after a load";
      EXPECT_EQ(world.menuResumes, 1);
      EXPECT_EQ(world.windowResumes, 1);
      FreeDeferredTasks();
      FreeDeferredTasks();
      EXPECT_FALSE(world.paused);
    } else {
      EXPECT_EQ(s->PendingAction(), CGameDataSelector::kNone);
      delete s;
    }
    for (int i = 0; i < 60; ++i) Frame();
  }
}

TEST_F(SaveLoadTest, AfterASaveThePageIsReadAgainStepwiseAndTheNextClickCountsAtOnce) {
  CGameDataSelector* s = Open("save");
  Settle();
  Click(CardX(2), CardY(0));  // slot 3
  world.drawFrames = 0;
  Answer(0);
  EXPECT_EQ(world.calls, std::vector<std::string>{"save 3"});
  EXPECT_EQ(world.drawFrames, 2 * 6) << "two draw-only frames after each card";
  ASSERT_NE(s->Card(2), nullptr);
  EXPECT_TRUE(s->Card(2)->HasData) << "the card shows the new save";
  EXPECT_EQ(world.sounds.back(), "ok.ogg");
  // A click on another card right after: its question comes at once.
  const size_t asked = world.dialogs.size();
  Click(CardX(0), CardY(0));
  EXPECT_EQ(world.dialogs.size(), asked + 1);
}

TEST_F(SaveLoadTest, ADialogWithoutButtonsIsNeverOpenedAndTheScreenStaysUsable) {
  world.slots = {{1, "one"}};
  CGameDataSelector* s = Open("save", kGrid, false);
  Settle();
  Click(CardX(0), CardY(0));
  Click(CardX(1), CardY(0));
  EXPECT_TRUE(world.dialogs.empty());
  EXPECT_EQ(s->PendingAction(), CGameDataSelector::kNone);
  // Cancel still closes it.
  input.Buttons = 0;
  Frame(1, 1, INPUT_CANCEL);
  EXPECT_TRUE(s->Closing());
}

TEST_F(SaveLoadTest, OneClickOpensAtMostOneDialog) {
  // Every card on the same spot: a click hits all six.
  const char* grid = R"(stepx="0" stepy="0" column="3" row="2" pagemax="1")";
  for (const char* mode : {"load", "save"}) {
    for (bool dustbox : {false, true}) {
      world = SelectorWorld{};
      world.saveFolder = dir_.path() + "/";
      for (int n = 1; n <= 6; ++n) world.slots[n] = "used";
      CGameDataSelector* s = Open(mode, grid);
      Settle();
      Click(dustbox ? 40 + 125 : 60, dustbox ? 60 + 75 : 80);
      EXPECT_EQ(world.dialogs.size(), 1u) << mode << " dustbox " << dustbox;
      EXPECT_EQ(s->DialogsOpened(), 1);
      EXPECT_EQ(s->PendingSlot(), 1);
      delete s;
      for (int i = 0; i < 60; ++i) Frame();
    }
  }
}

TEST_F(SaveLoadTest, CancelSlidesOutAndGivesEverythingBack) {
  world.storedPage = 2;
  CGameDataSelector* s = Open("save");
  Settle();
  EXPECT_FLOAT_EQ(s->SlideOffset(), 0.0f);
  input.Buttons = 0;
  Frame(1, 1, INPUT_CANCEL);
  EXPECT_TRUE(s->Closing());
  EXPECT_EQ(world.sounds.back(), "close.ogg");
  Frame(1, 1, INPUT_CANCEL);  // a second cancel is ignored
  for (int i = 0; i < 28; ++i) Frame();
  EXPECT_TRUE(s->Alive);
  Frame();
  EXPECT_FALSE(s->Alive);
  EXPECT_EQ(world.menuResumes, 1);
  EXPECT_EQ(world.windowResumes, 1);
  EXPECT_FALSE(world.paused);
  EXPECT_EQ(world.storedPage, 2);
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(CountTasks(), 0) << "its cards and its controller went too";
}

TEST_F(SaveLoadTest, TheControllerButtonsTurnPagesAndClose) {
  CGameDataSelector* s = Open("load");
  Settle();
  Click(330, 435);  // next
  EXPECT_EQ(s->Page(), 1);
  Frame(131, 436);
  Click(130, 435);  // prev
  EXPECT_EQ(s->Page(), 0);
  Frame(131, 436);
  Click(130, 435);  // prev on page 0: the last page
  EXPECT_EQ(s->Page(), 3);
  Frame(331, 436);
  Click(330, 435);  // next on the last page: page 0
  EXPECT_EQ(s->Page(), 0);
  Frame(531, 436);
  Click(530, 435);  // back
  EXPECT_TRUE(s->Closing());
}

TEST_F(SaveLoadTest, NestedDrawFramesOfAPageRebuildFreeNothingDuringTheUpdatePass) {
  world.freeInFrames = true;
  CGameDataSelector* s = Open("load");
  Settle();
  // Right turns the page inside the update pass: the old cards are deleted
  // and the nested frames run the free step.
  Frame(1, 1, INPUT_RIGHT);
  EXPECT_EQ(s->Page(), 1);
  ASSERT_EQ(world.pendingBefore.size(), 12u);
  for (size_t i = 0; i < world.pendingBefore.size(); ++i) {
    EXPECT_GE(world.pendingBefore[i], 6u) << "the six old cards wait";
    EXPECT_EQ(world.pendingAfter[i], world.pendingBefore[i]) << "nothing freed inside the pass, frame " << i;
  }
  // Outside the pass the blocks go back.
  FreeDeferredTasks();
  FreeDeferredTasks();
  EXPECT_LT(PendingTaskFrees(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NE(s->Card(6 + i), nullptr);
}

TEST_F(SaveLoadTest, SlotPictureFormatsTakeOneIntegerConversionOnly) {
  EXPECT_EQ(FormatSlotPicture("system\\save\\no%02d.png", 7), "system\\save\\no07.png");
  EXPECT_EQ(FormatSlotPicture("no%d.png", 12), "no12.png");
  EXPECT_EQ(FormatSlotPicture("100%%_%03d.png", 3), "100%_003.png");
  EXPECT_EQ(FormatSlotPicture("bad%s.png", 3), "bad%s.png");
  EXPECT_EQ(FormatSlotPicture("two%d%d.png", 3), "two%d%d.png");
  EXPECT_EQ(FormatSlotPicture("plain.png", 3), "plain.png");
}

TEST_F(SaveLoadTest, AnUnreadableLayoutLeavesAnEmptyScreenThatCancelCloses) {
  auto* s =
      new CGameDataSelector("save", dir_.path() + "/missing.xml", std::make_unique<FakeSaveLoadServices>(world, input));
  EXPECT_EQ(world.calls, std::vector<std::string>{"layout error"});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(s->Card(i), nullptr);
  EXPECT_EQ(s->PageCount(), 1);
  Settle();
  input.Buttons = 0;
  Frame(1, 1, INPUT_CANCEL);
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_EQ(CountTasks(), 0);
}

TEST_F(SaveLoadTest, ReadsTheSampleLayout) {
  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::string data = std::string(root ? root : ZORBE_SOURCE_DIR "/tests") + "/../sample/data/";
  DataPath = data;
  world.slots = {{1, "one"}};
  for (const char* mode : {"save", "load"}) {
    auto* s = new CGameDataSelector(mode, data + "system.xml", std::make_unique<FakeSaveLoadServices>(world, input));
    EXPECT_EQ(s->PageCount(), 4);
    EXPECT_EQ(s->Columns(), 3);
    EXPECT_EQ(s->Rows(), 2);
    for (int action : {1, 2, 3}) EXPECT_EQ(s->DialogLayout(action).ButtonCount(), 2) << action;
    EXPECT_EQ(s->DialogLayout(2, CGameDataSelector::SlotHolds::SavedGame).ButtonCount(), 2);
    ASSERT_NE(s->Card(0), nullptr);
    EXPECT_TRUE(s->Card(0)->HasDustbox());
    EXPECT_NE(s->Controller()->Button(CGameDataSelector::kBackButton), nullptr);
    EXPECT_EQ(s->Controller()->Button(CGameDataSelector::kBackButton)->GetImageWidth(), 120);
    delete s;
  }
  EXPECT_TRUE(world.calls.empty()) << "no layout error";
  // (This fixture starts no font module: the texts' fonts are not made.)
  for (const std::string& m : sink_.errors) EXPECT_EQ(m, "CreateFont") << "every picture found";
  EXPECT_TRUE(sink_.info.empty());
}

}  // namespace
