// The date and money panels: their slides, the values they show, the money
// panels' number figures, calendar leaf and days-left pictures (a golden
// picture of the panel), their pause with a system screen, and the number
// formatting the shop uses.
#include "screens/lifesim_panels.h"
#include "screens/lifesim_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/fast_sin.h"
#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/golden_image.h"

namespace {

TEST(LifeSimFormat, FormatInteger) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {{1234567, "1,234,567"},
               {-5, "-5"},
               {0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {-1234567, "-1,234,567"},
               {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& c : cases) EXPECT_EQ(FormatInteger(c.value), c.text) << c.value;
}

class LifeSimPanels : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    block->GameYear = 2001;
    block->GameMonth = 1;
    block->GameDay = 9;
    block->Money = 5000;
    block->MoneyMax = 999999999;
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  std::unique_ptr<GameStateBlock> block;
};

TEST_F(LifeSimPanels, DatePanelSlidesInShowsTheDateAndSlidesOut) {
  auto* date = new CDate(*block);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(int32_t(block->GameWeekday), 2);  // 9 January 2001, a Tuesday; the holiday entry
  EXPECT_EQ(date->DateText(),
            "1\x8c\x8e"
            "9\x93\xfa");
  EXPECT_EQ(date->WeekdayText(), "\x8f\x6a");
  date->Update();
  EXPECT_FALSE(date->Active());  // not open yet
  date->Open();
  for (int i = 0; i < 100; ++i) {
    date->Update();
    date->Draw();
  }
  EXPECT_FLOAT_EQ(date->SlideX(), 0.0f);
  EXPECT_FLOAT_EQ(date->SlideY(), 0.0f);
  block->GameDay = 10;
  date->Refresh();
  EXPECT_EQ(date->WeekdayText(), "\x90\x85");  // Wednesday
  date->Close();
  EXPECT_TRUE(date->IsClosing());
  for (int i = 0; i < 99; ++i) date->Update();
  EXPECT_TRUE(date->Active());
  date->Update();  // the last step deletes it
}

// The date panel shows the game's pictures of the month, the day and the
// weekday (here the holiday's) at their places on the floating plate; a
// part the game has no picture for is written as text.
TEST_F(LifeSimPanels, DatePanelDrawsTheGamesPictures) {
  WritePicture("Parts/calendar/base.png", 220, 150, 0x203050, 0xFFFFFF);
  WritePicture("Parts/calendar/day_09.png", 30, 30, 0x00FF00, 0xFF00FF);  // the day
  WritePicture("Parts/calendar/day_01.png", 30, 30, 0x0000FF, 0xFF00FF);  // the month
  WritePicture("Parts/calendar/day_youbi_syuku.png", 40, 30, 0xFF8000, 0xFF00FF);
  auto* date = new CDate(*block);
  EXPECT_EQ(date->DayImageFile(), "Parts\\calendar\\day_09.png");
  EXPECT_EQ(date->MonthImageFile(), "Parts\\calendar\\day_01.png");
  EXPECT_EQ(date->WeekdayImageFile(), "Parts\\calendar\\day_youbi_syuku.png") << "9 January, the holiday";
  date->Open();
  for (int i = 0; i < 100; ++i) date->Update();
  Clear();
  date->Draw();
  // Frame 100: X = 16 + 5 cos(5), Y = 16 + 5 sin(5); every place is
  // truncated after its offset is added.
  const float X = 16 + 5 * FastCos(5.0f), Y = 16 + 5 * FastSin(5.0f);
  struct Place {
    float dx, dy;
    uint32_t body, corner;
  } places[] = {{0, 0, 0x203050, 0xFFFFFF},
                {120, 12, 0xFF8000, 0xFF00FF},
                {80, 112, 0x00FF00, 0xFF00FF},
                {36, 44, 0x0000FF, 0xFF00FF}};
  for (const Place& p : places) {
    const int x = static_cast<int>(X + p.dx), y = static_cast<int>(Y + p.dy);
    EXPECT_EQ(Dot(x + 1, y + 1), p.body) << p.dx << ", " << p.dy;
    EXPECT_EQ(Dot(x, y), p.corner) << "the corner at " << x << ", " << y;
  }
  // 10 January, a Wednesday: no picture for it, so the weekday is written
  // (the test's fonts draw no glyphs).
  block->GameDay = 10;
  date->Refresh();
  EXPECT_EQ(date->WeekdayImageFile(), "Parts\\calendar\\day_youbi_sui.png");
  EXPECT_EQ(date->DayImageFile(), "Parts\\calendar\\day_10.png");
  Clear();
  date->Draw();
  EXPECT_EQ(Dot(static_cast<int>(X) + 1, static_cast<int>(Y) + 1), 0x203050u);
  const int wx = static_cast<int>(X + 120), wy = static_cast<int>(Y + 12);
  EXPECT_EQ(Dot(wx + 1, wy + 1), 0x203050u) << "no picture in the weekday's place";
  EXPECT_EQ(date->WeekdayText(), "\x90\x85") << "the text written there instead";
}

TEST_F(LifeSimPanels, MoneyPanelSlidesAndCountsTowardTheAmount) {
  auto* money = new CMoney(*block, CMoney::Size::Full);
  ASSERT_NE(money, nullptr);
  EXPECT_EQ(money->DaysLeft(), 22);
  money->Open();
  money->Update();
  EXPECT_GT(money->Slide(), 0);
  for (int i = 0; i < 79; ++i) money->Update();
  EXPECT_EQ(money->Slide(), 0);
  block->Money = 6000;
  EXPECT_FALSE(FindTaskByKey(CAdvAddScore::kTaskKey));
  money->ShowChange(kLifeSimMoney, 1000);
  EXPECT_TRUE(FindTaskByKey(CAdvAddScore::kTaskKey));  // the +1000 pop-up
  money->Draw();
  EXPECT_GT(money->ShownMoney(), 5000);
  EXPECT_LT(money->ShownMoney(), 6000);
  for (int i = 0; i < 300; ++i) money->Draw();
  EXPECT_EQ(money->ShownMoney(), 6000);
  // The last day of a month and the day before both show 1.
  block->GameDay = 31;
  money->Update();
  EXPECT_EQ(money->DaysLeft(), 1);
  block->GameDay = 30;
  money->Update();
  EXPECT_EQ(money->DaysLeft(), 1);
  money->Close();
  for (int i = 0; i < 79; ++i) money->Update();
  EXPECT_TRUE(money->Active());
  EXPECT_EQ(money->Slide(), (79 * 80 / 2) * 640 / 3240);  // accelerating out
  money->Update();
}

// The money panel's pictures: digits of two colours that tell them apart
// (the ones digit the darkest), the plate, the leaf and a days-left picture
// per day whose colour names it.
class MoneyPanelPictures : public LifeSimPanels {
 protected:
  // The panels stand at the right of a 1280-dot screen.
  MoneyPanelPictures() { screenWidth_ = 1280; }
  void SetUp() override {
    LifeSimPanels::SetUp();
    for (int d = 0; d < 10; ++d) {
      WritePicture("Parts/figure/g/" + std::to_string(d) + ".png", 12, 16, 0x40C040u + 0x100000u * d, 0xFFFFFF);
      WritePicture("Parts/figure/r/" + std::to_string(d) + ".png", 12, 16, 0xC04040u + 0x001000u * d, 0xFFFFFF);
    }
    WritePicture("Parts/money/status_money_nocalendar.png", 340, 160, 0x203050, 0xFFFFFF);
    WritePicture("Parts/money/status_money2.png", 340, 76, 0x305020, 0xFFFFFF);
    WritePicture("Parts/money/status_money_calendar.png", 100, 100, 0xE0E0E0, 0xFF0000);
    for (int n = 1; n <= 31; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "Parts/money/day_%02d.png", n);
      WritePicture(name, 40, 30, 0x000040u + 0x060000u * static_cast<uint32_t>(n), 0xFFFFFF);
    }
    config = std::make_unique<CGlobalConfig>(dir_.path() + "/");
    TheConfig = config.get();
    block->Money = 3000;
    block->Repayment = 240000000;
  }
  void TearDown() override {
    TheConfig = nullptr;
    LifeSimPanels::TearDown();
  }
  std::unique_ptr<CGlobalConfig> config;
};

