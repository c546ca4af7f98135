// The mixer of secondary buffers behind every audio device.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/audio.h"

namespace platform {

// Mixes PCM buffers into one 16-bit stereo stream. Each buffer is a Voice with its samples, cursor
// and gains, and the control methods look it up by id and change it under mutex_, so a change is
// heard from the next render pass. That pass runs the playing voices through MixVoice into the
// 32-bit accumulator mix_, clamps the sums into the output, counts the frames and wakes
// waitRendered. Sample data enters through lock and unlock, which work on a staging copy.
int32_t audioLevelToGain(int level) {
  if (level <= kAudioLevelMin) return 0;
  if (level >= kAudioLevelMax) return 65536;
  // 2,000 units are 20 dB, a factor of ten: level -2,000 gives 6,554.
  return static_cast<int32_t>(std::lround(std::pow(10.0, level / 2000.0) * 65536.0));
}

// One buffer and its playback state, owned by its slot in voices_ and touched only with mutex_
// held once it is stored there.
struct AudioMixer::Voice {
  std::vector<uint8_t> data;
  AudioFormat format;
  // At least 1, because create refuses less than one frame; the modulo in getPosition and the
  // clamp in setPosition rely on it.
  uint32_t frames = 0;
  uint32_t blockAlign = 0;
  bool playing = false;
  bool looping = false;
  // The high half is the frame index and the low half the fraction between frames. Between passes
  // the index stays below frames.
  uint64_t pos = 0;  // frames, 32.32 fixed point
  int frequency = 0;
  int volume = 0;
  int pan = 0;
  int32_t gainL = 65536;
  int32_t gainR = 65536;
  // Lock staging: the regions handed out, copied back on unlock.
  bool locked = false;
  uint32_t lockOffset = 0;
  uint32_t lockBytes = 0;
  std::vector<uint8_t> staging;

