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

// Turns an MP3 stream into 16-bit PCM held in memory, then serves it in pieces. Mp3Setup reads the
// whole stream, has the frames located and passes that range to DecodeWhole, which runs libmpg123
// over it through the FrameRead and FrameSeek callbacks. The resulting state hangs on
// c->dec.reader until Mp3Release; Mp3Decode copies from its offset and Mp3Seek moves that offset,
// so neither one decodes again.
struct Mp3State {
  std::vector<uint8_t> pcm;
  int64_t offset = 0;
};

// libmpg123 reads the frames straight out of the memory block (the same way
// the decoder that works as it is read does, so both give the same samples).
struct FrameSource {
  const uint8_t* data;
  int64_t size;
  int64_t pos;
};

// A short count is normal near the end: with 100 bytes left and 4096 asked for, it copies 100, and
// the next call returns 0, which libmpg123 takes as end of data.
mpg123_ssize_t FrameRead(void* handle, void* buffer, size_t bytes) {
  auto* f = static_cast<FrameSource*>(handle);
  const int64_t n = std::clamp<int64_t>(f->size - f->pos, 0, static_cast<int64_t>(bytes));
  if (n > 0) std::memcpy(buffer, f->data + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return static_cast<mpg123_ssize_t>(n);
}

// A position equal to the size is accepted; one outside the range returns -1 and leaves pos as it
// was.
off_t FrameSeek(void* handle, off_t offset, int whence) {
  auto* f = static_cast<FrameSource*>(handle);
  int64_t at = offset;
  if (whence == SEEK_CUR) at = f->pos + offset;
  if (whence == SEEK_END) at = f->size + offset;
  if (at < 0 || at > f->size) return -1;
  f->pos = at;
  return static_cast<off_t>(at);
}

bool DecodeWhole(const uint8_t* data, int64_t size, const Mp3FrameHeader& first, Mp3State* s, WaveFormat* f) {
  int err = MPG123_OK;
  mpg123_handle* m = mpg123_new(nullptr, &err);
  if (!m) return false;
  mpg123_param(m, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Clearing the accepted formats leaves just the one set below, so the output matches the format
  // record filled in from the first frame header.
  mpg123_format_none(m);
  const long rate = first.sampleRate;
  const int channels = first.channels == 1 ? MPG123_MONO : MPG123_STEREO;
  FrameSource source{data, size, 0};
  bool ok = mpg123_format(m, rate, channels, MPG123_ENC_SIGNED_16) == MPG123_OK &&
            mpg123_replace_reader_handle(m, &FrameRead, &FrameSeek, nullptr) == MPG123_OK &&
            mpg123_open_handle(m, &source) == MPG123_OK;
  // Read to the end: the decoder hands out everything, its last frame too.
  std::vector<uint8_t> piece(65536);
  while (ok) {
    size_t done = 0;
    const int r = mpg123_read(m, piece.data(), piece.size(), &done);
    // Append before looking at r, since the call that reports the end can still deliver bytes.
    s->pcm.insert(s->pcm.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(done));
    // Stops while another full piece would still fit, so the size stays within INT_MAX.
    if (s->pcm.size() > static_cast<size_t>(INT_MAX) - piece.size()) break;
    if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
    break;  // MPG123_DONE, or an error that ends the data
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
  // Drops a trailing partial sample frame: with a blockAlign of 4, 10 bytes become 8.
  s->pcm.resize(s->pcm.size() - s->pcm.size() % f->blockAlign);
  return true;
}

}  // namespace

// The fields of c are set only once decoding has succeeded. The coded bytes are freed on return;
// only the PCM stays.
int Mp3Setup(SoundConv* c) {
  StreamSeek(c, 0, SEEK_END);
  const int64_t size = StreamTell(c);
  StreamSeek(c, 0, SEEK_SET);
  if (size < 4 || size > kLargestSoundSource) return -1;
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
  // One second of output per piece, for example 176400 bytes for 44100 Hz stereo.
  c->capacity = static_cast<int32_t>(f.avgBytesPerSec);
  return 0;
}

// The last piece may be shorter than capacity; after it, -1 marks the end.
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
  // A target past the end lands on the end, so the next Mp3Decode returns -1.
  if (s) s->offset = std::clamp<int64_t>(target, 0, static_cast<int64_t>(s->pcm.size()));
  c->buffered = 0;
  c->readOffset = 0;
  c->outputPos = target;
}

void Mp3Release(SoundConv* c) {
  delete static_cast<Mp3State*>(c->dec.reader);
  // Clearing the pointer makes a repeated release harmless.
  c->dec.reader = nullptr;
}

}  // namespace sound_detail
}  // namespace DaDor
