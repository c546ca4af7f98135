// The choice commands that show pictures, missions and arc choices, run by
// the interpreter over the program's choice objects (the light button group,
// the sliding panel and the full button set of the system screens): what
// each command records or opens, where its buttons stand, what the player's
// pick writes, and a golden picture of a mission list with its description
// panel in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "adv/choice_panel.h"
#include "engine/fast_sin.h"
#include "engine/input.h"
#include "engine/task.h"
#include "screens/button_controller.h"
#include "screens/record_choice_buttons.h"
#include "script/message_settings.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/script/script_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_dialog.h"

namespace {

// The sound files the choice objects played, in order.
std::vector<std::string> g_choiceSoundsPlayed;
void RecordChoiceSound(const std::string& file) { g_choiceSoundsPlayed.push_back(file); }

// The program's choice objects, their sounds recorded; the panel's
// arguments are kept.
class ChoiceObjects final : public NullPresentationFactory {
 public:
  AdvChoiceButtons* CreateChoiceButtons() override {
    auto* g = new CChoiceButtonGroup();
    g->SetSoundPlayer(RecordChoiceSound);
    return g;
  }
  AdvRecordButtons* CreateRecordButtons() override {
    auto* b = new CRecordChoiceButtons();
    if (b->Controller()) b->Controller()->SetSoundPlayer(RecordChoiceSound);
    return b;
  }
  AdvChoicePanel* CreateChoicePanel(int x, int y, AdvChoicePanel::Backdrop backdrop,
                                    const std::string& baseFile) override {
    panelX = x;
    panelY = y;
    panelBackdrop = backdrop;
    panelBase = baseFile;
    auto* panel = new CAdvSelect(x, y, backdrop, baseFile, 640);
    if (panel->Buttons()) panel->Buttons()->SetSoundPlayer(RecordChoiceSound);
    return panel;
  }
  int panelX = -1, panelY = -1;
  AdvChoicePanel::Backdrop panelBackdrop = AdvChoicePanel::Backdrop::Dimmed;
  std::string panelBase;
};

// The test host, which also keeps the lines shown.
class LineHost final : public script_test::TestHost {
 public:
  void MessageShown(const std::string& /*nameSjis*/, const std::string& textSjis) override { lines += textSjis; }
  std::string lines;
};

// SELECTエラー
const char kSelectError[] = "SELECT\x83\x47\x83\x89\x81\x5b";
// ボタンIDにその値は指定できません
const char kBadButtonId[] =
    "\x83\x7b\x83\x5e\x83\x93\x49\x44\x82\xc9\x82\xbb\x82\xcc\x92\x6c\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1";

class ChoiceCommandTest : public zorbe_test::MediaTest {
 protected:
  static constexpr int kW = 640, kH = 480;

  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(kW, kH);
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
    script->SelectTopX = 100;
    script->SelectTopY = 50;
    script->SelectStepY = 60;
    block->ButtonCursorX = 100;
    block->ButtonCursorY = 50;
  }
  void TearDown() override {
    script.reset();
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }

  void Load(const std::string& text) {
    script->SetScenarioText(text);
    script->StartAt(script->TextStart);
  }
  // One frame of the program: the input, the script's step, every task's
  // update and draw (the description panel moves as it is drawn).
  void Frame(int mx = 1, int my = 1, int buttons = 0) {
    input.PrevButtons = input.Buttons;
    input.Buttons = buttons;
    input.MouseX = mx;
    input.MouseY = my;
    if (auto* full = dynamic_cast<CRecordChoiceButtons*>(script->ButtonControl)) full->SetInput(&input);
    if (auto* light = dynamic_cast<CChoiceButtonGroup*>(script->ButtonControl)) light->SetInput(&input);
    if (auto* panel = dynamic_cast<CAdvSelect*>(script->SelectPanel); panel && panel->Buttons())
      panel->Buttons()->SetInput(&input);
    script->StepScript();
    UpdateAllTasks();
    Clear();
    DrawAllTasks();
  }
  void Frames(int n, int mx = 1, int my = 1) {
    for (int i = 0; i < n; ++i) Frame(mx, my);
  }
  // A press at (mx, my) after a frame without one.
  void Click(int mx, int my) {
    Frame(mx, my);
    Frame(mx, my, INPUT_DECIDE);
    Frame(mx, my);
  }
  float Var(const char* name) { return static_cast<float>(script->GetVariable(name)); }
  CRecordChoiceButtons* Full() { return dynamic_cast<CRecordChoiceButtons*>(script->ButtonControl); }
  CChoiceButtonGroup* Light() { return dynamic_cast<CChoiceButtonGroup*>(script->ButtonControl); }
  bool AnyBox(const char* text) const {
    for (const auto& b : dialogs.boxes())
      if (b.textSjis.find(text) != std::string::npos) return true;
    return false;
  }
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> dots;
    dots.reserve(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) dots.push_back(Dot(x, y));
    return dots;
  }

  zorbe_test::RecordingDialogSink dialogs;
  LineHost host;
  ChoiceObjects factory;
  CInput input;
  std::unique_ptr<GameStateBlock> block;
  std::unique_ptr<CAdvScript> script;
};

