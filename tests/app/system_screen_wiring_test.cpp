// The buttons of the system menus and of the message window reach the
// interpreter's screens: the menus' save and load buttons open the settings
// screen's save and load pages, the message window's the save and load
// screen, the settings buttons the settings screen, the hide buttons the
// hidden-window state, the calendar button the calendar page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/system_menu.h"
#include "app/presentation_factory.h"
#include "engine/game_data.h"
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
  Task* CreateSettingsScreen(const std::string& mode) override {
    modes.push_back("settings " + mode);
    return new Task(12);
  }
  Task* CreateCloseTextWindow(const std::string& clickSound, const std::string& cancelSound) override {
    ++hides;
    hideSounds = {clickSound, cancelSound};
    return new Task(11);
  }
  std::vector<std::string> modes;
  int hides = 0;
  std::vector<std::string> hideSounds;
};

// Counts the screens reduced into it.
class CountingThumbnail final : public SlotThumbnail {
 public:
  void Reset(int) override {}
  bool Exists() const override { return true; }
  void Capture(int) override { ++captures; }
  bool SaveJpeg(const std::string&, int) override { return true; }
  int captures = 0;
};

class SystemScreenWiring : public ::testing::Test {
 protected:
  void SetUp() override { InitTaskSystem(); }
  void TearDown() override { ShutdownTaskSystem(); }
};

TEST_F(SystemScreenWiring, MenuButtonsOpenTheInterpretersScreens) {
  RecordingScreens screens;
  CAdvScript script(nullptr, nullptr, &screens);
  SystemMenuHost host;
  host.Script = &script;
  host.OpenSettings("saveconfig");
  host.OpenSettings("loadconfig");
  host.OpenSettings("mainconfig");
  EXPECT_EQ(screens.modes,
            (std::vector<std::string>{"settings saveconfig", "settings loadconfig", "settings mainconfig"}));
  // The hidden window plays the interpreter's system cancel sound as it
  // starts and its system click as the window comes back.
  script.SystemSoundFiles[1] = "se\\click.ogg";
  script.SystemSoundFiles[2] = "se\\cancel.ogg";
  host.HideTextWindowUntilClick();
  EXPECT_EQ(screens.hides, 1);
  EXPECT_EQ(screens.hideSounds, (std::vector<std::string>{"se\\click.ogg", "se\\cancel.ogg"}));
  EXPECT_FALSE(host.HasCalendar());
  host.ToggleCalendar();  // without a page: nothing
}

TEST_F(SystemScreenWiring, WindowButtonsOpenTheSaveAndLoadScreens) {
  RecordingScreens screens;
  CAdvScript script(nullptr, nullptr, &screens);
  ScriptSystemActions actions(script);
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Save));
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Load));
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Config));
  EXPECT_EQ(screens.modes, (std::vector<std::string>{"save", "load", "settings mainconfig"}));
  // The window's right click: the hidden-window state with the system
  // click and cancel sounds.
  script.SystemSoundFiles[1] = "se\\click.ogg";
  script.SystemSoundFiles[2] = "se\\cancel.ogg";
  EXPECT_TRUE(actions.HideWindowUntilClick());
  EXPECT_EQ(screens.hides, 1);
  EXPECT_EQ(screens.hideSounds, (std::vector<std::string>{"se\\click.ogg", "se\\cancel.ogg"}));
  actions.ToggleCalendar();  // without a page: nothing
}

// Escape (or the window's menu button) captures the screen the player is
// on, then the system-menu dialog comes up; its save answer opens the save
// screen with that thumbnail. Captured again there, the slot's picture was
// the last frame drawn, with the dialog on its way out in it.
TEST_F(SystemScreenWiring, TheSaveScreenFromTheMenuDialogKeepsTheThumbnailTakenBeforeIt) {
  RecordingScreens screens;
  CountingThumbnail thumbnail;
  GameDataServices services;
  services.thumbnail = &thumbnail;
  CGameData data(::testing::TempDir(), std::move(services));
  CAdvScript script(nullptr, nullptr, &screens);
  script.GameData = &data;
  ScriptSystemActions actions(script);

  actions.CaptureThumbnail();  // the menu dialog opens
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Save));
  EXPECT_EQ(thumbnail.captures, 1) << "the save screen took the screen again";

  // With nothing held (a thumbnail dropped by a quick save), the save
  // screen still has the screen it opens over.
  actions.DropThumbnail();
  EXPECT_TRUE(actions.OpenSystemScreen(SystemScreen::Save));
  EXPECT_EQ(thumbnail.captures, 2);
  EXPECT_EQ(screens.modes, (std::vector<std::string>{"save", "save"}));
}

}  // namespace
