/*
 * Method bodies of the test movie sources, and the file-level state that ties a scope to the
 * sources made under it. A MovieSourceScope stores its clip, log and kind in the g_ variables and
 * then installs MakeSource, which reads them at each call. There is one set of these variables, so
 * one scope at a time can be in force. A recording source computes its pictures and sound from two
 * separate positions, nextFrame_ and audioFrames_, which reads advance and seek moves.
 */
#include "tests/support/fake_movie_source.h"

#include <algorithm>
#include <cstring>

namespace zorbe_test {
namespace {

// Copied into each recording source when it is made, so a later change does not reach sources that
// already exist.
FakeMovieClip g_clip;
std::shared_ptr<MovieSourceLog> g_log;
enum class SourceKind { Recording, Null, LoggedSystem };
SourceKind g_kind = SourceKind::Recording;

// The factory takes no arguments, so all it needs comes from the variables above. Recording leaves
// the switch by break so that every path ends in a return.
std::unique_ptr<platform::MovieSource> MakeSource() {
  switch (g_kind) {
    case SourceKind::Null: return std::make_unique<NullMovieSource>();
    case SourceKind::LoggedSystem: return std::make_unique<LoggedSystemMovieSource>(g_log);
    case SourceKind::Recording: break;
  }
  return std::make_unique<RecordingMovieSource>(g_clip, g_log);
}

}  // namespace

void MovieSourceLog::Add(std::string s) {
  std::lock_guard<std::mutex> lk(lock);
  calls.push_back(std::move(s));
}
// Returns a copy made under the lock, so a test can walk it while sources on other threads go on
// logging.
std::vector<std::string> MovieSourceLog::Calls() {
  std::lock_guard<std::mutex> lk(lock);
  return calls;
}
void MovieSourceLog::AddAudioFrames(int64_t n) {
  std::lock_guard<std::mutex> lk(lock);
  audioFrames += n;
}
int64_t MovieSourceLog::AudioFrames() {
  std::lock_guard<std::mutex> lk(lock);
  return audioFrames;
}
// rfind with position 0 can match at the start alone, so "seek" does not count "sound seek 500".
int MovieSourceLog::Count(const std::string& prefix) {
  std::lock_guard<std::mutex> lk(lock);
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// No file is looked at: whatever path is given opens the clip, and only a null path is refused,
// after being logged as "open " with nothing behind it.
bool RecordingMovieSource::open(const platform::MovieOpenParams& params) {
  if (log_) log_->Add(std::string("open ") + (params.path ? params.path : ""));
  return params.path != nullptr;
}

platform::MovieStreamInfo RecordingMovieSource::streams() const {
  platform::MovieStreamInfo i;
  i.hasVideo = true;
  i.width = clip_.width;
  i.height = clip_.height;
  i.frameRate = clip_.frameRate;
  i.frameCount = clip_.frames;
  i.durationUs = durationUs();
  i.hasAudio = clip_.audioRate > 0;
  i.audioRate = clip_.audioRate;
  i.audioChannels = clip_.audioChannels;
  return i;
}

// Needs a frame rate above 0. 20 frames at 10 a second give 2000000.
int64_t RecordingMovieSource::durationUs() const {
  return static_cast<int64_t>(static_cast<double>(clip_.frames) * 1e6 / clip_.frameRate);
}

platform::MovieReadResult RecordingMovieSource::readVideoFrame(const platform::MovieVideoRead& r, int64_t* ptsUs) {
  if (log_) log_->Add("video");
  if (nextFrame_ >= clip_.frames) return platform::MovieReadResult::End;
  const uint32_t c = FakeMovieColour(nextFrame_);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      // Rows are r.pitch bytes apart, which may be more than width * 4. The bytes go down as blue,
      // green, red, alpha.
      uint8_t* d = r.dest + static_cast<ptrdiff_t>(y) * r.pitch + x * 4;
      d[0] = c & 255;
      d[1] = c >> 8 & 255;
      d[2] = c >> 16 & 255;
      d[3] = 255;
    }
  // The time is where the frame starts, so it is taken before nextFrame_ moves on: frame 3 at 10 a
  // second gives 300000.
  if (ptsUs) *ptsUs = static_cast<int64_t>(static_cast<double>(nextFrame_) * 1e6 / clip_.frameRate);
  ++nextFrame_;
  return platform::MovieReadResult::Frame;
}

int RecordingMovieSource::readAudioSamples(const platform::MovieAudioRead& r) {
  if (log_) log_->Add("audio");
  // The sound lasts as long as the picture: 8000 a second over 2000000 us is 16000 frames. A clip
  // with rate 0 has a total of 0, so each read answers 0.
  const int64_t total = static_cast<int64_t>(static_cast<double>(clip_.audioRate) * durationUs() / 1e6);
  // Goes negative after a seek beyond the end, which the next line also answers with 0.
  const int n = static_cast<int>(std::min<int64_t>(r.maxFrames, total - audioFrames_));
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < clip_.audioChannels; ++c)
      r.dest[static_cast<ptrdiff_t>(i) * clip_.audioChannels + c] = FakeMovieSample(audioFrames_ + i, c);
  audioFrames_ += n;
  return n;
}

