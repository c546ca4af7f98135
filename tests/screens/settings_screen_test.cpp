// The settings screen: lights per setting value, what a click stores, the
// pad-button swap, the font switch, the window-mode fallback, the tab chain
// writing the files once, the save cards (labels, their own button range,
// their own scroll key) and the confirmations (dropped when no dialog can be
// put up, never answered by a stale result) and the lines it traces.
#include "screens/settings_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adv/message_window.h"
#include "adv/system_menu.h"
#include "engine/draw_key.h"
#include "engine/frame_damage.h"
#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/input.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "screens/button_controller.h"
#include "screens/settings_controls.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/memory_save_slots.h"

namespace {

using zorbe_test::MediaTest;

// The slots hold the scene title of each save.
struct SettingsWorld : zorbe_test::MemorySaveSlots {
  std::vector<std::string> dialogs;  // the picture of each dialog put up
  bool dialogOpen = false;
  int result = -1;
  bool paused = false;
  int configSaves = 0, flagSaves = 0, padApplies = 0, crossfades = 0;
  std::vector<int> windowModes;
  std::vector<int> failingModes;
  std::vector<std::string> fonts;
  std::string layoutPath, dialogPath;
  std::map<int, std::string> thumbnails;  // slot -> path of the host
};

class FakeSettings : public SettingsServices {
 public:
  FakeSettings(SettingsWorld& w, CInput& in, CGlobalConfig& c) : w_(w), in_(in), c_(c) {}
  CGlobalConfig* Config() override { return &c_; }
  bool SaveConfig() override {
    ++w_.configSaves;
    return true;
  }
  void SaveGlobalFlags() override { ++w_.flagSaves; }
  void ApplyPadButtons() override { ++w_.padApplies; }
  bool ApplyWindowMode(int mode) override {
    w_.windowModes.push_back(mode);
    c_.WindowMode = mode;
    for (int m : w_.failingModes)
      if (m == mode) return false;
    return true;
  }
  std::string SystemSound(int index) override { return "system" + std::to_string(index); }
  void SetMessageFont(const std::string& face) override { w_.fonts.push_back(face); }
  void ReturnToTitle() override { w_.calls.push_back("title"); }
  void StartCrossfade() override { ++w_.crossfades; }
  std::string SettingsLayoutPath() override { return w_.layoutPath; }
  std::string DialogLayoutPath() override { return w_.dialogPath; }
  bool OpenConfirmDialog(const ConfirmDialogLayout& layout) override {
    if (layout.ButtonCount() == 0) return false;
    w_.dialogs.push_back(layout.File);
    w_.dialogOpen = true;
    w_.result = -1;
    return true;
  }
  CInput* Input() override { return &in_; }
  void SetSystemPause(bool on) override { w_.paused = on; }
  bool SuspendMessageWindow() override { return true; }
  void ResumeMessageWindow() override {}
  void PauseMenus() override {}
  void ResumeMenus() override {}
  bool SaveGameState(int slot) override { return w_.Save(slot, "saved scene"); }
  bool LoadGameState(int slot) override { return w_.Load(slot); }
  bool DeleteSlot(int slot) override { return w_.Delete(slot); }
  std::unique_ptr<CGameData> ReadSlot(int slot) override {
    return w_.Read(slot, "2021/05/05 09:30", &GameStateBlock::SceneTitle);
  }
  std::string ThumbnailPath(int slot) override {
    auto it = w_.thumbnails.find(slot);
    return it == w_.thumbnails.end() ? std::string() : it->second;
  }
  void PlaySound(const std::string&) override {}
  void StopVoice() override {}
  bool DialogOpen() override { return w_.dialogOpen; }
  int DialogResult() override { return w_.result; }
  void ClearDialogResult() override { w_.result = -1; }
  void ReportLayoutError(const std::string& path) override { w_.calls.push_back("layout error " + path); }
  int ScreenWidth() override { return 640; }

