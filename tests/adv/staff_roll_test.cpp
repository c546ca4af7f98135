// The staff roll with pictures: a category picture's height spaces the next
// line, and a 40-dot line launched at the bottom of a 720-dot screen lives
// 793 updates (a picture line and a text line of that height alike); a
// missing picture leaves a 1 x 1 slot.
#include <gtest/gtest.h>

#include "adv/staff_roll.h"
#include "engine/task.h"
#include "tests/media_objects/media_fixture.h"

namespace {

class StaffRollTest : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(1280, 720);
  }
  void TearDown() override {
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  static int Lines() {
    int n = 0;
    Task* t = TaskListHead;
    if (!t) return 0;
    do {
      if (t->Alive && t->Key == CStaffRollSub::kTaskKey) ++n;
      t = t->Next;
    } while (t != TaskListHead);
    return n;
  }
};

TEST_F(StaffRollTest, FortyDotLineLives793Updates) {
  auto image = std::make_unique<CSurface>();
  image->CreateScreen(100, 40);
  ASSERT_EQ(image->Height(), 40);
  auto* line = new CStaffRollSub(700, 720, std::move(image));
  ASSERT_NE(line, nullptr);
  int n = 0;
  while (Lines() > 0 && n < 2000) {
    UpdateAllTasks();
    FreeDeferredTasks();
    ++n;
  }
  EXPECT_EQ(n, 793);
  new CStaffRollSub(400, 720, nullptr, std::make_unique<CText>(), 40);
  n = 0;
  while (Lines() > 0 && n < 2000) {
    UpdateAllTasks();
    FreeDeferredTasks();
    ++n;
  }
  EXPECT_EQ(n, 793);
}

TEST_F(StaffRollTest, CategoryHeightSpacesTheNextName) {
  WritePicture("cat.png", 200, 200, 0x336699, 0x336699);
  auto* roll = new CStaffRoll();
  roll->AddCategory("cat.png");
  roll->AddName("NAME", "");
  EXPECT_EQ(roll->Line(0).X, 640 - 100);
  EXPECT_EQ(roll->Line(1).Start, 260);
  roll->AddCategory("missing.png");  // reported; a 1 x 1 slot
  EXPECT_EQ(roll->LineCount(), 3);
  EXPECT_EQ(roll->NextStart(), 320 + 61);
  // A name's box is the text's width + 6 by its size + 12.
  EXPECT_EQ(roll->Line(1).Height, 32 + 12);
  EXPECT_NE(roll->Line(1).Text, nullptr);
}

}  // namespace
