/*
 * Turns a sound behind the caller's stream callbacks into PCM, pulled in blocks of any size or
 * converted whole. Setup offers the stream to the decoders in turn, and the first to accept sets
 * the kind that later calls dispatch on. Reading empties a piece buffer that the decoder refills,
 * while a running byte position lets a seek tell how far it has to go. Setup must succeed before
 * reading, seeking or converting, and Release returns the state to zero.
 */
#include "lib/sound/sound_convert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "lib/base/memory.h"

namespace DaDor {

using namespace sound_detail;

namespace {

// A flag, not a count: a second Initialize returns -1, and one Terminate clears it.
int g_initialised = 0;

// Output bytes within this distance of the current place are not worth a seek.
constexpr int64_t kSeekSlack = 15;

// The Vorbis and Opus decoders write at most `capacity` bytes at c->buffer and set `buffered` to
// the bytes written; nonzero means the end or a failure, which the reader treats alike.
int Decode(SoundConv* c) {
  switch (c->kind) {
    case kSoundConvertWave: return WaveDecode(c);
    case kSoundConvertVorbis: return VorbisDecode(c);
    case kSoundConvertOpus: return OpusDecode(c);
    case kSoundConvertCodec: return CodecDecode(c);
    case kSoundConvertMp3: return Mp3Decode(c);
  }
  return -1;
}

// Decoders that fill whatever whole sample frames they are given, as they
// would a full piece (Vorbis of one format). The others read in pieces of
// their own size.
bool DecodesAnyLength(const SoundConv* c) { return c->kind == kSoundConvertVorbis && VorbisReadsAnyLength(c); }

void ReleaseDecoder(SoundConv* c) {
  switch (c->kind) {
    case kSoundConvertWave: WaveRelease(c); break;
    case kSoundConvertVorbis: VorbisRelease(c); break;
    case kSoundConvertOpus: OpusRelease(c); break;
    case kSoundConvertCodec: CodecRelease(c); break;
    case kSoundConvertMp3: Mp3Release(c); break;
  }
}

}  // namespace

namespace sound_detail {

// Items of size 1 make the returned count a byte count. A missing callback gives 0, which reads as
// the end.
int64_t StreamRead(SoundConv* c, void* buffer, int64_t bytes) {
  if (!c->stream.Read || bytes <= 0) return 0;
  return static_cast<int64_t>(c->stream.Read(buffer, 1, static_cast<size_t>(bytes), c->streamData));
}

int StreamSeek(SoundConv* c, int64_t offset, int origin) {
  if (!c->stream.Seek) return -1;
  return c->stream.Seek(c->streamData, offset, origin);
}

int64_t StreamTell(SoundConv* c) { return c->stream.Tell ? c->stream.Tell(c->streamData) : -1; }

}  // namespace sound_detail

int SoundConvert_Initialize() {
  if (g_initialised) return -1;
  g_initialised = 1;
  return 0;
}

int SoundConvert_Terminate() {
  if (!g_initialised) return -1;
  g_initialised = 0;
  return 0;
}

int SoundConvert_IsInitialized() { return g_initialised; }

int16_t SoundConvert_FloatToPcm16(float v) { return SoundConvert_DoubleToPcm16(v); }

// Truncates toward zero, then clips: 1.0 scales to 32768 and becomes 32767, while -1.0 fits as
// -32768. NaN is caught first because clamp would let it through to an undefined cast.
int16_t SoundConvert_DoubleToPcm16(double v) {
  if (std::isnan(v)) return 0;
  const double scaled = std::trunc(v * 32768.0);
  return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

int SoundConvert_Setup(SoundConv* c, const StreamDataFuncs* funcs, intptr_t data, int flags, int sampleWidth,
                       int readerOption) {
  if (!c || !funcs || !funcs->Read || !funcs->Seek || !funcs->Tell) return -1;
  // The flag is read before the struct is cleared, so a converter must be zeroed before its first
  // Setup.
  if (c->initialised) SoundConvert_Release(c);
  std::memset(c, 0, sizeof *c);
  c->stream = *funcs;
  c->streamData = data;
  // Every width but 1 becomes 2. Opus gives 16-bit output whichever is chosen.
  c->sampleWidth = sampleWidth == 1 ? 1 : 2;
  c->readerOption = readerOption;
  c->loopStart = 0;
  struct Candidate {
    int skipBit;
    int (*setup)(SoundConv*);
  };
  // Order decides: the first setup that accepts wins, so Mp3Setup is reached only when the codec
  // route before it refuses or is skipped.
  const Candidate candidates[] = {
      {kSoundConvertSkipWave, &WaveSetup},         {kSoundConvertSkipVorbis, &VorbisSetup},
      {kSoundConvertSkipOpus, &OpusSetup},         {kSoundConvertSkipCodecWave, &CodecWaveSetup},
      {kSoundConvertSkipCodecMp3, &CodecMp3Setup}, {kSoundConvertSkipMp3, &Mp3Setup},
  };
  bool accepted = false;
  for (const Candidate& cand : candidates) {
    if (flags & cand.skipBit) continue;
    // A candidate that refused may have moved the stream, so each one starts from the beginning.
    StreamSeek(c, 0, 0);
    if (cand.setup(c) == 0) {
      accepted = true;
      break;
    }
  }
  if (!accepted) {
    // Rewind before clearing, since the clear also drops the callbacks that the seek goes through.
    StreamSeek(c, 0, 0);
    std::memset(c, 0, sizeof *c);
    return -1;
  }
  // Allocated only now because the accepted decoder chooses `capacity`.
  c->buffer = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(std::max(c->capacity, 1)), __FILE__, __LINE__));
  if (!c->buffer) {
    ReleaseDecoder(c);
    std::memset(c, 0, sizeof *c);
    return -1;
  }
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = 0;
  c->endFlag = 0;
  c->initialised = 1;
  return 0;
}