 private:
  SettingsWorld& w_;
  CInput& in_;
  CGlobalConfig& c_;
};

std::string Pair(const char* element) {
  return std::string("<") + element +
         R"(><on x="0" y="0" file="b.png" over=""/><off x="40" y="0" file="b.png" over=""/></)" + element + ">";
}

std::string Page(const std::string& name, const std::string& body) {
  return "<" + name + R"( x="0" y="0">)" + body + "</" + name + ">";
}

const std::string kTabs = R"(<soundtab x="0" y="0" file="b.png" over=""/><maintab x="0" y="0" file="b.png" over=""/>)"
                          R"(<texttab x="0" y="0" file="b.png" over=""/><back x="0" y="0" file="b.png" over=""/>)"
                          R"(<title x="0" y="0" file="b.png" over=""/>)";

std::string MainPage() {
  std::string body;
  for (const char* e : {"skipmode", "userflag01", "autosave", "dialogcheck", "dramaticmode", "voiceboost", "voicekeep",
                        "network", "gamepad", "dataupload", "windowsaero", "storyskip"})
    body += Pair(e);
  for (const char* e : {"effect", "windowmode"})
    body += std::string("<") + e +
            R"(><on x="0" y="0" file="b.png"/><on2 x="0" y="0" file="b.png"/><off x="0" y="0" file="b.png"/></)" + e +
            ">";
  for (const char* e : {"shotbutton", "bombbutton", "rapidshotbutton", "skipbutton"})
    body += std::string("<") + e + R"(><b1 file="b.png"/><b2 file="b.png"/><b3 file="b.png"/><b4 file="b.png"/></)" +
            e + ">";
  body += R"(<font><up file="b.png"/><down file="b.png"/><text x="10" y="10" size="20" color="#FFFFFF"/></font>)";
  body += R"(<mastervolume><slider x="0" y="0" file="t.png" button="k.png" over=""/>)"
          R"(<on file="b.png"/><off file="b.png"/></mastervolume>)";
  body += R"(<bgmvolume><slider x="0" y="0" file="t.png" button="k.png" over=""/></bgmvolume>)";
  body += R"(<messagespeed><slider x="0" y="0" file="t.png" button="k.png" over=""/></messagespeed>)";
  return Page("mainconfig", body + kTabs);
}

std::string CardPage(const std::string& name, bool rows) {
  std::string body = R"(<datacard basex="20" basey="40" stepy="100" file="card.png">)"
                     R"(<click x="0" y="0" file="b.png" over=""/><delete x="600" y="0" file="b.png" over=""/>)"
                     R"(<thumbnail x="4" y="4" width="80" height="45"/><title x="90" y="4" size="16"/>)"
                     R"(<message x="90" y="40" width="300" height="2" size="14"/></datacard>)";
  if (rows) {
    body += "<charactervoice>";
    for (int i = 0; i < 20; ++i) {
      char row[200];
      std::snprintf(row, sizeof row,
                    R"(<voice%02d><slider x="0" y="0" file="t.png" button="k.png" over=""/>)"
                    R"(<on file="b.png"/><off file="b.png"/></voice%02d>)",
                    i, i);
      body += row;
    }
    body += "</charactervoice>";
  }
  return Page(name, body + kTabs);
}

const char kDialogs[] = R"(<dialog>
  <save x="1" y="1" file="save.png"><yes normal="y.png"/><no normal="n.png"/></save>
  <load x="1" y="1" file="load.png"><yes normal="y.png"/><no normal="n.png"/></load>
  <delete x="1" y="1" file="delete.png"><yes normal="y.png"/><no normal="n.png"/></delete>
  <title x="1" y="1" file="title.png"><yes normal="y.png"/><no normal="n.png"/></title>
</dialog>)";

class SettingsTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    WritePicture("b.png", 30, 20, 0x808080, 0x808080);
    WritePicture("t.png", 100, 10, 0x808080, 0x808080);
    WritePicture("k.png", 10, 10, 0xFFFFFF, 0xFFFFFF);
    config = std::make_unique<CGlobalConfig>(dir_.path() + "/");
    world.saveFolder = dir_.path() + "/";
    world.layoutPath = dir_.path() + "/config.xml";
    world.dialogPath = dir_.path() + "/dialog.xml";
    WriteBytes("dialog.xml", kDialogs);
    WriteBytes("config.xml", "<?xml version=\"1.0\"?>" + MainPage() + CardPage("saveconfig", true) +
                                 CardPage("loadconfig", false) + Page("soundconfig", kTabs) +
                                 Page("textconfig", kTabs));
  }
  void TearDown() override {
    ShutdownTaskSystem();
    config.reset();
    MediaTest::TearDown();
  }
  std::shared_ptr<FakeSettings> Services() { return std::make_shared<FakeSettings>(world, input, *config); }
  CSetting2* Open(const std::string& mode) { return new CSetting2(CSetting2::Entry::First(), mode, Services()); }
  // The settings screen in the task list (null: none).
  static CSetting2* Current() {
    for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
      if (t->Alive)
        if (auto* s = dynamic_cast<CSetting2*>(t)) return s;
    return nullptr;
  }
  void Frame(int buttons = 0) {
    input.PrevButtons = input.Buttons;
    input.Buttons = buttons;
    UpdateAllTasks();
    DrawAllTasks();
    FreeDeferredTasks();
  }
  // The controller reports a click on `button` for one frame.
  void Click(int button) {
    CSetting2* s = Current();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->Controller(), nullptr);
    s->Controller()->Selection = button;
    Frame();
  }
  bool Lit(int button) {
    CButton* b = Current() && Current()->Controller() ? Current()->Controller()->Button(button) : nullptr;
    return b && b->Toggled;
  }
  void Answer(int role) {
    world.dialogOpen = false;
    world.result = role;
    Frame();
  }

  SettingsWorld world;
  CInput input;
  std::unique_ptr<CGlobalConfig> config;
};

