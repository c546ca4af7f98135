// The real audio device (SDL2; the dummy driver in CI, or the silent output
// when SDL has none) opens and plays a generated tone for one second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/base/log.h"
#include "lib/sound/sound_system.h"
#include "platform/audio.h"

using namespace DaDor;

namespace {

TEST(SoundDeviceTest, RealDevicePlaysAOneSecondToneWithoutUnderruns) {
  Log_SetEnabled(0);
  platform::setAudioDevice(nullptr);
  ASSERT_EQ(SoundSystem_Init(), 0);
  const int rate = 44100;
  std::vector<int16_t> tone(static_cast<size_t>(rate) * 2);
  for (int i = 0; i < rate; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
    tone[2 * i] = s;
    tone[2 * i + 1] = s;
  }
  WaveFormat f{kWaveFormatPcm, 2, static_cast<uint32_t>(rate), static_cast<uint32_t>(rate) * 4, 4, 16, 0};
  SoundBuffer b{};
  ASSERT_EQ(SoundBuffer_Initialize(&b, static_cast<uint32_t>(tone.size() * 2), &f, nullptr), 0);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  ASSERT_EQ(SoundBuffer_Lock(&b, 0, static_cast<uint32_t>(tone.size() * 2), &p1, &n1, &p2, &n2), 0);
  std::memcpy(p1, tone.data(), n1);
  ASSERT_EQ(SoundBuffer_Unlock(&b, p1, n1, p2, n2), 0);
  platform::AudioMixer* mixer = SoundSystem_GetMixer();
  ASSERT_NE(mixer, nullptr);
  const uint64_t start = mixer->framesRendered();
  const uint64_t second = static_cast<uint64_t>(SoundSystem_GetOutputRate());
  ASSERT_EQ(SoundBuffer_Play(&b, 0), 0);  // opens the device
  ASSERT_EQ(platform::audioDevice().mixer(), mixer);
  // The device takes the tone at its own pace: one second, and a pass more
  // for the end to be seen.
  ASSERT_TRUE(mixer->waitRendered(start + second + 8192, 10000));
  EXPECT_EQ(SoundBuffer_IsPlaying(&b), 0);
  EXPECT_EQ(platform::audioDevice().underruns(), 0);
  SoundBuffer_Terminate(&b);
  SoundSystem_Terminate();
}

}  // namespace
