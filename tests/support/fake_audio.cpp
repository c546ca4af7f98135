/*
 * Mixes into memory on demand: open picks the caller's mixer or makes one, and render pulls frames
 * from it on the calling thread.
 */
#include "tests/support/fake_audio.h"

namespace zorbe_test {

FakeAudioDevice::FakeAudioDevice() = default;
FakeAudioDevice::~FakeAudioDevice() = default;

bool FakeAudioDevice::open(const platform::AudioOpenParams& params, platform::AudioDeviceInfo* info) {
  ++opens;
  lastParams = params;
  if (failOpen) return false;
  if (params.mixer) {
    // A borrowed mixer keeps its own rate; rateOverride has no say here.
    mixer_ = params.mixer;
  } else {
    own_ = std::make_unique<platform::AudioMixer>(rateOverride ? rateOverride : params.rate, params.periodFrames);
    mixer_ = own_.get();
  }
  const int rate = mixer_->deviceRate();
  if (info) {
    info->driver = "fake";
    info->name = "manual clock";
    info->rate = rate;
    info->channels = channels;
    info->bits = bits;
    info->silent = true;
  }
  return true;
}

void FakeAudioDevice::close() {
  ++closes;
  // Only an owned mixer is destroyed.
  mixer_ = nullptr;
  own_.reset();
}

std::vector<int16_t> FakeAudioDevice::render(int frames) {
  // Zeroed first, so a closed device renders silence.
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
  if (mixer_) mixer_->render(out.data(), frames);
  return out;
}

}  // namespace zorbe_test
