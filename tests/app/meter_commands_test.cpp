// The meter, glass, item-screen, medal and staff-roll commands through the
// interpreter and the program's presentation factory: a script that sends
// the dvs meter's click to a label, the slot check of DVSGOTO, the glass's
// priority and fields, items and their notices, the item screen closing by
// itself before SSGITEMCLOSE and a load, the otokogi gauge hidden across a
// load, MEDAL from the medal holders and the staff-roll lines.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "adv/choice_panel.h"
#include "adv/effect_controller.h"
#include "adv/otokogi_meter.h"
#include "adv/scene_effects.h"
#include "adv/ssg_item_screen.h"
#include "adv/staff_roll.h"
#include "adv/vibe_meter.h"
#include "app/presentation_factory.h"
#include "engine/input.h"
#include "engine/task.h"
#include "tests/script/script_fixture.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

// The program's factory for the meters and effects; no windows, camera or
// transitions (they need a screen).
class EffectsOnlyFactory final : public AdvScenePresentation {
 public:
  using AdvScenePresentation::AdvScenePresentation;
  AdvBacklog* CreateBacklog() override { return nullptr; }
  AdvMessageWindow* CreateMessageWindow() override { return nullptr; }
  Task* CreateScreenCamera() override { return nullptr; }
  Task* CreateTransition(const TransitionSetup&) override {
    ++transitions;
    return nullptr;
  }
  int transitions = 0;
};

constexpr char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<dvs><base x="100" y="100"/></dvs>
<otokogi><base x="900" y="100"/></otokogi>
<medalholder><medal03 file="none_medal.png" title="First"/></medalholder>
)";

class MeterCommandsTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    InitTaskSystem();
    SetEngineMessageSink(&sink);
    std::memset(medals, 0, sizeof medals);
    SetMedalBytes(medals);
    SetGameScreenSize(1280, 720);
    ASSERT_TRUE(dir.ok());
    layoutPath = dir.path() + "/system.xml";
    std::ofstream(layoutPath) << kLayout;
    factory = std::make_unique<EffectsOnlyFactory>(layoutPath);
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    block->OtokogiState = 2;
    script = std::make_unique<CAdvScript>(block.get(), &host, factory.get());
  }
  void TearDown() override {
    script.reset();
    ShutdownTaskSystem();
    SetMedalBytes(nullptr);
    SetEngineMessageSink(nullptr);
    SetGameScreenSize(0, 0);
    ScriptFixture::TearDown();
  }
  // One frame of the main loop: the script, then every task.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      UpdateAllTasks();
      FreeDeferredTasks();
    }
  }
  static int Count(int key) {
    int n = 0;
    Task* t = TaskListHead;
    if (!t) return 0;
    do {
      if (t->Alive && t->Key == key) ++n;
      t = t->Next;
    } while (t != TaskListHead);
    return n;
  }

  zorbe_test::TempDir dir{"meters"};
  zorbe_test::RecordingSink sink;
  std::string layoutPath;
  uint8_t medals[100];
  std::unique_ptr<EffectsOnlyFactory> factory;
};

TEST_F(MeterCommandsTest, TheProgramFactoryMakesTheControllerAndMeters) {
  ASSERT_NE(script->EffectController, nullptr);
  EXPECT_NE(dynamic_cast<CAdvEffectControler*>(script->EffectController), nullptr);
  Load("DVSOPEN\nOTOKOGIOPEN\nSSGSTART 0\nSSGITEMOPEN\nADDSTAFFROLLSPACER 10\n");
  RunToEnd();
  EXPECT_NE(dynamic_cast<CAdvVibeButton*>(script->VibeMeter), nullptr);
  EXPECT_NE(dynamic_cast<CAdvOtokogiMeter*>(script->OtokogiMeter), nullptr);
  EXPECT_NE(dynamic_cast<CAdvEffectSynesthesiaGlass*>(script->Glass), nullptr);
  EXPECT_NE(dynamic_cast<CAdvEffectSSGItem*>(script->ItemScreen), nullptr);
  EXPECT_NE(dynamic_cast<CStaffRoll*>(script->StaffRoll), nullptr);
}

