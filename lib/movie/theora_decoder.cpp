#include "lib/movie/theora_decoder.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/graphics/screen_mode.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_planes.h"
#include "platform/thread.h"

namespace DaDor {
namespace {

constexpr int kReadPiece = 4096;
constexpr int64_t kMaxPackets = 1 << 22;  // some 38 hours at 30 frames a second

enum ThreadState : int { kStockFull = 0, kDecoding = 1, kSeeking = 2, kExited = 3, kPaused = 4 };

// A page of the Theora stream: where it starts in the file and the first
// video packet that begins on it (one more than the packets completed before
// it when it carries on a packet of the page before).
struct PageMark {
  int64_t offset;
  int64_t firstPacket;
};

struct StockSlot {
  bool used = false;
  int64_t packet = -1;
  std::vector<uint8_t> y, uv;
  int yWidth = 0, yHeight = 0, yPitch = 0;
  int uvWidth = 0, uvHeight = 0, uvPitch = 0;
};

}  // namespace

struct TheoraDecoder {
  // Shared with the thread, under `lock`.
  std::mutex lock;
  std::condition_variable wakeThread;  // a request or a new wanted packet
  std::condition_variable frameReady;  // a slot stored, a seek done, the thread gone
  int state = kPaused;
  bool exitRequest = false, seekRequest = false, started = false, endOfData = false;
  int64_t seekTarget = 0;
  int32_t currentFrame = -1;
  int64_t wantedPacket = -1;
  std::vector<StockSlot> stock;

  // Read only after the open.
  std::vector<int32_t> timeTable;  // display frame -> video packet
  std::vector<uint8_t> keyframes;  // per video packet
  std::vector<PageMark> pages;     // the Theora pages in file order
  int64_t packetCount = 0;
  double frameRate = 0;
  int width = 0, height = 0;

  // The thread's own (the open's before the thread starts).
  const StreamDataFuncs* funcs = nullptr;
  intptr_t data = 0;
  ogg_sync_state sync{};
  ogg_stream_state stream{};
  bool streamReady = false;
  th_info info{};
  th_comment comment{};
  th_setup_info* setup = nullptr;
  th_dec_ctx* dec = nullptr;
  int serial = 0;
  int64_t decoderPacket = -1;                     // the packet whose picture libtheora holds
  int64_t readOffset = 0;                         // file offset of the next byte the sync layer parses
  int64_t pageOffset = 0;                         // file offset of the last page taken
  bool indexing = false;                          // the open's scan: record the pages
  std::atomic<bool> restartFromFirstPage{false};  // the plain way (tests)
  std::atomic<int64_t> packetsRead{0};
  platform::Thread thread;

  // The main thread's.
  BASEIMAGE rgb{};
  bool rgbCurrent = false;
  int option = 0, planesOff = 1;
  // The plane graphs (-1 none; the handle manager writes -1 when one is
  // deleted) and whether they hold the current frame.
  int32_t yGraph = -1, uvGraph = -1;
  bool planesCurrent = false;