TEST_F(SettingsTest, LightsFollowEverySettingValue) {
  config->EffectMode = 0;
  Open("mainconfig");
  Frame();
  EXPECT_FALSE(Lit(35) || Lit(36) || Lit(37)) << "EFFECTMODE 0 lights none of the three";
  struct Case {
    const char* what;
    void (*set)(CGlobalConfig&);
    int on, off;
    bool onLit;
  };
  const Case cases[] = {
      {"skip 1", [](CGlobalConfig& c) { c.SkipMode = true; }, 2, 3, true},
      {"skip 0", [](CGlobalConfig& c) { c.SkipMode = false; }, 2, 3, false},
      {"user01 2", [](CGlobalConfig& c) { c.User01 = 2; }, 5, 6, false},
      {"autosave", [](CGlobalConfig& c) { c.AutoSave = true; }, 33, 34, true},
      {"upload without network", [](CGlobalConfig& c) { c.Upload = true, c.Network = false; }, 57, 58, false},
      {"upload with network", [](CGlobalConfig& c) { c.Upload = true, c.Network = true; }, 57, 58, true},
      {"aero 0 is on", [](CGlobalConfig& c) { c.Aero = 0; }, 59, 60, true},
      {"aero 1", [](CGlobalConfig& c) { c.Aero = 1; }, 59, 60, false},
      {"bgm muted", [](CGlobalConfig& c) { c.BgmMute = true; }, 19, 20, false},
      {"master sounding", [](CGlobalConfig& c) { c.AuxMute = false; }, 16, 17, true},
  };
  for (const Case& k : cases) {
    k.set(*config);
    Frame();
    if (k.on == 19) continue;  // the bgm slider of this page has no mute buttons
    EXPECT_EQ(Lit(k.on), k.onLit) << k.what;
    EXPECT_EQ(Lit(k.off), !k.onLit) << k.what;
  }
  // Three-way switches: the lit button per value; other values change nothing.
  config->EffectMode = 2;
  Frame();
  EXPECT_TRUE(Lit(36));
  EXPECT_FALSE(Lit(35) || Lit(37));
  config->EffectMode = 9;
  Frame();
  EXPECT_TRUE(Lit(36)) << "a value outside the three keeps the lights";
  config->WindowMode = 1;
  Frame();
  EXPECT_TRUE(Lit(43));
  EXPECT_FALSE(Lit(42) || Lit(44));
  // Pad pickers: the child of the mask.
  config->BombButton = 0x40;
  Frame();
  EXPECT_TRUE(Lit(69));
  EXPECT_FALSE(Lit(67) || Lit(68) || Lit(70));
}

TEST_F(SettingsTest, ClicksStoreAtOnce) {
  Open("mainconfig");
  for (int i = 0; i < 35; ++i) Frame();
  struct Case {
    int button;
    bool (*check)(const CGlobalConfig&);
  };
  const Case cases[] = {
      {2, [](const CGlobalConfig& c) { return c.SkipMode; }},
      {3, [](const CGlobalConfig& c) { return !c.SkipMode; }},
      {35, [](const CGlobalConfig& c) { return c.EffectMode == 3; }},
      {37, [](const CGlobalConfig& c) { return c.EffectMode == 1; }},
      {59, [](const CGlobalConfig& c) { return c.Aero == 0; }},
      {60, [](const CGlobalConfig& c) { return c.Aero == 1; }},
      {17, [](const CGlobalConfig& c) { return c.AuxMute; }},
      {16, [](const CGlobalConfig& c) { return !c.AuxMute; }},
  };
  for (const Case& k : cases) {
    Click(k.button);
    EXPECT_TRUE(k.check(*config)) << k.button;
  }
  EXPECT_EQ(world.configSaves, 0) << "the file is written when the screen closes";
}

TEST(SettingsPadSwap, KeepsTheFourFunctionsOnDifferentButtons) {
  struct Case {
    void (*assign)(CGlobalConfig&, int);
    int mask;
    int shot, bomb, rapid, skip;
  };
  const Case cases[] = {
      {AssignShotButton, 0x20, 0x20, 0x10, 0x40, 0x80}, {AssignShotButton, 0x80, 0x80, 0x20, 0x40, 0x10},
      {AssignBombButton, 0x40, 0x10, 0x40, 0x20, 0x80}, {AssignRapidShotButton, 0x10, 0x40, 0x20, 0x10, 0x80},
      {AssignSkipButton, 0x20, 0x10, 0x80, 0x40, 0x20}, {AssignSkipButton, 0x80, 0x10, 0x20, 0x40, 0x80},
  };
  for (const Case& k : cases) {
    CGlobalConfig c("/nonexistent-zorbe-folder/");
    c.SaveBlocked = true;
    c.ShotButton = 0x10, c.BombButton = 0x20, c.RapidShotButton = 0x40, c.SkipButton = 0x80;
    k.assign(c, k.mask);
    EXPECT_EQ(c.ShotButton, k.shot) << k.mask;
    EXPECT_EQ(c.BombButton, k.bomb) << k.mask;
    EXPECT_EQ(c.RapidShotButton, k.rapid) << k.mask;
    EXPECT_EQ(c.SkipButton, k.skip) << k.mask;
  }
}

