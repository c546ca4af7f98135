// RIFF/WAVE and its relatives: little-endian RIFF, big-endian RIFX and the
// 64-bit RF64 (and BW64) of long recordings; integer PCM of 8, 16, 24 and 32
// bits and IEEE float of 32 and 64 bits, in the plain or the extensible
// format record. 8-bit and little-endian 16-bit samples are handed out as
// they are; every other kind is converted to 16-bit as it is read (integers
// keep their high 16 bits, floats are scaled by 32,768 toward zero and
// clamped). More than two channels are mixed down to 16-bit stereo by the
// file's channel mask (sound_downmix.h). Every header field is checked before
// it sizes anything; the output sizes come from channels x rate alone.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"

namespace DaDor {
namespace sound_detail {
namespace {

constexpr uint32_t kMaxWaveRate = 768000;
// The part of a format record that matters here: the plain 18 bytes and the
// extensible fields after them (valid bits, channel mask, sub-format).
constexpr uint32_t kFormatRecordBytes = 40;
// RF64: a 32-bit size field with this value means "see the ds64 chunk".
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFFu;
// Every standard sub-format identifier is {tag}-0000-0010-8000-00AA00389B71;
// its last eight bytes are stored as they are in either byte order.
constexpr uint8_t kSubFormatTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The byte order and the size rules of one file's container.
struct Container {
  bool bigEndian = false;  // RIFX
  bool rf64 = false;       // RF64 / BW64
  int64_t ds64Data = -1;   // RF64: the data chunk's size from the ds64 chunk

