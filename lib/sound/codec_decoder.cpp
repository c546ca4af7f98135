// Decoder kind 3: coded sounds decoded as they are read, from the whole coded
// source held in memory since set-up (later reads and seeks never touch the
// stream again).
//
//  - Coded WAVE (IMA ADPCM, Microsoft ADPCM, GSM 6.10, A-law, µ-law): the
//    RIFF layout is checked here, the samples are decoded by the platform's
//    WAVE codecs (platform/wave_codec.h), which seek to any frame. More than
//    two channels are mixed down to stereo (sound_downmix.h).
//  - MP3: the frame walk (lib/sound/mp3_header.cpp) decides whether the file
//    is MP3 and where its frames lie; libmpg123 decodes them piece by piece.
//    An MP3 frame depends on the frames before it (the bit reservoir, the
//    filter history), so a seek never jumps into the middle: it decodes
//    forward from the current place, or from the start with a fresh decoder.
//    Jumping back to a loop start would then decode the file again up to it,
//    so a second, pre-roll decoder walks toward the loop start a piece per
//    decode step while the sound plays, and the jump takes it over. Every
//    sample is the one a single decode of the whole file gives.
//
// Every decoder delivers its last samples too: nothing a codec holds back at
// the end of the data is lost.
#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "lib/sound/mp3_header.h"
#include "lib/sound/sound_convert.h"
#include "platform/wave_codec.h"