TEST_F(SettingsTest, FontTypeWrapsAndSwitchesTheMessageFont) {
  EXPECT_EQ(settings::NextFontType(1, -1), 0);
  EXPECT_EQ(settings::NextFontType(0, -1), 1);
  EXPECT_EQ(settings::NextFontType(0, 1), 1);
  EXPECT_EQ(settings::NextFontType(1, 1), 0);
  config->FontType = 0;
  CSetting2* s = Open("mainconfig");
  EXPECT_EQ(s->FontSampleText(), settings::FontFaceName(0));
  for (int i = 0; i < 35; ++i) Frame();
  Click(13);
  EXPECT_EQ(config->FontType, 1);
  EXPECT_EQ(Current()->FontSampleText(), settings::FontFaceName(1));
  Click(14);
  EXPECT_EQ(config->FontType, 0);
  ASSERT_EQ(world.fonts.size(), 2u);
  EXPECT_EQ(world.fonts[0], settings::FontFaceName(1));
  EXPECT_NE(settings::FontFaceName(0), settings::FontFaceName(1));
}

TEST_F(SettingsTest, FullScreenThatFailsFallsBackToTheWindow) {
  world.failingModes = {2};
  config->WindowMode = 0;
  Open("mainconfig");
  for (int i = 0; i < 35; ++i) Frame();
  Click(44);
  EXPECT_EQ(config->WindowMode, 0);
  EXPECT_EQ(world.windowModes, (std::vector<int>{2, 0}));
  Frame();
  EXPECT_TRUE(Lit(42));
  EXPECT_FALSE(Lit(44));
  Click(43);  // virtual full screen works
  EXPECT_EQ(config->WindowMode, 1);
}

TEST_F(SettingsTest, ThreeTabsThenBackWriteTheFilesExactlyOnce) {
  Open("mainconfig");
  for (int i = 0; i < 35; ++i) Frame();
  for (int tab : {79, 81, 80}) {
    Click(tab);
    EXPECT_EQ(world.configSaves, 0) << "a tab switch writes nothing";
    EXPECT_EQ(world.flagSaves, 0);
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->SlideState(), 2) << "the next page rests in place";
    EXPECT_TRUE(world.paused);
    for (int i = 0; i < 35; ++i) Frame();
  }
  EXPECT_EQ(Current()->Mode(), "mainconfig");
  EXPECT_EQ(world.crossfades, 3);
  Click(CSetting2::kBack);
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(world.configSaves, 1);
  EXPECT_EQ(world.flagSaves, 1);
  EXPECT_EQ(world.padApplies, 1);
  EXPECT_FALSE(world.paused);
}

TEST_F(SettingsTest, MutedMasterSliderKeepsTheStoredVolume) {
  config->AuxMute = true;
  config->AuxVolume = 70;
  config->BgmVolume = 40;
  CSetting2* s = Open("mainconfig");
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(config->AuxVolume, 70);
  EXPECT_FLOAT_EQ(s->Controller()->GetButtonValue(15), 70.0f);
  // A slider the player moves is written back.
  s->Controller()->SetButtonValue(18, 25.0f);
  Frame();
  EXPECT_EQ(config->BgmVolume, 25);
  EXPECT_EQ(config->AuxVolume, 70);
}

TEST_F(SettingsTest, CardsAreLabelledAndKeepTheirOwnButtonRange) {
  EXPECT_EQ(CSetting2::CardLabel(0), "NO.00 AUTOSAVE ");
  EXPECT_EQ(CSetting2::CardLabel(7), "NO.07 ");
  EXPECT_EQ(CSetting2::CardLabel(100), "NO.100 QUICKSAVE ");
  world.slots[3] = "the station";
  CSetting2* s = Open("saveconfig");
  ASSERT_TRUE(s->CardsBuilt());
  ASSERT_TRUE(s->RowsBuilt());
  CSpriteButtonCtrl* c = s->Controller();
  // The labels of the cards in view (0..4 on the 480-dot screen) and card
  // 3's message.
  ASSERT_EQ(c->LabelCount(), 6u);
  EXPECT_EQ(c->LabelText(0)->Text(), "NO.00 AUTOSAVE ");
  EXPECT_EQ(c->LabelText(3)->Text(), "NO.03 2021/05/05 09:30\nthe station");
  // Rows 89..148 and cards from 150 on: both exist side by side.
  for (int i = 0; i < 20; ++i) EXPECT_NE(c->Button(89 + 3 * i + 2), nullptr) << i;
  EXPECT_NE(c->Button(CSetting2::kCardButtonBase), nullptr);
  EXPECT_NE(c->Button(CSetting2::kCardButtonBase + 2 * 100 + 1), nullptr);
  // Empty cards: no delete; the save page's click stays selectable.
  EXPECT_FALSE(c->Button(CSetting2::kCardButtonBase + 1)->Selectable);
  EXPECT_TRUE(c->Button(CSetting2::kCardButtonBase)->Selectable);
  EXPECT_TRUE(c->Button(CSetting2::kCardButtonBase + 7)->Selectable) << "card 3 holds a save: delete offered";
  for (int i = 0; i < 35; ++i) Frame();
  // Clicking card 0 asks to save; no character row reacts.
  config->CharacterMute[0] = false;
  Click(CSetting2::kCardButtonBase);
  EXPECT_EQ(world.dialogs, (std::vector<std::string>{"save.png"}));
  EXPECT_FALSE(config->CharacterMute[0]);
  Answer(0);
  EXPECT_EQ(world.calls, (std::vector<std::string>{"save 0"}));
  EXPECT_EQ(Current()->Controller()->LabelText(0)->Text(), "NO.00 AUTOSAVE 2021/05/05 09:30\nsaved scene");
  // A character row's mute button is the row's.
  Click(90);
  EXPECT_TRUE(config->CharacterMute[0]);
}

