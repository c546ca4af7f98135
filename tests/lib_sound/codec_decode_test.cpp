// Decoder kind 3: coded WAVE through the platform's codecs (libsndfile's, on
// files libsndfile made in the test; the fake for the layout checks and the
// errors) and MP3 decoded as it is read, judged against the whole-file decode
// of the same frames.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "tests/lib_sound/ogg_fixture.h"
#include "tests/lib_sound/sndfile_fixture.h"
#include "tests/lib_sound/wave_builder.h"
#include "tests/support/fake_wave_codec.h"

using namespace DaDor;
using namespace sound_test;

namespace {

struct CodecDecoded {
  int result = -1;
  int kind = -1;
  int destSize = -1;
  WaveFormat format{};
  std::vector<int16_t> pcm;
};

CodecDecoded DecodeWith(const std::vector<uint8_t>& file, int flags) {
  CodecDecoded d;
  MemSource src(file);
  SoundConv conv{};
  d.result = SoundConvert_Setup(&conv, src.funcs(), src.data(), flags, 2, 0);
  if (d.result != 0) return d;
  d.kind = conv.kind;
  d.destSize = SoundConvert_GetDestSize(&conv);
  void* data = nullptr;
  int size = 0;
  EXPECT_EQ(SoundConvert_ConvertAll(&conv, &d.format, &data, &size), 0);
  d.pcm.resize(static_cast<size_t>(size) / 2);
  if (size > 0) std::memcpy(d.pcm.data(), data, static_cast<size_t>(size));
  Memory_Free(data);
  SoundConvert_Release(&conv);
  return d;
}

// Signal-to-error ratio (dB) of the first `frames` decoded frames against the tone.
double ToneSnr(const std::vector<int16_t>& pcm, int channels, int rate, int frames) {
  double signal = 0;
  double error = 0;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double want = ToneSample(i, c, rate);
      const double got = pcm[static_cast<size_t>(i * channels + c)];
      signal += want * want;
      error += (got - want) * (got - want);
    }
  return 10.0 * std::log10(signal / std::max(error, 1.0));
}

double Rms(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return std::sqrt(sum / static_cast<double>(std::max<size_t>(to - from, 1)));
}

