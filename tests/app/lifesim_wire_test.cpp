// The program's interpreter reaches the life-simulation panels: built with
// the program's presentation, the money and date commands change the game
// state and open the program's date and money panels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/program_services.h"
#include "engine/task.h"
#include "screens/lifesim_bar.h"
#include "screens/lifesim_calendar.h"
#include "screens/lifesim_icons.h"
#include "screens/lifesim_panels.h"
#include "screens/lifesim_schedule.h"
#include "script/adv_script.h"
#include "tests/lib_graphics/graphics_library_fixture.h"

namespace {

class LifeSimWireTest : public zorbe_test::GraphicsLibraryTest {
 protected:
  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    StartWith(640, 480, 32);
    InitTaskSystem();
  }
  void TearDown() override {
    ShutdownTaskSystem();
    GraphicsLibraryTest::TearDown();
  }
};

TEST_F(LifeSimWireTest, TheProgramsPresentationMakesTheDateAndMoneyPanels) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  block->MoneyMax = 999999999;
  CAdvScript script(block.get(), nullptr, &ProgramPresentation());
  script.SetScenarioText("DATE_SET 2001, 1, 31\nDATE_ADD 1\nDATE_OPEN\nMONEY_OPEN\nMONEY_ADD 1500\n");
  script.StartAt(script.TextStart);
  for (int i = 0; i < 5 && script.RunFlag; ++i) script.StepScript();
  EXPECT_EQ(int32_t(block->GameMonth), 2);
  EXPECT_EQ(int32_t(block->GameDay), 1);
  EXPECT_EQ(int32_t(block->Money), 1500);
  auto* date = dynamic_cast<CDate*>(script.DatePanel);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->State(), 1);
  auto* money = dynamic_cast<CMoney*>(script.MoneyPanel);
  ASSERT_NE(money, nullptr);
  EXPECT_TRUE(money->Active());
}

// The calendars, the status bar, the schedule, the shop and the icon picker
// come from the program's presentation too.
TEST_F(LifeSimWireTest, TheProgramsPresentationMakesTheLifeSimScreens) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  block->GameYear = 2001;
  block->GameMonth = 1;
  block->GameDay = 1;
  CAdvScript script(block.get(), nullptr, &ProgramPresentation());
  script.SetScenarioText(
      "CALENDAR \"cal.png\", 10, 20\nCALENDAR_OPEN\nLIFEBAR_LOAD 0, \"bar.png\"\n"
      "SELECT_ICON_INIT\nSHOPMODE_BUY\n");
  script.StartAt(script.TextStart);
  for (int i = 0; i < 5 && script.RunFlag; ++i) script.StepScript();
  EXPECT_NE(dynamic_cast<CAdvCalendar*>(script.Calendar), nullptr);
  EXPECT_NE(dynamic_cast<CCalender2*>(script.CalendarPage), nullptr);
  EXPECT_NE(dynamic_cast<CLifeBar*>(script.LifeBars[0]), nullptr);
  EXPECT_NE(dynamic_cast<CIconSelect*>(script.IconPicker), nullptr);
  EXPECT_TRUE(FindTaskByKey(kShopTaskKey));  // the shop: the script waits on it
  script.ClearScreen();
  EXPECT_FALSE(FindTaskByKey(kShopTaskKey));
  auto* schedule = ProgramPresentation().LifeSimScreens()->CreateSchedule(*block, {1, 1, 1, 1, 1});
  EXPECT_NE(dynamic_cast<CSchedule*>(schedule), nullptr);
}

}  // namespace