  uint32_t U32(const uint8_t* p) const {
    if (bigEndian)
      return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
             p[3];
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  uint16_t U16(const uint8_t* p) const {
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[0] | p[1] << 8);
  }
};

uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool Skip(SoundConv* c, int64_t bytes) { return bytes <= 0 || StreamSeek(c, bytes, 1) == 0; }

// Walks the chunks from the current place up to `id`; its size in *size and
// the stream just after its header. False at the end of the stream, or at a
// chunk whose size only an RF64 table it does not carry could give.
bool FindChunk(SoundConv* c, const Container& k, const char* id, int64_t* size) {
  for (;;) {
    uint8_t header[8];
    if (!StreamReadExact(c, header, 8)) return false;
    const bool wanted = std::memcmp(header, id, 4) == 0;
    int64_t n = k.U32(header + 4);
    if (k.rf64 && n == kSizeInDs64) {
      if (std::memcmp(header, "data", 4) != 0 || k.ds64Data < 0) return false;
      n = k.ds64Data;
    }
    if (wanted) {
      *size = n;
      return true;
    }
    if (!Skip(c, n + (n & 1))) return false;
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

// The container's magic, and for RF64 the ds64 chunk that must follow it.
bool ReadContainer(SoundConv* c, Container* k) {
  uint8_t riff[12];
  if (!StreamReadExact(c, riff, 12) || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
  if (std::memcmp(riff, "RIFX", 4) == 0) {
    k->bigEndian = true;
  } else if (std::memcmp(riff, "RF64", 4) == 0 || std::memcmp(riff, "BW64", 4) == 0) {
    k->rf64 = true;
  } else if (std::memcmp(riff, "RIFF", 4) != 0) {
    return false;
  }
  if (!k->rf64) return true;
  // ds64: the RIFF size, the data size and the sample count (64-bit each),
  // then a table for other large chunks, which is not needed here.
  uint8_t header[8];
  if (!StreamReadExact(c, header, 8) || std::memcmp(header, "ds64", 4) != 0) return false;
  const uint32_t size = k->U32(header + 4);
  uint8_t body[24];
  if (size < sizeof body || !StreamReadExact(c, body, sizeof body)) return false;
  const uint64_t data = Le64(body + 8);
  if (data > static_cast<uint64_t>(INT64_MAX)) return false;
  k->ds64Data = static_cast<int64_t>(data);
  return Skip(c, static_cast<int64_t>(size - sizeof body) + (size & 1));
}

// The sample coding of a PCM or float record (tag already resolved from an
// extensible one); false for what this decoder does not read.
bool ChooseCoding(const Container& k, uint16_t tag, const WaveFormat& file, SoundConvertDecoder* dec) {
  if (tag == kWaveFormatPcm) {
    if (!ValidPcm(file)) return false;
    dec->sampleBytes = file.bitsPerSample / 8;
    const bool asIs = file.bitsPerSample == 8 || (file.bitsPerSample == 16 && !k.bigEndian);
    dec->coding = asIs ? kWaveCopy : kWaveInt;
    return true;
  }
  if (tag == kWaveFormatFloat) {
    if (file.bitsPerSample != 32 && file.bitsPerSample != 64) return false;
    if (file.blockAlign != file.channels * file.bitsPerSample / 8) return false;
    dec->sampleBytes = file.bitsPerSample / 8;
    dec->coding = kWaveFloat;
    return true;
  }
  return false;
}

// `count` samples of the file's coding into 16-bit output.
void ConvertSamples(const SoundConvertDecoder& dec, const uint8_t* in, int64_t count, int16_t* out) {
  const int n = dec.sampleBytes;
  const bool be = dec.bigEndian != 0;
  if (dec.coding == kWaveInt) {
    // The two most significant bytes: the sample shifted down to 16 bits.
    const int hi = be ? 0 : n - 1;
    const int lo = be ? 1 : n - 2;
    for (int64_t i = 0; i < count; ++i, in += n)
      out[i] = static_cast<int16_t>(static_cast<uint16_t>(in[hi] << 8 | in[lo]));
    return;
  }
  for (int64_t i = 0; i < count; ++i, in += n) {
    uint8_t b[8];
    for (int j = 0; j < n; ++j) b[j] = be ? in[n - 1 - j] : in[j];
    if (n == 4) {
      float f;
      std::memcpy(&f, b, 4);
      out[i] = SoundConvert_FloatToPcm16(f);
    } else {
      double d;
      std::memcpy(&d, b, 8);
      out[i] = SoundConvert_DoubleToPcm16(d);
    }
  }
}

// One sample of the file at full scale +-1, at the file's own precision.
float SampleValue(const SoundConvertDecoder& dec, const uint8_t* in) {
  const int n = dec.sampleBytes;
  const bool be = dec.bigEndian != 0;
  if (dec.coding == kWaveFloat) {
    uint8_t b[8];
    for (int j = 0; j < n; ++j) b[j] = be ? in[n - 1 - j] : in[j];
    if (n == 4) {
      float f;
      std::memcpy(&f, b, 4);
      return f;
    }
    double d;
    std::memcpy(&d, b, 8);
    return static_cast<float>(d);
  }
  if (n == 1) return static_cast<float>(in[0] - 128) / 128.0f;  // 8-bit samples are unsigned
  // Signed, most significant byte first whatever the file's order.
  const int top = in[be ? 0 : n - 1];
  int64_t v = top < 128 ? top : top - 256;
  for (int j = 1; j < n; ++j) v = v * 256 + in[be ? j : n - 1 - j];
  return static_cast<float>(static_cast<double>(v) / static_cast<double>(int64_t{1} << (8 * n - 1)));
}

// `frames` frames of the file mixed down to 16-bit stereo.
void DownmixFrames(const SoundConvertDecoder& dec, const uint8_t* in, int64_t frames, int16_t* out) {
  const StereoDownmix& mix = dec.downmix;
  float frame[kDownmixMaxChannels];
  for (int64_t i = 0; i < frames; ++i, out += 2) {
    for (int ch = 0; ch < mix.channels; ++ch, in += dec.sampleBytes) frame[ch] = SampleValue(dec, in);
    float l, r;
    StereoDownmix_Frame(mix, frame, &l, &r);
    out[0] = StereoDownmix_ToPcm16(l);
    out[1] = StereoDownmix_ToPcm16(r);
  }
}

}  // namespace

int WaveSetup(SoundConv* c) {
  std::memset(&c->dec, 0, sizeof c->dec);
  Container k;
  if (!ReadContainer(c, &k)) return -1;
  int64_t fmtSize = 0;
  if (!FindChunk(c, k, "fmt ", &fmtSize)) return -1;
  // A format record is 16 bytes at least.
  if (fmtSize < 16) return -1;
  c->fmtPos = StreamTell(c);
  c->fmtSize = fmtSize;
  uint8_t raw[kFormatRecordBytes] = {};
  const int64_t keep = std::min<int64_t>(fmtSize, kFormatRecordBytes);
  if (!StreamReadExact(c, raw, keep)) return -1;
  if (!Skip(c, fmtSize - keep + (fmtSize & 1))) return -1;
  WaveFormat file{};
  file.formatTag = k.U16(raw);
  file.channels = k.U16(raw + 2);
  file.samplesPerSec = k.U32(raw + 4);
  file.avgBytesPerSec = k.U32(raw + 8);
  file.blockAlign = k.U16(raw + 12);
  file.bitsPerSample = k.U16(raw + 14);
  file.extraSize = keep >= 18 ? k.U16(raw + 16) : 0;
  if (file.channels < 1 || file.channels > kMaxSoundChannels) return -1;
  if (file.samplesPerSec < 1 || file.samplesPerSec > kMaxWaveRate) return -1;
  if (file.blockAlign == 0) return -1;

  uint16_t tag = file.formatTag;
  uint32_t channelMask = 0;  // 0: the usual layout of the channel count
  if (tag == kWaveFormatExtensible) {
    // The real tag sits in the sub-format identifier; the samples fill
    // containers of bitsPerSample, their valid bits at the top.
    if (keep < static_cast<int64_t>(kFormatRecordBytes) || file.extraSize < 22) return -1;
    const uint16_t validBits = k.U16(raw + 18);
    if (std::memcmp(raw + 32, kSubFormatTail, sizeof kSubFormatTail) != 0) return -1;
    // The tag is the identifier's first 32-bit field; big-endian writers do
    // not agree on its byte order, some turn it round as two 16-bit halves.
    uint32_t subTag = k.U32(raw + 24);
    if (subTag > 0xFFFF && k.U16(raw + 26) == 0) subTag = k.U16(raw + 24);
    if (subTag > 0xFFFF || validBits > file.bitsPerSample) return -1;
    tag = static_cast<uint16_t>(subTag);
    channelMask = k.U32(raw + 20);
  } else if (tag == kWaveFormatPcm && fmtSize == 16) {
    // A bare record takes its sample width from the block align.
    if (file.blockAlign % file.channels != 0) return -1;
    file.bitsPerSample = static_cast<uint16_t>(file.blockAlign / file.channels * 8);
    file.extraSize = 0;
  }
  c->dec.bigEndian = k.bigEndian ? 1 : 0;
  if (!ChooseCoding(k, tag, file, &c->dec)) return -1;
  // More than two channels: mixed down to 16-bit stereo as they are read.
  if (file.channels > 2 && !StereoDownmix_ForWave(file.channels, channelMask, &c->dec.downmix)) return -1;

  WaveFormat out{};
  out.formatTag = kWaveFormatPcm;
  out.channels = c->dec.downmix.channels > 0 ? 2 : file.channels;
  out.samplesPerSec = file.samplesPerSec;
  out.bitsPerSample = WaveCopiesAsIs(c) ? file.bitsPerSample : 16;
  out.blockAlign = static_cast<uint16_t>(out.channels * out.bitsPerSample / 8);
  // Sizes from channels x rate, never from the file's own byte rate.
  out.avgBytesPerSec = out.blockAlign * out.samplesPerSec;

  int64_t dataSize = 0;
  if (!FindChunk(c, k, "data", &dataSize)) return -1;
  c->dataPos = StreamTell(c);
  if (c->dataPos < 0) return -1;
  int64_t size = dataSize;
  const int64_t length = StreamLength(c);
  if (length >= 0) size = std::min(size, std::max<int64_t>(length - c->dataPos, 0));
  size -= size % file.blockAlign;
  c->dataSize = size;

  if (!WaveCopiesAsIs(c)) {
    const int64_t bytes = static_cast<int64_t>(file.blockAlign) * file.samplesPerSec;
    c->dec.readBuffer = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__));
    if (!c->dec.readBuffer) return -1;
    c->dec.readBufferSize = static_cast<int32_t>(bytes);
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
  if (WaveCopiesAsIs(c)) {
    int64_t got = StreamRead(c, c->buffer, std::min<int64_t>(c->capacity, remaining));
    got -= got % file.blockAlign;
    if (got <= 0) return -1;
    c->buffered = static_cast<int32_t>(got);
    return 0;
  }
  const int64_t got = StreamRead(c, c->dec.readBuffer, std::min<int64_t>(c->dec.readBufferSize, remaining));
  const int64_t frames = got / file.blockAlign;
  if (frames <= 0) return -1;
  if (c->dec.downmix.channels > 0)
    DownmixFrames(c->dec, c->dec.readBuffer, frames, reinterpret_cast<int16_t*>(c->buffer));
  else
    ConvertSamples(c->dec, c->dec.readBuffer, frames * file.channels, reinterpret_cast<int16_t*>(c->buffer));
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
  if (WaveCopiesAsIs(c)) return c->dataSize;
  return c->dataSize / c->dec.fileFormat.blockAlign * c->format.blockAlign;
}

bool WaveCopiesAsIs(const SoundConv* c) { return c->dec.coding == kWaveCopy && c->dec.downmix.channels == 0; }

void WaveRelease(SoundConv* c) {
  Memory_Free(c->dec.readBuffer);
  c->dec.readBuffer = nullptr;
  c->dec.readBufferSize = 0;
}

}  // namespace sound_detail
}  // namespace DaDor
