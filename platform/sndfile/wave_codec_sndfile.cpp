// Compressed WAVE through libsndfile, reading from the caller's memory image
// through libsndfile's virtual I/O. Only WAVE files whose samples are coded
// with one of the codecs the sound converter hands here are accepted; plain
// PCM and float stay with the converter's own reader.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/wave_codec.h"

namespace platform {
namespace {

// A borrowed view of the file's bytes plus the read position that the callbacks below share; pos
// stays within 0..size.
struct MemoryImage {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t ImageLength(void* user) { return static_cast<MemoryImage*>(user)->size; }

// SEEK_SET uses the offset as it is. The end itself is a valid position, and a refused seek leaves
// pos alone: with size 100 and pos 40, SEEK_CUR by -50 gives -10, so -1 is returned and pos stays
// 40.
sf_count_t ImageSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryImage*>(user);
  sf_count_t at = offset;
  if (whence == SEEK_CUR) at = m->pos + offset;
  if (whence == SEEK_END) at = m->size + offset;
  if (at < 0 || at > m->size) return -1;
  m->pos = at;
  return at;
}

sf_count_t ImageRead(void* out, sf_count_t bytes, void* user) {
  auto* m = static_cast<MemoryImage*>(user);
  // Near the end the read is cut short: with size 100 and pos 90, a request for 32 bytes copies
  // 10, and the next one returns 0. A negative request counts as 0.
  const sf_count_t n = std::clamp<sf_count_t>(m->size - m->pos, 0, std::max<sf_count_t>(bytes, 0));
  if (n > 0) std::memcpy(out, m->data + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}

sf_count_t ImageWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t ImageTell(void* user) { return static_cast<MemoryImage*>(user)->pos; }

// libsndfile's sub-format -> the format tag a WAVE file carries for it.
int TagOf(int subtype) {
  switch (subtype) {
    case SF_FORMAT_IMA_ADPCM: return 0x11;
    case SF_FORMAT_MS_ADPCM: return 0x02;
    case SF_FORMAT_GSM610: return 0x31;
    case SF_FORMAT_ALAW: return 0x06;
    case SF_FORMAT_ULAW: return 0x07;
  }
  return 0;
}

// open() must succeed before read() or seek(), which use file_ unchecked. libsndfile keeps the
// address of image_ for its callbacks, so the object must stay where it is while the file is open.
class SndfileReader final : public WaveCodecReader {
 public:
  SndfileReader(const uint8_t* image, size_t size) : image_{image, static_cast<sf_count_t>(size), 0} {}
  ~SndfileReader() override {
    if (file_) sf_close(file_);
  }
  bool open() {
    SF_VIRTUAL_IO io{&ImageLength, &ImageSeek, &ImageRead, &ImageWrite, &ImageTell};
    SF_INFO sfi{};
    file_ = sf_open_virtual(&io, SFM_READ, &sfi, &image_);
    if (!file_) return false;
    const int major = sfi.format & SF_FORMAT_TYPEMASK;
    const int tag = TagOf(sfi.format & SF_FORMAT_SUBMASK);
    // Tag 0 turns away every sub-format TagOf does not list, plain PCM among them. A refusal from
    // here on leaves file_ set, and the destructor closes it.
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || tag == 0) return false;
    if (sfi.channels < 1 || sfi.samplerate < 1 || sfi.frames < 0) return false;
    info_.channels = sfi.channels;
    info_.rate = sfi.samplerate;
    info_.frames = sfi.frames;
    info_.formatTag = tag;
    return true;
  }
  WaveCodecInfo info() const override { return info_; }
  int64_t read(int16_t* out, int64_t frames) override {
    if (!out || frames <= 0) return 0;
    // Counts are in frames, not samples: 10 stereo frames need room for 20 values in `out`.
    const sf_count_t got = sf_readf_short(file_, out, frames);
    if (got < 0) return -1;
    // Zero frames can mean the end or a failed decode; the error state tells them apart.
    if (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR) return -1;
    return got;
  }
  bool seek(int64_t frame) override {
    // The position just past the last frame is allowed.
    if (frame < 0 || frame > info_.frames) return false;
    return sf_seek(file_, frame, SEEK_SET) == frame;
  }

 private:
  MemoryImage image_;
  SNDFILE* file_ = nullptr;
  WaveCodecInfo info_;
};

class SndfileCodecSystem final : public WaveCodecSystem {
 public:
  std::unique_ptr<WaveCodecReader> open(const uint8_t* image, size_t size) override {
    if (!image || size < 12) return nullptr;
    auto reader = std::make_unique<SndfileReader>(image, size);
    if (!reader->open()) return nullptr;
    return reader;
  }
};

SndfileCodecSystem g_sndfileCodecs;
// Not owned: an installed system must outlive its use, since waveCodecSystem() hands out a plain
// reference to it.
std::atomic<WaveCodecSystem*> g_codecOverride{nullptr};

}  // namespace

WaveCodecSystem& waveCodecSystem() {
  WaveCodecSystem* s = g_codecOverride.load();
  return s ? *s : g_sndfileCodecs;
}

void setWaveCodecSystem(WaveCodecSystem* system) { g_codecOverride.store(system); }

}  // namespace platform
