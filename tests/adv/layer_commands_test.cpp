// The script's layer commands through the interpreter with the program's
// layer factory: the layer table, the layer records, fade lengths, path
// and work-block commands, and the refusal of layer numbers outside 0..127
// and path or animation numbers outside 0..15.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "adv/adv_layer.h"
#include "engine/default_settings.h"
#include "tests/adv/layer_fixture.h"
#include "tests/script/script_fixture.h"
#include "tests/support/layer_world.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_message_sink.h"

namespace {

// A presentation of scene layers alone: the other objects stay null, as the
// interpreter allows.
class OnlyLayers final : public NullPresentationFactory {
 public:
  // NewAdvLayer builds the program's real layer class, which is what lets the fixture's Layer()
  // cast the interpreter's table entries back to CAdvLayer.
  AdvLayer* CreateLayer(const std::string& file, LayerMovieFlags movie) override { return NewAdvLayer(file, movie); }
};

// レイヤー番号が範囲外です, パス番号が範囲外です, アニメーション番号が範囲外です
const char kLayerRange[] = "\x83\x8c\x83\x43\x83\x84\x81\x5b\x94\xd4\x8d\x86\x82\xaa\x94\xcd\x88\xcd\x8a\x4f";
const char kPathRange[] = "\x83\x70\x83\x58\x94\xd4\x8d\x86\x82\xaa\x94\xcd\x88\xcd\x8a\x4f";
const char kAnimationRange[] =
    "\x83\x41\x83\x6a\x83\x81\x81\x5b\x83\x56\x83\x87\x83\x93\x94\xd4\x8d\x86\x82\xaa\x94\xcd\x88\xcd\x8a\x4f";

// The host's answers are plain fields, so a test changes the effect mode or the screen fade
// between scripts without a new host. Fresh() leaves them alone: a value set for one script holds
// for the next until the test sets it again.
class LayerHost : public script_test::TestHost {
 public:
  int32_t EffectMode() override { return effectMode; }
  int32_t SkipSpeed() override { return 0; }
  float ScreenFadeValue() override { return fade; }
  void RegisterPicture(const std::string& file) override { seen.push_back(file); }
  int32_t effectMode = 2;
  float fade = 0;
  std::vector<std::string> seen;
};

class LayerCommandsTest : public script_test::ScriptFixture, protected zorbe_test::LayerWorld {
 protected:
  // The layer world and the message sink must be in place before Fresh() makes the interpreter,
  // whose scripts create layers as tasks in that world.
  void SetUp() override {
    StartLayerWorld(640, 480);
    SetEngineMessageSink(&sink);
    Fresh();
  }
  // Undone in the reverse order: the script goes while its world still stands, and the sink, a
  // member of this fixture, is detached before it is destroyed so that the engine keeps no pointer
  // to it.
  void TearDown() override {
    script.reset();
    SetEngineMessageSink(nullptr);
    StopLayerWorld();
  }
  // The script holds a raw pointer to the block, so it is destroyed before the block is replaced.
  // Zeroed records mean no layer is in use, and emptying the dialogs keeps an earlier script's
  // error box from satisfying a later check.
  void Fresh() {
    script.reset();
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    script = std::make_unique<CAdvScript>(block.get(), &layerHost, &factory);
    dialogs.clear();
  }
  // Gives null for an empty slot. The number is not checked here, so it must be a valid index of
  // the table.
  CAdvLayer* Layer(int n) { return dynamic_cast<CAdvLayer*>(script->Layers[static_cast<size_t>(n)]); }
  // Runs on the present script and block: layers made by one Run are still there for the next
  // unless Fresh() comes between.
  void Run(const std::string& text) {
    Load(text);
    RunToEnd();
  }

