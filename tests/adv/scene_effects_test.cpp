// The scene effects on the task list: how long sparkles, ghost lines and
// banners live, what the glass writes into the game-state block, the medal
// flags, the meters' sparkles and glow, the item screen's easing and its
// keeper, scrolling comments and the staff roll's lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adv/choice_panel.h"
#include "adv/effect_controller.h"
#include "adv/otokogi_meter.h"
#include "adv/scene_effects.h"
#include "adv/scroll_comment.h"
#include "adv/ssg_item_screen.h"
#include "adv/staff_roll.h"
#include "adv/vibe_meter.h"
#include "engine/blend_cache.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "media_objects/surface.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace {

// A script link over a block with settable variables and a jump record.
class Link final : public AdvScriptLink {
 public:
  explicit Link(GameStateBlock& b) : block(b) {}
  GameStateBlock& StateBlock() override { return block; }
  float ReadVariable(const std::string& name) override {
    for (auto& v : vars)
      if (v.first == name) return v.second;
    return 0.0f;
  }
  void JumpTo(const std::string& label) override { jumps.push_back("goto " + label); }
  void CallTo(const std::string& label) override { jumps.push_back("gosub " + label); }
  void PrepareMeterJump() override { jumps.push_back("prepare"); }
  GameStateBlock& block;
  std::vector<std::pair<std::string, float>> vars;
  std::vector<std::string> jumps;
};

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTaskSystem();
    SetEngineMessageSink(&sink);
    std::memset(medals, 0, sizeof medals);
    SetMedalBytes(medals);
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    SetGameScreenSize(1280, 720);
    linkObject = std::make_unique<Link>(*block);
  }
  void TearDown() override {
    ShutdownTaskSystem();
    SetMedalBytes(nullptr);
    SetEngineMessageSink(nullptr);
    SetGameScreenSize(0, 0);
  }
  // Updates until `alive` turns false; the number of updates it took (or
  // limit + 1 when it never did).
  template <class F>
  int UpdatesUntil(F alive, int limit = 2000) {
    for (int n = 1; n <= limit; ++n) {
      UpdateAllTasks();
      FreeDeferredTasks();
      if (!alive()) return n;
    }
    return limit + 1;
  }
  // Live tasks of a group key.
  static int Count(int key) {
    int n = 0;
    if (!TaskListHead) return 0;
    Task* t = TaskListHead;
    do {
      if (t->Alive && t->Key == key) ++n;
      t = t->Next;
    } while (t && t != TaskListHead);
    return n;
  }

  zorbe_test::RecordingSink sink;
  uint8_t medals[100];
  std::unique_ptr<GameStateBlock> block;
  std::unique_ptr<Link> linkObject;
};

TEST_F(EffectTest, SparklesFadeIn25And20Updates) {
  struct Case {
    bool flash;
    float scaleX;
    int updates;
  };
  for (const Case& c : {Case{false, 0.1f, 25}, Case{true, 0.1f, 20}, Case{true, 0.0f, 1}}) {
    Task* t = c.flash ? static_cast<Task*>(new CSmallFlashEffect(nullptr, 0, 0, 1, 2, c.scaleX, 0.1f))
                      : new CStarEffect2(nullptr, 0, 0, 1, 2, c.scaleX, 0.1f);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(UpdatesUntil([] { return Count(20) > 0; }), c.updates) << "flash " << c.flash;
  }
}

// While the main object's freeze counter is above 0 a normal effect stands
// still; the frame step lowers the counter (tested with the main object).
TEST_F(EffectTest, ANormalEffectStandsStillWhileTheFrameIsFrozen) {
  zorbe_test::TempDir saves{"freeze"};
  ASSERT_TRUE(saves.ok());
  const std::string savedBase = SaveBasePath, savedData = SaveDataPath;
  SaveBasePath = SaveDataPath = saves.path() + "/";
  {
    CMain main(640, 480, 60, 7);
    CMain* saved = TheMain;
    TheMain = &main;
    main.FreezeCounter = 2;
    new CNormalEffect(nullptr, 0, 0, 0, 1, 1, 1);  // without a sprite it ends at its first step
    UpdateAllTasks();
    EXPECT_EQ(Count(20), 1) << "frozen";
    main.FreezeCounter = 0;
    UpdateAllTasks();
    EXPECT_EQ(Count(20), 0);
    TheMain = saved;
  }
  SaveBasePath = savedBase;
  SaveDataPath = savedData;
}

