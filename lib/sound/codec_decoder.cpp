// Decoder kind 3: coded sounds decoded as they are read, from the whole coded
// source held in memory since set-up (later reads and seeks never touch the
// stream again).
//
//  - Coded WAVE (IMA ADPCM, Microsoft ADPCM, GSM 6.10, A-law, µ-law): the
//    RIFF layout is checked here, the samples are decoded by the platform's
//    WAVE codecs (platform/wave_codec.h).
//  - MP3: the frame walk (lib/sound/mp3_header.cpp) decides whether the file
//    is MP3 and where its frames lie; libmpg123 decodes the frames piece by
//    piece over the in-memory source and seeks by its frame index, so a loop
//    join decodes a few frames instead of the file again.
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

constexpr int64_t kLargestSource = 256LL << 20;
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 768000;
constexpr uint32_t kLargestFmtChunk = 1 << 16;

struct CodecState {
  std::vector<uint8_t> source;  // the whole coded file
  // Coded WAVE.
  std::unique_ptr<platform::WaveCodecReader> wave;
  // MP3: the frames [mp3Start, mp3End) of `source`, read by libmpg123.
  mpg123_handle* mp3 = nullptr;
  int64_t mp3Start = 0;
  int64_t mp3End = 0;
  int64_t mp3Pos = 0;  // relative to mp3Start
  int64_t frames = 0;  // output frames the whole sound decodes to
  ~CodecState() {
    if (mp3) mpg123_delete(mp3);
  }
};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ReadExact(SoundConv* c, void* buffer, int64_t bytes) { return StreamRead(c, buffer, bytes) == bytes; }