  LayerHost layerHost;
  OnlyLayers factory;
  zorbe_test::RecordingSink sink;
};

TEST_F(LayerCommandsTest, LayerTableAndRecords) {
  // Record 9 is marked used with no layer behind it, so LAYERRELEASE 9 has to clear the record
  // even for an empty slot.
  block->LayerRecords[9].Used = 1;
  Run("LAYERLOAD 3, \"BG.ssf\", 10, 20, 150, 50, 30\n"
      "LAYERALPHA 3, 50\n"
      "LAYERMODE 3, 3\n"
      "LAYERMODE 3, 5\n"
      "LAYERCOLOR 3, 100, 50, 25\n"
      "LAYERTYPE 3, 1\n"
      "LAYERTYPE 3, 7\n"
      "LAYERMOVE 3, 30, 100, 200\n"
      "LAYERCENTER 3, 5, 6, 7, 8\n"
      "LAYERSHAKE 3, 12, 4\n"
      "LAYERCAMERADISABLE 3\n"
      "LAYER3DENABLE 3, 1\n"
      "LAYERPRIORITY 3, 5000\n"
      "LAYEREFFECT 7, 1, 42, 43\n"
      "LAYERRELEASE 9\n"
      "LAYERLOAD 4, \"chara.ssf\"\n"
      "LAYERRELEASE 4\n"
      "LAYERALPHA 4, 10\n");
  // The last command sets the alpha of layer 4 after its release; the script must pass over the
  // empty slot and not stop with an error.
  EXPECT_TRUE(script->RunFlag) << (Boxes().empty() ? "" : Boxes()[0]);
  CAdvLayer* l = Layer(3);
  ASSERT_NE(l, nullptr);
  // The layer holds the name in lower case, while the record and the host get it as the script
  // spelled it.
  EXPECT_EQ(l->GetFileName(), "bg.ssf");
  EXPECT_EQ(block->LayerRecords[3].Used, 1);
  EXPECT_STREQ(block->LayerRecords[3].FileName, "BG.ssf");
  EXPECT_EQ(layerHost.seen, (std::vector<std::string>{"BG.ssf", "chara.ssf"}));
  EXPECT_EQ(l->X, 100);  // the move's target; the offset runs toward it
  EXPECT_EQ(l->Y, 200);
  // 10 - 100 = -90: target plus offset is still the loaded place, x 10, because no update has run.
  EXPECT_EQ(l->MoveOffsetX(), -90);
  EXPECT_EQ(l->ZoomX, 1.5f);
  EXPECT_EQ(l->ZoomY, 0.5f);
  EXPECT_EQ(l->Angle, 30);
  EXPECT_EQ(l->BaseAlpha, 0.5f);
  EXPECT_EQ(l->BlendMode, 6);
  EXPECT_EQ(l->ColorG, 0.5f);
  EXPECT_EQ(l->ColorB, 0.25f);
  // The later LAYERTYPE 3, 7 is ignored and the type stays 1.
  EXPECT_EQ(l->LayerType, 1);
  EXPECT_EQ(l->CenterX(), 5);
  EXPECT_EQ(l->ShakeFrames, 12);
  EXPECT_EQ(l->CameraEnabled, 0);
  EXPECT_EQ(l->ThreeD, 1);
  EXPECT_EQ(l->Priority, 5000);
  CAdvLayer* e = Layer(7);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EffectKind, 1);
  EXPECT_EQ(e->EffectParam, 42);
  // Without a LAYERPRIORITY the effect layer lies at 3000 plus its number.
  EXPECT_EQ(e->Priority, 3007);
  EXPECT_EQ(block->LayerRecords[7].Used, 1);
  EXPECT_STREQ(block->LayerRecords[7].FileName, "");
  EXPECT_EQ(block->LayerRecords[9].Used, 0);
  EXPECT_EQ(script->Layers[4], nullptr);
  EXPECT_EQ(block->LayerRecords[4].Used, 0);
  // Layers 3 and 7 remain; layer 4 left the task list when it was released.
  EXPECT_EQ(CountTasks(), 2);

