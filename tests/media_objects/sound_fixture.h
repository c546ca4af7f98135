// The sound library started on the manual-clock audio device (no refill
// thread: the fixture runs each refill pass), a private data folder with
// short WAV files written into it, and the player's settings of a private
// save folder published as TheConfig.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/global_config.h"
#include "engine/startup.h"
#include "lib/base/log.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "media_objects/sound_objects.h"
#include "tests/lib_sound/wave_builder.h"
#include "tests/support/fake_audio.h"
#include "tests/support/temp_dir.h"

namespace zorbe_test {

class SoundObjectsTest : public ::testing::Test {
 protected:
  // Samples of the device's output per engine frame (60 a second).
  static constexpr int kFrameSamples = 735;

  void SetUp() override {
    DaDor::Log_SetEnabled(0);
    DaDor::SoundThread_TestFailCreate(1);
    ASSERT_EQ(DaDor::Sound_Startup(), 0);
    ASSERT_TRUE(dir_.ok());
    savedDataPath_ = DataPath;
    DataPath = dir_.path() + "/data/";
    std::filesystem::create_directories(DataPath);
    config_ = std::make_unique<CGlobalConfig>(dir_.path() + "/");
    TheConfig = config_.get();
  }
  void TearDown() override {
    TheConfig = nullptr;
    config_.reset();
    DaDor::Sound_Terminate();
    DaDor::SoundThread_TestFailCreate(0);
    DataPath = savedDataPath_;
  }

  // A mono 16-bit 44.1 kHz WAV of `samples` samples of a steady level under
  // the data folder (`name` with "/").
  void WriteWave(const std::string& name, int samples) {
    std::vector<uint8_t> pcm;
    for (int i = 0; i < samples; ++i) sound_test::Put16(pcm, static_cast<uint16_t>(i % 2 ? 8000 : -8000));
    sound_test::FmtFields f;
    const std::vector<uint8_t> bytes = sound_test::WaveBuilder().fmt(f).data(pcm).bytes();
    const std::filesystem::path p = std::filesystem::path(DataPath) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Plays `samples` output samples, with a refill pass after each 10 ms.
  void Render(int samples) {
    while (samples > 0) {
      const int n = std::min(samples, 441);
      audio_.device.render(n);
      samples -= n;
      DaDor::Sound_ProcessStreams();
    }
  }
  // One engine frame: the device plays a frame's worth, then the frame
  // step's two walks.
  void Frame() {
    Render(kFrameSamples);
    CSound::UpdateAll();
    CSound::RepeatAll();
  }

  // The level the handle holds, as the 0..255 volume that gives it.
  static int Level(int handle) { return DaDor::Sound_GetChannelVolume(0, handle) - 10000; }
  static int LevelOf255(int volume) { return DaDor::Sound_VolumeFrom255(volume); }

  ScopedFakeAudio audio_;
  TempDir dir_{"zorbe_sound_objects"};
  std::unique_ptr<CGlobalConfig> config_;
  std::string savedDataPath_;
};

}  // namespace zorbe_test
