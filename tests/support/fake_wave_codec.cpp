/*
 * Walks the chunks of a RIFF/WAVE image and returns a reader that computes its samples from frame
 * and channel instead of decoding the data bytes. A reader keeps nothing of the image, but it
 * points back to the system that opened it for the counters and failReadAt, so the system must
 * outlive its readers.
 */
#include "tests/support/fake_wave_codec.h"

#include <algorithm>
#include <cstring>

namespace zorbe_test {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

class FakeReader final : public platform::WaveCodecReader {
 public:
  FakeReader(FakeWaveCodecSystem* owner, platform::WaveCodecInfo info) : owner_(owner), info_(info) {}
  platform::WaveCodecInfo info() const override { return info_; }
  int64_t read(int16_t* out, int64_t frames) override {
    owner_->reads += 1;
    // Tested against the starting position only: with failReadAt 100, a read of 64 frames from 64
    // succeeds and the next one fails.
    if (owner_->failReadAt >= 0 && at_ >= owner_->failReadAt) return -1;
    const int64_t n = std::clamp<int64_t>(info_.frames - at_, 0, frames);
    for (int64_t i = 0; i < n; ++i)
      for (int c = 0; c < info_.channels; ++c) *out++ = FakeWaveCodecSample(at_ + i, c);
    at_ += n;
    return n;
  }
  bool seek(int64_t frame) override {
    owner_->seeks += 1;
    // The end itself is a valid target; a read there returns 0.
    if (frame < 0 || frame > info_.frames) return false;
    at_ = frame;
    return true;
  }

 private:
  FakeWaveCodecSystem* owner_;
  platform::WaveCodecInfo info_;
  int64_t at_ = 0;
};

}  // namespace

int16_t FakeWaveCodecSample(int64_t frame, int channel) {
  // Frame 3000 of channel 0 gives 33000 % 24000 - 12000 = -3000.
  return static_cast<int16_t>((frame * 11 + channel * 5003) % 24000 - 12000);
}

std::unique_ptr<platform::WaveCodecReader> FakeWaveCodecSystem::open(const uint8_t* image, size_t size) {
  opens += 1;
  if (failOpen || !image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
    return nullptr;
  platform::WaveCodecInfo info;
  size_t at = 12;
  bool haveFmt = false;
  bool haveData = false;
  while (at + 8 <= size) {
    const uint32_t n = Le32(image + at + 4);
    if (std::memcmp(image + at, "fmt ", 4) == 0 && at + 16 <= size) {
      info.formatTag = image[at + 8] | image[at + 9] << 8;
      info.channels = image[at + 10] | image[at + 11] << 8;
      info.rate = static_cast<int>(Le32(image + at + 12));
      haveFmt = true;
    } else if (std::memcmp(image + at, "data", 4) == 0) {
      // A size larger than what the image still holds is cut down to the bytes present.
      info.frames = std::min<int64_t>(n, static_cast<int64_t>(size - at - 8));
      haveData = true;
      // The walk ends here, so a "fmt " chunk has to come before "data".
      break;
    }
    // Chunks are padded to even length: a size of 17 moves on by 8 + 17 + 1 = 26.
    at += 8 + static_cast<size_t>(n) + (n & 1);
  }
  if (!haveFmt || !haveData || info.channels < 1 || info.rate < 1) return nullptr;
  return std::make_unique<FakeReader>(this, info);
}

}  // namespace zorbe_test
