/*
 * Serves a movie's sound as a WAVE file image that never exists whole: a prepared header, then
 * samples decoded when a read reaches them. The library calls in through a table of stream
 * operations, and Read copies from the header, the last decoded piece or silence. When that piece
 * lacks the wanted place, Cover decodes on or seeks the source. Places count bytes of the image in
 * position_ but bytes of sound data in pcmAt_ and nextAt_, which differ by the header's length.
 * Nothing here locks, so calls on one stream must not overlap.
 */
#include "lib/movie/movie_sound_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DaDor {
namespace {

constexpr int kPieceFrames = 4096;

void PutU32(uint8_t* p, uint32_t x) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(x >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t x) {
  p[0] = static_cast<uint8_t>(x);
  p[1] = static_cast<uint8_t>(x >> 8);
}

MovieSoundStream* S(intptr_t data) { return reinterpret_cast<MovieSoundStream*>(data); }

int64_t StreamTellOp(intptr_t data) { return S(data)->Tell(); }
int StreamSeekOp(intptr_t data, int64_t offset, int origin) { return S(data)->Seek(offset, origin); }
// Counts whole items as fread does: with 10 bytes left, 3 items of 4 bytes return 2, though the
// position moves by all 10. A size of 0 returns early, as the division would fail.
size_t StreamReadOp(void* buffer, size_t size, size_t count, intptr_t data) {
  if (size == 0) return 0;
  return S(data)->Read(buffer, size * count) / size;
}
int StreamEofOp(intptr_t data) { return S(data)->AtEnd() ? -1 : 0; }
int StreamIdleOp(intptr_t) { return 1; }
// The stream must have been released from its unique_ptr by then, or it would be deleted twice.
int StreamCloseOp(intptr_t data) {
  delete S(data);
  return 0;
}

constexpr StreamDataFuncs kFuncs = {StreamTellOp, StreamSeekOp, StreamReadOp, StreamEofOp, StreamIdleOp, StreamCloseOp};

}  // namespace

const StreamDataFuncs* MovieSoundStream::Funcs() { return &kFuncs; }

MovieSoundStream::MovieSoundStream(std::unique_ptr<platform::MovieSource> source) : source_(std::move(source)) {}

std::unique_ptr<MovieSoundStream> MovieSoundStream::Open(std::unique_ptr<platform::MovieSource> source) {
  if (!source) return nullptr;
  const platform::MovieStreamInfo info = source->streams();
  const int ch = info.audioChannels, rate = info.audioRate;
  if (!info.hasAudio || ch < 1 || ch > kDownmixMaxChannels || rate < 1) return nullptr;
  std::unique_ptr<MovieSoundStream> s(new MovieSoundStream(std::move(source)));
  s->info_ = info;
  // Mono and stereo never use mix_ or stereo_; DecodePiece tests the same channel count.
  if (ch > 2 && !StereoDownmix_ForWave(ch, info.audioSpeakers, &s->mix_)) return nullptr;
  s->outChannels_ = ch > 2 ? 2 : ch;
  s->piece_.resize(static_cast<size_t>(kPieceFrames) * ch);
  if (ch > 2) s->stereo_.resize(static_cast<size_t>(kPieceFrames) * 2);
  const int64_t frameBytes = int64_t{2} * s->outChannels_;
  int64_t frames = 0;
  if (info.durationUs > 0)
    frames = static_cast<int64_t>(std::llround(static_cast<double>(info.durationUs) * rate / 1e6));
  else
    frames = s->CountFrames();
  // Cut to whole frames, so that Size() fits a signed 32-bit count: stereo stops at 536870900
  // frames, or 2147483600 bytes.
  frames = std::min(frames, kMaxDataBytes / frameBytes);
  if (frames <= 0) return nullptr;
  s->dataBytes_ = frames * frameBytes;

  uint8_t* h = s->header_;
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk head: 264600 data bytes give 264636.
  PutU32(h + 4, static_cast<uint32_t>(s->Size() - 8));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutU32(h + 16, 16);
  PutU16(h + 20, 1);
  PutU16(h + 22, static_cast<uint16_t>(s->outChannels_));
  PutU32(h + 24, static_cast<uint32_t>(rate));
  PutU32(h + 28, static_cast<uint32_t>(rate * frameBytes));
  PutU16(h + 32, static_cast<uint16_t>(frameBytes));
  PutU16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, static_cast<uint32_t>(s->dataBytes_));
  return s;
}

