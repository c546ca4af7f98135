// The SDL audio device without any SDL output: a silent device that still
// takes the mixer's data on its own clock, so buffers play and end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/audio.h"

namespace {

class NoAudioDriver {
 public:
  NoAudioDriver() {
    if (const char* v = std::getenv("SDL_AUDIODRIVER")) old_ = v;
    ::setenv("SDL_AUDIODRIVER", "none-at-all", 1);
  }
  ~NoAudioDriver() {
    if (old_)
      ::setenv("SDL_AUDIODRIVER", old_->c_str(), 1);
    else
      ::unsetenv("SDL_AUDIODRIVER");
  }

 private:
  std::optional<std::string> old_;
};

TEST(AudioDeviceTest, WithoutAnOutputTheDeviceIsSilentButWorks) {
  NoAudioDriver none;
  platform::setAudioDevice(nullptr);
  platform::AudioDevice& device = platform::audioDevice();
  platform::AudioDeviceInfo info;
  platform::AudioOpenParams params;
  params.periodFrames = 512;
  ASSERT_TRUE(device.open(params, &info));
  EXPECT_EQ(info.driver, "none");
  EXPECT_TRUE(info.silent);
  EXPECT_EQ(info.rate, 44100);
  platform::AudioMixer* mixer = device.mixer();
  ASSERT_NE(mixer, nullptr);
  platform::AudioBufferParams b;
  b.format = {1, 44100, 16};
  b.bytes = 2 * 2205;  // 50 ms
  const int id = mixer->create(b);
  ASSERT_GT(id, 0);
  ASSERT_EQ(mixer->play(id, false), 0);
  // The silent output takes the data in real time: the buffer plays out.
  ASSERT_TRUE(mixer->waitRendered(2205 + 1024, 5000));
  uint32_t status = 1;
  ASSERT_EQ(mixer->status(id, &status), 0);
  EXPECT_EQ(status & platform::kAudioPlaying, 0u);
  device.close();
  EXPECT_EQ(device.mixer(), nullptr);
}

}  // namespace