// The arrows walk the card page as it stands: the tab row left to right
// (whatever the tabs' numbers), on past its end to the first card; down and
// up go from card to card, left and right between a card and its delete
// button.
TEST_F(SettingsTest, TheKeysWalkTheCardPageInScreenOrder) {
  const std::string tabs =
      R"(<maintab x="10" y="0" file="b.png" over=""/><soundtab x="60" y="0" file="b.png" over=""/>)"
      R"(<title x="500" y="0" file="b.png" over=""/><back x="560" y="0" file="b.png" over=""/>)";
  const std::string cards = R"(<datacard basex="20" basey="40" stepy="100" file="card.png">)"
                            R"(<click x="0" y="0" file="b.png" over=""/><delete x="200" y="0" file="b.png" over=""/>)"
                            R"(<thumbnail x="4" y="4" width="80" height="45"/><title x="90" y="4" size="16"/>)"
                            R"(<message x="90" y="40" width="300" height="2" size="14"/></datacard>)";
  WriteBytes("config.xml", "<?xml version=\"1.0\"?>" + Page("loadconfig", tabs + cards));
  world.slots[0] = "first";
  world.slots[1] = "second";
  CSetting2* s = Open("loadconfig");
  ASSERT_TRUE(s->CardsBuilt());
  for (int i = 0; i < 40; ++i) Frame();
  CSpriteButtonCtrl* c = s->Controller();
  const auto press = [&](int key) {
    Frame(key);
    Frame();
    return c->Focus();
  };
  constexpr int card = CSetting2::kCardButtonBase;
  std::vector<int> walked;
  for (int i = 0; i < 6; ++i) walked.push_back(press(INPUT_RIGHT));
  EXPECT_EQ(walked, (std::vector<int>{80, 79, 86, CSetting2::kBack, card, card + 1}))
      << "the tab row left to right, then on to the first card's row";
  EXPECT_EQ(press(INPUT_DOWN), card + 3) << "the delete button below";
  EXPECT_EQ(press(INPUT_DOWN), card + 3) << "the empty cards below take no focus on the load page";
  EXPECT_EQ(press(INPUT_LEFT), card + 2);
  EXPECT_EQ(press(INPUT_UP), card);
  EXPECT_EQ(press(INPUT_UP), 80) << "the tab above it";
  EXPECT_EQ(press(INPUT_DOWN), card) << "and back down";
}

// A save's thumbnail lives in the save folder, outside the data folder: the
// card reads it from there.
// The card page holds what it shows: one copy of each of the cards'
// pictures, and the texts and thumbnails of the cards in view, however many
// slots hold saves (every card loaded its own pictures, and every save's
// card its thumbnail: about a megabyte of dots a card in the sample, 114 MB
// for the page). Counted by the library's own handles and tracked bytes;
// scrolled, the cards coming into view are made and those far away go.
TEST_F(SettingsTest, TheCardPageHoldsOnlyTheCardsItShows) {
  zorbe_test::TempDir saves("zorbe_saves");
  ASSERT_TRUE(saves.ok());
  WritePicture("card.png", 600, 90, 0x304060, 0x304060);
  WritePicture("click.png", 560, 90, 0x405070, 0x405070);
  WritePicture("click_over.png", 560, 90, 0x6080A0, 0x6080A0);
  WritePicture("del.png", 40, 40, 0x800000, 0x800000);
  WritePicture("del_over.png", 40, 40, 0xC00000, 0xC00000);
  WritePicture("thumb.png", 160, 90, 0x3060C0, 0x3060C0);
  const std::string cards = R"(<datacard basex="20" basey="40" stepy="100" file="card.png">)"
                            R"(<click x="0" y="0" file="click.png" over="click_over.png"/>)"
                            R"(<delete x="580" y="20" file="del.png" over="del_over.png"/>)"
                            R"(<thumbnail x="4" y="4" width="80" height="45"/><title x="90" y="4" size="16"/>)"
                            R"(<message x="90" y="40" width="300" height="2" size="14"/></datacard>)";
  WriteBytes("config.xml", "<?xml version=\"1.0\"?>" + Page("loadconfig", kTabs + cards));
  for (int k = 0; k < CSetting2::kCards; ++k) {
    const std::string thumb = saves.file("thumb" + std::to_string(k) + ".png");
    std::filesystem::copy_file(dir_.file("thumb.png"), thumb);
    world.slots[k] = "scene " + std::to_string(k);
    world.thumbnails[k] = thumb;
  }
  const int graphs = DaDor::Handle_GetCount(DaDor::kHandleTypeGraph);
  const long long bytes = DaDor::Memory_GetAllocTotal();
  CSetting2* s = Open("loadconfig");
  for (int i = 0; i < 3; ++i) Frame();
  CSpriteButtonCtrl* c = s->Controller();
  ASSERT_NE(c, nullptr);
  // Every card's buttons are there (the keys reach them all) ...
  for (int k = 0; k < CSetting2::kCards; ++k) ASSERT_NE(c->Button(CSetting2::kCardButtonBase + 2 * k), nullptr) << k;
  // ... the texts and thumbnails of the five in view (cards at 40, 140, ...
  // 440 on the 480-dot screen) ...
  EXPECT_EQ(c->StretchedCount(), 5u);
  EXPECT_EQ(c->LabelCount(), 10u);
  // ... and one graph for each picture file: the tabs' picture, the card's,
  // the two buttons' two each, and the five thumbnails.
  EXPECT_EQ(DaDor::Handle_GetCount(DaDor::kHandleTypeGraph) - graphs, 1 + 1 + 4 + 5);
  const long long dots = 30 * 20 + 600 * 90 + 2 * 560 * 90 + 2 * 40 * 40 + 5 * 160 * 90;
  const long long held = DaDor::Memory_GetAllocTotal() - bytes;
  EXPECT_LT(held, dots * 4 * 3 / 2) << "the page holds more than the dots of what it shows";
  // Scrolled to the end: the last cards are made, those more than a screen
  // away have gone.
  c->ScrollY = c->ScrollLimit();
  Frame();
  EXPECT_LE(c->StretchedCount(), 10u);
  EXPECT_EQ(c->LabelText(c->LabelCount() - 2)->Text().rfind("NO.100 QUICKSAVE ", 0), 0u)
      << c->LabelText(c->LabelCount() - 2)->Text();
  EXPECT_LE(DaDor::Handle_GetCount(DaDor::kHandleTypeGraph) - graphs, 1 + 1 + 4 + 10);
  // And back at the top, the first card shows again.
  c->ScrollY = 0;
  Frame();
  EXPECT_LE(c->StretchedCount(), 10u);
  bool first = false;
  for (size_t i = 0; i < c->LabelCount(); ++i) first = first || c->LabelText(i)->Text().rfind("NO.00 ", 0) == 0;
  EXPECT_TRUE(first);
}