// Needs piece_ sized already. It reads the source directly, not through DecodePiece, so
// sourceEnded_ stays false and pcm_ empty for the first Read.
int64_t MovieSoundStream::CountFrames() {
  int64_t frames = 0;
  for (;;) {
    platform::MovieAudioRead r;
    r.dest = piece_.data();
    r.maxFrames = kPieceFrames;
    const int n = source_->readAudioSamples(r);
    if (n <= 0) break;
    frames += n;
  }
  platform::MovieSeekParams back;
  back.soundOnly = true;
  source_->seek(back);
  nextAt_ = 0;
  return frames;
}

bool MovieSoundStream::DecodePiece() {
  pcm_.clear();
  pcmAt_ = nextAt_;
  if (sourceEnded_) return false;
  platform::MovieAudioRead r;
  r.dest = piece_.data();
  r.maxFrames = kPieceFrames;
  const int n = source_->readAudioSamples(r);
  // A failed read counts as the end too. The flag holds until Cover seeks, and pcm_ is left empty,
  // so no stale piece can match.
  if (n <= 0) {
    sourceEnded_ = true;
    return false;
  }
  const int16_t* samples = piece_.data();
  if (info_.audioChannels > 2) {
    StereoDownmix_Pcm16(mix_, piece_.data(), n, stereo_.data());
    samples = stereo_.data();
  }
  const auto* b = reinterpret_cast<const uint8_t*>(samples);
  pcm_.assign(b, b + static_cast<size_t>(n) * outChannels_ * 2);
  nextAt_ += static_cast<int64_t>(pcm_.size());
  return true;
}

bool MovieSoundStream::Cover(int64_t at) {
  const int64_t frameBytes = int64_t{2} * outChannels_;
  // A place a little ahead is decoded up to; any other is sought.
  const int64_t oneSecond = static_cast<int64_t>(info_.audioRate) * frameBytes;
  if (at < nextAt_ || at - nextAt_ > oneSecond) {
    // Rounds down to a whole frame: stereo offset 6 is in frame 1, so decoding resumes at 4 and
    // Read skips 2 bytes. At 48 kHz frame 1 starts at 20.83 us; 21 lies within it, 20 still in
    // frame 0.
    const int64_t frame = at / frameBytes;
    platform::MovieSeekParams seek;
    // Rounded up, so that the frame of this time is `frame` itself.
    seek.positionUs = (frame * 1000000 + info_.audioRate - 1) / info_.audioRate;
    seek.soundOnly = true;
    source_->seek(seek);
    nextAt_ = frame * frameBytes;
    sourceEnded_ = false;
  }
  while (DecodePiece())
    if (at < nextAt_) return true;
  return false;
}

size_t MovieSoundStream::Read(void* buffer, size_t bytes) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < bytes && position_ < Size()) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bytes - done), Size() - position_));
    if (position_ < kHeaderBytes) {
      const size_t n = std::min(want, static_cast<size_t>(kHeaderBytes - position_));
      std::memcpy(out + done, header_ + position_, n);
      done += n;
      position_ += static_cast<int64_t>(n);
      continue;
    }
    const int64_t at = position_ - kHeaderBytes;
    const bool covered = at >= pcmAt_ && at < pcmAt_ + static_cast<int64_t>(pcm_.size());
    // When Cover fails the source has ended at or before this place, so the next round takes the
    // silence branch and the loop cannot spin.
    if (!covered && !(sourceEnded_ && at >= nextAt_) && !Cover(at)) continue;
    if (sourceEnded_ && at >= nextAt_) {
      // The sound ended before the length the file gives: silence to it.
      std::memset(out + done, 0, want);
      done += want;
      position_ += static_cast<int64_t>(want);
      continue;
    }
    const size_t offset = static_cast<size_t>(at - pcmAt_);
    const size_t n = std::min(want, pcm_.size() - offset);
    std::memcpy(out + done, pcm_.data() + offset, n);
    done += n;
    position_ += static_cast<int64_t>(n);
  }
  return done;
}

// Only the position moves; the source is sought by the next Read that needs it, so repeated seeks
// cost no decoding.
int MovieSoundStream::Seek(int64_t offset, int origin) {
  int64_t base = 0;
  if (origin == 1)
    base = position_;
  else if (origin == 2)
    base = Size();
  else if (origin != 0)
    return -1;
  const int64_t to = base + offset;
  if (to < 0) return -1;
  position_ = std::min(to, Size());
  return 0;
}

}  // namespace DaDor
