// The wire from the scenario to the save and load screen: SAVESYSTEM and
// LOADSYSTEM open it through the program's presentation factory.
#include <gtest/gtest.h>

#include "adv/presentation_factory.h"
#include "engine/task.h"
#include "screens/game_data_selector.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/script/script_fixture.h"

namespace {

// Runs a one-line scenario through CAdvScript and AdvScenePresentation, then searches the task
// list for the screen it opened. Script, host and factory are locals of Run and die when it
// returns, while the screen lives on in the list until the test deletes it.
class SaveLoadWire : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    // The two elements differ in column and pagemax, so PageCount() 2 and Columns() 2 show which
    // of them the screen read.
    WriteBytes("system.xml", R"(<save x="0" y="0" itemx="40" itemy="60" stepx="200" stepy="150" column="3" row="2" pagemax="2"/>
<load x="0" y="0" itemx="40" itemy="60" stepx="200" stepy="150" column="2" row="2" pagemax="3"/>
)");
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  // The screen a one-line scenario opens (null: none).
  CGameDataSelector* Run(const char* line) {
    script_test::TestHost host;
    GameStateBlock block{};
    AdvScenePresentation factory(dir_.path() + "/system.xml");
    CAdvScript script(&block, &host, &factory);
    script.SetScenarioText(line);
    script.StartAt(script.TextStart);
    script.StepScript();
    // The list is a ring, so the walk ends when Next is the head again; an empty list has a null
    // head.
    for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
      if (t->Key == CGameDataSelector::kTaskKey && t->Alive)
        if (auto* s = dynamic_cast<CGameDataSelector*>(t)) return s;
    return nullptr;
  }
};

TEST_F(SaveLoadWire, SaveSystemAndLoadSystemOpenTheScreen) {
  CGameDataSelector* save = Run("SAVESYSTEM\r\n");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->Mode(), "save");
  EXPECT_EQ(save->PageCount(), 2);
  // Deleted before the second Run, whose search could otherwise find this screen again.
  delete save;
  CGameDataSelector* load = Run("LOADSYSTEM\r\n");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->Mode(), "load");
  EXPECT_EQ(load->Columns(), 2);
  delete load;
}

}  // namespace
