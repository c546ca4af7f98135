// Where a frame differs from the last one drawn, from the tasks' records.
#include "engine/frame_damage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Stand-ins for tasks: only their addresses are used.
struct Slot {
  alignas(Task) unsigned char bytes[sizeof(Task)];
};
Slot g_slots[6];
const Task* T(int i) { return reinterpret_cast<const Task*>(&g_slots[i]); }

// A look below 0: the task cannot describe its draw.
TaskDrawRecord Rec(int task, int look, TaskRect bounds, const std::type_info& kind = typeid(int)) {
  TaskDrawRecord r;
  r.task = T(task);
  r.kind = &kind;
  r.described = look >= 0;
  r.key.Add(look);
  r.bounds = bounds;
  return r;
}

std::string Show(const std::optional<TaskRect>& r) {
  if (!r) return "unbounded";
  if (r->Empty()) return "none";
  return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
         std::to_string(r->bottom);
}

std::optional<TaskRect> Difference(const std::vector<TaskDrawRecord>& before, const std::vector<TaskDrawRecord>& now) {
  TaskRect damage{1, 2, 3, 4};
  if (!FrameDifference(before.data(), before.size(), now.data(), now.size(), damage)) return std::nullopt;
  return damage;
}

TEST(FrameDamageTest, DamageHoldsEveryTaskThatChangedAtItsOldAndNewPlace) {
  const TaskRect back{0, 0, 640, 480}, figure{100, 100, 150, 180}, moved{120, 90, 170, 170}, box{10, 400, 60, 420};
  const std::vector<TaskDrawRecord> frame = {Rec(0, 1, back), Rec(1, 1, figure), Rec(2, 1, box)};
  struct Case {
    const char* what;
    std::vector<TaskDrawRecord> now;
    const char* damage;
  };
  const Case cases[] = {
      {"nothing changed", {Rec(0, 1, back), Rec(1, 1, figure), Rec(2, 1, box)}, "none"},
      {"the figure moved", {Rec(0, 1, back), Rec(1, 2, moved), Rec(2, 1, box)}, "100,90,170,180"},
      {"the figure's look changed in place", {Rec(0, 1, back), Rec(1, 2, figure), Rec(2, 1, box)}, "100,100,150,180"},
      {"the figure's reach alone changed", {Rec(0, 1, back), Rec(1, 1, moved), Rec(2, 1, box)}, "100,90,170,180"},
      {"a task of another kind at the same address",
       {Rec(0, 1, back), Rec(1, 1, figure, typeid(float)), Rec(2, 1, box)},
       "100,100,150,180"},
      {"two tasks changed", {Rec(0, 1, back), Rec(1, 2, moved), Rec(2, 2, box)}, "10,90,170,420"},
      {"a task shown anew", {Rec(0, 1, back), Rec(1, 1, figure), Rec(3, 1, {5, 5, 8, 9}), Rec(2, 1, box)}, "5,5,8,9"},
      {"a task no longer shown", {Rec(0, 1, back), Rec(2, 1, box)}, "100,100,150,180"},
      {"a task that draws nothing now", {Rec(0, 1, back), Rec(1, 2, {}), Rec(2, 1, box)}, "100,100,150,180"},
      {"a task that cannot describe its draw",
       {Rec(0, 1, back), Rec(1, -1, figure), Rec(2, 1, box)},
       "100,100,150,180"},
      {"two tasks changed places", {Rec(0, 1, back), Rec(2, 1, box), Rec(1, 1, figure)}, "unbounded"},
      {"nothing shown any more", {}, "0,0,640,480"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(Difference(frame, c.now)), c.damage) << c.what;
  EXPECT_EQ(Show(Difference({}, frame)), "0,0,640,480") << "everything shown anew";
  const std::vector<TaskDrawRecord> moving = {Rec(0, 1, back), Rec(1, -1, figure), Rec(2, 1, box)};
  EXPECT_EQ(Show(Difference(moving, moving)), "100,100,150,180") << "a task that cannot describe, twice";
}

TEST(FrameDamageTest, UnionOfRectanglesLeavesEmptyOnesOut) {
  EXPECT_EQ(Show(UniteRects({}, {})), "none");
  EXPECT_EQ(Show(UniteRects({}, {3, 4, 5, 6})), "3,4,5,6");
  EXPECT_EQ(Show(UniteRects({3, 4, 5, 6}, {7, 7, 7, 9})), "3,4,5,6");
  EXPECT_EQ(Show(UniteRects({3, 4, 5, 6}, {0, 5, 4, 9})), "0,4,5,9");
}

}  // namespace
