// Sound: the mixer against SDL_MixAudioFormat doing the same additions,
// Vorbis decoding through the converter against a direct ov_read loop on the
// same file, and a Vorbis stream sound (load to first sample, and one second
// of playing with its refill passes) against libvorbisfile decoding the same
// file directly. Times are per second of audio; "core_pct" is the share of
// one core that playing it in real time takes.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/base/file.h"
#include "lib/base/log.h"
#include "lib/sound/sound_convert.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "platform/audio.h"
#include "tests/lib_sound/ogg_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr int kVoices = 32;
constexpr int kPeriod = 1024;

std::vector<int16_t> Tone(int frames, int channels, double hz) {
  std::vector<int16_t> v(static_cast<size_t>(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(3000 * std::sin(2 * M_PI * hz * i / kRate + c));
  return v;
}

// 32 looping voices of 44.1 kHz 16-bit stereo; half play at another
// frequency (resampled) with a pan. One iteration mixes one second.
void BM_MixerOneSecond32Voices(benchmark::State& state) {
  platform::AudioMixer mixer(kRate, kPeriod);
  const std::vector<int16_t> tone = Tone(kRate, 2, 440.0);
  for (int v = 0; v < kVoices; ++v) {
    platform::AudioBufferParams p;
    p.format = {2, kRate, 16};
    p.bytes = static_cast<uint32_t>(tone.size() * 2);
    const int id = mixer.create(p);
    platform::AudioLockRegions r;
    mixer.lock(id, 0, p.bytes, &r);
    std::memcpy(r.first, tone.data(), r.firstBytes);
    mixer.unlock(id, r);
    mixer.setVolume(id, -1200);
    if (v % 2) {
      mixer.setFrequency(id, 48000 - v * 100);
      mixer.setPan(id, v * 150 - 2400);
    }
    mixer.play(id, true);
  }
  std::vector<int16_t> out(kPeriod * 2);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kPeriod) mixer.render(out.data(), std::min(kPeriod, kRate - done));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voice_samples_per_s"] =
      benchmark::Counter(static_cast<double>(kVoices) * kRate * 2, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerOneSecond32Voices)->Unit(benchmark::kMillisecond);

// The reference: SDL adding the same 32 x 44,100 stereo frames with a
// volume, period by period.
void BM_SdlMixAudioFormatOneSecond32Voices(benchmark::State& state) {
  const std::vector<int16_t> tone = Tone(kRate, 2, 440.0);
  std::vector<int16_t> out(kPeriod * 2);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kPeriod) {
      const int frames = std::min(kPeriod, kRate - done);
      std::memset(out.data(), 0, out.size() * 2);
      for (int v = 0; v < kVoices; ++v)
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(tone.data() + done * 2),
                           AUDIO_S16SYS, static_cast<Uint32>(frames * 4), SDL_MIX_MAXVOLUME / 4);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voice_samples_per_s"] =
      benchmark::Counter(static_cast<double>(kVoices) * kRate * 2, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SdlMixAudioFormatOneSecond32Voices)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& VorbisFile() {
  static const std::vector<uint8_t> file = sound_test::MakeVorbis(2, kRate, kRate * 5, {"LOOPSTART=0"});
  return file;
}

// Five seconds of stereo Vorbis through the converter, in 4,096-byte reads,
// from a rewind to the end (the open is outside the timing, as a playing
// stream opens once).
void BM_VorbisThroughConverter(benchmark::State& state) {
  const std::vector<uint8_t>& file = VorbisFile();
  std::vector<uint8_t> out(4096);
  DaDor::MemStream* m = DaDor::MemStream_Open(file.data(), static_cast<int64_t>(file.size()));
  DaDor::SoundConv conv{};
  DaDor::SoundConvert_Setup(&conv, DaDor::File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(m), 0, 2, 0);
  for (auto _ : state) {
    DaDor::SoundConvert_Seek(&conv, 0);
    int64_t total = 0;
    int n;
    while ((n = DaDor::SoundConvert_Read(&conv, out.data(), 4096)) > 0) total += n;
    benchmark::DoNotOptimize(total);
    // Leave the end so the next rewind is carried out.
    DaDor::SoundConvert_Seek(&conv, 1000);
  }
  DaDor::SoundConvert_Release(&conv);
  DaDor::MemStream_Close(m);
}
BENCHMARK(BM_VorbisThroughConverter)->Unit(benchmark::kMillisecond);

struct MemFile {
  const std::vector<uint8_t>* data;
  size_t pos;
};

size_t MemRead(void* p, size_t size, size_t count, void* source) {
  auto* f = static_cast<MemFile*>(source);
  const size_t n = std::min(size * count, f->data->size() - f->pos);
  std::memcpy(p, f->data->data() + f->pos, n);
  f->pos += n;
  return size ? n / size : 0;
}
int MemSeek(void* source, ogg_int64_t off, int whence) {
  auto* f = static_cast<MemFile*>(source);
  const int64_t base = whence == 0   ? 0
                       : whence == 1 ? static_cast<int64_t>(f->pos)
                                     : static_cast<int64_t>(f->data->size());
  const int64_t to = base + off;
  if (to < 0 || to > static_cast<int64_t>(f->data->size())) return -1;
  f->pos = static_cast<size_t>(to);
  return 0;
}
long MemTell(void* source) { return static_cast<long>(static_cast<MemFile*>(source)->pos); }

// The reference: ov_read straight into the same 4,096-byte buffer.
void BM_VorbisDirectOvRead(benchmark::State& state) {
  const std::vector<uint8_t>& file = VorbisFile();
  std::vector<char> out(4096);
  const ov_callbacks cb = {&MemRead, &MemSeek, nullptr, &MemTell};
  MemFile f{&file, 0};
  OggVorbis_File vf;
  ov_open_callbacks(&f, &vf, nullptr, 0, cb);
  for (auto _ : state) {
    ov_pcm_seek(&vf, 0);
    int64_t total = 0;
    int section = 0;
    long n;
    while ((n = ov_read(&vf, out.data(), 4096, 0, 2, 1, &section)) > 0) total += n;
    benchmark::DoNotOptimize(total);
    ov_pcm_seek(&vf, 1000);
  }
  ov_clear(&vf);
}
BENCHMARK(BM_VorbisDirectOvRead)->Unit(benchmark::kMillisecond);

// ---- stream sounds -------------------------------------------------------

// Share of one core (%) that playing in real time takes, from the wall time
// of the timed loop (one second of audio per iteration).
void SetCorePercent(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["core_pct"] = 100.0 * seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// A manual-clock device: the benchmark renders the frames itself, so only
// the library's own work is timed.
class ManualAudioDevice final : public platform::AudioDevice {
 public:
  bool open(const platform::AudioOpenParams& params, platform::AudioDeviceInfo* info) override {
    if (!params.mixer) own_ = std::make_unique<platform::AudioMixer>(params.rate, params.periodFrames);
    mixer_ = params.mixer ? params.mixer : own_.get();
    if (info) {
      info->driver = "bench";
      info->rate = mixer_->deviceRate();
      info->silent = true;
    }
    return true;
  }
  void close() override {
    mixer_ = nullptr;
    own_.reset();
  }
  platform::AudioMixer* mixer() override { return mixer_; }
  int underruns() override { return 0; }

 private:
  std::unique_ptr<platform::AudioMixer> own_;
  platform::AudioMixer* mixer_ = nullptr;
};

// The sound module on the manual device, without its thread: the benchmark
// runs the refill passes every 10 ms of audio, as the thread would.
class SoundModuleOnManualDevice {
 public:
  SoundModuleOnManualDevice() {
    DaDor::Log_SetEnabled(0);
    platform::setAudioDevice(&device_);
    DaDor::SoundThread_TestFailCreate(1);
    DaDor::Sound_Startup();
  }
  ~SoundModuleOnManualDevice() {
    DaDor::Sound_Terminate();
    DaDor::SoundThread_TestFailCreate(0);
    platform::setAudioDevice(nullptr);
  }
  int LoadStream(const std::vector<uint8_t>& file) {
    DaDor::SoundLoadSettings s;
    DaDor::Sound_GetLoadSettings(&s);
    s.loadDataType = 2;
    return DaDor::Sound_LoadMemImageWithSettings(&s, file.data(), static_cast<int>(file.size()), 3, -1);
  }
  // 10 ms of audio and the refill pass after it; true when a sample was heard.
  bool Step() {
    const bool heard = Render();
    DaDor::Sound_ProcessStreams();
    return heard;
  }
  // 10 ms of audio out of the mixer; true when a sample was heard.
  bool Render() {
    device_.mixer()->render(out_.data(), kStep);
    for (int16_t v : out_)
      if (v != 0) return true;
    return false;
  }
  static constexpr int kStep = kRate / 100;

 private:
  ManualAudioDevice device_;
  std::vector<int16_t> out_ = std::vector<int16_t>(kStep * 2);
};

// Load (which makes the first fill) and play a Vorbis stream, until its first
// sample comes out of the mixer. "decoded_ms" is the audio decoded before it.
// The refill pass that follows a period is not on the way to its samples
// (the sound thread runs it beside the device's mixing): it runs only while
// nothing was heard yet.
void BM_StreamStartToFirstSample(benchmark::State& state) {
  const std::vector<uint8_t>& file = VorbisFile();
  SoundModuleOnManualDevice sound;
  for (auto _ : state) {
    const int h = sound.LoadStream(file);
    DaDor::Sound_Play(h, 1, 1);
    while (!sound.Render()) DaDor::Sound_ProcessStreams();
    state.PauseTiming();
    DaDor::Sound_DeleteHandle(h);
    state.ResumeTiming();
  }
  state.counters["decoded_ms"] = 750;
}
BENCHMARK(BM_StreamStartToFirstSample)->Unit(benchmark::kMicrosecond);

// The reference: open the same file with libvorbisfile and decode the same
// 0.75 s that the stream's first fill holds.
void BM_VorbisfileOpenAndDecodeFirstFill(benchmark::State& state) {
  const std::vector<uint8_t>& file = VorbisFile();
  std::vector<char> out(4096);
  const ov_callbacks cb = {&MemRead, &MemSeek, nullptr, &MemTell};
  const long fill = kRate * 4 * 3 / 4;
  for (auto _ : state) {
    MemFile f{&file, 0};
    OggVorbis_File vf;
    ov_open_callbacks(&f, &vf, nullptr, 0, cb);
    long total = 0;
    int section = 0;
    long n;
    while (total < fill && (n = ov_read(&vf, out.data(), 4096, 0, 2, 1, &section)) > 0) total += n;
    benchmark::DoNotOptimize(total);
    ov_clear(&vf);
  }
  state.counters["decoded_ms"] = 750;
}
BENCHMARK(BM_VorbisfileOpenAndDecodeFirstFill)->Unit(benchmark::kMicrosecond);

// One second of a looping Vorbis stream playing: 100 steps of 10 ms of
// mixing, each followed by the refill pass that decodes what was heard.
void BM_StreamPlayingOneSecond(benchmark::State& state) {
  const std::vector<uint8_t>& file = VorbisFile();
  SoundModuleOnManualDevice sound;
  const int h = sound.LoadStream(file);
  DaDor::Sound_Play(h, 3, 1);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) sound.Step();
  SetCorePercent(state, start);
  DaDor::Sound_DeleteHandle(h);
}
BENCHMARK(BM_StreamPlayingOneSecond)->Unit(benchmark::kMillisecond);

// The part of that which is mixing alone: the same second of a looping PCM
// buffer sound of the same format (no decoding, no refill work).
void BM_BufferSoundPlayingOneSecond(benchmark::State& state) {
  SoundModuleOnManualDevice sound;
  const std::vector<int16_t> tone = Tone(kRate, 2, 441.0);
  DaDor::WaveFormat f{DaDor::kWaveFormatPcm, 2, kRate, kRate * 4, 4, 16, 0};
  std::vector<uint8_t> wave(46 + tone.size() * 2);
  const uint32_t data = static_cast<uint32_t>(tone.size() * 2);
  const uint32_t riff = 38 + data;
  const uint32_t fmt = 18;
  std::memcpy(wave.data(), "RIFF", 4);
  std::memcpy(wave.data() + 4, &riff, 4);
  std::memcpy(wave.data() + 8, "WAVEfmt ", 8);
  std::memcpy(wave.data() + 16, &fmt, 4);
  std::memcpy(wave.data() + 20, &f, 18);
  std::memcpy(wave.data() + 38, "data", 4);
  std::memcpy(wave.data() + 42, &data, 4);
  std::memcpy(wave.data() + 46, tone.data(), data);
  DaDor::SoundLoadSettings s;
  DaDor::Sound_GetLoadSettings(&s);
  const int h = DaDor::Sound_LoadMemImageWithSettings(&s, wave.data(), static_cast<int>(wave.size()), 1, -1);
  DaDor::Sound_Play(h, 3, 1);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) sound.Step();
  SetCorePercent(state, start);
  DaDor::Sound_DeleteHandle(h);
}
BENCHMARK(BM_BufferSoundPlayingOneSecond)->Unit(benchmark::kMillisecond);

// The reference: libvorbisfile decoding one second of the same file (looping
// at its end), in 4,096-byte reads.
void BM_VorbisfileDecodeOneSecond(benchmark::State& state) {
  const std::vector<uint8_t>& file = VorbisFile();
  std::vector<char> out(4096);
  const ov_callbacks cb = {&MemRead, &MemSeek, nullptr, &MemTell};
  MemFile f{&file, 0};
  OggVorbis_File vf;
  ov_open_callbacks(&f, &vf, nullptr, 0, cb);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    long total = 0;
    int section = 0;
    while (total < kRate * 4) {
      const long n =
          ov_read(&vf, out.data(), static_cast<int>(std::min<long>(4096, kRate * 4 - total)), 0, 2, 1, &section);
      if (n <= 0) {
        ov_pcm_seek(&vf, 0);
        continue;
      }
      total += n;
    }
    benchmark::DoNotOptimize(total);
  }
  SetCorePercent(state, start);
  ov_clear(&vf);
}
BENCHMARK(BM_VorbisfileDecodeOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
