// The sound track of a stream-player movie as a 16-bit WAVE file that is
// decoded as it is read: a sound handle plays it as a stream sound (the
// refill pass reads it a piece at a time), so a sound track of any length
// plays whole and opening reads nothing of it. Mono and stereo come as they
// are; more channels are mixed down to stereo as sound handles mix theirs
// (the front pair as it is, the centre and the surrounds at -3 dB, the
// low-frequency channel dropped).
//
// The stream reads from a movie source of its own (opened on the movie's
// file): the player's streaming thread keeps the other for the pictures.
// Its length is the movie's as the file gives it (a sound that ends sooner
// is followed by silence, one that runs on is cut there); a file that gives
// none has its sound counted through once at open. A position is found by
// a sound-only seek of the source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/base/file.h"
#include "lib/sound/sound_downmix.h"
#include "platform/movie_source.h"

namespace DaDor {

class MovieSoundStream {
 public:
  static constexpr int64_t kHeaderBytes = 44;
  // The longest sound kept: sound positions are 32-bit byte counts (about
  // three hours of 48 kHz stereo).
  static constexpr int64_t kMaxDataBytes = INT32_MAX - kHeaderBytes;

  // A stream over an opened source; null when it has no sound, or one of
  // more channels than can be mixed down, or no length can be found.
  static std::unique_ptr<MovieSoundStream> Open(std::unique_ptr<platform::MovieSource> source);

  int64_t Size() const { return kHeaderBytes + dataBytes_; }
  int64_t DataBytes() const { return dataBytes_; }
  int Channels() const { return outChannels_; }
  int Rate() const { return info_.audioRate; }

  // Bytes of the WAVE image from the current place on (fewer only at its
  // end).
  size_t Read(void* buffer, size_t bytes);
  // origin 0 from the start, 1 from here, 2 from the end; -1 before the
  // start (nothing changes). Past the end reads nothing.
  int Seek(int64_t offset, int origin);
  int64_t Tell() const { return position_; }
  bool AtEnd() const { return position_ >= Size(); }

  // The library's stream operations over a MovieSoundStream* (its Close
  // deletes the stream).
  static const StreamDataFuncs* Funcs();

 private:
  explicit MovieSoundStream(std::unique_ptr<platform::MovieSource> source);
  // Decodes the next piece of the source into pcm_ (false at its end).
  bool DecodePiece();
  // pcm_ to cover data offset `at` (false: the source has nothing there).
  bool Cover(int64_t at);
  int64_t CountFrames();

  std::unique_ptr<platform::MovieSource> source_;
  platform::MovieStreamInfo info_;
  StereoDownmix mix_{};
  int outChannels_ = 0;
  uint8_t header_[kHeaderBytes] = {};
  int64_t dataBytes_ = 0;
  int64_t position_ = 0;  // in the WAVE image
  std::vector<uint8_t> pcm_;
  int64_t pcmAt_ = 0;   // data offset of pcm_[0]
  int64_t nextAt_ = 0;  // data offset of the next sample the source gives
  bool sourceEnded_ = false;
  std::vector<int16_t> piece_, stereo_;
};

}  // namespace DaDor