// ---------------------------------------------------------------------------
// Picture choices given on the line

TEST_F(ChoiceCommandTest, GselectStandsItsPairsDownTheScreenAndKeepsThemAfterThePick) {
  WritePicture("a.png", 120, 40, 0x4080C0, 0x4080C0);
  WritePicture("a_on.png", 120, 40, 0x80C0FF, 0x80C0FF);
  WritePicture("b.png", 120, 40, 0xC08040, 0xC08040);
  WritePicture("b_on.png", 120, 40, 0xFFC080, 0xFFC080);
  Load("GSELECT R, \"a.png\", \"a_on.png\", \"b.png\", \"b_on.png\"\nA = 1\n");
  Frame();
  CChoiceButtonGroup* g = Light();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ButtonCount(), 2);
  EXPECT_EQ(g->ButtonX(0), 150);
  EXPECT_EQ(g->ButtonY(0), 100);
  EXPECT_EQ(g->ButtonX(1), 150);
  EXPECT_EQ(g->ButtonY(1), 200) << "100 dots further down per pair";
  Frames(2);
  EXPECT_EQ(Var("A"), 0.0f) << "waits for the pick";
  Click(160, 210);
  Frames(2);
  EXPECT_EQ(Var("R"), 1.0f);
  EXPECT_EQ(Var("A"), 1.0f);
  EXPECT_EQ(script->ButtonControl, g) << "the buttons stay after the pick";
  EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(ChoiceCommandTest, GselectWithoutACommaAfterTheVariableIsReported) {
  Load("GSELECT R \"a.png\", \"a_on.png\"\n");
  Frame();
  EXPECT_FALSE(script->RunFlag);
  EXPECT_FALSE(dialogs.boxes().empty());
}

TEST_F(ChoiceCommandTest, GbaseselectCustomOpensAnUndimmedPanelWithItsOwnBaseAndLayout) {
  Load(
      "GBASESELECT_CUSTOM R, \"base.png\", 40, 30, 12, 20, 99, 70, \"a.png\", \"a_on.png\", \"b.png\", "
      "\"b_on.png\", \"c.png\", \"c_on.png\"\nA = 1\n");
  Frame();
  auto* panel = dynamic_cast<CAdvSelect*>(script->SelectPanel);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(factory.panelX, 40);
  EXPECT_EQ(factory.panelY, 30);
  EXPECT_EQ(factory.panelBackdrop, AdvChoicePanel::Backdrop::AsIs);
  EXPECT_EQ(factory.panelBase, "base.png");
  CChoiceButtonGroup* g = panel->Buttons();
  ASSERT_EQ(g->ButtonCount(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g->ButtonX(k), 12) << k;
    EXPECT_EQ(g->ButtonY(k), 20 + 70 * k) << k;
  }
  Frame();
  EXPECT_EQ(Var("A"), 0.0f);
  panel->ChosenId = 2;
  Frames(2);
  EXPECT_EQ(Var("R"), 2.0f);
  EXPECT_EQ(Var("A"), 1.0f);
  EXPECT_EQ(script->SelectPanel, nullptr) << "the panel slides out on its own";
}

