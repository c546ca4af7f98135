// The life-simulation screens: pop-ups and bursts, both calendars, the
// status bar, the schedule driven by clicks, the shop's cards, pages and
// closing, the icon layout and the click map read from a generated picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/input.h"
#include "engine/rand.h"
#include "engine/task.h"
#include "screens/lifesim_bar.h"
#include "screens/lifesim_button.h"
#include "screens/lifesim_calendar.h"
#include "screens/lifesim_effects.h"
#include "screens/lifesim_icons.h"
#include "screens/lifesim_schedule.h"
#include "screens/lifesim_shop.h"
#include "tests/media_objects/media_fixture.h"

namespace {

// The rows fit a rise of 0.1 for each full 250: 249 still gives 1.0, 250 gives 1.1 and 1000, four
// steps, gives 1.4. 10000 would be 40 steps but is held at 2.0, and a loss keeps the plain size
// however large it is.
TEST(LifeSimEffects, PopUpScaleTable) {
  struct Case {
    int64_t n;
    float scale;
  } cases[] = {{100, 1.0f}, {249, 1.0f}, {250, 1.1f}, {1000, 1.4f}, {10000, 2.0f}, {-5000, 1.0f}, {0, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(PopUpScale(c.n), c.scale, 1e-6) << c.n;
}

TEST(LifeSimCalendar, TodayCellTable) {
  // Weekdays count from Sunday as 0. The cell's index is this weekday plus the day less one; its
  // column is the index modulo 7 and its row the quotient, 99 dots and 65 dots apart. For 2
  // January 2000 that is 6 + 1 = 7: column 0, row 1, so y is 246 + 65 = 311.
  ASSERT_EQ(lifesim::WeekdayOfMonthStart(2000, 1), 6);  // 1 January 2000, a Saturday
  struct Case {
    int y, m, d, x, cy;
  } cases[] = {{2000, 1, 1, 6 * 99 + 231, 246},              // the first row's last column
               {2000, 1, 2, 231, 311},                       // column 0 of the second row
               {2001, 1, 1, 99 + 231, 246},                  // a Monday
               {2001, 13, 40, 1 * 99 + 231, 246 + 5 * 65}};  // normalised to 31 December 2001
  for (const auto& c : cases) {
    const CalendarCell cell = TodayCell(c.y, c.m, c.d);
    EXPECT_EQ(cell.X, c.x) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(cell.Y, c.cy) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(LifeSimIcons, IconsWrapPastTheWidthLess384) {
  std::array<int, 16> w{}, h{};
  // A width of -1 marks a record as unused. Just the first five get a width, so the other eleven
  // must not disturb the layout.
  w.fill(-1);
  h.fill(100);
  for (int i = 0; i < 5; ++i) w[static_cast<size_t>(i)] = 400;
  // The limit is 1280 - 384 = 896 and it is held against where the next icon would start, not
  // against an icon's right edge. Icon 2 therefore stays at 800 although it reaches 1200.
  const auto places = LayoutIcons(w, h, 1280);
  EXPECT_EQ(places[0].X, 0);
  EXPECT_EQ(places[1].X, 400);
  EXPECT_EQ(places[2].X, 800);  // then 1200 > 896: a new row
  EXPECT_EQ(places[3].X, 0);
  EXPECT_EQ(places[3].Y, 100);
  EXPECT_EQ(places[4].X, 400);
  // An unused record takes no room.
  w[1] = -1;
  EXPECT_EQ(LayoutIcons(w, h, 1280)[2].X, 400);
}

// The price has to be limited while it is still a float, because converting a NaN or an
// out-of-range float to an integer is undefined in C++. Selling pays half the base price,
// truncated, and leaves the factor out: 1001 at factor 9 sells for 500. Negative prices and NaN
// become 0, and the top is 999999999.
TEST(LifeSimShop, CardPricesAreClampedBeforeTheyBecomeIntegers) {
  struct Case {
    int32_t base;
    float factor;
    bool sell;
    int32_t price;
  } cases[] = {{2500, 1.0f, true, 1250},
               {1250, 2.0f, false, 2500},
               {1001, 9.0f, true, 500},
               {1000, 2e9f, false, 999999999},
               {INT32_MAX, 2e9f, false, 999999999},
               {-40, 1.0f, false, 0},
               {-40, 1.0f, true, 0},
               {5, NAN, false, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(ItemCardPrice(c.base, c.factor, c.sell), c.price) << c.base << " x " << c.factor;
}

// The text mixes both line endings, and the description is whatever follows the fifth comma, so it
// may hold commas itself. A line is dropped when it does not parse, when its id is 0 or when its
// price does not fit 32 bits; the lines after it are still read.
TEST(LifeSimShop, ItemDefinitionsAreReadLineByLine) {
  const auto d = ParseItemDefinitions(
      "# id,price,kind,flags,name,description\r\n"
      "7,1250,0,5,Tea,Warm, sweet\r\n"
      "bad line\r\n"
      "0,10,0,0,Zero id,skipped\r\n"
      "8,99999999999,0,0,Too dear,skipped\r\n"
      "9,300,4,0,Old book,to sell\n");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].Id, 7);
  EXPECT_EQ(d[0].Price, 1250);
  EXPECT_EQ(d[0].Flags, 5);
  EXPECT_EQ(d[0].Description, "Warm, sweet");
  EXPECT_EQ(d[1].Kind, 4);
}

// Shared ground for the screen tests: a zeroed game state, a running task system and an input the
// tests write by hand. The screens are made with new and handed to the task system, so the tests
// do not delete them.
class LifeSimScreenTest : public zorbe_test::MediaTest {
 protected:
  // The task system must be up before a test makes its first screen, and the input must be set
  // before that screen's first update reads it.
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    SetLifeSimInput(&input);
  }
  // The tasks are ended here, while the block and the input they were built on still exist; those
  // members are destroyed after TearDown returns.
  void TearDown() override {
    SetLifeSimInput(nullptr);
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  // A decide press over (x, y) in the next update.
  void Press(int x, int y) {
    input.MouseX = x;
    input.MouseY = y;
    // A press is a bit set in Buttons and clear in PrevButtons. Nothing in the fixture carries
    // Buttons over between updates, so the press counts as new in each update until Release() is
    // called.
    input.PrevButtons = 0;
    input.Buttons = INPUT_DECIDE;
  }
  void Cancel() {
    input.PrevButtons = 0;
    input.Buttons = INPUT_CANCEL;
  }
  // The first call makes the next update see the button go up; a second call in a row leaves both
  // fields at 0.
  void Release() {
    input.PrevButtons = input.Buttons;
    input.Buttons = 0;
  }
  CInput input;
  std::unique_ptr<GameStateBlock> block;
};

TEST_F(LifeSimScreenTest, PopUpRisesAndIsGoneAfter128UpdatesAndBurstsFlyFromTheCentre) {
  auto* pop = new CAdvAddScore("", 100, 10, 50);
  // It climbs one dot per update, so after 127 updates it has gone from y 50 to -77 and is one
  // step short of its end.
  for (int i = 0; i < 127; ++i) pop->Update();
  EXPECT_FLOAT_EQ(pop->Y(), 50 - 127.0f);
  EXPECT_EQ(pop->Opacity(), 1);
  EXPECT_EQ(CountTasks(), 1);
  pop->Update();  // the 128th
  // A finished task is only queued for deletion, so it is still counted until the deferred tasks
  // are freed. The pointer must not be used after this.
  FreeDeferredTasks();
  EXPECT_EQ(CountTasks(), 0);

  CRand rand;
  // The burst writes its 32 particles into this array so the test can look at them. With the first
  // two numbers 0 they have no speed and stay at the centre (30, 40), whatever the spread.
  CClickEffectSub2* still[32] = {};
  new CClickEffect2(nullptr, 0, 0, 50, 30, 40, &rand, still);
  for (CClickEffectSub2* p : still) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->X(), 30);
    EXPECT_EQ(p->Y(), 40);
    EXPECT_EQ(p->VelocityX(), 0);
    EXPECT_EQ(p->VelocityY(), 0);
  }
  // Two fresh generators give the same sequence, so particle i of one burst matches particle i of
  // the other. The speed is divided by the spread, which makes the burst with 8 exactly 64 / 8 = 8
  // times as fast as the one with 64.
  CRand a, b;
  CClickEffectSub2* slow[32] = {};
  CClickEffectSub2* fast[32] = {};
  new CClickEffect2(nullptr, 100, 60, 64, 0, 0, &a, slow);
  new CClickEffect2(nullptr, 100, 60, 8, 0, 0, &b, fast);
  for (int i = 0; i < 32; ++i) {
    EXPECT_FLOAT_EQ(fast[i]->VelocityX(), 8 * slow[i]->VelocityX());
    EXPECT_FLOAT_EQ(fast[i]->VelocityY(), 8 * slow[i]->VelocityY());
  }
  // A spread of 0 leaves the particles standing instead of dividing by it.
  CClickEffectSub2* zero[32] = {};
  new CClickEffect2(nullptr, 100, 60, 0, 0, 0, &rand, zero);
  EXPECT_TRUE(std::isfinite(zero[0]->VelocityX()));
}

TEST_F(LifeSimScreenTest, MonthSheetRisesShrinkingAndSinksKeepingItsScale) {
  block->GameYear = 2000;
  block->GameMonth = 1;
  block->GameDay = 2;
  auto* sheet = new CCalender2(*block);
  EXPECT_FALSE(sheet->Visible());
  sheet->Open();
  EXPECT_EQ(sheet->MonthFile(), "Parts\\calendar\\calendar_1.png");
  EXPECT_EQ(sheet->Today().X, 231);
  EXPECT_EQ(sheet->Today().Y, 311);
  sheet->Update();
  EXPECT_GT(sheet->SlideY(), 0);
  // It opens at almost four times its size and shrinks to 100 percent while the slide runs down to
  // 0.
  EXPECT_GT(sheet->Scale(), 390);
  for (int i = 0; i < 90; ++i) sheet->Update();
  EXPECT_EQ(sheet->SlideY(), 0);
  EXPECT_FLOAT_EQ(sheet->Scale(), 100);
  EXPECT_FLOAT_EQ(sheet->Alpha(), 255);
  sheet->Close();
  // Closing takes 80 updates. The sheet is inspected after the 79th because the 80th hands it over
  // for deletion.
  for (int i = 0; i < 79; ++i) sheet->Update();
  EXPECT_FLOAT_EQ(sheet->Scale(), 100);
  EXPECT_GT(sheet->SlideY(), 600);
  sheet->Update();
  FreeDeferredTasks();
  EXPECT_EQ(CountTasks(), 0);
}

TEST_F(LifeSimScreenTest, HangingPageDropsHidesShowsAndCloses) {
  WritePicture("cal/page.png", 200, 120, 0xffffff, 0xffffff);
  auto* page = new CAdvCalendar(100, 50, "cal\\page.png");
  EXPECT_EQ(page->PageHeight(), 120);
  // The page waits at twice its picture's height above its place: -2 * 120 = -240. The picture
  // must therefore exist before the page is made.
  EXPECT_FLOAT_EQ(page->OffsetY(), -240);
  for (int i = 0; i < 50; ++i) page->Update();
  EXPECT_GT(page->OffsetY(), 0);  // it sinks below its place before settling
  // The drop takes 60 updates in all, and its overshoot is still visible at the 50th.
  for (int i = 0; i < 10; ++i) page->Update();
  EXPECT_EQ(page->State(), CAdvCalendar::Shown);
  page->ToggleVisible();
  EXPECT_EQ(page->State(), CAdvCalendar::Hiding);
  for (int i = 0; i < 60; ++i) page->Update();
  EXPECT_EQ(page->State(), CAdvCalendar::Hidden);
  EXPECT_FLOAT_EQ(page->OffsetY(), -240);
  page->Hide();  // nothing: already hidden
  EXPECT_EQ(page->State(), CAdvCalendar::Hidden);
  page->ToggleVisible();
  EXPECT_EQ(page->State(), CAdvCalendar::Appearing);
  page->Draw();
  // Close() depends on the state: from Appearing it starts the flight out, and from Closing it
  // ends the page without waiting for the flight.
  page->Close();  // appearing: flies out
  EXPECT_EQ(page->State(), CAdvCalendar::Closing);
  page->Close();  // closing: gone at once
  FreeDeferredTasks();
  EXPECT_EQ(CountTasks(), 0);
}

// The bar keeps its state in the block's bytes, and the test changes the value, maximum and flags
// there directly. Draw() and Update() are called in turn, as in a running frame.
TEST_F(LifeSimScreenTest, StatusBarSlidesCountsAndDrawsNoFillForAZeroMaximum) {
  // A maximum of 0 must give no fill rather than a division by zero. Otherwise the width is value
  // * 200 / maximum, so 32 of 64 gives 100, and a negative value gives 0.
  EXPECT_EQ(CLifeBar::FillWidth(5, 0, 200), 0);
  EXPECT_EQ(CLifeBar::FillWidth(0, 0, 200), 0);
  EXPECT_EQ(CLifeBar::FillWidth(32, 64, 200), 100);
  EXPECT_EQ(CLifeBar::FillWidth(-3, 64, 200), 0);
  WritePicture("Parts/lifebar/status_bar.png", 200, 12, 0x20c040, 0x20c040);
  lifesim::ResetLifeBar(*block, 2);
  using F = lifesim::LifeBarField;
  uint8_t* r = lifesim::LifeBarBytes(*block, 2);
  auto* bar = new CLifeBar(*block, 2);
  bar->Update();
  EXPECT_EQ(bar->Slide(), CLifeBar::kStartSlide);  // hidden until opened
  // Open() alone is not enough to bring the bar in: the Shown flag in its record is set first, and
  // until then Update() leaves the slide at its start.
  r[F::Shown] = 1;
  bar->Open();
  for (int i = 0; i < 80; ++i) bar->Update();
  EXPECT_EQ(bar->Slide(), 0);
  SetLe32(r, F::Value, 40);
  bar->ShowChange(kLifeSimBarValue, 40);
  for (int i = 0; i < 5; ++i) {
    bar->Draw();
    bar->Update();
  }
  EXPECT_GT(bar->Glow(), 0);
  EXPECT_GT(bar->Ticks(), 0);
  EXPECT_GT(bar->LastFillWidth(), 0);
  for (int i = 0; i < 200; ++i) {
    bar->Draw();
    bar->Update();
  }
  EXPECT_EQ(bar->ShownCount(), 40);
  // The reset leaves a maximum of 64, so 40 fills 40 * 200 / 64 = 125 dots.
  EXPECT_EQ(bar->LastFillWidth(), 125);
  EXPECT_EQ(bar->Glow(), 0);
  SetLe32(r, F::Maximum, 0);
  bar->Draw();
  EXPECT_EQ(bar->LastFillWidth(), 0);
  r[F::Closing] = 1;
  bar->Close();
  // The loop watches the flag in the block, not the bar, and stops calling Update() as soon as the
  // flag drops, since the bar may be finished by then.
  for (int i = 0; i < 80 && r[F::Shown]; ++i) bar->Update();
  EXPECT_EQ(r[F::Shown], 0);
}

TEST_F(LifeSimScreenTest, ClickMapReadsTheRedOfAGeneratedPicture) {
  WritePicture("map/regions.png", 40, 30, 0x7f1020, 0xc80000);
  CClickMap map;
  EXPECT_EQ(map.RedAt(0, 0), 0);  // nothing loaded
  // The map covers x 100 to 139 and y 200 to 229, so 99 and 140 are the first columns outside it
  // and read 0.
  ASSERT_TRUE(map.Load(100, 200, "map\\regions.png"));
  EXPECT_EQ(map.RedAt(100, 200), 0xc8);  // the corner dot
  EXPECT_EQ(map.RedAt(110, 210), 0x7f);
  EXPECT_EQ(map.RedAt(99, 200), 0);  // outside the map
  EXPECT_EQ(map.RedAt(140, 200), 0);
  // A failed load does not leave the earlier answers standing: the dot that gave 0x7f now reads 0.
  EXPECT_FALSE(map.Load(0, 0, "map\\missing.png"));
  EXPECT_EQ(map.RedAt(110, 210), 0);
}

// ---- Schedule ----

class ScheduleTest : public LifeSimScreenTest {
 protected:
  // The buttons take their size from these pictures, and the click positions below count on it.
  // The colours do not matter. Entries without a name are empty places in the command table and
  // get no picture.
  void SetUp() override {
    LifeSimScreenTest::SetUp();
    const char* groups[] = {"benkyo", "baito", "settai", "yasumi", "tokubetu"};
    for (const char* g : groups) WritePicture(std::string("Parts/schedule/command_b_") + g + ".png", 100, 40, 1, 1);
    for (const ScheduleCommand& c : kScheduleCommands)
      if (c.Name) WritePicture(std::string("Parts/schedule/icon_") + c.Name + ".png", 100, 80, 2, 2);
    WritePicture("Parts/schedule/schedule_button_ok.png", 200, 50, 3, 3);
    WritePicture("Parts/schedule/schedule_button_clear.png", 200, 50, 4, 4);
  }
  // Releases first, so that the last press is not taken again by the updates that follow. The
  // default of 70 updates lets the screen finish coming in.
  void Settle(CSchedule& s, int n = 70) {
    Release();
    for (int i = 0; i < n; ++i) s.Update();
  }
  // Changing the group builds new command buttons that appear one after another, hence the 20
  // updates before the next click.
  void ClickGroup(CSchedule& s, int g) {
    int x, y;
    s.GroupButtonCentre(g, x, y);
    Press(x, y);
    s.Update();
    Settle(s, 20);
  }
  // i is the place in the row, not the command's id. Buttons stand 112 dots apart from x 240, so
  // place 1 is clicked at 240 + 112 + 50 = 402, the middle of a 100-dot icon.
  void ClickCommand(CSchedule& s, int i) {
    Press(240 + 112 * i + 50, 514 + 40);
    s.Update();
    Settle(s, 2);
  }
};

TEST_F(ScheduleTest, OffersTheDefinedCommandsOfEachGroup) {
  // The numbers are how many commands each of the five groups offers, in group order; group 1
  // offers none and its row stays empty.
  auto* s = new CSchedule(*block, {9, 0, 4, 2, 4});
  Settle(*s);
  EXPECT_EQ(s->CommandButtonCount(), 4);  // clamped to 5, the empty fifth skipped
  ClickGroup(*s, 1);
  EXPECT_EQ(s->Group(), 1);
  EXPECT_EQ(s->CommandButtonCount(), 0);
  ClickGroup(*s, 3);
  EXPECT_EQ(s->CommandButtonCount(), 2);
}

TEST_F(ScheduleTest, CommandButtonsAppearOneAfterAnotherAndOkLocksBothButtons) {
  auto* s = new CSchedule(*block, {4, 4, 4, 2, 4});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->CommandButton(i).Delay, 3 * i) << i;
  Settle(*s);
  // Hovering command 1 lights it (its caption shows while hovered).
  Release();
  s->Update();
  EXPECT_FALSE(s->CommandButton(1).Hovered);
  input.MouseX = 240 + 112 + 50;
  input.MouseY = 514 + 40;
  s->Update();
  EXPECT_TRUE(s->CommandButton(1).Hovered);
  EXPECT_GT(s->CommandButton(1).Glow, 200);
  // All five slots are filled before OK is pressed.
  for (int i = 0; i < 5; ++i) ClickCommand(*s, 0);
  Press(410 + 100, 396 + 25);  // OK
  s->Update();
  ASSERT_TRUE(s->Closing());
  EXPECT_TRUE(s->OkButton().Locked);
  EXPECT_TRUE(s->ClearButton().Locked);
  EXPECT_LT(s->OkButton().GlowAlpha(), 0.05f) << "a locked button fades out";
}

TEST_F(ScheduleTest, SlotsFillInOrderCancelTakesBackAndOkReportsDone) {
  auto* s = new CSchedule(*block, {4, 4, 4, 2, 4});
  Settle(*s);
  Cancel();
  s->Update();  // nothing to take back
  EXPECT_EQ(s->Filled(), 0);
  ClickCommand(*s, 0);  // study 10
  ClickGroup(*s, 1);
  ClickCommand(*s, 0);  // work 20
  ClickCommand(*s, 0);  // work 20 again
  ClickCommand(*s, 1);  // work 21, then taken back
  EXPECT_EQ(s->Filled(), 4);
  Cancel();
  s->Update();
  EXPECT_EQ(s->Filled(), 3);
  // The cursor marks the next free slot; slots are 126 dots apart from x 208, so with three filled
  // it stands at 586.
  EXPECT_EQ(s->CursorX(), 208 + 3 * 126);
  ClickGroup(*s, 3);
  ClickCommand(*s, 0);  // rest 40
  ClickGroup(*s, 4);
  ClickCommand(*s, 0);  // lesson 50
  EXPECT_EQ(s->Filled(), 5);
  EXPECT_EQ(s->Prompt(), "Parts\\schedule\\message_korede.png");
  // The screen still accepts the click, but a sixth command must not write past the five slots or
  // change one of them.
  ClickCommand(*s, 1);  // all five filled: nothing
  const int32_t want[5] = {10, 20, 20, 40, 50};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(int32_t(block->ScheduleCommands[i]), want[i]) << i;
  // Cancel after the fifth brings the first prompt back; refill and confirm.
  Cancel();
  s->Update();
  EXPECT_EQ(s->Prompt(), "Parts\\schedule\\message_schedule.png");
  // Group 4 is still chosen, so this puts 50 back into the fifth slot.
  ClickCommand(*s, 0);
  Press(410 + 100, 396 + 25);  // OK
  s->Update();
  EXPECT_TRUE(s->Closing());
  // Cancel while closing changes nothing: the five slots stay.
  Cancel();
  s->Update();
  EXPECT_EQ(s->Filled(), 5);
  Release();
  // Closing runs from OK's update, and the ignored cancel does not restart or stretch it, so 59
  // more updates reach Done. The limit of 200 ends the loop if Done never comes.
  int updates = 2;  // OK's update and the cancel's
  while (!s->Done() && updates < 200) {
    s->Update();
    ++updates;
  }
  EXPECT_EQ(updates, 61);
}

// The keys alone: the arrows light a group or a command, Enter clicks it;
// the fifth slot moves the light to OK, Enter there ends the screen.
TEST_F(ScheduleTest, TheArrowsAndEnterFillTheSlotsAndConfirm) {
  auto* s = new CSchedule(*block, {4, 4, 4, 2, 4});
  Settle(*s);
  const auto press = [&](int bit) {
    input.PrevButtons = 0;
    input.Buttons = bit;
    s->Update();
    Settle(*s, 12);  // past the command buttons' appearance delays
  };
  press(INPUT_DOWN);
  EXPECT_EQ(s->KeyLit(), 0) << "the study group, first on the screen";
  press(INPUT_RIGHT);
  EXPECT_EQ(s->KeyLit(), 1);
  press(INPUT_DECIDE);
  EXPECT_EQ(s->Group(), 1);
  press(INPUT_DOWN);
  // The lit places are numbered in one row: 0 to 4 are the groups, and the commands follow from 5.
  EXPECT_EQ(s->KeyLit(), 5 + 1) << "the work command under the work group";
  EXPECT_TRUE(s->CommandButton(1).Hovered) << "lit as the pointer lights it";
  // The light stays on the command after each Enter, so the same key fills all five slots with 21.
  for (int i = 0; i < 5; ++i) press(INPUT_DECIDE);
  EXPECT_EQ(s->Filled(), 5);
  EXPECT_EQ(int32_t(block->ScheduleCommands[4]), 21);
  EXPECT_EQ(s->KeyLit(), CSchedule::kOkSlot);
  press(INPUT_DECIDE);
  EXPECT_TRUE(s->Closing());
}

TEST_F(ScheduleTest, ClearEmptiesTheSlotsAndKeepsTheStoredIds) {
  auto* s = new CSchedule(*block, {4, 4, 4, 2, 4});
  Settle(*s);
  // The places clicked are 0, 1, 2, 3 and 0 again, so the fifth slot holds 10.
  for (int i = 0; i < 5; ++i) ClickCommand(*s, i % 4);
  ASSERT_EQ(s->Filled(), 5);
  Press(660 + 100, 396 + 25);
  s->Update();
  // How many slots are filled is kept apart from the ids. Clearing resets the count and the
  // cursor, and code reading the ids has to go by the count.
  EXPECT_EQ(s->Filled(), 0);
  EXPECT_EQ(s->CursorX(), 208);
  EXPECT_EQ(int32_t(block->ScheduleCommands[4]), 10);
}

// ---- Shop ----

class ShopTest : public LifeSimScreenTest {
 protected:
  std::vector<ItemDefinition> Items(int n) {
    std::vector<ItemDefinition> out;
    for (int i = 0; i < n; ++i) {
      ItemDefinition d;
      d.Id = 100 + i;
      d.Price = 1000 + i;
      // Gives kind 4 to definitions 4, 11, 18 and so on. Buying passes these over, so they show
      // whether the listing skips them.
      d.Kind = i % 7 == 4 ? 4 : 0;
      d.Name = "item";
      out.push_back(d);
    }
    return out;
  }
  ShopChoiceSink Sink() {
    // The sink holds a pointer to the fixture, so a shop must not call it after the test is over;
    // TearDown ends the tasks before that.
    return [this](int32_t id, int32_t no, int32_t price) { commits.push_back({id, no, price}); };
  }
  std::vector<std::array<int32_t, 3>> commits;
};

TEST_F(ShopTest, PagesWrapBothWaysAndOnlyShownCardsAreBuilt) {
  // 14 definitions, two of them kind 4 (sold only): 14 priced, so 3 pages.
  auto* shop = new CShopWindow(*block, ShopMode::Buy, Sink(), Items(14));
  EXPECT_EQ(shop->LastPage(), 2);
  EXPECT_EQ(shop->Shown()[4], 5);  // definition 4 (kind 4) was passed over
  EXPECT_EQ(shop->CardsBuilt(), 6);
  shop->TurnPage(-1);
  EXPECT_EQ(shop->Page(), 2);
  shop->TurnPage(1);
  EXPECT_EQ(shop->Page(), 0);
  // Cards are built afresh on each visit to a page: six at the opening, two on the last page and
  // six more back on the first.
  EXPECT_EQ(shop->CardsBuilt(), 6 + 2 + 6);
  // Up and down light the cards (below): a held direction turns no page.
  input.Buttons = INPUT_DOWN;
  // Down stays pressed through both updates with no Release() between, and the remembered page in
  // ShopState[0] stays 0 as well.
  shop->Update();
  shop->Update();
  EXPECT_EQ(shop->Page(), 0);
  EXPECT_EQ(int32_t(block->ShopState[0]), 0);
  EXPECT_TRUE(shop->BackButton().Active);
}

// The keys: the arrows light the cards, left before the first card and right
// past the last turn the page (lighting its last or first card), Enter buys
// the lit card.
TEST_F(ShopTest, TheArrowsLightTheCardsTurnThePagesAtTheEdgesAndEnterTakesTheLitCard) {
  WritePicture("Parts/item/item_recovery.png", 400, 160, 0xf0f0e0, 0xf0f0e0);
  WritePicture("Parts/item/item_sell.png", 400, 160, 0xf0f0e0, 0xf0f0e0);
  auto* shop = new CShopWindow(*block, ShopMode::Buy, Sink(), Items(14));
  // Lets the shop finish sliding in before the keys are tried.
  for (int i = 0; i < 40; ++i) shop->Update();
  const auto press = [&](int bit) {
    input.PrevButtons = 0;
    input.Buttons = bit;
    shop->Update();
    Release();
    shop->Update();
  };
  press(INPUT_RIGHT);
  EXPECT_EQ(shop->KeyLit(), 0) << "the first press lights the first card";
  EXPECT_TRUE(shop->ItemButton(0).Hovered);
  press(INPUT_RIGHT);
  EXPECT_EQ(shop->KeyLit(), 1);
  press(INPUT_LEFT);
  // The first left goes from card 1 to card 0; this second one leaves the page.
  press(INPUT_LEFT);
  EXPECT_EQ(shop->Page(), 2) << "left before the first card: the last page";
  EXPECT_EQ(shop->KeyLit(), 1) << "its last card (definitions 12 and 13)";
  press(INPUT_RIGHT);
  EXPECT_EQ(shop->Page(), 0) << "right past the last card: around to the first page";
  EXPECT_EQ(shop->KeyLit(), 0);
  EXPECT_TRUE(commits.empty());
  press(INPUT_DECIDE);
  ASSERT_EQ(commits.size(), 1u);
  // The sink gets the first definition's id, 100, and its listed price of 1000, as no price factor
  // was set.
  EXPECT_EQ(commits[0], (std::array<int32_t, 3>{100, 0, 1000}));
}

// The pointer resting over one card while the keys light another: only the
// keys' card shows lit (no two cards lit at once) until the pointer moves.
TEST_F(ShopTest, APointerRestingOverACardLightsItNotWhileTheKeysLightAnother) {
  WritePicture("Parts/item/item_recovery.png", 400, 160, 0xf0f0e0, 0xf0f0e0);
  auto* shop = new CShopWindow(*block, ShopMode::Buy, Sink(), Items(6));
  input.MouseX = 700;  // on the second card (680, 150)
  input.MouseY = 200;
  for (int i = 0; i < 40; ++i) shop->Update();
  EXPECT_TRUE(shop->ItemButton(1).Hovered) << "the pointer's card";
  input.PrevButtons = 0;
  input.Buttons = INPUT_RIGHT;
  shop->Update();
  Release();
  shop->Update();
  ASSERT_EQ(shop->KeyLit(), 2) << "on from the pointer's card";
  EXPECT_TRUE(shop->ItemButton(2).Hovered);
  EXPECT_FALSE(shop->ItemButton(1).Hovered) << "the resting pointer's card is dark";
  // Still on the second card: it is the movement, not reaching another card, that gives the light
  // back to the pointer.
  input.MouseX = 720;  // the pointer moves: the light is its own again
  shop->Update();
  EXPECT_TRUE(shop->ItemButton(1).Hovered);
  EXPECT_FALSE(shop->ItemButton(2).Hovered);
}

TEST_F(ShopTest, ARememberedPageBelowZeroOpensTheFirstPage) {
  block->ShopState[0] = -7;
  auto* shop = new CShopWindow(*block, ShopMode::Buy, Sink(), Items(3));
  EXPECT_EQ(shop->Page(), 0);
  EXPECT_EQ(shop->Shown()[0], 0);
  block->ShopState[0] = 9;  // beyond the listing: an empty page, right wraps to the first
  auto* far = new CShopWindow(*block, ShopMode::Buy, Sink(), Items(3));
  // -1 marks a place without a card. The page number beyond the listing is kept as it is, unlike a
  // negative one, which becomes 0.
  EXPECT_EQ(far->Shown()[0], -1);
  far->TurnPage(1);
  EXPECT_EQ(far->Page(), 0);
}

TEST_F(ShopTest, CancelCommitsOnceAndIsIgnoredWhileClosing) {
  auto* shop = new CShopWindow(*block, ShopMode::Sell, Sink(), Items(2));
  shop->Update();
  Cancel();
  shop->Update();
  EXPECT_TRUE(shop->Closing());
  Release();
  shop->Update();
  Cancel();  // a second cancel during the glide
  shop->Update();
  ASSERT_EQ(commits.size(), 1u);
  // Leaving without a choice is reported through the same sink, as three zeros.
  EXPECT_EQ(commits[0], (std::array<int32_t, 3>{0, 0, 0}));
  Release();
  // From here the shop is run through the task system, which may delete it, so the check after the
  // loop looks it up by key instead of using the pointer.
  for (int i = 0; i < 40; ++i) {
    UpdateAllTasks();
    FreeDeferredTasks();
  }
  EXPECT_FALSE(FindTaskByKey(kShopTaskKey));
}

TEST_F(ShopTest, CardsMarkWhatCannotBeChosen) {
  ItemDefinition tea;
  tea.Id = 7;
  tea.Price = 1250;
  tea.Kind = 0;
  ItemDefinition key = tea;
  key.Id = 8;
  key.Kind = 6;
  lifesim::SetItemSoldOut(*block, 7, true);
  lifesim::SetItemPriceFactor(*block, 8, 2.0f);
  // Sold out bars both buying and selling but not using. The final false makes the card without
  // drawing its picture, so no picture file is needed.
  EXPECT_FALSE(CADVItem(*block, tea, ShopMode::Buy, false).Selectable());
  EXPECT_EQ(CADVItem(*block, tea, ShopMode::Buy, false).Mark(), "Parts\\item\\soldout.png");
  EXPECT_FALSE(CADVItem(*block, tea, ShopMode::Sell, false).Selectable());
  EXPECT_TRUE(CADVItem(*block, tea, ShopMode::Use, false).Selectable());
  EXPECT_FALSE(CADVItem(*block, key, ShopMode::Use, false).Selectable());
  EXPECT_EQ(CADVItem(*block, key, ShopMode::Buy, false).Price(), 2500);
  // The factor of 2 doubles the buying price to 2500 but not the selling price, which is 1250 / 2
  // = 625.
  EXPECT_EQ(CADVItem(*block, key, ShopMode::Sell, false).Price(), 625);
  // A drawn card is a picture of its kind picture's size.
  WritePicture("Parts/item/item_recovery.png", 400, 160, 0xf0f0e0, 0xf0f0e0);
  CADVItem card(*block, tea, ShopMode::Use);
  EXPECT_EQ(card.Card().Width(), 400);
}

TEST_F(ShopTest, TheBackButtonIsDrawnWithTheShop) {
  WritePicture("Parts/Item/back_game.png", 190, 44, 0x806040, 0x806040);
  auto* shop = new CShopWindow(*block, ShopMode::Buy, Sink(), {});
  EXPECT_EQ(shop->LastPage(), 0);  // no definitions: page 1 of 1
  for (int i = 0; i < 20; ++i) shop->Update();
  ASSERT_LT(shop->Slide(), -40);  // still dropping in: the button is on the test screen
  Clear();
  shop->Draw();
  // The button is the sole picture written and the listing is empty, so the bounds of everything
  // drawn are the button's. It moves with the shop's slide, which is why the slide is added to its
  // resting top of 495.
  const SurfaceRect ink = Ink();
  EXPECT_EQ(ink.left, 544);
  EXPECT_EQ(ink.top, 495 + shop->Slide());
  EXPECT_EQ(ink.bottom, 495 + 44 + shop->Slide());
}

// ---- Icon picker ----

TEST_F(LifeSimScreenTest, IconPickerRefusesNumbersOutside0To15AndReportsTheClickedIcon) {
  WritePicture("icons/a.png", 400, 100, 0x4080ff, 0x4080ff);
  CIconSelect* picker = new CIconSelect(*block);
  EXPECT_FALSE(picker->AddIcon(16, "icons\\a.png", "x"));
  EXPECT_FALSE(picker->AddIcon(-1, "icons\\a.png", "x"));
  // Each refusal reports one error, and the message names the highest number allowed.
  ASSERT_EQ(sink_.errors.size(), 2u);
  EXPECT_NE(sink_.errors[0].find("15"), std::string::npos);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(picker->AddIcon(i, "icons\\a.png", std::string(200, 'n')));
  EXPECT_EQ(block->IconSlots[3].Used, 1);
  // The cut leaves room for the ending zero, without which reading the field as a string would run
  // on past it.
  EXPECT_EQ(std::string(block->IconSlots[3].File2), std::string(127, 'n'));  // the name is cut to its field
  const auto places = picker->Places();
  EXPECT_EQ(places[2].X, 800);
  EXPECT_EQ(places[3].X, 0);
  EXPECT_EQ(places[3].Y, 100);
  picker->Update();
  EXPECT_EQ(picker->Selection(), -1);
  Press(50, 150);  // inside icon 3
  picker->Update();
  EXPECT_EQ(picker->Selection(), 3);
  Release();
  picker->Update();
  // The choice is reported for the update of the click and is back to -1 in the next, so a caller
  // has to read it after each update.
  EXPECT_EQ(picker->Selection(), -1);
}

}  // namespace
