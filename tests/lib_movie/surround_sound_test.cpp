// Movies whose sound has more than two channels, as ffmpeg writes them
// (tests/corpus: 5.1 AAC in MP4, 7.1 Opus in Matroska), play it mixed down
// to stereo as sound handles mix theirs: the front pair as it is, the
// centre and the surrounds at -3 dB to their side, the low-frequency
// channel dropped, nothing scaled down. Held against another decoder's
// decode of every channel, weighed per speaker here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/movie/movie_player.h"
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
};

const SurroundCase kCases[] = {
    // Front left, right, centre, low frequency, back left, right.
    {"aac_51.mp4", "aac_51.s16", 6, 24000, 0x3F, {1, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k}},
    // The same, then the side pair.
    {"opus_71.mkv", "opus_71.s16", 8, 48000, 0x63F, {1, 0, k, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k, 0, k}},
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

  std::vector<uint8_t> image;
  ASSERT_TRUE(DaDor::MovieSoundTrack_Decode(source.get(), info, &image));
  ASSERT_GE(image.size(), 44u);
  EXPECT_EQ(Le16(image, 22), 2) << "stereo";
  EXPECT_EQ(Le32(image, 24), static_cast<uint32_t>(c.rate));
  EXPECT_EQ(Le16(image, 32), 4);
  ASSERT_EQ(Le32(image, 40), image.size() - 44);
  ASSERT_EQ(image.size() - 44, frames * 4) << "as long as the reference";

  // The channels of a tone each at 0.4 of full scale: the mix peaks well
  // above any one channel, and nothing is scaled to keep it lower.
  int worst = 0, peak = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < frames; ++i) {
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
}

INSTANTIATE_TEST_SUITE_P(Corpus, SurroundMovieTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SurroundCase>& info) {
                           std::string name = info.param.movie;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
