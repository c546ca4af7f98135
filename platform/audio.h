// The audio output: one device that plays a mix of secondary buffers.
//
// The mixer holds the buffers (8-bit unsigned or 16-bit signed PCM, mono or
// stereo, 100 Hz to 200 kHz), resamples each to the device rate with linear
// interpolation and adds them with their volume and pan. Levels are in
// hundredths of a decibel (0 full, -10,000 silent): gain = 10^(v / 2000), and
// a pan attenuates one side only. Cursors advance with what the device has
// taken, so code that polls them to refill a ring buffer works unchanged.
//
// AudioDevice is the output behind the mixer: the SDL device in real runs, a
// clocked silent output when no device can be opened, and in tests a fake
// that renders frames on request.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

constexpr int kAudioMinRate = 100;
constexpr int kAudioMaxRate = 200000;
constexpr int kAudioLevelMin = -10000;  // silence
constexpr int kAudioLevelMax = 0;       // full level

struct AudioFormat {
  int channels = 2;  // 1 or 2
  int samplesPerSec = 44100;
  int bitsPerSample = 16;  // 8 (unsigned) or 16 (signed)
  int blockAlign() const { return channels * bitsPerSample / 8; }
};

struct AudioBufferParams {
  AudioFormat format;
  uint32_t bytes = 0;  // a whole number of frames
};

struct AudioLockRegions {
  void* first = nullptr;
  uint32_t firstBytes = 0;
  void* second = nullptr;  // set when the region wraps past the end
  uint32_t secondBytes = 0;
};

// Status bits, as a buffer reports them.
enum : uint32_t {
  kAudioPlaying = 1,
  kAudioLooping = 4,
};

// Gain of a level in hundredths of a decibel, as a 16.16 fixed-point factor
// (65,536 full level; 0 at -10,000 and below).
int32_t audioLevelToGain(int level);

class AudioMixer {
 public:
  // `periodFrames`: frames the device takes per pass; the write cursor runs
  // that far ahead of the play cursor.
  explicit AudioMixer(int deviceRate, int periodFrames = 1024);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  int deviceRate() const { return deviceRate_; }

  // Buffer id (1 or more), or -1 for a format or size the mixer cannot play.
  int create(const AudioBufferParams& params);
  void release(int id);
  int play(int id, bool loop);  // from the current cursor; 0 / -1
  int stop(int id);             // keeps the cursor
  int status(int id, uint32_t* bits);
  // Byte offsets inside the buffer.
  int getPosition(int id, uint32_t* play, uint32_t* write);
  int setPosition(int id, uint32_t bytes);
  int getFrequency(int id, int* hz);
  int setFrequency(int id, int hz);  // 0: the data's own rate
  int setVolume(int id, int level);  // hundredths of a decibel, clamped
  int setPan(int id, int pan);       // -10,000 (left only) .. 10,000 (right only)
  // Hands out `bytes` from `offset` as one or two regions (the second from
  // the buffer's start when the range wraps). The regions hold the current
  // contents; what is written there reaches the buffer on unlock.
  int lock(int id, uint32_t offset, uint32_t bytes, AudioLockRegions* out);
  int unlock(int id, const AudioLockRegions& regions);
  int bufferCount();

  // Mixes `frames` stereo frames of 16-bit output into `out` (the device
  // callback) and advances every playing buffer.
  void render(int16_t* out, int frames);
  uint64_t framesRendered();
  // Waits until `frames` frames have been rendered in all; false when
  // `timeoutMs` passed first.
  bool waitRendered(uint64_t frames, uint32_t timeoutMs);

 private:
  struct Voice;
  Voice* find(int id);
  int deviceRate_;
  int periodFrames_;
  std::mutex mutex_;
  std::condition_variable rendered_;
  std::vector<std::unique_ptr<Voice>> voices_;
  std::vector<int32_t> mix_;
  uint64_t framesRendered_ = 0;
};

struct AudioOpenParams {
  int rate = 44100;
  int periodFrames = 1024;
  // The mixer the output plays (not owned; it outlives the open device). Its
  // buffers may have been made before the device opened, so the output runs
  // at its rate (converted where the hardware takes another). Null: the
  // device makes a mixer of its own at the rate the output gets.
  AudioMixer* mixer = nullptr;
};

struct AudioDeviceInfo {
  std::string driver;  // e.g. "pulseaudio", "dummy", "none"
  std::string name;
  int rate = 0;  // the rate the mixer runs at
  int channels = 2;
  int bits = 16;
  bool silent = false;  // no real output behind it
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Opens the output and starts the mixer; false when there is none at all.
  virtual bool open(const AudioOpenParams& params, AudioDeviceInfo* info) = 0;
  virtual void close() = 0;
  // The mixer the open device plays (its own or the one it was given); null
  // while closed.
  virtual AudioMixer* mixer() = 0;
  // Passes whose mixing took longer than the audio they made lasts.
  virtual int underruns() = 0;
};

// The device in use: the SDL device unless a test installed another.
AudioDevice& audioDevice();
// Installs `d` (not owned); nullptr restores the real one.
void setAudioDevice(AudioDevice* d);

}  // namespace platform
