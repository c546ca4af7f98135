/*
 * Runs libsndfile against a byte vector instead of a disk file, for writing the test tone in a
 * chosen format and for decoding a file back to 16-bit samples. Five callbacks share one in-memory
 * file and its position, which reaches them through the user pointer. Failure to open gives an
 * empty vector in both directions, and so does a short write.
 */
#include "tests/lib_sound/sndfile_fixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "tests/lib_sound/ogg_fixture.h"

namespace sound_test {
namespace {

struct Sink {
  std::vector<uint8_t> bytes;
  sf_count_t pos = 0;
};

sf_count_t Length(void* u) { return static_cast<sf_count_t>(static_cast<Sink*>(u)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* u) {
  auto* s = static_cast<Sink*>(u);
  sf_count_t at = offset;
  if (whence == SEEK_CUR) at = s->pos + offset;
  // SEEK_END counts from the current size, so an offset of -4 in a 10-byte file lands on 6. A
  // target before the start fails and leaves the position alone.
  if (whence == SEEK_END) at = static_cast<sf_count_t>(s->bytes.size()) + offset;
  if (at < 0) return -1;
  s->pos = at;
  return at;
}
sf_count_t Read(void* out, sf_count_t n, void* u) {
  auto* s = static_cast<Sink*>(u);
  // The lower bound of 0 covers a position past the end, which Seek permits. With 10 bytes and the
  // position at 8, a request for 4 returns 2.
  const sf_count_t got = std::clamp<sf_count_t>(static_cast<sf_count_t>(s->bytes.size()) - s->pos, 0, n);
  if (got > 0) std::memcpy(out, s->bytes.data() + s->pos, static_cast<size_t>(got));
  s->pos += got;
  return got;
}
sf_count_t Write(const void* in, sf_count_t n, void* u) {
  auto* s = static_cast<Sink*>(u);
  // Grows only when the write passes the end, so a seek back to rewrite header fields overwrites
  // in place and keeps what follows.
  if (s->pos + n > static_cast<sf_count_t>(s->bytes.size())) s->bytes.resize(static_cast<size_t>(s->pos + n));
  std::memcpy(s->bytes.data() + s->pos, in, static_cast<size_t>(n));
  s->pos += n;
  return n;
}
sf_count_t Tell(void* u) { return static_cast<Sink*>(u)->pos; }

}  // namespace

std::vector<uint8_t> MakeSndfile(int format, int channels, int rate, int frames) {
  SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
  Sink sink;
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!f) return {};
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(i * channels + c)] = ToneSample(i, c, rate);
  const sf_count_t wrote = sf_writef_short(f, pcm.data(), frames);
  // Closing must come before the bytes are taken, because libsndfile finishes the header and any
  // buffered data there.
  sf_close(f);
  if (wrote != frames) return {};
  return sink.bytes;
}

std::vector<int16_t> ReadSndfile(const std::vector<uint8_t>& file, int* channels) {
  SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
  Sink source{file, 0};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &source);
  if (!f) return {};
  std::vector<int16_t> pcm(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_short(f, pcm.data(), info.frames);
  sf_close(f);
  // Cuts the vector to what was really decoded, since the frame count in the header can exceed it.
  // An error counts as zero frames.
  pcm.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * static_cast<size_t>(info.channels));
  if (channels) *channels = info.channels;
  return pcm;
}

}  // namespace sound_test
