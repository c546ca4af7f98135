// Animation state: tracks, queueing, mixing and notices.
#include "media_objects/skeleton/animation_state.h"

#include <algorithm>
#include <cmath>

#include "media_objects/skeleton/float_math.h"
#include "media_objects/skeleton/skeleton.h"
#include "media_objects/skeleton/timelines.h"

namespace skel {

namespace {

// Rotations are singled out because mixing them needs the turn memory of ApplyRotation; for other
// timelines this gives null.
const BoneTimeline* AsRotate(const Timeline& t) {
  const auto* bone = dynamic_cast<const BoneTimeline*>(&t);
  return bone && bone->kind == TimelineKind::kRotate ? bone : nullptr;
}

// Knows just the two kinds that a mix threshold can switch off.
bool IsKind(const Timeline& t, TimelineKind kind) {
  switch (kind) {
    case TimelineKind::kAttachment: return dynamic_cast<const AttachmentTimeline*>(&t) != nullptr;
    case TimelineKind::kDrawOrder: return dynamic_cast<const DrawOrderTimeline*>(&t) != nullptr;
    default: return false;
  }
}

}  // namespace

// A loop wraps: with start 0.5, end 2 and trackTime 4, fmod(4, 1.5) + 0.5 gives 1.5. Without
// looping the same entry holds at its end, 2. A zero duration returns early because fmod by 0
// gives NaN.
float PlaybackEntry::AnimationTime() const {
  if (loop) {
    const float duration = animationEnd - animationStart;
    if (duration == 0) return animationStart;
    return std::fmod(trackTime, duration) + animationStart;
  }
  return std::min(trackTime + animationStart, animationEnd);
}

AnimationState::AnimationState(const AnimationStateData* data) : data(data) {}

// Deletes an entry and those fading out beneath it, but not the ones queued in `next`; the
// destructor walks those itself.
void AnimationState::FreeChain(PlaybackEntry* entry) {
  while (entry) {
    PlaybackEntry* from = entry->mixingFrom;
    delete entry;
    entry = from;
  }
}

AnimationState::~AnimationState() {
  for (PlaybackEntry* entry : tracks_) {
    while (entry) {
      PlaybackEntry* next = entry->next;
      FreeChain(entry);
      entry = next;
    }
  }
  // Entries whose End or Dispose was queued but not drained are no longer
  // reachable from a track.
  for (const Notice& n : notices_) {
    if (n.kind == PlaybackNotice::kEnd || n.kind == PlaybackNotice::kDispose) toFree_.push_back(n.entry);
  }
  // An entry can be listed more than once, by an End and a Dispose notice for instance, so
  // duplicates go before the deletes. Listeners hear nothing of this.
  std::sort(toFree_.begin(), toFree_.end());
  toFree_.erase(std::unique(toFree_.begin(), toFree_.end()), toFree_.end());
  for (PlaybackEntry* e : toFree_) delete e;
}

PlaybackEntry* AnimationState::Current(int track) const {
  return track >= 0 && static_cast<size_t>(track) < tracks_.size() ? tracks_[static_cast<size_t>(track)] : nullptr;
}

// Grows the list with empty tracks as needed. The reference goes stale when a later call grows the
// list again.
PlaybackEntry*& AnimationState::Track(int index) {
  if (static_cast<size_t>(index) >= tracks_.size()) tracks_.resize(static_cast<size_t>(index) + 1, nullptr);
  return tracks_[static_cast<size_t>(index)];
}

PlaybackEntry* AnimationState::NewEntry(int track, const Animation* animation, Repeat repeat,
                                        const PlaybackEntry* previous) {
  auto* entry = new PlaybackEntry();
  entry->animation = animation;
  entry->trackIndex = track;
  entry->loop = repeat == Repeat::Loop;
  entry->animationEnd = animation ? animation->duration : 0;
  // The first animation on a track has nothing to mix from and gets a duration of 0.
  entry->mixDuration = previous && data ? data->MixDuration(previous->animation, animation) : 0;
  return entry;
}

void AnimationState::Queue(PlaybackNotice kind, PlaybackEntry* entry, const SkeletonEvent* event) {
  // Starts and ends change which entries are applied, so PoseSkeleton must work out the firstUse
  // flags again.
  if (kind == PlaybackNotice::kStart || kind == PlaybackNotice::kEnd) animationsChanged_ = true;
  notices_.push_back(Notice{kind, entry, event});
}

void AnimationState::Drain() {
  // A listener may start an animation, which drains again. That inner call returns here, and the
  // outer loop reaches the new notices because it rereads the size on each pass.
  if (draining_) return;
  draining_ = true;
  auto tell = [this](PlaybackNotice kind, PlaybackEntry* entry, const SkeletonEvent* event) {
    if (entry->listener) entry->listener(*this, kind, entry, event);
    if (listener) listener(*this, kind, entry, event);
  };
  for (size_t i = 0; i < notices_.size(); ++i) {
    // A copy, since a listener can add notices and so move the vector's elements.
    const Notice n = notices_[i];
    switch (n.kind) {
      case PlaybackNotice::kEnd: tell(PlaybackNotice::kEnd, n.entry, nullptr); [[fallthrough]];
      case PlaybackNotice::kDispose:
        tell(PlaybackNotice::kDispose, n.entry, nullptr);
        toFree_.push_back(n.entry);
        break;
      default: tell(n.kind, n.entry, n.event); break;
    }
  }
  notices_.clear();
  // Deleted after the whole loop, because later notices may still point to the same entry.
  for (PlaybackEntry* e : toFree_) delete e;
  toFree_.clear();
  draining_ = false;
}

void AnimationState::SetCurrent(int index, PlaybackEntry* entry, bool interrupt) {
  PlaybackEntry*& slot = Track(index);
  PlaybackEntry* from = slot;
  slot = entry;
  if (from) {
    if (interrupt) Queue(PlaybackNotice::kInterrupt, from);
    entry->mixingFrom = from;
    entry->mixTime = 0;
    // Empty memory makes the next ApplyRotation pass of this entry count as its first frame.
    from->rotationMemory.clear();
    // Interrupting a mix that is 0.1 into 0.4 multiplies interruptAlpha by 0.25, so the old entry,
    // itself only a quarter in, fades out from that strength instead of jumping to full.
    if (from->mixingFrom && from->mixDuration > 0)
      entry->interruptAlpha *= std::min(from->mixTime / from->mixDuration, 1.0f);
  }
  Queue(PlaybackNotice::kStart, entry);
}

void AnimationState::DisposeQueued(PlaybackEntry* entry) {
  // Queued entries have not started, so they get a Dispose without an End.
  for (PlaybackEntry* next = entry->next; next; next = next->next) Queue(PlaybackNotice::kDispose, next);
  entry->next = nullptr;
}

PlaybackEntry* AnimationState::StartAnimation(int track, const Animation* animation, Repeat repeat) {
  if (track < 0 || !animation) return nullptr;
  bool interrupt = true;
  PlaybackEntry* current = Track(track);
  if (current) {
    if (current->nextTrackLast == -1) {
      // Never shown: replace it without mixing from it.
      Track(track) = current->mixingFrom;
      Queue(PlaybackNotice::kInterrupt, current);
      Queue(PlaybackNotice::kEnd, current);
      DisposeQueued(current);
      current = current->mixingFrom;
      // The older entry now back on the track was already told of its interrupt when `current`
      // replaced it.
      interrupt = false;
    } else {
      DisposeQueued(current);
    }
  }
  PlaybackEntry* entry = NewEntry(track, animation, repeat, current);
  SetCurrent(track, entry, interrupt);
  Drain();
  return entry;
}

PlaybackEntry* AnimationState::QueueAnimation(int track, const Animation* animation, Repeat repeat, float delay) {
  if (track < 0 || !animation) return nullptr;
  PlaybackEntry* last = Track(track);
  while (last && last->next) last = last->next;
  PlaybackEntry* entry = NewEntry(track, animation, repeat, last);
  if (!last) {
    SetCurrent(track, entry, true);
    Drain();
  } else {
    last->next = entry;
    if (delay <= 0) {
      const float d = last->animationEnd - last->animationStart;
      if (d != 0) {
        // Times the start so that the mix ends with the present round of `last`: with duration 2,
        // trackTime 5, mix 0.2 and a delay of 0, the result is 2 * 3 - 0.2 = 5.8. A positive delay
        // is used as given, measured on the track time of `last`.
        delay += d * (1 + std::trunc(last->trackTime / d)) - (data ? data->MixDuration(last->animation, animation) : 0);
      } else {
        delay = 0;
      }
    }
  }
  entry->delay = delay;
  return entry;
}

void AnimationState::UpdateMixingFrom(PlaybackEntry* entry, float delta) {
  PlaybackEntry* from = entry->mixingFrom;
  if (!from) return;
  // The deepest entry goes first, as a chain can only shrink from its far end.
  UpdateMixingFrom(from, delta);
  // Asking for mixTime above 0 keeps a zero-length mix until some time has passed, so a
  // PoseSkeleton call in between still applies `from` once more.
  if (entry->mixTime >= entry->mixDuration && !from->mixingFrom && entry->mixTime > 0) {
    entry->mixingFrom = nullptr;
    Queue(PlaybackNotice::kEnd, from);
    return;
  }
  from->animationLast = from->nextAnimationLast;
  from->trackLast = from->nextTrackLast;
  from->trackTime += delta * from->timeScale;
  entry->mixTime += delta * entry->timeScale;
}

void AnimationState::Advance(float delta) {
  delta *= timeScale;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    PlaybackEntry* current = tracks_[i];
    if (!current) continue;
    current->animationLast = current->nextAnimationLast;
    current->trackLast = current->nextTrackLast;
    float currentDelta = delta * current->timeScale;
    if (current->delay > 0) {
      current->delay -= currentDelta;
      if (current->delay > 0) continue;
      // Time left over after the delay still counts: a delay of 0.1 and a step of 0.25 play 0.15
      // now.
      currentDelta = -current->delay;
      current->delay = 0;
    }
    if (PlaybackEntry* next = current->next) {
      // trackLast is the time of the last pose, not trackTime, so the next entry waits until
      // PoseSkeleton has shown this one up to its delay. Any overshoot becomes the new entry's
      // starting time.
      const float nextTime = current->trackLast - next->delay;
      if (nextTime >= 0) {
        next->delay = 0;
        next->trackTime = nextTime + delta * next->timeScale;
        current->trackTime += currentDelta;
        current->next = nullptr;  // it mixes out under next from now on
        SetCurrent(static_cast<int>(i), next, true);
        // SetCurrent has just zeroed the new mixTime, and the `continue` skips UpdateMixingFrom,
        // so this step is credited to the whole chain here.
        for (PlaybackEntry* e = next; e->mixingFrom; e = e->mixingFrom) e->mixTime += currentDelta;
        continue;
      }
    } else if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
      tracks_[i] = nullptr;
      Queue(PlaybackNotice::kEnd, current);
      DisposeQueued(current);
      continue;
    }
    // Takes delta rather than currentDelta because each entry in the chain applies its own
    // timeScale.
    UpdateMixingFrom(current, delta);
    current->trackTime += currentDelta;
  }
  Drain();
}

