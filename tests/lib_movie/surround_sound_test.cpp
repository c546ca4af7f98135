// Movies whose sound has more than two channels, as ffmpeg writes them
// (tests/corpus: 5.1 AAC in MP4, 7.1 Opus in Matroska), play it (read as a
// stream, movie_sound_stream.h) mixed down
// to stereo as sound handles mix theirs: the front pair as it is, the
// centre and the surrounds at -3 dB to their side, the low-frequency
// channel dropped, nothing scaled down. Held against another decoder's
// decode of every channel, weighed per speaker here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/movie/movie_sound_stream.h"
#include "platform/movie_source.h"
#include "tests/support/media_corpus.h"

namespace {

using zorbe_test::CorpusPath;
using zorbe_test::ReadCorpus;

int Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | b[at + 1] << 8));
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

constexpr float k = 0.70710678f;  // -3 dB

struct SurroundCase {
  const char* movie;
  const char* reference;  // every channel, 16-bit, in the order of the speaker bits
  int channels;
  int rate;
  uint32_t speakers;
  // Each channel's weight in the left and the right output.
  std::vector<float> left, right;
  // A seek into the middle is checked (Opus needs 80 ms of pre-roll to
  // settle after a seek, more than this clip has left).
  bool seek = true;
};

const SurroundCase kCases[] = {
    // Front left, right, centre, low frequency, back left, right.
    {"aac_51.mp4", "aac_51.s16", 6, 24000, 0x3F, {1, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k}},
    // The same, then the side pair.
    {"opus_71.mkv", "opus_71.s16", 8, 48000, 0x63F, {1, 0, k, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k, 0, k}, false},
};

class SurroundMovieTest : public ::testing::TestWithParam<SurroundCase> {};

TEST_P(SurroundMovieTest, TheSoundTrackIsTheStereoMixOfEveryChannel) {
  const SurroundCase& c = GetParam();
  const std::vector<uint8_t> reference = ReadCorpus(c.reference);
  ASSERT_FALSE(reference.empty()) << c.reference;
  const size_t frames = reference.size() / (2 * static_cast<size_t>(c.channels));
  ASSERT_GT(frames, 4000u);

  std::unique_ptr<platform::MovieSource> source = platform::createSystemMovieSource();
  const std::string path = CorpusPath(c.movie);
  platform::MovieOpenParams open;
  open.path = path.c_str();
  ASSERT_TRUE(source->open(open));
  const platform::MovieStreamInfo info = source->streams();
  ASSERT_TRUE(info.hasAudio);
  EXPECT_EQ(info.audioChannels, c.channels) << "every channel is handed out";
  EXPECT_EQ(info.audioSpeakers, c.speakers);
  EXPECT_EQ(info.audioRate, c.rate);

  std::unique_ptr<DaDor::MovieSoundStream> stream = DaDor::MovieSoundStream::Open(std::move(source));
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> image(static_cast<size_t>(stream->Size()));
  ASSERT_EQ(stream->Read(image.data(), image.size()), image.size());
  EXPECT_EQ(Le16(image, 22), 2) << "stereo";
  EXPECT_EQ(Le32(image, 24), static_cast<uint32_t>(c.rate));
  EXPECT_EQ(Le16(image, 32), 4);
  ASSERT_EQ(Le32(image, 40), image.size() - 44);
  // The length is the one the file gives: within a few hundredths of a
  // second of the sound's own, and silent past the sound's end.
  const size_t imageFrames = (image.size() - 44) / 4;
  EXPECT_NEAR(static_cast<double>(imageFrames), static_cast<double>(frames), c.rate * 0.05);
  for (size_t i = frames; i < imageFrames; ++i) ASSERT_EQ(Le32(image, 44 + i * 4), 0u) << "at frame " << i;

  // The channels of a tone each at 0.4 of full scale: the mix peaks well
  // above any one channel, and nothing is scaled to keep it lower.
  int worst = 0, peak = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < std::min(frames, imageFrames); ++i) {
    float want[2] = {0, 0};
    for (int ch = 0; ch < c.channels; ++ch) {
      const float v = static_cast<float>(Le16(reference, (i * c.channels + ch) * 2));
      want[0] += c.left[ch] * v;
      want[1] += c.right[ch] * v;
    }
    for (int side = 0; side < 2; ++side) {
      const int expected = static_cast<int>(std::clamp(std::lround(want[side]), -32768L, 32767L));
      const int got = Le16(image, 44 + (i * 2 + side) * 2);
      peak = std::max(peak, std::abs(got));
      if (std::abs(got - expected) > worst) {
        worst = std::abs(got - expected);
        worstAt = i;
      }
    }
  }
  EXPECT_LE(worst, 1) << "at frame " << worstAt;
  EXPECT_GT(peak, 20000) << "a mix of three channels at 0.4 each";

  // A place in the middle, sought afresh (the sound is read again from the
  // packet before it): once the decoder has settled, the same samples.
  if (!c.seek) return;
  const size_t from = imageFrames / 2, settle = imageFrames / 4;
  ASSERT_EQ(stream->Seek(static_cast<int64_t>(44 + from * 4), 0), 0);
  std::vector<uint8_t> again((imageFrames - from) * 4);
  ASSERT_EQ(stream->Read(again.data(), again.size()), again.size());
  int64_t difference = 0, level = 0;
  for (size_t i = from + settle; i < imageFrames; ++i)
    for (int side = 0; side < 2; ++side) {
      difference += std::abs(Le16(again, ((i - from) * 2 + side) * 2) - Le16(image, 44 + (i * 2 + side) * 2));
      level += std::abs(Le16(image, 44 + (i * 2 + side) * 2));
    }
  EXPECT_LT(difference * 50, level) << "within 2 % of the sound's level";
}

INSTANTIATE_TEST_SUITE_P(Corpus, SurroundMovieTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SurroundCase>& info) {
                           std::string name = info.param.movie;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
