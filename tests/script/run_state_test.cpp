// The interpreter's run state as a new game or a loaded one starts it.
#include <gtest/gtest.h>

#include "tests/script/script_fixture.h"

namespace {

class RunStateTest : public script_test::ScriptFixture {};

// Every one of the 128 layer slots and layer records is emptied, the last
// one as well as the first (the layers themselves are tasks: the task system
// owns them).
TEST_F(RunStateTest, ResetRunStateEmptiesAllLayerSlots) {
  static_assert(CAdvScript::kLayerCount == 128);
  char stand[1];
  AdvLayer* const marker = reinterpret_cast<AdvLayer*>(stand);
  for (int i = 0; i < CAdvScript::kLayerCount; ++i) {
    script->Layers[i] = marker;
    block->LayerRecords[i].Used = 1;
  }
  script->ResetRunState();
  for (int i = 0; i < CAdvScript::kLayerCount; ++i) {
    EXPECT_EQ(script->Layers[i], nullptr) << i;
    EXPECT_EQ(block->LayerRecords[i].Used, 0) << i;
  }
}

}  // namespace