// Turns a bone part of the way to its key value without flipping direction when the shorter way
// round changes sides. memory[i] holds the total turn and memory[i + 1] the last difference; both
// must survive from frame to frame.
void AnimationState::ApplyRotation(const Timeline& timeline, Skeleton& skeleton, float time, float alpha,
                                   bool setupPose, std::vector<float>& memory, size_t i, bool firstFrame) {
  if (firstFrame) memory[i] = 0;
  if (alpha == 1) {
    timeline.Apply(skeleton, 0, time, nullptr, 1, setupPose, false);
    return;
  }
  const BoneTimeline& rotate = *AsRotate(timeline);
  if (rotate.boneIndex < 0 || static_cast<size_t>(rotate.boneIndex) >= skeleton.bones.size() || rotate.frames.empty())
    return;
  Bone& bone = *skeleton.bones[static_cast<size_t>(rotate.boneIndex)];
  const std::vector<float>& frames = rotate.frames;
  if (time < frames[0]) {
    if (setupPose) bone.rotation = bone.data->rotation;
    return;
  }
  float r2;
  // Frames are pairs of time and rotation, so size - 2 is the last key's time and back() its
  // rotation.
  if (time >= frames[frames.size() - 2]) {
    r2 = bone.data->rotation + frames.back();
  } else {
    const size_t frame = static_cast<size_t>(rotate.Search(time));
    const float prev = frames[frame - 1];
    const float frameTime = frames[frame];
    // With keys at times 1 and 3 and time 1.5, the share is 1 - (-1.5 / -2) = 0.25, before the
    // curve bends it.
    const float percent =
        rotate.CurvePercent(static_cast<int>(frame / 2) - 1, 1 - (time - frameTime) / (frames[frame - 2] - frameTime));
    r2 = WrapDegrees(prev + WrapDegrees(frames[frame + 1] - prev) * percent + bone.data->rotation);
  }
  float r1 = setupPose ? bone.data->rotation : bone.rotation;
  float diff = r2 - r1, total;
  if (diff == 0) {
    total = memory[i];
  } else {
    diff = WrapDegrees(diff);
    float lastTotal = firstFrame ? 0 : memory[i];
    const float lastDiff = firstFrame ? diff : memory[i + 1];
    const bool current = diff > 0;
    bool dir = lastTotal >= 0;
    // A change of sign while the last difference was at most 90 is a real pass through zero, so
    // the new direction is taken. With a larger one, the shorter way has merely switched sides and
    // the old direction is kept.
    if (Sign(lastDiff) != Sign(diff) && std::fabs(lastDiff) <= 90) {
      if (std::fabs(lastTotal) > 180) lastTotal += 360 * Sign(lastTotal);
      dir = current;
    }
    // Adds the whole turns made so far. If the difference goes from 170 to 190, wrapped to -170,
    // this gives -170, and the next line's 360 makes it 190, so the bone keeps turning the same
    // way.
    total = diff + lastTotal - std::fmod(lastTotal, 360.0f);
    if (dir != current) total += 360 * Sign(lastTotal);
    memory[i] = total;
  }
  memory[i + 1] = diff;
  r1 += total * alpha;
  bone.rotation = WrapDegrees(r1);
}