TEST_F(MeterCommandsTest, AClickOnTheMeterJumpsToTheChosenLabel) {
  Load(
      "DVSOPEN\nDVSENABLE\nDVSGOTO 0, CHOSEN\nDVSGOTO 1, OTHER\nWAIT 100000\n"
      "LABEL CHOSEN\nREACHED = 1\nWAIT 100000\nLABEL OTHER\nREACHED = 2\nWAIT 100000\n");
  Step(2);
  auto* meter = dynamic_cast<CAdvVibeButton*>(script->VibeMeter);
  ASSERT_NE(meter, nullptr);
  CInput input;
  meter->SetInput(&input);
  input.MouseX = 150;
  input.MouseY = 200;  // inside (100, 132) .. (244, 324)
  Step(2);
  EXPECT_EQ(meter->State(), 5);  // hovered
  EXPECT_TRUE(meter->Clickable());
  EXPECT_EQ(Var("REACHED"), 0.0f);
  input.Buttons = INPUT_DECIDE;  // pressed now, not before
  input.PrevButtons = 0;
  Step(1);
  input.PrevButtons = input.Buttons;
  Step(2);
  EXPECT_EQ(Var("REACHED"), 1.0f);
  EXPECT_EQ(factory->transitions, 1);
  EXPECT_EQ(block->WorkTexts[0][0], '\0');  // labels used up
  EXPECT_FALSE(meter->HasButtons());
  // Another click finds no label: nothing more happens.
  input.Buttons = INPUT_DECIDE;
  input.PrevButtons = 0;
  Step(2);
  EXPECT_EQ(Var("REACHED"), 1.0f);
}

TEST_F(MeterCommandsTest, DvsGotoTakesSlotsZeroAndOneOnly) {
  Load("DVSOPEN\nDVSGOTO 2, FAR\nDVSGOSUB -1, FAR\nDVSGOSUB 1, NEAR\n");
  RunToEnd();
  EXPECT_EQ(block->WorkTexts[0][0], '\0');
  EXPECT_STREQ(block->WorkTexts[1], "NEAR");
  EXPECT_EQ(block->MeterFlag, 1);
}

TEST_F(MeterCommandsTest, GlassPriorityColourAlphaAndEnd) {
  Load("SSGSTART 10\nSSGCOLOR 1, 2, 3\nSSGALPHA 50\n");
  RunToEnd();
  ASSERT_NE(script->Glass, nullptr);
  EXPECT_EQ(script->Glass->Priority, 3010.0f);
  EXPECT_EQ(float{block->GlassAlpha}, 0.5f);
  EXPECT_EQ(int32_t{block->GlassColor[0]}, 1);
  EXPECT_EQ(int32_t{block->GlassColor[1]}, 3);
  EXPECT_EQ(int32_t{block->GlassColor[2]}, 2);
  // The authors' reference names the numbers in the order they are read.
  const CAdvScript::Command* ssgColor = nullptr;
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies())
    for (const CAdvScript::Command& command : family.Commands)
      if (command.Token == TK_SSGCOLOR) ssgColor = &command;
  ASSERT_NE(ssgColor, nullptr);
  EXPECT_STREQ(ssgColor->Args, "red:int, [green:int, [blue:int]]");
  script->FillSaveState();
  EXPECT_EQ(block->GlassActive, 1);
  Load("SSGEND\n");
  RunToEnd();
  EXPECT_EQ(script->Glass, nullptr);
  EXPECT_EQ(block->GlassActive, 0);
}

TEST_F(MeterCommandsTest, ItemsAddOnceAndComeBackFresh) {
  Load("SSGITEMADD \"KEY\"\nSSGITEMADD \"KEY\"\nSSGITEMGOTO \"KEY\", \"DOOR\"\n");
  RunToEnd();
  EXPECT_EQ(CountKey64Tasks(), 1);
  EXPECT_STREQ(block->SsgItems[0].Name, "KEY");
  EXPECT_STREQ(block->SsgItems[0].Label, "DOOR");
  EXPECT_EQ(block->SsgItems[1].Used, 0);
  Load("SSGITEMREMOVE \"KEY\"\nSSGITEMADD2 \"KEY\"\n");
  RunToEnd();
  EXPECT_EQ(block->SsgItems[0].Used, 1);
  EXPECT_STREQ(block->SsgItems[0].Label, "");
  EXPECT_EQ(CountKey64Tasks(), 2);
}

