/*
 * Plays a movie file against the library clock. A streaming thread per movie reads frames from the
 * source, waits until the clock reaches each one's time and hands it to the renderer, which passes
 * frames on through three swapped buffers. The caller's thread starts, pauses and seeks by
 * changing the clock fields under the player's lock and waking that thread, and fetches the newest
 * frame in DirectShowMovie_UpdateFrame, which also notices the end of play. Sound runs beside this
 * as a stream sound with its own source, and is set to the clock's position on run and seek.
 */
#include "lib/movie/movie_player.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "lib/base/file_platform.h"
#include "lib/base/log.h"
#include "lib/base/system.h"
#include "lib/image/color_format.h"
#include "lib/image/yuv.h"
#include "lib/movie/movie_sound_stream.h"
#include "lib/movie/theora_decoder.h"
#include "lib/sound/sound_handle.h"
#include "platform/movie_source.h"
#include "platform/thread.h"

namespace DaDor {

// The state behind one open movie. Once the thread has started, the source belongs to it alone and
// is read without the lock; the lock covers just the clock and the request flags.
struct MoviePlayer {
  std::unique_ptr<platform::MovieSource> source;
  platform::MovieStreamInfo info;
  D_CMovieRender renderer;
  platform::Thread thread;

  // Shared with the streaming thread, under `lock`.
  std::mutex lock;
  // Signalled after a request or clock change that the streaming thread should look at without
  // waiting out its sleep.
  std::condition_variable wake;
  // `ended` is set when the source yields no further frame, and a seek is what clears it.
  bool running = false, exitRequest = false, seekRequest = false, ended = false;
  int64_t seekUs = 0;
  int64_t basePositionUs = 0;  // the position when the clock last started or stopped
  // Clock reading that belongs to basePositionUs; it has meaning only while running.
  uint64_t runStartUs = 0;
  double rate = 1.0;
  int64_t lastPtsUs = -1;  // of the last rendered frame

  // Length of one frame in microseconds, used to stand in for missing times and to place the end
  // after the last picture.
  int64_t frameUs = 16667;
  int64_t stopUs = 0;  // the length the file gives (0 none)
  int sound = -1;      // the sound track, a stream sound over a MovieSoundStream
  // The track's own frequency, kept from opening so that successive rate changes do not multiply
  // up.
  int soundFrequency = 0;
  // Empty when the source opened the file directly; otherwise the copy to delete on close.
  std::u16string tempPath;

