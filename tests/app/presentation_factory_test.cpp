// The program's presentation factory makes the program's own objects, and
// the interpreter reaches them through it.
#include "app/presentation_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adv/message_window.h"
#include "adv/mouse_cursor.h"
#include "adv/screen_camera.h"
#include "adv/system_menu.h"
#include "adv/transition.h"
#include "engine/task.h"
#include "screens/backlog_window.h"
#include "screens/close_text_window.h"
#include "screens/game_data_selector.h"
#include "screens/settings_screen.h"
#include "script/adv_script.h"
#include "script/message_settings.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/script/script_fixture.h"
#include "tests/support/fake_engine_library.h"

namespace {

// A null task gives false, since dynamic_cast of a null pointer is null. The case table stores
// instances of this as plain function pointers.
template <typename T>
bool IsA(Task* t) {
  return dynamic_cast<T*>(t) != nullptr;
}

// Each test builds a presentation, lets it make tasks, and then looks at the global task list, or
// at the returned pointer, to see which class was made.
class PresentationFactoryTest : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    SetMessageSettingsOverride(&settings);
  }
  // Undoes SetUp in reverse: the override is cleared while the settings member still exists, and
  // the tasks go before the media fixture under them.
  void TearDown() override {
    SetMessageSettingsOverride(nullptr);
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  // The task list is a ring, so the walk ends when Next comes back to the head; an empty list
  // counts 0. Tasks no longer Alive may still be linked and are skipped.
  static int Count(int key) {
    int n = 0;
    for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
      if (t->Key == key && t->Alive) ++n;
    return n;
  }
  // Gives the first live task in list order that has both T's key and T's class, or null. The key
  // alone would not prove the class.
  template <typename T>
  static T* Find() {
    for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
      if (t->Key == T::kTaskKey && t->Alive)
        if (auto* found = dynamic_cast<T*>(t)) return found;
    return nullptr;
  }

  // The override holds a pointer to this member, so it has to outlive every task a test makes.
  MessageSettings settings;
};

// Each maker gives the program's class for its object (null where the
// request names nothing the program has), and a layout path reaches the
// screens that read one.
TEST_F(PresentationFactoryTest, EachMakerGivesTheProgramsObject) {
  // The page count of 4 checked below comes from pagemax, not from the 3 x 2 grid, so it shows
  // that the layout file was read.
  WriteBytes("system.xml", R"(<save x="0" y="0" stepx="200" stepy="150" column="3" row="2" pagemax="4"></save>)");
  AdvScenePresentation factory(dir_.path() + "/system.xml");
  struct Case {
    const char* what;
    std::function<Task*()> make;
    // With -1 the loop moves on before calling isTheProgramsClass, which is why those rows can
    // leave it null.
    int key;  // -1: nothing is made
    std::function<bool(Task*)> isTheProgramsClass;
  };
  // The makers capture the factory by reference and run only in the loop below, one object at a
  // time.
  const std::vector<Case> cases = {
      {"message window", [&] { return factory.CreateMessageWindow(); }, CAdvText::kTaskKey, IsA<CAdvText>},
      {"transition", [&] { return factory.CreateTransition({.Frames = 30}); }, kTransitionTaskKey, IsA<CTransition>},
      {"mouse cursor", [&] { return factory.CreateMouseCursor("none.png", 0, 0); }, kMouseCursorTaskKey,
       IsA<CAdvGraphicMouseCursor>},
      {"screen camera", [&] { return factory.CreateScreenCamera(); }, CScreenCamera::kTaskKey, IsA<CScreenCamera>},
      {"backlog", [&] { return factory.CreateBacklog(); }, CBacklogWindow::kTaskKey, IsA<CBacklogWindow>},
      {"hidden window", [&] { return factory.CreateCloseTextWindow("", ""); }, CCloseTextWindow::kTaskKey,
       IsA<CCloseTextWindow>},
      {"save screen", [&] { return factory.CreateSaveLoadScreen("save"); }, CGameDataSelector::kTaskKey,
       [](Task* t) {
         auto* s = dynamic_cast<CGameDataSelector*>(t);
         return s && s->Mode() == "save" && s->PageCount() == 4;
       }},
      {"save screen of another mode", [&] { return factory.CreateSaveLoadScreen("settings"); }, -1, nullptr},
      {"settings screen", [&] { return factory.CreateSettingsScreen("mainconfig"); }, CSetting2::kTaskKey,
       [](Task* t) {
         auto* s = dynamic_cast<CSetting2*>(t);
         return s && s->Mode() == "mainconfig";
       }},
      {"settings screen without a page", [&] { return factory.CreateSettingsScreen(""); }, -1, nullptr},
  };
  for (const Case& c : cases) {
    Task* t = c.make();
    if (c.key < 0) {
      EXPECT_EQ(t, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(t, nullptr) << c.what;
    EXPECT_EQ(t->Key, c.key) << c.what;
    EXPECT_TRUE(c.isTheProgramsClass(t)) << c.what;
    // Removes the object before the next maker runs, so no two cases' tasks live together.
    DeleteTask(t);
    FreeDeferredTasks();
  }
}

// The interpreter makes one screen camera through the program's
// presentation, and the default host's vibration reaches the media library.
TEST_F(PresentationFactoryTest, TheInterpreterMakesTheScreenCameraAndVibrationReachesTheLibrary) {
  AdvScenePresentation presentation;
  GameStateBlock block{};
  zorbe_test::FakeEngineLibrary lib;
  ScriptHost host;
  // The script keeps working with the block, host and presentation by pointer, so they are
  // declared first and destroyed after it.
  CAdvScript script(&block, &host, &presentation);
  // Counted before any step: constructing the script is enough to make the camera.
  EXPECT_EQ(Count(CScreenCamera::kTaskKey), 1);
  auto* camera = Find<CScreenCamera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Priority, CScreenCamera::kPriority);
  script.SetScenarioText("SCREENVIBRATION 60, 16\n");
  script.StepScript();
  // The library call carries converted values, 10000 and 1000, not the statement's own 60 and 16.
  EXPECT_TRUE(lib.Called("InputVibratePads 10000 1000"));
}

// CONFIGSYSTEM and the system menus' settings button open the settings
// screen through the program's presentation.
TEST_F(PresentationFactoryTest, ConfigSystemAndTheMenuButtonOpenTheSettingsScreen) {
  script_test::TestHost host;
  GameStateBlock block{};
  AdvScenePresentation factory;
  CAdvScript script(&block, &host, &factory);
  script.SetScenarioText("CONFIGSYSTEM\r\n");
  script.StartAt(script.TextStart);
  script.StepScript();
  CSetting2* s = Find<CSetting2>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Mode(), "mainconfig");
  // The first screen must be gone before the menu is tried, or the second Find could return it and
  // pass without OpenSettings making anything.
  DeleteTask(s);
  FreeDeferredTasks();
  SystemMenuHost menuHost;
  // The menu host reaches the presentation through this script, so it is set before OpenSettings.
  menuHost.Script = &script;
  menuHost.OpenSettings("mainconfig");
  s = Find<CSetting2>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Mode(), "mainconfig");
  DeleteTask(s);
}

}  // namespace
