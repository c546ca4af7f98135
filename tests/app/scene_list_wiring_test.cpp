// SCENEOPEN, MEDALOPEN and SCENEREPLAYSYSTEM reach the program's lists
// through the program's presentation factory.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/presentation_factory.h"
#include "engine/task.h"
#include "screens/medal_screen.h"
#include "screens/scene_screen.h"
#include "screens/thumbnail_picker.h"
#include "script/adv_script.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SceneListWiring, TheCommandsOpenTheProgramsLists) {
  InitTaskSystem();
  zorbe_test::TempDir dir{"zorbe_scene_wire"};
  ASSERT_TRUE(dir.ok());
  // The two x values differ, so a list that read the other one's element would fail the OriginX
  // checks below.
  ASSERT_TRUE(dir.Write("system.xml", "<scenemode x=\"10\"/><medalmode x=\"20\"/>"));
  {
    // The factory is declared before the script that keeps a pointer to it, so it is destroyed
    // after it; the block ends both before the task system shuts down.
    AdvScenePresentation factory(dir.path() + "/system.xml");
    CAdvScript script(nullptr, nullptr, &factory);
    script.SetScenarioText("LABEL MENU\r\nSCENEOPEN MENU\r\nMEDALOPEN\r\nSCENEREPLAYSYSTEM\r\nA = 1\r\n");
    script.PreScanLabels(2);
    script.StartAt(script.TextStart);
    // A = 1 is the script's last statement and so marks its end; the bound of three steps keeps a
    // script that never gets there from looping forever.
    for (int i = 0; i < 3 && script.GetVariable("A") != 1; ++i) script.StepScript();
    auto* scenes = dynamic_cast<CSceneSystem2*>(script.SceneScreen);
    ASSERT_NE(scenes, nullptr);
    EXPECT_EQ(scenes->ReturnLine(), 3);
    EXPECT_EQ(scenes->Picker()->OriginX, 10) << "placed by the system settings file";
    auto* medals = dynamic_cast<CMedalSystem*>(script.MedalScreen);
    ASSERT_NE(medals, nullptr);
    EXPECT_EQ(medals->Picker()->OriginX, 20);
    int modal = 0;
    // The task list is circular: a Next equal to the head means the last task, and is turned into
    // null to end the walk.
    for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
      modal += dynamic_cast<CSceneReplaySystem*>(t) != nullptr;
    EXPECT_EQ(modal, 1);
  }
  ShutdownTaskSystem();
}

}  // namespace
