// Sound: the mixer against SDL_MixAudioFormat doing the same additions, and
// Vorbis decoding through the converter against a direct ov_read loop on the
// same file. Times are per second of audio; "core_pct" is the share of one
// core that playing it in real time takes.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/base/file.h"
#include "lib/sound/sound_convert.h"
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

}  // namespace