TEST_F(EffectTest, GhostLinesOfTheGlassLive20UpdatesAndRise) {
  auto* glass = new CAdvEffectSynesthesiaGlass(*block);
  ASSERT_NE(glass, nullptr);
  UpdateAllTasks();  // the glass leaves one line (drawn above it)
  DeleteTask(glass);
  FreeDeferredTasks();
  ASSERT_EQ(Count(63), 1);
  // The line was made and updated once in that walk: 19 more.
  EXPECT_EQ(1 + UpdatesUntil([] { return Count(63) > 0; }), 20);
}

TEST_F(EffectTest, GlassDriftsScansAndStandsStillWhilePaused) {
  auto* glass = new CAdvEffectSynesthesiaGlass(*block);
  // The scan runs 0, 4, ..., 720 and then back to 0 on a 720-dot screen.
  for (int i = 0; i < 180; ++i) glass->Update();
  EXPECT_EQ(glass->ScanY(), 720);
  glass->Update();
  EXPECT_EQ(glass->ScanY(), 0);
  EXPECT_EQ(glass->CurrentRed(), 160);
  EXPECT_EQ(glass->CurrentGreen(), 44);
  EXPECT_EQ(glass->CurrentBlue(), 55);
  glass->SetColor(0, 0, 0);
  EXPECT_EQ(int32_t{block->GlassColor[0]}, 0);
  glass->Update();
  EXPECT_EQ(glass->CurrentRed(), 159);
}

// Below the rich effect setting the glass is a tint box at alpha / 1.5
// (170 of 255 at alpha 1); its ghost lines are added boxes.
TEST_F(EffectTest, GlassDrawsATintBoxAndAddedLines) {
  zorbe_test::FakeEngineLibrary lib;
  ResetBlendCache();
  auto* glass = new CAdvEffectSynesthesiaGlass(*block);
  glass->Update();
  lib.calls.clear();
  glass->Draw();
  bool tint = false;
  for (const std::string& c : lib.calls) tint = tint || c.rfind("SetBlendMode 1 170", 0) == 0;
  EXPECT_TRUE(tint) << (lib.calls.empty() ? "" : lib.calls[0]);
  lib.calls.clear();
  DrawTasksByKey(CAdvEffectGhostLine::kTaskKey);
  bool added = false, line = false;
  for (const std::string& c : lib.calls) {
    added = added || c.rfind("SetBlendMode 2 ", 0) == 0;
    line = line || c.rfind("DrawBox 0 2 1280 3 ", 0) == 0;
  }
  EXPECT_TRUE(added);
  EXPECT_TRUE(line);
  ResetBlendCache();
}

