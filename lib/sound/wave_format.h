// The PCM format record every sound carries: a WAVEFORMATEX laid out byte for
// byte (18 bytes, little-endian, packed), as files and callers hold it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace DaDor {

#pragma pack(push, 2)
struct WaveFormat {
  uint16_t formatTag;  // 1 PCM; in files also 3 IEEE float, 0xFFFE extensible, codecs
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);
static_assert(offsetof(WaveFormat, channels) == 2);
static_assert(offsetof(WaveFormat, samplesPerSec) == 4);
static_assert(offsetof(WaveFormat, avgBytesPerSec) == 8);
static_assert(offsetof(WaveFormat, blockAlign) == 12);
static_assert(offsetof(WaveFormat, bitsPerSample) == 14);
static_assert(offsetof(WaveFormat, extraSize) == 16);

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;
// The extensible layout: the real tag is the first two bytes of its sub-format.
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

}  // namespace DaDor