  // Has to run after each change of volume or pan, since render reads only the gains. Volume -600
  // with pan 1,000 gives level -1,600 on the left and -600 on the right.
  void updateGains() {
    gainL = audioLevelToGain(volume - std::max(pan, 0));
    gainR = audioLevelToGain(volume + std::min(pan, 0));
  }
};

namespace {

template <int Bits>
inline int32_t Sample(const uint8_t* d, size_t index) {
  if constexpr (Bits == 8) {
    // Moves unsigned 8-bit data to the 16-bit range: 128 becomes 0, 0 becomes -32,768 and 255
    // becomes 32,512.
    return (static_cast<int32_t>(d[index]) - 128) * 256;
  } else {
    int16_t s;
    // Copying the bytes avoids reading an int16_t through a byte pointer.
    std::memcpy(&s, d + index * 2, 2);
    return s;
  }
}

// Adds `frames` output frames of one voice into the stereo accumulator.
// Returns false when a once-only voice reached its end.
template <int Bits, int Channels>
bool MixVoice(const uint8_t* d, uint32_t length, bool looping, uint64_t& posRef, uint64_t step, int32_t gainL,
              int32_t gainR, int32_t* mix, int frames) {
  const uint64_t end = static_cast<uint64_t>(length) << 32;
  uint64_t pos = posRef;
  int i = 0;
  // A cursor with a fraction, as left by an earlier different rate, takes the interpolating loop
  // even when the step is exactly one frame.
  if (step == (uint64_t{1} << 32) && (pos & 0xffffffffu) == 0) {
    // Same rate: whole frames, runs up to the buffer's end.
    uint32_t idx = static_cast<uint32_t>(pos >> 32);
    while (i < frames) {
      // Stops at the output's end or the buffer's, whichever is nearer. A looping 100-frame buffer
      // at frame 90 fills 32 frames with a run of 10 and one of 22, leaving the cursor at 22.
      const int run = static_cast<int>(std::min<uint64_t>(frames - i, length - idx));
      int32_t* m = mix + 2 * i;
      for (int k = 0; k < run; ++k) {
        const size_t s = static_cast<size_t>(idx + k) * Channels;
        const int32_t l = Sample<Bits>(d, s);
        const int32_t r = Channels == 2 ? Sample<Bits>(d, s + 1) : l;
        // Adding 32,768 rounds to nearest before the shift. With gain at most 65,536, the product
        // of a 16-bit sample still fits in int32_t.
        m[2 * k] += (l * gainL + 32768) >> 16;
        m[2 * k + 1] += (r * gainR + 32768) >> 16;
      }
      i += run;
      idx += run;
      if (idx >= length) {
        if (!looping) {
          // The cursor returns to the start, so a later play begins from the first frame.
          posRef = 0;
          return false;
        }
        idx = 0;
      }
    }
    posRef = static_cast<uint64_t>(idx) << 32;
    return true;
  }
  for (; i < frames; ++i) {
    const uint32_t idx = static_cast<uint32_t>(pos >> 32);
    // Fifteen bits keep the products below within int32_t, even for a sample difference of 65,535.
    // Halfway is 16,384, which between 1,000 and 2,000 yields 1,500.
    const int32_t frac = static_cast<int32_t>((pos >> 17) & 0x7fff);  // Q15
    const size_t s = static_cast<size_t>(idx) * Channels;
    int32_t l = Sample<Bits>(d, s);
    int32_t r = Channels == 2 ? Sample<Bits>(d, s + 1) : l;
    if (frac) {
      uint32_t next = idx + 1;
      // After the last frame a loop blends towards the first one; a once-only voice holds its last
      // value.
      if (next >= length) next = looping ? 0 : idx;
      const size_t n = static_cast<size_t>(next) * Channels;
      const int32_t l1 = Sample<Bits>(d, n);
      const int32_t r1 = Channels == 2 ? Sample<Bits>(d, n + 1) : l1;
      l += ((l1 - l) * frac) >> 15;
      r += ((r1 - r) * frac) >> 15;
    }
    mix[2 * i] += (l * gainL + 32768) >> 16;
    mix[2 * i + 1] += (r * gainR + 32768) >> 16;
    pos += step;
    // The overshoot is kept when looping, so the pitch stays even across the seam. A step longer
    // than the buffer needs several subtractions: with 2 frames, position 6 goes to 4, 2 and then
    // 0.
    if (pos >= end) {
      if (!looping) {
        posRef = 0;
        return false;
      }
      while (pos >= end) pos -= end;
    }
  }
  posRef = pos;
  return true;
}

}  // namespace

// The clamps keep deviceRate_ above zero, as render and getPosition divide by it.
AudioMixer::AudioMixer(int deviceRate, int periodFrames)
    : deviceRate_(std::clamp(deviceRate, kAudioMinRate, kAudioMaxRate)), periodFrames_(std::max(periodFrames, 1)) {}

AudioMixer::~AudioMixer() = default;

// The caller must hold mutex_ and may use the pointer only while holding it, as release can
// destroy the voice. Released slots give null, like ids out of range.
AudioMixer::Voice* AudioMixer::find(int id) {
  if (id < 1 || static_cast<size_t>(id) > voices_.size()) return nullptr;
  return voices_[static_cast<size_t>(id - 1)].get();
}

int AudioMixer::create(const AudioBufferParams& p) {
  const AudioFormat& f = p.format;
  if (f.channels != 1 && f.channels != 2) return -1;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return -1;
  if (f.samplesPerSec < kAudioMinRate || f.samplesPerSec > kAudioMaxRate) return -1;
  const uint32_t align = static_cast<uint32_t>(f.blockAlign());
  if (p.bytes < align || p.bytes % align != 0) return -1;
  auto v = std::make_unique<Voice>();
  try {
    // Fills with silence, which is 128 in unsigned 8-bit data. The allocation is done before
    // taking the mutex, so it does not hold up render.
    v->data.assign(p.bytes, f.bitsPerSample == 8 ? 128 : 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  v->format = f;
  v->blockAlign = align;
  v->frames = p.bytes / align;
  v->frequency = f.samplesPerSec;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < voices_.size(); ++i) {
    // The first free slot is reused: after id 2 of 3 is released, the next create returns 2, and
    // an old copy of that id then reaches the new buffer.
    if (!voices_[i]) {
      voices_[i] = std::move(v);
      return static_cast<int>(i + 1);
    }
  }
  voices_.push_back(std::move(v));
  return static_cast<int>(voices_.size());
}

void AudioMixer::release(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The slot is emptied rather than erased, so other ids keep their meaning. Regions still locked
  // on this buffer become invalid with it.
  if (find(id)) voices_[static_cast<size_t>(id - 1)].reset();
}

int AudioMixer::bufferCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (auto& v : voices_) n += v ? 1 : 0;
  return n;
}

int AudioMixer::play(int id, bool loop) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return -1;
  v->playing = true;
  v->looping = loop;
  return 0;
}