  int64_t PositionLocked() const {
    if (!running) return basePositionUs;
    const uint64_t now = System_GetMicroCount();
    // From base 1000000, 500000 us of clock time at rate 2.0 give a position of 2000000.
    const double elapsed = static_cast<double>(now - runStartUs) * rate;
    return basePositionUs + static_cast<int64_t>(elapsed);
  }
  // The end: the pictures have run out and the clock has passed both the
  // last picture and the length the file gives (which containers sometimes
  // get wrong either way).
  int64_t StopLocked() const {
    // While pictures still come, no position counts as the end, even one past the length the file
    // gives.
    if (!ended) return INT64_MAX;
    // With a last picture at 9966667, frames of 33333 and a given length of 9500000, the end is at
    // 10000000. A lastPtsUs of -1 counts as 0.
    return std::max(stopUs, std::max<int64_t>(0, lastPtsUs) + frameUs);
  }
};

// --- Renderer ---

bool D_CMovieRender::SetMediaType(int width, int height) {
  // Sizes run from 1 to 16384 each way, so the largest dot buffer is 65536 * 16384 bytes, 1 GiB,
  // and there are three. Call it before the streaming thread starts, because that thread fills
  // back_ without the lock.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  std::lock_guard<std::mutex> lk(lock_);
  width_ = width;
  height_ = height;
  pitch_ = width * 4;
  const size_t bytes = static_cast<size_t>(pitch_) * height;
  for (Frame* f : {&back_, &ready_, &shown_}) {
    f->rgb.assign(bytes, 0);
    f->planes.clear();
    f->hasRgb = true;
    f->hasPlanes = false;
  }
  newFrame_ = false;
  shownAny_ = false;
  rgbShown_ = false;
  return true;
}

// Hands the filled back_ over by swapping, so the lock is held for a moment and not for a
// conversion. If the earlier ready_ frame was not taken yet, it becomes back_ and is overwritten:
// a slow reader skips frames and does not hold up the writer.
void D_CMovieRender::Publish(bool yuv, bool planes) {
  std::lock_guard<std::mutex> lk(lock_);
  std::swap(back_, ready_);
  newFrame_ = true;
  ++rendered_;
  if (yuv) ++yuvRendered_;
  if (planes) ++planeRendered_;
}

int D_CMovieRender::DoRenderSample(const uint8_t* sample, size_t length) {
  if (!sample) return -1;
  const size_t bytes = static_cast<size_t>(pitch_) * height_;
  // A size of zero means SetMediaType has not succeeded yet. Bytes beyond one frame are ignored.
  if (bytes == 0 || length < bytes) return -1;
  back_.rgb.resize(bytes);
  std::memcpy(back_.rgb.data(), sample, bytes);
  back_.hasRgb = true;
  back_.hasPlanes = false;
  rgbShown_ = true;
  Publish(false, false);
  return 0;
}

int D_CMovieRender::DoRenderYuvSample(const uint8_t* sample, size_t length, YuvLayout layout, bool videoRange) {
  if (!sample || width_ <= 0 || height_ <= 0) return -1;
  const size_t dots = static_cast<size_t>(width_) * height_;
  const bool quarter = layout == YuvLayout::Nv12 || layout == YuvLayout::Yv12;  // 4:2:0
  // A 640 x 480 frame has 307200 dots and needs 460800 bytes in 4:2:0, or 614400 in the 4:2:2
  // layouts. Video range is accepted for 4:2:0 only.
  if (length < (quarter ? dots + dots / 2 : dots * 2) || (videoRange && !quarter)) return -1;
  Frame& f = back_;
  const bool planes = PlaneOutput();
  // With plane output only the first frame also comes as dots.
  const bool rgb = !planes || !rgbShown_;
  f.uvWidth = width_ / 2;
  f.uvHeight = quarter ? height_ / 2 : height_;
  // Video-range samples are converted from their planes.
  if (planes || videoRange) {
    // One block holds the luma plane and, right behind it, the U, V pairs: 307200 + 320 * 2 * 240
    // = 460800 bytes for 640 x 480 in 4:2:0. ShownPlanes finds the second plane by the same sum.
    f.planes.resize(dots + static_cast<size_t>(f.uvWidth) * 2 * f.uvHeight);
    uint8_t* y = f.planes.data();
    uint8_t* uv = y + dots;
    switch (layout) {
      case YuvLayout::Nv12: MovieYuv_Nv12ToPlanes(sample, width_, height_, y, uv); break;
      case YuvLayout::Yv12: MovieYuv_Yv12ToPlanes(sample, width_, height_, y, uv); break;
      case YuvLayout::Yuy2: MovieYuv_Yuy2ToPlanes(sample, width_, height_, y, uv); break;
      case YuvLayout::Uyvy: MovieYuv_UyvyToPlanes(sample, width_, height_, y, uv); break;
      case YuvLayout::Yvyu: MovieYuv_YvyuToPlanes(sample, width_, height_, y, uv); break;
    }
  }
  // Taken from the output mode, not from whether planes were filled: a video-range frame without
  // plane output uses them just as a step towards dots.
  f.hasPlanes = planes;
  f.videoRange = videoRange;
  f.hasRgb = rgb;
  if (rgb) {
    BASEIMAGE frame{};
    ColorFormat_SetXrgb8(&frame.format);
    frame.width = width_;
    frame.height = height_;
    frame.pitch = pitch_;
    f.rgb.resize(static_cast<size_t>(pitch_) * height_);
    frame.data = f.rgb.data();
    // This path also serves a video-range frame that was read just before plane output was
    // switched off.
    if (videoRange) {
      TheoraYuv_ToXrgb(f.planes.data(), width_, width_, height_, f.planes.data() + dots, f.uvWidth * 2, f.uvWidth,
                       f.uvHeight, &frame);
    } else {
      switch (layout) {
        case YuvLayout::Nv12: MovieYuv_Nv12ToXrgb(sample, width_, height_, &frame); break;
        case YuvLayout::Yv12: MovieYuv_Yv12ToXrgb(sample, width_, height_, &frame); break;
        case YuvLayout::Yuy2: MovieYuv_Yuy2ToXrgb(sample, width_, height_, &frame); break;
        case YuvLayout::Uyvy: MovieYuv_UyvyToXrgb(sample, width_, height_, &frame); break;
        case YuvLayout::Yvyu: MovieYuv_YvyuToXrgb(sample, width_, height_, &frame); break;
      }
    }
    rgbShown_ = true;
  }
  // The first count therefore covers YUV frames that were also turned into dots, not those handed
  // over as planes alone.
  Publish(rgb, planes);
  return 0;
}

// The former shown frame goes into ready_, and clearing newFrame_ keeps it from being taken as
// new. Its memory may be written again after the next Publish, so pointers into the shown frame
// have to be fetched anew after each successful call.
bool D_CMovieRender::TakeFrame() {
  std::lock_guard<std::mutex> lk(lock_);
  if (!newFrame_) return false;
  std::swap(ready_, shown_);
  newFrame_ = false;
  shownAny_ = true;
  return true;
}

// Gives pointers into shown_ without copying. No lock is taken, as the streaming thread does not
// touch shown_; call it from the thread that calls TakeFrame, and use the pointers before the next
// take.
bool D_CMovieRender::ShownPlanes(MoviePlanes* planes, bool* videoRange) const {
  if (!shown_.hasPlanes) return false;
  planes->y = shown_.planes.data();
  planes->yWidth = width_;
  planes->yHeight = height_;
  planes->yPitch = width_;
  planes->uv = shown_.planes.data() + static_cast<size_t>(width_) * height_;
  planes->uvWidth = shown_.uvWidth;
  planes->uvHeight = shown_.uvHeight;
  planes->uvPitch = shown_.uvWidth * 2;
  *videoRange = shown_.videoRange;
  return true;
}

uint64_t D_CMovieRender::FramesRendered() {
  std::lock_guard<std::mutex> lk(lock_);
  return rendered_;
}

uint64_t D_CMovieRender::YuvFramesRendered() {
  std::lock_guard<std::mutex> lk(lock_);
  return yuvRendered_;
}

uint64_t D_CMovieRender::PlaneFramesRendered() {
  std::lock_guard<std::mutex> lk(lock_);
  return planeRendered_;
}

namespace {

// Turns a path into UTF-8 with forward slashes, the form passed to the movie source.
std::string ToUtf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    uint32_t c = *s;
    // Looking at s[1] stays inside the string, since the current unit is not the terminator.
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which the last branch writes as F0 9F
      // 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    if (c == '\\') c = '/';
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 63));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 63));
      out += static_cast<char>(0x80 | (c & 63));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 63));
      out += static_cast<char>(0x80 | (c >> 6 & 63));
      out += static_cast<char>(0x80 | (c & 63));
    }
  }
  return out;
}

