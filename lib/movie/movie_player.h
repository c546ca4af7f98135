// The stream player: movies that are not Ogg Theora are read and decoded by
// a platform movie source (platform/movie_source.h) on the player's own
// streaming thread, paced by the library clock, and end in the library's
// renderer, which keeps the newest frame for the main thread. The sound
// track plays as a stream sound decoded as it plays (movie_sound_stream.h).
//
// The renderer's buffers are guarded by its lock: the streaming thread fills
// a buffer of its own and swaps it with the ready one under the lock; the
// main thread swaps the ready one with the one it shows, so a frame is never
// written while the graph reads it. YUV frames are handed to the device as
// Y and UV planes where it converts them (the frame's plane graphs, see
// movie_graph.h); elsewhere the renderer converts them to 32-bit dots.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "lib/movie/movie.h"
#include "lib/movie/movie_planes.h"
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
  // A YUV sample in one of the converters' layouts (lib/image/yuv.h), full
  // range, or video range (Y 16..235; 4:2:0 layouts only, converted as the
  // Theora decoder converts): -1 when `length` is short of the layout's size
  // or a video-range sample is not 4:2:0. While plane output is on, the
  // sample is split into its Y and interleaved UV planes for the device and
  // only the first one is also converted to 32-bit dots; otherwise every
  // sample is converted.
  enum class YuvLayout { Nv12, Yv12, Yuy2, Uyvy, Yvyu };
  int DoRenderYuvSample(const uint8_t* sample, size_t length, YuvLayout layout, bool videoRange = false);
  // Plane output (main thread sets it, the streaming thread reads it).
  void SetPlaneOutput(bool on) { planeOutput_.store(on); }
  bool PlaneOutput() const { return planeOutput_.load(); }
  // Main thread: when a new frame is ready, it becomes the shown one (true).
  bool TakeFrame();
  // Main thread: a frame has been taken since the media type was set.
  bool HasShownFrame() const { return shownAny_; }
  // The shown frame's 32-bit dots (main thread): null when it came as planes
  // alone; stays put until the next TakeFrame.
  uint8_t* ShownData() { return shown_.hasRgb ? shown_.rgb.data() : nullptr; }
  // The shown frame's planes (main thread): false when it came as dots alone.
  bool ShownPlanes(MoviePlanes* planes, bool* videoRange) const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }
  int32_t Layout() const { return kRgb32; }
  uint64_t FramesRendered();
  // Of those, the frames converted from YUV by the library.
  uint64_t YuvFramesRendered();
  // Of those, the frames handed over as planes.
  uint64_t PlaneFramesRendered();

 private:
  struct Frame {
    std::vector<uint8_t> rgb;     // pitch x height
    std::vector<uint8_t> planes;  // the Y plane, then the UV plane
    bool hasRgb = false, hasPlanes = false, videoRange = false;
    int uvWidth = 0, uvHeight = 0;
  };
  // The back frame (the streaming thread's) becomes the ready one.
  void Publish(bool yuv, bool planes);

  std::mutex lock_;
  Frame back_, ready_, shown_;
  bool newFrame_ = false;
  bool shownAny_ = false;
  bool rgbShown_ = false;  // a frame of this media type came as 32-bit dots (streaming thread)
  std::atomic<bool> planeOutput_{false};
  uint64_t rendered_ = 0;
  uint64_t yuvRendered_ = 0;
  uint64_t planeRendered_ = 0;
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
// Whether the renderer hands YUV frames over as planes (the movie graph
// sets it where the device converts them): 0, -1 without a player.
int DirectShowMovie_SetPlaneOutput(MovieRecord* movie, int on);

}  // namespace DaDor
