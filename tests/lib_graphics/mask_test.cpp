/*
 * Checks the mask screen's state and return codes while no mask buffer exists, then its set-up and
 * tear-down guards, and last that deleting a mask handle releases the buffer its entry holds.
 */
#include <gtest/gtest.h>

#include "lib/base/memory.h"
#include "tests/lib_graphics/draw_fixture.h"

namespace DaDor::drawtest {
namespace {

class MaskTest : public DrawTest {};

TEST_F(MaskTest, AfterStartTheUseFlagIsSetAndNothingIsInUse) {
  EXPECT_EQ(MaskScreen.initialised, 1);
  EXPECT_EQ(Mask_GetUseFlag(), 1);
  EXPECT_EQ(MaskScreen.inUse, 0);
  // With no mask made the call is refused, and the refusal must leave the use flag at 1.
  EXPECT_EQ(Mask_SetUseScreen(0), -1);
  EXPECT_EQ(Mask_GetUseFlag(), 1);
}

TEST_F(MaskTest, TargetChangesAndDeviceResetLeaveItAlone) {
  const int canvas = Canvas(32, 32);
  ASSERT_EQ(DrawState_SetTarget(canvas), 0);
  ASSERT_EQ(DrawState_SetTarget(-4), 0);
  EXPECT_EQ(Mask_GetUseFlag(), 1);
  EXPECT_EQ(MaskScreen.inUse, 0);
  EXPECT_EQ(MaskScreen.mask, nullptr);
  const MASKSCREEN before = MaskScreen;
  EXPECT_EQ(Mask_FreeScreenBuffers(), 0);
  EXPECT_EQ(Mask_RecreateScreen(), 0);
  // Comparing the whole struct catches a change to any field, not just those checked by name.
  EXPECT_EQ(std::memcmp(&before, &MaskScreen, sizeof before), 0);
  EXPECT_EQ(Mask_CreateScreen(0, 100, 100), 0);
  EXPECT_EQ(MaskScreen.mask, nullptr);
  // Beginning a draw without a mask answers 0 but opens no nesting level.
  EXPECT_EQ(Mask_BeginDraw(0, 0, 1, 1), 0);
  EXPECT_EQ(MaskScreen.nesting, 0);
}

TEST_F(MaskTest, InitialiseAndTerminateGuards) {
  // The fixture has already set the type up, so a second set-up is refused.
  EXPECT_EQ(Mask_Initialize(), -1);
  EXPECT_EQ(Mask_DeleteScreen(), 0);
  EXPECT_EQ(MaskScreen.created, 0);
  EXPECT_EQ(Mask_Terminate(), 0);
  EXPECT_EQ(Mask_Terminate(), -1);
  // After termination even the delete that answered 0 above gives -1.
  EXPECT_EQ(Mask_DeleteScreen(), -1);
  EXPECT_EQ(Mask_RecreateScreen(), -1);
  EXPECT_EQ(Mask_SetUseScreen(1), -1);
  // The type can be set up again afterwards.
  EXPECT_EQ(Mask_Initialize(), 0);
  EXPECT_EQ(Handle_Add(kHandleTypeMask, 0, -1) >= 0, true);
}

TEST_F(MaskTest, HandleDeleteFreesTheEntryBuffer) {
  const int h = Handle_Add(kHandleTypeMask, 0, -1);
  ASSERT_GE(h, 0);
  MASKENTRY* e = Handle_GetEntryAs<MASKENTRY>(h);
  ASSERT_NE(e, nullptr);
  e->data = DD_ALLOC(64);
  EXPECT_EQ(Handle_Delete(h), 0);  // leak checking sees the buffer go
}

}  // namespace
}  // namespace DaDor::drawtest
