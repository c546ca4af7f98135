// The audio device on SDL2's audio output. When SDL has no output at all,
// a silent output takes the mixer's data on a clock of its own, so cursors
// still move and streams still drain.
#include <SDL.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio.h"
#include "platform/thread.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The calling thread's own processor time.
int64_t ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

class SdlAudioDevice final : public AudioDevice {
 public:
  ~SdlAudioDevice() override { close(); }

  bool open(const AudioOpenParams& params, AudioDeviceInfo* info) override {
    close();
    underruns_ = 0;
    periodFrames_ = 512;
    while (periodFrames_ < params.periodFrames && periodFrames_ < 8192) periodFrames_ *= 2;
    const int rate = params.mixer ? params.mixer->deviceRate() : params.rate;
    AudioDeviceInfo out;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      SDL_AudioSpec have{};
      want.freq = rate;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = static_cast<Uint16>(periodFrames_);
      want.callback = &SdlAudioDevice::callback;
      want.userdata = this;
      // SDL converts to whatever the hardware takes. Only a mixer of our own
      // may follow the hardware's rate; a given one keeps its rate, which
      // its buffers were made against.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, params.mixer ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (device_ != 0) {
        useMixer(params.mixer, have.freq, have.samples);
        periodFrames_ = have.samples;
        const char* driver = SDL_GetCurrentAudioDriver();
        out.driver = driver ? driver : "";
        const char* name = SDL_GetAudioDeviceName(0, 0);
        out.name = name ? name : out.driver;
        out.rate = mixer_->deviceRate();
        out.channels = have.channels;
        out.bits = static_cast<int>(SDL_AUDIO_BITSIZE(have.format));
        out.silent = out.driver == "dummy" || out.driver == "disk";
        SDL_PauseAudioDevice(device_, 0);
        if (info) *info = out;
        return true;
      }
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // No output: a silent one on the steady clock.
    useMixer(params.mixer, rate, periodFrames_);
    out.driver = "none";
    out.name = "silent output";
    out.rate = mixer_->deviceRate();
    out.silent = true;
    stopClock_ = false;
    if (!clockThread_.start([this] { runSilent(); })) {
      useMixer(nullptr, 0, 0);
      return false;
    }
    if (info) *info = out;
    return true;
  }

  void close() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (clockThread_.running()) {
      stopClock_ = true;
      wake_.signal();
      clockThread_.join();
    }
    mixer_ = nullptr;
    ownMixer_.reset();
  }

  AudioMixer* mixer() override { return mixer_; }
  int underruns() override { return underruns_.load(); }

 private:
  // Plays `given`, or a mixer of our own at `rate` (none when `rate` is 0).
  void useMixer(AudioMixer* given, int rate, int periodFrames) {
    ownMixer_.reset();
    if (!given && rate > 0) ownMixer_ = std::make_unique<AudioMixer>(rate, periodFrames);
    mixer_ = given ? given : ownMixer_.get();
  }

  static void SDLCALL callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    const int frames = len / 4;
    const int64_t begin = ThreadCpuMicros();
    self->mixer_->render(reinterpret_cast<int16_t*>(stream), frames);
    // Our side of an underrun: a pass whose mixing took more of the
    // processor than the audio it made lasts. It is counted in the thread's
    // own processor time, so neither late wake-ups of SDL's thread nor a
    // pass preempted on a busy machine (the scheduler's doing) count.
    const int64_t tookUs = ThreadCpuMicros() - begin;
    const int64_t periodUs = static_cast<int64_t>(frames) * 1000000 / self->mixer_->deviceRate();
    if (tookUs > periodUs) ++self->underruns_;
  }

  void runSilent() {
    std::vector<int16_t> scratch(static_cast<size_t>(periodFrames_) * 2);
    const auto start = SteadyClock::now();
    uint64_t done = 0;
    const int rate = mixer_->deviceRate();
    const uint32_t periodMs = static_cast<uint32_t>(periodFrames_ * 1000 / rate);
    while (!stopClock_) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start).count();
      const uint64_t due = static_cast<uint64_t>(us) * static_cast<uint64_t>(rate) / 1000000;
      while (done + static_cast<uint64_t>(periodFrames_) <= due) {
        mixer_->render(scratch.data(), periodFrames_);
        done += static_cast<uint64_t>(periodFrames_);
      }
      wake_.waitFor(periodMs > 0 ? periodMs : 1);
    }
  }

  SDL_AudioDeviceID device_ = 0;
  int periodFrames_ = 1024;
  std::unique_ptr<AudioMixer> ownMixer_;
  AudioMixer* mixer_ = nullptr;
  std::atomic<int> underruns_{0};
  Thread clockThread_;
  Semaphore wake_;
  std::atomic<bool> stopClock_{false};
};

SdlAudioDevice& RealDevice() {
  static SdlAudioDevice device;
  return device;
}

std::atomic<AudioDevice*> g_audioDevice{nullptr};

}  // namespace

AudioDevice& audioDevice() {
  AudioDevice* d = g_audioDevice.load();
  return d ? *d : RealDevice();
}

void setAudioDevice(AudioDevice* d) { g_audioDevice.store(d); }

}  // namespace platform