// A card page that stands still describes the same frame every frame, with
// every task saying what its draw reaches, so that the frame loop leaves its
// frames out (the page was drawn again every frame: a quarter of a core);
// with the pointer on a card, what changes from frame to frame is that
// card's glow alone. Each frame is also drawn whole: the still one's dots
// are the last one's, and the glowing one's differ only inside the damage.
TEST_F(SettingsTest, AStillCardPageLeavesItsFramesOutAndAGlowingCardDrawsOnlyItself) {
  WritePicture("card.png", 600, 90, 0x304060, 0x304060);
  WritePicture("over.png", 30, 20, 0xC0C0C0, 0xC0C0C0);
  const std::string cards = R"(<datacard basex="20" basey="40" stepy="100" file="card.png">)"
                            R"(<click x="0" y="0" file="b.png" over="over.png"/>)"
                            R"(<delete x="580" y="20" file="b.png" over="over.png"/>)"
                            R"(<thumbnail x="4" y="4" width="80" height="45"/><title x="90" y="4" size="16"/>)"
                            R"(<message x="90" y="40" width="300" height="2" size="14"/></datacard>)";
  WriteBytes("config.xml", "<?xml version=\"1.0\"?>" + Page("loadconfig", kTabs + cards));
  world.slots[1] = "one";
  Open("loadconfig");
  input.MouseX = 630;  // beside the cards
  input.MouseY = 470;
  for (int i = 0; i < CSpriteButtonCtrl::kFadeEndFrames + CSetting2::kSlideFrames; ++i) Frame();
  struct Shown {
    DrawKey key;
    std::vector<TaskDrawRecord> records;
    size_t used = 0;
  };
  const auto look = [](Shown& shown) {
    HiddenTasks hidden;
    FindHiddenTasks(640, 480, hidden);
    return DescribeAllTasks(shown.key, 640, 480) && RecordShownTaskDraws(hidden, 640, 480, shown.records, shown.used);
  };
  // The frame as the description stands, drawn whole.
  const auto drawn = [] {
    Clear();
    DrawAllTasks();
    std::vector<uint32_t> dots;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) dots.push_back(Dot(x, y));
    return dots;
  };
  // The next frame: the tasks step, then it is described and drawn.
  const auto step = [this] {
    input.PrevButtons = input.Buttons;
    input.Buttons = 0;
    UpdateAllTasks();
    FreeDeferredTasks();
  };
  Shown before, after;
  ASSERT_TRUE(look(before)) << "a task of the page cannot say what it draws";
  const std::vector<uint32_t> first = drawn();
  step();
  ASSERT_TRUE(look(after));
  EXPECT_TRUE(before.key == after.key) << "the still page's frame changed";
  TaskRect damage{};
  ASSERT_TRUE(FrameDifference(before.records.data(), before.used, after.records.data(), after.used, damage));
  EXPECT_TRUE(damage.right <= damage.left || damage.bottom <= damage.top) << "the still page has damage";
  EXPECT_TRUE(drawn() == first) << "the frame described as still draws other dots";

  // The pointer on card 1's click button (30 x 20 at 20, 140): its glow
  // pulses.
  input.MouseX = 35;
  input.MouseY = 150;
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_TRUE(look(before));
  const std::vector<uint32_t> lit = drawn();
  // (A frame apart the pulse may round to the same dots.)
  for (int i = 0; i < 8; ++i) step();
  ASSERT_TRUE(look(after));
  EXPECT_FALSE(before.key == after.key) << "the glow pulses";
  ASSERT_TRUE(FrameDifference(before.records.data(), before.used, after.records.data(), after.used, damage));
  const std::vector<uint32_t> pulsed = drawn();
  int changed = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (lit[static_cast<size_t>(y * 640 + x)] == pulsed[static_cast<size_t>(y * 640 + x)]) continue;
      ++changed;
      if (x < damage.left || x >= damage.right || y < damage.top || y >= damage.bottom) ++outside;
    }
  EXPECT_GT(changed, 0) << "the glow changed no dot";
  EXPECT_EQ(outside, 0) << "dots changed outside the damage";
  EXPECT_GE(damage.left, 20 - 5);
  EXPECT_GE(damage.top, 140 - 5);
  EXPECT_LE(damage.right, 20 + 30 + 5);
  EXPECT_LE(damage.bottom, 140 + 20 + 5);
  EXPECT_LT(damage.left, damage.right);
}

