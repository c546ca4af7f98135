// MP3 decoded whole into memory at set-up through libmpg123; the frame walk
// (lib/sound/mp3_header.cpp) decides first whether the file is MP3 at all,
// so other data never reaches the decoder.
#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "lib/sound/mp3_header.h"
#include "lib/sound/sound_convert.h"

namespace DaDor {
namespace sound_detail {
namespace {

struct Mp3State {
  std::vector<uint8_t> pcm;
  int64_t offset = 0;
};

constexpr int64_t kLargestSource = 256LL << 20;

bool DecodeWhole(const uint8_t* data, int64_t size, const Mp3FrameHeader& first, Mp3State* s, WaveFormat* f) {
  int err = MPG123_OK;
  mpg123_handle* m = mpg123_new(nullptr, &err);
  if (!m) return false;
  mpg123_param(m, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(m);
  const long rate = first.sampleRate;
  const int channels = first.channels == 1 ? MPG123_MONO : MPG123_STEREO;
  bool ok = mpg123_format(m, rate, channels, MPG123_ENC_SIGNED_16) == MPG123_OK && mpg123_open_feed(m) == MPG123_OK;
  if (ok) ok = mpg123_feed(m, data, static_cast<size_t>(size)) == MPG123_OK;
  std::vector<uint8_t> piece(65536);
  while (ok) {
    size_t done = 0;
    const int r = mpg123_read(m, piece.data(), piece.size(), &done);
    s->pcm.insert(s->pcm.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(done));
    if (s->pcm.size() > static_cast<size_t>(INT_MAX) - piece.size()) break;
    if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
    break;  // MPG123_NEED_MORE: all fed data is decoded; anything else ends it too
  }
  // The decoder's held-back tail: with no more input, what it still has.
  if (ok) {
    size_t done = 0;
    while (mpg123_decode(m, nullptr, 0, piece.data(), piece.size(), &done) == MPG123_OK && done > 0) {
      s->pcm.insert(s->pcm.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(done));
      done = 0;
    }
  }
  mpg123_delete(m);
  if (!ok || s->pcm.empty()) return false;
  std::memset(f, 0, sizeof *f);
  f->formatTag = kWaveFormatPcm;
  f->channels = static_cast<uint16_t>(first.channels);
  f->samplesPerSec = static_cast<uint32_t>(rate);
  f->bitsPerSample = 16;
  f->blockAlign = static_cast<uint16_t>(2 * first.channels);
  f->avgBytesPerSec = f->blockAlign * f->samplesPerSec;
  s->pcm.resize(s->pcm.size() - s->pcm.size() % f->blockAlign);
  return true;
}

}  // namespace

int Mp3Setup(SoundConv* c) {
  StreamSeek(c, 0, SEEK_END);
  const int64_t size = StreamTell(c);
  StreamSeek(c, 0, SEEK_SET);
  if (size < 4 || size > kLargestSource) return -1;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (StreamRead(c, bytes.data(), size) != size) return -1;
  Mp3Layout layout;
  if (Mp3_ScanFrames(bytes.data(), size, &layout) != 0) return -1;
  auto* s = new (std::nothrow) Mp3State;
  if (!s) return -1;
  WaveFormat f{};
  if (!DecodeWhole(bytes.data() + layout.dataStart, layout.dataEnd - layout.dataStart, layout.first, s, &f)) {
    delete s;
    return -1;
  }
  c->kind = kSoundConvertMp3;
  c->format = f;
  c->dec.reader = s;
  c->dataPos = 0;
  c->dataSize = static_cast<int64_t>(s->pcm.size());
  c->capacity = static_cast<int32_t>(f.avgBytesPerSec);
  return 0;
}

int Mp3Decode(SoundConv* c) {
  auto* s = static_cast<Mp3State*>(c->dec.reader);
  if (!s) return -1;
  const int64_t left = static_cast<int64_t>(s->pcm.size()) - s->offset;
  if (left <= 0) return -1;
  const int n = static_cast<int>(std::min<int64_t>(left, c->capacity));
  std::memcpy(c->buffer, s->pcm.data() + s->offset, static_cast<size_t>(n));
  s->offset += n;
  c->buffered = n;
  return 0;
}

void Mp3Seek(SoundConv* c, int64_t sample) {
  auto* s = static_cast<Mp3State*>(c->dec.reader);
  const int64_t target = sample * c->format.blockAlign;
  if (s) s->offset = std::clamp<int64_t>(target, 0, static_cast<int64_t>(s->pcm.size()));
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = target;
}

void Mp3Release(SoundConv* c) {
  delete static_cast<Mp3State*>(c->dec.reader);
  c->dec.reader = nullptr;
}

}  // namespace sound_detail
}  // namespace DaDor
