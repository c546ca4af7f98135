// A compressed-WAVE codec with predictable samples: it takes any RIFF/WAVE
// image, reads channels and rate from its "fmt " chunk and counts one frame
// per byte of its "data" chunk. Frame f, channel c decodes to
// FakeWaveCodecSample(f, c). Counts what it was asked.
#pragma once
#include <cstdint>

#include "platform/wave_codec.h"

namespace zorbe_test {

int16_t FakeWaveCodecSample(int64_t frame, int channel);

class FakeWaveCodecSystem : public platform::WaveCodecSystem {
 public:
  std::unique_ptr<platform::WaveCodecReader> open(const uint8_t* image, size_t size) override;

  bool failOpen = false;    // open() answers null
  int64_t failReadAt = -1;  // reads at or after this frame report an error
  int opens = 0;
  int reads = 0;
  int seeks = 0;
};

// Installs a FakeWaveCodecSystem for the scope.
class ScopedFakeWaveCodec {
 public:
  ScopedFakeWaveCodec() { platform::setWaveCodecSystem(&fake); }
  ~ScopedFakeWaveCodec() { platform::setWaveCodecSystem(nullptr); }
  FakeWaveCodecSystem fake;
};

}  // namespace zorbe_test
