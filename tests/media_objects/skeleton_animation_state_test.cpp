// Animation state: queueing with delays, replacing a never-shown entry,
// events and completion across loop wraps, many events in one step, mixing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_objects/skeleton/animation_state.h"
#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton/timelines.h"
#include "tests/media_objects/skeleton_fixture.h"

namespace {

using skel::AnimationState;
using skel::PlaybackNotice;
using skel_test::AddBone;

// Holds what an AnimationState under test points to: skeleton data, mix table, skeleton and the
// log of notices. Tests declare the rig before the state, so the state is destroyed first, while
// all of this still exists. The listener captures the rig's address, so a rig must not be copied
// or moved once MakeState has run.
struct Rig {
  skel::SkeletonData data;
  // Shared by every event key that AddEvents makes; the keys hold its address.
  skel::EventData step{"step"};
  std::unique_ptr<skel::AnimationStateData> mixes;
  std::unique_ptr<skel::Skeleton> skeleton;
  std::vector<std::string> heard;

  Rig() { AddBone(data, "root", nullptr); }

  // Keys the rotation at time 0 and at the duration. Equal from and to values give a pose that
  // doesn't depend on time, which the mixing tests use to read the blend directly. The returned
  // pointer stays valid as more animations are added, because the list holds owning pointers.
  skel::Animation* AddRotate(const std::string& name, float duration, float from, float to) {
    auto a = std::make_unique<skel::Animation>(name);
    auto t = std::make_unique<skel::BoneTimeline>(skel::TimelineKind::kRotate, 2);
    t->SetFrame(0, {0, from});
    t->SetFrame(1, {duration, to});
    a->duration = duration;
    a->timelines.push_back(std::move(t));
    data.animations.push_back(std::move(a));
    return data.animations.back().get();
  }

  // Makes one event key per time, in the order given; the callers pass ascending times within the
  // duration.
  skel::Animation* AddEvents(const std::string& name, float duration, const std::vector<float>& times) {
    auto a = std::make_unique<skel::Animation>(name);
    auto t = std::make_unique<skel::EventTimeline>(static_cast<int>(times.size()));
    for (size_t i = 0; i < times.size(); ++i) {
      auto e = std::make_unique<skel::SkeletonEvent>();
      e->data = &step;
      e->time = times[i];
      t->SetFrame(static_cast<int>(i), std::move(e));
    }
    a->duration = duration;
    a->timelines.push_back(std::move(t));
    data.animations.push_back(std::move(a));
    return data.animations.back().get();
  }

  // Call once per rig: a second call would free the mix table that an earlier state still uses.
  // Mix durations may be set afterwards, since the state reads them through the same table.
  std::unique_ptr<AnimationState> MakeState() {
    mixes = std::make_unique<skel::AnimationStateData>(&data);
    skeleton = std::make_unique<skel::Skeleton>(&data);
    auto state = std::make_unique<AnimationState>(mixes.get());
    state->listener = [this](AnimationState&, PlaybackNotice kind, skel::PlaybackEntry* entry,
                             const skel::SkeletonEvent* event) {
      // Indexed by the numeric value of the notice, so this order must follow the PlaybackNotice
      // enumerators.
      static const char* const names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
      std::string line = std::string(names[static_cast<int>(kind)]) + " " + entry->animation->name;
      // Event times are logged in hundredths of a second. Adding a half before the cast rounds
      // instead of truncating, so 0.95 reads as 95 even if the float product falls just below it.
      if (event) line += " " + std::to_string(static_cast<int>(event->time * 100 + 0.5f));
      heard.push_back(line);
    };
    return state;
  }
};

TEST(SkeletonAnimationState, QueuedEntryStartsWhenThePreviousLoopEndsLessTheMix) {
  Rig rig;
  auto* a = rig.AddRotate("a", 1, 0, 90);
  auto* b = rig.AddRotate("b", 1, 0, -90);
  auto state = rig.MakeState();
  // The mix must be known before b is queued, because the computed delay subtracts it.
  rig.mixes->SetMixDuration(a, b, 0.4f);
  state->StartAnimation(0, a, Repeat::Loop);
  state->PoseSkeleton(*rig.skeleton);
  state->Advance(2.3f);
  state->PoseSkeleton(*rig.skeleton);
  // A delay of 0 asks for a computed one. At 2.3 the one-second loop is in its third pass, which
  // ends at 3; less the mix of 0.4 that gives 2.6.
  auto* queued = state->QueueAnimation(0, b, Repeat::Once, 0);
  EXPECT_NEAR(queued->delay, 2.6f, 1e-5);
  float startedAt = -1;
  // Twenty steps of 0.05 reach 3.3, well past the expected 2.6. The value -1 means the switch
  // hasn't been seen yet.
  for (int frame = 0; frame < 20 && startedAt < 0; ++frame) {
    state->Advance(0.05f);
    // The outgoing entry stays reachable through mixingFrom while it fades, so its track time
    // tells when the switch came.
    if (state->Current(0) == queued) startedAt = queued->mixingFrom->trackLast;
    state->PoseSkeleton(*rig.skeleton);
  }
  // A switch can only come at a step, hence a tolerance of one step plus rounding.
  EXPECT_NEAR(startedAt, 2.6f, 0.051f);
  EXPECT_EQ(queued->mixDuration, 0.4f);
}

TEST(SkeletonAnimationState, StartingTwiceBeforeAPoseReplacesTheNeverShownEntry) {
  Rig rig;
  auto* a = rig.AddRotate("a", 1, 0, 90);
  auto* b = rig.AddRotate("b", 1, 0, -90);
  auto state = rig.MakeState();
  state->StartAnimation(0, a, Repeat::Loop);
  auto* second = state->StartAnimation(0, b, Repeat::Loop);
  // Every notice for a comes before the start of b, and with a already disposed there is nothing
  // left to fade from.
  EXPECT_EQ(rig.heard, (std::vector<std::string>{"start a", "interrupt a", "end a", "dispose a", "start b"}));
  EXPECT_EQ(second->mixingFrom, nullptr);
  EXPECT_EQ(state->Current(0), second);
}

TEST(SkeletonAnimationState, EventsAndCompleteAcrossALoopWrap) {
  Rig rig;
  auto* a = rig.AddEvents("a", 1, {0.05f, 0.95f});
  auto state = rig.MakeState();
  state->StartAnimation(0, a, Repeat::Loop);
  state->PoseSkeleton(*rig.skeleton);
  state->Advance(0.9f);
  // Cleared between Advance and PoseSkeleton, so what is heard next comes from the pose. It covers
  // the time since the previous pose, 0 to 0.9, which passes the key at 0.05 but not the one at
  // 0.95.
  rig.heard.clear();
  state->PoseSkeleton(*rig.skeleton);
  EXPECT_EQ(rig.heard, (std::vector<std::string>{"event a 5"}));
  rig.heard.clear();
  state->Advance(0.2f);  // 0.9 -> 0.1 of the next loop
  state->PoseSkeleton(*rig.skeleton);
  // The order follows the track: the rest of the old loop, its completion at 1, then the new loop
  // up to 0.1.
  EXPECT_EQ(rig.heard, (std::vector<std::string>{"event a 95", "complete a", "event a 5"}));
}

TEST(SkeletonAnimationState, ManyEventsInOneLargeStep) {
  Rig rig;
  std::vector<float> times;
  // The times run from 0.0025 to 0.75, so all 300 keys lie inside the one-second animation.
  for (int i = 1; i <= 300; ++i) times.push_back(static_cast<float>(i) / 400);
  auto* a = rig.AddEvents("a", 1, times);
  auto state = rig.MakeState();
  state->StartAnimation(0, a, Repeat::Once);
  state->PoseSkeleton(*rig.skeleton);
  rig.heard.clear();
  // Runs far past the end; an entry that plays once must still complete only once.
  state->Advance(5);
  state->PoseSkeleton(*rig.skeleton);
  int events = 0, completes = 0;
  for (const auto& h : rig.heard) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // whose result adds 0 or 1.
    events += h.rfind("event", 0) == 0;
    completes += h.rfind("complete", 0) == 0;
  }
  EXPECT_EQ(events, 300);
  EXPECT_EQ(completes, 1);
}