TEST_F(SettingsTest, CardThumbnailIsReadFromTheSaveFolder) {
  zorbe_test::TempDir saves("zorbe_saves");
  ASSERT_TRUE(saves.ok());
  WritePicture("thumb03.png", 64, 36, 0x3060C0, 0x3060C0);
  std::filesystem::rename(dir_.file("thumb03.png"), saves.file("thumb03.png"));
  world.slots[3] = "the station";
  world.thumbnails[3] = saves.file("thumb03.png");
  // As in the program, the data folder's update folder lies inside it (a
  // data-folder name then never reaches the save folder's file).
  const std::string savedUpdate = UpdatePath;
  UpdatePath = DataPath + "update/";
  CSetting2* s = Open("loadconfig");
  UpdatePath = savedUpdate;
  CSpriteButtonCtrl* c = s->Controller();
  ASSERT_EQ(c->StretchedCount(), 1u);
  ASSERT_NE(c->StretchedSurface(0), nullptr);
  EXPECT_TRUE(c->StretchedSurface(0)->IsLoaded());
}

// The load page's empty cards take no click: their buttons are dimmed, and
// exist only while the card is in view (no key lights them); a used card
// far down the page has its buttons from the start, for the keys.
TEST_F(SettingsTest, LoadPageEmptyCardsCannotBeClicked) {
  world.slots[60] = "sixty";
  CSetting2* s = Open("loadconfig");
  CSpriteButtonCtrl* c = s->Controller();
  const auto click = [&](int slot) { return c->Button(CSetting2::kCardButtonBase + 2 * slot); };
  ASSERT_NE(click(2), nullptr) << "an empty card in view";
  EXPECT_FALSE(click(2)->Selectable);
  EXPECT_EQ(click(5), nullptr) << "an empty card out of view";
  ASSERT_NE(click(60), nullptr);
  EXPECT_TRUE(click(60)->Selectable);
  c->ScrollY = 300.0f;  // cards 3..7 in view
  Frame();
  ASSERT_NE(click(5), nullptr);
  EXPECT_FALSE(click(5)->Selectable);
  EXPECT_FALSE(c->Button(CSetting2::kCardButtonBase + 2 * 5 + 1)->Selectable);
}

TEST_F(SettingsTest, SaveCardsScrollHasItsOwnKey) {
  config->GameDataPage = 2;
  config->SaveCardScroll = 0;
  CSetting2* s = Open("saveconfig");
  s->Controller()->ScrollY = 300.0f;
  Frame();
  EXPECT_EQ(config->SaveCardScroll, 300);
  EXPECT_EQ(config->GameDataPage, 2) << "the save and load screen's page stays";
}

TEST_F(SettingsTest, AnUnreadableDialogLayoutDropsTheAction) {
  world.slots[4] = "four";
  world.dialogPath = dir_.path() + "/missing.xml";
  CSetting2* s = Open("saveconfig");
  for (int i = 0; i < 35; ++i) Frame();
  Click(CSetting2::kCardButtonBase + 2 * 4);
  EXPECT_EQ(s->PendingAction(), CSetting2::kNone);
  EXPECT_TRUE(world.dialogs.empty());
  // A "yes" left over from another dialog does not confirm anything.
  world.result = 0;
  Frame();
  Frame();
  EXPECT_TRUE(std::find(world.calls.begin(), world.calls.end(), "save 4") == world.calls.end());
}

// A card taken right after the page opens asks at once, while the page
// slides in; the page goes on sliding in under the question (it stood where
// the pick found it, a strip of the scene beside it, until the answer).
TEST_F(SettingsTest, ACardTakenWhileThePageSlidesInAsksAtOnceAndThePageSlidesOn) {
  CSetting2* s = Open("saveconfig");
  Frame();
  Frame();
  Click(CSetting2::kCardButtonBase + 2 * 3);  // card 3
  ASSERT_EQ(s->PendingAction(), CSetting2::kSave) << "the question at once";
  const int asked = s->SlideOffset();
  ASSERT_LT(asked, 0) << "asked while sliding in";
  Frame();
  EXPECT_GT(s->SlideOffset(), asked) << "the page slides on under the question";
  for (int i = 0; i < CSetting2::kSlideFrames; ++i) Frame();
  EXPECT_EQ(s->SlideOffset(), 0) << "and comes to rest";
  Answer(1);
  EXPECT_EQ(s->SlideOffset(), 0);
}

