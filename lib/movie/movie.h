// Movie handles (handle type 6, "Movie"): one open movie each, either an
// Ogg Theora file decoded by the library's own decoder with its Vorbis sound
// track played as a stream sound, or any other file the system's codecs play
// through the library's stream player ending in its own renderer. Movies are
// never drawn by themselves: a graph shows the movie's current frame (see
// movie_graph.h), and every draw of such a graph first calls
// Movie_UpdateFrame, which advances the movie by the clock and hands the
// newest frame to the graph through the frame callback.
//
// Every function runs on the main thread.
#pragma once
#include <cstdint>

#include "lib/base/file.h"
#include "lib/base/handle.h"
#include "lib/image/base_image.h"

namespace DaDor {

struct TheoraDecoder;
struct MoviePlayer;
struct MovieRecord;

constexpr int kMovieMaxCount = 100;
constexpr int kMovieFileNameUnits = 1536;
constexpr int kMovieStockSize = 20;
// The largest movie frame opened: no side above 8192 dots and no more dots
// than a full 8K frame (8192 x 4320). A stream that claims more is refused
// before anything is allocated for its frames, with a line in the log.
constexpr int kMovieMaxFrameSide = 8192;
constexpr int64_t kMovieMaxFrameDots = int64_t{8192} * 4320;
// True when a frame of width x height may be opened; otherwise false, with
// "Movie frame too large : <name> (W x H)" in the log.
bool Movie_FrameSizeAllowed(int64_t width, int64_t height, const char16_t* name);

// The library-wide open settings, copied into every movie at open.
struct MovieOpenSettings {
  int32_t rightHalfAlpha;  // frames carry their alpha in their right half
  int32_t rgb32Alpha;      // 32-bit RGB frames keep their alpha byte
  int32_t theoraOption;    // handed to the decoder, which does not use it
};
static_assert(sizeof(MovieOpenSettings) == 3 * 4);

using MovieFrameCallback = void (*)(MovieRecord* movie, intptr_t parameter);

struct MovieRecord {
  HandleEntryHeader header;
  int32_t playType;  // 1 background, bit 2 loop (3)
  int32_t theora;
  TheoraDecoder* decoder;
  uint64_t clockBase;    // µs, when the play position was last advanced
  int64_t playPosition;  // µs since the first frame
  int32_t durationMs;
  const StreamDataFuncs* streamFuncs;  // the source stream (Theora movies)
  intptr_t stream;
  int32_t streamIsMemory;
  double frameRate;
  int32_t frameCount;  // Theora movies
  int32_t soundLonger;
  int32_t soundHandle;  // -1 none
  int32_t soundFrequency;
  int32_t soundLengthMs;
  double speed;
  int64_t lastFrameChangeMs;
  int64_t stopPosition;  // 100 ns units (stream player)
  int32_t width, height;
  MovieOpenSettings settings;
  int32_t playing;  // 1 playing or resumable
  int32_t paused;   // 1 paused or stopped
  int32_t callbackCalled;
  int32_t firstFrameShown;  // a frame has been written into the graph
  // The stream player's frame, described for the graph.
  BASEIMAGE frameImage;
  int32_t frameUpdated;  // a new frame was taken since the graph last wrote one
  BASEIMAGE* currentImage;
  int32_t yGraph, uvGraph;  // plane graphs (-1 none)
  // The stream player's new frame is in the plane graphs (not in the frame
  // image), video range (Y 16..235) or full range.
  int32_t framePlanes;
  int32_t planesVideoRange;
  MovieFrameCallback callback;
  intptr_t callbackParameter;
  MoviePlayer* player;  // stream player movies
  int64_t frameTime;    // 100 ns units
  int32_t tempFile;
  char16_t fileName[kMovieFileNameUnits];
};

int Movie_Initialize();
int Movie_Terminate();

// `fileName` (UTF-16) or, when null, a memory image that stays the
// caller's and must outlive the movie. The handle or -1.
int Movie_Open(const MovieOpenSettings* settings, const char16_t* fileName, const void* image, size_t imageSize,
               int* width, int* height, int mode, int async);
int Movie_GetOpenSettings(MovieOpenSettings* settings);
int Movie_SetRightHalfAlpha(int flag);  // 1
MovieRecord* Movie_GetRecord(int handle);
int Movie_GetState(int handle);
int Movie_GetTheoraFrameCount(int handle);
int Movie_SetFrameCallback(int handle, MovieFrameCallback function, intptr_t parameter);
int Movie_SetVolume(int volume, int handle);  // 0..10,000
int Movie_SetSpeed(int handle, double factor);
int Movie_UpdateFrame(int handle, int ignored);
int Movie_PauseAll();
int Movie_ResumeAll();
int Movie_MarkSurfaceLost(int handle);

// The record operations the movie graphs drive.
int Movie_Play(MovieRecord* movie, int playType, int resumeOnly);
int Movie_Pause(MovieRecord* movie, int keepPlaying);
int Movie_SeekFrame(MovieRecord* movie, int frame);
int Movie_GetFrame(MovieRecord* movie);

// The movie module: starts after the graphics (it opens movies as graphs and
// brings movie graphs up to date before they are drawn), pauses every movie
// when the window goes inactive and resumes them when it comes back, and
// ends with the library. 0, -1 when the library runs.
int Movie_RegisterModule();
int Movie_UnregisterModule();

}  // namespace DaDor