// The whole stream into `out`; false when it is empty, too large or short.
bool ReadWhole(SoundConv* c, std::vector<uint8_t>* out) {
  if (StreamSeek(c, 0, SEEK_END) != 0) return false;
  const int64_t size = StreamTell(c);
  if (StreamSeek(c, 0, SEEK_SET) != 0 || size < 4 || size > kLargestSource) return false;
  try {
    out->resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return ReadExact(c, out->data(), size);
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

// libmpg123 reads the frames out of the in-memory source.
mpg123_ssize_t Mp3Read(void* handle, void* buffer, size_t bytes) {
  auto* s = static_cast<CodecState*>(handle);
  const int64_t left = s->mp3End - s->mp3Start - s->mp3Pos;
  const int64_t n = std::clamp<int64_t>(left, 0, static_cast<int64_t>(bytes));
  if (n > 0) std::memcpy(buffer, s->source.data() + s->mp3Start + s->mp3Pos, static_cast<size_t>(n));
  s->mp3Pos += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t Mp3Seek(void* handle, off_t offset, int whence) {
  auto* s = static_cast<CodecState*>(handle);
  const int64_t size = s->mp3End - s->mp3Start;
  int64_t at = offset;
  if (whence == SEEK_CUR) at = s->mp3Pos + offset;
  if (whence == SEEK_END) at = size + offset;
  if (at < 0 || at > size) return -1;
  s->mp3Pos = at;
  return static_cast<off_t>(at);
}

}  // namespace

int CodecWaveSetup(SoundConv* c) {
  uint8_t riff[12];
  if (!ReadExact(c, riff, 12)) return -1;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
  // The format chunk comes first (a broadcast-extension chunk may precede it).
  uint8_t header[8];
  if (!ReadExact(c, header, 8)) return -1;
  if (std::memcmp(header, "bext", 4) == 0) {
    const uint32_t n = Le32(header + 4);
    if (StreamSeek(c, static_cast<int64_t>(n) + (n & 1), SEEK_CUR) != 0 || !ReadExact(c, header, 8)) return -1;
  }
  if (std::memcmp(header, "fmt ", 4) != 0) return -1;
  const uint32_t fmtSize = Le32(header + 4);
  if (fmtSize < 16 || fmtSize > kLargestFmtChunk) return -1;
  c->fmtPos = StreamTell(c);
  c->fmtSize = fmtSize;
  uint8_t fmt[16];
  if (!ReadExact(c, fmt, 16)) return -1;
  const uint16_t tag = Le16(fmt);
  // Plain PCM and float are the WAV reader's; what it refused stays refused.
  if (tag == kWaveFormatPcm || tag == kWaveFormatFloat) return -1;
  const int64_t rest = static_cast<int64_t>(fmtSize - 16) + (fmtSize & 1);
  if (rest > 0 && StreamSeek(c, rest, SEEK_CUR) != 0) return -1;
  // The data chunk must be there.
  for (;;) {
    if (!ReadExact(c, header, 8)) return -1;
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
  if (!s->wave || info.channels < 1 || info.channels > kMaxChannels || info.rate < 1 || info.rate > kMaxRate ||
      info.frames < 0) {
    delete s;
    return -1;
  }
  c->format = Pcm16(info.channels, info.rate);
  s->frames = std::min<int64_t>(info.frames, INT_MAX / c->format.blockAlign);
  c->kind = kSoundConvertCodec;
  c->dec.reader = s;
  c->dataSize = s->frames * c->format.blockAlign;
  c->capacity = static_cast<int32_t>(c->format.avgBytesPerSec);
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
  int err = MPG123_OK;
  s->mp3 = mpg123_new(nullptr, &err);
  const long rate = layout.first.sampleRate;
  const int channels = layout.first.channels;
  bool ok = s->mp3 != nullptr;
  if (ok) {
    mpg123_param(s->mp3, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(s->mp3);
    ok = mpg123_format(s->mp3, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
         mpg123_replace_reader_handle(s->mp3, &Mp3Read, &Mp3Seek, nullptr) == MPG123_OK &&
         mpg123_open_handle(s->mp3, s) == MPG123_OK;
  }
  // The frame index makes seeks exact; the length is what the frames really
  // decode to (encoder delay and padding taken off).
  long gotRate = 0;
  int gotChannels = 0;
  int encoding = 0;
  ok = ok && mpg123_scan(s->mp3) == MPG123_OK &&
       mpg123_getformat(s->mp3, &gotRate, &gotChannels, &encoding) == MPG123_OK && gotRate == rate &&
       gotChannels == channels;
  const off_t length = ok ? mpg123_length(s->mp3) : -1;
  if (!ok || length <= 0) {
    delete s;
    return -1;
  }
  c->format = Pcm16(channels, static_cast<int>(rate));
  s->frames = std::min<int64_t>(length, INT_MAX / c->format.blockAlign);
  c->kind = kSoundConvertCodec;
  c->dec.reader = s;
  c->dataPos = layout.dataStart;
  c->dataSize = s->frames * c->format.blockAlign;
  const int32_t ba = c->format.blockAlign;
  c->capacity = static_cast<int32_t>(c->format.avgBytesPerSec * 4 / 3) / ba * ba;
  return 0;
}

int CodecDecode(SoundConv* c) {
  auto* s = static_cast<CodecState*>(c->dec.reader);
  if (!s) return -1;
  const int ba = c->format.blockAlign;
  if (s->wave) {
    const int64_t got = s->wave->read(reinterpret_cast<int16_t*>(c->buffer), c->capacity / ba);
    if (got <= 0) return -1;
    c->buffered = static_cast<int32_t>(got * ba);
    return 0;
  }
  for (int tries = 0; tries < 4; ++tries) {
    size_t done = 0;
    const int r = mpg123_read(s->mp3, c->buffer, static_cast<size_t>(c->capacity), &done);
    done -= done % static_cast<size_t>(ba);
    if (done > 0) {
      c->buffered = static_cast<int32_t>(done);
      return 0;
    }
    if (r != MPG123_NEW_FORMAT && r != MPG123_OK) break;
  }
  return -1;
}

void CodecSeek(SoundConv* c, int64_t sample) {
  auto* s = static_cast<CodecState*>(c->dec.reader);
  const int64_t target = std::clamp<int64_t>(sample, 0, s ? s->frames : 0);
  if (s && s->wave) s->wave->seek(target);
  if (s && s->mp3) mpg123_seek(s->mp3, static_cast<off_t>(target), SEEK_SET);
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = sample * c->format.blockAlign;
}

void CodecRelease(SoundConv* c) {
  delete static_cast<CodecState*>(c->dec.reader);
  c->dec.reader = nullptr;
}

}  // namespace sound_detail
}  // namespace DaDor