// Splits the collected events around the end of a round. With duration 1, trackLast 0.9 and
// trackTime 1.1, an event at 0.95 is queued first, then Complete, then the event at 0.05 from the
// new round.
void AnimationState::QueueEvents(PlaybackEntry* entry, float animationTime) {
  const float start = entry->animationStart, end = entry->animationEnd;
  const float duration = end - start;
  const float trackLastWrapped = std::fmod(entry->trackLast, duration);
  size_t i = 0;
  const size_t n = events_.size();
  for (; i < n; ++i) {
    const SkeletonEvent* event = events_[i];
    if (event->time < trackLastWrapped) break;
    if (event->time > end) continue;
    Queue(PlaybackNotice::kEvent, entry, event);
  }
  // A loop completes when the wrapped time has fallen back; otherwise, on the pose that first
  // reaches the end.
  const bool complete = entry->loop ? trackLastWrapped > std::fmod(entry->trackTime, duration)
                                    : animationTime >= end && entry->animationLast < end;
  if (complete) Queue(PlaybackNotice::kComplete, entry);
  for (; i < n; ++i) {
    if (events_[i]->time < start) continue;
    Queue(PlaybackNotice::kEvent, entry, events_[i]);
  }
}

float AnimationState::ApplyMixingFrom(PlaybackEntry* entry, Skeleton& skeleton) {
  PlaybackEntry* from = entry->mixingFrom;
  // Deeper entries are applied first, so that newer ones blend over their result.
  if (from->mixingFrom) ApplyMixingFrom(from, skeleton);
  const float mix = entry->mixDuration == 0 ? 1.0f : std::min(entry->mixTime / entry->mixDuration, 1.0f);
  std::vector<const SkeletonEvent*>* events = mix < from->eventThreshold ? &events_ : nullptr;
  const bool attachments = mix < from->attachmentThreshold;
  const bool drawOrder = mix < from->drawOrderThreshold;
  const float last = from->animationLast, time = from->AnimationTime();
  // With alpha 1, interruptAlpha 0.25 and mix 0.5, the outgoing entry weighs 0.125.
  const float alpha = from->alpha * entry->interruptAlpha * (1 - mix);
  const auto& timelines = from->animation->timelines;
  const bool firstFrame = from->rotationMemory.empty();
  if (firstFrame) from->rotationMemory.assign(timelines.size() * 2, 0.0f);
  from->firstUse.resize(timelines.size(), 0);
  for (size_t k = 0; k < timelines.size(); ++k) {
    const Timeline& t = *timelines[k];
    const bool setupPose = from->firstUse[k] != 0;
    if (AsRotate(t)) {
      ApplyRotation(t, skeleton, time, alpha, setupPose, from->rotationMemory, k * 2, firstFrame);
      continue;
    }
    // A first-use timeline is applied even past its threshold, since nothing before it has set
    // that target.
    if (!setupPose) {
      if (!attachments && IsKind(t, TimelineKind::kAttachment)) continue;
      if (!drawOrder && IsKind(t, TimelineKind::kDrawOrder)) continue;
    }
    t.Apply(skeleton, last, time, events, alpha, setupPose, true);
  }
  if (entry->mixDuration > 0) QueueEvents(from, time);
  // The list is shared by all entries, so it must be empty before the next one collects into it.
  events_.clear();
  from->nextAnimationLast = time;
  from->nextTrackLast = from->trackTime;
  return mix;
}