TEST(CodecWaveTest, SndfileCodecsDecodeToTheirLengthAndLevel) {
  struct Case {
    const char* name;
    int sub;
    int channels;
    int rate;
    int block;  // samples of the codec's last, padded block
    double snr;
  };
  const Case cases[] = {
      {"IMA ADPCM stereo", SF_FORMAT_IMA_ADPCM, 2, 44100, 2048, 30},
      {"IMA ADPCM mono", SF_FORMAT_IMA_ADPCM, 1, 22050, 2048, 30},
      {"MS ADPCM stereo", SF_FORMAT_MS_ADPCM, 2, 22050, 2048, 40},
      {"GSM 6.10", SF_FORMAT_GSM610, 1, 8000, 320, 20},
      {"u-law", SF_FORMAT_ULAW, 2, 22050, 0, 30},
      {"A-law", SF_FORMAT_ALAW, 1, 44100, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = c.rate + 123;  // a part block at the end
    const std::vector<uint8_t> file = MakeSndfile(SF_FORMAT_WAV | c.sub, c.channels, c.rate, frames);
    ASSERT_FALSE(file.empty());
    const CodecDecoded d = DecodeWith(file, 0);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.kind, kSoundConvertCodec);
    EXPECT_EQ(d.format.formatTag, kWaveFormatPcm);
    EXPECT_EQ(d.format.channels, c.channels);
    EXPECT_EQ(d.format.samplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(d.format.bitsPerSample, 16);
    EXPECT_EQ(d.format.blockAlign, 2 * c.channels);
    EXPECT_EQ(d.format.avgBytesPerSec, static_cast<uint32_t>(2 * c.channels * c.rate));
    const int got = static_cast<int>(d.pcm.size()) / c.channels;
    EXPECT_EQ(got * d.format.blockAlign, d.destSize);
    // Every coded frame comes out, the codec's last block too.
    EXPECT_GE(got, frames);
    EXPECT_LE(got, frames + c.block);
    EXPECT_GT(ToneSnr(d.pcm, c.channels, c.rate, frames), c.snr);
    const size_t end = static_cast<size_t>(frames * c.channels);
    EXPECT_NEAR(Rms(d.pcm, 0, end), 16384 / std::sqrt(2.0), 800);
    EXPECT_NEAR(Rms(d.pcm, end - static_cast<size_t>(200 * c.channels), end), 16384 / std::sqrt(2.0), 1200);
  }
}

// A coded WAVE of our own layout for the fake codec: tag 0x11, one byte of
// data per frame.
std::vector<uint8_t> FakeCodedWave(int channels, int rate, int frames, const char* before = nullptr) {
  FmtFields f;
  f.tag = 0x11;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  f.bits = 4;
  f.align = static_cast<uint16_t>(256 * channels);
  f.size = 20;
  WaveBuilder b;
  if (before) b.chunk(before, std::vector<uint8_t>(7, 0x5A));
  return b.fmt(f).chunk("fact", {1, 2, 3, 4}).data(std::vector<uint8_t>(static_cast<size_t>(frames), 0x33)).bytes();
}

TEST(CodecWaveTest, LayoutChecksAreOurs) {
  zorbe_test::ScopedFakeWaveCodec codec;
  struct Case {
    const char* before;
    int result;
  };
  // The format chunk comes first; only a broadcast-extension chunk may
  // precede it.
  const Case cases[] = {{nullptr, 0}, {"bext", 0}, {"LIST", -1}, {"junk", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "none");
    const CodecDecoded d = DecodeWith(FakeCodedWave(2, 22050, 5000, c.before), 0);
    ASSERT_EQ(d.result, c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(d.kind, kSoundConvertCodec);
    ASSERT_EQ(d.pcm.size(), 10000u);
    for (int i = 0; i < 5000; ++i)
      for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ(d.pcm[static_cast<size_t>(i * 2 + ch)], zorbe_test::FakeWaveCodecSample(i, ch)) << i;
  }
  // No data chunk, a cut format chunk, and plain PCM (the WAV reader's) are
  // refused before the codec is asked.
  const int opens = codec.fake.opens;
  FmtFields f;
  f.tag = 0x11;
  EXPECT_EQ(DecodeWith(WaveBuilder().fmt(f).bytes(), kSoundConvertSkipWave).result, -1);
  EXPECT_EQ(DecodeWith(WaveBuilder().chunk("fmt ", {0x11, 0, 1, 0}).data({1, 2}).bytes(), 0).result, -1);
  EXPECT_EQ(DecodeWith(WaveBuilder().fmt(FmtFields{}).data({1, 2, 3}).bytes(), kSoundConvertSkipWave).result, -1);
  EXPECT_EQ(codec.fake.opens, opens);
  // The codec refuses, or the caller's flags skip it: no decoder takes it.
  codec.fake.failOpen = true;
  EXPECT_EQ(DecodeWith(FakeCodedWave(1, 8000, 100), 0).result, -1);
  codec.fake.failOpen = false;
  EXPECT_EQ(DecodeWith(FakeCodedWave(1, 8000, 100), kSoundConvertSkipCodecWave).result, -1);
}

TEST(CodecWaveTest, PiecesSeeksAndErrors) {
  zorbe_test::ScopedFakeWaveCodec codec;
  const int frames = 30000;
  MemSource src(FakeCodedWave(1, 11025, frames));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), frames * 2);
  std::vector<int16_t> piece(777);
  ASSERT_EQ(SoundConvert_Read(&conv, piece.data(), 1554), 1554);
  EXPECT_EQ(piece[776], zorbe_test::FakeWaveCodecSample(776, 0));
  for (int at : {12345, 3, frames - 10, 0}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(SoundConvert_Seek(&conv, at), 0);
    const int want = std::min(777, frames - at) * 2;
    ASSERT_EQ(SoundConvert_Read(&conv, piece.data(), 1554), want);
    for (int i = 0; i < want / 2; ++i)
      ASSERT_EQ(piece[static_cast<size_t>(i)], zorbe_test::FakeWaveCodecSample(at + i, 0));
  }
  // A decoding error ends the sound where it happened.
  codec.fake.failReadAt = 0;
  ASSERT_EQ(SoundConvert_Seek(&conv, 20000), 0);
  EXPECT_EQ(SoundConvert_Read(&conv, piece.data(), 1554), 0);
  SoundConvert_Release(&conv);
}

