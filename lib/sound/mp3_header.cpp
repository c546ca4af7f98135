#include "lib/sound/mp3_header.h"

#include <algorithm>
#include <cstring>

namespace DaDor {
namespace {

// kbit/s by [MPEG-2][layer][index]; index 0 is the free format.
constexpr int kBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
// Hz by [version][index]: MPEG-1, MPEG-2, MPEG-2.5.
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// A valid header at `at` whose frame length is known (free-format frames,
// bit-rate index 0, give no length to walk by).
bool Header(const uint8_t* b, int64_t at, int64_t end, Mp3FrameHeader* out) {
  if (at < 0 || at + 4 > end || b[at] != 0xFF) return false;
  return Mp3_ParseFrameHeader(b + at, out) == 0 && out->bitRate > 0 && out->frameLength > 0;
}

bool SameKind(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRateIndex == b.sampleRateIndex;
}

// A header at `at` that belongs to the same stream as `first` (same version,
// layer and rate).
bool SameStream(const uint8_t* b, int64_t at, int64_t end, const Mp3FrameHeader& first, Mp3FrameHeader* out) {
  return Header(b, at, end, out) && SameKind(*out, first);
}

// A frame header at `at` that is no accident: the frame it announces is
// followed by another header of the same stream, or ends the audio (too
// little room is left after it for another header).
bool RealFrame(const uint8_t* b, int64_t at, int64_t end, Mp3FrameHeader* out) {
  if (!Header(b, at, end, out)) return false;
  const int64_t next = at + out->frameLength;
  if (next <= end && next + 4 > end) return true;
  Mp3FrameHeader following;
  return SameStream(b, next, end, *out, &following);
}

// The first real frame of the stream `first` at or after `from` (any stream
// when `first` is null); -1 when there is none.
int64_t FindRealFrame(const uint8_t* b, int64_t from, int64_t end, const Mp3FrameHeader* first, Mp3FrameHeader* out) {
  for (int64_t at = from; at + 4 <= end; ++at) {
    const void* sync = std::memchr(b + at, 0xFF, static_cast<size_t>(end - 3 - at));
    if (!sync) return -1;
    at = static_cast<const uint8_t*>(sync) - b;
    if (RealFrame(b, at, end, out) && (!first || SameKind(*out, *first))) return at;
  }
  return -1;
}

}  // namespace

int Mp3_ParseFrameHeader(const uint8_t* b, Mp3FrameHeader* out) {
  if (!b || !out) return -1;
  std::memset(out, 0, sizeof *out);
  // Eleven sync bits; the two after them name the version (3 MPEG-1,
  // 2 MPEG-2, 0 the MPEG-2.5 extension for the lowest rates, 1 reserved).
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return -2;
  const int versionBits = (b[1] >> 3) & 3;
  if (versionBits == 1) return -1;
  const int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  const int layerBits = (b[1] >> 1) & 3;
  if (layerBits == 0) return -1;
  const int layer = 3 - layerBits;  // 3 -> Layer I (0), 2 -> II (1), 1 -> III (2)
  const int bitIndex = b[2] >> 4;
  if (bitIndex == 15) return -1;
  const int rateIndex = (b[2] >> 2) & 3;
  if (rateIndex == 3) return -1;
  out->layer = layer;
  out->version = version;
  out->bitRateIndex = bitIndex;
  out->sampleRateIndex = rateIndex;
  out->padding = (b[2] >> 1) & 1;
  out->channels = ((b[3] >> 6) & 3) == 3 ? 1 : 2;
  out->sampleRate = kSampleRates[version][rateIndex];
  out->bitRate = kBitRates[version == 0 ? 0 : 1][layer][bitIndex];
  const int rate = out->sampleRate;
  if (layer == 0) {
    out->frameLength = (12000 * out->bitRate / rate + out->padding) * 4;
    out->frameSamples = 384;
  } else if (layer == 1 || version == 0) {
    out->frameLength = 144000 * out->bitRate / rate + out->padding;
    out->frameSamples = 1152;
  } else {
    out->frameLength = 72000 * out->bitRate / rate + out->padding;
    out->frameSamples = 576;
  }
  return 0;
}

int64_t Mp3_Id3v2Length(const uint8_t* b, int64_t size) {
  if (!b || size < 10 || std::memcmp(b, "ID3", 3) != 0) return 0;
  const int major = b[3];
  const int flags = b[5];
  const int64_t tag =
      (static_cast<int64_t>(b[6] & 0x7F) << 21) | ((b[7] & 0x7F) << 14) | ((b[8] & 0x7F) << 7) | (b[9] & 0x7F);
  int64_t length = tag + 10;
  if (major == 4 && (flags & 0x10)) length += 10;
  return length;
}

int Mp3_ScanFrames(const uint8_t* b, int64_t size, Mp3Layout* out) {
  if (!b || !out || size < 0) return -1;
  std::memset(out, 0, sizeof *out);
  out->audioStart = Mp3_Id3v2Length(b, size);
  out->audioEnd = size;
  if (size <= 128) {
    out->audioEnd = 0;
  } else if (std::memcmp(b + size - 128, "TAG", 3) == 0) {
    out->audioEnd = size - 128;
  }
  // The first header that really starts a run of frames: a lone sync
  // pattern in ID3 padding or junk before the audio is passed over.
  Mp3FrameHeader h;
  int64_t pos = FindRealFrame(b, out->audioStart, out->audioEnd, nullptr, &h);
  if (pos < 0) return -1;
  out->first = h;
  out->dataStart = pos;
  int64_t end = pos;
  while (pos >= 0) {
    out->totalSamples += h.frameSamples;
    out->frames += 1;
    end = pos + h.frameLength;
    if (end >= out->audioEnd) break;
    // The next frame follows at once; where damage or junk breaks the run,
    // the walk picks it up again at the next real frame of the same stream.
    if (!SameStream(b, end, out->audioEnd, out->first, &h))
      pos = FindRealFrame(b, end + 1, out->audioEnd, &out->first, &h);
    else
      pos = end;
  }
  out->dataEnd = std::min(end, out->audioEnd);
  return 0;
}

}  // namespace DaDor
