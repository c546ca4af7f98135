// The interpreter's run state as a new game or a loaded one starts it.
#include <gtest/gtest.h>

#include "engine/task.h"
#include "tests/script/script_fixture.h"

namespace {

class CountedLayer : public AdvLayer {
 public:
  explicit CountedLayer(int* alive) : AdvLayer(3000), alive_(alive) { ++*alive_; }
  ~CountedLayer() override { --*alive_; }
  void StartFadeOut(int) override {}

 private:
  int* alive_;
};

class RunStateTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    InitTaskSystem();
    ScriptFixture::SetUp();
  }
  void TearDown() override {
    script.reset();
    ShutdownTaskSystem();
  }
};

// Every one of the 128 layer slots and layer records is emptied, the last
// one as well as the first, and the layers in them are deleted: a return to
// the title leaves no old layer drawing on.
TEST_F(RunStateTest, ResetRunStateDeletesTheLayersOfAllSlots) {
  static_assert(CAdvScript::kLayerCount == 128);
  int alive = 0;
  for (int i = 0; i < CAdvScript::kLayerCount; ++i) {
    script->Layers[i] = new CountedLayer(&alive);
    block->LayerRecords[i].Used = 1;
  }
  ASSERT_EQ(alive, CAdvScript::kLayerCount);
  const int before = CountTasks();
  script->ResetRunState();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(CountTasks(), before - CAdvScript::kLayerCount);
  for (int i = 0; i < CAdvScript::kLayerCount; ++i) {
    EXPECT_EQ(script->Layers[i], nullptr) << i;
    EXPECT_EQ(block->LayerRecords[i].Used, 0) << i;
  }
}

// The title return (RESET) goes through the same reset: the layer of the
// game that was left is gone once the script stands on the title.
TEST_F(RunStateTest, ResetToTitleDeletesTheShownLayers) {
  Load("LABEL TITLE\r\nA = 1\r\n");
  int alive = 0;
  script->Layers[7] = new CountedLayer(&alive);
  block->LayerRecords[7].Used = 1;
  script->ResetToTitle("TITLE");
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(script->Layers[7], nullptr);
}

}  // namespace
