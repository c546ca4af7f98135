// The date and money panels: their slides, the values they show, and the
// number formatting and counting they use.
#include "screens/lifesim_panels.h"
#include "screens/lifesim_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/task.h"
#include "tests/media_objects/media_fixture.h"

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

TEST(LifeSimFormat, CountingNumberRunsToItsValue) {
  CountingNumber n;
  n.Jump(100);
  n.CountTo(1100);
  EXPECT_EQ(n.Shown(), 100);
  int steps = 0;
  int64_t last = n.Shown();
  while (n.Counting() && steps < 1000) {
    n.Step();
    EXPECT_GE(n.Shown(), last);
    last = n.Shown();
    ++steps;
  }
  EXPECT_EQ(n.Shown(), 1100);
  EXPECT_GT(steps, 10);
  EXPECT_LT(steps, 200);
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

TEST_F(LifeSimPanels, MoneyPanelSlidesAndCountsTowardTheAmount) {
  auto* money = new CMoney(*block, false);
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

}  // namespace