bool RecordingMovieSource::seek(const platform::MovieSeekParams& p) {
  if (log_) log_->Add((p.soundOnly ? "sound seek " : "seek ") + std::to_string(p.positionUs));
  if (!p.soundOnly) {
    // Rounds down to the frame on show at that time: 250000 us at 10 a second is 2.5, frame 2. The
    // small addend keeps a product just under a whole number from falling to the frame before.
    nextFrame_ = static_cast<int64_t>(static_cast<double>(p.positionUs) * clip_.frameRate / 1e6 + 1e-9);
    // clip_.frames itself is allowed: it is one past the last frame, and the next read there
    // reports End.
    nextFrame_ = std::clamp<int64_t>(nextFrame_, 0, clip_.frames);
  }
  // The sound sample at the position itself.
  audioFrames_ = std::max<int64_t>(0, p.positionUs) * clip_.audioRate / 1000000;
  return true;
}

LoggedSystemMovieSource::LoggedSystemMovieSource(std::shared_ptr<MovieSourceLog> log)
    : source_(platform::createSystemMovieSource()), log_(std::move(log)) {}

bool LoggedSystemMovieSource::open(const platform::MovieOpenParams& params) {
  log_->Add(std::string("open ") + (params.path ? params.path : ""));
  // source_ may be null, which counts as a failed open. The other methods use source_ unchecked,
  // so call them only after an open that returned true.
  return source_ && source_->open(params);
}

platform::MovieReadResult LoggedSystemMovieSource::readVideoFrame(const platform::MovieVideoRead& request,
                                                                  int64_t* ptsUs) {
  log_->Add("video");
  return source_->readVideoFrame(request, ptsUs);
}

int LoggedSystemMovieSource::readAudioSamples(const platform::MovieAudioRead& request) {
  log_->Add("audio");
  const int n = source_->readAudioSamples(request);
  // Zero and negative results go back to the caller as they are but add nothing to the total.
  if (n > 0) log_->AddAudioFrames(n);
  return n;
}

bool LoggedSystemMovieSource::seek(const platform::MovieSeekParams& p) {
  log_->Add((p.soundOnly ? "sound seek " : "seek ") + std::to_string(p.positionUs));
  return source_->seek(p);
}

// The variables are set before the factory is installed, so MakeSource cannot run with those of an
// earlier scope.
MovieSourceScope::MovieSourceScope(const FakeMovieClip& clip) {
  g_clip = clip;
  g_log = log_;
  g_kind = SourceKind::Recording;
  platform::setMovieSourceFactory(&MakeSource);
}

MovieSourceScope::MovieSourceScope(LoggedSystem) {
  g_log = log_;
  g_kind = SourceKind::LoggedSystem;
  platform::setMovieSourceFactory(&MakeSource);
}

MovieSourceScope::MovieSourceScope() {
  g_log = log_;
  g_kind = SourceKind::Null;
  platform::setMovieSourceFactory(&MakeSource);
}

MovieSourceScope::~MovieSourceScope() {
  // Withdrawn before g_log is cleared, since a LoggedSystemMovieSource made with a null log would
  // fail on its first logged call.
  platform::setMovieSourceFactory(nullptr);
  g_log = nullptr;
  g_kind = SourceKind::Recording;
}

}  // namespace zorbe_test
