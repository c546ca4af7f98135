/*
 * Keeps one motion's data and turns a running sprite frame into a position inside its timeline.
 * Loading takes ownership of the data, works out the frame step, builds the draw orders and
 * rewinds to frame 0. With auto-restart the data then rests in source_ until Start fills play_;
 * without it play_ holds the data from the load on. Set useDrawOrderCache before loading and
 * loopStart after it, since loading reads the first and zeroes the second.
 */
#include "media_objects/sprite_motion.h"

#include <algorithm>

#include "engine/default_settings.h"
#include "media_objects/ssad.h"
#include "media_objects/ssad_bake.h"

namespace {

// Draw-order entries a cache may hold (part count x frames). A larger cache
// is refused as a failed allocation is: "Motion Error.." is shown and the
// motion, left without its draw order, draws nothing.
constexpr int64_t kMaxCachedOrderValues = 1 << 20;

}  // namespace

CSpriteMotion::CSpriteMotion() = default;
CSpriteMotion::~CSpriteMotion() = default;

bool CSpriteMotion::Load(uint8_t bakeOption, bool autoRestart, const std::string& path) {
  int status = 0;
  return LoadData(bakeOption, autoRestart, SsadLoad(path, &status));
}

// Start must come before BuildFrameCache, so that without auto-restart the draw orders are built
// from the data that will be played.
bool CSpriteMotion::LoadData(uint8_t bakeOption, bool autoRestart, std::unique_ptr<SsadMotion> data) {
  if (!data) return false;
  bakeOption_ = bakeOption;
  autoRestart_ = autoRestart;
  Free();
  const int lastFrame = data->lastFrame;
  frameRate_ = data->frameRate == 0 ? 60 : data->frameRate;
  valueScale_ = data->valueScale == 0 ? 1 : data->valueScale;
  play_ = std::move(data);
  if (!autoRestart_) Start();
  start_ = 0;
  // Rates above 60 would give a step of 0 (and a division by it).
  frameStep_ = std::max(1, 60 / frameRate_);
  // The end counts in sprite frames: at rate 30 the step is 2, so last frame 20 gives 40.
  end_ = lastFrame * frameStep_;
  loopStart = 0;
  loadedEnd_ = end_;
  current_ = 0;
  BuildFrameCache();
  if (autoRestart_) {
    source_ = std::move(play_);
    play_.reset();
  }
  SetFrame(0);
  return true;
}

void CSpriteMotion::Start() {
  if (bakeOption_ == 0) return;
  if (!autoRestart_) {
    if (!play_ || baked_) return;
    if (auto b = SsadBakeAll(*play_, bakeOption_)) {
      play_ = std::move(b);
      baked_ = true;
    }
    return;
  }
  // While baked_ is set a second Start does nothing; Stop clears it.
  if (source_ && !baked_) {
    play_ = SsadBakeAll(*source_, bakeOption_);
    // Too large to bake: drawn frame by frame from the kept data.
    if (!play_) play_ = std::make_unique<SsadMotion>(*source_);
    baked_ = true;
  }
}

void CSpriteMotion::Stop() {
  play_.reset();
  baked_ = false;
}

void CSpriteMotion::SetFrame(int f) {
  current_ = f;
  if (loop != 0 && f > end_) {
    if (loopStart != start_) {
      // With end_ 40 and loopStart 10, frame 45 becomes 10 + 5 % 30 = 15.
      int64_t d = static_cast<int64_t>(end_) - loopStart;
      if (d <= 0) d = 1;
      current_ = static_cast<int>(loopStart + (static_cast<int64_t>(f) - end_) % d);
    } else {
      current_ = end_ == 0 ? 0 : f % end_;
    }
  }
  current_ = std::clamp(current_, start_, std::max(start_, end_));
}

void CSpriteMotion::BuildFrameCache() {
  cache_.clear();
  cacheRefused_ = false;
  if (!useDrawOrderCache || !play_) return;
  const int64_t frames = static_cast<int64_t>(play_->lastFrame) + 1;
  // With 999 parts, 1049 frames fit (1,047,951 values) and 1050 do not.
  if (frames * std::max<int64_t>(1, play_->partCount) > kMaxCachedOrderValues) {
    ShowFatalError("Motion Error..");
    cacheRefused_ = true;
    return;
  }
  cache_.reserve(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) cache_.push_back(SsadBuildDrawOrder(*play_, f));
}

std::vector<int32_t> CSpriteMotion::DrawOrder(int f) const {
  if (cacheRefused_) return {};
  // The cache is indexed by motion frame and outlives Stop.
  if (f >= 0 && static_cast<size_t>(f) < cache_.size()) return cache_[static_cast<size_t>(f)];
  const SsadMotion* data = play_ ? play_.get() : source_.get();
  return data ? SsadBuildDrawOrder(*data, f) : std::vector<int32_t>{};
}

void CSpriteMotion::Free() {
  play_.reset();
  source_.reset();
  cache_.clear();
  cacheRefused_ = false;
  baked_ = false;
}