// Every kind of choice plays the select sounds of the system settings: over
// when the pointer reaches a button, click at the pick, and no cancel when
// the interpreter closes the buttons after the pick (a pick sounds as a
// pick); the panel also plays its open sound as it comes in.
TEST_F(ChoiceCommandTest, EveryChoicePlaysTheSelectSounds) {
  WritePicture("bar.png", 200, 40, 0x4080C0, 0x4080C0);
  WritePicture("a.png", 120, 40, 0xC08040, 0xC08040);
  script->SelectBarImage = script->SelectBarOverImage = "bar.png";
  const char* files[] = {"open.ogg", "close.ogg", "over.ogg", "click.ogg", "cancel.ogg"};
  for (int i = 0; i < 5; ++i) script->SystemSoundFiles[static_cast<size_t>(6 + i)] = files[i];
  using Sounds = std::vector<std::string>;
  const Sounds pickedAndClosed = {"over.ogg", "click.ogg"};
  const struct Case {
    const char* lines;
    int x, y;  // a point of the first button, where it comes to rest
    Sounds played;
  } cases[] = {
      {"SELECT R, \"one\", \"two\"", 110, 60, pickedAndClosed},
      {"ADDTEXTSELECT 0, \"one\"\nGETSELECT R", 110, 60, pickedAndClosed},
      {"ADDBUTTON 0, 300, 200, \"a.png\", \"a.png\"\nGETBUTTON R", 310, 210, pickedAndClosed},
      {"BUTTON R, \"a.png\", \"a.png\", 300, 200", 310, 210, pickedAndClosed},
      {"GSELECT R, \"a.png\", \"a.png\"", 160, 110, {"over.ogg", "click.ogg"}},
      {"GBASESELECT R, \"a.png\", \"a.png\"", 110, 60, {"open.ogg", "over.ogg", "click.ogg"}},
      {"ADDSELECT 0, \"a.png\", \"a.png\"\nWAIT 200", 110, 60, {"open.ogg", "over.ogg", "click.ogg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    g_choiceSoundsPlayed.clear();
    script->RunFlag = true;
    Load(std::string(c.lines) + "\nA = 1\n");
    Frames(40, c.x, c.y);  // the pointer rests where the first button comes
    Click(c.x, c.y);
    Frames(40, c.x, c.y);
    EXPECT_EQ(g_choiceSoundsPlayed, c.played);
    script->ClearScreen();
    g_choiceSoundsPlayed.clear();
  }
  EXPECT_TRUE(dialogs.boxes().empty());
}

// A text choice stands on its bar as a button's title does, whichever group
// shows it: the title face, centred on the bar, a text over 44 bytes at the
// size / 1.5.
TEST_F(ChoiceCommandTest, TextChoicesAreDrawnAsButtonTitles) {
  WritePicture("bar.png", 300, 40, 0x4080C0, 0x4080C0);
  script->SelectBarImage = script->SelectBarOverImage = "bar.png";
  script->SelectTextX = 28;
  script->SelectTextY = 12;
  script->SelectTextSize = 24;
  const std::string shortText = "one";
  const std::string longText(45, 'x');
  Load("SELECT R, \"" + shortText + "\", \"" + longText + "\"\n");
  Frame();
  CChoiceButtonGroup* g = Light();
  ASSERT_NE(g, nullptr);
  auto* full = new CRecordChoiceButtons();
  const struct {
    int id;
    const std::string& text;
    int size;
  } cases[] = {{0, shortText, 24}, {1, longText, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    full->AddTextButton(c.id, "bar.png", "bar.png", c.text, 28, 12, 24, 0, 0, ButtonState::Enabled);
    const CButton* title = full->Button(c.id);
    ASSERT_NE(title, nullptr);
    const CText* text = g->ButtonText(c.id);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->faceName, "\x8c\xb9\x89\x66\x83\x89\x83\x65\x83\x7e\x83\x93") << "源暎ラテミン";
    EXPECT_EQ(text->faceName, title->TitleFace());
    EXPECT_EQ(text->fontSize, c.size);
    EXPECT_EQ(text->fontSize, title->TitleSize());
    EXPECT_EQ(g->ButtonTextX(c.id), 150 - text->GetFirstLineWidth() / 2) << "centred across the bar";
    EXPECT_EQ(g->ButtonTextX(c.id), title->TitleX());
    EXPECT_EQ(g->ButtonTextY(c.id), 20 - 24 / 2 - 2) << "centred down it at the size asked";
    EXPECT_EQ(g->ButtonTextY(c.id), title->TitleY());
  }
  full->Close();
}

// The P key confirms the lit choice as decide does.
TEST_F(ChoiceCommandTest, ThePKeyPicksTheChoiceUnderThePointer) {
  WritePicture("bar.png", 200, 40, 0x4080C0, 0x4080C0);
  script->SelectBarImage = script->SelectBarOverImage = "bar.png";
  Load("SELECT R, \"one\", \"two\"\nA = 1\n");
  Frames(2, 110, 120);
  EXPECT_EQ(Var("A"), 0.0f);
  Frame(110, 120, INPUT_PKEY);
  Frames(2, 110, 120);
  EXPECT_EQ(Var("A"), 1.0f);
  EXPECT_EQ(Var("R"), 1.0f) << "the second bar, under the pointer";
}

// ---------------------------------------------------------------------------
// Records

TEST_F(ChoiceCommandTest, RecordCommandsWriteTheirKindStatePicturesAndPlace) {
  struct Case {
    const char* line;
    int id, kind, state;
    const char* image;
    const char* over;
    int x, y;
  };
  const Case cases[] = {
      {"ADDMISSION 3, 10, 20, \"m.png\", \"m_on.png\"", 3, 3, 5, "m.png", "m_on.png", 10, 20},
      {"ADDDISABLEMISSION 4, 11, 21, \"m.png\", \"m_on.png\"", 4, 3, 6, "m.png", "m_on.png", 11, 21},
      {"ADDMISSION 5, 12, 22, \"m.png\"", 5, 3, 5, "m.png", "", 12, 22},
      // The arc choice takes the cursor, or the text place with an over picture.
      {"ADDSSGSELECT 6, \"go\"", 6, 4, 5, "go", "", 100, 50},
      {"ADDSSGSELECT 7, \"go\", \"on.png\"", 7, 4, 5, "go", "on.png", 8 + 3, 9 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    script->ClearChoiceRecords();
    script->SelectBaseX = 8;
    script->SelectBaseY = 9;
    script->SelectTextX = 3;
    script->SelectTextY = 4;
    block->ButtonCursorX = 100;
    block->ButtonCursorY = 50;
    Load(std::string(c.line) + "\n");
    Frames(2);
    EXPECT_EQ(script->ChoiceKind(c.id), c.kind);
    EXPECT_EQ(script->ChoiceState(c.id), c.state);
    EXPECT_EQ(script->ChoiceImage(c.id), c.image);
    EXPECT_EQ(script->ChoiceOverImage(c.id), c.over);
    EXPECT_EQ(script->ChoiceX(c.id), c.x);
    EXPECT_EQ(script->ChoiceY(c.id), c.y);
    EXPECT_EQ(script->CountChoiceRecords(), 1);
  }
  EXPECT_EQ(int{block->ButtonCursorY}, 50 + 60) << "an arc choice moves the cursor on by a step";
}

TEST_F(ChoiceCommandTest, TextCommandsWriteEachFieldWithItsPlace) {
  using T = CAdvScript::ChoiceText;
  Load(
      "ADDMISSION 2, 0, 0, \"m.png\"\n"
      "ADDBUTTONTITLE 2, 1, 2, \"title\"\n"
      "ADDBUTTONDESC 2, 3, 4, \"description\"\n"
      "ADDBUTTONDESCTITLE 2, 5, 6, \"heading\"\n"
      "ADDBUTTONDESCBG 2, 7, 8, \"panel.png\"\n"
      "ADDBUTTONMARK 2, 9, 10, \"mark.png\"\n");
  Frames(8);
  ASSERT_TRUE(script->RunFlag);
  const struct {
    T field;
    const char* text;
    int x, y;
  } expected[] = {{T::Title, "title", 1, 2},
                  {T::Description, "description", 3, 4},
                  {T::DescriptionTitle, "heading", 5, 6},
                  {T::DescriptionBack, "panel.png", 7, 8},
                  {T::Mark, "mark.png", 9, 10}};
  for (const auto& e : expected) {
    const CAdvScript::ChoiceTextField f = script->ChoiceTextOf(2, e.field);
    EXPECT_EQ(f.Text, e.text);
    EXPECT_EQ(f.X, e.x) << e.text;
    EXPECT_EQ(f.Y, e.y) << e.text;
  }
  EXPECT_EQ(script->ChoiceImage(2), "m.png") << "the fields leave the picture alone";
}

// A text command's bad id is reported as every record command's is (the
// script stops) and its setter refuses it with the select error.
TEST_F(ChoiceCommandTest, ATextFieldBeyondTheRecordsIsReportedAndStopsTheScript) {
  for (const char* command :
       {"ADDBUTTONTITLE", "ADDBUTTONDESC", "ADDBUTTONDESCTITLE", "ADDBUTTONDESCBG", "ADDBUTTONMARK"}) {
    for (const char* id : {"200", "-1"}) {
      SCOPED_TRACE(std::string(command) + " " + id);
      dialogs.clear();
      script->RunFlag = true;
      script->SetVariable("A", 0);
      Load(std::string(command) + " " + id + ", 1, 2, \"title\"\nA = 1\n");
      Frames(3);
      EXPECT_TRUE(AnyBox(kBadButtonId));
      EXPECT_TRUE(AnyBox(kSelectError));
      EXPECT_FALSE(script->RunFlag);
      EXPECT_EQ(Var("A"), 0.0f);
    }
  }
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(script->ChoiceTextOf(i, CAdvScript::ChoiceText::Title).Text.empty());
}

// ADDSELECT's bad id is reported, and the command goes on: the panel opens
// (the id adds no button) and the cursor moves on.
TEST_F(ChoiceCommandTest, AddselectWithABadIdIsReportedAndGoesOn) {
  Load("ADDSELECT 500, \"a.png\", \"a_on.png\"\n");
  Frames(2);
  EXPECT_TRUE(AnyBox(kBadButtonId));
  EXPECT_FALSE(script->RunFlag);
  auto* panel = dynamic_cast<CAdvSelect*>(script->SelectPanel);
  ASSERT_NE(panel, nullptr) << "the panel opened all the same";
  EXPECT_EQ(panel->Buttons()->ButtonCount(), 0);
  EXPECT_EQ(int{block->ButtonCursorY}, 50 + 60) << "the cursor moved on";
}

// The record's bytes as a save holds them: every field at its offset in the
// 2,116-byte record, read from the block's bytes at the offsets written out
// here (not the interpreter's own), and the cursor right after record 199.
TEST_F(ChoiceCommandTest, TheChoiceRecordKeepsEveryFieldAtItsOffset) {
  Load(
      "ADDMISSION 7, 11, 12, \"img.png\", \"over.png\"\nADDBUTTONTITLE 7, 21, 22, \"title\"\n"
      "ADDBUTTONDESC 7, 31, 32, \"desc\"\nADDBUTTONDESCTITLE 7, 41, 42, \"heading\"\n"
      "ADDBUTTONDESCBG 7, 51, 52, \"back.png\"\nADDBUTTONMARK 7, 61, 62, \"mark.png\"\nA = 1\n");
  Frames(3);
  ASSERT_EQ(Var("A"), 1.0f);
  block->ButtonCursorX = 0x01020304;
  block->ButtonCursorY = 0x05060708;
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.get()) + offsetof(GameStateBlock, ChoiceRecords);
  const uint8_t* r = bytes + 7 * 2116;
  const auto intAt = [r](size_t at) {
    int32_t v;
    std::memcpy(&v, r + at, 4);
    return v;
  };
  const auto textAt = [r](size_t at) { return std::string(reinterpret_cast<const char*>(r + at)); };
  EXPECT_EQ(intAt(0), 3) << "kind: mission";
  EXPECT_EQ(intAt(4), 5) << "state: enabled";
  EXPECT_EQ(textAt(8), "img.png");
  EXPECT_EQ(textAt(264), "over.png");
  const struct {
    size_t at;
    int32_t value;
  } ints[] = {{520, 11},  {524, 12},  {784, 21},  {788, 22},  {1048, 31}, {1052, 32},
              {1312, 41}, {1316, 42}, {1576, 51}, {1580, 52}, {2108, 61}, {2112, 62}};
  for (const auto& i : ints) EXPECT_EQ(intAt(i.at), i.value) << "at " << i.at;
  const struct {
    size_t at;
    const char* text;
  } texts[] = {{528, "title"}, {792, "desc"}, {1056, "heading"}, {1320, "back.png"}, {1852, "mark.png"}};
  for (const auto& t : texts) EXPECT_EQ(textAt(t.at), t.text) << "at " << t.at;
  for (size_t at = 1584; at < 1852; ++at) ASSERT_EQ(r[at], 0) << "reserved, at " << at;
  // Nothing of record 7 spills into its neighbours.
  for (size_t at = 0; at < 2116; ++at) {
    ASSERT_EQ(bytes[6 * 2116 + at], 0) << at;
    ASSERT_EQ(bytes[8 * 2116 + at], 0) << at;
  }
  int32_t cursor[2];
  std::memcpy(cursor, bytes + 200 * 2116, sizeof cursor);
  EXPECT_EQ(cursor[0], 0x01020304);
  EXPECT_EQ(cursor[1], 0x05060708);
}

TEST_F(ChoiceCommandTest, ALongTextIsCutWithoutSplittingADoubleByteCharacter) {
  // 128 ASCII bytes, then あ (two bytes) x 100: byte 255 falls inside one.
  std::string text(128, 'x');
  for (int i = 0; i < 100; ++i) text += "\x82\xa0";
  script->SetChoiceText(0, CAdvScript::ChoiceText::Description, 0, 0, text);
  const std::string kept = script->ChoiceTextOf(0, CAdvScript::ChoiceText::Description).Text;
  EXPECT_EQ(kept.size(), 128u + 2 * 63) << "the last character that fits whole";
  EXPECT_EQ(kept, text.substr(0, kept.size()));
}

TEST_F(ChoiceCommandTest, ButtonPositionIsSetAndReadBack) {
  Load(
      "ADDBUTTON 4, 1, 2, \"b.png\"\nSETBUTTONPOSITION 4, 300, 220\nGETBUTTONPOSITION 4, PX, PY\n"
      "GETBUTTONPOSITION 250, QX, QY\nSETBUTTONPOSITION 9, 5, 5\nA = 1\n");
  Frames(8);
  EXPECT_EQ(Var("PX"), 300.0f);
  EXPECT_EQ(Var("PY"), 220.0f);
  EXPECT_EQ(Var("QX"), 0.0f) << "a record beyond 199 reads as 0";
  EXPECT_EQ(Var("QY"), 0.0f);
  EXPECT_EQ(script->ChoiceState(9), 0) << "moving a free record leaves it free";
  EXPECT_EQ(Var("A"), 1.0f);
}

TEST_F(ChoiceCommandTest, ABadIdIsReportedByTheRecordCommands) {
  for (const char* line :
       {"ADDMISSION 200, 0, 0, \"m.png\"", "ADDSSGSELECT -1, \"go\"", "SETBUTTONPOSITION 200, 0, 0"}) {
    SCOPED_TRACE(line);
    dialogs.clear();
    script->RunFlag = true;
    Load(std::string(line) + "\n");
    Frames(2);
    EXPECT_FALSE(script->RunFlag);
    EXPECT_EQ(dialogs.boxes().size(), 1u);
  }
}

// ---------------------------------------------------------------------------
// The sample's second scene

// Its rest stop (GSELECT) and its plans (missions with titles, a mark and
// description panels): each answer leads to its own line.
TEST_F(ChoiceCommandTest, TheSampleSecondSceneOffersARestStopAndAListOfPlans) {
  std::ifstream f(std::string(ZORBE_SOURCE_DIR) + "/sample/data/scenario/second_scene.txt", std::ios::binary);
  ASSERT_TRUE(f);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  MessageSettings skipping;
  skipping.SkipMode = true;
  skipping.SkipSpeed = 100;
  SetMessageSettingsOverride(&skipping);
  const std::string benchLine = "\x83\x78\x83\x93\x83\x60\x82\xc5\x82\xd0\x82\xc6\x8b\x78\x82\xdd",
                    fountainLine = "\x95\xac\x90\x85\x82\xcc\x89\xb9";
  const std::string bakeryLine = "\x83\x70\x83\x93\x82\xcc\x82\xa2\x82\xa2\x93\xf5\x82\xa2",
                    booksLine = "\x82\xc7\x82\xcc\x96\x7b\x82\xc9\x82\xb5\x82\xe6\x82\xa4";
  for (int pick : {0, 1}) {
    SCOPED_TRACE(pick);
    script.reset();
    ShutdownTaskSystem();
    InitTaskSystem();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &host, &factory);
    Load(text);
    // The gift's picture buttons first (BUTTON), the first one picked.
    const auto runUntil = [&](auto done) {
      for (int i = 0; i < 600 && script->RunFlag && !done(); ++i) {
        script->SkipMode = true;
        Frame();
      }
      return done();
    };
    ASSERT_TRUE(runUntil([&] { return Light() != nullptr && Light()->ButtonCount() == 2; }));
    // (The pictures are not in this data folder: the buttons get sizes.)
    CChoiceButtonGroup* gift = Light();
    gift->SetButtonSize(0, 240, 80);
    Frames(2);
    Click(gift->ButtonX(0) + 5, gift->ButtonY(0) + 5);
    // The rest stop: its two picture buttons down the screen.
    // (The group may come back at the same address: the task pool.)
    ASSERT_TRUE(runUntil([&] { return Light() != nullptr && Light()->ButtonX(0) == 150; })) << "the rest stop";
    CChoiceButtonGroup* rest = Light();
    ASSERT_EQ(rest->ButtonCount(), 2);
    rest->SetButtonSize(pick, 240, 80);
    EXPECT_EQ(rest->ButtonX(0), 150);
    EXPECT_EQ(rest->ButtonY(1), 200);
    Frames(2);
    host.lines.clear();
    Click(rest->ButtonX(pick) + 5, rest->ButtonY(pick) + 5);
    ASSERT_TRUE(runUntil([&] { return Full() != nullptr; })) << "the plans";
    EXPECT_EQ(Var("REST"), static_cast<float>(pick));
    EXPECT_EQ(host.lines.find(benchLine) != std::string::npos, pick == 0);
    EXPECT_EQ(host.lines.find(fountainLine) != std::string::npos, pick == 1);
    // The plans: a title on each, the panel of the one under the mouse.
    CRecordChoiceButtons* plans = Full();
    ASSERT_NE(plans->Button(0), nullptr);
    ASSERT_NE(plans->Button(1), nullptr);
    EXPECT_EQ(plans->Button(0)->TitleText(), "\x83\x70\x83\x93\x89\xae\x82\xc9\x8a\xf1\x82\xe9");
    for (int i : {0, 1}) plans->Button(i)->SetImageSize(440, 72);
    EXPECT_EQ(plans->Button(1)->TitleText(), "\x96\x7b\x89\xae\x82\xc9\x8a\xf1\x82\xe9");
    const int py = pick == 0 ? 180 : 280;
    Frames(CSpriteButtonCtrl::kFadeFrames + CButton::kPanelFrames, 300, py);
    EXPECT_EQ(plans->Button(pick)->PanelState(), 1);
    EXPECT_EQ(plans->Button(pick)->PanelX(kW), 820);
    host.lines.clear();
    Click(300, py);
    ASSERT_TRUE(runUntil([&] { return !host.lines.empty(); })) << "a line after the pick";
    EXPECT_EQ(Var("PLAN"), static_cast<float>(pick));
    EXPECT_EQ(host.lines.find(bakeryLine) != std::string::npos, pick == 0);
    EXPECT_EQ(host.lines.find(booksLine) != std::string::npos, pick == 1);
  }
  SetMessageSettingsOverride(nullptr);
  EXPECT_TRUE(dialogs.boxes().empty());
}

// ---------------------------------------------------------------------------
// Missions and arc choices on the full button set

class MissionListTest : public ChoiceCommandTest {
 protected:
  void WriteMissionPictures() {
    WritePicture("mission0.png", 300, 60, 0x3050A0, 0x3050A0);
    WritePicture("mission0_on.png", 300, 60, 0x5080E0, 0x5080E0);
    WritePicture("mission1.png", 300, 60, 0x30A050, 0x30A050);
    WritePicture("mission1_on.png", 300, 60, 0x50E080, 0x50E080);
    WritePicture("desc.png", 260, 200, 0x202020, 0xE0E0E0);
    WritePicture("mark.png", 24, 24, 0xF0D020, 0xF0D020);
    WritePicture("parts/mission/arrow.png", 16, 300, 0x606060, 0x606060);
    WritePicture("parts/mission/arrow_button.png", 16, 24, 0xC0C0C0, 0xC0C0C0);
    WritePicture("parts/mission/arrow_button_over.png", 16, 24, 0xFFFFFF, 0xFFFFFF);
  }
  static constexpr const char* kScene =
      "ADDMISSION 0, 40, 60, \"mission0.png\", \"mission0_on.png\"\n"
      "ADDBUTTONTITLE 0, 12, 8, \"first\"\n"
      "ADDBUTTONDESC 0, 16, 60, \"what to do\"\n"
      "ADDBUTTONDESCTITLE 0, 16, 10, \"heading\"\n"
      "ADDBUTTONDESCBG 0, 360, 120, \"desc.png\"\n"
      "ADDBUTTONMARK 0, 260, 18, \"mark.png\"\n"
      "ADDDISABLEMISSION 1, 40, 140, \"mission1.png\", \"mission1_on.png\"\n"
      "ADDBUTTONTITLE 1, 12, 8, \"second\"\n"
      "GETBUTTON R\nA = 1\n";
};

TEST_F(MissionListTest, MissionsGetTitlesDescriptionPanelsMarksAndAScrollBar) {
  WriteMissionPictures();
  Load(kScene);
  Frames(10);
  CRecordChoiceButtons* full = Full();
  ASSERT_NE(full, nullptr) << "missions are built on the full button set";
  CSpriteButtonCtrl* ctrl = full->Controller();
  ASSERT_NE(ctrl, nullptr);
  EXPECT_TRUE(ctrl->ScrollEnabled);
  EXPECT_FALSE(ctrl->CloseOnDecision) << "the wait closes the set";
  EXPECT_EQ(ctrl->Priority, 3160.0f);
  CButton* first = full->Button(0);
  CButton* second = full->Button(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Priority, 3161.0f);
  EXPECT_EQ(first->TitleText(), "first");
  EXPECT_EQ(first->TitleSize(), 22);
  EXPECT_TRUE(first->Selectable);
  EXPECT_FALSE(second->Selectable) << "a disabled mission cannot be picked";

  // Under the mouse the description panel slides in and stays.
  Frames(CSpriteButtonCtrl::kFadeFrames, 60, 80);
  EXPECT_EQ(first->PanelState(), 1);
  EXPECT_EQ(first->PanelX(kW), 360);
  // The disabled mission ignores the click; the first one is picked.
  Click(60, 160);
  Frames(2, 60, 160);
  EXPECT_EQ(Var("A"), 0.0f);
  Click(60, 80);
  Frames(2, 60, 80);
  EXPECT_EQ(Var("R"), 0.0f);
  EXPECT_EQ(Var("A"), 1.0f);
  EXPECT_EQ(script->ButtonControl, nullptr);
  EXPECT_EQ(script->CountChoiceRecords(), 0);
}

TEST_F(MissionListTest, MissionListGolden) {
  WriteMissionPictures();
  Load(kScene);
  // Faded in, the first mission under the mouse and its panel in.
  Frames(CSpriteButtonCtrl::kFadeFrames + CButton::kPanelFrames + 5, 60, 80);
  ASSERT_NE(Full(), nullptr);
  Clear();
  DrawAllTasks();
  zorbe_test::ExpectGoldenImage("mission_list", kW, kH, Screen());
}

// Arc choices of every count stand where the layout's own sums put them:
// the angle steps by 270 / (count - 1) degrees, cut to whole degrees, from
// 135; the place comes from the engine's sine table. Counts whose step is
// not whole (5, 8, 9, 12) show which way the step is cut.
TEST_F(MissionListTest, ArcChoicesOfEveryCountStandAtTheirAngles) {
  WritePicture("parts/select/select.png", 224, 182, 0xE0E0E0, 0xE0E0E0);
  WritePicture("parts/select/select_on.png", 224, 182, 0xFFFFFF, 0xFFFFFF);
  for (const int count : {2, 4, 5, 6, 7, 8, 9, 12}) {
    SCOPED_TRACE(std::to_string(count) + " choices");
    std::string text;
    for (int k = 0; k < count; ++k) text += "ADDSSGSELECT " + std::to_string(k) + ", \"go\"\n";
    Load(text + "GETSELECT R\n");
    Frames(count + 1);
    ASSERT_NE(Full(), nullptr);
    const int step = 270 / (count - 1);
    for (int m = 0; m < count; ++m) {
      const float r = static_cast<float>(step * m + 135) * 0.017444445f;
      EXPECT_EQ(script->ChoiceX(m), static_cast<int>(static_cast<double>(FastCos(r)) * kW / 3.3 + kW / 2 - 112)) << m;
      EXPECT_EQ(script->ChoiceY(m), static_cast<int>(static_cast<double>(FastSin(r)) * kH / 3.0 + kH / 2 - 91 + 32))
          << m;
    }
    script->ClearChoiceRecords();
    Full()->Close();
    script->ButtonControl = nullptr;
    UpdateAllTasks();
  }
}

TEST_F(MissionListTest, ArcChoicesFlyFromTheMiddleToTheirPlacesOnTheArc) {
  WritePicture("parts/select/select.png", 224, 182, 0xE0E0E0, 0xE0E0E0);
  WritePicture("parts/select/select_on.png", 224, 182, 0xFFFFFF, 0xFFFFFF);
  struct Case {
    int count;
    std::vector<int> degrees;
  };
  for (const Case& c : {Case{1, {0}}, Case{3, {135, 270, 405}}}) {
    SCOPED_TRACE(c.count);
    std::string text;
    for (int k = 0; k < c.count; ++k) text += "ADDSSGSELECT " + std::to_string(k) + ", \"go\"\n";
    Load(text + "GETSELECT R\n");
    Frames(c.count + 1);
    CRecordChoiceButtons* full = Full();
    ASSERT_NE(full, nullptr);
    for (int k = 0; k < c.count; ++k) {
      const float r = static_cast<float>(c.degrees[static_cast<size_t>(k)]) * 0.017444445f;
      const int x = static_cast<int>(std::cos(r) * kW / 3.3 + kW / 2 - 112);
      const int y = static_cast<int>(std::sin(r) * kH / 3.0 + kH / 2 - 91 + 32);
      EXPECT_NEAR(script->ChoiceX(k), x, 1) << k;
      EXPECT_NEAR(script->ChoiceY(k), y, 1) << k;
      CButton* b = full->Button(k);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->TitleText(), "go");
      EXPECT_EQ(b->TitleSize(), 20);
    }
    if (c.count == 1) {
      EXPECT_EQ(script->ChoiceX(0), 401) << "one choice stands right of the middle";
      EXPECT_EQ(script->ChoiceY(0), 181);
    }
    // Near the middle at first, on the arc (give or take the float) after 60
    // frames.
    CButton* b = full->Button(0);
    EXPECT_NEAR(b->BaseX(), kW / 2 - 112, std::abs(script->ChoiceX(0) - (kW / 2 - 112)) / 10 + 1);
    Frames(60);
    EXPECT_NEAR(b->BaseX(), script->ChoiceX(0), 0.5);
    EXPECT_NEAR(b->BaseY(), script->ChoiceY(0), CButton::kFloatHeight + 0.5);
    // Clear for the next case.
    script->ClearChoiceRecords();
    full->Close();
    script->ButtonControl = nullptr;
    UpdateAllTasks();
  }
}

}  // namespace