// Copies the file through the library's file layer (archives, any letter
// case) into a temporary file, 1 MiB at a time.
bool CopyToTemp(const char16_t* fileName, std::u16string* tempPath) {
  const int in = FileStream_Open(fileName, 0, 0, 0);
  if (in == 0) return false;
  char16_t path[1024] = {};
  WriteOnlyFileHandle out = File_CreateTempFile(path, sizeof path);
  if (out == platform::kNoFile) {
    FileStream_Close(in);
    return false;
  }
  std::vector<uint8_t> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const size_t n = FileStream_Read(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    size_t written = 0;
    // A short write, as on a full disk, counts as failure just like an error code.
    if (WriteOnlyFile_Write(out, buffer.data(), n, &written) != 0 || written != n) {
      ok = false;
      break;
    }
  }
  WriteOnlyFile_Close(out);
  FileStream_Close(in);
  *tempPath = path;
  // The partial copy is removed after its handle is closed. `tempPath` is set on this path too, so
  // the caller has to go by the result.
  if (!ok) File_Delete(path);
  return ok;
}

}  // namespace

namespace {

// A frame as the source hands it over: in a YUV layout the renderer takes
// (and whether it is video range), or as 32-bit dots.
struct SampleKind {
  // Stays at this value unless the source reports a YUV layout, and then leads RenderFrame to the
  // 32-bit path.
  platform::MovieFrameFormat layout = platform::MovieFrameFormat::Bgrx8;
  bool videoRange = false;
};

// The next frame into `sample`: a full-range YUV frame comes in its own
// layout, and so does a video-range 4:2:0 one while the renderer hands
// planes over (the device converts either range); any other as 32-bit dots.
platform::MovieReadResult ReadFrame(MoviePlayer* p, std::vector<uint8_t>& sample, int64_t* pts, SampleKind* kind) {
  // The buffer has four bytes a dot, enough for either form of answer, as the YUV layouts take at
  // most two.
  platform::MovieVideoRead r;
  r.dest = sample.data();
  r.pitch = p->renderer.Width() * 4;
  r.width = p->renderer.Width();
  r.height = p->renderer.Height();
  *kind = SampleKind{};
  r.yuvLayout = &kind->layout;
  // Asked anew for each frame, so a change of the output mode takes effect at the next read.
  if (p->renderer.PlaneOutput()) r.videoRange = &kind->videoRange;
  return p->source->readVideoFrame(r, pts);
}

void RenderFrame(MoviePlayer* p, const std::vector<uint8_t>& sample, const SampleKind& kind) {
  using Format = platform::MovieFrameFormat;
  using Yuv = D_CMovieRender::YuvLayout;
  static constexpr std::pair<Format, Yuv> kYuv[] = {{Format::Nv12, Yuv::Nv12},
                                                    {Format::Yv12, Yuv::Yv12},
                                                    {Format::Yuy2, Yuv::Yuy2},
                                                    {Format::Uyvy, Yuv::Uyvy},
                                                    {Format::Yvyu, Yuv::Yvyu}};
  for (const auto& [format, yuv] : kYuv)
    if (format == kind.layout) {
      p->renderer.DoRenderYuvSample(sample.data(), sample.size(), yuv, kind.videoRange);
      return;
    }
  p->renderer.DoRenderSample(sample.data(), sample.size());
}

// Holds the lock except while it reads, seeks or renders, so callers do not wait for a decode. A
// seek is looked at first in each round, which lets it work while the movie is paused or ended.
void StreamingThread(MoviePlayer* p) {
  const int w = p->renderer.Width(), h = p->renderer.Height();
  std::vector<uint8_t> sample(static_cast<size_t>(w) * 4 * h);
  SampleKind kind;
  bool pending = false;
  int64_t pendingPts = 0;
  std::unique_lock<std::mutex> lk(p->lock);
  while (!p->exitRequest) {
    if (p->seekRequest) {
      p->seekRequest = false;
      const int64_t target = p->seekUs;
      lk.unlock();
      p->source->seek({target});
      lk.lock();
      // A frame read ahead belongs to the old position.
      pending = false;
      p->ended = false;
      p->lastPtsUs = -1;
      // Frames before the target are read and dropped.
      while (!p->seekRequest && !p->exitRequest) {
        lk.unlock();
        int64_t pts = -1;
        const platform::MovieReadResult got = ReadFrame(p, sample, &pts, &kind);
        lk.lock();
        if (got != platform::MovieReadResult::Frame) {
          p->ended = true;
          break;
        }
        // Keeps the frame that covers the target. With 33333 us frames and target 100000, the one
        // at 66667 ends exactly there and is dropped, and the one at 100000 is shown. A new seek
        // leaves this loop and starts over with its own target.
        if (pts + p->frameUs > target) {
          // The frame at the new position is shown at once, also while
          // the movie is paused.
          lk.unlock();
          RenderFrame(p, sample, kind);
          lk.lock();
          p->lastPtsUs = std::max<int64_t>(pts, 0);
          break;
        }
      }
      continue;
    }
    if (!p->running || p->ended) {
      // The outer loop tests every condition again, so a wakeup without cause does no harm.
      // Requests are set under the lock and cannot slip in between the test and the wait.
      p->wake.wait(lk);
      continue;
    }
    // A frame read too early stays in `sample` over several rounds, and over a pause, until its
    // time comes.
    if (!pending) {
      lk.unlock();
      int64_t pts = -1;
      const platform::MovieReadResult got = ReadFrame(p, sample, &pts, &kind);
      lk.lock();
      // The seek came during the read, so this frame is from the old position and is left unused.
      if (p->seekRequest) continue;
      if (got != platform::MovieReadResult::Frame) {
        p->ended = true;
        continue;
      }
      pending = true;
      // A frame without a time follows the last one by a frame length: after 100000 comes 133333
      // at 33333 us a frame.
      pendingPts = pts >= 0 ? pts : std::max<int64_t>(0, p->lastPtsUs + p->frameUs);
    }
    const int64_t position = p->PositionLocked();
    // Late frames are rendered one after another with no wait, rather than dropped, until the
    // clock is caught up with.
    if (position >= pendingPts) {
      lk.unlock();
      RenderFrame(p, sample, kind);
      lk.lock();
      p->lastPtsUs = pendingPts;
      pending = false;
      continue;
    }
    // The library clock may be a test's: look again at least every 5 ms.
    const int64_t waitUs = std::clamp<int64_t>(pendingPts - position, 500, 5000);
    p->wake.wait_for(lk, std::chrono::microseconds(waitUs));
  }
}

// The lock is released before the join, because the thread needs it to see the request and leave.
// Nothing resets exitRequest, so the thread is not started again for this player.
void StopThread(MoviePlayer* p) {
  if (!p->thread.running()) return;
  {
    std::lock_guard<std::mutex> lk(p->lock);
    p->exitRequest = true;
  }
  p->wake.notify_all();
  p->thread.join();
}

// Points the record's image at the renderer's shown dots without copying them, so it has to run
// again after each taken frame.
void DescribeFrame(MovieRecord* m) {
  MoviePlayer* p = m->player;
  BASEIMAGE& f = m->frameImage;
  f.width = p->renderer.Width();
  f.height = p->renderer.Height();
  f.pitch = p->renderer.Pitch();
  f.data = p->renderer.ShownData();
  f.mipCount = 0;
  f.cubeFaceCount = 0;
  if (m->settings.rgb32Alpha)
    ColorFormat_Setup(&f.format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
  else
    ColorFormat_Setup(&f.format, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
  m->currentImage = &f;
}

}  // namespace

int DirectShowMovie_Open(MovieRecord* m, const char16_t* fileName, int* width, int* height, int mode, int async) {
  (void)mode;
  (void)async;
  if (!m || !fileName) return -1;
  // Every field reset here happens before the first way to fail that follows, so a failed open
  // leaves no old frame described.
  m->frameImage = BASEIMAGE{};
  m->callbackCalled = 0;
  m->frameUpdated = 0;
  m->stopPosition = 0;
  // -1 is what MoviePlanes_Upload takes as a graph not made yet.
  m->yGraph = m->uvGraph = -1;
  m->framePlanes = 0;
  auto p = std::make_unique<MoviePlayer>();
  p->source = platform::createMovieSource();
  std::u16string name(fileName);
  // Leaves room for the terminator. The source is given the full name, not this shortened one.
  if (name.size() >= kMovieFileNameUnits) name.resize(kMovieFileNameUnits - 1);
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  std::copy(name.begin(), name.end(), m->fileName);
  m->fileName[name.size()] = 0;
  const std::u16string message = u"Movie File Open Error : " + name + u"\n";
  const std::string utf8Name = ToUtf8(fileName);
  bool opened = p->source && p->source->open({utf8Name.c_str(), kMovieMaxFrameDots});
  if (!opened && p->source) {
    // Files inside archives, or whose letter case differs, play from a copy.
    std::u16string temp;
    if (CopyToTemp(fileName, &temp)) {
      p->tempPath = temp;
      m->tempFile = 1;
      p->source = platform::createMovieSource();
      const std::string utf8Temp = ToUtf8(temp.c_str());
      opened = p->source && p->source->open({utf8Temp.c_str(), kMovieMaxFrameDots});
      if (!opened) {
        File_Delete(temp.c_str());
        p->tempPath.clear();
        m->tempFile = 0;
      }
    }
  }
  if (opened) {
    // The frame size is bounded before the renderer makes room for frames.
    p->info = p->source->streams();
    opened = p->info.hasVideo && Movie_FrameSizeAllowed(p->info.width, p->info.height, fileName) &&
             p->renderer.SetMediaType(p->info.width, p->info.height);
  }
  if (!opened) {
    Log_AddTextWide(message.c_str());
    if (!p->tempPath.empty()) File_Delete(p->tempPath.c_str());
    m->tempFile = 0;
    return -1;
  }
  p->frameUs = p->info.frameRate > 0 ? static_cast<int64_t>(1e6 / p->info.frameRate) : 16666;
  // A rate above 1000000 would round the frame length down to 0. The same guard on frameTime below
  // matters more, as GetFrame divides by it.
  if (p->frameUs <= 0) p->frameUs = 16666;
  p->stopUs = p->source->durationUs();
  // In units of 100 ns: 30 frames a second give 333333 here and 33333 in frameUs. The stop
  // position is multiplied by 10 for the same unit.
  m->frameTime = p->info.frameRate > 0 ? static_cast<int64_t>(1e7 / p->info.frameRate) : 166666;
  if (m->frameTime <= 0) m->frameTime = 166666;
  m->stopPosition = p->stopUs * 10;
  if (p->info.hasAudio) {
    // The sound is read as it plays, from a source of its own on the file
    // that opened.
    std::unique_ptr<platform::MovieSource> soundSource = platform::createMovieSource();
    const std::string path = ToUtf8(p->tempPath.empty() ? fileName : p->tempPath.c_str());
    std::unique_ptr<MovieSoundStream> track;
    if (soundSource && soundSource->open({path.c_str(), kMovieMaxFrameDots}))
      track = MovieSoundStream::Open(std::move(soundSource));
    if (track) {
      SoundLoadSettings s;
      Sound_GetLoadSettings(&s);
      s.movie = 1;
      // release() gives up the track here; from then on it is reached through the stream
      // functions. A movie whose sound cannot be loaded still opens and plays silently.
      p->sound = Sound_LoadStreamFromFuncs(&s, MovieSoundStream::Funcs(), reinterpret_cast<intptr_t>(track.release()));
    }
    if (p->sound != -1) p->soundFrequency = Sound_GetFrequency(p->sound);
  }
  // The thread gets the bare pointer, which stays good when the unique_ptr gives the player up to
  // the record below.
  MoviePlayer* raw = p.get();
  if (!raw->thread.start([raw] { StreamingThread(raw); })) {
    if (raw->sound != -1) Sound_DeleteHandle(raw->sound);
    if (!raw->tempPath.empty()) File_Delete(raw->tempPath.c_str());
    m->tempFile = 0;
    Log_AddTextWide(message.c_str());
    return -1;
  }
  m->player = p.release();
  m->width = raw->renderer.Width();
  m->height = raw->renderer.Height();
  DescribeFrame(m);
  // The first frame is shown while the movie waits to be played.
  {
    std::lock_guard<std::mutex> lk(raw->lock);
    // Seeking to 0 makes the thread read and render a frame although `running` is false.
    raw->seekRequest = true;
    raw->seekUs = 0;
  }
  raw->wake.notify_all();
  if (width) *width = m->width;
  if (height) *height = m->height;
  return 0;
}

// The clock goes on from basePositionUs, where the last pause or seek left it, and the sound is
// set to the same place.
int DirectShowMovie_Run(MovieRecord* m) {
  if (!m || !m->player) return -1;
  MoviePlayer* p = m->player;
  int64_t position;
  {
    std::lock_guard<std::mutex> lk(p->lock);
    if (!p->running) {
      p->runStartUs = System_GetMicroCount();
      p->running = true;
    }
    position = p->basePositionUs;
  }
  p->wake.notify_all();
  if (p->sound != -1) {
    Sound_SetPositionMs(static_cast<int>(position / 1000), p->sound);
    Sound_Play(p->sound, 1, 0);
  }
  return 0;
}

int DirectShowMovie_Pause(MovieRecord* m) {
  if (!m || !m->player) return -1;
  MoviePlayer* p = m->player;
  {
    std::lock_guard<std::mutex> lk(p->lock);
    if (p->running) {
      // Has to come before `running` is cleared, since PositionLocked then returns the old base
      // and the time played would be lost. The position is held to the end, so a late pause does
      // not report frames past it.
      p->basePositionUs = std::min(p->PositionLocked(), p->StopLocked());
      p->running = false;
    }
  }
  if (p->sound != -1) Sound_Stop(p->sound);
  return 0;
}

// Moves the clock and the sound at once; the picture follows when the streaming thread has found
// the frame.
int DirectShowMovie_SeekFrame(MovieRecord* m, int frame) {
  if (!m || !m->player) return 0;
  MoviePlayer* p = m->player;
  // Frame 30 at a frameTime of 333333 is 9999990 units of 100 ns, or 999999 us. Negative frames
  // count as 0.
  const int64_t us =
      static_cast<int64_t>(static_cast<double>(std::max(frame, 0)) * static_cast<double>(m->frameTime)) / 10;
  bool running;
  {
    std::lock_guard<std::mutex> lk(p->lock);
    p->seekRequest = true;
    p->seekUs = us;
    p->basePositionUs = us;
    p->runStartUs = System_GetMicroCount();
    running = p->running;
  }
  p->wake.notify_all();
  if (p->sound != -1) {
    Sound_SetPositionMs(static_cast<int>(us / 1000), p->sound);
    // A sound that has already played out has to be started again when the movie is still running.
    if (running && !Sound_IsPlaying(p->sound)) Sound_Play(p->sound, 1, 0);
  }
  return 0;
}

int DirectShowMovie_GetFrame(MovieRecord* m) {
  if (!m || !m->player) return 0;
  MoviePlayer* p = m->player;
  std::lock_guard<std::mutex> lk(p->lock);
  const int64_t position = std::min(p->PositionLocked(), p->StopLocked());
  // Rounds down: 1000000 us at a frameTime of 333333 is frame 30.
  return static_cast<int>(position * 10 / m->frameTime);
}

int DirectShowMovie_GetState(MovieRecord* m) {
  if (!m) return -1;
  // Looping movies skip the end check here, because UpdateFrame starts them again.
  if (!m->player || (m->playType & 2)) return m->playing;
  MoviePlayer* p = m->player;
  bool atEnd;
  {
    std::lock_guard<std::mutex> lk(p->lock);
    atEnd = p->PositionLocked() >= p->StopLocked();
  }
  if (atEnd && m->playing) {
    // Pause takes the same lock, which is not recursive, so the test above runs in a scope of its
    // own.
    DirectShowMovie_Pause(m);
    m->playing = 0;
    m->paused = 1;
  }
  return m->playing;
}

int DirectShowMovie_SetVolume(MovieRecord* m, int volume) {
  if (!m || !m->player || m->player->sound == -1) return -1;
  return Sound_SetVolumeDb(std::clamp(volume, 0, 10000), m->player->sound);
}

int DirectShowMovie_SetRate(MovieRecord* m, double factor) {
  // Written as a negation so that NaN is refused as well.
  if (!m || !m->player || !(factor > 0)) return -1;
  MoviePlayer* p = m->player;
  {
    std::lock_guard<std::mutex> lk(p->lock);
    // Fixes the time played so far at the old rate. After 2 s at 1.0, a change to 2.0 without this
    // would make the clock jump to 4 s.
    p->basePositionUs = p->PositionLocked();
    p->runStartUs = System_GetMicroCount();
    p->rate = factor;
  }
  p->wake.notify_all();
  // The sound keeps pace by its frequency, so its pitch changes too: 44100 at factor 1.5 becomes
  // 66150.
  if (p->sound != -1 && p->soundFrequency > 0)
    Sound_SetFrequency(static_cast<int>(std::lround(p->soundFrequency * factor)), p->sound);
  return 0;
}

// Meant to be called again and again while the movie plays, as frames reach the record and loops
// restart here.
int DirectShowMovie_UpdateFrame(MovieRecord* m) {
  if (!m || !m->player) return -1;
  MoviePlayer* p = m->player;
  // A new frame, or the shown one again once the graph lost what it showed
  // (a device reset; its plane graphs are written again too).
  const bool fresh = p->renderer.TakeFrame();
  if (fresh || (!m->firstFrameShown && p->renderer.HasShownFrame())) {
    if (fresh) m->frameUpdated = 1;
    // Before the callback, so that the callback finds the new frame in the record.
    DescribeFrame(m);
    // A frame that came as planes goes into the plane graphs for the device.
    MoviePlanes planes;
    bool videoRange = false;
    m->framePlanes = 0;
    // If either step fails, framePlanes stays 0 and the planes are not announced as usable.
    if (p->renderer.ShownPlanes(&planes, &videoRange) && MoviePlanes_Upload(planes, &m->yGraph, &m->uvGraph)) {
      m->framePlanes = 1;
      m->planesVideoRange = videoRange ? 1 : 0;
    }
    if (m->callback) {
      m->callback(m, m->callbackParameter);
      m->callbackCalled = 1;
    }
  }
  // The end of play: a looping movie starts again, another one stops.
  if (!m->paused) {
    bool atEnd;
    {
      std::lock_guard<std::mutex> lk(p->lock);
      // A movie that is not running is left alone, even when its position lies at the end.
      atEnd = p->running && p->PositionLocked() >= p->StopLocked();
    }
    if (atEnd) {
      if (m->playType & 2) {
        DirectShowMovie_SeekFrame(m, 0);
        if (p->sound != -1) Sound_Play(p->sound, 1, 1);
      } else {
        DirectShowMovie_Pause(m);
        m->playing = 0;
        m->paused = 1;
      }
    }
  }
  return 0;
}

// The thread is joined first, because it uses the source and the renderer without the lock; the
// player is deleted after the sound and the copy are gone.
int DirectShowMovie_Close(MovieRecord* m) {
  if (!m || !m->player) return 0;
  MoviePlayer* p = m->player;
  StopThread(p);
  if (p->sound != -1) Sound_DeleteHandle(p->sound);
  if (!p->tempPath.empty()) File_Delete(p->tempPath.c_str());
  delete p;
  m->player = nullptr;
  m->tempFile = 0;
  // The image pointed into the deleted renderer's memory.
  m->frameImage = BASEIMAGE{};
  m->currentImage = nullptr;
  return 0;
}

// The pointer is good until the movie is closed.
D_CMovieRender* DirectShowMovie_GetRenderer(MovieRecord* m) { return m && m->player ? &m->player->renderer : nullptr; }
int DirectShowMovie_GetSound(MovieRecord* m) { return m && m->player ? m->player->sound : -1; }
// Changes what later frames are turned into; the frame already shown keeps its form.
int DirectShowMovie_SetPlaneOutput(MovieRecord* m, int on) {
  if (!m || !m->player) return -1;
  m->player->renderer.SetPlaneOutput(on != 0);
  return 0;
}

}  // namespace DaDor