int SoundConvert_GetFormat(const SoundConv* c, WaveFormat* out) {
  if (!c || !out || !c->initialised) return -1;
  *out = c->format;
  return 0;
}

int SoundConvert_GetDestSize(const SoundConv* c) {
  if (!c || !c->initialised) return -1;
  int64_t size = c->kind == kSoundConvertWave ? WaveDestSize(c) : c->dataSize;
  if (size < 0) return -1;
  const int64_t align = std::max<int64_t>(c->format.blockAlign, 1);
  // Cut down to whole sample frames: with 4-byte frames the largest size is 2147483644.
  if (size > INT_MAX) size = (INT_MAX / align) * align;
  return static_cast<int>(size);
}

int SoundConvert_GetLoopPoints(const SoundConv* c, int* start, int* end) {
  if (start) *start = -1;
  if (end) *end = -1;
  if (!c || !c->initialised || c->kind != kSoundConvertVorbis) return -1;
  return VorbisLoopPoints(c, start, end);
}

int SoundConvert_Read(SoundConv* c, void* buffer, int size) {
  if (!c || !c->initialised) return -1;
  if (size <= 0 || !buffer || c->endFlag) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int copied = 0;
  while (copied < size) {
    if (c->buffered <= 0) {
      c->readOffset = 0;
      c->buffered = 0;
      // Decode straight into the caller's buffer when a whole piece fits,
      // or, for a decoder that fills any length it is given, when a whole
      // sample frame does: no copy, and no piece left over to copy from on
      // the next read.
      const int room = size - copied;
      const int align = std::max<int>(c->format.blockAlign, 1);
      const bool whole = room >= c->capacity;
      // The address must be a multiple of 4 because decoders may store 16-bit samples through a
      // cast pointer, as Opus does.
      if ((whole || (room >= align && DecodesAnyLength(c))) && (reinterpret_cast<uintptr_t>(out + copied) & 3) == 0) {
        uint8_t* own = c->buffer;
        const int32_t ownCapacity = c->capacity;
        // The decoder knows only c->buffer, so the caller's memory stands in for it during one
        // call. Both fields must be put back before any return: Release frees c->buffer.
        c->buffer = out + copied;
        // Whole frames only: room for 10 bytes with 4-byte frames offers 8, and the last 2 go
        // through the converter's own buffer.
        if (!whole) c->capacity = room / align * align;
        const int r = Decode(c);
        c->buffer = own;
        c->capacity = ownCapacity;
        // Bytes already delivered are still returned; the flag makes the next read give 0.
        if (r != 0 || c->buffered <= 0) {
          c->buffered = 0;
          c->endFlag = 1;
          return copied;
        }
        copied += c->buffered;
        c->outputPos += c->buffered;
        c->buffered = 0;
        continue;
      }
      if (Decode(c) != 0 || c->buffered <= 0) {
        c->buffered = 0;
        c->endFlag = 1;
        return copied;
      }
    }
    // What the caller has no room for stays for the next read: taking 1000 bytes of a 4096-byte
    // piece leaves 3096 at offset 1000.
    const int n = std::min(c->buffered, size - copied);
    std::memcpy(out + copied, c->buffer + c->readOffset, static_cast<size_t>(n));
    c->buffered -= n;
    c->readOffset += n;
    c->outputPos += n;
    copied += n;
  }
  return copied;
}

