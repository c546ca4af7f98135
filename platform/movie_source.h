// Movie sources: a movie file opened, demultiplexed and decoded by the
// system's codecs, handed to the library as video frames in a format the
// library names and as interleaved 16-bit sound samples. The library's own
// player and renderer (lib/movie) pace and show them.
//
// One object per open movie. Every call comes from one thread at a time (the
// player's streaming thread once it runs, the opening thread before), so an
// implementation needs no lock of its own.
#pragma once
#include <cstdint>
#include <memory>

namespace platform {

// --- Opening and what the file holds ---
struct MovieOpenParams {
  const char* path = nullptr;  // UTF-8 file name
  // The most dots a picture of the file may have (0: no bound): the
  // decoders refuse a larger picture rather than make room for it, also
  // while the file is looked into at open.
  int64_t maxFrameDots = 0;
};

struct MovieStreamInfo {
  bool hasVideo = false;
  int width = 0, height = 0;
  double frameRate = 0;    // frames per second; 0 when the file does not say
  int64_t frameCount = 0;  // 0 when unknown
  int64_t durationUs = 0;  // of the longer stream; 0 when unknown
  bool hasAudio = false;
  int audioRate = 0;      // of the samples readAudioSamples hands out
  int audioChannels = 0;  // of those samples: 1 to 8
  // With three or more channels, the speaker of each in the order of the
  // channels, one bit each as a WAVE channel mask has them (front left 0x1,
  // front right 0x2, centre 0x4, low frequency 0x8, back pair 0x30, ..., side
  // pair 0x600). A sound of more channels or speakers of no such bit is
  // handed out as stereo.
  uint32_t audioSpeakers = 0;
};

class MovieContainer {
 public:
  virtual ~MovieContainer() = default;
  // False when the file cannot be opened, holds no video stream or no
  // decoder takes it; nothing else may be called then.
  virtual bool open(const MovieOpenParams& params) = 0;
  virtual MovieStreamInfo streams() const = 0;
  virtual int64_t durationUs() const = 0;
};

// --- Video ---
enum class MovieFrameFormat {
  Bgrx8,  // 4 bytes a dot: blue, green, red, 255
  // Full-range YUV frames as decoded, rows exactly as long as their samples
  // (the layouts of lib/image/yuv.h):
  Nv12,  // Y plane, then U,V pairs (w/2 a row, h/2 rows)
  Yv12,  // Y plane, V plane, U plane (w/2 x h/2 each)
  Yuy2,  // Y0 U Y1 V
  Uyvy,  // U Y0 V Y1
  Yvyu,  // Y0 V Y1 U
};

struct MovieVideoRead {
  MovieFrameFormat format = MovieFrameFormat::Bgrx8;
  uint8_t* dest = nullptr;  // width x height dots of `format`
  int pitch = 0;            // bytes from one row to the next (at least width x 4)
  int width = 0, height = 0;
  // When set, a full-range BT.601 frame of exactly width x height in one of
  // the YUV layouts above is copied as it is (at most width x height x 2
  // bytes, from dest on) and its layout stored here; any other frame is
  // converted to `format` and that is stored.
  MovieFrameFormat* yuvLayout = nullptr;
  // When set too, a video-range (Y 16..235) BT.601 4:2:0 frame of that size
  // is copied as it is as well (Nv12 or Yv12), and whether the copied frame
  // is video range is stored here; unset, such frames are converted.
  bool* videoRange = nullptr;
};

enum class MovieReadResult { Frame, End, Error };

class MovieVideoReader {
 public:
  virtual ~MovieVideoReader() = default;
  // The next frame, converted and scaled to the request; `ptsUs` gets its
  // presentation time from the start of the movie.
  virtual MovieReadResult readVideoFrame(const MovieVideoRead& request, int64_t* ptsUs) = 0;
};

// --- Sound ---
struct MovieAudioRead {
  int16_t* dest = nullptr;  // room for maxFrames x channels samples
  int maxFrames = 0;
};

class MovieAudioReader {
 public:
  virtual ~MovieAudioReader() = default;
  // Sample frames written (0 at the end of the sound, -1 on an error).
  virtual int readAudioSamples(const MovieAudioRead& request) = 0;
};

// --- Position ---
struct MovieSeekParams {
  int64_t positionUs = 0;  // the next frames read start at or just before it
  // Only the sound moves (a source that hands out nothing but its sound);
  // the next sample read is then the one at positionUs, within a sample.
  bool soundOnly = false;
};

class MovieSeeker {
 public:
  virtual ~MovieSeeker() = default;
  virtual bool seek(const MovieSeekParams& params) = 0;
};

class MovieSource : public MovieContainer, public MovieVideoReader, public MovieAudioReader, public MovieSeeker {};

using MovieSourceFactory = std::unique_ptr<MovieSource> (*)();
// A new source from the factory in use: the system's codecs unless a test
// installed another (nullptr restores them). nullptr when there is none
// (the system's codecs could not be loaded).
std::unique_ptr<MovieSource> createMovieSource();
void setMovieSourceFactory(MovieSourceFactory factory);
// The system's codecs, loaded by the first call; nullptr when they cannot be.
std::unique_ptr<MovieSource> createSystemMovieSource();

}  // namespace platform