TEST_F(MeterCommandsTest, ItemScreenThatClosedItselfIsNotReachedAgain) {
  Load(
      "SSGITEMADD \"KEY\"\nSSGITEMGOTO \"KEY\", \"DOOR\"\nSSGITEMOPEN\nWAIT 100000\n"
      "LABEL DOOR\nOPENED = 1\nWAIT 100000\n");
  Step(40);
  auto* screen = dynamic_cast<CAdvEffectSSGItem*>(script->ItemScreen);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->State(), 1);
  ASSERT_NE(screen->Buttons(), nullptr);
  // The player picks the key: the screen jumps, closes and deletes itself.
  screen->Buttons()->SetButtonSize(0, 100, 50);
  CInput input;
  screen->Buttons()->SetInput(&input);
  input.MouseX = 989 + 10;
  input.MouseY = 136 + 8 + 10;
  input.Buttons = INPUT_DECIDE;
  for (int i = 0; i < 100 && script->ItemScreen; ++i) Step(1);
  EXPECT_EQ(script->ItemScreen, nullptr);
  EXPECT_EQ(Var("OPENED"), 1.0f);
  EXPECT_EQ(block->SsgItems[0].Used, 0);  // used up
  EXPECT_EQ(block->SsgItemOpen, 0);
  // SSGITEMCLOSE and a reset find nothing to reach (ASan watches).
  Load("SSGITEMCLOSE\n");
  RunToEnd();
  script->ResetRunState();
}

TEST_F(MeterCommandsTest, LoadRebuildsHiddenGaugeGlassAndItemScreen) {
  Load("OTOKOGILEVEL 150\nOTOKOGIHIDE\nSSGSTART 5\nSSGCOLOR 9, 8, 7\nSSGITEMOPEN\nDVSOPEN\nDVSHIGH\n");
  RunToEnd();
  Step(5);
  script->FillSaveState();
  EXPECT_EQ(int32_t{block->OtokogiState}, 5);
  EXPECT_EQ(int32_t{block->DvsState}, 6);
  auto saved = std::make_unique<GameStateBlock>();
  std::memcpy(saved.get(), block.get(), sizeof(GameStateBlock));
  ASSERT_TRUE(script->LoadGameStateBlock(*saved));
  ASSERT_NE(script->OtokogiMeter, nullptr);
  auto* gauge = static_cast<CAdvOtokogiMeter*>(script->OtokogiMeter);
  EXPECT_EQ(gauge->State(), 5);  // still hidden
  EXPECT_EQ(gauge->Level(), 1.5f);
  Step(3);
  EXPECT_EQ(gauge->State(), 5);
  EXPECT_EQ(gauge->SlideX(), gauge->Width());
  ASSERT_NE(script->Glass, nullptr);
  EXPECT_EQ(script->Glass->Priority, 3005.0f);
  ASSERT_NE(script->ItemScreen, nullptr);
  EXPECT_EQ(block->SsgItemOpen, 1);
  ASSERT_NE(script->VibeMeter, nullptr);
  EXPECT_EQ(script->VibeMeter->GetSaveState(), 6);
}

// The glass's priority is a whole int32 in the block; saves of the earlier
// layout held a float32 there, and both load to the same glass.
TEST_F(MeterCommandsTest, GlassPriorityIsStoredAsAnIntegerAndOldFloatSavesStillLoad) {
  Load("SSGSTART 12\n");
  RunToEnd();
  script->FillSaveState();
  constexpr size_t kOffset = 1765913;
  EXPECT_EQ(GetLe32(block.get(), kOffset), 3012) << "int32 bytes";
  struct Case {
    const char* layout;
    int32_t raw;
    float priority;
  };
  const Case cases[] = {
      {"integer", 3012, 3012.0f},
      {"float32", std::bit_cast<int32_t>(3012.0f), 3012.0f},
      {"float32 with a fraction", std::bit_cast<int32_t>(2999.5f), 2999.5f},
      {"negative integer", -40, -40.0f},
      {"negative float32", std::bit_cast<int32_t>(-40.0f), -40.0f},
  };
  for (const Case& c : cases) {
    auto saved = std::make_unique<GameStateBlock>();
    std::memcpy(saved.get(), block.get(), sizeof(GameStateBlock));
    SetLe32(saved.get(), kOffset, c.raw);
    ASSERT_TRUE(script->LoadGameStateBlock(*saved)) << c.layout;
    ASSERT_NE(script->Glass, nullptr) << c.layout;
    EXPECT_EQ(script->Glass->Priority, c.priority) << c.layout;
    script->FillSaveState();
    EXPECT_EQ(GetLe32(block.get(), kOffset), GlassPriorityField(c.priority)) << c.layout << ": saved anew as int32";
  }
  EXPECT_EQ(GlassPriorityField(1.0e9f), kGlassPriorityLimit) << "held within the range that tells the layouts apart";
}
TEST_F(MeterCommandsTest, MedalFromTheHolderOnce) {
  Load("MEDAL 3\nMEDAL 3\nMEDAL 4\nMEDAL 100\n");
  RunToEnd();
  EXPECT_EQ(medals[3], 2);
  EXPECT_EQ(medals[4], 0);
  EXPECT_EQ(Count(CGetMedal::kTaskKey), 1);
}