int AudioMixer::stop(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return -1;
  v->playing = false;
  return 0;
}

int AudioMixer::status(int id, uint32_t* bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  // Looping is reported only while playing, although the flag itself survives a stop.
  if (!v || !bits) return -1;
  *bits = (v->playing ? uint32_t{kAudioPlaying} : 0u) | (v->playing && v->looping ? uint32_t{kAudioLooping} : 0u);
  return 0;
}

int AudioMixer::getPosition(int id, uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return -1;
  const uint32_t frame = static_cast<uint32_t>(v->pos >> 32);
  uint32_t ahead = frame;
  if (v->playing) {
    // What the next pass takes is committed already.
    const uint64_t lead =
        (static_cast<uint64_t>(periodFrames_) * static_cast<uint64_t>(v->frequency) + deviceRate_ - 1) / deviceRate_;
    // At 22,050 Hz on a 44,100 Hz device, a period of 1,024 frames takes 512 source frames, so a
    // play cursor at 900 of 1,000 puts the write cursor at 412. When stopped, both cursors are
    // equal.
    ahead = static_cast<uint32_t>((frame + lead) % v->frames);
  }
  if (play) *play = frame * v->blockAlign;
  if (write) *write = ahead * v->blockAlign;
  return 0;
}

int AudioMixer::setPosition(int id, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return -1;
  // Rounds down to a whole frame: byte 10 with 4-byte frames is frame 2. Positions past the end
  // become the last frame.
  uint32_t frame = bytes / v->blockAlign;
  if (frame >= v->frames) frame = v->frames - 1;
  v->pos = static_cast<uint64_t>(frame) << 32;
  return 0;
}

int AudioMixer::getFrequency(int id, int* hz) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v || !hz) return -1;
  *hz = v->frequency;
  return 0;
}

int AudioMixer::setFrequency(int id, int hz) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return -1;
  // Zero is replaced before the range check, which would otherwise refuse it.
  if (hz == 0) hz = v->format.samplesPerSec;
  if (hz < kAudioMinRate || hz > kAudioMaxRate) return -1;
  v->frequency = hz;
  return 0;
}

int AudioMixer::setVolume(int id, int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return -1;
  v->volume = std::clamp(level, kAudioLevelMin, kAudioLevelMax);
  v->updateGains();
  return 0;
}

int AudioMixer::setPan(int id, int pan) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v) return -1;
  // At either extreme the opposite side's level falls to -10,000 or lower, where the gain is 0.
  v->pan = std::clamp(pan, -10000, 10000);
  v->updateGains();
  return 0;
}