// ---- MP3 -------------------------------------------------------------------

std::vector<uint8_t> MakeMp3(int channels, int rate, int frames) {
  return MakeSndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, channels, rate, frames);
}

TEST(Mp3StreamTest, DecodesAsItIsReadLikeTheWholeFile) {
  struct Case {
    int channels, rate, frames, frameSamples;
  };
  const Case cases[] = {{2, 44100, 44100 * 2 + 17, 1152}, {1, 22050, 30000, 576}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::vector<uint8_t> file = MakeMp3(c.channels, c.rate, c.frames);
    ASSERT_FALSE(file.empty());
    const CodecDecoded stream = DecodeWith(file, 0);
    ASSERT_EQ(stream.result, 0);
    EXPECT_EQ(stream.kind, kSoundConvertCodec);
    EXPECT_EQ(stream.format.blockAlign, 2 * c.channels);
    EXPECT_EQ(stream.format.avgBytesPerSec, static_cast<uint32_t>(2 * c.channels * c.rate));
    const int samples = static_cast<int>(stream.pcm.size()) / c.channels;
    EXPECT_NEAR(samples, c.frames, c.frameSamples);
    EXPECT_EQ(samples * stream.format.blockAlign, stream.destSize);
    // The oracle: the same frames decoded whole at set-up.
    const CodecDecoded whole = DecodeWith(file, kSoundConvertSkipCodecMp3);
    ASSERT_EQ(whole.result, 0);
    EXPECT_EQ(whole.kind, kSoundConvertMp3);
    EXPECT_EQ(std::memcmp(&whole.format, &stream.format, sizeof(WaveFormat)), 0);
    ASSERT_EQ(whole.pcm.size(), stream.pcm.size());
    EXPECT_TRUE(whole.pcm == stream.pcm);
    const size_t middle = static_cast<size_t>(samples / 2 * c.channels);
    // A tone of about the source's level (a low-rate lossy encoding).
    EXPECT_GT(Rms(stream.pcm, middle, middle + static_cast<size_t>(c.rate / 10 * c.channels)), 7000);
  }
}

TEST(Mp3StreamTest, SeeksLandOnTheSampleAndTheEndIsReported) {
  const int frames = 44100 * 3;
  const std::vector<uint8_t> file = MakeMp3(2, 44100, frames);
  const CodecDecoded whole = DecodeWith(file, kSoundConvertSkipCodecMp3);
  ASSERT_EQ(whole.result, 0);
  const int total = static_cast<int>(whole.pcm.size()) / 2;
  MemSource src(file);
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  std::vector<int16_t> piece(4000);
  // Forward, backward, inside one frame, across frame joins, near the end.
  for (int at : {44100, 1, 0, 70000, 44101, 1151, 1152, 1153, 100000, total - 500, 2}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(SoundConvert_Seek(&conv, at), 0);
    const int want = std::min(2000, total - at) * 4;
    ASSERT_EQ(SoundConvert_Read(&conv, piece.data(), 8000), want);
    ASSERT_EQ(std::memcmp(piece.data(), whole.pcm.data() + static_cast<size_t>(at) * 2, static_cast<size_t>(want)), 0);
  }
  // Read to the end: exactly the whole decode's length, then nothing more.
  ASSERT_EQ(SoundConvert_Seek(&conv, total - 3000), 0);
  int got = 0;
  for (int n; (n = SoundConvert_Read(&conv, piece.data(), 6002)) > 0;) got += n;
  EXPECT_EQ(got, 3000 * 4);
  EXPECT_EQ(SoundConvert_Read(&conv, piece.data(), 4), 0);
  SoundConvert_Release(&conv);
}

