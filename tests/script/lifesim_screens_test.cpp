// The calendar, schedule, shop, icon and click-wait commands against a
// recording maker of their screens: what each command asks of the screens,
// what it records in the game state, how the waits end, and what the screen
// clear and the restore after a load do.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/task.h"
#include "script/lifesim_model.h"
#include "tests/script/script_fixture.h"
#include "tests/support/null_presentation_factory.h"

namespace script_test {
namespace {

using Log = std::vector<std::string>;

// Calls go into a log shared with the other fakes, so a test can compare their order across
// objects. The destructor writes its own entry, which tells a page deleted at once from one merely
// asked to close.
class FakeCalendar : public AdvCalendarPage {
 public:
  FakeCalendar(Log* log, int x, int y, const std::string& file) : AdvCalendarPage(3190), log_(log) {
    log_->push_back("page " + file + " " + std::to_string(x) + " " + std::to_string(y));
  }
  ~FakeCalendar() override { log_->push_back("page deleted"); }
  void SetDate(int x, int y, const std::string& file) override {
    log_->push_back("date " + file + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void Show() override { log_->push_back("show"); }
  void Hide() override { log_->push_back("hide"); }
  void Close() override { log_->push_back("close"); }
  void ToggleVisible() override {}

 private:
  Log* log_;
};

class FakeSchedule : public AdvLifeSimScreen {
 public:
  // The frame count is the number of updates the player needs; with 4, the fourth update stores
  // the ids and makes Done true.
  FakeSchedule(Log* log, GameStateBlock& b, int frames) : AdvLifeSimScreen(3190), log_(log), b_(b), frames_(frames) {}
  ~FakeSchedule() override { log_->push_back("schedule deleted"); }
  bool Done() const override { return frames_ <= 0; }
  // The script stands still until the player is done: each frame of the
  // test counts down here.
  void Update() override {
    if (--frames_ == 0) {
      // These ids are not the command's arguments, so a test can tell that the script variables
      // were filled from the block after the player ended.
      const int32_t ids[5] = {10, 20, 20, 40, 50};
      for (int i = 0; i < 5; ++i) b_.ScheduleCommands[i] = ids[i];
    }
  }

 private:
  Log* log_;
  GameStateBlock& b_;
  int frames_;
};

class FakeShop : public AdvLifeSimScreen {
 public:
  // Unlike the schedule, the shop has no result to ask for: it answers through the sink, and it is
  // over once its task is gone.
  FakeShop(ShopChoiceSink sink, int frames) : AdvLifeSimScreen(3190), sink_(std::move(sink)), frames_(frames) {
    Key = kShopTaskKey;
  }
  void Update() override {
    if (--frames_ == 0) {
      // The choice is handed over before the task deletes itself, so it has reached the script by
      // the time the shop is no longer found. Deletion comes last because no member may be used
      // after it.
      sink_(7, 3, 2500);
      DeleteTask(this);
    }
  }

 private:
  ShopChoiceSink sink_;
  int frames_;
};

class FakePicker : public AdvIconPicker {
 public:
  explicit FakePicker(Log* log) : AdvIconPicker(3190), log_(log) {}
  void Clear() override { log_->push_back("icons cleared"); }
  bool AddIcon(int n, const std::string& picture, const std::string& name) override {
    log_->push_back("icon " + std::to_string(n) + " " + picture + " " + name);
    // Icon numbers 0 to 15 are accepted; others are logged too, but refused.
    return n >= 0 && n < 16;
  }
  int Selection() const override { return selection; }
  // Tests write this directly to act as the player; -1 means that no icon is chosen.
  int selection = -1;

 private:
  Log* log_;
};

class FakeClickMap : public AdvClickMap {
 public:
  explicit FakeClickMap(Log* log) : log_(log) {}
  bool Load(int x, int y, const std::string& file) override {
    log_->push_back("map " + file + " " + std::to_string(x) + " " + std::to_string(y));
    x_ = x;
    y_ = y;
    loaded_ = true;
    return true;
  }
  // The answer depends on both the picture's corner and the point asked for, so a mistake in
  // either shows. Before a map is loaded it is 0.
  int RedAt(int x, int y) const override { return loaded_ ? x - x_ + y - y_ : 0; }

 private:
  Log* log_;
  int x_ = 0, y_ = 0;
  bool loaded_ = false;
};

class RecordingScreens : public LifeSimScreenMaker {
 public:
  AdvCalendarPage* CreateCalendarPage(int x, int y, const std::string& file) override {
    return new FakeCalendar(&log, x, y, file);
  }
  // Just declared here, because it returns a PanelLog, a class defined further down.
  AdvLifeSimPanel* CreateMonthSheet(GameStateBlock&) override;
  AdvLifeSimScreen* CreateSchedule(GameStateBlock& b, const std::array<int32_t, 5>& c) override {
    // The five numbers are written without gaps, so 4, 4, 4, 2, 4 appears as "schedule 44424".
    log.push_back("schedule " + std::to_string(c[0]) + std::to_string(c[1]) + std::to_string(c[2]) +
                  std::to_string(c[3]) + std::to_string(c[4]));
    return new FakeSchedule(&log, b, scheduleFrames);
  }
  AdvLifeSimScreen* CreateShop(GameStateBlock&, ShopMode mode, ShopChoiceSink sink) override {
    log.push_back("shop " + std::to_string(int(mode)));
    return new FakeShop(std::move(sink), 3);
  }
  // Remembers the latest picker so a test can set its selection. The pointer does not own it, so
  // it must not be used once the task system has freed the picker.
  AdvIconPicker* CreateIconPicker(GameStateBlock&) override { return picker = new FakePicker(&log); }
  AdvClickMap* CreateClickMap() override { return new FakeClickMap(&log); }
  Log log;
  int scheduleFrames = 4;
  FakePicker* picker = nullptr;
};

class PanelLog : public AdvLifeSimPanel {
 public:
  // The name goes into each entry, so panels that share one log can be told apart.
  PanelLog(Log* log, std::string name) : AdvLifeSimPanel(3190), log_(log), name_(std::move(name)) {}
  void Open() override { log_->push_back("open " + name_); }
  void Close() override { log_->push_back("close " + name_); }
  void ShowChange(int32_t which, int64_t delta) override {
    log_->push_back("change " + name_ + " " + std::to_string(which) + " " + std::to_string(delta));
  }
  void Refresh() override { log_->push_back("refresh " + name_); }

 private:
  Log* log_;
  std::string name_;
};

AdvLifeSimPanel* RecordingScreens::CreateMonthSheet(GameStateBlock&) { return new PanelLog(&log, "sheet"); }

class ScreensFactory : public NullPresentationFactory {
 public:
  AdvLifeSimPanel* CreateLifeSimPanel(LifeSimPanelKind kind, GameStateBlock&, int index) override {
    // Panels are named by kind and index: "3/1" is kind 3, index 1.
    return new PanelLog(&screens.log, std::to_string(int(kind)) + "/" + std::to_string(index));
  }
  LifeSimScreenMaker* LifeSimScreens() override { return &screens; }
  RecordingScreens screens;
};

class InputHost : public TestHost {
 public:
  CInput* Input() override { return &input; }
  // The position comes from the same input object the tests fill in, so moving the mouse means
  // setting two fields.
  void MousePosition(int32_t& x, int32_t& y) override {
    x = input.MouseX;
    y = input.MouseY;
  }
  CInput input;
};

class LifeSimScreens : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    InitTaskSystem();
    // Replaces the script made by the base fixture with one that uses the recording factory and
    // the test's input. The task system is started first, because the screens it makes are tasks.
    script = std::make_unique<CAdvScript>(block.get(), &inputHost, &factory);
  }
  void TearDown() override {
    // The script goes first, then the tasks. The fakes still write to the log while they are
    // destroyed, which works because the factory is a member and outlives TearDown.
    script.reset();
    ShutdownTaskSystem();
    ScriptFixture::TearDown();
  }
  // One frame: the tasks, then the script.
  void Step() {
    UpdateAllTasks();
    // Tasks whose deletion was put off are freed between the updates and the script, so the script
    // does not meet a screen that ended in this frame.
    FreeDeferredTasks();
    Frame();
  }
  void Run(const std::string& text, int frames = 20) {
    Load(text);
    // Stops early at the end of the text. A small frame count leaves the script in the middle of a
    // wait, which is how the tests look at the state before the wait ends.
    for (int i = 0; i < frames && !(script->CurrentToken == TK_EOF && script->AtEndOfText()); ++i) Step();
  }
  Log& log() { return factory.screens.log; }
  ScreensFactory factory;
  InputHost inputHost;
};

TEST_F(LifeSimScreens, CalendarPageIsRecordedAndAnEmptyNameRemovesPageAndRecords) {
  Run("CALENDAR \"cal\\page.png\", 30, 40\nCALENDARTIME \"cal\\d5.png\", 12, 34\nCALENDARHIDE\nCALENDARSHOW\n");
  EXPECT_EQ(log(), (Log{"page cal\\page.png 30 40", "date cal\\d5.png 12 34", "hide", "show"}));
  EXPECT_TRUE(script->HasCalendar());
  EXPECT_STREQ(block->CalendarFile, "cal\\page.png");
  EXPECT_EQ(int32_t(block->CalendarX), 30);
  EXPECT_STREQ(block->CalendarTimeFile, "cal\\d5.png");
  EXPECT_EQ(int32_t(block->CalendarTimeB), 34);
  log().clear();
  // By the second CALENDARTIME the page is gone. It must neither reach a screen nor fill the
  // record again, so "late.png" appears nowhere.
  Run("CALENDARTIME \"\"\nCALENDARTIME \"late.png\", 1, 2\n");
  // The page flies out, and neither record would bring it back after a load.
  EXPECT_EQ(log(), (Log{"close"}));
  EXPECT_EQ(script->Calendar, nullptr);
  EXPECT_STREQ(block->CalendarFile, "");
  EXPECT_STREQ(block->CalendarTimeFile, "");
}

TEST_F(LifeSimScreens, CalendarTwiceReplacesThePageAtOnceAndShortLinesStayOnTheirLine) {
  // The second line leaves out y, which then counts as 0. The third has no file name at all: it
  // makes no page, and the next line still runs.
  Run("CALENDAR \"a.png\", 1, 2\nCALENDAR \"b.png\", 3\nCALENDAR 5\nX = 1\n");
  EXPECT_EQ(log(), (Log{"page a.png 1 2", "page deleted", "page b.png 3 0"}));
  EXPECT_EQ(Var("X"), 1);
  // A new page starts without a date: a load must not put the old one on it.
  Run("CALENDARTIME \"d.png\", 1, 1\nCALENDAR \"e.png\", 0, 0\n");
  EXPECT_STREQ(block->CalendarTimeFile, "");
  // A file name longer than the field is cut to it.
  Run("CALENDAR \"" + std::string(400, 'c') + "\", 0, 0\n");
  // The name fills 255 characters, leaving one byte of the field for the terminating zero.
  EXPECT_EQ(std::string(block->CalendarFile), std::string(255, 'c'));
}

TEST_F(LifeSimScreens, MonthSheetOpenedTwiceLetsTheFirstSinkAway) {
  Run("CALENDAR_OPEN\nCALENDAR_OPEN\nCALENDAR_CLOSE\nCALENDAR_CLOSE\n");
  // Opening again closes the first sheet and makes another. The second CALENDAR_CLOSE finds no
  // sheet and adds nothing to the log.
  EXPECT_EQ(log(), (Log{"open sheet", "close sheet", "open sheet", "close sheet"}));
  EXPECT_EQ(script->CalendarPage, nullptr);
}

TEST_F(LifeSimScreens, ScheduleWaitsForTheScreenAndHandsBackTheIdsInSlotOrder) {
  // Two frames are too few for the player: the command runs in the first, and the second uses one
  // of its four updates. The statement after it must not have run yet.
  Run("SCHEDULE 4, 4, 4, 2, 4\nX = 1\n", 2);
  EXPECT_EQ(Var("X"), 0);  // still waiting
  ASSERT_NE(script->Schedule, nullptr);
  // Ends as soon as the script lets go of the schedule; the bound of 10 keeps a wait that never
  // ends from hanging the test.
  for (int i = 0; i < 10 && script->Schedule; ++i) Step();
  EXPECT_EQ(script->Schedule, nullptr);
  const float want[5] = {10, 20, 20, 40, 50};
  for (int i = 0; i < 5; ++i) {
    const std::string name = "_SCHEDULE_COMMAND(" + std::to_string(i) + ")";
    EXPECT_EQ(Var(name.c_str()), want[i]) << i;
  }
  EXPECT_EQ(log().front(), "schedule 44424");
  EXPECT_EQ(log().back(), "schedule deleted");
}

TEST_F(LifeSimScreens, ScheduleWaitWithoutAScheduleEndsTheStatement) {
  // SCHEDULE2 on its own has nothing to wait for, so the next line runs instead of the script
  // standing still.
  Run("SCHEDULE2\nX = 1\n");
  EXPECT_EQ(Var("X"), 1);
  // Without a maker the command changes nothing and never hangs.
  script = std::make_unique<CAdvScript>(block.get(), &inputHost);
  Run("SCHEDULE 1, 1, 1, 1, 1\nY = 2\n");
  EXPECT_EQ(Var("Y"), 2);
}

TEST_F(LifeSimScreens, ShopWaitsWhileItLivesAndHandsBackItsChoice) {
  // Reading _ITEM in the next statement would show if the script moved on before the shop had
  // handed over its choice.
  Run("SHOPMODE_SELL\nX = _ITEM\n", 2);
  EXPECT_EQ(Var("X"), 0);
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(Var("_ITEM"), 7);
  EXPECT_EQ(Var("_ITEMNO"), 3);
  EXPECT_EQ(Var("_PRICE"), 2500);
  EXPECT_EQ(log(), (Log{"shop 2"}));
}

TEST_F(LifeSimScreens, ClickWaitEndsOnAnIconOrADecisionAndReadsTheMap) {
  Run("SELECT_ICON_INIT\nSELECT_ICON_ADD 2, \"icon\\a.png\", \"A\"\nSELECT_MOUSECLICK \"map.png\", 100, 50\nX = 1\n",
      3);
  EXPECT_EQ(Var("X"), 0);
  ASSERT_NE(factory.screens.picker, nullptr);
  // The map lies at 100, 50, so the point 130, 60 is 30 across and 10 down inside it. The fake map
  // answers 30 + 10, the 40 expected in _COLOR.
  inputHost.input.MouseX = 130;
  inputHost.input.MouseY = 60;
  // Choosing an icon ends the wait by itself: no button is pressed in this part.
  factory.screens.picker->selection = 2;
  Step();
  Step();
  EXPECT_EQ(Var("X"), 1);
  EXPECT_EQ(Var("_SELECT"), 2);
  EXPECT_EQ(Var("_COLOR"), 40);
  EXPECT_EQ(Var("_X"), 130);
  EXPECT_EQ(script->ClickMap, nullptr);
  EXPECT_EQ(log(), (Log{"icons cleared", "icon 2 icon\\a.png A", "map map.png 100 50"}));
  // Without a map file: a decision elsewhere, colour 0.
  factory.screens.picker->selection = -1;
  // Without an icon or a press the wait goes on, so Y is still 0 after two frames.
  Run("SELECT_MOUSECLICK\nY = 1\n", 2);
  EXPECT_EQ(Var("Y"), 0);
  inputHost.input.Buttons = INPUT_DECIDE;
  Step();
  EXPECT_EQ(Var("Y"), 1);
  EXPECT_EQ(Var("_COLOR"), 0);
  EXPECT_EQ(Var("_SELECT"), -1);
}

// A layer whose picture is opaque over one rectangle of the screen.
class ClickedLayer final : public AdvLayer {
 public:
  ClickedLayer(int left, int top, int right, int bottom)
      : AdvLayer(3000.0f), left_(left), top_(top), right_(right), bottom_(bottom) {}
  void StartFadeOut(int) override {}
  // The right and bottom edges do not belong to the rectangle, so neighbouring layers share no
  // point.
  bool OpaqueAt(int x, int y) override { return x >= left_ && x < right_ && y >= top_ && y < bottom_; }

