// Movie sources for tests: a recording fake that plays a made-up clip (every
// frame one flat colour that names its number), a null source that opens
// nothing, and the system's sources with every call logged.
// MovieSourceScope installs a factory for its lifetime.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/movie_source.h"

namespace zorbe_test {

// Frame n of a recording source is filled with FakeMovieColour(n) (0xRRGGBB).
inline uint32_t FakeMovieColour(int64_t frame) { return 0x102030u + static_cast<uint32_t>(frame % 200) * 0x010100u; }

// Sample `frame` of channel `channel` of a recording source's sound.
inline int16_t FakeMovieSample(int64_t frame, int channel) {
  return static_cast<int16_t>((frame + channel * 4096) % 16384);
}

struct FakeMovieClip {
  int width = 8, height = 4;
  double frameRate = 10;
  int64_t frames = 20;
  int audioRate = 8000;  // 0: no sound
  int audioChannels = 1;
};

// What every recording source made so far was asked (shared, thread-safe).
// The sources share it with the scope: a movie that is deleted only after
// the scope has gone (when the library ends) still logs into live memory.
struct MovieSourceLog {
  std::mutex lock;
  // "open <path>", "seek <us>", "sound seek <us>", "video", "audio"
  std::vector<std::string> calls;
  int64_t audioFrames = 0;  // sound frames the system's sources handed out
  void Add(std::string s);
  void AddAudioFrames(int64_t n);
  int64_t AudioFrames();
  std::vector<std::string> Calls();
  int Count(const std::string& prefix);
};

class RecordingMovieSource final : public platform::MovieSource {
 public:
  RecordingMovieSource(const FakeMovieClip& clip, std::shared_ptr<MovieSourceLog> log)
      : clip_(clip), log_(std::move(log)) {}
  bool open(const platform::MovieOpenParams& params) override;
  platform::MovieStreamInfo streams() const override;
  int64_t durationUs() const override;
  platform::MovieReadResult readVideoFrame(const platform::MovieVideoRead& request, int64_t* ptsUs) override;
  int readAudioSamples(const platform::MovieAudioRead& request) override;
  bool seek(const platform::MovieSeekParams& params) override;

 private:
  FakeMovieClip clip_;
  std::shared_ptr<MovieSourceLog> log_;
  int64_t nextFrame_ = 0;
  int64_t audioFrames_ = 0;
};

class NullMovieSource final : public platform::MovieSource {
 public:
  bool open(const platform::MovieOpenParams&) override { return false; }
  platform::MovieStreamInfo streams() const override { return {}; }
  int64_t durationUs() const override { return 0; }
  platform::MovieReadResult readVideoFrame(const platform::MovieVideoRead&, int64_t*) override {
    return platform::MovieReadResult::Error;
  }
  int readAudioSamples(const platform::MovieAudioRead&) override { return -1; }
  bool seek(const platform::MovieSeekParams&) override { return false; }
};

// The system's source (FFmpeg) with every call logged.
class LoggedSystemMovieSource final : public platform::MovieSource {
 public:
  explicit LoggedSystemMovieSource(std::shared_ptr<MovieSourceLog> log);
  bool open(const platform::MovieOpenParams& params) override;
  platform::MovieStreamInfo streams() const override { return source_->streams(); }
  int64_t durationUs() const override { return source_->durationUs(); }
  platform::MovieReadResult readVideoFrame(const platform::MovieVideoRead& request, int64_t* ptsUs) override;
  int readAudioSamples(const platform::MovieAudioRead& request) override;
  bool seek(const platform::MovieSeekParams& params) override;

 private:
  std::unique_ptr<platform::MovieSource> source_;
  std::shared_ptr<MovieSourceLog> log_;
};

// Installs recording sources of `clip` (or null sources, or the system's
// sources logged) while alive.
class MovieSourceScope {
 public:
  struct LoggedSystem {};
  explicit MovieSourceScope(const FakeMovieClip& clip);
  explicit MovieSourceScope(LoggedSystem);
  MovieSourceScope();  // null sources
  ~MovieSourceScope();
  MovieSourceLog& Log() { return *log_; }

 private:
  std::shared_ptr<MovieSourceLog> log_ = std::make_shared<MovieSourceLog>();
};

}  // namespace zorbe_test
