// Compressed WAVE decoding: RIFF/WAVE files whose samples are coded (IMA
// ADPCM, Microsoft ADPCM, GSM 6.10, A-law, µ-law) turned into 16-bit PCM.
// The sound converter reads the whole file into memory and hands the image
// here; the reader decodes from that image (which must outlive it), frame by
// frame, and seeks to any frame. The real implementation (platform/sndfile/)
// sits on libsndfile; tests install a fake with predictable samples.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct WaveCodecInfo {
  int channels = 0;
  int rate = 0;        // frames per second
  int64_t frames = 0;  // frames the whole file decodes to
  int formatTag = 0;   // the file's own format tag (0x11 IMA ADPCM, 7 µ-law, ...)
};

class WaveCodecReader {
 public:
  virtual ~WaveCodecReader() = default;
  virtual WaveCodecInfo info() const = 0;
  // Up to `frames` interleaved 16-bit frames; 0 at the end, -1 on an error.
  virtual int64_t read(int16_t* out, int64_t frames) = 0;
  // Moves to frame `frame` (0..frames); false when it cannot.
  virtual bool seek(int64_t frame) = 0;
};

class WaveCodecSystem {
 public:
  virtual ~WaveCodecSystem() = default;
  // A reader over a whole WAVE file image, or null when the file is not a
  // WAVE file with one of the coded formats above.
  virtual std::unique_ptr<WaveCodecReader> open(const uint8_t* image, size_t size) = 0;
};

// The installed codec system (the real one unless a test set another).
WaveCodecSystem& waveCodecSystem();
// nullptr restores the real one.
void setWaveCodecSystem(WaveCodecSystem* system);

}  // namespace platform
