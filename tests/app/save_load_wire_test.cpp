// The wires to the save and load screens through the program's
// presentation factory: the message window's save and load buttons open the
// save and load screen; SAVESYSTEM and LOADSYSTEM open the settings
// screen's save and load card pages.
#include <gtest/gtest.h>

#include "app/presentation_factory.h"
#include "engine/task.h"
#include "screens/game_data_selector.h"
#include "screens/settings_screen.h"
#include "script/system_actions.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/script/script_fixture.h"

namespace {

class SaveLoadWire : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    WriteBytes("system.xml",
               R"(<save x="0" y="0" itemx="40" itemy="60" stepx="200" stepy="150" column="3" row="2" pagemax="2"/>
<load x="0" y="0" itemx="40" itemy="60" stepx="200" stepy="150" column="2" row="2" pagemax="3"/>
)");
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  template <class Screen>
  static Screen* Find(int key) {
    for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
      if (t->Key == key && t->Alive)
        if (auto* s = dynamic_cast<Screen*>(t)) return s;
    return nullptr;
  }
  // The screen a one-line scenario opens (null: none).
  CSetting2* Run(const char* line) {
    script_test::TestHost host;
    GameStateBlock block{};
    AdvScenePresentation factory(dir_.path() + "/system.xml");
    CAdvScript script(&block, &host, &factory);
    script.SetScenarioText(line);
    script.StartAt(script.TextStart);
    script.StepScript();
    return Find<CSetting2>(CSetting2::kTaskKey);
  }
  // The screen the message window's button opens (null: none).
  CGameDataSelector* Button(SystemScreen which) {
    GameStateBlock block{};
    AdvScenePresentation factory(dir_.path() + "/system.xml");
    CAdvScript script(&block, nullptr, &factory);
    ScriptSystemActions actions(script);
    actions.OpenSystemScreen(which);
    return Find<CGameDataSelector>(CGameDataSelector::kTaskKey);
  }
};

TEST_F(SaveLoadWire, WindowButtonsOpenTheSaveAndLoadScreen) {
  CGameDataSelector* save = Button(SystemScreen::Save);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->Mode(), "save");
  EXPECT_EQ(save->PageCount(), 2);
  delete save;
  CGameDataSelector* load = Button(SystemScreen::Load);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->Mode(), "load");
  EXPECT_EQ(load->Columns(), 2);
  delete load;
}

TEST_F(SaveLoadWire, SaveSystemAndLoadSystemOpenTheCardPages) {
  for (const char* mode : {"saveconfig", "loadconfig"}) {
    const std::string line = std::string(mode[0] == 's' ? "SAVESYSTEM" : "LOADSYSTEM") + "\r\n";
    CSetting2* s = Run(line.c_str());
    ASSERT_NE(s, nullptr) << line;
    EXPECT_EQ(s->Mode(), mode);
    DeleteTask(s);
    FreeDeferredTasks();
  }
}

}  // namespace