TEST_F(EffectTest, GlassFieldsAtTheirByteOffsets) {
  auto* glass = new CAdvEffectSynesthesiaGlass(*block);
  glass->SetPriority(3010.0f);
  glass->SetColor(10, 20, 30);
  glass->SetAlpha(0.5f);
  glass->StoreState();
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.get());
  auto i32 = [bytes](size_t at) {
    int32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  auto f32 = [bytes](size_t at) {
    float v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  EXPECT_EQ(bytes[1765896], 1);
  EXPECT_EQ(f32(1765897), 0.5f);
  EXPECT_EQ(i32(1765901), 10);  // red
  EXPECT_EQ(i32(1765905), 30);  // blue before green
  EXPECT_EQ(i32(1765909), 20);
  EXPECT_EQ(i32(1765913), 3010);  // the priority as a whole int32
  DeleteTask(glass);
  EXPECT_EQ(bytes[1765896], 0);  // cleared by the glass's end
  // The item screen's byte and the otokogi level follow.
  block->SsgItemOpen = 1;
  EXPECT_EQ(bytes[1765917], 1);
  block->OtokogiLevel = 1.5f;
  EXPECT_EQ(f32(1730924), 1.5f);
}

TEST_F(EffectTest, MedalOutOfRangeOrWonWritesNothing) {
  medals[7] = 2;
  EXPECT_EQ(CGetMedal::Create(100, "none.png", "x"), nullptr);
  EXPECT_EQ(CGetMedal::Create(-1, "none.png", "x"), nullptr);
  EXPECT_EQ(CGetMedal::Create(7, "none.png", "x"), nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(medals[i], i == 7 ? 2 : 0) << i;
  EXPECT_EQ(Count(CGetMedal::kTaskKey), 0);
}

TEST_F(EffectTest, MedalBannerWinsThrowsSparklesAndFadesAfter240) {
  CGetMedal* banner = CGetMedal::Create(5, "missing_medal.png", "caption");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(medals[5], 2);
  // A second award of the same medal is refused.
  EXPECT_EQ(CGetMedal::Create(5, "missing_medal.png", "caption"), nullptr);
  for (int f = 1; f <= 8; ++f) {
    UpdateAllTasks();
    // Sparkles at frames 4 and 8; the 1 x 1 unloaded picture puts them at
    // offset (0, 0) without a division by zero.
    EXPECT_EQ(Count(20), f / 4) << f;
  }
  const int lived = 8 + UpdatesUntil([] { return Count(CGetMedal::kTaskKey) > 0; });
  EXPECT_EQ(lived, 260);  // 240 frames shown, then 20 of fading
}

TEST_F(EffectTest, SparklePlacesNeverDivideByZero) {
  struct Case {
    int which, w, h, x, y;
    float drift;
  };
  // Bar at (100, 350); random numbers 7 and 9.
  for (const Case& c :
       {Case{CharacterBars::KZelumi, 0, 0, 100, 350, 1.0f}, Case{CharacterBars::KZelumi, 1, 1, 100, 350, 1.0f},
        Case{CharacterBars::KMohtari, 1, 1, 100, 1, 0.0f}, Case{CharacterBars::JZelumi, 0, 0, 100, 1, 0.0f},
        Case{CharacterBars::KZelumi, 20, 10, 100 + 10 + 7, 350 + 4, 1.0f},
        Case{CharacterBars::KMohtari, 20, 10, 100 + 7 + 10, 1, 0.0f},
        Case{CharacterBars::JMohtari, 20, 10, 100 + 7, 1, 0.0f}}) {
    int x = 0, y = 0;
    float drift = -1;
    CharacterBars::SparklePlace(c.which, 100, 350, c.w, c.h, 7, 9, x, y, drift);
    EXPECT_EQ(x, c.x) << c.which << " " << c.w;
    EXPECT_EQ(y, c.y) << c.which << " " << c.w;
    EXPECT_EQ(drift, c.drift);
  }
}

TEST_F(EffectTest, MetersWithoutIconsThrowSparklesSafely) {
  Link& link = *linkObject;
  MeterLayout layout;  // nothing loaded: no icon, 1 x 1 sizes
  auto* vibe = new CAdvVibeButton(&link, layout);
  auto* gauge = new CAdvOtokogiMeter(&link, layout);
  ASSERT_NE(vibe, nullptr);
  ASSERT_NE(gauge, nullptr);
  link.vars = {{"K_ZELUMI", 20.0f}, {"K_MOHTARI", 80.0f}};
  for (int i = 0; i < 8; ++i) UpdateAllTasks();
  EXPECT_EQ(vibe->Bars().Bar[0], CharacterBars::kBarFrames - 8 + 1);
  EXPECT_EQ(vibe->Bars().Values[CharacterBars::KMohtari], 1.0f);  // above 40 fills the bar
  EXPECT_EQ(vibe->Bars().Values[CharacterBars::KZelumi], 0.5f);
  EXPECT_GT(Count(20), 0);  // sparkles thrown
}

// The meter's two buttons take a click only more than 8 dots inside their
// pictures' edges.
TEST_F(EffectTest, VibeButtonsHitOnlyInsideTheirMargins) {
  Link& link = *linkObject;
  MeterLayout layout;
  layout.Buttons[0].X = 100;
  layout.Buttons[0].Y = 50;
  auto* vibe = new CAdvVibeButton(&link, layout);
  vibe->CreateButtons();
  CChoiceButtonGroup* g = vibe->Buttons();
  ASSERT_NE(g, nullptr);
  g->SetOrigin(0, 0);
  g->SetButtonSize(0, 40, 20);
  EXPECT_EQ(g->HitTest(108, 60), -1);
  EXPECT_EQ(g->HitTest(109, 60), 0);
  EXPECT_EQ(g->HitTest(120, 58), -1);
  EXPECT_EQ(g->HitTest(120, 59), 0);
}

TEST_F(EffectTest, OpeningWithNonZeroVariablesShowsBothBars) {
  Link& link = *linkObject;
  link.vars = {{"K_MOHTARI", 40.0f}, {"J_ZELUMI", 40.0f}};
  auto* vibe = new CAdvVibeButton(&link, MeterLayout());
  vibe->Update();
  EXPECT_EQ(vibe->Bars().Bar[0], CharacterBars::kBarFrames);
  EXPECT_EQ(vibe->Bars().Bar[1], CharacterBars::kBarFrames);
}

TEST_F(EffectTest, VibeLevelsSaveCodesAndLowTwice) {
  Link& link = *linkObject;
  auto* vibe = new CAdvVibeButton(&link, MeterLayout());
  EXPECT_EQ(vibe->GetSaveState(), 1);  // appearing
  vibe->SetLevelLow();
  const int effects = vibe->EffectsSpawned();
  vibe->SetLevelLow();  // a second DVSLOW plays nothing
  EXPECT_EQ(vibe->EffectsSpawned(), effects);
  EXPECT_EQ(vibe->GetSaveState(), 4);
  vibe->SetLevelMid();
  EXPECT_EQ(vibe->GetSaveState(), 5);
  vibe->SetLevelHigh();
  EXPECT_EQ(vibe->GetSaveState(), 6);
  vibe->Enable();
  EXPECT_EQ(vibe->GetSaveState(), 2);
  vibe->Disable();
  EXPECT_EQ(vibe->GetSaveState(), 3);
}

TEST_F(EffectTest, VibeLabelSlotsOutsideZeroAndOneChangeNothing) {
  Link& link = *linkObject;
  auto* vibe = new CAdvVibeButton(&link, MeterLayout());
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(block.get()),
                              reinterpret_cast<uint8_t*>(block.get()) + sizeof(GameStateBlock));
  vibe->SetGotoLabel(2, "FAR");
  vibe->SetGosubLabel(-1, "FAR");
  EXPECT_EQ(std::memcmp(before.data(), block.get(), sizeof(GameStateBlock)), 0);
  const std::string longLabel(200, 'L');
  vibe->SetGosubLabel(1, longLabel);
  EXPECT_EQ(std::string(block->WorkTexts[1]), longLabel);
  EXPECT_EQ(block->MeterFlag, 1);
}

TEST_F(EffectTest, OtokogiLevelGlowHiddenRestoreAndClamp) {
  Link& link = *linkObject;
  auto* gauge = new CAdvOtokogiMeter(&link, MeterLayout());
  gauge->SetLevel(0.0f);  // the current value: no sound, glow or move
  EXPECT_EQ(gauge->GlowsSpawned(), 0);
  EXPECT_EQ(gauge->LevelFrames(), 0);
  gauge->SetLevel(3.0f);
  EXPECT_EQ(gauge->Level(), 2.0f);
  EXPECT_EQ(float{block->OtokogiLevel}, 2.0f);
  EXPECT_EQ(gauge->GlowsSpawned(), 1);
  // The glow plays the glow sprite's motion 1.
  bool found = false;
  Task* t = TaskListHead;
  do {
    if (t->Alive && t->Key == CNormalEffect::kTaskKey) {
      EXPECT_EQ(static_cast<CNormalEffect*>(t)->Motion(), CAdvOtokogiMeter::kGlowMotion);
      EXPECT_EQ(CAdvOtokogiMeter::kGlowMotion, 1);
      EXPECT_EQ(t->Priority, CAdvOtokogiMeter::kPriority + 1.0f);
      found = true;
    }
    t = t->Next;
  } while (t != TaskListHead);
  EXPECT_TRUE(found);
  for (int i = 0; i < 240; ++i) gauge->Update();
  EXPECT_EQ(gauge->ShownLevel(), 2.0f);

  auto* hidden = new CAdvOtokogiMeter(&link, MeterLayout());
  hidden->RestoreHidden();
  hidden->Update();
  EXPECT_EQ(hidden->State(), 5);
  EXPECT_EQ(hidden->SlideX(), hidden->Width());
  EXPECT_EQ(hidden->SlideY(), hidden->Height());
}

TEST_F(EffectTest, ItemScreenEasesClearsItsKeeperAndUsesUpItems) {
  Link& link = *linkObject;
  SsgItemRecord& r = block->SsgItems[5];
  r.Used = 1;
  r.Flag = 1;
  std::strcpy(r.Name, "KEY");
  std::strcpy(r.Label, "DOOR");
  auto* screen = new CAdvEffectSSGItem(&link);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(block->SsgItemOpen, 1);
  AdvItemScreen* kept = screen;
  screen->Keeper = &kept;
  screen->Forget = [](AdvKeptTask* gone) {
    auto** slot = static_cast<AdvItemScreen**>(gone->Keeper);
    if (*slot == gone) *slot = nullptr;
  };
  for (int i = 0; i < 15; ++i) screen->Update();
  EXPECT_NEAR(screen->Angle(), 1.0f - 345.0f / 465.0f, 1e-6);
  EXPECT_EQ(screen->OffsetX(), 33);
  EXPECT_EQ(screen->OffsetY(), 66);
  for (int i = 0; i < 15; ++i) screen->Update();
  ASSERT_EQ(screen->State(), 1);
  ASSERT_NE(screen->Buttons(), nullptr);
  EXPECT_EQ(screen->Buttons()->ButtonY(5), 8);
  EXPECT_EQ(screen->Buttons()->Priority, 3172.0f) << "the item buttons draw at the screen's priority + 2";
  // Closing runs 30 + 30 updates; then the screen is gone and its keeper's
  // pointer with it (a later SSGITEMCLOSE finds nothing).
  screen->Close();
  const int n = UpdatesUntil([&kept] { return kept != nullptr; });
  EXPECT_EQ(n, 60);
  EXPECT_EQ(block->SsgItemOpen, 0);
}

TEST_F(EffectTest, ItemNoticesSlideHoldAndLeave) {
  auto* first = new CAdvEffectSSGItemView(1280, 32, 80, 10, 16, 0, "KEY", "none.png");
  auto* second = new CAdvEffectSSGItemView2(800, 220, 100, 80, 32, 0, "KEY", "none.png");
  for (int i = 0; i < 30; ++i) UpdateAllTasks();
  EXPECT_EQ(first->X(), 980.0f);
  EXPECT_EQ(second->X(), 300.0f);
  EXPECT_EQ(CountKey64Tasks(), 2);
  const int n = 30 + UpdatesUntil([] { return CountKey64Tasks() == 2; });
  EXPECT_EQ(n, 180);  // the second kind: 30 + 120 + 30
  EXPECT_EQ(30 + (n - 30) + UpdatesUntil([] { return CountKey64Tasks() > 0; }), 420);
}

TEST_F(EffectTest, CommentHeightsAreSignedAndGuarded) {
  struct Case {
    int height;
    uint32_t random;
    float y;
  };
  for (const Case& c : {Case{720, 1000, 1000 % 464}, Case{720, 0xFFFFFFFFu, 0xFFFFFFFFu % 464}, Case{256, 77, 0},
                        Case{200, 77, 0}, Case{0, 12345, 0}})
    EXPECT_EQ(CScrollCommentText::StartHeight(c.height, c.random), c.y) << c.height;
}

TEST_F(EffectTest, CommentLeavesAfterTwiceItsWidthPastTheEdge) {
  CRand rand;
  auto* comment = new CScrollCommentText("", 1280, 720, rand);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->X(), 1280.0f);
  EXPECT_GE(comment->Y(), 0.0f);
  EXPECT_LE(comment->Y(), 463.0f);
  const int w = comment->Width();
  // x = 1280 - 8k falls below -2w first at k = floor((1280 + 2w) / 8) + 1:
  // 236 for a width of 300, 161 for an empty text.
  const int expected = (1280 + 2 * w) / 8 + 1;
  EXPECT_EQ(UpdatesUntil([] { return Count(CScrollCommentText::kTaskKey) > 0; }), expected);
  EXPECT_EQ((1280 + 2 * 300) / 8 + 1, 236);
}

