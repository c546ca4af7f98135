// The life-simulation commands: their effects on the game-state block and
// the script variables, with and without panels, and the date arithmetic
// they rely on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/task.h"
#include "script/lifesim_model.h"
#include "script/script_messages.h"
#include "tests/script/script_fixture.h"
#include "tests/support/null_presentation_factory.h"

namespace script_test {
namespace {

// ---- Date arithmetic ----

TEST(LifeSimDate, WeekdayOfMonthStartTable) {
  // Weekdays count from Sunday as 0: 1 January 2001 was a Monday, hence 1. The two March rows
  // check the century rule, since 2000 has a 29 February and 1900 has none, which moves the first
  // of March by a day.
  struct Case {
    int year, month, weekday;
  } cases[] = {{2001, 1, 1}, {2000, 3, 3}, {1900, 3, 4}, {2024, 2, 4}, {2026, 12, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(lifesim::WeekdayOfMonthStart(c.year, c.month), c.weekday) << c.year << "-" << c.month;
  // Months outside 1..12 never index past the month table.
  for (int m : {0, 13, -5, INT_MAX, INT_MIN}) {
    // For a month that does not exist the weekday has no right value, so the test asks just for
    // something within 0..6. The month length is fixed, though: it must be 0.
    const int w = lifesim::WeekdayOfMonthStart(2001, m);
    EXPECT_TRUE(w >= 0 && w <= 6) << m;
    EXPECT_EQ(lifesim::DaysInMonth(2001, m), 0) << m;
  }
}

// Each row holds a start date, the number of days to add and the date expected. In the fifth row
// 30 + 5 is 35, past the 31 days of January, and the result is 1 February, not 4 February. A step
// back stops within the month: 2 - 9 gives day 1 of the same May.
TEST(LifeSimDate, AddDaysTable) {
  struct Case {
    int y, m, d, n, y2, m2, d2;
  } cases[] = {
      {2001, 2, 28, 1, 2001, 3, 1},   // non-leap February
      {2000, 2, 28, 1, 2000, 2, 29},  // leap day
      {2000, 2, 29, 1, 2000, 3, 1},   //
      {2001, 12, 31, 1, 2002, 1, 1},  // the year rolls
      {2001, 1, 30, 5, 2001, 2, 1},   // the surplus is not carried
      {2001, 5, 10, -3, 2001, 5, 7},  //
      {2001, 5, 2, -9, 2001, 5, 1},   // never below day 1
      {2001, 0, 5, 1, 2001, 1, 6},    // month 0 is taken as 1
      {2001, 13, 5, 1, 2001, 12, 6},  // month 13 as 12
      {2001, 4, 0, 0, 2001, 4, 1},    // day 0 as 1
  };
  for (const auto& c : cases) {
    auto owner = std::make_unique<GameStateBlock>();
    GameStateBlock& b = *owner;
    // The block is cleared for each row, so no date or weekday is left from the row before.
    std::memset(&b, 0, sizeof b);
    b.GameYear = c.y;
    b.GameMonth = c.m;
    b.GameDay = c.d;
    lifesim::AddDays(b, c.n);
    // The cast gives gtest a temporary int32_t copy, so its reference parameters do not bind to
    // the field inside the block.
    EXPECT_EQ(int32_t(b.GameYear), c.y2) << c.y << "-" << c.m << "-" << c.d << " + " << c.n;
    EXPECT_EQ(int32_t(b.GameMonth), c.m2) << c.y << "-" << c.m << "-" << c.d << " + " << c.n;
    EXPECT_EQ(int32_t(b.GameDay), c.d2) << c.y << "-" << c.m << "-" << c.d << " + " << c.n;
    // The expected weekday is computed from the date the block ended on. This checks that AddDays
    // stores a weekday that agrees with its own result, also in the rows where the date was
    // corrected.
    EXPECT_EQ(int32_t(b.GameWeekday), lifesim::WeekdayOf({b.GameYear, b.GameMonth, b.GameDay}));
  }
}

TEST(LifeSimDate, HolidayIndexStaysInsideTheTable) {
  // The index is the day of the year counted from 0, so 9 January gives 8 and the last day of a
  // common year gives 364. The 366th day of a leap year would give 365, so it shares the entry of
  // the day before.
  EXPECT_EQ(lifesim::HolidayIndex({2001, 1, 9}), 8);
  EXPECT_EQ(lifesim::HolidayIndex({2001, 12, 31}), 364);
  EXPECT_EQ(lifesim::HolidayIndex({2000, 12, 31}), 364);  // leap year: clamped
}

TEST(LifeSimMoney, AddClampedNearTheLimits) {
  // INT32_MAX - 5 + 100 does not fit in 32 bits, so the sum has to be formed in a wider type
  // before it is compared with the limit.
  EXPECT_EQ(lifesim::AddClamped(INT32_MAX - 5, 100, INT32_MAX), INT32_MAX);
  EXPECT_EQ(lifesim::AddClamped(999999900, 500, 999999999), 999999999);
  // The amount itself lies below the 32-bit range, which is why it is passed as int64_t. The floor
  // is 0, not the negative sum.
  EXPECT_EQ(lifesim::AddClamped(10, -int64_t(INT32_MAX) - 100, 999), 0);
  // With a negative limit the floor wins: 15 is cut to -3 and then raised to 0, so the result is
  // never below zero.
  EXPECT_EQ(lifesim::AddClamped(10, 5, -3), 0);
}

// ---- Commands ----

class LifeSimCommands : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    // The money tables below expect sums to stop at 999999999, so both limits are put into the
    // block before a script runs.
    block->MoneyMax = 999999999;
    block->RepaymentMax = 999999999;
  }
  // The game state is not reset here, so a second Run in the same test goes on from what the first
  // one left. Several tests below depend on that.
  void Run(const std::string& text) {
    Load(text);
    RunToEnd();
  }
  // Reads a four-byte little-endian number at a byte offset inside the bar's record; the offsets
  // come from LifeBarField. The one-byte flags are read straight from the bytes instead.
  int32_t Bar(int n, size_t field) { return GetLe32(&block->LifeBarRecords[n], field); }
};

TEST_F(LifeSimCommands, MoneyWithoutPanel) {
  // The MINIMONEY commands work on the same sum as the MONEY ones: 300 + 7 - 2 is 305. Negative
  // amounts turn the direction round, so MONEY_SUB -200 makes 500 of 300. In the last row the sum
  // of 4000000000 would overflow 32 bits, yet it must end at the limit.
  struct Case {
    const char* script;
    int money, repayment;
    double moneyVar;
  } cases[] = {
      {"MONEY_SET 1000, 50\nMONEY_ADD 500\n", 1500, 50, 1500},
      {"MONEY_SET 999999899, 0\nMONEY_ADD 500\n", 999999999, 0, 999999999},
      {"MONEY_SET 300, 0\nMONEY_SUB 500\n", 0, 0, 0},
      {"MONEY_SET 300, 0\nMONEY_SUB -200\n", 500, 0, 500},
      {"MONEY_SET 300, 0\nMONEY_ADD -100\n", 200, 0, 200},
      {"MONEY_SET 300, 0\nMINIMONEY_ADD 7\nMINIMONEY_SUB 2\n", 305, 0, 305},
      {"MONEY_SET 0, 100\nREPAYMENT_ADD 50\nREPAYMENT_SUB 500\n", 0, 0, 0},
      {"MONEY_SET 2000000000, 0\n", 2000000000, 0, 2000000000},  // MONEY_SET does not clamp
      {"MONEY_SET 2000000000, 0\nMONEY_ADD 2000000000\n", 999999999, 0, 999999999},
  };
  for (const auto& c : cases) {
    // gtest calls SetUp once per test; calling it again here gives each row a fresh fixture, so
    // money from one script cannot reach the next.
    SetUp();
    Run(c.script);
    EXPECT_EQ(int32_t(block->Money), c.money) << c.script;
    EXPECT_EQ(int32_t(block->Repayment), c.repayment) << c.script;
    // Script variables are compared as float, which cannot hold 999999999 exactly: the nearest
    // value is 1000000000. The expected number therefore goes through the same rounding.
    EXPECT_FLOAT_EQ(Var("_MONEY"), static_cast<float>(c.moneyVar)) << c.script;
    EXPECT_TRUE(Boxes().empty()) << c.script;
  }
}

TEST_F(LifeSimCommands, MoneySetWritesTheOldRepaymentName) {
  Run("MONEY_SET 10, 20\nREPAYMENT_ADD 5\n");
  // The two names are separate variables. MONEY_SET leaves 20 under this one, and REPAYMENT_ADD
  // writes its 25 to the other without touching it.
  EXPECT_FLOAT_EQ(Var("_REPLAYMENT"), 20);
  EXPECT_FLOAT_EQ(Var("_REPAYMENT"), 25);
}

TEST_F(LifeSimCommands, MissingCommaIsReported) {
  Run("MONEY_SET 10 20\n");
  EXPECT_TRUE(AnyBoxContains(kMsgMissingComma));
}

TEST_F(LifeSimCommands, Items) {
  // Item 7 takes the first state record, the second ITEM_PRICEUP reuses it, and item 9 gets the
  // next. ITEM_DELETE takes a position in the owned list, not an item id: deleting position 0
  // removes item 5 and moves 7 and 9 down. Positions -1 and 600 change nothing.
  Run("ITEM_PRICEUP 7\nITEM_PRICEUP 7\nITEM_SOLDOUT 9, 1\nITEM_GET 5\nITEM_GET 7\nITEM_GET 9\nITEM_DELETE 0\n"
      "ITEM_DELETE -1\nITEM_DELETE 600\n");
  // Each ITEM_PRICEUP doubles the factor, so two of them give 4. An item without a record, such as
  // 8, has factor 1.
  EXPECT_FLOAT_EQ(lifesim::ItemPriceFactor(*block, 7), 4.0f);
  EXPECT_FLOAT_EQ(lifesim::ItemPriceFactor(*block, 8), 1.0f);
  EXPECT_EQ(int32_t(block->ItemStates[1].ItemId), 9);
  EXPECT_EQ(block->ItemStates[1].SoldOut, 1);
  EXPECT_EQ(int32_t(block->OwnedItems[0]), 7);
  EXPECT_EQ(int32_t(block->OwnedItems[1]), 9);
  EXPECT_EQ(int32_t(block->OwnedItems[2]), 0);
  // Deleting the item from the list does not clear its variable: _ITEM(5) still holds the 1 that
  // ITEM_GET wrote.
  EXPECT_FLOAT_EQ(Var("_ITEM(5)"), 1);
}

TEST_F(LifeSimCommands, PriceFactorNeverPassesItsCap) {
  std::string text;
  // Doubling from 1 reaches 1073741824 after 30 steps and would pass 2000000000 at the 31st, so 40
  // steps run well into the cap.
  for (int i = 0; i < 40; ++i) text += "ITEM_PRICEUP 3\n";
  Run(text);
  EXPECT_FLOAT_EQ(lifesim::ItemPriceFactor(*block, 3), 2000000000.0f);
}

TEST_F(LifeSimCommands, ItemGetOnAFullListStillSetsTheVariable) {
  for (int i = 0; i < lifesim::kOwnedItemCount; ++i) block->OwnedItems[i] = 1;
  Run("ITEM_GET 42\n");
  // ASSERT ends the test at the first slot that changed, instead of reporting a failure for each
  // slot of the list.
  for (int i = 0; i < lifesim::kOwnedItemCount; ++i) ASSERT_EQ(int32_t(block->OwnedItems[i]), 1);
  EXPECT_FLOAT_EQ(Var("_ITEM(42)"), 1);
}

TEST_F(LifeSimCommands, DateSetAndAdd) {
  // 31 January 2001 was a Wednesday, which is 3. Starting from 5 makes a weekday that was kept
  // differ from one that was computed.
  block->GameWeekday = 5;
  Run("DATE_SET 2001, 1, 31\n");
  EXPECT_EQ(int32_t(block->GameYear), 2001);
  EXPECT_EQ(int32_t(block->GameMonth), 1);
  EXPECT_EQ(int32_t(block->GameDay), 31);
  EXPECT_FLOAT_EQ(Var("_WEEK"), 5);  // DATE_SET keeps the stored weekday
  Run("DATE_ADD 1\n");
  EXPECT_EQ(int32_t(block->GameMonth), 2);
  EXPECT_EQ(int32_t(block->GameDay), 1);
  EXPECT_FLOAT_EQ(Var("_MONTH"), 2);
  EXPECT_FLOAT_EQ(Var("_DAY"), 1);
  EXPECT_FLOAT_EQ(Var("_WEEK"), 4);  // 1 February 2001 was a Thursday
}

TEST_F(LifeSimCommands, DateOpenAndCloseSetTheFlagAndTitle) {
  Run("DATE_SET 2001, 4, 9\nDATE_OPEN\n");
  EXPECT_EQ(block->CalendarOpen, 1);
  // The literal is split because a hex escape takes in all hex digits that follow it: joined, the
  // 9 would become part of the escape before it.
  EXPECT_STREQ(block->SceneTitle,
               "4\x8c\x8e"
               "9\x93\xfa");
  Run("DATE_CLOSE\n");
  EXPECT_EQ(block->CalendarOpen, 0);
  EXPECT_STREQ(block->SceneTitle, "");
}

TEST_F(LifeSimCommands, MoneyPanelFlags) {
  Run("MONEY_OPEN\nMINIMONEY_OPEN\n");
  EXPECT_EQ(block->MoneyPanelOpen, 1);
  EXPECT_EQ(block->MiniMoneyOpen, 1);
  Run("MONEY_CLOSE\nMINIMONEY_CLOSE\n");
  EXPECT_EQ(block->MoneyPanelOpen, 0);
  EXPECT_EQ(block->MiniMoneyOpen, 0);
}

TEST_F(LifeSimCommands, StatusBars) {
  using F = lifesim::LifeBarField;
  // Loading gives the bar a maximum of 64 and a value of 0 before any other command sets them.
  Run("LIFEBAR_LOAD 3, \"bar.png\"\nLIFEBAR_POSITION 3, 40, 50\n");
  EXPECT_EQ(block->LifeBarRecords[3].Used, 1);
  EXPECT_EQ(Bar(3, F::Maximum), 64);
  EXPECT_EQ(Bar(3, F::Value), 0);
  EXPECT_EQ(Bar(3, F::X), 40);
  EXPECT_EQ(Bar(3, F::Y), 50);
  // The rows are steps of one story on bar 3, not separate cases, so their order matters. Lowering
  // the maximum to 100 pulls the value from 9999 down to 100, and LIFEBAR_SUB with -10 raises 30
  // to 40. The two steps with 2147483647 must stop at 0 and at 100 rather than wrap.
  struct Case {
    const char* script;
    int32_t maximum, value, level;
  } cases[] = {
      {"LIFEBAR_SETMAX 3, 20000\n", 9999, 0, 1},
      {"LIFEBAR_SETLEVEL 3, 150\n", 9999, 0, 99},
      {"LIFEBAR_SET 3, 20000\n", 9999, 9999, 99},
      {"LIFEBAR_SETMAX 3, 100\n", 100, 100, 99},
      {"LIFEBAR_SETAUTO 3, -5\n", 100, 0, 99},
      {"LIFEBAR_ADD 3, 30\nLIFEBAR_ADD 3, 0\n", 100, 30, 99},
      {"LIFEBAR_SUB 3, -10\n", 100, 40, 99},
      {"LIFEBAR_SUB 3, 2147483647\n", 100, 0, 99},
      {"LIFEBAR_ADD 3, 2147483647\n", 100, 100, 99},
      {"LIFEBAR_SETDIRECT 3, 7\n", 100, 7, 99},
      // Bars out of range or never loaded change nothing.
      {"LIFEBAR_SET -1, 50\nLIFEBAR_SET 16, 50\nLIFEBAR_SET 2, 50\n", 100, 7, 99},
  };
  for (const auto& c : cases) {
    Run(c.script);
    EXPECT_EQ(Bar(3, F::Maximum), c.maximum) << c.script;
    EXPECT_EQ(Bar(3, F::Value), c.value) << c.script;
    EXPECT_EQ(Bar(3, F::Level), c.level) << c.script;
  }
  // Setting a value on a bar that was never loaded must not bring its record into use.
  EXPECT_EQ(block->LifeBarRecords[2].Used, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LifeSimCommands, StatusBarOpenCloseAndModes) {
  using F = lifesim::LifeBarField;
  Run("LIFEBAR_LOAD 0, \"bar.png\"\nLIFEBAR_LEVELMODE 0, 0\nLIFEBAR_SOUNDMODE 0, 5\nLIFEBAR_OPEN 0\n");
  // The pointer looks into the block itself, so it shows the changes made by the later Run calls
  // without being fetched again.
  const uint8_t* r = reinterpret_cast<const uint8_t*>(&block->LifeBarRecords[0]);
  EXPECT_EQ(r[F::LevelMode], 0);
  // The mode is stored as a flag: 5 becomes 1.
  EXPECT_EQ(r[F::SoundMode], 1);
  EXPECT_EQ(r[F::Shown], 1);
  Run("LIFEBAR_CLOSE 0\n");
  EXPECT_EQ(r[F::Closing], 1);
  Run("LIFEBAR_OPEN 0\n");  // opening a closing bar
  EXPECT_EQ(r[F::Closing], 0);
  EXPECT_EQ(r[F::Shown], 1);
}

TEST_F(LifeSimCommands, StatusBarLoadChecksItsArguments) {
  // A bad bar number is passed over without a message, unlike the missing file name at the end of
  // this test, which is reported.
  Run("LIFEBAR_LOAD -1, \"bar.png\"\n");
  for (const auto& rec : block->LifeBarRecords) EXPECT_EQ(rec.Used, 0);
  EXPECT_TRUE(Boxes().empty());
  const std::string longName(300, 'a');
  Run("LIFEBAR_LOAD 1, \"" + longName + "\"\n");
  const char* file = reinterpret_cast<const char*>(&block->LifeBarRecords[1]) + lifesim::LifeBarField::File;
  // The file field has 128 bytes, so 127 characters of the long name remain beside the terminating
  // zero.
  EXPECT_EQ(std::string(file, TextFieldLength(file, 128)), std::string(127, 'a'));
  Run("LIFEBAR_LOAD 1, 5\n");
  EXPECT_TRUE(AnyBoxContains(kMsgFileNameMissing));
}

// Panels are told what changed; the state is final either way.
class RecordingPanel : public AdvLifeSimPanel {
 public:
  // The log belongs to the factory and is merely borrowed, so the factory has to outlive its
  // panels.
  explicit RecordingPanel(std::vector<std::string>* log) : AdvLifeSimPanel(3190), log_(log) {}
  void Open() override { log_->push_back("open"); }
  void Close() override { log_->push_back("close"); }
  void ShowChange(int32_t which, int64_t delta) override {
    log_->push_back("change " + std::to_string(which) + " " + std::to_string(delta));
  }
  void Refresh() override { log_->push_back("refresh"); }

 private:
  std::vector<std::string>* log_;
};

class RecordingFactory : public NullPresentationFactory {
 public:
  AdvLifeSimPanel* CreateLifeSimPanel(LifeSimPanelKind kind, GameStateBlock&, int index) override {
    log.push_back("make " + std::to_string(int(kind)) + " " + std::to_string(index));
    return new RecordingPanel(&log);  // a task: the task system frees it
  }
  std::vector<std::string> log;
};

TEST_F(LifeSimCommands, PanelsSeeEveryChange) {
  // Panels are tasks, so the task system has to be running before a script can make one.
  InitTaskSystem();
  RecordingFactory factory;
  script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
  // The second MONEY_OPEN opens the panel already made, and adding 0 is not reported. The panel is
  // told the amount asked for, not the effect: MONEY_SUB 500 shows -500 though just 150 was there
  // to take.
  Run("MONEY_SET 100, 0\nMONEY_OPEN\nMONEY_OPEN\nMONEY_ADD 0\nMONEY_ADD 50\nMONEY_SUB 500\nMONEY_CLOSE\n");
  EXPECT_EQ(int32_t(block->Money), 0);
  const std::vector<std::string> want = {"make 0 0", "open", "open", "change 0 50", "change 0 -500", "close"};
  EXPECT_EQ(factory.log, want);
  EXPECT_EQ(script->MoneyPanel, nullptr);
  factory.log.clear();
  // DATE_ADD without an open calendar still makes its panel, of kind 2, and refreshes it, but does
  // not open it.
  Run("DATE_ADD 2\n");
  EXPECT_EQ(factory.log, (std::vector<std::string>{"make 2 0", "refresh"}));
  // The factory is a local while the script belongs to the fixture. Script and tasks have to go
  // here, while the factory and the log its panels write to still exist.
  script.reset();
  ShutdownTaskSystem();
}

}  // namespace
}  // namespace script_test

namespace script_test {
namespace {

// The sample's first scene ends with a life-sim day: its commands reach the
// game state.
TEST_F(LifeSimCommands, TheSampleSceneSetsTheDateAndMoney) {
  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::string path =
      std::string(root ? root : ZORBE_SOURCE_DIR "/tests") + "/../sample/data/scenario/first_scene.txt";
  // Binary mode keeps the line ends and the text bytes as they are stored in the file.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Load(text);
  PassMessages();
  RunToEnd(2000);
  EXPECT_EQ(int32_t(block->GameYear), 2026);
  EXPECT_EQ(int32_t(block->GameMonth), 4);
  EXPECT_EQ(int32_t(block->GameDay), 2);
  EXPECT_EQ(block->CalendarOpen, 1);
  EXPECT_EQ(block->MoneyPanelOpen, 1);
  EXPECT_EQ(int32_t(block->Money), 1000);
  EXPECT_FLOAT_EQ(Var("_MONEY"), 1000);
  // The day goes on after the choice with a status bar, the calendars, a
  // schedule and a shop (which, without screens, end at once); the page is
  // taken down at the end.
  const size_t later = text.find("LIFEBAR_LOAD");
  ASSERT_NE(later, std::string::npos);
  Load(text.substr(later));
  // SCHEDULE turns skipping off; the test keeps passing the lines.
  int frames = 0;
  // The loop ends when the script stops or has read its text to the end. The bound of 2000 frames
  // turns a wait that never ends into a failure below instead of a hanging test.
  for (; frames < 2000 && script->RunFlag && !(script->CurrentToken == TK_EOF && script->AtEndOfText()); ++frames) {
    script->SkipMode = true;
    Frame();
  }
  EXPECT_LT(frames, 2000);
  EXPECT_EQ(Bar(0, lifesim::LifeBarField::Value), 70);
  EXPECT_EQ(Bar(0, lifesim::LifeBarField::Maximum), 100);
  EXPECT_STREQ(block->CalendarFile, "");
  EXPECT_FLOAT_EQ(Var("_ITEM"), 0);
}

}  // namespace
}  // namespace script_test