// The amounts as number figures (digits 4 apart, a gap of 26 after every
// four from the right, the leftmost digit 1.2 times the size), the plate,
// the leaf with the days-left picture above its left corner, at rest.
TEST_F(MoneyPanelPictures, TheMoneyPanelDrawsItsFiguresLeafAndDaysLeft) {
  auto* money = new CMoney(*block, CMoney::Size::Full);
  EXPECT_EQ(money->DayImageFile(), "Parts\\money\\day_22.png") << "31 - 9 days left in January";
  money->Open();
  for (int i = 0; i < 80; ++i) money->Update();
  ASSERT_EQ(money->Slide(), 0);
  Clear();
  money->Draw();
  std::vector<uint32_t> dots;
  for (int y = 100; y < 360; ++y)
    for (int x = 840; x < 1280; ++x) dots.push_back(Dot(x, y));
  zorbe_test::ExpectGoldenImage("money_panel", 440, 260, dots);
  // 80 frames on, the bob 5 sin(4) is -3.8: the leaf's top-left corner (red)
  // stands at 116 - 3.8 truncated, 112, and the days-left picture's (white)
  // at 168 (x 866 and 898).
  ASSERT_LT(5 * FastSin(80 / 20.0f), -3.0f);
  EXPECT_EQ(Dot(866, 112), 0xFF0000u);
  EXPECT_EQ(Dot(898, 168), 0xFFFFFFu);
  EXPECT_EQ(money->MoneyFigure().Text(), "3000");
  EXPECT_EQ(money->RepaymentFigure().Text(), "240000000");
}