TEST_F(EffectTest, StaffRollLinesStartTogetherAndLive793Updates) {
  auto* roll = new CStaffRoll();
  ASSERT_NE(roll, nullptr);
  roll->AddName("NAME", "ROLE");
  roll->AddSpacer(-60);  // the next line starts with the first ...
  roll->AddName("LATE", "");
  EXPECT_EQ(roll->LineCount(), 3);
  EXPECT_EQ(roll->Line(0).X, 700);
  EXPECT_EQ(roll->Line(0).Y, 720);
  EXPECT_EQ(roll->Line(1).X, 400);
  EXPECT_EQ(roll->Line(1).Y, 723);
  EXPECT_EQ(roll->Line(2).Start, 0);
  EXPECT_EQ(roll->NextStart(), 60);
  UpdateAllTasks();
  EXPECT_EQ(Count(CStaffRollSub::kTaskKey), 3);  // launched in one update
  DeleteTask(roll);                              // takes its lines with it
  EXPECT_EQ(Count(CStaffRollSub::kTaskKey), 0);

  // Without an image the line counts a 1-dot height: it leaves when
  // y < -33, after 754 updates (the 40-dot case is in staff_roll_test).
  auto* line = new CStaffRollSub(700, 720, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(UpdatesUntil([] { return Count(CStaffRollSub::kTaskKey) > 0; }), 754);
}

TEST_F(EffectTest, EffectControllerCountsFramesAndNormalEffectsEnd) {
  auto* controller = new CAdvEffectControler();
  auto* picture = new CNormalEffect(nullptr, 0, 0, 0, 1, 1, 1);
  ASSERT_NE(picture, nullptr);
  for (int i = 0; i < 3; ++i) UpdateAllTasks();
  EXPECT_EQ(controller->Frame(), 3);
  EXPECT_EQ(Count(CNormalEffect::kTaskKey), 0);  // no sprite: gone at once
}

}  // namespace