int SoundConvert_Seek(SoundConv* c, int sample) {
  if (!c || !c->initialised) return -1;
  if (sample < 0) sample = 0;
  const int64_t target = static_cast<int64_t>(sample) * c->format.blockAlign;
  // With 4-byte frames a target three frames away (12 bytes) stays put, and four (16 bytes) seeks.
  if (std::llabs(target - c->outputPos) <= kSeekSlack) return 0;
  // The Vorbis and Opus seeks drop the buffered piece and set outputPos themselves.
  switch (c->kind) {
    case kSoundConvertWave: WaveSeek(c, sample); break;
    case kSoundConvertVorbis: VorbisSeek(c, sample); break;
    case kSoundConvertOpus: OpusSeek(c, sample); break;
    case kSoundConvertCodec: CodecSeek(c, sample); break;
    case kSoundConvertMp3: Mp3Seek(c, sample); break;
  }
  c->endFlag = 0;
  return 0;
}

int SoundConvert_SetLoopStart(SoundConv* c, int sample) {
  if (!c) return -1;
  // Kept in bytes, so it must follow Setup, which fixes blockAlign and resets the loop start:
  // sample 100 with 4-byte frames is stored as 400.
  c->loopStart = static_cast<int64_t>(std::max(sample, 0)) * c->format.blockAlign;
  return 0;
}

// On success the caller owns the block, which comes from Memory_Alloc. `size` is what was really
// decoded and may be less than the announced length, still with a return of 0.
int SoundConvert_ConvertAll(SoundConv* c, WaveFormat* format, void** data, int* size) {
  if (!c || !c->initialised || !data || !size) return -1;
  *data = nullptr;
  *size = 0;
  const int total = SoundConvert_GetDestSize(c);
  if (total < 0) return -1;
  auto* block = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(std::max(total, 1)), __FILE__, __LINE__));
  if (!block) return -1;
  SoundConvert_Seek(c, 0);
  int got = 0;
  // The seek above may leave a place within its slack untouched, so position and buffer are
  // checked before the decoder is bypassed.
  if (c->kind == kSoundConvertWave && WaveCopiesAsIs(c) && c->outputPos == 0 && c->buffered == 0) {
    // PCM as the output wants it: one read straight from the data chunk. What arrived is the
    // size, so a cut file never hands out memory it did not fill.
    StreamSeek(c, c->dataPos, 0);
    got = static_cast<int>(StreamRead(c, block, total));
    const int align = std::max<int>(c->format.blockAlign, 1);
    // Drops a cut last frame: 1002 bytes with 4-byte frames become 1000.
    got -= got % align;
    c->outputPos = got;
    c->endFlag = 1;
  } else {
    while (got < total) {
      const int n = SoundConvert_Read(c, block + got, total - got);
      if (n <= 0) break;
      got += n;
    }
  }
  if (format) *format = c->format;
  *data = block;
  *size = got;
  return 0;
}

int SoundConvert_Release(SoundConv* c) {
  if (!c || !c->initialised) return -1;
  // Must come before the clear, which wipes the kind and the reader it needs.
  ReleaseDecoder(c);
  Memory_Free(c->buffer);
  std::memset(c, 0, sizeof *c);
  return 0;
}

}  // namespace DaDor