// The days-left picture follows the day (a change of the day: the month
// alone is not watched); LoadDayImage holds its number to 1..31.
TEST_F(MoneyPanelPictures, DaysLeftPictures) {
  auto* money = new CMoney(*block, CMoney::Size::Full);
  money->Open();
  struct Case {
    int32_t month, day;
    const char* file;
  };
  for (const Case& c : {Case{1, 9, "day_22"}, Case{1, 31, "day_01"}, Case{4, 30, "day_01"}, Case{4, 29, "day_01"},
                        Case{4, 1, "day_29"}, Case{2, 2, "day_26"}}) {
    block->GameMonth = c.month;
    block->GameDay = c.day;
    money->Update();
    EXPECT_EQ(money->DayImageFile(), std::string("Parts\\money\\") + c.file + ".png") << c.month << "/" << c.day;
  }
  money->LoadDayImage(0);
  EXPECT_EQ(money->DayImageFile(), "Parts\\money\\day_01.png");
  money->LoadDayImage(45);
  EXPECT_EQ(money->DayImageFile(), "Parts\\money\\day_31.png");
}

// A system screen that pauses the game holds both panels where they are.
TEST_F(MoneyPanelPictures, ASystemScreenHoldsThePanels) {
  const std::string savedBase = SaveBasePath, savedData = SaveDataPath;
  SaveBasePath = SaveDataPath = dir_.path() + "/";
  {
    CMain main(1280, 720, 60, 7);
    CMain* saved = TheMain;
    TheMain = &main;
    auto* money = new CMoney(*block, CMoney::Size::Full);
    auto* mini = new CMoney(*block, CMoney::Size::Mini);
    money->Open();
    mini->Open();
    for (int i = 0; i < 10; ++i) UpdateAllTasks();
    const int slide = money->Slide(), miniSlide = mini->Slide();
    main.SystemScreenOpen = 1;
    for (int i = 0; i < 10; ++i) UpdateAllTasks();
    EXPECT_EQ(money->Slide(), slide);
    EXPECT_EQ(mini->Slide(), miniSlide);
    main.SystemScreenOpen = 0;
    UpdateAllTasks();
    EXPECT_LT(money->Slide(), slide);
    TheMain = saved;
  }
  SaveBasePath = savedBase;
  SaveDataPath = savedData;
}

// The small panel: the money alone, its figure's right edge at 1200.
TEST_F(MoneyPanelPictures, TheSmallPanelShowsTheMoneyAlone) {
  auto* mini = new CMoney(*block, CMoney::Size::Mini);
  mini->Open();
  for (int i = 0; i < 80; ++i) mini->Update();
  block->Money = 3500;
  mini->ShowChange(kLifeSimMoney, 500);
  for (int i = 0; i < 300; ++i) mini->Draw();
  EXPECT_EQ(mini->ShownMoney(), 3500);
  EXPECT_EQ(mini->MoneyFigure().x, 1200);
  EXPECT_EQ(mini->MoneyFigure().y, 60);
  Clear();
  mini->Draw();
  // The ones digit (0, the darkest green) from x 1200, y 60.
  EXPECT_EQ(Dot(1206, 68), 0x40C040u);
  EXPECT_EQ(Dot(1214, 68), 0x305020u) << "the plate right of the figure";
}

}  // namespace