TEST_F(MeterCommandsTest, StaffRollCommands) {
  Load(
      "ADDSTAFFROLLNAME \"ROLE\", \"NAME\"\nADDSTAFFROLLSPACER 30\nADDSTAFFROLLNAME \"SOLO\"\n"
      "CLOSESTAFFROLLSYSTEM\nADDSTAFFROLLNAME \"AGAIN\"\n");
  Step(1);
  ASSERT_NE(script->StaffRoll, nullptr);
  RunToEnd();
  auto* roll = static_cast<CStaffRoll*>(script->StaffRoll);
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->LineCount(), 1);  // a new roll after the close
  EXPECT_EQ(roll->NextStart(), 60);
}

// A meter still sliding out after DVSCLOSE must not take the labels a new
// meter got meanwhile; an item screen still leaving keeps the open byte of
// the next one.
TEST_F(MeterCommandsTest, ClosingObjectsLeaveTheirSuccessorsAlone) {
  Load("DVSOPEN\nDVSCLOSE\nDVSOPEN\nDVSGOTO 0, A\nDVSGOTO 1, B\nSSGITEMOPEN\nSSGITEMCLOSE\nSSGITEMOPEN\n");
  RunToEnd();
  Step(100);
  EXPECT_STREQ(block->WorkTexts[0], "A");
  EXPECT_STREQ(block->WorkTexts[1], "B");
  EXPECT_EQ(Count(CAdvVibeButton::kTaskKey), 1);
  EXPECT_EQ(block->SsgItemOpen, 1);
  ASSERT_NE(script->ItemScreen, nullptr);
}

TEST_F(MeterCommandsTest, OtokogiCloseThenShowMakesANewGauge) {
  Load("OTOKOGIOPEN\nOTOKOGICLOSE\nOTOKOGISHOW\n");
  RunToEnd();
  ASSERT_NE(script->OtokogiMeter, nullptr);
  EXPECT_EQ(script->OtokogiMeter->State(), 3);      // a new gauge comes in appearing
  EXPECT_EQ(Count(CAdvOtokogiMeter::kTaskKey), 2);  // the first still slides out
  Step(130);
  EXPECT_EQ(Count(CAdvOtokogiMeter::kTaskKey), 1);
}

}  // namespace

namespace {

// The sample's ending: MEDAL 0 from the sample's medal holders, a line, then
// the staff roll that runs and is closed at the end.
TEST_F(MeterCommandsTest, TheSampleEndingAwardsItsMedalAndRollsTheCredits) {
  factory->SetLayoutPath(std::string(ZORBE_SOURCE_DIR) + "/sample/data/system.xml");
  std::ifstream in(std::string(ZORBE_SOURCE_DIR) + "/sample/data/scenario/ending.txt", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  // Up to the close (with skipping the whole ending runs in one frame).
  const size_t close = text.str().find("CLOSESTAFFROLLSYSTEM");
  ASSERT_NE(close, std::string::npos);
  Load(text.str().substr(0, close));
  PassMessages();
  for (int frame = 0; frame < 3000 && script->RunFlag && !(script->CurrentToken == TK_EOF && script->AtEndOfText());
       ++frame)
    Step(1);
  EXPECT_TRUE(script->RunFlag) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(medals[0], 2);
  ASSERT_NE(script->StaffRoll, nullptr);
  EXPECT_EQ(static_cast<CStaffRoll*>(script->StaffRoll)->LineCount(), 7);  // three names with roles, the thanks
  Step(2);
  EXPECT_GT(Count(CStaffRollSub::kTaskKey), 0);  // lines on their way up
  Load(text.str().substr(close));
  RunToEnd();
  EXPECT_EQ(script->StaffRoll, nullptr);
  EXPECT_EQ(Count(CStaffRollSub::kTaskKey), 0);
}

}  // namespace