  // The records written and read back rebuild the same layers.
  script->SaveLayerRecords();
  EXPECT_EQ(GetLeFloat(&block->LayerRecords[3], layer_record::kAlpha), 0.5f);
  script->RestoreLayers();
  ASSERT_NE(Layer(3), nullptr);
  // Restoring builds new objects, and the task count of 2 below shows that the old ones are gone.
  // From here l may be compared but not followed.
  EXPECT_NE(Layer(3), l);
  EXPECT_EQ(Layer(3)->BaseAlpha, 0.5f);
  EXPECT_EQ(Layer(3)->BlendMode, 6);
  EXPECT_EQ(Layer(3)->Priority, 5000);
  EXPECT_EQ(CountTasks(), 2);
}

TEST_F(LayerCommandsTest, FadeLengths) {
  // EFFECTMODE 1 shortens a 40-frame fade-in to 10 frames.
  layerHost.effectMode = 1;
  Run("LAYERLOAD 1, \"a.ssf\"\nLAYERFADEIN 1, 40\n");
  CAdvLayer* l = Layer(1);
  ASSERT_NE(l, nullptr);
  EXPECT_FLOAT_EQ(l->Priority, 3001.1f);
  int frames = 0;
  // Only this layer is updated, and the limit of 100 turns a fade that never ends into a failure
  // instead of a hang.
  do {
    l->Update();
    ++frames;
  } while (l->FadeFactor() < 1.0f && frames < 100);
  EXPECT_EQ(frames, 10);

  // Effects on: a fade-out over 30 frames leaves the slot at once and the
  // layer deletes itself in its 30th update.
  Fresh();
  layerHost.effectMode = 2;
  Run("LAYERLOAD 1, \"a.ssf\"\nLAYERFADEOUT 1, 30\n");
  EXPECT_EQ(script->Layers[1], nullptr);
  EXPECT_EQ(block->LayerRecords[1].Used, 0);
  // No slot points to the fading layer any more, so the number of tasks is the only sign of when
  // it goes.
  const int before = CountTasks();
  for (int i = 0; i < 29; ++i) UpdateAllTasks();
  EXPECT_EQ(CountTasks(), before);
  UpdateAllTasks();
  EXPECT_EQ(CountTasks(), before - 1);

  // One frame, or a black screen: released at once.
  for (const char* text :
       {"LAYERLOAD 1, \"a.ssf\"\nLAYERFADEOUT 1, 1\n", "LAYERLOAD 1, \"a.ssf\"\nLAYERFADEOUT 1, 30\n"}) {
    Fresh();
    // The third character from the end tells the two scripts apart: "30" and a newline give '3',
    // so the fade is -1 and the screen black; "1" and a newline give the space before it, so the
    // fade stays 0.
    layerHost.fade = text[std::strlen(text) - 3] == '3' ? -1.0f : 0.0f;
    // Counted before the load, so an equal count afterwards means the layer was made and released
    // within the one run.
    const int tasks = CountTasks();
    Run(text);
    EXPECT_EQ(script->Layers[1], nullptr);
    EXPECT_EQ(CountTasks(), tasks);
  }
  layerHost.fade = 0;
}

