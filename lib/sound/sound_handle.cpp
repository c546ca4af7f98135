/*
 * Keeps the sound handles: it loads files, memory images and caller streams, plays them and sets
 * volume, pan, rate, position and loop points. A sound is either a buffer sound, decoded whole and
 * copied into up to ten device buffers, or a stream sound, whose parts are decoded piece by piece
 * into one ring buffer. For a stream, AddStreamSound attaches a part and makes the ring,
 * Sound_PrepareStream does the first fill, and the refill client then calls RefillEntry to keep
 * data ahead of the play cursor. The decoder's place, the ring's write position and the played
 * position live in the entry and change under the Sound type lock. Setting a loop point on a
 * buffer sound first rebuilds it as a stream under the same handle number.
 */
#include "lib/sound/sound_handle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/file_path.h"
#include "lib/base/handle.h"
#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/pump.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_system.h"
#include "lib/sound/sound_thread.h"

namespace DaDor {
namespace {

constexpr int kMaxBuffers = 10;
constexpr int kMaxParts = 3;
constexpr int kMaxSoundHandles = 32768;
// A writePos of this value means the ring holds no data yet; real positions run from 0 to the ring
// size less one, so the two cannot be confused.
constexpr int kFirstFillMark = -800;
// Decoded sound longer than this is streamed by LoadMemImageBase instead of being held in device
// buffers.
constexpr int64_t kLongestBufferSeconds = 180;

// One source in a stream's playing order, with its own converter. ReleaseParts gives back whatever
// the part holds.
struct StreamPart {
  int8_t loopCount;  // 0 once, n: n + 1 times, -1 for ever from the loop start
  // 3: read from the given stream while it plays; 2: the source's bytes copied to memory and
  // decoded while it plays; 0: decoded at once and kept as a WAV image of plain PCM.
  int32_t dataKind;
  // Owned by the part for kinds 0 and 2; null for kind 3.
  uint8_t* image;
  int32_t imageSize;
  StreamDataFuncs funcs;
  intptr_t data;  // the part stream (memory stream over the image, or the caller's file)
  // Used only while loopCount is -1; counted repeats start again from sample 0.
  int32_t loopStartSample;
  int32_t endSample;  // -1: the end of the data
  SoundConv conv;
  int32_t fileStream;    // kind 3: the file the part keeps open
  int32_t closesStream;  // kind 3: the caller's stream, closed through its Close with the part
};

// The record behind a sound handle, shared by both kinds of sound; `stream` tells which group of
// fields is in use.
struct SoundEntry {
  HandleEntryHeader header;
  int32_t movie;
  int32_t bufferCount;
  // Set while Sound_SuspendAll holds the buffer; wasPlaying then remembers whether letting go must
  // start it again.
  int32_t suspended[kMaxBuffers];
  int32_t wasPlaying[kMaxBuffers];
  SoundBuffer buffers[kMaxBuffers];
  WaveFormat format;
  int32_t stream;
  // Stream state.
  int32_t playType;
  int32_t ringSize;
  // Ring offset for the next write, or kFirstFillMark before the first one.
  int32_t writePos;
  // A play cursor between this offset and writePos, going round the ring, means it is time to
  // write more.
  int32_t refillMark;
  StreamPart parts[4];
  // Set for parts added from a path or an image; it makes ReleaseParts close the file stream of a
  // kind 3 part.
  uint8_t ownsStream[4];
  int32_t partCount;
  int32_t currentPart;
  int32_t repeatsDone;
  // How far the current part has been decoded, in output bytes from that part's start. It runs
  // ahead of `position`, which follows what is heard.
  int64_t decodedBytes;
  // Set by a kind 3 part; it selects the 13 second ring instead of the 1 second one.
  int32_t fromFile;
  int64_t totalSamples;
  // Bytes played, moved on by Sound_UpdateStreamPosition from the movement of the ring's play
  // cursor.
  int64_t position;
  uint32_t lastCursor;
  // The refill pass serves only active streams. Clearing it makes the next Sound_PrepareStream
  // seek the decoder and fill the ring afresh.
  uint8_t active;
  // The last sound data is in the ring and only silence follows it.
  uint8_t endReached;
  // The ring holds a jump back to a loop start that the play cursor has not passed yet. There is
  // room to record one such jump, so no second one is written until this clears.
  uint8_t wrapPending;
  // The last part has been decoded to its end at least once since the last rewind or restart.
  uint8_t finished;
  // Value `position` takes when the cursor passes loopRestartOffset.
  int64_t loopStartBytes;
  // With endCursor, the play cursor at the moment the end was written, this tells RefillEntry when
  // the last sample has been heard.
  int32_t endDataOffset;
  int32_t endCursor;
  int32_t loopRestartOffset;
  HandleListNode streamNode;
  int32_t inStreamList;
  // Buffer sounds.
  int32_t pcmSize;
  void* pcm;
  // Count of the users of `pcm`; the block and the counter are freed together when it falls to 0.
  int32_t* pcmRef;
  // The buffer started last; Sound_Play moves on from it, and the position and getter calls ask
  // it.
  int32_t currentBuffer;
  int32_t channelVolumes[8];
  int32_t pan;
  int32_t frequency;
};

struct HandleModule {
  int started = 0;
  int loadDataType = 0;
  // The stream sounds, in the order they were made. Guarded by the Sound
  // type lock alone: joining (first part), leaving (deletion) and the refill
  // pass's walk all hold it, so a second lock for the list would guard
  // nothing more and only add a lock order to keep.
  HandleListNode streamHead{};
  HandleListNode streamTail{};
  int client = -1;
};

// A local static, so the record is built at the first call, whatever the order in which other
// static objects are set up.
HandleModule& H() {
  static HandleModule h;
  return h;
}

// Holds the Sound type lock for a scope. Functions that hold it call others that take it again, as
// Sound_PlayStream does with Sound_StopStream, so the lock has to admit the thread that already
// owns it.
class TypeLock {
 public:
  TypeLock() { Sound_Lock(); }
  ~TypeLock() { Sound_Unlock(); }
  TypeLock(const TypeLock&) = delete;
  TypeLock& operator=(const TypeLock&) = delete;
};

// Null for a handle of another type, a missing record, or one whose asynchronous load is still
// counted, so callers need just this one test.
SoundEntry* Entry(int handle) {
  if (Handle_TypeOf(handle) != kHandleTypeSound) return nullptr;
  auto* e = Handle_GetEntryAs<SoundEntry>(handle);
  if (!e || e->header.asyncLoadCount != 0) return nullptr;
  return e;
}

// The entry of a handle that may be used now (device open).
SoundEntry* Usable(int handle) {
  if (!SoundSystem_IsReady()) return nullptr;
  return Entry(handle);
}

// Rounds up to a multiple of `ba`, for v of 0 or more: 10 with frames of 4 gives 12, where FloorTo
// gives 8. Ring offsets and amounts stay on whole frames, which keeps the channels from slipping.
int64_t CeilTo(int64_t v, int64_t ba) { return ba * ((v + ba - 1) / ba); }
int64_t FloorTo(int64_t v, int64_t ba) { return ba * (v / ba); }

// 3328 / 256 is 13 seconds for file streams, 256 / 256 is one second for memory. At 176,400 bytes
// a second (44.1 kHz, 16-bit stereo) that is 2,293,200 or 176,400 bytes.
int64_t RingSizeFor(const WaveFormat& f, int fromFile) {
  return CeilTo((static_cast<int64_t>(f.avgBytesPerSec) * (fromFile ? 3328 : 256)) >> 8, f.blockAlign);
}
// First fill: 12.75 seconds from a file or 0.75 from memory, so it stays inside the ring.
int64_t PrefillFor(const WaveFormat& f, int fromFile) {
  return FloorTo((static_cast<int64_t>(f.avgBytesPerSec) * (fromFile ? 3264 : 192)) >> 8, f.blockAlign);
}
// How far the refill mark lies behind the write position. It is a quarter second short of the
// ring, so one minimum step of an eighth written at the mark still does not reach the play cursor.
int64_t MarkDistanceFor(const WaveFormat& f, int fromFile) {
  return CeilTo((static_cast<int64_t>(f.avgBytesPerSec) * (fromFile ? 3264 : 192)) >> 8, f.blockAlign);
}
// The lead to aim for, in 1/512 seconds: 6144 is 12 seconds, 192 is 0.375 seconds.
int64_t TargetFor(int fromFile) { return fromFile ? 6144 : 192; }
// An eighth of a second in whole frames: 176,400 bytes a second gives 22,050, cut to 22,048 for
// 4-byte frames.
int64_t MinStepFor(const WaveFormat& f) { return FloorTo(f.avgBytesPerSec >> 3, f.blockAlign); }

// ---- the ring writer ---------------------------------------------------

struct StreamWriter {
  uint32_t lockOffset;
  uint8_t* p1;
  uint8_t* p2;
  uint32_t n1;
  uint32_t n2;
  uint32_t filled1;
  uint32_t filled2;
  uint32_t left1;
  uint32_t left2;
  uint32_t ringSize;
};

uint32_t WriterLeft(const StreamWriter& w) { return w.left1 + w.left2; }

// Ring offset of the next byte to be written. With a ring of 1000 locked at 900 for 300, n1 is 100
// and n2 is 200: 50 bytes in it gives 950, and 130 bytes in gives 30. The modulo turns a single
// piece that ends exactly at the ring's end into offset 0.
uint32_t WriterNextOffset(const StreamWriter& w) {
  if (w.left1 > 0) return w.lockOffset + w.n1 - w.left1;
  if (w.n2 == 0) return (w.lockOffset + w.n1) % w.ringSize;
  return w.n2 - w.left2;
}

// Decodes up to `want` bytes into the locked stretch and returns how many came. It stops at the
// first short read; whether that was the end of the sound shows when the caller asks again and
// gets 0.
int WriterDecode(StreamWriter* w, SoundConv* c, int64_t want) {
  int total = 0;
  while (want > 0 && WriterLeft(*w) > 0) {
    uint8_t* dst;
    uint32_t room;
    if (w->left1 > 0) {
      dst = w->p1 + w->filled1;
      room = w->left1;
    } else {
      dst = w->p2 + w->filled2;
      room = w->left2;
    }
    // One read never crosses from the first piece to the second, because the two are not adjacent
    // in memory.
    const int ask = static_cast<int>(std::min<int64_t>(room, want));
    const int got = SoundConvert_Read(c, dst, ask);
    if (got <= 0) break;
    if (w->left1 > 0) {
      w->filled1 += got;
      w->left1 -= got;
    } else {
      w->filled2 += got;
      w->left2 -= got;
    }
    want -= got;
    total += got;
    if (got < ask) break;
  }
  return total;
}

// Silence: 128 for 8-bit data (its midpoint), 0 otherwise.
void WriterFillSilence(StreamWriter* w, const WaveFormat& f, int64_t bytes) {
  const int value = f.bitsPerSample == 8 ? 128 : 0;
  uint32_t n = static_cast<uint32_t>(std::min<int64_t>(bytes, w->left1));
  std::memset(w->p1 + w->filled1, value, n);
  w->filled1 += n;
  w->left1 -= n;
  bytes -= n;
  n = static_cast<uint32_t>(std::min<int64_t>(bytes, w->left2));
  // p2 may be null, in which case left2 is 0 and nothing is touched.
  if (n > 0) std::memset(w->p2 + w->filled2, value, n);
  w->filled2 += n;
  w->left2 -= n;
}

// Locks `bytes` from `offset` and starts an empty writer over them. After a 0 the caller must hand
// the same pieces to SoundBuffer_Unlock; after -1 there is nothing to unlock.
int WriterLock(StreamWriter* w, SoundBuffer* b, uint32_t offset, uint32_t bytes, uint32_t ring) {
  std::memset(w, 0, sizeof(*w));
  void* p1 = nullptr;
  void* p2 = nullptr;
  if (SoundBuffer_Lock(b, offset, bytes, &p1, &w->n1, &p2, &w->n2) != 0) return -1;
  w->p1 = static_cast<uint8_t*>(p1);
  w->p2 = static_cast<uint8_t*>(p2);
  w->lockOffset = offset;
  w->left1 = w->n1;
  w->left2 = w->p2 ? w->n2 : 0;
  // Without a second piece its size must be 0 as well, since WriterNextOffset tells the one-piece
  // case by n2.
  if (!w->p2) w->n2 = 0;
  w->ringSize = ring;
  return 0;
}

// ---- handle records ------------------------------------------------------

void Sound_InitEntry(HandleEntryHeader* record) {
  auto* e = reinterpret_cast<SoundEntry*>(record);
  std::fill(std::begin(e->channelVolumes), std::end(e->channelVolumes), 0);
  e->pan = 0;
  e->frequency = 0;
  e->partCount = 0;
}

// Releases every part, each from the top down: the converter, then the stream it reads, then the
// memory under that stream.
void ReleaseParts(SoundEntry* e) {
  for (int i = 0; i < e->partCount; ++i) {
    StreamPart& p = e->parts[i];
    SoundConvert_Release(&p.conv);
    // For kinds 0 and 2 `data` is the memory stream AddStreamSound opened over the part's image.
    // For kind 3 it belongs to a file or to the caller and is dealt with below.
    if (p.dataKind != 3 && p.data) MemStream_Close(reinterpret_cast<MemStream*>(p.data));
    if (p.dataKind == 3 && e->ownsStream[i] && p.fileStream > 0) FileStream_Close(p.fileStream);
    if (p.dataKind == 3 && p.closesStream && p.funcs.Close) p.funcs.Close(p.data);
    if (p.image) Memory_Free(p.image);
    // Leaves a blank slot, with a blank converter, for a later AddStreamSound.
    std::memset(&p, 0, sizeof(p));
  }
  e->partCount = 0;
}

void ReleaseBuffers(SoundEntry* e) {
  for (SoundBuffer& b : e->buffers)
    if (SoundBuffer_HasObject(&b)) {
      SoundBuffer_Stop(&b, 0);
      SoundBuffer_Terminate(&b);
    }
}

// Called by the handle manager when a sound is deleted. It also serves for half-loaded sounds, so
// each resource is tested before it is given back.
int Sound_DeleteEntry(HandleEntryHeader* record) {
  auto* e = reinterpret_cast<SoundEntry*>(record);
  TypeLock lock;
  if (e->stream) {
    if (SoundBuffer_HasObject(&e->buffers[0])) SoundBuffer_Stop(&e->buffers[0], 0);
    if (e->inStreamList) {
      // Out of the list before the parts and the ring go, so that the refill pass cannot come
      // across an entry in pieces.
      Handle_ListRemove(&e->streamNode);
      e->inStreamList = 0;
    }
    e->active = 0;
    ReleaseParts(e);
    ReleaseBuffers(e);
    return 0;
  }
  ReleaseBuffers(e);
  // An entry whose load failed before the counter was made has a null pcmRef, and nothing is freed
  // here.
  if (e->pcmRef && --*e->pcmRef <= 0) {
    Memory_Free(e->pcm);
    Memory_Free(e->pcmRef);
  }
  e->pcm = nullptr;
  e->pcmRef = nullptr;
  return 0;
}

// Adds a sound handle and notes the movie mark. `wanted` is -1 for a new sound;
// Sound_CreateStreamHandle passes the old number to get it back.
int CreateHandle(const SoundLoadSettings* s, int wanted) {
  const int h = Handle_Add(kHandleTypeSound, 0, wanted);
  if (h == -1) return -1;
  SoundEntry* e = Entry(h);
  if (!e) return -1;
  e->movie = s ? s->movie : 0;
  return h;
}

// Makes the first buffer and duplicates it. Only the first has to succeed: if five are asked for
// and the third duplicate fails, the sound goes on with three, and bufferCount says so.
int CreateBuffers(SoundEntry* e, const WaveFormat& f, uint32_t size, int count) {
  if (SoundBuffer_Initialize(&e->buffers[0], size, &f, nullptr) != 0) {
    Log_FormatWide(u"DirectSoundBuffer の作成に失敗しました\n");
    return -1;
  }
  int made = 1;
  for (; made < count; ++made)
    if (SoundBuffer_Duplicate(&e->buffers[made], &e->buffers[0]) != 0) break;
  e->bufferCount = made;
  return 0;
}

// Equal points mean no loop, which is what zeroed settings give. Whether the start lies before the
// end is checked later, in Sound_SetLoopSamplePos.
bool HasLoop(const SoundLoadSettings& s) { return s.loopStartSample != s.loopEndSample; }

// ---- stream parts ------------------------------------------------------

void RefreshTotal(SoundEntry* e) {
  int64_t total = 0;
  const int ba = std::max<int>(e->format.blockAlign, 1);
  for (int i = 0; i < e->partCount; ++i) total += SoundConvert_GetDestSize(&e->parts[i].conv) / ba;
  e->totalSamples = total;
}

// Reads a stream from its start into a new block that the caller frees with Memory_Free. Returns
// the bytes actually read, which may be fewer than the stream's size, or -1 without a block when
// the size is unusable or memory runs out.
int64_t ReadStreamWhole(const StreamDataFuncs* f, intptr_t data, uint8_t** out) {
  *out = nullptr;
  f->Seek(data, 0, SEEK_END);
  const int64_t size = f->Tell(data);
  f->Seek(data, 0, SEEK_SET);
  if (size < 0 || size > INT32_MAX) return -1;
  auto* block =
      static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(std::max<int64_t>(size, 1)), __FILE__, __LINE__));
  if (!block) return -1;
  const size_t got = f->Read(block, 1, static_cast<size_t>(size), data);
  *out = block;
  return static_cast<int64_t>(got);
}