TEST_F(SettingsTest, OnlyTheAnswerToItsOwnDialogCounts) {
  world.slots[4] = "four";
  CSetting2* s = Open("saveconfig");
  for (int i = 0; i < 35; ++i) Frame();
  Click(CSetting2::kCardButtonBase + 2 * 4 + 1);  // delete card 4
  EXPECT_EQ(s->PendingAction(), CSetting2::kDelete);
  Answer(1);  // no
  EXPECT_TRUE(world.calls.empty());
  // Later a stale "yes" shows up without a dialog of this screen.
  world.result = 0;
  Frame();
  EXPECT_TRUE(world.calls.empty());
  // Asked again and answered yes: the slot goes.
  Click(CSetting2::kCardButtonBase + 2 * 4 + 1);
  Answer(0);
  EXPECT_EQ(world.calls, (std::vector<std::string>{"delete 4"}));
}

TEST_F(SettingsTest, TitleAnsweredYesReturnsToTheTitle) {
  Open("mainconfig");
  for (int i = 0; i < 35; ++i) Frame();
  Click(CSetting2::kTitleButton);
  Answer(1);
  EXPECT_TRUE(world.calls.empty());
  Click(CSetting2::kTitleButton);
  Answer(0);
  EXPECT_EQ(world.calls, (std::vector<std::string>{"title"}));
  Frame();
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(world.configSaves, 1);
}

// What the page traces (the end-to-end tests click by these lines): it
// says "shown" once, in the update after which its buttons take clicks and
// not before, then what each answered question did, and its closing.
std::vector<std::string> g_traced;
void Collect(const std::string& line) { g_traced.push_back(line); }

TEST_F(SettingsTest, TheTraceSaysWhenThePageTakesClicksAndWhatItDid) {
  g_traced.clear();
  SetSystemMenuTrace(&Collect);
  world.slots[4] = "four";
  Open("saveconfig");
  EXPECT_EQ(g_traced, (std::vector<std::string>{"page saveconfig opened"}));
  int frames = 0;
  while (g_traced.size() < 2 && frames < 100) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(g_traced.size(), 2u);
  EXPECT_EQ(g_traced[1], "page saveconfig shown");
  EXPECT_GE(frames, CSetting2::kSlideFrames) << "shown before it slid in";
  EXPECT_LE(frames, CSetting2::kSlideFrames + 1) << "shown late";
  ASSERT_NE(Current()->Controller(), nullptr);
  for (int i = 0; i < 40; ++i) Frame();
  const int firstByKeys = [&] {
    Frame(INPUT_DOWN);
    Frame();
    return Current()->Controller()->Focus();
  }();
  Click(CSetting2::kCardButtonBase + 2 * 4);
  Answer(0);
  Click(CSetting2::kCardButtonBase + 2 * 4 + 1);
  Answer(0);
  Click(CSetting2::kBack);
  for (int i = 0; i < 40; ++i) Frame();
  SetSystemMenuTrace(nullptr);
  EXPECT_EQ(g_traced,
            (std::vector<std::string>{
                "page saveconfig opened", "page saveconfig shown", "page saveconfig lit " + std::to_string(firstByKeys),
                "page saveconfig picked 158", "page saveconfig question save", "page saveconfig saved slot 4",
                "page saveconfig picked 159", "page saveconfig question delete", "page saveconfig deleted slot 4",
                "page saveconfig picked 1", "page saveconfig closing"}));
}

}  // namespace

namespace {

// The wire from the settings' font switch to the message window.
class SettingsWire : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
};

TEST_F(SettingsWire, TheFontSwitchReachesTheMessageWindow) {
  auto* window = new CAdvText("");
  ASSERT_NE(window, nullptr);
  window->SetFontFace(settings::FontFaceName(1));
  EXPECT_EQ(window->Text().faceName, settings::FontFaceName(1));
  EXPECT_EQ(window->NameText().faceName, settings::FontFaceName(1));
  DeleteTask(window);
}

// A save or load screen whose layout file is missing names the file and
// ends at once: no empty screen that holds every key, and the game is no
// longer paused.
TEST_F(SettingsTest, WithoutItsLayoutFileTheScreenNamesItAndEnds) {
  for (const char* mode : {"saveconfig", "loadconfig", "mainconfig"}) {
    SCOPED_TRACE(mode);
    world.calls.clear();
    world.layoutPath = dir_.path() + "/nothing-here.xml";
    Open(mode);
    EXPECT_TRUE(world.paused);
    Frame();
    Frame();
    EXPECT_EQ(Current(), nullptr);
    EXPECT_FALSE(world.paused);
    EXPECT_NE(std::find(world.calls.begin(), world.calls.end(), "layout error " + world.layoutPath), world.calls.end());
  }
}

}  // namespace