// A buffer can have one lock at a time. The mutex is not held between lock and unlock, so render
// goes on playing the old contents meanwhile.
int AudioMixer::lock(int id, uint32_t offset, uint32_t bytes, AudioLockRegions* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v || !out || v->locked) return -1;
  const uint32_t size = static_cast<uint32_t>(v->data.size());
  if (bytes == 0 || bytes > size || offset >= size) return -1;
  v->staging.assign(bytes, 0);
  // With 1,000 bytes, offset 900 and a request for 300, the first region has 100 bytes and the
  // second 200.
  const uint32_t first = std::min(bytes, size - offset);
  std::memcpy(v->staging.data(), v->data.data() + offset, first);
  if (bytes > first) std::memcpy(v->staging.data() + first, v->data.data(), bytes - first);
  v->locked = true;
  v->lockOffset = offset;
  v->lockBytes = bytes;
  *out = AudioLockRegions{};
  out->first = v->staging.data();
  out->firstBytes = first;
  if (bytes > first) {
    out->second = v->staging.data() + first;
    out->secondBytes = bytes - first;
  }
  return 0;
}

int AudioMixer::unlock(int id, const AudioLockRegions& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice* v = find(id);
  if (!v || !v->locked) return -1;
  // Regions that do not come from this lock are refused, and the buffer stays locked.
  if (r.first != v->staging.data()) return -1;
  const uint32_t size = static_cast<uint32_t>(v->data.size());
  // The caller may report fewer bytes than it locked to write back less, but never more.
  const uint32_t first = std::min({r.firstBytes, v->lockBytes, size - v->lockOffset});
  std::memcpy(v->data.data() + v->lockOffset, v->staging.data(), first);
  // The second part begins at this offset in staging even if the caller lowered firstBytes, so it
  // is computed again from the lock.
  const uint32_t firstRoom = std::min(v->lockBytes, size - v->lockOffset);
  if (r.second && v->lockBytes > firstRoom) {
    const uint32_t second = std::min(r.secondBytes, v->lockBytes - firstRoom);
    std::memcpy(v->data.data(), v->staging.data() + firstRoom, second);
  }
  v->locked = false;
  return 0;
}

void AudioMixer::render(int16_t* out, int frames) {
  if (frames <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  mix_.assign(static_cast<size_t>(frames) * 2, 0);
  for (auto& vp : voices_) {
    if (!vp || !vp->playing) continue;
    Voice& v = *vp;
    // Source frames per output frame in 32.32 fixed point: 22,050 on 44,100 gives 0x80000000, half
    // a frame.
    const uint64_t step = (static_cast<uint64_t>(v.frequency) << 32) / static_cast<uint64_t>(deviceRate_);
    bool going;
    const uint8_t* d = v.data.data();
    if (v.format.bitsPerSample == 16) {
      going = v.format.channels == 2
                  ? MixVoice<16, 2>(d, v.frames, v.looping, v.pos, step, v.gainL, v.gainR, mix_.data(), frames)
                  : MixVoice<16, 1>(d, v.frames, v.looping, v.pos, step, v.gainL, v.gainR, mix_.data(), frames);
    } else {
      going = v.format.channels == 2
                  ? MixVoice<8, 2>(d, v.frames, v.looping, v.pos, step, v.gainL, v.gainR, mix_.data(), frames)
                  : MixVoice<8, 1>(d, v.frames, v.looping, v.pos, step, v.gainL, v.gainR, mix_.data(), frames);
    }
    if (!going) v.playing = false;
  }
  // Clamping waits until all voices are added, so loud ones can cancel out; two samples of 30,000
  // end as 32,767.
  for (size_t i = 0; i < mix_.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(mix_[i], -32768, 32767));
  framesRendered_ += static_cast<uint64_t>(frames);
  // Unlocking first lets a woken waiter take the mutex at once.
  lock.unlock();
  rendered_.notify_all();
}

// The target is a total since the mixer was made, so waiting for n more frames means passing
// framesRendered() + n. A total already reached returns true without waiting.
bool AudioMixer::waitRendered(uint64_t frames, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return rendered_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return framesRendered_ >= frames; });
}

uint64_t AudioMixer::framesRendered() {
  std::lock_guard<std::mutex> lock(mutex_);
  return framesRendered_;
}

}  // namespace platform