TEST(SkeletonAnimationState, MixFadesFromThePreviousEntryAndEndsIt) {
  Rig rig;
  auto* a = rig.AddRotate("a", 1, 40, 40);
  auto* b = rig.AddRotate("b", 1, 80, 80);
  auto state = rig.MakeState();
  rig.mixes->SetMixDuration(a, b, 1);
  state->StartAnimation(0, a, Repeat::Loop);
  state->PoseSkeleton(*rig.skeleton);
  EXPECT_FLOAT_EQ(rig.skeleton->bones[0]->rotation, 40);
  state->Advance(0.1f);
  state->StartAnimation(0, b, Repeat::Loop);
  // Half of the one-second mix has passed, so both blends use a weight of 0.5.
  state->Advance(0.5f);
  state->PoseSkeleton(*rig.skeleton);
  // The fading entry is the first user of the rotation: it blends from the
  // setup pose (0 + 40 × 0.5); the new one blends from that (20 + 60 × 0.5).
  EXPECT_NEAR(rig.skeleton->bones[0]->rotation, 50, 1e-3);
  rig.heard.clear();
  // The mix time is now 1.1, past its duration of 1. The test poses once and advances once more
  // before it expects a to be released.
  state->Advance(0.6f);
  state->PoseSkeleton(*rig.skeleton);
  state->Advance(0.1f);
  EXPECT_EQ(state->Current(0)->mixingFrom, nullptr);
  EXPECT_EQ(rig.heard.back(), "dispose a");
  state->PoseSkeleton(*rig.skeleton);
  EXPECT_NEAR(rig.skeleton->bones[0]->rotation, 80, 1e-3);
}

TEST(SkeletonAnimationState, DelayedEntryOnAnEmptyTrackWaits) {
  Rig rig;
  auto* a = rig.AddRotate("a", 1, 30, 30);
  auto state = rig.MakeState();
  auto* entry = state->QueueAnimation(0, a, Repeat::Once, 0.5f);
  EXPECT_EQ(entry->delay, 0.5f);
  state->PoseSkeleton(*rig.skeleton);
  EXPECT_EQ(rig.skeleton->bones[0]->rotation, 0);
  // Passes the delay of 0.5. The animation holds 30 throughout, so the exact time within it
  // doesn't matter.
  state->Advance(0.6f);
  state->PoseSkeleton(*rig.skeleton);
  EXPECT_FLOAT_EQ(rig.skeleton->bones[0]->rotation, 30);
  // A state disposed with entries queued frees them without notices.
  state->QueueAnimation(0, a, Repeat::Once, 1);
  rig.heard.clear();
  // The rig and its log outlive the state, so a notice sent during destruction would show up here.
  state.reset();
  EXPECT_TRUE(rig.heard.empty());
}

}  // namespace
