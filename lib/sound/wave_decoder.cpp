// RIFF/WAVE: PCM and 32-bit IEEE float. Every header field is checked before
// it sizes anything; the output sizes come from channels x rate alone.
#include <algorithm>
#include <cstring>

#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"

namespace DaDor {
namespace sound_detail {
namespace {

constexpr int kMaxChannels = 8;
constexpr uint32_t kMaxRate = 768000;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ReadExact(SoundConv* c, void* buffer, int64_t bytes) { return StreamRead(c, buffer, bytes) == bytes; }

// Walks the chunks from the current place up to `id`; its size in *size and
// the stream just after its header. False at the end of the stream.
bool FindChunk(SoundConv* c, const char* id, uint32_t* size) {
  for (;;) {
    uint8_t header[8];
    if (!ReadExact(c, header, 8)) return false;
    const uint32_t n = Le32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      *size = n;
      return true;
    }
    const int64_t skip = static_cast<int64_t>(n) + (n & 1);
    if (StreamSeek(c, skip, 1) != 0) return false;
  }
}

int64_t StreamLength(SoundConv* c) {
  const int64_t here = StreamTell(c);
  if (here < 0 || StreamSeek(c, 0, 2) != 0) return -1;
  const int64_t end = StreamTell(c);
  StreamSeek(c, here, 0);
  return end;
}

bool ValidPcm(const WaveFormat& f) {
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32) return false;
  return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

}  // namespace

int WaveSetup(SoundConv* c) {
  std::memset(&c->dec, 0, sizeof c->dec);
  uint8_t riff[12];
  if (!ReadExact(c, riff, 12)) return -1;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
  uint32_t fmtSize = 0;
  if (!FindChunk(c, "fmt ", &fmtSize)) return -1;
  // A format record is 16 bytes at least; only its first 18 matter here.
  if (fmtSize < 16) return -1;
  c->fmtPos = StreamTell(c);
  c->fmtSize = fmtSize;
  uint8_t raw[18] = {};
  const uint32_t keep = std::min<uint32_t>(fmtSize, 18);
  if (!ReadExact(c, raw, keep)) return -1;
  const int64_t rest = static_cast<int64_t>(fmtSize - keep) + (fmtSize & 1);
  if (rest > 0 && StreamSeek(c, rest, 1) != 0) return -1;
  WaveFormat file{};
  file.formatTag = Le16(raw);
  file.channels = Le16(raw + 2);
  file.samplesPerSec = Le32(raw + 4);
  file.avgBytesPerSec = Le32(raw + 8);
  file.blockAlign = Le16(raw + 12);
  file.bitsPerSample = Le16(raw + 14);
  file.extraSize = keep >= 18 ? Le16(raw + 16) : 0;
  if (file.channels < 1 || file.channels > kMaxChannels) return -1;
  if (file.samplesPerSec < 1 || file.samplesPerSec > kMaxRate) return -1;
  if (file.blockAlign == 0) return -1;

  WaveFormat out{};
  if (file.formatTag == kWaveFormatPcm) {
    if (fmtSize == 16) {
      if (file.blockAlign % file.channels != 0) return -1;
      file.bitsPerSample = static_cast<uint16_t>(file.blockAlign / file.channels * 8);
      file.extraSize = 0;
    }
    if (!ValidPcm(file)) return -1;
    out = file;
    out.extraSize = 0;
  } else if (file.formatTag == kWaveFormatFloat) {
    if (file.bitsPerSample != 32 || file.blockAlign != file.channels * 4) return -1;
    out.formatTag = kWaveFormatPcm;
    out.channels = file.channels;
    out.samplesPerSec = file.samplesPerSec;
    out.bitsPerSample = 16;
    out.blockAlign = static_cast<uint16_t>(file.channels * 2);
    out.extraSize = 0;
  } else {
    return -1;
  }
  // Sizes from channels x rate, never from the file's own byte rate.
  out.avgBytesPerSec = out.blockAlign * out.samplesPerSec;

  uint32_t dataSize = 0;
  if (!FindChunk(c, "data", &dataSize)) return -1;
  c->dataPos = StreamTell(c);
  if (c->dataPos < 0) return -1;
  int64_t size = dataSize;
  const int64_t length = StreamLength(c);
  if (length >= 0) size = std::min(size, std::max<int64_t>(length - c->dataPos, 0));
  size -= size % file.blockAlign;
  c->dataSize = size;

  if (file.formatTag == kWaveFormatFloat) {
    const int64_t bytes = static_cast<int64_t>(file.blockAlign) * file.samplesPerSec;
    c->dec.floatBuffer = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__));
    if (!c->dec.floatBuffer) return -1;
    c->dec.floatBufferSize = static_cast<int32_t>(bytes);
    c->dec.rate = static_cast<int32_t>(file.samplesPerSec);
  }
  c->dec.fileFormat = file;
  c->format = out;
  c->kind = kSoundConvertWave;
  c->capacity = static_cast<int32_t>(out.avgBytesPerSec);
  return 0;
}

int WaveDecode(SoundConv* c) {
  const WaveFormat& file = c->dec.fileFormat;
  const int64_t at = StreamTell(c);
  if (at < c->dataPos) return -1;
  const int64_t remaining = c->dataSize - (at - c->dataPos);
  if (remaining <= 0) return -1;
  if (file.formatTag == kWaveFormatPcm) {
    int64_t got = StreamRead(c, c->buffer, std::min<int64_t>(c->capacity, remaining));
    got -= got % file.blockAlign;
    if (got <= 0) return -1;
    c->buffered = static_cast<int32_t>(got);
    return 0;
  }
  const int64_t got = StreamRead(c, c->dec.floatBuffer, std::min<int64_t>(c->dec.floatBufferSize, remaining));
  const int64_t frames = got / file.blockAlign;
  if (frames <= 0) return -1;
  const int64_t samples = frames * file.channels;
  auto* out = reinterpret_cast<int16_t*>(c->buffer);
  for (int64_t i = 0; i < samples; ++i) {
    float f;
    std::memcpy(&f, c->dec.floatBuffer + i * 4, 4);
    out[i] = SoundConvert_FloatToPcm16(f);
  }
  c->buffered = static_cast<int32_t>(frames * c->format.blockAlign);
  return 0;
}

void WaveSeek(SoundConv* c, int64_t sample) {
  const int64_t frames = c->dataSize / c->dec.fileFormat.blockAlign;
  const int64_t at = std::min(sample, frames);
  StreamSeek(c, c->dataPos + at * c->dec.fileFormat.blockAlign, 0);
  c->outputPos = sample * c->format.blockAlign;
  c->buffered = 0;
  c->readOffset = 0;
}

int64_t WaveDestSize(const SoundConv* c) {
  const WaveFormat& file = c->dec.fileFormat;
  if (file.formatTag == kWaveFormatPcm) return c->dataSize;
  if (file.formatTag == kWaveFormatFloat) return c->dataSize / file.blockAlign * c->format.blockAlign;
  return -1;
}

void WaveRelease(SoundConv* c) {
  Memory_Free(c->dec.floatBuffer);
  c->dec.floatBuffer = nullptr;
  c->dec.floatBufferSize = 0;
}

}  // namespace sound_detail
}  // namespace DaDor