  ~TheoraDecoder() {
    if (yGraph != -1) Handle_Delete(yGraph);
    if (uvGraph != -1) Handle_Delete(uvGraph);
    if (dec) th_decode_free(dec);
    if (setup) th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (streamReady) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    if (rgb.data) BaseImage_Release(&rgb);
  }
};

namespace {

// --- Reading ---

size_t ReadMore(TheoraDecoder* d) {
  char* buffer = ogg_sync_buffer(&d->sync, kReadPiece);
  if (!buffer) return 0;
  const size_t n = d->funcs->Read(buffer, 1, kReadPiece, d->data);
  ogg_sync_wrote(&d->sync, static_cast<long>(n));
  return n;
}

bool IsHeaderPacket(const ogg_packet& p) { return p.bytes > 0 && (p.packet[0] & 0x80) != 0; }

// The next page from the sync layer, reading as needed (false at the end of
// the data), with its file offset in `pageOffset`.
bool NextPage(TheoraDecoder* d, ogg_page* page) {
  for (;;) {
    const long n = ogg_sync_pageseek(&d->sync, page);
    if (n > 0) {
      d->pageOffset = d->readOffset;
      d->readOffset += n;
      return true;
    }
    if (n < 0) {
      d->readOffset += -n;  // bytes that are not a page: passed over
      continue;
    }
    if (ReadMore(d) == 0) return false;
  }
}

// The next video packet of the Theora stream (headers are passed over):
// true, or false at the end of the data.
bool NextVideoPacket(TheoraDecoder* d, ogg_packet* packet) {
  for (;;) {
    const int r = ogg_stream_packetout(&d->stream, packet);
    if (r > 0) {
      if (IsHeaderPacket(*packet)) continue;
      ++d->packetsRead;
      return true;
    }
    if (r < 0) continue;  // a gap in the data: go on with what follows
    ogg_page page;
    if (!NextPage(d, &page)) return false;
    if (ogg_page_serialno(&page) != d->serial) continue;
    // Every packet completed before this page has been taken (and counted
    // by the scan) by now.
    if (d->indexing) d->pages.push_back({d->pageOffset, d->packetCount + (ogg_page_continued(&page) ? 1 : 0)});
    ogg_stream_pagein(&d->stream, &page);
  }
}

// Back to the start of the data; libtheora's picture is gone.
void Rewind(TheoraDecoder* d) {
  ogg_sync_reset(&d->sync);
  ogg_stream_reset(&d->stream);
  d->funcs->Seek(d->data, 0, 0);
  d->readOffset = 0;
  d->decoderPacket = -1;
}

// Places the reading where decoding up to `target` can start: the last page
// that begins at or before the last keyframe at or before the target.
// Packets from there up to the keyframe are read but not decoded, so the
// pictures are those of decoding from the first packet. Afterwards the
// decoder's packet is the one before the first packet that will be read.
void RestartBefore(TheoraDecoder* d, int64_t target) {
  int64_t key = std::min(target, d->packetCount - 1);
  while (key > 0 && !d->keyframes[static_cast<size_t>(key)]) --key;
  // The pages' first packets never decrease: the last page at or before the
  // keyframe.
  auto after = std::upper_bound(d->pages.begin(), d->pages.end(), key,
                                [](int64_t k, const PageMark& p) { return k < p.firstPacket; });
  if (d->restartFromFirstPage || key <= 0 || after == d->pages.begin()) {
    Rewind(d);
    return;
  }
  const PageMark& page = *(after - 1);
  ogg_sync_reset(&d->sync);
  ogg_stream_reset(&d->stream);
  if (d->funcs->Seek(d->data, page.offset, 0) != 0) {
    Rewind(d);
    return;
  }
  d->readOffset = page.offset;
  d->decoderPacket = page.firstPacket - 1;
}

// Decodes forward by n packets. Packets before the last keyframe of the
// range are read but not decoded. False when the data ended first.
bool FeedPackets(TheoraDecoder* d, int64_t n) {
  const int64_t first = d->decoderPacket + 1, last = d->decoderPacket + n;
  int64_t startAt = first;
  for (int64_t p = std::min(last, d->packetCount - 1); p >= first; --p)
    if (d->keyframes[static_cast<size_t>(p)]) {
      startAt = p;
      break;
    }
  ogg_packet packet;
  for (int64_t p = first; p <= last; ++p) {
    if (!NextVideoPacket(d, &packet)) return false;
    if (p >= startAt) th_decode_packetin(d->dec, &packet, nullptr);  // a damaged packet keeps the last picture
    d->decoderPacket = p;
  }
  return true;
}

// Copies libtheora's picture into a slot (outside the lock: the slot is not
// in use, so nobody reads it).
void StorePicture(TheoraDecoder* d, StockSlot* slot) {
  th_ycbcr_buffer buffer;
  th_decode_ycbcr_out(d->dec, buffer);
  const th_img_plane& y = buffer[0];
  const th_img_plane& cb = buffer[1];
  const th_img_plane& cr = buffer[2];
  slot->yWidth = y.width;
  slot->yHeight = y.height;
  slot->yPitch = y.width;
  slot->uvWidth = cb.width;
  slot->uvHeight = cb.height;
  slot->uvPitch = 2 * cb.width;
  slot->y.resize(static_cast<size_t>(y.width) * y.height);
  slot->uv.resize(static_cast<size_t>(slot->uvPitch) * cb.height);
  for (int row = 0; row < y.height; ++row)
    std::memcpy(slot->y.data() + static_cast<size_t>(row) * y.width, y.data + static_cast<ptrdiff_t>(row) * y.stride,
                static_cast<size_t>(y.width));
  for (int row = 0; row < cb.height; ++row) {
    const unsigned char* u = cb.data + static_cast<ptrdiff_t>(row) * cb.stride;
    const unsigned char* v = cr.data + static_cast<ptrdiff_t>(row) * cr.stride;
    uint8_t* out = slot->uv.data() + static_cast<size_t>(row) * slot->uvPitch;
    for (int x = 0; x < cb.width; ++x) {
      out[2 * x] = u[x];
      out[2 * x + 1] = v[x];
    }
  }
}

// --- The decode thread ---

int64_t WindowDistance(const TheoraDecoder* d, int64_t packet, int64_t wanted) {
  const int64_t n = d->packetCount;
  return ((packet - wanted) % n + n) % n;
}

StockSlot* FindSlot(TheoraDecoder* d, int64_t packet) {
  for (StockSlot& s : d->stock)
    if (s.used && s.packet == packet) return &s;
  return nullptr;
}

StockSlot* FreeSlot(TheoraDecoder* d) {
  for (StockSlot& s : d->stock)
    if (!s.used) return &s;
  return nullptr;
}

void ThreadMain(TheoraDecoder* d) {
  std::unique_lock<std::mutex> lk(d->lock);
  const int64_t size = static_cast<int64_t>(d->stock.size());
  for (;;) {
    if (d->exitRequest) {
      d->state = kExited;
      d->frameReady.notify_all();
      return;
    }
    if (d->seekRequest) {
      d->state = kSeeking;
      const int64_t target = d->seekTarget;
      d->seekRequest = false;
      for (StockSlot& s : d->stock) s.used = false;
      lk.unlock();
      RestartBefore(d, target);
      const bool ok = FeedPackets(d, target - d->decoderPacket);
      lk.lock();
      d->endOfData = !ok;
      d->state = kDecoding;
      d->frameReady.notify_all();
      continue;
    }
    if (!d->started) {
      d->state = kPaused;
      d->wakeThread.wait(lk);
      continue;
    }
    const int64_t wanted = d->wantedPacket;
    // Slots outside the window of the next `size` packets (wrapping at the
    // end) will not be shown.
    for (StockSlot& s : d->stock)
      if (s.used && WindowDistance(d, s.packet, wanted) >= size) s.used = false;
    // The first packet of the window, in showing order, that the stock
    // lacks.
    int64_t target = -1;
    for (int64_t k = 0; k < size && target < 0; ++k) {
      const int64_t p = (wanted + k) % d->packetCount;
      if (!FindSlot(d, p)) target = p;
    }
    StockSlot* free = FreeSlot(d);
    const int64_t at = d->decoderPacket;
    if (target < 0 || !free || (d->endOfData && target > at)) {
      // Stock full (or nothing more to read): wait for the clock to move.
      d->state = kStockFull;
      d->wakeThread.wait(lk);
      continue;
    }
    d->state = kDecoding;
    if (target == at) {
      lk.unlock();
      StorePicture(d, free);
      lk.lock();
      free->packet = target;
      free->used = true;
      d->frameReady.notify_all();
      continue;
    }
    lk.unlock();
    bool ok;
    if (at >= 0 && target > at) {
      ok = FeedPackets(d, target - at);
    } else {
      // Behind the decoder (a seek back, or a looping movie going on across
      // its end): start over from the nearest keyframe before it.
      RestartBefore(d, target);
      ok = FeedPackets(d, target - d->decoderPacket);
    }
    lk.lock();
    d->endOfData = !ok;
    if (!ok) d->frameReady.notify_all();
  }
}

// --- Opening ---

bool ReadHeaders(TheoraDecoder* d) {
  int headers = 0;
  ogg_page page;
  ogg_packet packet;
  bool found = false;
  while (headers < 3) {
    while (ogg_sync_pageout(&d->sync, &page) <= 0)
      if (ReadMore(d) == 0) return false;
    if (!found) {
      if (!ogg_page_bos(&page)) continue;
      ogg_stream_state test;
      if (ogg_stream_init(&test, ogg_page_serialno(&page)) != 0) return false;
      ogg_stream_pagein(&test, &page);
      if (ogg_stream_packetout(&test, &packet) == 1 &&
          th_decode_headerin(&d->info, &d->comment, &d->setup, &packet) > 0) {
        d->stream = test;
        d->streamReady = true;
        d->serial = ogg_page_serialno(&page);
        found = true;
        headers = 1;
      } else {
        ogg_stream_clear(&test);
        continue;
      }
    } else if (ogg_page_serialno(&page) == d->serial) {
      ogg_stream_pagein(&d->stream, &page);
    } else {
      continue;
    }
    while (headers < 3) {
      const int r = ogg_stream_packetout(&d->stream, &packet);
      if (r == 0) break;
      if (r < 0) return false;
      // A data packet before the third header: damaged headers.
      if (th_decode_headerin(&d->info, &d->comment, &d->setup, &packet) <= 0) return false;
      ++headers;
    }
  }
  return true;
}

bool ScanIndex(TheoraDecoder* d) {
  Rewind(d);
  ogg_packet packet;
  int64_t frame = -1;
  d->indexing = true;
  struct EndIndexing {
    TheoraDecoder* d;
    ~EndIndexing() { d->indexing = false; }
  } end{d};
  while (NextVideoPacket(d, &packet)) {
    if (d->packetCount >= kMaxPackets) return false;
    // Every packet is one frame (a dropped frame is an empty packet); a
    // granule position names the frame of the packet that ends its page.
    frame = packet.granulepos >= 0 ? th_granule_frame(d->dec, packet.granulepos) : frame + 1;
    if (frame < 0 || frame >= kMaxPackets) return false;
    d->keyframes.push_back(th_packet_iskeyframe(&packet) == 1 ? 1 : 0);
    while (static_cast<int64_t>(d->timeTable.size()) <= frame)
      d->timeTable.push_back(static_cast<int32_t>(d->packetCount));
    ++d->packetCount;
  }
  return true;
}

void Release(TheoraDecoder* d) {
  if (d->thread.running()) {
    {
      std::lock_guard<std::mutex> lk(d->lock);
      d->exitRequest = true;
    }
    d->wakeThread.notify_all();
    d->thread.join();
  }
  delete d;
}

// Plane graphs only where the device converts them with its shaders (shader
// model 2 or later); the software renderer answers version 0.
bool PlanesWanted(const TheoraDecoder* d, int wantPlanes) {
  return wantPlanes && !d->planesOff && Graphics_GetShaderVersion() > 199;
}

// Writes the slot's planes into the plane graphs.
bool UploadPlanes(TheoraDecoder* d, const StockSlot& s) {
  MoviePlanes planes;
  planes.y = s.y.data();
  planes.yWidth = s.yWidth;
  planes.yHeight = s.yHeight;
  planes.yPitch = s.yPitch;
  planes.uv = s.uv.data();
  planes.uvWidth = s.uvWidth;
  planes.uvHeight = s.uvHeight;
  planes.uvPitch = s.uvPitch;
  return MoviePlanes_Upload(planes, &d->yGraph, &d->uvGraph);
}

void ConvertCurrent(TheoraDecoder* d, const StockSlot& s) {
  TheoraYuv_ToXrgb(s.y.data(), s.yPitch, std::min(s.yWidth, d->rgb.width), std::min(s.yHeight, d->rgb.height),
                   s.uv.data(), s.uvPitch, s.uvWidth, s.uvHeight, &d->rgb);
}

}  // namespace

TheoraDecoder* TheoraMovie_Open(const StreamDataFuncs* funcs, intptr_t data, int stockSize, int option, int planesOff,
                                int async) {
  if (!funcs || stockSize < 1) return nullptr;
  char magic[4] = {};
  if (funcs->Read(magic, 1, 4, data) != 4 || std::memcmp(magic, "OggS", 4) != 0) {
    funcs->Seek(data, 0, 0);
    return nullptr;
  }
  funcs->Seek(data, 0, 0);
  auto* d = new (std::nothrow) TheoraDecoder;
  if (!d) {
    Log_AddTextShiftJis("Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  d->funcs = funcs;
  d->data = data;
  d->option = option;
  d->planesOff = planesOff;
  ogg_sync_init(&d->sync);
  th_info_init(&d->info);
  th_comment_init(&d->comment);
  // The frame size is bounded before the decoder makes room for frames.
  if (!ReadHeaders(d) || d->info.fps_numerator == 0 || d->info.fps_denominator == 0 ||
      !Movie_FrameSizeAllowed(d->info.frame_width, d->info.frame_height, u"Theora stream")) {
    Release(d);
    funcs->Seek(data, 0, 0);
    return nullptr;
  }
  d->dec = th_decode_alloc(&d->info, d->setup);
  d->frameRate = static_cast<double>(d->info.fps_numerator) / d->info.fps_denominator;
  d->width = static_cast<int>(d->info.frame_width);
  d->height = static_cast<int>(d->info.frame_height);
  // A stream without a frame cannot be shown, looped or sought.
  if (!d->dec || !ScanIndex(d) || d->packetCount == 0 || d->timeTable.empty() || !(d->frameRate > 0)) {
    Release(d);
    funcs->Seek(data, 0, 0);
    return nullptr;
  }
  Rewind(d);
  if (BaseImage_CreateXrgb8(d->width, d->height, &d->rgb) != 0) {
    Log_AddTextShiftJis("Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
    Release(d);
    return nullptr;
  }
  BaseImage_FillColor(&d->rgb, 0, 0, 0, 255);
  d->stock.resize(static_cast<size_t>(std::min<int64_t>(stockSize, d->packetCount)));
  if (!d->thread.start([d] { ThreadMain(d); })) {
    Log_AddTextShiftJis("Theora ムービーデコード用スレッドの作成に失敗しました\n");
    Release(d);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lk(d->lock);
    d->currentFrame = 0;
    d->wantedPacket = d->timeTable[0];
    d->seekTarget = d->wantedPacket;
    d->seekRequest = true;
    d->started = true;
  }
  d->wakeThread.notify_all();
  // Frame 0 in every form; plane graphs are made on the main thread only
  // (an asynchronous open leaves them to the first draw).
  TheoraMovie_DecodeFrame(d, 1, async ? 0 : 1, 1, 0);
  return d;
}

int TheoraMovie_StopThread(TheoraDecoder* d) {
  if (!d) return -1;
  Release(d);
  return 0;
}

int TheoraMovie_GetInfo(const TheoraDecoder* d, TheoraMovieInfo* info) {
  if (!d || !info) return -1;
  info->frameRate = d->frameRate;
  info->frameCount = static_cast<int32_t>(d->timeTable.size());
  info->width = d->width;
  info->height = d->height;
  return 0;
}

int TheoraMovie_GetCurrentFrame(TheoraDecoder* d) {
  if (!d) return -1;
  std::lock_guard<std::mutex> lk(d->lock);
  return d->currentFrame;
}

int TheoraMovie_Advance(TheoraDecoder* d, int n) {
  if (!d || n <= 0) return 0;
  const int64_t count = static_cast<int64_t>(d->timeTable.size());
  {
    std::lock_guard<std::mutex> lk(d->lock);
    d->currentFrame = static_cast<int32_t>((d->currentFrame + static_cast<int64_t>(n)) % count);
    d->wantedPacket = d->timeTable[static_cast<size_t>(d->currentFrame)];
  }
  d->rgbCurrent = d->planesCurrent = false;
  d->wakeThread.notify_all();
  return 0;
}

int TheoraMovie_SeekFrame(TheoraDecoder* d, int frame) {
  if (!d) return -1;
  const int count = static_cast<int>(d->timeTable.size());
  frame = std::clamp(frame, 0, count - 1);
  const int64_t packet = d->timeTable[static_cast<size_t>(frame)];
  {
    std::lock_guard<std::mutex> lk(d->lock);
    if (packet == d->wantedPacket) return 0;
    d->wantedPacket = packet;
    d->currentFrame = frame;
    d->seekTarget = packet;
    d->seekRequest = true;
  }
  d->rgbCurrent = d->planesCurrent = false;
  d->wakeThread.notify_all();
  return 0;
}

int TheoraMovie_DecodeFrame(TheoraDecoder* d, int wantRgb, int wantPlanes, int wantSurface, int async) {
  (void)wantSurface;  // no device surface is held
  (void)async;
  if (!d) return 0;
  const bool rgb = wantRgb && !d->rgbCurrent;
  const bool planes = PlanesWanted(d, wantPlanes) && !d->planesCurrent;
  if (!rgb && !planes) return 0;
  std::unique_lock<std::mutex> lk(d->lock);
  const StockSlot* slot = nullptr;
  d->frameReady.wait(lk, [&] {
    if (d->state == kExited) return true;
    if (d->seekRequest || d->state == kSeeking) return false;
    slot = FindSlot(d, d->wantedPacket);
    return slot != nullptr || d->endOfData;
  });
  if (!slot) return 0;
  // Converted outside the lock: the slot holds the wanted packet, which only
  // this thread changes (with a seek or an advance), and the decode thread
  // never drops or refills the wanted packet's slot.
  lk.unlock();
  if (planes) d->planesCurrent = UploadPlanes(d, *slot);
  if (rgb) {
    ConvertCurrent(d, *slot);
    d->rgbCurrent = true;
  }
  return 1;
}

BASEIMAGE* TheoraMovie_GetFrameImage(TheoraDecoder* d) {
  if (!d) return nullptr;
  if (!d->rgbCurrent) TheoraMovie_DecodeFrame(d, 1, 0, 0, 0);
  return &d->rgb;
}

int TheoraMovie_GetYGraph(TheoraDecoder* d) { return d ? d->yGraph : -1; }
int TheoraMovie_GetUVGraph(TheoraDecoder* d) { return d ? d->uvGraph : -1; }
void* TheoraMovie_GetYuvSurface(TheoraDecoder*) { return nullptr; }

int TheoraMovie_SetRestartFromFirstPage(TheoraDecoder* d, int flag) {
  if (!d) return -1;
  d->restartFromFirstPage = flag != 0;
  return 0;
}

int64_t TheoraMovie_GetPacketsRead(TheoraDecoder* d) { return d ? d->packetsRead.load() : -1; }

int TheoraMovie_MarkSurfaceLost(TheoraDecoder* d) {
  if (!d) return -1;
  d->rgbCurrent = d->planesCurrent = false;
  return 0;
}

}  // namespace DaDor