// Visits entries in the order they are applied and marks the timelines that reach a target first;
// those blend from the setup pose, later ones from what is already there. When A fades into B and
// both turn one bone, A gets 1 and B gets 0. The deepest entry of the lowest occupied track takes
// 1 throughout.
void AnimationState::FlagFirstUse(PlaybackEntry* entry, bool deepestTakesAll) {
  if (entry->mixingFrom) {
    FlagFirstUse(entry->mixingFrom, deepestTakesAll);
    deepestTakesAll = false;
  }
  const auto& timelines = entry->animation->timelines;
  entry->firstUse.assign(timelines.size(), 0);
  for (size_t k = 0; k < timelines.size(); ++k) {
    const int key = timelines[k]->TargetKey();
    const bool known = std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    if (!known) keys_.push_back(key);
    entry->firstUse[k] = (deepestTakesAll || !known) ? 1 : 0;
  }
}

void AnimationState::RebuildFirstUse() {
  keys_.clear();
  bool first = true;
  for (PlaybackEntry* entry : tracks_) {
    if (!entry) continue;
    FlagFirstUse(entry, first);
    first = false;
  }
}

void AnimationState::PoseSkeleton(Skeleton& skeleton) {
  if (animationsChanged_) {
    RebuildFirstUse();
    animationsChanged_ = false;
  }
  for (PlaybackEntry* current : tracks_) {
    if (!current || current->delay > 0) continue;
    float mix = current->alpha;
    if (current->mixingFrom)
      mix *= ApplyMixingFrom(current, skeleton);
    else if (current->trackTime >= current->trackEnd)
      mix = 0;
    const float last = current->animationLast, time = current->AnimationTime();
    const auto& timelines = current->animation->timelines;
    current->firstUse.resize(timelines.size(), 0);
    if (mix == 1) {
      // At full weight nothing below shows through, so every timeline starts from the setup pose
      // and rotations need no turn memory.
      for (const auto& t : timelines) t->Apply(skeleton, last, time, &events_, 1, true, false);
    } else {
      const bool firstFrame = current->rotationMemory.empty();
      if (firstFrame) current->rotationMemory.assign(timelines.size() * 2, 0.0f);
      for (size_t k = 0; k < timelines.size(); ++k) {
        const Timeline& t = *timelines[k];
        const bool setupPose = current->firstUse[k] != 0;
        if (AsRotate(t))
          ApplyRotation(t, skeleton, time, mix, setupPose, current->rotationMemory, k * 2, firstFrame);
        else
          t.Apply(skeleton, last, time, &events_, mix, setupPose, false);
      }
    }
    QueueEvents(current, time);
    events_.clear();
    // These mark the entry as shown: StartAnimation will now mix from it, and the next Advance
    // takes them as the start of the new event interval.
    current->nextAnimationLast = time;
    current->nextTrackLast = current->trackTime;
  }
  // Listeners run after all tracks are posed, so a change they make cannot disturb the loop above.
  Drain();
}

}  // namespace skel
