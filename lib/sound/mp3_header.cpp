#include "lib/sound/mp3_header.h"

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
constexpr int kSampleRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

}  // namespace

int Mp3_ParseFrameHeader(const uint8_t* b, Mp3FrameHeader* out) {
  if (!b || !out) return -1;
  std::memset(out, 0, sizeof *out);
  if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0) return -2;
  const int version = (b[1] & 0x08) ? 0 : 1;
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
  out->bitRate = kBitRates[version][layer][bitIndex];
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
  int64_t pos = out->audioStart;
  bool found = false;
  while (pos < out->audioEnd) {
    // Search the sync: 0xFF then a byte with its high four bits set.
    while (pos < out->audioEnd && b[pos] != 0xFF) ++pos;
    if (pos + 1 >= out->audioEnd) break;
    if ((b[pos + 1] & 0xF0) != 0xF0) {
      pos += 1;
      continue;
    }
    if (pos + 4 > size) break;
    Mp3FrameHeader h;
    if (Mp3_ParseFrameHeader(b + pos, &h) != 0 || h.frameLength <= 0) return -1;
    if (!found) {
      found = true;
      out->first = h;
      out->dataStart = pos;
    }
    out->totalSamples += h.frameSamples;
    out->frames += 1;
    const int64_t next = pos + h.frameLength;
    if (next < out->audioEnd) {
      pos = next;
      continue;
    }
    out->dataEnd = next < out->audioEnd ? next : out->audioEnd;
    return 0;
  }
  if (!found) return -1;
  out->dataEnd = out->audioEnd;
  return 0;
}

}  // namespace DaDor
