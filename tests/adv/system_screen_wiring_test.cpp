// The buttons of the system menus and of the message window reach the
// interpreter's screens: the save and load pages open the save and load
// screen, the hide buttons the hidden-window state, the calendar button the
// calendar page; the settings page goes through the program's opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/presentation_factory.h"
#include "adv/system_menu.h"
#include "engine/task.h"
#include "script/adv_script.h"
#include "script/system_actions.h"

namespace {

class RecordingScreens final : public AdvScenePresentation {
 public:
  AdvMessageWindow* CreateMessageWindow() override { return nullptr; }
  AdvBacklog* CreateBacklog() override { return nullptr; }
  AdvSystemMenu* CreateSystemMenu(const std::string&) override { return nullptr; }
  Task* CreateSaveLoadScreen(const std::string& mode) override {
    modes.push_back(mode);
    return new Task(10);
  }
  Task* CreateCloseTextWindow() override {
    ++hides;
    return new Task(11);
  }
  std::vector<std::string> modes;
  int hides = 0;
};

class SystemScreenWiring : public ::testing::Test {
 protected:
  void SetUp() override { InitTaskSystem(); }
  void TearDown() override {
    SetSystemScreenOpener(nullptr);
    ShutdownTaskSystem();
  }
};

TEST_F(SystemScreenWiring, MenuButtonsOpenTheInterpretersScreens) {
  RecordingScreens screens;
  CAdvScript script(nullptr, nullptr, &screens);
  SystemMenuHost host;
  host.Script = &script;
  host.OpenSettings("saveconfig");
  host.OpenSettings("loadconfig");
  host.OpenSettings("mainconfig");  // no settings screen installed: nothing
  EXPECT_EQ(screens.modes, (std::vector<std::string>{"save", "load"}));
  host.HideTextWindowUntilClick();
  EXPECT_EQ(screens.hides, 1);
  EXPECT_FALSE(host.HasCalendar());
  host.ToggleCalendar();  // without a page: nothing

  std::vector<SystemScreen> opened;
  SetSystemScreenOpener([&](SystemScreen s) {
    opened.push_back(s);
    return true;
  });
  host.OpenSettings("mainconfig");
  host.OpenSettings("saveconfig");
  EXPECT_EQ(opened, (std::vector<SystemScreen>{SystemScreen::Config, SystemScreen::Save}));
  EXPECT_EQ(screens.modes.size(), 2u) << "an installed opener takes the save page";
}

TEST_F(SystemScreenWiring, WindowButtonsOpenTheSaveAndLoadScreens) {
  RecordingScreens screens;
  CAdvScript script(nullptr, nullptr, &screens);
  ScriptSystemActions actions(script);
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Save));
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Load));
  EXPECT_FALSE(actions.OpenSystemScreen(SystemScreen::Config)) << "no settings screen installed";
  EXPECT_EQ(screens.modes, (std::vector<std::string>{"save", "load"}));
  SetSystemScreenOpener([](SystemScreen s) { return s == SystemScreen::Config; });
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Config));
  actions.ToggleCalendar();  // without a page: nothing
}

}  // namespace
