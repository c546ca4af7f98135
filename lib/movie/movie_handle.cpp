/*
 * Opens movies, plays them by the clock and closes them, each through one of two engines: the
 * Theora decoder with a separate sound handle, or the stream player, told apart by the record's
 * theora flag. Movie_Open tries Theora first. Movie_Initialize must come before it and hooks
 * Movie_UpdateFrame into the draw state; each update of a running Theora movie turns elapsed time
 * into a frame number, advances the decoder and then runs the frame callback. The flags paused and
 * playing are shared by all the controls: paused stops the clock, while playing also remembers
 * that a paused movie may be resumed.
 */
#include <cmath>
#include <string>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/math.h"
#include "lib/base/system.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"
#include "lib/movie/movie_player.h"
#include "lib/movie/theora_decoder.h"
#include "lib/sound/sound_handle.h"

namespace DaDor {
namespace {

int g_initialised = 0;
// Used by Movie_Open when it gets no settings. Movies hold their own copy, so a change here leaves
// movies already open as they are.
MovieOpenSettings g_settings = {0, 0, 0};

int RoundToInt(double v) { return static_cast<int>(std::lround(v)); }

// DeleteRecord takes any value but -1 for a handle to delete, so a record whose open fails early
// must already hold -1 in these fields.
void InitRecord(HandleEntryHeader* h) {
  auto* m = reinterpret_cast<MovieRecord*>(h);
  m->yGraph = m->uvGraph = -1;
  m->soundHandle = -1;
}

// A null streamFuncs marks a source that is not open, so a second call does nothing. The stream
// field holds a MemStream pointer for memory images and a file stream handle otherwise, hence the
// two ways to close.
void CloseSource(MovieRecord* m) {
  if (!m->streamFuncs) return;
  if (m->streamIsMemory)
    MemStream_Close(reinterpret_cast<MemStream*>(m->stream));
  else
    FileStream_Close(static_cast<int>(m->stream));
  m->streamFuncs = nullptr;
  m->stream = 0;
}

int DeleteRecord(HandleEntryHeader* h) {
  auto* m = reinterpret_cast<MovieRecord*>(h);
  if (m->yGraph != -1) Handle_Delete(m->yGraph);
  if (m->uvGraph != -1) Handle_Delete(m->uvGraph);
  m->yGraph = m->uvGraph = -1;
  DirectShowMovie_Close(m);
  if (m->theora) {
    // The decoder was opened on this stream, so it has to stop before CloseSource takes the stream
    // away.
    if (m->decoder) TheoraMovie_StopThread(m->decoder);
    m->decoder = nullptr;
    CloseSource(m);
    if (m->soundHandle != -1) Sound_DeleteHandle(m->soundHandle);
    m->soundHandle = -1;
    m->theora = 0;
  }
  m->currentImage = nullptr;
  return 0;
}

// Turns a handle into its record, or null before Movie_Initialize, for a handle of another type
// and for a movie whose deletion has been requested. The public functions that take a handle go
// through here.
MovieRecord* Usable(int handle) {
  if (!g_initialised || Handle_TypeOf(handle) != kHandleTypeMovie) return nullptr;
  auto* m = Handle_GetEntryAs<MovieRecord>(handle);
  if (!m || m->header.deleteRequested) return nullptr;
  return m;
}

// µs of the current frame, from the frame rate.
int64_t FrameToUs(const MovieRecord* m, int frame) { return static_cast<int64_t>(frame * 1000000.0 / m->frameRate); }

void PlaySoundTrack(MovieRecord* m) {
  if (m->soundHandle == -1) return;
  // Only a track longer than the picture takes over the movie's play type and so may loop by
  // itself. A shorter or equal one is played with type 1, and UpdateTheora starts it again when
  // the picture wraps.
  const int type = m->soundLonger && m->playType != 0 ? m->playType : 1;
  Sound_Play(m->soundHandle, type, 0);
}

// Takes the present as the new clock base, so the time spent paused is not counted as playing
// time. The position comes from the decoder's current frame, which drops any part of a frame
// already elapsed.
void StartTheoraClock(MovieRecord* m) {
  m->clockBase = System_GetMicroCount();
  m->playPosition = FrameToUs(m, TheoraMovie_GetCurrentFrame(m->decoder));
  PlaySoundTrack(m);
}

// Moves the position on by the time since clockBase, derives the wanted frame from it and steps
// the decoder there. A paused movie skips all this but still runs the callback, so its graph can
// receive a picture after opening or a seek.
int UpdateTheora(MovieRecord* m) {
  if (!m->paused) {
    const uint64_t now = System_GetMicroCount();
    const int64_t elapsed = static_cast<int64_t>(now - m->clockBase);
    if (m->speed > 0.999999999 && m->speed < 1.0000000001) {
      m->playPosition += elapsed;
    } else {
      // The speed becomes a 16.16 fixed-point factor: at 1.5 it is 98304, so 16,000 µs elapsed add
      // 16,000 * 98304 / 65536 = 24,000 µs.
      const __int128 scaled = static_cast<__int128>(elapsed) * static_cast<int32_t>(m->speed * 65536.0);
      m->playPosition += static_cast<int64_t>(scaled / 65536);
    }
    m->clockBase = now;
    // Frame = position * rate, with the rate scaled by 65536 and the position in µs, hence the
    // divisor 65536 * 1,000,000. At 30 frames a second, 500,000 µs give 500,000 * 1,966,080 /
    // 65,536,000,000 = 15. The position is not reduced when a movie loops, so the product can
    // outgrow 64 bits, at this rate after about 54 days.
    const __int128 product = static_cast<__int128>(m->playPosition) * static_cast<int32_t>(m->frameRate * 65536.0);
    int64_t wanted = static_cast<int64_t>(product / static_cast<__int128>(65536000000LL));
    const int count = m->frameCount;
    if (wanted < 0) wanted = 0;
    // Past the end a looping movie wraps and any other stays on its last frame: with 100 frames,
    // 103 becomes 3 or 99.
    if (wanted >= count) wanted = (m->playType & 2) ? wanted % count : count - 1;
    const int current = TheoraMovie_GetCurrentFrame(m->decoder);
    if (wanted != current) {
      m->frameUpdated = 1;
      if (wanted > current) {
        TheoraMovie_Advance(m->decoder, static_cast<int>(wanted - current));
      } else {
        // The decoder is only stepped forwards, so an earlier frame is reached through the end:
        // from frame 98 of 100 to frame 3 takes 100 - 98 + 3 = 5 steps.
        TheoraMovie_Advance(m->decoder, static_cast<int>(count - current + wanted));
        // The movie wrapped: the sound track starts again with it.
        if (!m->soundLonger && m->soundHandle != -1) Sound_Play(m->soundHandle, 1, 1);
      }
      m->lastFrameChangeMs = static_cast<int64_t>(now / 1000);
    } else if (current == count - 1 && !(m->playType & 2)) {
      // On the last frame the movie counts as playing until its sound track has finished too;
      // without a track it ends at once.
      if (m->soundHandle == -1 || Sound_IsPlaying(m->soundHandle) != 1) {
        m->playing = 0;
        m->paused = 1;
      }
    }
  }
  if (m->callback) {
    m->callback(m, m->callbackParameter);
    m->callbackCalled = 1;
  }
  return 0;
}

// Returns -1 with the source closed again when the data cannot be opened as Theora, which leaves
// Movie_Open free to try the stream player. A missing sound track is no failure: soundHandle stays
// -1 and the movie plays silently.
int OpenTheora(MovieRecord* m, const char16_t* fileName, const void* image, size_t imageSize, int async) {
  if (fileName) {
    const int stream = FileStream_Open(fileName, 0, 0, 0);
    if (stream == 0) return -1;
    m->streamFuncs = File_GetFileStreamFuncs();
    m->stream = stream;
    m->streamIsMemory = 0;
  } else {
    MemStream* ms = MemStream_Open(image, static_cast<int64_t>(imageSize));
    if (!ms) return -1;
    m->streamFuncs = File_GetMemStreamFuncs();
    m->stream = reinterpret_cast<intptr_t>(ms);
    m->streamIsMemory = 1;
  }
  // Planes on: a device with shaders converts them (the decoder asks).
  m->decoder = TheoraMovie_Open(m->streamFuncs, m->stream, kMovieStockSize, m->settings.theoraOption, 0, async);
  if (!m->decoder) {
    CloseSource(m);
    return -1;
  }
  TheoraMovieInfo info;
  TheoraMovie_GetInfo(m->decoder, &info);
  m->theora = 1;
  m->width = info.width;
  m->height = info.height;
  m->frameRate = info.frameRate;
  m->frameCount = info.frameCount;
  // For example, 300 frames at 30 a second last 10,000 ms; with a track of 12,000 ms soundLonger
  // then becomes 1.
  m->durationMs = RoundToInt(1000.0 / info.frameRate * info.frameCount);
  // The Vorbis sound track of the same data, streamed.
  SoundLoadSettings s;
  Sound_GetLoadSettings(&s);
  s.movie = 1;
  s.convertFlags = -3;
  s.convertOption = 1;
  if (fileName) {
    s.loadDataType = 3;
    m->soundHandle = Sound_LoadFileWithSettings(&s, fileName, 1, -1);
  } else {
    s.loadDataType = 2;
    m->soundHandle = Sound_LoadMemImageWithSettings(&s, image, static_cast<int>(imageSize), 1, -1);
  }
  if (m->soundHandle != -1) {
    m->soundFrequency = Sound_GetFrequency(m->soundHandle);
    m->soundLengthMs = Sound_GetLengthMs(m->soundHandle);
  }
  m->speed = 1.0;
  m->soundLonger = m->soundHandle != -1 && m->durationMs < m->soundLengthMs ? 1 : 0;
  m->currentImage = TheoraMovie_GetFrameImage(m->decoder);
  return 0;
}

int ModuleStart() { return Movie_Initialize(); }
int ModuleEnd() {
  Movie_Terminate();
  return 0;
}
void ModuleActivation(int active, int) {
  if (active)
    Movie_ResumeAll();
  else
    Movie_PauseAll();
}

// After the graphics (order 0) within their stage.
const LibraryModule kModule = {
    "movie", kStageGraphics, 10, kEndMovies, &ModuleStart, &ModuleEnd, nullptr, nullptr, &ModuleActivation,
};

}  // namespace

bool Movie_FrameSizeAllowed(int64_t width, int64_t height, const char16_t* name) {
  // The sides are tested before the product, which therefore cannot overflow. Both tests are
  // needed: 8192 x 8192 passes the side limit but has more dots than 8192 x 4320.
  if (width > 0 && height > 0 && width <= kMovieMaxFrameSide && height <= kMovieMaxFrameSide &&
      width * height <= kMovieMaxFrameDots)
    return true;
  std::u16string line = u"Movie frame too large : ";
  line += name ? name : u"(memory)";
  line += u" (";
  for (const char c : std::to_string(width) + " x " + std::to_string(height)) line += static_cast<char16_t>(c);
  line += u")\n";
  Log_AddTextWide(line.c_str());
  return false;
}

int Movie_Initialize() {
  if (g_initialised) return -1;
  if (Handle_InitTypeManager(kHandleTypeMovie, static_cast<int>(sizeof(MovieRecord)), kMovieMaxCount, &InitRecord,
                             &DeleteRecord, u"Movie") != 0)
    return -1;
  TheoraMovie_BuildYuvTables();
  // Graph loads open what no image reader takes as a movie, and every draw
  // of a movie graph brings it up to date first.
  GraphHandle_SetMovieOpenHook(&GraphHandle_OpenMovie);
  // The hooks are read, changed and written back as a whole, so the entries that are not the
  // movies' keep their values.
  DrawStateHooks hooks = DrawState_GetHooks();
  hooks.movieUpdateFrame = &Movie_UpdateFrame;
  hooks.movieSurfaceLost = &Movie_MarkSurfaceLost;
  DrawState_SetHooks(&hooks);
  g_initialised = 1;
  return 0;
}

int Movie_Terminate() {
  if (!g_initialised) return -1;
  // The movies go first, while their type manager still exists to run DeleteRecord on them.
  Handle_DeleteAllOfType(kHandleTypeMovie, nullptr);
  Handle_TermTypeManager(kHandleTypeMovie);
  GraphHandle_SetMovieOpenHook(nullptr);
  DrawStateHooks hooks = DrawState_GetHooks();
  hooks.movieUpdateFrame = nullptr;
  hooks.movieSurfaceLost = nullptr;
  DrawState_SetHooks(&hooks);
  g_initialised = 0;
  return 0;
}

int Movie_RegisterModule() {
  if (Library_IsModuleUp("movie")) return 0;
  if (Library_RegisterModule(&kModule) != 0) {
    // A refused registration is reported as an error only when the library is started or starting.
    if (!Library_IsStarted() && !Library_IsStarting()) return 0;
    return -1;
  }
  return 0;
}

int Movie_UnregisterModule() { return Library_UnregisterModule("movie"); }

int Movie_Open(const MovieOpenSettings* settings, const char16_t* fileName, const void* image, size_t imageSize,
               int* width, int* height, int mode, int async) {
  if (!g_initialised || (!fileName && (!image || imageSize == 0))) return -1;
  const int handle = Handle_Add(kHandleTypeMovie, async ? 1 : 0, -1);
  if (handle < 0) return -1;
  MovieRecord* m = Handle_GetEntryAs<MovieRecord>(handle);
  m->settings = settings ? *settings : g_settings;
  m->soundHandle = -1;
  m->yGraph = m->uvGraph = -1;
  if (OpenTheora(m, fileName, image, imageSize, async) != 0) {
    // A memory image has no second chance: the stream player opens by file name only.
    if (!fileName) {
      Log_AddTextShiftJis("ムービーファイルオープン処理時に失敗しました\n");
      Handle_Delete(handle);
      return -1;
    }
    if (DirectShowMovie_Open(m, fileName, width, height, mode, async) != 0) {
      Log_AddTextShiftJis("ムービーファイルオープン処理時にエラーが発生しました\n");
      Handle_Delete(handle);
      return -1;
    }
    m->speed = 1.0;
  } else {
    if (width) *width = m->width;
    if (height) *height = m->height;
  }
  m->frameUpdated = 0;
  // A new movie rests on its first frame until Movie_Play; these values are set after either
  // engine has opened it.
  m->paused = 1;
  m->playing = 0;
  m->playType = 1;
  return handle;
}

int Movie_GetOpenSettings(MovieOpenSettings* settings) {
  if (!settings) return -1;
  *settings = g_settings;
  return 0;
}

int Movie_SetRightHalfAlpha(int flag) {
  g_settings.rightHalfAlpha = flag;
  return 1;
}

MovieRecord* Movie_GetRecord(int handle) { return Usable(handle); }

int Movie_GetState(int handle) {
  MovieRecord* m = Usable(handle);
  if (!m) return -1;
  // For Theora this is the playing flag, which stays 1 through a pause with keepPlaying.
  return m->theora ? m->playing : DirectShowMovie_GetState(m);
}

int Movie_GetTheoraFrameCount(int handle) {
  MovieRecord* m = Usable(handle);
  if (!m || !m->theora) return -1;
  return m->frameCount;
}

int Movie_SetFrameCallback(int handle, MovieFrameCallback function, intptr_t parameter) {
  MovieRecord* m = Usable(handle);
  if (!m) return -1;
  m->callback = function;
  m->callbackParameter = parameter;
  return 0;
}

int Movie_SetVolume(int volume, int handle) {
  MovieRecord* m = Usable(handle);
  if (!m) return -1;
  if (m->theora) return m->soundHandle == -1 ? 0 : Sound_SetVolumeDb(volume, m->soundHandle);
  return DirectShowMovie_SetVolume(m, volume);
}

int Movie_SetSpeed(int handle, double factor) {
  MovieRecord* m = Usable(handle);
  if (!m) return -1;
  if (!m->theora) return DirectShowMovie_SetRate(m, factor);
  // Written as a negated comparison so that NaN is refused along with zero and negative factors.
  if (!(factor > 0) || !std::isfinite(factor)) return -1;
  UpdateTheora(m);  // the time so far runs at the old speed
  m->speed = factor;
  // Scales the frequency noted at open, not the current one, so repeated calls do not compound:
  // 44,100 Hz at 1.5 gives 66,150.
  if (m->soundHandle != -1) Sound_SetFrequency(Math_DoubleToInt(m->soundFrequency * factor), m->soundHandle);
  return 0;
}

int Movie_UpdateFrame(int handle, int) {
  MovieRecord* m = Usable(handle);
  if (!m) return -1;
  return m->theora ? UpdateTheora(m) : DirectShowMovie_UpdateFrame(m);
}

int Movie_Play(MovieRecord* m, int playType, int resumeOnly) {
  if (!m) return -1;
  if (playType == -1) playType = m->playType;
  // A running movie is left alone, its play type included. With resumeOnly, a movie that has ended
  // or was fully stopped is not started.
  if (!m->paused || (resumeOnly && !m->playing)) return 0;
  m->frameUpdated = 0;
  m->paused = 0;
  m->playType = playType == 0 ? 1 : playType;
  m->playing = 1;
  if (m->theora)
    StartTheoraClock(m);
  else
    DirectShowMovie_Run(m);
  return 0;
}

int Movie_Pause(MovieRecord* m, int keepPlaying) {
  if (!m) return -1;
  if (m->paused) return 0;
  if (m->theora) {
    if (m->soundHandle != -1) Sound_Stop(m->soundHandle);
    // Must run while paused is still 0, or the time since the last update would be lost.
    UpdateTheora(m);
  } else if (DirectShowMovie_Pause(m) < 0) {
    return 0;
  }
  m->paused = 1;
  if (!keepPlaying) m->playing = 0;
  return 0;
}

int Movie_SeekFrame(MovieRecord* m, int frame) {
  if (!m) return -1;
  m->frameUpdated = 0;
  if (!m->theora) return DirectShowMovie_SeekFrame(m, frame);
  TheoraMovie_SeekFrame(m->decoder, frame);
  // The decoder is asked where it landed, and position, clock and sound all follow that frame:
  // frame 45 at 30 a second puts the sound at 1500 ms.
  const int current = TheoraMovie_GetCurrentFrame(m->decoder);
  m->playPosition = FrameToUs(m, current);
  m->clockBase = System_GetMicroCount();
  if (m->soundHandle != -1) Sound_SetPositionMs(static_cast<int>(current * 1000.0 / m->frameRate), m->soundHandle);
  return 0;
}

int Movie_GetFrame(MovieRecord* m) {
  if (!m) return -1;
  if (!m->theora) return DirectShowMovie_GetFrame(m);
  // Asking for the frame also advances the movie and runs the callback, so the call can write a
  // picture into the graph.
  UpdateTheora(m);
  return TheoraMovie_GetCurrentFrame(m->decoder);
}

// Leaves playing untouched, which is how Movie_ResumeAll later finds the movies to start again.
int Movie_PauseAll() {
  if (!g_initialised) return -1;
  Handle_LockType(kHandleTypeMovie, __FILE__, __LINE__);
  for (HandleListNode* n = Handle_GetListHead(kHandleTypeMovie)->next; n && n->handle != -1; n = n->next) {
    auto* m = static_cast<MovieRecord*>(n->record);
    if (!m || m->paused) continue;
    if (m->theora) {
      if (m->soundHandle != -1) Sound_Stop(m->soundHandle);
      UpdateTheora(m);
      m->paused = 1;
    } else if (DirectShowMovie_Pause(m) >= 0) {
      m->paused = 1;
    }
  }
  Handle_UnlockType(kHandleTypeMovie);
  return 0;
}

int Movie_ResumeAll() {
  if (!g_initialised) return -1;
  Handle_LockType(kHandleTypeMovie, __FILE__, __LINE__);
  for (HandleListNode* n = Handle_GetListHead(kHandleTypeMovie)->next; n && n->handle != -1; n = n->next) {
    auto* m = static_cast<MovieRecord*>(n->record);
    if (!m || !m->paused || !m->playing) continue;
    m->frameUpdated = 0;
    m->paused = 0;
    if (m->playType == 0) m->playType = 1;
    m->playing = 1;
    if (m->theora)
      StartTheoraClock(m);
    else
      DirectShowMovie_Run(m);
  }
  Handle_UnlockType(kHandleTypeMovie);
  return 0;
}

int Movie_MarkSurfaceLost(int handle) {
  MovieRecord* m = Usable(handle);
  if (!m) return -1;
  if (m->theora) TheoraMovie_MarkSurfaceLost(m->decoder);
  // Makes GraphMovie_OnFrame write the picture again even when no new frame has been decoded.
  m->firstFrameShown = 0;
  return 0;
}

}  // namespace DaDor