// Builds a WAV file in memory around plain PCM, so that decoded sound can be played through the
// same converter path as any file. The caller owns the block. The header is 12 bytes of RIFF, 26
// of "fmt " and 8 of "data", 46 in all; 1000 bytes of PCM give an image of 1046.
uint8_t* MakeWaveImage(const WaveFormat& f, const void* pcm, int bytes, int* size) {
  *size = 46 + bytes;
  auto* p = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(*size), __FILE__, __LINE__));
  if (!p) {
    Log_FormatWide(u"仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  auto put32 = [](uint8_t* d, uint32_t v) { std::memcpy(d, &v, 4); };
  std::memcpy(p, "RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk head: 46 + bytes - 8.
  put32(p + 4, static_cast<uint32_t>(38 + bytes));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  put32(p + 16, 18);
  WaveFormat w = f;
  // The chunk ends after these 18 bytes, so it must not announce extra ones.
  w.extraSize = 0;
  std::memcpy(p + 20, &w, 18);
  std::memcpy(p + 38, "data", 4);
  put32(p + 42, static_cast<uint32_t>(bytes));
  if (bytes > 0) std::memcpy(p + 46, pcm, static_cast<size_t>(bytes));
  return p;
}

// Takes decoding and the played position back to the start of the first part. The decoder and the
// ring are not touched: with `active` cleared, the next Sound_PrepareStream seeks and fills them.
void Rewind(SoundEntry* e) {
  e->wrapPending = 0;
  e->finished = 0;
  e->decodedBytes = 0;
  e->position = 0;
  e->repeatsDone = 0;
  e->currentPart = 0;
  e->active = 0;
}

// inStreamList keeps the node from being linked a second time and tells the deletion whether there
// is anything to unlink.
void StreamListInsert(SoundEntry* e) {
  HandleModule& m = H();
  if (e->inStreamList) return;
  Handle_ListInsert(&m.streamHead, &e->streamNode, e->header.handle, e);
  e->inStreamList = 1;
}

// Attaches one source to a stream sound, and with the first one also makes the ring and joins the
// stream list. On success *closeCaller is 1 when the source was copied and the caller should close
// its stream, 0 when the part goes on reading it. On -1 the caller's stream is left open and the
// new slot is not counted. Loop points found in the source are passed back through `s`.
int AddStreamSound(SoundLoadSettings* s, const StreamDataFuncs* funcs, intptr_t data, int loopCount, int handle,
                   int dataKind, int* closeCaller) {
  SoundEntry* e = Entry(handle);
  if (!e) return -1;
  TypeLock lock;
  if (e->partCount > 0) {
    if (!e->stream) {
      Log_FormatWide(u"ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
      return -1;
    }
    // A later part changes the playing order and the total length, so it is accepted only while
    // the ring stands still.
    if (SoundBuffer_IsPlaying(&e->buffers[0]) == 1) {
      Log_FormatWide(u"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
      return -1;
    }
    if (e->partCount >= kMaxParts) {
      Log_FormatWide(u"ストリーム風サウンドの制御データ領域がいっぱいです\n");
      return -1;
    }
    // A ring that already holds the end of the sound (the first fill went
    // past a short first part) would never play the new part: the next play
    // prepares the stream again from its start.
    if (e->endReached) {
      Rewind(e);
      e->endReached = 0;
    }
  }
  StreamPart& p = e->parts[e->partCount];
  // The converter has to be blank before it is set up.
  std::memset(&p, 0, sizeof(p));
  p.dataKind = dataKind;
  p.endSample = -1;
  funcs->Seek(data, 0, SEEK_SET);
  const StreamDataFuncs* mem = File_GetMemStreamFuncs();
  // Opens a memory stream over p.image and sets up the part's converter on it. On false some of
  // this may already exist; dropImage clears it.
  auto openImage = [&]() -> bool {
    MemStream* ms = MemStream_Open(p.image, p.imageSize);
    if (!ms) return false;
    p.funcs = *mem;
    p.data = reinterpret_cast<intptr_t>(ms);
    return SoundConvert_Setup(&p.conv, &p.funcs, p.data, s->convertFlags, s->sampleWidth, s->convertOption) == 0;
  };
  // Undoes openImage and frees the image. The converter goes first and the bytes last, as each
  // reads from the next.
  auto dropImage = [&]() {
    SoundConvert_Release(&p.conv);
    if (p.data) MemStream_Close(reinterpret_cast<MemStream*>(p.data));
    if (p.image) Memory_Free(p.image);
    std::memset(&p, 0, sizeof(p));
  };
  if (dataKind == 3) {
    e->fromFile = 1;
    p.funcs = *funcs;
    p.data = data;
    if (SoundConvert_Setup(&p.conv, &p.funcs, p.data, s->convertFlags, s->sampleWidth, s->convertOption) != 0) {
      Log_FormatWide(u"音声データのオープンに失敗しました");
      // Forgets the stream without closing it: on failure that remains the caller's job.
      std::memset(&p, 0, sizeof(p));
      return -1;
    }
    *closeCaller = 0;
  } else if (dataKind == 2) {
    const int64_t size = ReadStreamWhole(funcs, data, &p.image);
    if (size < 0) {
      Log_FormatWide(u"音声データの読み込みに失敗しました");
      return -1;
    }
    p.imageSize = static_cast<int32_t>(size);
    if (!openImage()) {
      dropImage();
      Log_FormatWide(u"音声データのオープンに失敗しました");
      return -1;
    }
    *closeCaller = 1;
  } else {
    // Kind 0: read everything, decode it through a temporary converter, and wrap the PCM in a WAV
    // image that the part then reads.
    uint8_t* whole = nullptr;
    const int64_t size = ReadStreamWhole(funcs, data, &whole);
    if (size < 0) {
      Log_FormatWide(u"音声データの読み込みに失敗しました");
      return -1;
    }
    MemStream* ms = MemStream_Open(whole, size);
    SoundConv tmp{};
    WaveFormat f{};
    void* pcm = nullptr;
    int pcmSize = 0;
    const bool ok = ms &&
                    SoundConvert_Setup(&tmp, mem, reinterpret_cast<intptr_t>(ms), s->convertFlags, s->sampleWidth,
                                       s->convertOption) == 0 &&
                    SoundConvert_ConvertAll(&tmp, &f, &pcm, &pcmSize) == 0;
    // Released whether or not the set-up worked; then its stream, then the bytes under the stream.
    SoundConvert_Release(&tmp);
    if (ms) MemStream_Close(ms);
    Memory_Free(whole);
    if (!ok) {
      if (pcm) Memory_Free(pcm);
      Log_FormatWide(u"音声データの変換に失敗しました");
      return -1;
    }
    int imageSize = 0;
    p.image = MakeWaveImage(f, pcm, pcmSize, &imageSize);
    // The image holds its own copy of the PCM.
    Memory_Free(pcm);
    if (!p.image) return -1;
    p.imageSize = imageSize;
    if (!openImage()) {
      dropImage();
      Log_FormatWide(u"音声データの変換に失敗しました");
      return -1;
    }
    *closeCaller = 1;
  }
  // Loop points from the caller win over those in the source. Kind 0 is left out because its
  // image, built above, carries only the format and the data.
  if (dataKind != 0 && !HasLoop(*s)) {
    int ls = -1;
    int le = -1;
    if (SoundConvert_GetLoopPoints(&p.conv, &ls, &le) == 0 && ls >= 0 && le >= 0) {
      s->loopStartSample = ls;
      s->loopEndSample = le;
    }
  }
  WaveFormat f{};
  SoundConvert_GetFormat(&p.conv, &f);
  if (e->partCount > 0) {
    // All parts are decoded into one ring, which has a single format, so a later part must match
    // it exactly.
    if (std::memcmp(&f, &e->format, sizeof(f)) != 0) {
      if (dataKind == 3) {
        SoundConvert_Release(&p.conv);
        std::memset(&p, 0, sizeof(p));
      } else {
        dropImage();
      }
      Log_FormatWide(u"フォーマットの違う音声データは同時に使うことは出来ません");
      return -1;
    }
  } else {
    // The first part decides the format, the ring size and the playing rate for the whole sound.
    e->format = f;
    const int64_t ring = RingSizeFor(f, e->fromFile);
    if (ring <= 0 || ring > INT32_MAX || CreateBuffers(e, f, static_cast<uint32_t>(ring), 1) != 0) {
      Log_FormatWide(u"ストリーム風サウンドバッファの作成に失敗しました\n");
      if (dataKind == 3) {
        SoundConvert_Release(&p.conv);
        std::memset(&p, 0, sizeof(p));
      } else {
        dropImage();
      }
      return -1;
    }
    e->ringSize = static_cast<int32_t>(ring);
    e->stream = 1;
    e->bufferCount = 1;
    StreamListInsert(e);
    e->frequency = static_cast<int32_t>(f.samplesPerSec);
  }
  p.loopCount = static_cast<int8_t>(loopCount);
  // Counted only now that nothing can fail any more, so ReleaseParts never meets a half-made part.
  e->partCount += 1;
  RefreshTotal(e);
  return 0;
}

// Adds an image from the caller's memory as a part. The caller may free the image after the call.
int AddStreamMemImage(SoundLoadSettings* s, const void* image, int size, int handle, int dataKind, int loopCount = 0) {
  MemStream* ms = MemStream_Open(image, size);
  if (!ms) {
    Log_FormatWide(u"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  int closeCaller = 1;
  const int r = AddStreamSound(s, File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(ms), loopCount, handle,
                               dataKind == 3 ? 2 : dataKind, &closeCaller);
  MemStream_Close(ms);
  if (r != 0) {
    Log_FormatWide(u"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    return -1;
  }
  SoundEntry* e = Entry(handle);
  if (e) e->ownsStream[e->partCount - 1] = 1;
  return 0;
}

// Adds a file as a part. For kind 3 the file stays open until the part is released; for the other
// kinds it is closed as soon as its contents are in memory.
int AddStreamFile(SoundLoadSettings* s, const char16_t* path, int handle, int dataKind, int loopCount = 0) {
  const int fs = FileStream_Open(path, 0, 1, 0);
  if (fs == 0 || fs == -1) {
    Log_FormatLine(u"Sound File Open Error : %s%s \n", Log_ShownPath(path).c_str(), Archive_DamagedNote(path).c_str());
    return -1;
  }
  int closeCaller = 1;
  const int r = AddStreamSound(s, File_GetFileStreamFuncs(), fs, loopCount, handle, dataKind, &closeCaller);
  if (r != 0) {
    FileStream_Close(fs);
    Log_FormatLine(u"Sound File Setup Error : %s \n", Log_ShownPath(path).c_str());
    return -1;
  }
  SoundEntry* e = Entry(handle);
  if (closeCaller) {
    FileStream_Close(fs);
  } else if (e) {
    // From here ReleaseParts closes the file, together with the ownsStream mark set below.
    e->parts[e->partCount - 1].fileStream = fs;
  }
  if (e) e->ownsStream[e->partCount - 1] = 1;
  return 0;
}

// ---- the refill --------------------------------------------------------

int NextStreamPart(SoundEntry* e, StreamWriter* w, uint32_t cursor) {
  const int ba = e->format.blockAlign;
  StreamPart& p = e->parts[e->currentPart];
  e->repeatsDone += 1;
  if (p.loopCount == -1) {
    // The last jump has not been heard yet, and loopRestartOffset can hold only one. A later pass
    // tries again.
    if (e->wrapPending) return -1;
    e->decodedBytes = static_cast<int64_t>(ba) * p.loopStartSample;
    // The played position counts from the start of the whole sound, so the sizes of the parts
    // before this one are added.
    e->loopStartBytes = e->decodedBytes + [&] {
      int64_t before = 0;
      for (int i = 0; i < e->currentPart; ++i) before += SoundConvert_GetDestSize(&e->parts[i].conv);
      return before;
    }();
    e->wrapPending = 1;
    // Taken before anything more is written: this is where the first repeated sample will lie.
    e->loopRestartOffset = static_cast<int32_t>(WriterNextOffset(*w));
    SoundConvert_Seek(&p.conv, p.loopStartSample);
    return 0;
  }
  // repeatsDone has just been raised. With a loopCount of 2 it is 1 and then 2 here, giving two
  // restarts, and at 3 the sound moves on: three plays in all.
  if (p.loopCount > 0 && e->repeatsDone <= p.loopCount) {
    e->decodedBytes = 0;
    SoundConvert_Seek(&p.conv, 0);
    return 0;
  }
  const bool last = e->currentPart + 1 >= e->partCount;
  // The same wait as above, for a sound that loops as a whole.
  if (last && e->playType == 3 && e->wrapPending) return -1;
  e->repeatsDone = 0;
  if (!last) {
    e->currentPart += 1;
    e->decodedBytes = 0;
    SoundConvert_Seek(&e->parts[e->currentPart].conv, 0);
    return 0;
  }
  e->finished = 1;
  if (e->playType == 3) {
    e->currentPart = 0;
    e->decodedBytes = 0;
    e->loopStartBytes = 0;
    e->wrapPending = 1;
    e->loopRestartOffset = static_cast<int32_t>(WriterNextOffset(*w));
    SoundConvert_Seek(&e->parts[0].conv, 0);
    return 0;
  }
  e->endReached = 1;
  e->endDataOffset = static_cast<int32_t>(WriterNextOffset(*w));
  // The cursor as this pass saw it. Until it has gone from here past the data's end, the last
  // samples are still to be heard.
  e->endCursor = static_cast<int32_t>(cursor);
  // Covers what the ring held before, so that old sound is not heard in the time until the next
  // pass. The fill stops at the end of the locked stretch if that comes sooner.
  WriterFillSilence(w, e->format, MinStepFor(e->format));
  return 0;
}

// Moves the write position on by what was written and sets the next refill mark. With the 176,400
// byte memory ring and a mark distance of 132,300, a write position of 154,350 gives mark 22,050;
// one of 22,048 gives -110,252, which wraps to 66,148.
void AdvanceWrite(SoundEntry* e, int64_t written) {
  const int64_t ring = e->ringSize;
  if (e->writePos == kFirstFillMark) {
    e->writePos = static_cast<int32_t>(written % ring);
    // After the first fill the mark is the ring's start, so the first pass after playing begins
    // already tops the ring up.
    e->refillMark = 0;
    return;
  }
  e->writePos = static_cast<int32_t>((e->writePos + written) % ring);
  int64_t mark = e->writePos - MarkDistanceFor(e->format, e->fromFile);
  if (mark < 0) mark += ring;
  e->refillMark = static_cast<int32_t>(mark);
}

// True when the cursor lies from the mark to the write position, both included, going round the
// ring. With mark 66,148 and write position 22,048 a cursor of 100 is inside and one of 30,000 is
// not. Equal offsets make the whole ring count.
bool InRefillZone(const SoundEntry* e, uint32_t c) {
  const int64_t m = e->refillMark;
  const int64_t w = e->writePos;
  if (m < w) return !(c < m || c > w);
  if (w < m) return !(w < c && c < m);
  return true;
}

// One refill step for a stream; the caller holds the type lock. A playing stream gets its lead
// topped up, a freshly prepared one its first fill, and one past its end gets silence until the
// last sample is heard and is then stopped.
int RefillEntry(SoundEntry* e) {
  if (!e->stream || !e->active) return 0;
  // Has to come before any writing: it clears wrapPending once the cursor has passed the last
  // jump, and NextStreamPart needs that before it can write another.
  Sound_UpdateStreamPosition(e->header.handle, -1);
  SoundBuffer* b = &e->buffers[0];
  const WaveFormat& f = e->format;
  const int64_t ba = f.blockAlign;
  const int64_t avg = f.avgBytesPerSec;
  const int64_t ring = e->ringSize;
  uint32_t c = 0;
  uint32_t wc = 0;
  if (e->endReached) {
    if (SoundBuffer_GetPosition(b, &c, &wc) != 0) return -1;
    const int64_t E = e->endDataOffset;
    const int64_t K = e->endCursor;
    bool stop = false;
    // E is the data's end, K the cursor when the end was written. With K 100 and E 500, cursors
    // from 100 to 500 are still playing data and 600 or 50 are past it. With K 900 and E 50 the
    // data wraps: 950 and 20 still play, 60 is past.
    if (E < K) stop = E < c && c < K;
    if (K < E) stop = c < K || c > E;
    if (stop) {
      SoundBuffer_Stop(b, 0);
      e->endReached = 0;
      e->wrapPending = 0;
      // Inactive and back at the first part's start, so the next play prepares the ring again from
      // the beginning.
      e->active = 0;
      e->decodedBytes = 0;
      e->position = 0;
      e->repeatsDone = 0;
      e->currentPart = 0;
      return 0;
    }
    // The tail is still playing, so keep replacing old data ahead of the cursor with silence.
    if (e->writePos != kFirstFillMark && InRefillZone(e, c)) {
      StreamWriter w;
      const int64_t s = MinStepFor(f);
      if (WriterLock(&w, b, static_cast<uint32_t>(e->writePos), static_cast<uint32_t>(s),
                     static_cast<uint32_t>(ring)) != 0)
        return -1;
      WriterFillSilence(&w, f, s);
      SoundBuffer_Unlock(b, w.p1, w.n1, w.p2, w.n2);
      AdvanceWrite(e, s);
    }
    return 0;
  }
  int64_t n = 0;
  uint32_t start = 0;
  const int playing = SoundBuffer_IsPlaying(b);
  if (playing == 1) {
    if (SoundBuffer_GetPosition(b, &c, &wc) != 0) return -1;
    if (e->writePos == kFirstFillMark || !InRefillZone(e, c)) return 0;
    // Bytes written but not played yet; a negative difference means the write position has already
    // gone round.
    int64_t ahead = static_cast<int64_t>(e->writePos) - c;
    if (ahead < 0) ahead += ring;
    // In 1/512 seconds, the unit of TargetFor. A memory stream with 22,050 bytes ahead at 176,400
    // a second gives 64; the target of 192 is 128 short, so 44,100 bytes are written. At or above
    // the target only the minimum step is written.
    const int64_t a = ahead * 512 / avg;
    const int64_t t = TargetFor(e->fromFile);
    n = a < t ? FloorTo(((t - a) * avg) >> 9, ba) : MinStepFor(f);
    n = std::max<int64_t>(n, MinStepFor(f));
    // A lock cannot be longer than the ring.
    n = std::min<int64_t>(n, ring);
    start = static_cast<uint32_t>(e->writePos);
  } else {
    // A stopped stream is filled once, right after Sound_PrepareStream, and then left as it is
    // until it plays.
    if (e->writePos != kFirstFillMark) return 0;
    n = PrefillFor(f, e->fromFile);
    start = 0;
  }
  if (n <= 0) return 0;
  StreamWriter w;
  if (WriterLock(&w, b, start, static_cast<uint32_t>(n), static_cast<uint32_t>(ring)) != 0) return -1;
  // Each turn either decodes from the current part or, when that yields nothing, lets
  // NextStreamPart choose how to go on.
  while (WriterLeft(w) > 0 && !e->endReached) {
    StreamPart* p = &e->parts[e->currentPart];
    int64_t want = WriterLeft(w);
    // Decoding must not run past the part's loop end. Once that is reached `want` is 0, nothing is
    // read, and the part counts as finished.
    if (p->endSample >= 0) want = std::min(want, std::max<int64_t>(p->endSample * ba - e->decodedBytes, 0));
    const int got = want > 0 ? WriterDecode(&w, &p->conv, want) : 0;
    bool moved = false;
    if (got > 0) {
      e->decodedBytes += got;
    } else {
      if (NextStreamPart(e, &w, c) != 0) break;
      moved = true;
    }
    // NextStreamPart may have changed currentPart.
    p = &e->parts[e->currentPart];
    // The pass ends exactly at the loop end; the next one finds nothing wanted there and makes the
    // jump.
    if (!moved && p->endSample >= 0 && e->decodedBytes >= p->endSample * ba) break;
  }
  SoundBuffer_Unlock(b, w.p1, w.n1, w.p2, w.n2);
  // Counts only bytes really written, silence included, so a pass that broke off early is
  // continued without a gap.
  AdvanceWrite(e, n - WriterLeft(w));
  return 0;
}

// Tells the stream thread whether any stream still needs serving.
int RefillClient(void*) { return Sound_RefillAllStreams() > 0 ? 1 : 0; }

// ---- loop side files ---------------------------------------------------

int ReadWholeFile(const char16_t* path, uint8_t** out, int64_t* size, bool logMissing) {
  *out = nullptr;
  const int fs = FileStream_Open(path, 0, 1, 0);
  if (fs == 0 || fs == -1) {
    if (logMissing)
      Log_FormatLine(u"File Open Error : %s%s", Log_ShownPath(path).c_str(), Archive_DamagedNote(path).c_str());
    return -1;
  }
  const StreamDataFuncs* f = File_GetFileStreamFuncs();
  const int64_t got = ReadStreamWhole(f, fs, out);
  FileStream_Close(fs);
  if (got < 0) {
    Log_FormatLine(u"File Load : Memory Alloc Error : %s", Log_ShownPath(path).c_str());
    return -1;
  }
  *size = got;
  return 0;
}

// Takes loop points from the text file beside the sound. When that is missing or does not parse,
// the settings stay as they were.
void LoadLoopSideFile(const char16_t* path, SoundLoadSettings* s) {
  char16_t side[1024];
  Sound_MakeLoopFileName(path, side, 1024);
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  if (ReadWholeFile(side, &bytes, &size, false) != 0) return;
  int ls = 0;
  int le = 0;
  if (Sound_ParseLoopTags(bytes, static_cast<int>(std::min<int64_t>(size, INT32_MAX)), &ls, &le) == 0) {
    s->loopStartSample = ls;
    s->loopEndSample = le;
  }
  Memory_Free(bytes);
}

// Called after loading, once the length is known. For a buffer sound this is the step that turns
// it into a stream.
int ApplyLoop(int handle, const SoundLoadSettings& s) {
  if (!HasLoop(s)) return 0;
  return Sound_SetLoopSamplePos(s.loopStartSample, s.loopEndSample, handle);
}

// Decodes a whole image and makes a buffer sound of it, or falls back to a stream when buffers do
// not suit. On -1 the entry may be partly filled; the callers delete the handle, which frees the
// rest.
int LoadMemImageBase(SoundLoadSettings* s, int handle, const void* image, int size, int bufferCount) {
  SoundEntry* e = Entry(handle);
  if (!e) return -1;
  MemStream* ms = MemStream_Open(image, size);
  if (!ms) return -1;
  SoundConv conv{};
  if (SoundConvert_Setup(&conv, File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(ms), s->convertFlags,
                         s->sampleWidth, s->convertOption) != 0) {
    MemStream_Close(ms);
    Log_FormatWide(u"音声ファイルのＰＣＭへの変換に失敗しました");
    return -1;
  }
  WaveFormat f{};
  void* pcm = nullptr;
  int pcmSize = 0;
  if (SoundConvert_ConvertAll(&conv, &f, &pcm, &pcmSize) != 0) {
    SoundConvert_Release(&conv);
    MemStream_Close(ms);
    Log_FormatWide(u"音声ファイルを格納するメモリ領域の確保に失敗しました");
    return -1;
  }
  // A loop stored in the sound itself needs a stream at once, so making buffers would be wasted
  // work.
  bool convLoop = false;
  if (!HasLoop(*s)) {
    int ls = -1;
    int le = -1;
    if (SoundConvert_GetLoopPoints(&conv, &ls, &le) == 0 && ls >= 0 && le >= 0) {
      s->loopStartSample = ls;
      s->loopEndSample = le;
      convLoop = true;
    }
  }
  SoundConvert_Release(&conv);
  MemStream_Close(ms);
  // A rate of 0 is tested first, which keeps it out of the division. Whole seconds are compared,
  // so 180.9 seconds still counts as 180 and stays a buffer sound.
  const bool tooLong =
      f.avgBytesPerSec == 0 || pcmSize / static_cast<int64_t>(f.avgBytesPerSec) > kLongestBufferSeconds;
  if (convLoop || tooLong || pcmSize <= 0 || CreateBuffers(e, f, static_cast<uint32_t>(pcmSize), bufferCount) != 0) {
    Memory_Free(pcm);
    ReleaseBuffers(e);
    // AddStreamSound puts its ring into the first of these records, so they must be blank. The
    // image is then kept undecoded, as kind 2.
    std::memset(e->buffers, 0, sizeof(e->buffers));
    if (AddStreamMemImage(s, image, size, handle, 2) != 0) return -1;
    Sound_PrepareStream(handle);
    return ApplyLoop(handle, *s);
  }
  e->frequency = static_cast<int32_t>(f.samplesPerSec);
  e->pcmRef = static_cast<int32_t*>(Memory_Alloc(sizeof(int32_t), __FILE__, __LINE__));
  if (!e->pcmRef) {
    Memory_Free(pcm);
    Log_FormatWide(u"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
    return -1;
  }
  *e->pcmRef = 1;
  // From here the entry owns the PCM, and a failure below leaves it for Sound_DeleteEntry to free.
  e->format = f;
  e->pcm = pcm;
  e->pcmSize = pcmSize;
  // Every buffer is filled, the duplicates too, so nothing here depends on duplicates sharing
  // their memory.
  for (int i = 0; i < e->bufferCount; ++i) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    if (SoundBuffer_Lock(&e->buffers[i], 0, static_cast<uint32_t>(pcmSize), &p1, &n1, &p2, &n2) != 0) {
      Log_FormatWide(u"サウンドデータの転送に失敗しました_1");
      return -1;
    }
    std::memcpy(p1, pcm, std::min<uint32_t>(n1, static_cast<uint32_t>(pcmSize)));
    if (SoundBuffer_Unlock(&e->buffers[i], p1, n1, p2, n2) != 0) {
      Log_FormatWide(u"サウンドデータの転送に失敗しました_2");
      return -1;
    }
  }
  return ApplyLoop(handle, *s);
}

// Loads a file by the data type in the settings: 0 goes through memory to a buffer sound, the
// others are added as a stream part and prepared at once so that playing can start from a full
// ring.
int LoadFile(SoundLoadSettings* s, int handle, const char16_t* path, int bufferCount) {
  bufferCount = std::clamp(bufferCount, 1, kMaxBuffers);
  if (!HasLoop(*s)) {
    LoadLoopSideFile(path, s);
    // Loop points need a stream, so the file goes straight to one, skipping the full decode and
    // the later conversion.
    if (HasLoop(*s) && s->loadDataType == 0) s->loadDataType = 2;
  }
  if (s->loadDataType == 0) {
    uint8_t* image = nullptr;
    int64_t size = 0;
    if (ReadWholeFile(path, &image, &size, true) != 0 || size > INT32_MAX) {
      if (image) Memory_Free(image);
      Log_FormatLine(u"Sound File Load Error : %s", Log_ShownPath(path).c_str());
      return -1;
    }
    const int r = LoadMemImageBase(s, handle, image, static_cast<int>(size), bufferCount);
    Memory_Free(image);
    if (r != 0) Log_FormatLine(u"Sound File Setup Error : %s", Log_ShownPath(path).c_str());
    return r;
  }
  if (Sound_AddStreamFile(s, path, 0, handle, s->loadDataType, -1) != 0) return -1;
  Sound_PrepareStream(handle);
  return ApplyLoop(handle, *s);
}

int DeleteQuiet(int handle) {
  TypeLock lock;
  return Handle_Delete(handle);
}

// The sample limit of a loop point: loop ends may equal the length (a tag
// with only a start loops to the very end).
int64_t LengthSamples(const SoundEntry* e) {
  if (e->stream) return e->totalSamples;
  return e->format.blockAlign ? e->pcmSize / e->format.blockAlign : 0;
}

}  // namespace

// ---- module ---------------------------------------------------------------

int Sound_RegisterHandleTypes() {
  HandleModule& m = H();
  if (m.started) return -1;
  if (Handle_InitTypeManager(kHandleTypeSound, sizeof(SoundEntry), kMaxSoundHandles, &Sound_InitEntry,
                             &Sound_DeleteEntry, u"Sound") != 0)
    return -1;
  HandleList_Init(&m.streamHead, &m.streamTail);
  m.loadDataType = 0;
  // From here the stream thread can call the refill pass, so the list it walks has to be set up
  // already.
  m.client = Sound_AddStreamClient(&RefillClient, nullptr);
  m.started = 1;
  return 0;
}

int Sound_TerminateHandles() {
  HandleModule& m = H();
  if (!m.started) return -1;
  // Sounds are deleted while the type manager and the stream list still exist, because
  // Sound_DeleteEntry unlinks streams from that list.
  Handle_DeleteAllOfType(kHandleTypeSound,
                         [](HandleEntryHeader* r) { return reinterpret_cast<SoundEntry*>(r)->movie ? 0 : 1; });
  Handle_TermTypeManager(kHandleTypeSound);
  Sound_RemoveStreamClient(m.client);
  m.client = -1;
  m.started = 0;
  return 0;
}

int Sound_SetLoadDataType(int type) {
  if (type < 0 || type > 3) return -1;
  // Type 1 is stored as 0, so the loaders have only 0, 2 and 3 to deal with.
  H().loadDataType = type == 1 ? 0 : type;
  return 0;
}
int Sound_GetLoadDataType() { return H().loadDataType; }

// The defaults: zeroed loop points, which are equal and so mean no loop, 16-bit samples, and the
// module's load type.
void Sound_GetLoadSettings(SoundLoadSettings* s) {
  std::memset(s, 0, sizeof(*s));
  s->loadDataType = H().loadDataType;
  s->createRates[0] = 1.0f;
  s->createRates[1] = 1.0f;
  s->sampleWidth = 2;
}

// Takes the name in the current code page; one that does not convert into 1024 UTF-16 units fails
// the load.
int Sound_LoadByName(const char* name, int bufferCount, int sourceHandle) {
  if (!SoundSystem_IsReady() || !name) return -1;
  char16_t wide[1024];
  if (CharCode_ConvertString(name, StrWrap_CurrentCodePage(), wide, sizeof(wide), kCodePageUtf16LE) <= 0) return -1;
  SoundLoadSettings s;
  Sound_GetLoadSettings(&s);
  return Sound_LoadFileWithSettings(&s, wide, bufferCount, sourceHandle);
}

int Sound_LoadFileWithSettings(const SoundLoadSettings* settings, const char16_t* name, int bufferCount, int) {
  if (!SoundSystem_IsReady() || !settings || !name || !H().started) return -1;
  // A working copy: the loaders write loop points and the load type into it, and the caller's
  // settings must stay unchanged.
  SoundLoadSettings s = *settings;
  const int h = CreateHandle(&s, -1);
  if (h == -1) return -1;
  char16_t full[1024];
  // A name that cannot be made a full path is tried as given, cut to 1023 units so that the
  // terminator fits.
  if (File_ConvertFullPath(name, full, sizeof(full), nullptr) != 0) {
    std::u16string copy(name);
    if (copy.size() >= 1024) copy.resize(1023);
    std::memcpy(full, copy.c_str(), (copy.size() + 1) * 2);
  }
  if (LoadFile(&s, h, full, bufferCount) != 0) {
    DeleteQuiet(h);
    return -1;
  }
  return h;
}

int Sound_LoadMemImageWithSettings(const SoundLoadSettings* settings, const void* image, int size, int bufferCount,
                                   int) {
  if (!SoundSystem_IsReady() || !settings || !image || size <= 0 || !H().started) return -1;
  SoundLoadSettings s = *settings;
  const int h = CreateHandle(&s, -1);
  if (h == -1) return -1;
  int r;
  if (s.loadDataType == 0) {
    r = LoadMemImageBase(&s, h, image, size, std::clamp(bufferCount, 1, kMaxBuffers));
  } else {
    r = AddStreamMemImage(&s, image, size, h, s.loadDataType);
    if (r == 0) {
      Sound_PrepareStream(h);
      r = ApplyLoop(h, s);
    }
  }
  if (r != 0) {
    DeleteQuiet(h);
    return -1;
  }
  return h;
}

// Plays from the caller's own stream functions; Close may be null. The stream is taken over by the
// call in any case: a failure closes it before returning, and a success leaves that to the
// deletion of the handle.
int Sound_LoadStreamFromFuncs(const SoundLoadSettings* settings, const StreamDataFuncs* funcs, intptr_t data) {
  const bool usable =
      SoundSystem_IsReady() && settings && funcs && funcs->Read && funcs->Seek && funcs->Tell && H().started;
  const int h = usable ? CreateHandle(settings, -1) : -1;
  SoundLoadSettings s = usable ? *settings : SoundLoadSettings{};
  int closeCaller = 1;
  if (h == -1 || AddStreamSound(&s, funcs, data, 0, h, 3, &closeCaller) != 0) {
    if (h != -1) DeleteQuiet(h);
    if (funcs && funcs->Close) funcs->Close(data);
    return -1;
  }
  if (SoundEntry* e = Entry(h)) {
    TypeLock lock;
    // Marked only after the part is in place. Before this the deletion above does not close the
    // stream, so the direct Close that follows it is the only one; after this the part alone
    // closes it.
    e->parts[e->partCount - 1].closesStream = 1;
  }
  Sound_PrepareStream(h);
  if (ApplyLoop(h, s) != 0) {
    DeleteQuiet(h);
    return -1;
  }
  return h;
}

int Sound_DeleteHandle(int handle) {
  if (!Entry(handle)) return -1;
  Sound_Stop(handle);
  return DeleteQuiet(handle);
}

// Replaces the extension: "music/title.ogg" becomes "music/title_loop.txt". A result too long for
// `out` is cut to outUnits - 1 units plus the terminator, so outUnits must be at least 1.
void Sound_MakeLoopFileName(const char16_t* path, char16_t* out, int outUnits) {
  std::u16string p(path);
  const size_t dot = p.rfind(u'.');
  if (dot != std::u16string::npos) p.resize(dot);
  p += u"_loop.txt";
  if (static_cast<int>(p.size()) >= outUnits) p.resize(static_cast<size_t>(outUnits - 1));
  std::memcpy(out, p.c_str(), (p.size() + 1) * 2);
}

// Reads a loop start and an end or length from a short text; a byte order mark picks the encoding,
// Shift-JIS without one. "LOOPSTART=1000 LOOPLENGTH=500" gives 1000 and 1500. Returns -1 and
// leaves the outputs alone unless start < end.
int Sound_ParseLoopTags(const void* bytes, int size, int* start, int* end) {
  if (!bytes || size < 3) return -1;
  const auto* b = static_cast<const uint8_t*>(bytes);
  int cp = kCodePageShiftJis;
  int skip = 0;
  if (b[0] == 0xFF && b[1] == 0xFE) {
    cp = kCodePageUtf16LE;
    skip = 2;
  } else if (b[0] == 0xFE && b[1] == 0xFF) {
    cp = kCodePageUtf16BE;
    skip = 2;
  } else if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    cp = kCodePageUtf8;
    skip = 3;
  }
  // A terminated copy of the text, then at most 480 bytes of UTF-16.
  std::vector<uint8_t> src(b + skip, b + size);
  // Four zero bytes end the text in whichever of these encodings it is.
  src.resize(src.size() + 4, 0);
  char16_t text[256] = {};
  CharCode_ConvertString(src.data(), cp, text, 482, kCodePageUtf16LE);
  // 480 bytes are 240 units; the 241st is forced to zero in case the conversion filled the buffer.
  text[240] = 0;
  std::u16string t(text);
  // Finds the next '=', skips to the first digit after it and reads the number. Returns the place
  // after the last digit, or npos when there is none.
  auto number = [&](size_t from, int64_t* v) -> size_t {
    size_t i = t.find(u'=', from);
    if (i == std::u16string::npos) return i;
    while (i < t.size() && !(t[i] >= u'0' && t[i] <= u'9')) ++i;
    if (i >= t.size()) return std::u16string::npos;
    int64_t n = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
      // Held at INT32_MAX after every digit, so a long row of digits cannot overflow.
      n = std::min<int64_t>(n * 10 + (t[i] - u'0'), INT32_MAX);
      ++i;
    }
    *v = n;
    return i;
  };
  // The first capital L of the text must begin LOOPSTART; any earlier one makes the file count as
  // having no tags.
  size_t l = t.find(u'L');
  if (l == std::u16string::npos || t.compare(l, 9, u"LOOPSTART") != 0) return -1;
  int64_t s = 0;
  size_t at = number(l + 9, &s);
  if (at == std::u16string::npos) return -1;
  // In the same way the next L after the number must begin LOOPEND or LOOPLENGTH.
  l = t.find(u'L', at);
  if (l == std::u16string::npos) return -1;
  bool isLength;
  size_t keyLen;
  if (t.compare(l, 7, u"LOOPEND") == 0) {
    isLength = false;
    keyLen = 7;
  } else if (t.compare(l, 10, u"LOOPLENGTH") == 0) {
    isLength = true;
    keyLen = 10;
  } else {
    return -1;
  }
  int64_t v = 0;
  if (number(l + keyLen, &v) == std::u16string::npos) return -1;
  // Added in 64 bits, so a sum past INT32_MAX is seen and refused instead of wrapping.
  const int64_t e = isLength ? s + v : v;
  if (!(s < e) || e > INT32_MAX) return -1;
  *start = static_cast<int>(s);
  *end = static_cast<int>(e);
  return 0;
}

// ---- streams ----------------------------------------------------------------

int Sound_AddStreamMemImage(SoundLoadSettings* settings, const void* image, int size, int loopCount, int handle,
                            int dataKind, int) {
  if (!SoundSystem_IsReady() || !settings || !image || size <= 0 || !Entry(handle)) return -1;
  // Type 1 is not accepted here: Sound_SetLoadDataType has already turned it into 0.
  if (dataKind != 0 && dataKind != 2 && dataKind != 3) return -1;
  return AddStreamMemImage(settings, image, size, handle, dataKind, loopCount);
}

int Sound_AddStreamFile(SoundLoadSettings* settings, const char16_t* name, int loopCount, int handle, int dataKind,
                        int) {
  if (!SoundSystem_IsReady() || !settings || !name || !Entry(handle)) return -1;
  if (dataKind != 0 && dataKind != 2 && dataKind != 3) return -1;
  return AddStreamFile(settings, name, handle, dataKind, loopCount);
}

// Gets a stream ready to play from where decodedBytes stands: it resets the ring, seeks the
// decoder and does the first fill. A stream already active or playing is left alone with 0, so
// callers need not check.
int Sound_PrepareStream(int handle) {
  SoundEntry* e = Entry(handle);
  if (!e) return -1;
  TypeLock lock;
  if (!e->stream || e->active || SoundBuffer_IsPlaying(&e->buffers[0]) == 1) return 0;
  SoundBuffer_SetPosition(&e->buffers[0], 0);
  // Makes RefillEntry do the first fill from offset 0 instead of a top-up.
  e->writePos = kFirstFillMark;
  e->refillMark = -1;
  e->lastCursor = 0;
  e->endReached = 0;
  const int ba = std::max<int>(e->format.blockAlign, 1);
  SoundConvert_Seek(&e->parts[e->currentPart].conv, static_cast<int>(e->decodedBytes / ba));
  // Must be set before RefillEntry, which ignores inactive streams.
  e->active = 1;
  // The refill thread may sleep with no stream playing.
  SoundThread_Wake();
  return RefillEntry(e);
}

int Sound_RefillStream(int handle) {
  TypeLock lock;
  SoundEntry* e = Entry(handle);
  if (!e) return -1;
  return RefillEntry(e);
}

// One pass over all streams, under the type lock from start to end so that none can be deleted on
// the way. Returns how many are still active.
int Sound_RefillAllStreams() {
  HandleModule& m = H();
  TypeLock lock;
  if (!m.started) return 0;
  int active = 0;
  // The list's tail node carries handle -1.
  for (HandleListNode* n = m.streamHead.next; n && n->handle != -1; n = n->next) {
    auto* e = static_cast<SoundEntry*>(n->record);
    if (e && e->active) {
      RefillEntry(e);
      // Asked again because the refill itself ends a stream that has played out.
      if (e->active) ++active;
    }
  }
  return active;
}

// Adds the play cursor's movement since the last call to the played position; a negative `cursor`
// means ask the buffer. The cursor must not go once round the ring between two calls, as a full
// turn looks like no movement.
int Sound_UpdateStreamPosition(int handle, int64_t cursor) {
  SoundEntry* e = Entry(handle);
  if (!e || !e->stream) return -1;
  TypeLock lock;
  if (!e->active) return 0;
  uint32_t c = static_cast<uint32_t>(cursor);
  if (cursor < 0) {
    uint32_t w = 0;
    if (SoundBuffer_GetPosition(&e->buffers[0], &c, &w) != 0) return -1;
  }
  const uint32_t l = e->lastCursor;
  if (c == l) return 0;
  const int64_t ring = e->ringSize;
  if (e->wrapPending) {
    const uint32_t r = static_cast<uint32_t>(e->loopRestartOffset);
    // Has the cursor passed the restart offset r since the last call? Without a ring wrap that
    // means l < r <= c; with one, r lies either after l or at or before c.
    if ((l < c && l < r && r <= c) || (c < l && (l < r || r <= c))) {
      int64_t d = static_cast<int64_t>(c) - r;
      if (d < 0) d += ring;
      // With r at 300 and the cursor at 500, 200 bytes of the repeat have been played, so the
      // position is the loop start plus 200.
      e->position = e->loopStartBytes + d;
      e->wrapPending = 0;
      e->lastCursor = c;
      return 0;
    }
  }
  int64_t d = static_cast<int64_t>(c) - l;
  // Over the ring's end: from 170,000 to 4,000 in a ring of 176,400 is 10,400 bytes.
  if (d < 0) d += ring;
  e->position += d;
  e->lastCursor = c;
  return 0;
}

// Starts or resumes a stream. Without topFlag it goes on from where it stopped, and a stream that
// is already playing is refused.
int Sound_PlayStream(int handle, int playType, int topFlag) {
  SoundEntry* e = Usable(handle);
  if (!e || !e->stream) return -1;
  TypeLock lock;
  SoundBuffer* b = &e->buffers[0];
  if (!topFlag && SoundBuffer_IsPlaying(b) == 1) return -1;
  Sound_StopStream(handle);
  // Bit 2 tells looping (3) from playing once. A sound that has run to its end under the other
  // mode may have left a matching ending in the ring, so it starts afresh.
  if (((playType ^ e->playType) & 2) && e->finished) Rewind(e);
  if (topFlag) {
    e->finished = 0;
    // At position 0 the ring filled at load time is still right and is kept, which saves a second
    // fill.
    if (e->position != 0) Rewind(e);
  }
  e->playType = playType;
  Sound_PrepareStream(handle);
  SoundBuffer_SetVolume(b, e->channelVolumes[0]);
  SoundBuffer_SetPan(b, e->pan);
  SoundBuffer_SetFrequency(b, e->frequency);
  SoundBuffer_ApplyVolumePan(b);
  // The ring itself loops whatever playType says; the end of a single play is made by RefillEntry
  // stopping the buffer.
  return SoundBuffer_Play(b, 1);
}

// Works as a pause: the position is brought up to date and the ring and `active` are kept, so a
// later play can go on from the same sample.
int Sound_StopStream(int handle) {
  SoundEntry* e = Entry(handle);
  if (!e || !e->stream) return -1;
  TypeLock lock;
  Sound_UpdateStreamPosition(handle, -1);
  const int playing = SoundBuffer_IsPlaying(&e->buffers[0]);
  if (playing == -1) return -1;
  if (playing == 1) {
    SoundBuffer_Stop(&e->buffers[0], 0);
    e->suspended[0] = 0;
    e->wasPlaying[0] = 0;
  }
  return 0;
}

int Sound_IsStreamPlaying(int handle) {
  SoundEntry* e = Entry(handle);
  if (!e || !e->stream) return -1;
  // A held buffer is stopped on the device, so the answer comes from what it was doing when it was
  // held.
  if (e->suspended[0]) return e->wasPlaying[0];
  return SoundBuffer_IsPlaying(&e->buffers[0]) == 1 ? 1 : 0;
}

// Moves a stream of one part to a byte position. Only the bookkeeping changes; clearing `active`
// makes the next Sound_PrepareStream seek the decoder and refill the ring there.
int Sound_SeekStream(int bytes, int handle) {
  SoundEntry* e = Entry(handle);
  if (!e || !e->stream || bytes < 0) return -1;
  TypeLock lock;
  const int ba = std::max<int>(e->format.blockAlign, 1);
  if (e->partCount > 1 || bytes / ba > e->totalSamples) return -1;
  e->repeatsDone = 0;
  e->wrapPending = 0;
  e->currentPart = 0;
  e->position = bytes;
  e->decodedBytes = bytes;
  e->active = 0;
  return 0;
}

// Rebuilds a buffer sound as a stream under the same handle number and carries over volume, pan,
// rate, position and movie mark. Any SoundEntry pointer the caller holds is stale afterwards.
int Sound_CreateStreamHandle(int handle) {
  SoundEntry* e = Entry(handle);
  if (!e) return -1;
  if (e->stream) return 0;
  TypeLock lock;
  int imageSize = 0;
  // The PCM is copied before the deletion below, which may free it.
  uint8_t* image = MakeWaveImage(e->format, e->pcm, e->pcmSize, &imageSize);
  if (!image) return -1;
  const int volume = e->channelVolumes[0];
  const int position = Sound_GetPositionBytes(handle);
  const int frequency = e->frequency;
  const int pan = e->pan;
  const int movie = e->movie;
  Sound_Stop(handle);
  Handle_Delete(handle);
  SoundLoadSettings s;
  Sound_GetLoadSettings(&s);
  s.movie = movie;
  const int h = CreateHandle(&s, handle);
  int closeCaller = 1;
  MemStream* ms = h == handle ? MemStream_Open(image, imageSize) : nullptr;
  if (!ms || AddStreamSound(&s, File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(ms), 0, h, 0, &closeCaller) != 0) {
    if (ms) MemStream_Close(ms);
    Memory_Free(image);
    if (h != -1) Handle_Delete(h);
    Log_FormatWide(u"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  // Kind 0 keeps its own decoded copy, so the stream and the image are no longer needed.
  MemStream_Close(ms);
  Memory_Free(image);
  // Sound_SetVolumeDb takes 10000 off again: a stored -2000 goes in as 8000 and comes out as
  // -2000.
  Sound_SetVolumeDb(volume + 10000, handle);
  if (position > 0) Sound_SetPositionBytes(position, handle);
  Sound_SetFrequency(frequency, handle);
  Sound_SetPanDb(pan, handle);
  return 0;
}

int Sound_IsStreamSound(int handle) {
  SoundEntry* e = Entry(handle);
  return e ? e->stream : -1;
}

int Sound_GetBufferCount(int handle) {
  SoundEntry* e = Entry(handle);
  return e ? e->bufferCount : -1;
}

// ---- controls -----------------------------------------------------------

int Sound_Play(int handle, int playType, int topFlag) {
  if (!Usable(handle)) return -1;
  Window_WaitWhileInactive();
  // Looked up again, since the sound may have been deleted during the wait for the window.
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  if (e->stream) {
    // A playing stream asked to play without a restart is left alone, and
    // that is not a failure (as for a buffer sound); any other refusal of
    // the stream is one.
    if (!topFlag && !e->suspended[0] && SoundBuffer_IsPlaying(&e->buffers[0]) == 1) return 0;
    if (Sound_PlayStream(handle, playType, topFlag) != 0) return -1;
  } else {
    uint32_t cursor = 0;
    uint32_t wc = 0;
    // Read from the buffer used last, so that without topFlag the next buffer goes on from the
    // same place.
    SoundBuffer_GetPosition(&e->buffers[e->currentBuffer], &cursor, &wc);
    // Buffers take turns, so starts in quick succession overlap: with three, buffer 2 is followed
    // by 0.
    e->currentBuffer = (e->currentBuffer + 1) % std::max(e->bufferCount, 1);
    SoundBuffer* b = &e->buffers[e->currentBuffer];
    if (SoundBuffer_IsPlaying(b) == 1) {
      if (!topFlag) return 0;
      SoundBuffer_Stop(b, 0);
    }
    SoundBuffer_SetPosition(b, topFlag ? 0 : cursor);
    // Each buffer has settings of its own, so the entry's current ones are applied at every start.
    SoundBuffer_SetVolume(b, e->channelVolumes[0]);
    SoundBuffer_SetPan(b, e->pan);
    SoundBuffer_SetFrequency(b, e->frequency);
    SoundBuffer_ApplyVolumePan(b);
    if (SoundBuffer_Play(b, playType == 3 ? 1 : 0) != 0) return -1;
  }
  if (playType == 0) {
    // Wait for the end while the program runs; the pump keeps the window
    // (and, on one processor, the streams) alive.
    while (Library_PumpMessages() == 0 && Sound_IsPlaying(handle) == 1) Thread_Sleep(1);
  }
  return 0;
}

int Sound_Stop(int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  if (e->stream) return Sound_StopStream(handle);
  for (int i = 0; i < e->bufferCount; ++i) {
    // Also forgets a hold, so that Sound_SuspendAll(0) does not start a sound that was stopped in
    // the meantime.
    e->suspended[i] = 0;
    e->wasPlaying[i] = 0;
    const int playing = SoundBuffer_IsPlaying(&e->buffers[i]);
    if (playing == -1) return -1;
    if (playing == 1) SoundBuffer_Stop(&e->buffers[i], 0);
  }
  return 0;
}

int Sound_IsPlaying(int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  if (e->stream) return Sound_IsStreamPlaying(handle);
  // A held buffer counts as playing when it was playing as it was held, so a
  // sound held in its second buffer is not reported stopped by its first.
  for (int i = 0; i < e->bufferCount; ++i) {
    if (e->suspended[i]) {
      if (e->wasPlaying[i]) return 1;
      continue;
    }
    if (SoundBuffer_IsPlaying(&e->buffers[i]) != 0) return 1;
  }
  return 0;
}

// Holds all sounds (flag not 0) or lets them go on.
int Sound_SuspendAll(int flag) {
  if (!SoundSystem_IsReady() || !H().started) return -1;
  TypeLock lock;
  Handle_LockType(kHandleTypeSound, __FILE__, __LINE__);
  HandleListNode* head = Handle_GetListHead(kHandleTypeSound);
  for (HandleListNode* n = head ? head->next : nullptr; n && n->handle != -1; n = n->next) {
    auto* e = static_cast<SoundEntry*>(n->record);
    if (!e) continue;
    for (int i = 0; i < kMaxBuffers; ++i) {
      SoundBuffer* b = &e->buffers[i];
      if (!SoundBuffer_HasObject(b)) continue;
      if (flag) {
        // A second hold must not read the state again: the buffer is stopped by now, and
        // wasPlaying would be lost.
        if (e->suspended[i]) continue;
        const int playing = SoundBuffer_IsPlaying(b);
        if (playing == -1) continue;
        e->suspended[i] = 1;
        e->wasPlaying[i] = playing;
        if (playing) SoundBuffer_Stop(b, 0);
      } else {
        // Goes on with the loop mode the buffer was last played with.
        if (e->suspended[i] && e->wasPlaying[i]) SoundBuffer_Play(b, b->loopFlag);
        e->suspended[i] = 0;
      }
    }
  }
  Handle_UnlockType(kHandleTypeSound);
  return 0;
}

// 5000 x log10(v / 255): 255 gives 0, 128 gives -1496. Small values fall below -10000 (1 gives
// -12032) and are held there; 0 is answered first because it has no logarithm.
int Sound_VolumeFrom255(int volume) {
  const int v = std::max(volume, 0);
  if (v == 0) return -10000;
  const int db = static_cast<int>(5000.0 * std::log10(v / 255.0));
  return std::max(db, -10000);
}

// The same curve applied to the distance from the far side: 128 gives 1513, -128 gives -1513. The
// two ends are answered directly, as they would take the logarithm of 0.
int Sound_PanFrom255(int pan) {
  const int p = std::min(pan, 255);
  if (p < -255) return -10000;
  if (p == 0) return 0;
  if (p == 255) return 10000;
  if (p == -255) return -10000;
  if (p > 0) return std::min(-static_cast<int>(5000.0 * std::log10((255 - p) / 255.0)), 10000);
  return std::max(static_cast<int>(5000.0 * std::log10((p + 255) / 255.0)), -10000);
}

namespace {
// Sets all buffers and stores the value for later starts, which read channelVolumes[0].
int ApplyVolume(int db, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  for (int i = 0; i < e->bufferCount; ++i) {
    SoundBuffer_SetVolume(&e->buffers[i], db);
    SoundBuffer_ApplyVolumePan(&e->buffers[i]);
  }
  std::fill(std::begin(e->channelVolumes), std::end(e->channelVolumes), db);
  return 0;
}
int ApplyPan(int pan, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  pan = std::clamp(pan, -10000, 10000);
  for (int i = 0; i < e->bufferCount; ++i) {
    SoundBuffer_SetPan(&e->buffers[i], pan);
    SoundBuffer_ApplyVolumePan(&e->buffers[i]);
  }
  e->pan = pan;
  return 0;
}
}  // namespace

int Sound_SetVolume255(int volume, int handle) { return ApplyVolume(Sound_VolumeFrom255(volume), handle); }
// Takes 0 to 10000 and shifts it to -10000 to 0, stopping at -10000.
int Sound_SetVolumeDb(int volume, int handle) { return ApplyVolume(std::max(volume - 10000, -10000), handle); }
int Sound_SetPan(int pan, int handle) { return ApplyPan(Sound_PanFrom255(pan), handle); }
int Sound_SetPanDb(int pan, int handle) { return ApplyPan(pan, handle); }

int Sound_SetFrequency(int frequency, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  if (frequency == -1) frequency = 0;
  for (int i = 0; i < e->bufferCount; ++i) SoundBuffer_SetFrequency(&e->buffers[i], frequency);
  e->frequency = frequency;
  return 0;
}

int Sound_GetFrequency(int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  int f = 0;
  // A stream has its ring in buffer 0; a buffer sound is asked through the buffer played last.
  if (SoundBuffer_GetFrequency(&e->buffers[e->stream ? 0 : e->currentBuffer], &f) != 0) return -1;
  return f;
}

int Sound_GetPan(int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  int p = 0;
  if (SoundBuffer_GetPan(&e->buffers[e->stream ? 0 : e->currentBuffer], &p) != 0) return -1;
  return p;
}

int Sound_GetChannelVolume(int channel, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e || channel < 0 || channel >= 8) return -1;
  int v = 0;
  if (SoundBuffer_GetChannelVolume(&e->buffers[e->stream ? 0 : e->currentBuffer], channel, &v) != 0) return -1;
  // The reverse of the shift in Sound_SetVolumeDb.
  return v + 10000;
}

int Sound_GetLengthSamples(int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  return static_cast<int>(std::min<int64_t>(LengthSamples(e), INT32_MAX));
}

int Sound_GetLengthMs(int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  return static_cast<int>(
      std::min<int64_t>(Sound_SamplesToMs(static_cast<int>(e->format.samplesPerSec), LengthSamples(e)), INT32_MAX));
}

// For a stream this is what has been heard, not what has been decoded; for a buffer sound it is
// the play cursor of the buffer used last.
int Sound_GetPositionBytes(int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  if (e->stream) {
    TypeLock lock;
    Sound_UpdateStreamPosition(handle, -1);
    return static_cast<int>(std::min<int64_t>(e->position, INT32_MAX));
  }
  uint32_t play = 0;
  uint32_t write = 0;
  if (SoundBuffer_GetPosition(&e->buffers[e->currentBuffer], &play, &write) != 0) return -1;
  return static_cast<int>(play);
}

int Sound_SetPositionBytes(int bytes, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e || bytes < 0) return -1;
  const int ba = std::max<int>(e->format.blockAlign, 1);
  // Down to a whole frame: 1003 becomes 1000 with 4-byte frames.
  bytes = bytes / ba * ba;
  if (e->stream) return Sound_SeekStream(bytes, handle);
  if (bytes > e->pcmSize) return -1;
  return SoundBuffer_SetPosition(&e->buffers[e->currentBuffer], static_cast<uint32_t>(bytes));
}

int Sound_SetPositionMs(int ms, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  // At 44,100 Hz, 1500 ms is 66,150 samples, or 264,600 bytes with 4-byte frames.
  const int64_t bytes = Sound_MsToSamples(static_cast<int>(e->format.samplesPerSec), ms) * e->format.blockAlign;
  if (bytes < 0 || bytes > INT32_MAX) return -1;
  return Sound_SetPositionBytes(static_cast<int>(bytes), handle);
}

int Sound_SetLoopStart(int sample, int handle) { return Sound_SetLoopStartSample(sample, handle); }

// The start goes first; on a buffer sound that call makes the stream, and the end is then set on
// it.
int Sound_SetLoopSamplePos(int start, int end, int handle) {
  if (!(start < end) || start < 0) return -1;
  if (Sound_SetLoopStartSample(start, handle) != 0) return -1;
  return Sound_SetLoopEndSample(end, handle);
}

namespace {

// The sound whose loop point is set: a buffer sound becomes a stream sound
// first, and only a sound of one file takes loop points. Returns nullptr with
// *answer the call's result when there is nothing more to do. The caller holds
// the type lock.
SoundEntry* LoopPointSound(int handle, int sample, const char16_t* refusal, int* answer) {
  *answer = -1;
  SoundEntry* e = Entry(handle);
  if (!e) return nullptr;
  if (!e->stream) {
    // Clearing a loop point on a buffer sound needs no stream, as it cannot have one.
    if (sample == -1) {
      *answer = 0;
      return nullptr;
    }
    if (Sound_CreateStreamHandle(handle) != 0) return nullptr;
    // The conversion deleted the old record, so the pointer has to be fetched again.
    e = Entry(handle);
    if (!e) return nullptr;
  }
  if (e->partCount >= 2) {
    Log_FormatWide(refusal);
    return nullptr;
  }
  return e;
}

}  // namespace

int Sound_SetLoopStartSample(int sample, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  TypeLock lock;
  // A start at the length itself is refused, since nothing would be left to repeat.
  if (sample >= LengthSamples(e)) return -1;
  int answer = 0;
  e = LoopPointSound(handle, sample,
                     u"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n",
                     &answer);
  if (!e) return answer;
  StreamPart& p = e->parts[0];
  // A negative sample takes the loop away, and the part plays once.
  if (sample < 0) {
    p.loopStartSample = 0;
    p.loopCount = 0;
    return 0;
  }
  p.loopStartSample = sample;
  SoundConvert_SetLoopStart(&p.conv, sample);
  // From now on the part never ends: NextStreamPart sends it back to loopStartSample each time.
  p.loopCount = -1;
  return 0;
}

int Sound_SetLoopEndSample(int sample, int handle) {
  SoundEntry* e = Usable(handle);
  if (!e) return -1;
  TypeLock lock;
  // The end may be the length itself: a loop that runs to the last sample.
  if (sample > LengthSamples(e)) return -1;
  int answer = 0;
  e = LoopPointSound(handle, sample,
                     u"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n",
                     &answer);
  if (!e) return answer;
  StreamPart& p = e->parts[0];
  if (sample < 0) {
    p.endSample = -1;
    return 0;
  }
  p.endSample = sample;
  // The ring already holds sound from beyond the new end, which is usual right after the first
  // fill. With 132,300 bytes decoded and an end at sample 20,000 (80,000 bytes), the stream goes
  // back to the played position so that the next fill stops at the end.
  if (e->currentPart == 0 && e->decodedBytes > static_cast<int64_t>(sample) * e->format.blockAlign) {
    Sound_UpdateStreamPosition(handle, -1);
    Sound_SeekStream(static_cast<int>(std::min<int64_t>(e->position, INT32_MAX)), handle);
  }
  return 0;
}

// The product is formed in 64 bits, and the result is rounded down.
int64_t Sound_MsToSamples(int rate, int64_t ms) { return static_cast<int64_t>(rate) * ms / 1000; }
int64_t Sound_SamplesToMs(int rate, int64_t samples) { return rate ? samples * 1000 / rate : 0; }

}  // namespace DaDor
