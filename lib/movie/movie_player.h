// The stream player: movies that are not Ogg Theora are read and decoded by
// a platform movie source (platform/movie_source.h) on the player's own
// streaming thread, paced by the library clock, and end in the library's
// renderer, which keeps the newest frame for the main thread. The sound
// track plays as a stream sound decoded as it plays (movie_sound_stream.h).
//
// The renderer's buffers are guarded by its lock: the streaming thread fills
// a buffer of its own and swaps it with the ready one under the lock; the
// main thread swaps the ready one with the one it shows, so a frame is never
// written while the graph reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "lib/movie/movie.h"
#include "platform/movie_source.h"

namespace DaDor {

class D_CMovieRender {
 public:
  // Frame layout codes; the sources hand over 32-bit RGB.
  enum Layout : int32_t { kRgb24 = 0, kRgb32 = 1 };

  // A new frame size: the buffers are made anew (any thread, before samples).
  bool SetMediaType(int width, int height);
  // A sample from the streaming thread: `length` must cover pitch x height
  // bytes, else the sample is refused (-1).
  int DoRenderSample(const uint8_t* sample, size_t length);
  // A full-range YUV sample in one of the converters' layouts
  // (lib/image/yuv.h), turned into the 32-bit frame: -1 when `length` is
  // short of the layout's size.
  enum class YuvLayout { Nv12, Yv12, Yuy2, Uyvy, Yvyu };
  int DoRenderYuvSample(const uint8_t* sample, size_t length, YuvLayout layout);
  // Main thread: when a new frame is ready, it becomes the shown one (true).
  bool TakeFrame();
  // The shown frame (main thread): stays put until the next TakeFrame.
  uint8_t* ShownData() { return shown_.empty() ? nullptr : shown_.data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }
  int32_t Layout() const { return kRgb32; }
  uint64_t FramesRendered();
  // Of those, the frames converted from YUV by the library.
  uint64_t YuvFramesRendered();

 private:
  std::mutex lock_;
  std::vector<uint8_t> back_, ready_, shown_;
  bool newFrame_ = false;
  uint64_t rendered_ = 0;
  uint64_t yuvRendered_ = 0;
  int width_ = 0, height_ = 0, pitch_ = 0;
};

// Player operations on the movie record.
int DirectShowMovie_Open(MovieRecord* movie, const char16_t* fileName, int* width, int* height, int mode, int async);
int DirectShowMovie_Run(MovieRecord* movie);
int DirectShowMovie_Pause(MovieRecord* movie);
int DirectShowMovie_SeekFrame(MovieRecord* movie, int frame);
int DirectShowMovie_GetFrame(MovieRecord* movie);
int DirectShowMovie_GetState(MovieRecord* movie);
int DirectShowMovie_SetVolume(MovieRecord* movie, int volume);
int DirectShowMovie_SetRate(MovieRecord* movie, double factor);
int DirectShowMovie_UpdateFrame(MovieRecord* movie);
int DirectShowMovie_Close(MovieRecord* movie);
// The renderer of a stream-player movie (tests and the bench).
D_CMovieRender* DirectShowMovie_GetRenderer(MovieRecord* movie);
// The sound handle of a stream-player movie's sound track (-1: none).
int DirectShowMovie_GetSound(MovieRecord* movie);

}  // namespace DaDor