TEST_F(LayerCommandsTest, PathCommands) {
  Run("LAYERLOAD 2, \"a.ssf\", 0, 0\n"
      "LAYERMOVEPASS 2, 1, 10.9, 50, 50\n"
      "LAYERANGLEPASS 2, 1, 10.9, 90\n"
      "LAYERZOOMPASS 2, 1, 10, 200, 200\n"
      "LAYERLOOPALPHAPASS 2, 1, 10.5, 50\n");
  CAdvLayer* l = Layer(2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Path(CAdvLayer::kMoveChannel).points[1][0], 10.0f);  // whole frames
  EXPECT_EQ(l->Path(CAdvLayer::kAngleChannel).points[1][0], 10.9f);
  // The tween holds one less than the whole frames: 10.9 is cut to 10 and kept as 9.
  EXPECT_EQ(l->MoveTween().frames, 9);
  EXPECT_EQ(l->X, 50);
  EXPECT_EQ(l->ZoomX, 2.0f);
  EXPECT_EQ(l->Angle, 90);
  EXPECT_EQ(l->BaseAlpha, 0.5f);
  EXPECT_TRUE(l->Path(CAdvLayer::kAlphaChannel).loop);

  Fresh();
  Run("LAYERLOAD 2, \"a.ssf\", 30, 40\n"
      "LAYER_MOVE 2, 1000, 0, 0, 300, 300, 1\n"
      "LAYER_SCALE 2, 30, 50, 50, 100, 100\n");
  l = Layer(2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->X, 300);
  // Times here are in milliseconds at 15 to a frame: 1000 / 15 = 66.67, cut to 66, less one is 65.
  EXPECT_EQ(l->MoveTween().frames, 65);  // 66.67 frames
  l->Update();
  EXPECT_EQ(l->X + l->MoveOffsetX(), 30);  // from where it was, not from (0, 0)
  EXPECT_EQ(l->ZoomX, 1.0f);
  // Unlike the move, the scale does start from the command's own value: 1.0 with an offset of -0.5
  // shows 50 percent.
  EXPECT_NEAR(l->ZoomX + l->ZoomOffsetX(), 0.5f, 1e-6);
}