 private:
  int left_, top_, right_, bottom_;
};

// _LAYER is the highest layer in use (127 down to 1) opaque under the
// click, else 0; layer 0 is never taken.
TEST_F(LifeSimScreens, ClickWaitNamesTheLayerUnderTheClick) {
  const struct {
    int n;
    ClickedLayer* layer;
  } layers[] = {{0, new ClickedLayer(0, 0, 640, 480)},
                {3, new ClickedLayer(0, 0, 200, 200)},
                {40, new ClickedLayer(100, 100, 300, 300)},
                {90, new ClickedLayer(0, 0, 640, 480)}};
  for (const auto& l : layers) {
    script->Layers[static_cast<size_t>(l.n)] = l.layer;
    block->LayerRecords[l.n].Used = l.n != 90;  // 90 holds a layer but no record in use
  }
  // At 150, 150 both 3 and 40 are opaque and the higher one wins. At 500, 400 just 0 and 90 are:
  // the one is never taken and the other has no record in use, so the answer is 0.
  const struct { int x, y, layer; } clicks[] = {{150, 150, 40}, {50, 50, 3}, {250, 250, 40}, {500, 400, 0}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    // The odd start value shows that the command really writes 0 when it finds no layer.
    script->SetVariable("_LAYER", 77);
    // Clears the button left down by the row before, so that the press below is a new one and the
    // wait does not end early.
    inputHost.input = CInput();
    Run("SELECT_MOUSECLICK\n", 2);
    inputHost.input.MouseX = c.x;
    inputHost.input.MouseY = c.y;
    inputHost.input.Buttons = INPUT_DECIDE;
    Step();
    EXPECT_EQ(Var("_LAYER"), c.layer);
  }
}

TEST_F(LifeSimScreens, BarSetCountsAndSetDirectJumps) {
  Run("LIFEBAR_LOAD 1, \"bar.png\"\nLIFEBAR_SETMAX 1, 100\nLIFEBAR_SET 1, 40\nLIFEBAR_SETDIRECT 1, 10\n"
      "LIFEBAR_ADD 1, 5\n");
  // LIFEBAR_SET is shown as a change, while LIFEBAR_SETDIRECT just refreshes the bar to its new
  // value. LIFEBAR_ADD passes its amount, 5, along with the change.
  EXPECT_EQ(log(), (Log{"refresh 3/1", "change 3/1 3 0", "refresh 3/1", "change 3/1 2 5"}));
}

TEST_F(LifeSimScreens, LoadRebuildsWhatTheGameStateRecords) {
  block->MoneyPanelOpen = 1;
  block->CalendarOpen = 1;
  using F = lifesim::LifeBarField;
  // The flags are written as raw bytes because the restore has nothing but the record to go by.
  // Bar 5 is loaded and shown, bar 6 loaded and hidden.
  uint8_t* bar = lifesim::LifeBarBytes(*block, 5);
  bar[F::Loaded] = 1;
  bar[F::Shown] = 1;
  uint8_t* hidden = lifesim::LifeBarBytes(*block, 6);
  hidden[F::Loaded] = 1;
  CopyTextField(block->CalendarFile, sizeof block->CalendarFile, "page.png");
  block->CalendarX = 9;
  CopyTextField(block->CalendarTimeFile, sizeof block->CalendarTimeFile, "day.png");
  block->CalendarTimeA = 4;
  script->RestoreLifeSim();
  // Bar 6 is missing here because a hidden bar is made but not opened. The page comes before its
  // date, which needs a page to be put on.
  EXPECT_EQ(log(), (Log{"open 0/0", "open 2/0", "open 3/5", "page page.png 9 0", "date day.png 4 0"}));
  EXPECT_TRUE(script->LifeBarMade[5]);
  EXPECT_TRUE(script->LifeBarMade[6]);
  EXPECT_NE(script->LifeBars[6], nullptr);
  // A loaded game goes through the same restore.
  Load("X = 1\n");
  script->FillSaveState();
  auto saved = std::make_unique<GameStateBlock>();
  // The state is copied out before the screen clear, so the load has to work from the saved block
  // and not from what the script still holds.
  std::memcpy(saved.get(), block.get(), sizeof(GameStateBlock));
  script->ClearScreen();
  // Drops what the screen clear may have logged, so the comparison below sees the load alone.
  log().clear();
  ASSERT_TRUE(script->LoadGameStateBlock(*saved)) << (Boxes().empty() ? "" : Boxes().back());
  EXPECT_EQ(log(), (Log{"open 0/0", "open 2/0", "open 3/5", "page page.png 9 0", "date day.png 4 0"}));
  // The screen clear takes every widget away at once.
  script->ClearScreen();
  EXPECT_EQ(script->Calendar, nullptr);
  EXPECT_EQ(script->MoneyPanel, nullptr);
  EXPECT_EQ(script->LifeBars[5], nullptr);
  EXPECT_FALSE(script->LifeBarMade[5]);
}

}  // namespace
}  // namespace script_test