namespace DaDor {
namespace sound_detail {
namespace {

constexpr int kMaxRate = 768000;
constexpr uint32_t kLargestFmtChunk = 1 << 16;

struct CodecState;

// One libmpg123 decoder over the frames, with its own read place.
struct Mp3Decoder {
  CodecState* owner = nullptr;
  mpg123_handle* handle = nullptr;
  int64_t readPos = 0;   // in the frames
  int64_t produced = 0;  // output bytes it has handed out
  ~Mp3Decoder() {
    if (handle) mpg123_delete(handle);
  }
};

struct CodecState {
  std::vector<uint8_t> source;  // the whole coded file
  // Coded WAVE, and the frame it reads next.
  std::unique_ptr<platform::WaveCodecReader> wave;
  int64_t wavePos = 0;
  // More than two channels: the codec's frames, mixed down to stereo.
  StereoDownmix downmix{};
  std::vector<int16_t> wide;
  // MP3: the frames [mp3Start, mp3End) of `source`.
  int64_t mp3Start = 0;
  int64_t mp3End = 0;
  long rate = 0;
  int channels = 0;
  // Held by pointer: libmpg123 keeps each one's address for its reads.
  std::unique_ptr<Mp3Decoder> main = std::make_unique<Mp3Decoder>();
  std::unique_ptr<Mp3Decoder> preroll = std::make_unique<Mp3Decoder>();
  std::vector<uint8_t> scratch;  // decoded bytes nobody wants (skips, pre-roll)
  int64_t frames = 0;            // output frames the whole sound decodes to
  int64_t work = 0;              // output bytes decoded by every decoder (checks)
};

// The pre-roll stops this many bytes short of the loop start (the jump
// decodes the rest).
constexpr int64_t kPrerollSlack = 10240;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The whole stream into `out`; false when it is empty, too large or short.
bool ReadWhole(SoundConv* c, std::vector<uint8_t>* out) {
  if (StreamSeek(c, 0, SEEK_END) != 0) return false;
  const int64_t size = StreamTell(c);
  if (StreamSeek(c, 0, SEEK_SET) != 0 || size < 4 || size > kLargestSoundSource) return false;
  try {
    out->resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return StreamReadExact(c, out->data(), size);
}

WaveFormat Pcm16(int channels, int rate) {
  WaveFormat f{};
  f.formatTag = kWaveFormatPcm;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(2 * channels);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  return f;
}

// The frames a coded WAVE's data holds: whole blocks only, for the codecs
// whose blocks have a fixed size and sample count (from the format record's
// block align and, for ADPCM and GSM, its samples per block); INT64_MAX for
// the others.
int64_t CodedFrames(const uint8_t* fmt, uint32_t fmtBytes, int64_t dataSize) {
  int64_t frames = INT64_MAX;
  const uint16_t tag = Le16(fmt);
  const uint16_t blockAlign = Le16(fmt + 12);
  int64_t perBlock = 0;
  if (tag == 0x06 || tag == 0x07) {
    perBlock = 1;  // A-law, µ-law: a block is one frame
  } else if ((tag == 0x02 || tag == 0x11 || tag == 0x31) && fmtBytes >= 20 && Le16(fmt + 16) >= 2) {
    perBlock = Le16(fmt + 18);
  }
  if (blockAlign > 0 && perBlock > 0) frames = dataSize / blockAlign * perBlock;
  return frames;
}

// libmpg123 reads the frames out of the in-memory source.
mpg123_ssize_t Mp3Read(void* handle, void* buffer, size_t bytes) {
  auto* d = static_cast<Mp3Decoder*>(handle);
  const CodecState* s = d->owner;
  const int64_t left = s->mp3End - s->mp3Start - d->readPos;
  const int64_t n = std::clamp<int64_t>(left, 0, static_cast<int64_t>(bytes));
  if (n > 0) std::memcpy(buffer, s->source.data() + s->mp3Start + d->readPos, static_cast<size_t>(n));
  d->readPos += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t Mp3Seek(void* handle, off_t offset, int whence) {
  auto* d = static_cast<Mp3Decoder*>(handle);
  const int64_t size = d->owner->mp3End - d->owner->mp3Start;
  int64_t at = offset;
  if (whence == SEEK_CUR) at = d->readPos + offset;
  if (whence == SEEK_END) at = size + offset;
  if (at < 0 || at > size) return -1;
  d->readPos = at;
  return static_cast<off_t>(at);
}

// (Re)opens `d` at the first frame, with nothing decoded yet.
bool OpenDecoder(CodecState* s, Mp3Decoder* d) {
  if (d->handle) mpg123_delete(d->handle);
  d->owner = s;
  d->readPos = 0;
  d->produced = 0;
  int err = MPG123_OK;
  d->handle = mpg123_new(nullptr, &err);
  if (!d->handle) return false;
  mpg123_param(d->handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(d->handle);
  return mpg123_format(d->handle, s->rate, s->channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) ==
             MPG123_OK &&
         mpg123_replace_reader_handle(d->handle, &Mp3Read, &Mp3Seek, nullptr) == MPG123_OK &&
         mpg123_open_handle(d->handle, d) == MPG123_OK;
}

// Up to `bytes` of output from `d` into `out` (whole frames of samples);
// 0 at the end of the data.
int64_t DecodeInto(Mp3Decoder* d, uint8_t* out, int64_t bytes, int blockAlign) {
  if (!d->handle || bytes <= 0) return 0;
  for (int tries = 0; tries < 4; ++tries) {
    size_t done = 0;
    const int r = mpg123_read(d->handle, out, static_cast<size_t>(bytes), &done);
    done -= done % static_cast<size_t>(blockAlign);
    if (done > 0) {
      d->produced += static_cast<int64_t>(done);
      d->owner->work += static_cast<int64_t>(done);
      return static_cast<int64_t>(done);
    }
    if (r != MPG123_NEW_FORMAT && r != MPG123_OK) break;
  }
  return 0;
}

// Decodes and drops output until `d` has handed out `target` bytes; false
// when the data ends first.
bool SkipTo(CodecState* s, Mp3Decoder* d, int64_t target, int blockAlign) {
  while (d->produced < target) {
    const int64_t want = std::min<int64_t>(target - d->produced, static_cast<int64_t>(s->scratch.size()));
    if (DecodeInto(d, s->scratch.data(), want, blockAlign) <= 0) return false;
  }
  return true;
}

// One piece of the pre-roll toward the loop start (bytes; 0 none).
void PrerollStep(CodecState* s, int64_t loopStart, int blockAlign) {
  if (loopStart <= 0) return;
  Mp3Decoder* pre = s->preroll.get();
  if (!pre->handle || pre->produced > loopStart) {
    if (!OpenDecoder(s, pre)) return;
  }
  const int64_t shortBy = loopStart - pre->produced;
  if (shortBy <= kPrerollSlack) return;
  DecodeInto(pre, s->scratch.data(), std::min<int64_t>(shortBy, static_cast<int64_t>(s->scratch.size())), blockAlign);
}

}  // namespace

int CodecWaveSetup(SoundConv* c) {
  uint8_t riff[12];
  if (!StreamReadExact(c, riff, 12)) return -1;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
  // The format chunk comes first (a broadcast-extension chunk may precede it).
  uint8_t header[8];
  if (!StreamReadExact(c, header, 8)) return -1;
  if (std::memcmp(header, "bext", 4) == 0) {
    const uint32_t n = Le32(header + 4);
    if (StreamSeek(c, static_cast<int64_t>(n) + (n & 1), SEEK_CUR) != 0 || !StreamReadExact(c, header, 8)) return -1;
  }
  if (std::memcmp(header, "fmt ", 4) != 0) return -1;
  const uint32_t fmtSize = Le32(header + 4);
  if (fmtSize < 16 || fmtSize > kLargestFmtChunk) return -1;
  c->fmtPos = StreamTell(c);
  c->fmtSize = fmtSize;
  uint8_t fmt[24] = {};
  const uint32_t fmtKeep = std::min<uint32_t>(fmtSize, sizeof fmt);
  if (!StreamReadExact(c, fmt, fmtKeep)) return -1;
  const uint16_t tag = Le16(fmt);
  // Plain PCM and float are the WAV reader's; what it refused stays refused.
  if (tag == kWaveFormatPcm || tag == kWaveFormatFloat) return -1;
  const int64_t rest = static_cast<int64_t>(fmtSize - fmtKeep) + (fmtSize & 1);
  if (rest > 0 && StreamSeek(c, rest, SEEK_CUR) != 0) return -1;
  // The data chunk must be there.
  for (;;) {
    if (!StreamReadExact(c, header, 8)) return -1;
    const uint32_t n = Le32(header + 4);
    if (std::memcmp(header, "data", 4) == 0) {
      c->dataPos = StreamTell(c);
      c->dataSize = n;
      break;
    }
    if (StreamSeek(c, static_cast<int64_t>(n) + (n & 1), SEEK_CUR) != 0) return -1;
  }
  auto* s = new (std::nothrow) CodecState;
  if (!s) return -1;
  if (!ReadWhole(c, &s->source)) {
    delete s;
    return -1;
  }
  s->wave = platform::waveCodecSystem().open(s->source.data(), s->source.size());
  const platform::WaveCodecInfo info = s->wave ? s->wave->info() : platform::WaveCodecInfo{};
  if (!s->wave || info.channels < 1 || info.channels > kMaxSoundChannels || info.rate < 1 || info.rate > kMaxRate ||
      info.frames < 0) {
    delete s;
    return -1;
  }
  // The extensible record's channel mask says which speaker each channel
  // feeds (0: the usual layout of the count).
  const uint32_t mask = tag == kWaveFormatExtensible && fmtKeep >= 24 ? Le32(fmt + 20) : 0;
  if (info.channels > 2 && !StereoDownmix_ForWave(info.channels, mask, &s->downmix)) {
    delete s;
    return -1;
  }
  c->format = Pcm16(std::min(info.channels, 2), info.rate);
  // The codec may count a block that the data only begins (a pad byte
  // counted into the data size): it would decode into noise. The length is
  // what the whole blocks hold. (The fact chunk's count is not used: common
  // writers get it wrong for stereo.)
  const int64_t frames = std::min(info.frames, CodedFrames(fmt, fmtKeep, c->dataSize));
  s->frames = std::min<int64_t>(frames, INT_MAX / c->format.blockAlign);
  c->kind = kSoundConvertCodec;
  c->dec.reader = s;
  c->dataSize = s->frames * c->format.blockAlign;
  c->capacity = static_cast<int32_t>(c->format.avgBytesPerSec);
  if (s->downmix.channels > 0) {
    try {
      s->wide.resize(static_cast<size_t>(c->capacity / c->format.blockAlign) * static_cast<size_t>(info.channels));
    } catch (const std::bad_alloc&) {
      delete s;
      return -1;
    }
  }
  StreamSeek(c, c->dataPos, SEEK_SET);
  return 0;
}

int CodecMp3Setup(SoundConv* c) {
  auto* s = new (std::nothrow) CodecState;
  if (!s) return -1;
  Mp3Layout layout;
  if (!ReadWhole(c, &s->source) ||
      Mp3_ScanFrames(s->source.data(), static_cast<int64_t>(s->source.size()), &layout) != 0 ||
      layout.dataEnd <= layout.dataStart) {
    delete s;
    return -1;
  }
  s->mp3Start = layout.dataStart;
  s->mp3End = layout.dataEnd;
  s->rate = layout.first.sampleRate;
  s->channels = layout.first.channels;
  // The length: what the frames really decode to (encoder delay and padding
  // taken off), from a decoder that walks every frame once at set-up.
  Mp3Decoder counter;
  bool ok = OpenDecoder(s, &counter);
  long gotRate = 0;
  int gotChannels = 0;
  int encoding = 0;
  ok = ok && mpg123_scan(counter.handle) == MPG123_OK &&
       mpg123_getformat(counter.handle, &gotRate, &gotChannels, &encoding) == MPG123_OK && gotRate == s->rate &&
       gotChannels == s->channels;
  const off_t length = ok ? mpg123_length(counter.handle) : -1;
  if (!ok || length <= 0 || !OpenDecoder(s, s->main.get())) {
    delete s;
    return -1;
  }
  c->format = Pcm16(s->channels, static_cast<int>(s->rate));
  s->frames = std::min<int64_t>(length, INT_MAX / c->format.blockAlign);
  const int32_t ba = c->format.blockAlign;
  c->capacity = static_cast<int32_t>(c->format.avgBytesPerSec * 4 / 3) / ba * ba;
  try {
    s->scratch.resize(static_cast<size_t>(c->capacity));
  } catch (const std::bad_alloc&) {
    delete s;
    return -1;
  }
  c->kind = kSoundConvertCodec;
  c->dec.reader = s;
  c->dataPos = layout.dataStart;
  c->dataSize = s->frames * ba;
  return 0;
}

int CodecDecode(SoundConv* c) {
  auto* s = static_cast<CodecState*>(c->dec.reader);
  if (!s) return -1;
  const int ba = c->format.blockAlign;
  if (s->wave) {
    const int64_t want = std::min<int64_t>(c->capacity / ba, s->frames - s->wavePos);
    const bool mixed = s->downmix.channels > 0;
    int16_t* into = mixed ? s->wide.data() : reinterpret_cast<int16_t*>(c->buffer);
    const int64_t got = want > 0 ? s->wave->read(into, want) : 0;
    if (got <= 0) return -1;
    if (mixed) StereoDownmix_Pcm16(s->downmix, into, got, reinterpret_cast<int16_t*>(c->buffer));
    s->wavePos += got;
    c->buffered = static_cast<int32_t>(got * ba);
    return 0;
  }
  PrerollStep(s, c->loopStart, ba);
  const int64_t got = DecodeInto(s->main.get(), c->buffer, c->capacity, ba);
  if (got <= 0) return -1;
  c->buffered = static_cast<int32_t>(got);
  return 0;
}

void CodecSeek(SoundConv* c, int64_t sample) {
  auto* s = static_cast<CodecState*>(c->dec.reader);
  const int ba = c->format.blockAlign;
  const int64_t target = std::clamp<int64_t>(sample, 0, s ? s->frames : 0) * ba;
  if (s && s->wave) {
    s->wavePos = s->wave->seek(target / ba) ? target / ba : s->frames;
  } else if (s) {
    // Inside what is buffered: no decoding at all.
    if (target >= c->outputPos && target < c->outputPos + c->buffered) {
      const int32_t skip = static_cast<int32_t>(target - c->outputPos);
      c->readOffset += skip;
      c->buffered -= skip;
      c->outputPos = target;
      return;
    }
    if (target < s->main->produced) {
      if (s->preroll->handle && s->preroll->produced <= target) {
        // The pre-roll takes over; a fresh one starts for the next jump.
        std::swap(s->main, s->preroll);
        OpenDecoder(s, s->preroll.get());
      } else {
        OpenDecoder(s, s->main.get());
      }
    }
    SkipTo(s, s->main.get(), target, ba);
  }
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = sample * ba;
}

int64_t CodecDecodedBytes(const SoundConv* c) {
  const auto* s = c && c->kind == kSoundConvertCodec ? static_cast<const CodecState*>(c->dec.reader) : nullptr;
  return s ? s->work : -1;
}

int64_t CodecPrerollBytes(const SoundConv* c) {
  const auto* s = c && c->kind == kSoundConvertCodec ? static_cast<const CodecState*>(c->dec.reader) : nullptr;
  return s && s->preroll->handle ? s->preroll->produced : -1;
}

void CodecRelease(SoundConv* c) {
  delete static_cast<CodecState*>(c->dec.reader);
  c->dec.reader = nullptr;
}

}  // namespace sound_detail
}  // namespace DaDor