TEST_F(LayerCommandsTest, WorkBlockCommands) {
  Run("LAYER_LOAD 2, \"parts.png\"\n"
      "LAYER_POSITION_SET 2, 100, 50\n"
      "LAYER_MOVEPASS_INIT 2, 1\n"
      "LAYER_MOVEPASS_ADD 2, 1, 1000, 10, 0\n"
      "LAYER_MOVEPASS_TYPE 2, 1, 1\n"
      "LAYER_MOVEPASS_PUSH 2, 1, 1\n"
      "LAYER_SCALEPASS_ADD 2, 3, 150, 50, 60\n"
      "LAYER_SCALEPASS_PLAY 2, 3, 2\n"
      "LAYER_SCALEPASS_CLEAR 2, 3\n"
      "LAYER_ALLPASS_SPEED 2, 50\n"
      "LAYER_REFERENCE_SET 2, 5\n"
      "LAYER_LOCKMOUSE_SET 2, 1\n"
      "LAYER_ANIME_ADD 2, 15, 150, 1\n"
      "LAYER_ANIME_LIPSYNC 2, 15, 1\n"
      "LAYER_ANIME_PUSH 2, 15, 1\n");
  EXPECT_TRUE(script->RunFlag) << (Boxes().empty() ? "" : Boxes()[0]);
  CAdvLayer* l = Layer(2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(block->LayerRecords[2].Used, 0);  // no record for a work-block layer
  EXPECT_EQ(l->Priority, 3002);
  CAdvLayerSub* sub = l->Sub();
  ASSERT_NE(sub, nullptr);
  // Work-block places are multiplied by 1.6: 100 becomes 160 and 50 becomes 80. The path point's
  // 10 becomes 16 below in the same way.
  EXPECT_EQ(sub->BaseX(), 160);
  EXPECT_EQ(sub->BaseY(), 80);
  const auto& move = sub->GetFamily(CAdvLayerSub::kMoveFamily);
  EXPECT_EQ(move.queue[0], 1);
  EXPECT_EQ(move.paths[1].count, 1);
  EXPECT_NEAR(move.paths[1].points[0].time, 66.667f, 1e-3);  // the first point is point 0
  EXPECT_FLOAT_EQ(move.paths[1].points[0].x, 16);
  EXPECT_EQ(move.paths[1].interpolation, 1);
  EXPECT_EQ(move.paths[1].state, 1);
  const auto& scale = sub->GetFamily(CAdvLayerSub::kScaleFamily);
  EXPECT_EQ(scale.paths[3].count, 0);
  EXPECT_EQ(scale.paths[3].state, 2);         // CLEAR keeps the play mode
  // CLEAR resets the count but leaves the old numbers in the points, so count must be read before
  // any point is used.
  EXPECT_EQ(scale.paths[3].points[0].x, 50);  // not multiplied
  EXPECT_EQ(sub->SpeedFactor, 0.5);
  EXPECT_EQ(sub->ReferenceLayer, 5);
  EXPECT_TRUE(sub->FollowMouse);
  EXPECT_EQ(sub->CurrentAnimation(), 15);
  EXPECT_EQ(sub->GetAnimation(15).frameCount, 1);
  // 150 milliseconds at 15 to a frame end the part at frame 10.
  EXPECT_EQ(sub->GetAnimation(15).frames[0].end, 10);
  EXPECT_TRUE(sub->GetAnimation(15).lipSync);

  // LAYER_LOAD again keeps the layer and replaces only its block.
  l->X = 7;
  Run("LAYER_LOAD 2, \"other.png\"\nLAYER_MOVEPASS_INIT 2, 1\n");
  EXPECT_EQ(Layer(2), l);
  EXPECT_EQ(l->X, 7);
  // The old block has been replaced, so sub is only compared here and must not be read.
  EXPECT_NE(l->Sub(), sub);
  EXPECT_EQ(l->Sub()->GetFamily(0).paths[1].count, 0);
}

// Numbers out of range are refused with the script's error box, and
// nothing is written.
TEST_F(LayerCommandsTest, OutOfRangeNumbersAreRefused) {
  // The rows try the numbers just outside each range, such as -1, 16 and 128. Path and animation
  // rows load layer 2 first, so that the layer number is good and the later number alone is
  // refused.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"LAYERLOAD 128, \"a.ssf\"\n", kLayerRange},
      {"LAYERLOAD -1, \"a.ssf\"\n", kLayerRange},
      {"LAYERCHANGE 200, \"a.ssf\"\n", kLayerRange},
      {"LAYERALPHA -1, 50\n", kLayerRange},
      {"LAYERRELEASE -1\n", kLayerRange},
      {"LAYERFADEOUT 128, 30\n", kLayerRange},
      {"LAYEREFFECT -5, 1, 2\n", kLayerRange},
      {"LAYERMOVEPASS 999, 1, 10, 5, 5\n", kLayerRange},
      {"LAYER_LOAD 128, \"a.png\"\n", kLayerRange},
      {"LAYER_POSITION_SET -1, 5, 5\n", kLayerRange},
      {"LAYER_LOAD 2, \"a.png\"\nLAYER_MOVEPASS_ADD 2, 16, 1000, 10, 0\n", kPathRange},
      {"LAYER_LOAD 2, \"a.png\"\nLAYER_MOVEPASS_PUSH 2, -1, 1\n", kPathRange},
      {"LAYER_LOAD 2, \"a.png\"\nLAYER_SCALEPASS_TYPE 2, 16, 1\n", kPathRange},
      {"LAYER_LOAD 2, \"a.png\"\nLAYER_ANIME_ADD 2, 16, 150, 1\n", kAnimationRange},
      {"LAYER_LOAD 2, \"a.png\"\nLAYER_ANIME_PUSH 2, -3, 1\n", kAnimationRange},
  };
  for (const auto& c : cases) {
    Fresh();
    GameStateBlock before;
    std::memcpy(&before, block.get(), sizeof before);
    Run(c.text);
    EXPECT_FALSE(script->RunFlag) << c.text;
    EXPECT_TRUE(AnyBoxContains(c.message)) << c.text;
    // Only the layer records are compared, since a run may change other parts of the block.
    EXPECT_EQ(std::memcmp(&before.LayerRecords, &block->LayerRecords, sizeof before.LayerRecords), 0) << c.text;
    // Only rows that loaded layer 2 get here; for the others the slot is empty. A refused path or
    // animation number must leave the new block with no points in either family and animation 0
    // current.
    if (CAdvLayer* l = Layer(2)) {
      const CAdvLayerSub* sub = l->Sub();
      for (int f = 0; f < 2; ++f)
        for (const auto& p : sub->GetFamily(f).paths) EXPECT_EQ(p.count, 0) << c.text;
      EXPECT_EQ(sub->CurrentAnimation(), 0) << c.text;
    }
  }
}

}  // namespace