TEST(Mp3StreamTest, TagsAroundTheFramesChangeNothing) {
  const std::vector<uint8_t> plain = MakeMp3(1, 44100, 20000);
  // An ID3v2.3 tag of 300 bytes in front, an ID3v1 tag behind.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x02, 0x2C};
  tagged.resize(310, 0xFF);  // sync-like bytes inside the tag are skipped
  tagged.insert(tagged.end(), plain.begin(), plain.end());
  std::vector<uint8_t> v1(128, 0xFF);
  std::memcpy(v1.data(), "TAG", 3);
  tagged.insert(tagged.end(), v1.begin(), v1.end());
  const CodecDecoded a = DecodeWith(plain, 0);
  const CodecDecoded b = DecodeWith(tagged, 0);
  ASSERT_EQ(a.result, 0);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.kind, kSoundConvertCodec);
  EXPECT_TRUE(a.pcm == b.pcm);
}

TEST(Mp3StreamTest, JumpBackToTheLoopStartTakesOverThePreroll) {
  // Loop start at 1,000,000 output bytes (250,000 stereo frames): while the
  // sound plays, the pre-roll walks there a piece per decode step and stops
  // within 10,240 bytes of it; the jump back decodes only the rest.
  const std::vector<uint8_t> file = MakeMp3(2, 44100, 300000);
  const CodecDecoded whole = DecodeWith(file, kSoundConvertSkipCodecMp3);
  MemSource src(file);
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  ASSERT_EQ(SoundConvert_SetLoopStart(&conv, 250000), 0);
  std::vector<uint8_t> piece(44100);
  int64_t read = 0;
  while (read < 1100000) read += SoundConvert_Read(&conv, piece.data(), static_cast<int>(piece.size()));
  const int64_t preroll = sound_detail::CodecPrerollBytes(&conv);
  EXPECT_GE(preroll, 1000000 - 10240);
  EXPECT_LE(preroll, 1000000);
  const int64_t before = sound_detail::CodecDecodedBytes(&conv);
  ASSERT_EQ(SoundConvert_Seek(&conv, 250000), 0);
  EXPECT_LE(sound_detail::CodecDecodedBytes(&conv) - before, 1000000 - preroll);
  ASSERT_EQ(SoundConvert_Read(&conv, piece.data(), 8000), 8000);
  EXPECT_EQ(std::memcmp(piece.data(), whole.pcm.data() + 500000, 8000), 0);
  // A fresh pre-roll has started for the next jump; a jump back beyond it
  // goes on from where it stands.
  const int64_t fresh = sound_detail::CodecPrerollBytes(&conv);
  ASSERT_GE(fresh, 0);
  ASSERT_LT(fresh, 400000);
  const int64_t again = sound_detail::CodecDecodedBytes(&conv);
  ASSERT_EQ(SoundConvert_Seek(&conv, 100000), 0);
  EXPECT_EQ(sound_detail::CodecDecodedBytes(&conv) - again, 400000 - fresh);
  ASSERT_EQ(SoundConvert_Read(&conv, piece.data(), 8000), 8000);
  EXPECT_EQ(std::memcmp(piece.data(), whole.pcm.data() + 200000, 8000), 0);
  SoundConvert_Release(&conv);
}

}  // namespace
