/*
 * Keeps the mixer that sound buffers are made in and opens the audio device on it at the first
 * play. SoundSystem_Init must come first: until then, and after SoundSystem_Terminate, Mixer()
 * gives null. The SoundBuffer functions that touch a platform buffer reach the mixer through
 * Live(), which also turns away records without a buffer. Level, pan and frequency are kept in the
 * record as well as passed to the mixer. SoundBuffer_Play goes through OpenOutput, whose result is
 * remembered as open or failed until the system is terminated.
 */
#include "lib/sound/sound_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "lib/base/log.h"
#include "platform/audio.h"

namespace DaDor {
namespace {

constexpr int kPrimaryRate = 44100;
constexpr int kPeriodFrames = 1024;
constexpr int kSilentSamples = 100;

// The output's state: not asked for yet, open, or failed to open (the
// program then runs silently and no later play asks again).
enum Output : int { kOutputClosed = 0, kOutputOpen = 1, kOutputFailed = 2 };

struct SystemState {
  std::atomic<int> ready{0};
  int outputRate = 0;
  // The buffers live here from the start; the device plays them once open.
  std::unique_ptr<platform::AudioMixer> mixer;
  // Held while the device opens and while the system shuts down, so the mixer cannot be destroyed
  // in the middle of an open.
  std::mutex outputMutex;
  std::atomic<int> output{kOutputClosed};
  SoundBuffer silent{};
  int silentUp = 0;
};

SystemState& S() {
  static SystemState s;
  return s;
}

platform::AudioMixer* Mixer() { return S().ready.load() ? S().mixer.get() : nullptr; }

// The buffer's mixer, or null when the device is closed or the record is
// not a live buffer.
platform::AudioMixer* Live(const SoundBuffer* b) {
  if (!b || !b->valid || b->platformBuffer <= 0) return nullptr;
  return Mixer();
}

const char* OkNo(bool ok) { return ok ? "OK" : "NO"; }

void LogDeviceReport(const platform::AudioDeviceInfo& info) {
  Log_AddTextWide(u"DirectSound デバイスを列挙します\n");
  Log_FormatWide(u"Module Name : %15s   Description : %s ", info.driver.c_str(), info.name.c_str());
  Log_FormatWide(
      u"最大サンプリングレート:%.2fKHz "
      u"最小サンプリングレート:%.2fKHz ",
      platform::kAudioMaxRate / 1000.0, platform::kAudioMinRate / 1000.0);
  // The mixer keeps its buffers in main memory: no sound memory to report.
  Log_FormatWide(
      u"総サウンドメモリ領域:%.2fKB "
      u"空きサウンドメモリ領域:%.2fKB \n",
      0.0, 0.0);
  // Primary: the output the device opened with. Secondary: the buffers the
  // mixer takes (8- and 16-bit, mono and stereo, on every device).
  Log_AddTextWide(u"利用可能サンプリング精度\n");
  Log_FormatWide(u"  Primary    16bit = %s  8bit = %s ", OkNo(info.bits == 16), OkNo(info.bits == 8));
  Log_FormatWide(u"  Secondary  16bit = %s  8bit = %s \n", OkNo(true), OkNo(true));
  Log_AddTextWide(u"利用可能チャンネル\n");
  Log_FormatWide(u"  Primary    MONO = %s   STEREO = %s ", OkNo(info.channels == 1), OkNo(info.channels == 2));
  Log_FormatWide(u"  Secondary  MONO = %s   STEREO = %s \n", OkNo(true), OkNo(true));
}

void StartSilentBuffer() {
  SystemState& s = S();
  s.silent = SoundBuffer{};
  // Two channels of 16 bits make 4 bytes a sample, so the 100 samples take 400 bytes.
  WaveFormat f{kWaveFormatPcm, 2, kPrimaryRate, kPrimaryRate * 4, 4, 16, 0};
  if (SoundBuffer_Initialize(&s.silent, kSilentSamples * 4, &f, nullptr) != 0) {
    Log_AddTextWide(u"無音バッファの作成に失敗しました");
    return;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  if (SoundBuffer_Lock(&s.silent, 0, kSilentSamples * 4, &p1, &n1, &p2, &n2) != 0) {
    Log_AddTextWide(u"無音バッファのロックに失敗しました");
    SoundBuffer_Terminate(&s.silent);
    return;
  }
  std::memset(p1, 0, n1);
  // The locked range can come back in two parts; the second pointer is null when one part covers
  // it.
  if (p2) std::memset(p2, 0, n2);
  SoundBuffer_Unlock(&s.silent, p1, n1, p2, n2);
  SoundBuffer_Play(&s.silent, 1);
  s.silentUp = 1;
}

// Opens the device on the mixer the buffers are in: the first play does
// it, from whichever thread starts the sound. True while it is open.
bool OpenOutput() {
  SystemState& s = S();
  // Read without the mutex. The silent buffer's play re-enters here while this thread holds
  // outputMutex, and std::mutex cannot be taken twice, so the nested call must return from this
  // test.
  const int state = s.output.load();
  if (state != kOutputClosed) return state == kOutputOpen;
  std::lock_guard<std::mutex> lock(s.outputMutex);
  // Another thread may have opened the device, or failed to, while this one waited for the mutex.
  if (s.output.load() != kOutputClosed) return s.output.load() == kOutputOpen;
  if (!s.ready.load()) return false;
  Log_AddTextWide(
      u"DirectSound インターフェースの取得を行います"
      u"....  ");
  platform::AudioOpenParams params;
  params.rate = s.mixer->deviceRate();
  params.periodFrames = kPeriodFrames;
  params.mixer = s.mixer.get();
  platform::AudioDeviceInfo info;
  platform::AudioDevice& device = platform::audioDevice();
  // An open device counts only when it runs on this mixer, since the buffers live there and would
  // not be heard through another one.
  if (!device.open(params, &info) || device.mixer() != s.mixer.get()) {
    device.close();
    s.output.store(kOutputFailed);
    Log_AddTextWide(
        u"DirectSoundインターフェースの取得に失敗しま"
        u"した\n");
    return false;
  }
  Log_AddTextWide(u"成功\n");
  Log_AddTextWide(u"引き続きインターフェースの初期化処理...  ");
  Log_AddTextWide(u"成功\n");
  // Open before the silent buffer starts: its play comes back here.
  s.output.store(kOutputOpen);
  s.silentUp = 0;
  StartSilentBuffer();
  LogDeviceReport(info);
  return true;
}

}  // namespace

int SoundSystem_Init() {
  SystemState& s = S();
  if (s.ready.load()) return -1;
  Log_AddTextWide(u"DirectSound の初期化を行います\n");
  // The device itself opens at the first play: a program that never plays
  // a sound has no output open and no device thread waking.
  s.mixer = std::make_unique<platform::AudioMixer>(std::min(platform::kAudioMaxRate, kPrimaryRate), kPeriodFrames);
  s.outputRate = s.mixer->deviceRate();
  s.output.store(kOutputClosed);
  s.silentUp = 0;
  // Set last: Mixer() hands out the pointer once this is 1, so the mixer has to be complete by
  // then.
  s.ready.store(1);
  return 0;
}

int SoundSystem_Terminate() {
  SystemState& s = S();
  // Must come before ready is cleared; after that Live() gives null and the silent buffer would
  // not be stopped or released.
  if (s.silentUp) {
    SoundBuffer_Stop(&s.silent, 0);
    SoundBuffer_Terminate(&s.silent);
    s.silentUp = 0;
  }
  if (s.ready.load()) {
    std::lock_guard<std::mutex> lock(s.outputMutex);
    s.ready.store(0);
    // The device plays from the mixer, so it is closed before the mixer is destroyed.
    if (s.output.load() == kOutputOpen) platform::audioDevice().close();
    s.output.store(kOutputClosed);
    s.mixer.reset();
    s.outputRate = 0;
    Log_AddTextWide(u"DirectSound の終了処理は正常に終了しました\n");
  }
  return 0;
}

platform::AudioMixer* SoundSystem_GetMixer() { return Mixer(); }
int SoundSystem_IsOutputOpen() { return S().output.load() == kOutputOpen ? 1 : 0; }
int SoundSystem_IsReady() { return S().ready.load() ? 1 : 0; }
int SoundSystem_GetOutputRate() { return S().outputRate; }
int SoundSystem_HasSilentBuffer() { return S().silentUp; }

int SoundBuffer_Initialize(SoundBuffer* b, uint32_t size, const WaveFormat* format, const SoundBuffer* source) {
  // The record must arrive with valid at 0; a live one is refused, so its platform buffer id is
  // not overwritten and lost.
  if (!b || b->valid) return -1;
  platform::AudioMixer* m = Mixer();
  if (!m) return -1;
  WaveFormat f{};
  if (source) {
    if (!source->valid) return -1;
    f = source->format;
    // The size is rebuilt from whole samples: 22050 samples of 4 bytes give 88200 bytes.
    size = static_cast<uint32_t>(source->length) * source->format.blockAlign;
  } else {
    if (!format) return -1;
    f = *format;
  }
  if (f.formatTag != kWaveFormatPcm || f.blockAlign == 0) return -1;
  // The block must match the format exactly: 2 channels of 16 bits need 2 * 16 / 8 = 4.
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return -1;
  platform::AudioBufferParams p;
  p.format.channels = f.channels;
  p.format.samplesPerSec = static_cast<int>(std::min<uint32_t>(f.samplesPerSec, 0x7fffffff));
  p.format.bitsPerSample = f.bitsPerSample;
  p.bytes = size;
  const int id = m->create(p);
  if (id <= 0) return -1;
  if (source) {
    b->pan = source->pan;
    std::memcpy(b->channelVolumes, source->channelVolumes, sizeof b->channelVolumes);
    b->frequency = source->frequency;
    b->length = source->length;
  } else {
    b->pan = 0;
    std::memset(b->channelVolumes, 0, sizeof b->channelVolumes);
    b->frequency = -1;
    b->length = static_cast<int32_t>(size / f.blockAlign);
  }
  b->format = f;
  b->loopFlag = 0;
  b->platformBuffer = id;
  b->valid = 1;
  if (source) {
    // The copy sounds like its source.
    if (b->frequency > 0) m->setFrequency(id, b->frequency);
    // Works only now that platformBuffer and valid are set, because it finds the mixer through
    // Live().
    SoundBuffer_ApplyVolumePan(b);
  }
  return 0;
}

// Gives b a buffer of its own with the source's format, size, level, pan and frequency. The sample
// data is not copied here.
int SoundBuffer_Duplicate(SoundBuffer* b, const SoundBuffer* source) {
  return SoundBuffer_Initialize(b, 0, nullptr, source);
}

int SoundBuffer_Play(SoundBuffer* b, int loop) {
  platform::AudioMixer* m = Live(b);
  // The record is tested before OpenOutput, so a play on a dead record does not open the device.
  if (!m || !OpenOutput() || m->play(b->platformBuffer, loop != 0) != 0) return -1;
  b->loopFlag = loop ? 1 : 0;
  return 0;
}

int SoundBuffer_Stop(SoundBuffer* b, int /*flag*/) {
  if (platform::AudioMixer* m = Live(b)) m->stop(b->platformBuffer);
  return 0;
}

int SoundBuffer_IsPlaying(SoundBuffer* b) {
  platform::AudioMixer* m = Live(b);
  uint32_t bits = 0;
  // A record without a live buffer also answers -1, so callers must not take any nonzero result as
  // playing.
  if (!m || m->status(b->platformBuffer, &bits) != 0) return -1;
  return (bits & platform::kAudioPlaying) ? 1 : 0;
}

int SoundBuffer_GetPosition(SoundBuffer* b, uint32_t* play, uint32_t* write) {
  uint32_t p = 0;
  uint32_t w = 0;
  // Both positions stay 0 when there is no live buffer, and the call still returns 0.
  if (platform::AudioMixer* m = Live(b)) m->getPosition(b->platformBuffer, &p, &w);
  if (play) *play = p;
  if (write) *write = w;
  return 0;
}

int SoundBuffer_SetPosition(SoundBuffer* b, uint32_t bytes) {
  if (platform::AudioMixer* m = Live(b)) m->setPosition(b->platformBuffer, bytes);
  return 0;
}

int SoundBuffer_GetFrequency(SoundBuffer* b, int* frequency) {
  platform::AudioMixer* m = Live(b);
  if (!m || !frequency) return -1;
  return m->getFrequency(b->platformBuffer, frequency);
}

int SoundBuffer_SetFrequency(SoundBuffer* b, int frequency) {
  if (!b) return -1;
  // The record marks the data's own rate as -1, while the mixer is given the 0 itself.
  // SoundBuffer_Initialize relies on this when it copies a source: it passes on only frequencies
  // above 0.
  b->frequency = frequency == 0 ? -1 : frequency;
  if (platform::AudioMixer* m = Live(b)) m->setFrequency(b->platformBuffer, frequency);
  return 0;
}

int SoundBuffer_SetPan(SoundBuffer* b, int pan) {
  if (!b) return -1;
  b->pan = std::clamp(pan, -10000, 10000);
  return SoundBuffer_ApplyVolumePan(b);
}

int SoundBuffer_SetVolume(SoundBuffer* b, int volume) {
  if (!b) return -1;
  // Only entry 0 reaches the device; the others are there for SoundBuffer_GetChannelVolume. The
  // value is stored as given and clamped only when the device level is computed.
  for (int32_t& v : b->channelVolumes) v = volume;
  return SoundBuffer_ApplyVolumePan(b);
}

// Scales the level for each side, then expresses the result as one volume and one pan. Volume
// -2000 with pan 5000 gives level 8000, left 4000 and right 8000; the right side is louder, so the
// device gets volume -2000 and pan 10000 - 5000 = 5000. Pan -5000 mirrors this to -5000.
void SoundBuffer_ComputeDeviceVolumePan(int channels, int volume, int pan, int* deviceVolume, int* devicePan) {
  const int v = std::clamp(volume, -10000, 0);
  if (channels >= 3) {
    *devicePan = pan;
    *deviceVolume = v;
    return;
  }
  // Shifts -10000..0 to 0..10000, so that silence is 0 and the sides can be scaled by plain
  // factors.
  const int level = v + 10000;
  const int leftFactor = pan >= 0 ? 10000 - pan : 10000;
  const int rightFactor = pan < 0 ? 10000 + pan : 10000;
  const int l = level * leftFactor / 10000;
  const int r = level * rightFactor / 10000;
  // With pan within -10000..10000 neither side is negative, so the louder one is above 0 and can
  // be divided by. Silence makes both sides 0 and takes the last branch, giving -10000 and a
  // centred pan.
  if (l > r) {
    *deviceVolume = l - 10000;
    *devicePan = static_cast<int>(10000.0f / static_cast<float>(l) * static_cast<float>(r)) - 10000;
  } else if (r > l) {
    *deviceVolume = r - 10000;
    *devicePan = 10000 - static_cast<int>(10000.0f / static_cast<float>(r) * static_cast<float>(l));
  } else {
    *deviceVolume = l - 10000;
    *devicePan = 0;
  }
}

int SoundBuffer_ApplyVolumePan(SoundBuffer* b) {
  if (!b) return -1;
  platform::AudioMixer* m = Live(b);
  // Without a live buffer the new setting stays in the record only, and the call still counts as a
  // success.
  if (!m) return 0;
  int volume = 0;
  int pan = 0;
  SoundBuffer_ComputeDeviceVolumePan(b->format.channels, b->channelVolumes[0], b->pan, &volume, &pan);
  m->setPan(b->platformBuffer, pan);
  m->setVolume(b->platformBuffer, volume);
  return 0;
}

int SoundBuffer_Lock(SoundBuffer* b, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes) {
  platform::AudioMixer* m = Live(b);
  platform::AudioLockRegions r;
  if (!m || m->lock(b->platformBuffer, offset, bytes, &r) != 0) return -1;
  if (first) *first = r.first;
  if (firstBytes) *firstBytes = r.firstBytes;
  if (second) *second = r.second;
  if (secondBytes) *secondBytes = r.secondBytes;
  return 0;
}

int SoundBuffer_Unlock(SoundBuffer* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  platform::AudioMixer* m = Live(b);
  if (!m) return -1;
  // Pass back the pointers and sizes that SoundBuffer_Lock gave; the record keeps no copy of them.
  platform::AudioLockRegions r{first, firstBytes, second, secondBytes};
  return m->unlock(b->platformBuffer, r);
}

int SoundBuffer_Terminate(SoundBuffer* b) {
  if (!b) return 0;
  // The id and valid are cleared even when the system is already down. A second call then finds
  // nothing to release, and the record can be initialised again.
  if (platform::AudioMixer* m = Live(b)) m->release(b->platformBuffer);
  b->platformBuffer = 0;
  b->valid = 0;
  return 0;
}

int SoundBuffer_GetPan(SoundBuffer* b, int* pan) {
  // Answers from the record, so it needs no live buffer and gives the pan as set, not the one
  // computed for the device.
  if (!b || !pan) return -1;
  *pan = b->pan;
  return 0;
}

int SoundBuffer_GetChannelVolume(SoundBuffer* b, int channel, int* volume) {
  // The record has eight channel entries whatever the format, so 0 to 7 are accepted even for a
  // mono buffer.
  if (!b || !volume || channel < 0 || channel > 7) return -1;
  *volume = b->channelVolumes[channel];
  return 0;
}

int SoundBuffer_HasObject(const SoundBuffer* b) { return b && b->valid && b->platformBuffer > 0 ? 1 : 0; }

}  // namespace DaDor
