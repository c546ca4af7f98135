// Animation state: numbered tracks, each playing one entry with a queue of
// entries to follow; entries cross-fade ("mix") from the one they replace;
// notices (start, interrupt, end, complete, dispose, keyed events) go to
// listeners after each operation.
//
// The event buffer of one evaluation grows as needed (no fixed limit), and
// entries ended or disposed during a drain are freed after the whole drain,
// so later notices of the same drain never see a freed entry.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/repeat.h"
#include "media_objects/skeleton/skeleton_data.h"

namespace skel {

enum class PlaybackNotice : int32_t { kStart = 0, kInterrupt = 1, kEnd = 2, kComplete = 3, kDispose = 4, kEvent = 5 };

class AnimationState;
struct PlaybackEntry;
using StateListener = std::function<void(AnimationState&, PlaybackNotice, PlaybackEntry*, const SkeletonEvent*)>;

struct PlaybackEntry {
  const Animation* animation = nullptr;
  PlaybackEntry* next = nullptr;
  PlaybackEntry* mixingFrom = nullptr;
  StateListener listener;
  int trackIndex = 0;
  bool loop = false;
  float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;
  float animationStart = 0, animationEnd = 0;
  float animationLast = -1, nextAnimationLast = -1;
  float delay = 0;
  float trackTime = 0, trackLast = -1, nextTrackLast = -1;
  float trackEnd = 2147483648.0f;
  float timeScale = 1, alpha = 1;
  float mixTime = 0, mixDuration = 0, interruptAlpha = 1;
  std::vector<uint8_t> firstUse;      // one flag per timeline
  std::vector<float> rotationMemory;  // two floats per timeline; empty before the first frame

  float AnimationTime() const;
};

class AnimationState {
 public:
  explicit AnimationState(const AnimationStateData* data);
  ~AnimationState();  // frees every entry; sends no notices
  AnimationState(const AnimationState&) = delete;
  AnimationState& operator=(const AnimationState&) = delete;

  PlaybackEntry* StartAnimation(int track, const Animation* animation, Repeat repeat);
  PlaybackEntry* QueueAnimation(int track, const Animation* animation, Repeat repeat, float delay);
  void Advance(float delta);
  void PoseSkeleton(Skeleton& skeleton);

  PlaybackEntry* Current(int track) const;
  const AnimationStateData* data;
  StateListener listener;
  float timeScale = 1;

 private:
  struct Notice {
    PlaybackNotice kind;
    PlaybackEntry* entry;
    const SkeletonEvent* event;
  };
  PlaybackEntry* NewEntry(int track, const Animation* animation, Repeat repeat, const PlaybackEntry* previous);
  PlaybackEntry*& Track(int index);
  void SetCurrent(int index, PlaybackEntry* entry, bool interrupt);
  void DisposeQueued(PlaybackEntry* entry);
  void Queue(PlaybackNotice kind, PlaybackEntry* entry, const SkeletonEvent* event = nullptr);
  void Drain();
  void UpdateMixingFrom(PlaybackEntry* entry, float delta);
  float ApplyMixingFrom(PlaybackEntry* entry, Skeleton& skeleton);
  void ApplyRotation(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, bool setupPose,
                     std::vector<float>& memory, size_t i, bool firstFrame);
  void QueueEvents(PlaybackEntry* entry, float animationTime);
  void RebuildFirstUse();
  void FlagFirstUse(PlaybackEntry* entry, bool deepestTakesAll);
  static void FreeChain(PlaybackEntry* entry);

  std::vector<PlaybackEntry*> tracks_;
  std::vector<const SkeletonEvent*> events_;
  std::vector<Notice> notices_;
  std::vector<PlaybackEntry*> toFree_;
  bool draining_ = false;
  std::vector<int> keys_;
  bool animationsChanged_ = false;
};

}  // namespace skel
