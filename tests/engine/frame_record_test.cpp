// The frame record: the frame switches read once, the one check record of
// the frames left out, the description of the frame shown, and the room
// the damage search keeps from frame to frame.
#include "engine/frame_record.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(FrameOptionsTest, EachSwitchIsOnOnlyWhenItsVariableIsOne) {
  struct Case {
    const char* variable;
    bool FrameOptions::*field;
  };
  const Case cases[] = {
      {"ZORBE_DRAW_EVERY_FRAME", &FrameOptions::DrawEveryFrame},
      {"ZORBE_CHECK_STILL_FRAMES", &FrameOptions::CheckStillFrames},
      {"ZORBE_TRACE_DAMAGE", &FrameOptions::TraceDamage},
      {"ZORBE_CHECK_DAMAGE_FRAMES", &FrameOptions::CheckDamageFrames},
      {"ZORBE_WHOLE_FRAMES", &FrameOptions::WholeFrames},
      {"ZORBE_FRAMES_IN_MAIN_SCREEN", &FrameOptions::FramesInMainScreen},
      {"ZORBE_DRAW_HIDDEN", &FrameOptions::DrawHidden},
      {"ZORBE_CHECK_HIDDEN_DRAWS", &FrameOptions::CheckHiddenDraws},
  };
  for (const char* value : {"1", "0", "", "10", "yes"}) {
    for (const Case& c : cases) {
      std::vector<std::string> asked;
      const FrameOptions o = FrameOptions::Read([&](const char* name) -> const char* {
        asked.emplace_back(name);
        return std::string(name) == c.variable ? value : nullptr;
      });
      for (const Case& other : cases)
        EXPECT_EQ(o.*other.field, other.field == c.field && std::string(value) == "1")
            << c.variable << "=" << value << ", looking at " << other.variable;
      EXPECT_EQ(asked.size(), std::size(cases)) << "each variable is read once";
    }
  }
}

TEST(FrameCheckTest, CountsComparisonsAndNamesTheFirstDifferingDot) {
  struct Case {
    const char* what;
    std::vector<uint32_t> left, right;
    FrameCheck::Dots dots;
    bool same;
    const char* message;
  };
  const Case cases[] = {
      {"equal readings", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, FrameCheck::Dots::Against, true, ""},
      {"the fifth dot, first of the second row",
       {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 4, 0xABCDEF, 6},
       FrameCheck::Dots::Against,
       false,
       "zorbe: case at 0,1 (000005 against abcdef)\n"},
      {"the first dot, shown and drawn",
       {7, 2, 3},
       {8, 2, 3},
       FrameCheck::Dots::ShownDrawn,
       false,
       "zorbe: case at 0,0 (000007 shown, 000008 drawn)\n"},
      {"a shorter reading",
       {1, 2, 3, 4},
       {1, 2, 3},
       FrameCheck::Dots::Against,
       false,
       "zorbe: case at 3,0 (000004 against 000000)\n"},
  };
  FrameCheck check;
  uint64_t differing = 0;
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(check.Compare(c.left, c.right, 4, "case", c.dots), c.same) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
    differing += c.same ? 0 : 1;
  }
  EXPECT_EQ(check.Checked, std::size(cases));
  EXPECT_EQ(check.Differing, differing);
  EXPECT_EQ(check.Unsteady, 0u);
}

// A description made of one number; a number below 0 cannot be described.
bool Describe(DrawKey& key, int look) {
  key.Clear();
  if (look < 0) return false;
  key.Add(look);
  return true;
}

TEST(FrameRecordTest, AFrameIsTheSameAsTheLastOnlyWhenBothWereDescribedAlike) {
  FrameRecord frame;
  // Each step: the frame's look, whether the shown frame was forgotten
  // before it, and whether it is the same as the last.
  struct Step {
    int look;
    bool forget;
    bool same;
  };
  const Step steps[] = {
      {1, false, false},                                                           // nothing described before
      {1, false, true},  {2, false, false}, {2, false, true}, {-1, false, false},  // cannot be described
      {2, false, false},                                                           // the last could not be
      {2, false, true},  {2, true, false},  // the frame shown is not the one described
      {2, false, true},
  };
  int i = 0;
  for (const Step& s : steps) {
    if (s.forget) frame.ForgetShown();
    EXPECT_EQ(frame.SameAsLast([&](DrawKey& key) { return Describe(key, s.look); }), s.same) << "step " << i;
    ++i;
  }
}

// Stand-ins for tasks: only their addresses are used.
struct TaskSlot {
  alignas(Task) unsigned char bytes[sizeof(Task)];
};
TaskSlot g_taskSlots[4];

TaskDrawRecord Record(int task, int look, TaskRect bounds) {
  TaskDrawRecord r;
  r.task = reinterpret_cast<const Task*>(&g_taskSlots[task]);
  r.kind = &typeid(int);
  r.described = true;
  r.key.Add(look);
  r.bounds = bounds;
  return r;
}

TEST(FrameRecordTest, KeptDifferenceRoomGivesEachFrameTheAnswerOfAFreshOne) {
  // A big frame, then smaller ones: what the room kept of an earlier frame
  // must not count in a later one.
  const std::vector<std::vector<TaskDrawRecord>> frames = {
      {Record(0, 1, {0, 0, 640, 480}), Record(1, 1, {10, 10, 20, 20}), Record(2, 1, {30, 30, 40, 40}),
       Record(3, 1, {50, 50, 60, 60})},
      {Record(0, 1, {0, 0, 640, 480}), Record(1, 2, {10, 10, 20, 20})},
      {Record(1, 2, {10, 10, 20, 20})},
      {Record(2, 1, {30, 30, 40, 40}), Record(1, 2, {10, 10, 20, 20})},
      {Record(1, 2, {10, 10, 20, 20}), Record(2, 1, {30, 30, 40, 40})},
      {},
  };
  FrameDifferenceScratch kept;
  for (size_t i = 1; i < frames.size(); ++i) {
    const auto& before = frames[i - 1];
    const auto& now = frames[i];
    TaskRect fresh{9, 9, 9, 9}, reused{7, 7, 7, 7};
    const bool freshBounded = FrameDifference(before.data(), before.size(), now.data(), now.size(), fresh);
    const bool reusedBounded = FrameDifference(before.data(), before.size(), now.data(), now.size(), reused, &kept);
    EXPECT_EQ(reusedBounded, freshBounded) << "frame " << i;
    if (freshBounded) {
      EXPECT_EQ(reused, fresh) << "frame " << i;
    }
  }
}

}  // namespace
