// A manual-clock audio device: nothing plays until the test renders frames,
// which come back in memory so cursors, loops, volume and pan can be checked
// sample by sample.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/audio.h"

namespace zorbe_test {

class FakeAudioDevice final : public platform::AudioDevice {
 public:
  FakeAudioDevice();
  ~FakeAudioDevice() override;
  bool open(const platform::AudioOpenParams& params, platform::AudioDeviceInfo* info) override;
  void close() override;
  platform::AudioMixer* mixer() override { return mixer_; }
  int underruns() override { return 0; }

  // Renders `frames` stereo frames (interleaved left, right).
  std::vector<int16_t> render(int frames);

  bool failOpen = false;  // the next opens fail
  int rateOverride = 0;   // open at this rate instead of the one asked for (own mixer)
  int channels = 2;       // the output format the open reports
  int bits = 16;
  int opens = 0;
  int closes = 0;
  platform::AudioOpenParams lastParams;

 private:
  std::unique_ptr<platform::AudioMixer> own_;
  platform::AudioMixer* mixer_ = nullptr;
};

// Installs a fake device for the lifetime of the object.
class ScopedFakeAudio {
 public:
  ScopedFakeAudio() { platform::setAudioDevice(&device); }
  ~ScopedFakeAudio() { platform::setAudioDevice(nullptr); }
  FakeAudioDevice device;
};

}  // namespace zorbe_test
