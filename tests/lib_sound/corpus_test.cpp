// Sound files made by other programs' encoders (tests/corpus, remade by its
// make-media-corpus script) decode as another decoder decodes them: through
// the converter, whole and in pieces, and through sound handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/base/library.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_sound/wave_builder.h"
#include "tests/support/fake_audio.h"
#include "tests/support/media_corpus.h"

using namespace DaDor;
using namespace sound_test;

namespace {

using zorbe_test::CorpusPath;
using zorbe_test::ReadCorpus;

std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
  return out;
}

struct CorpusDecoded {
  bool ok = false;
  WaveFormat format{};
  std::vector<int16_t> whole;   // SoundConvert_ConvertAll
  std::vector<int16_t> pieces;  // SoundConvert_Read in odd-sized pieces
  int destSize = -1;
};

CorpusDecoded Decode(const std::vector<uint8_t>& file) {
  CorpusDecoded d;
  for (int pass = 0; pass < 2; ++pass) {
    MemSource src(file);
    SoundConv conv{};
    if (SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0) != 0) return d;
    SoundConvert_GetFormat(&conv, &d.format);
    d.destSize = SoundConvert_GetDestSize(&conv);
    std::vector<uint8_t> bytes;
    if (pass == 0) {
      void* data = nullptr;
      int size = 0;
      EXPECT_EQ(SoundConvert_ConvertAll(&conv, nullptr, &data, &size), 0);
      bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      Memory_Free(data);
    } else {
      uint8_t piece[1001];
      int n;
      while ((n = SoundConvert_Read(&conv, piece, sizeof piece)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    }
    (pass == 0 ? d.whole : d.pieces) = Samples16(bytes);
    SoundConvert_Release(&conv);
  }
  d.ok = true;
  return d;
}

// The largest difference between `got` and `want` over their common length.
int MaxDifference(const std::vector<int16_t>& got, const std::vector<int16_t>& want, size_t* at = nullptr) {
  int worst = 0;
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    const int d = std::abs(got[i] - want[i]);
    if (d > worst) {
      worst = d;
      if (at) *at = i;
    }
  }
  return worst;
}

struct CorpusCase {
  const char* file;
  const char* reference;
  int channels, rate;
  // Largest difference from the reference, in 16-bit steps: 1 where the
  // reference rounds and we truncate; the lossy codecs' decoders differ more.
  int tolerance;
};

const CorpusCase kCorpusCases[] = {
    {"ext_s24_stereo.wav", "ext_s24_stereo.s16", 2, 22050, 0},
    {"ext_s32_mono.wav", "ext_s32_mono.s16", 1, 16000, 0},
    {"ext_f32_mono_96k.wav", "ext_f32_mono_96k.s16", 1, 96000, 1},
    {"f64_stereo.wav", "f64_stereo.s16", 2, 22050, 1},
    {"rf64_f32_mono.wav", "rf64_f32_mono.s16", 1, 32000, 1},
    {"rf64_s16_stereo.wav", "rf64_s16_stereo.s16", 2, 32000, 0},
    {"rifx_s16_mono.wav", "rifx_s16_mono.s16", 1, 22050, 0},
    {"rifx_s24_stereo.wav", "rifx_s24_stereo.s16", 2, 11025, 1},
    {"gsm_padded.wav", "gsm_padded.s16", 1, 8000, 0},
    {"chained.ogg", "chained.s16", 1, 22050, 0},
    {"mpeg25_8k.mp3", "mpeg25_8k.s16", 1, 8000, 4},
    {"junk_false_sync.mp3", "false_sync.s16", 2, 44100, 4},
    {"id3_false_sync.mp3", "false_sync.s16", 2, 44100, 4},
};

// A test name from the file name.
std::string CaseName(const ::testing::TestParamInfo<CorpusCase>& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

class CorpusTest : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTest, DecodesAsTheReferenceDoes) {
  const CorpusCase& c = GetParam();
  const std::vector<uint8_t> file = ReadCorpus(c.file);
  const std::vector<int16_t> want = Samples16(ReadCorpus(c.reference));
  ASSERT_FALSE(file.empty()) << CorpusPath(c.file);
  ASSERT_FALSE(want.empty()) << CorpusPath(c.reference);
  const CorpusDecoded d = Decode(file);
  ASSERT_TRUE(d.ok) << "refused";
  // (Copied out: the record is packed.)
  const int tag = d.format.formatTag, channels = d.format.channels, bits = d.format.bitsPerSample;
  const int rate = static_cast<int>(d.format.samplesPerSec);
  EXPECT_EQ(tag, kWaveFormatPcm);
  EXPECT_EQ(channels, c.channels);
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(d.destSize, static_cast<int>(d.whole.size() * 2));
  EXPECT_EQ(d.whole.size(), want.size()) << "frames: " << d.whole.size() / c.channels << " against "
                                         << want.size() / c.channels;
  size_t at = 0;
  EXPECT_LE(MaxDifference(d.whole, want, &at), c.tolerance) << "first worst sample " << at;
  EXPECT_EQ(d.pieces, d.whole);
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusTest, ::testing::ValuesIn(kCorpusCases), CaseName);

// A chain whose second link has another channel count and rate plays both,
// the second in the first's format: mixed to mono, at half its rate (every
// other frame, as the rates are 2:1).
TEST(CorpusChainTest, ALinkOfAnotherFormatIsConvertedToTheFirstLinks) {
  const CorpusDecoded d = Decode(ReadCorpus("chained_mixed.ogg"));
  ASSERT_TRUE(d.ok);
  const int channels = d.format.channels, rate = static_cast<int>(d.format.samplesPerSec);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 22050);
  std::vector<int16_t> want = Samples16(ReadCorpus("chained_mixed_a.s16"));
  const size_t first = want.size();
  const std::vector<int16_t> stereo = Samples16(ReadCorpus("chained_mixed_d.s16"));
  ASSERT_FALSE(first == 0 || stereo.empty());
  for (size_t i = 0; i + 1 < stereo.size(); i += 4)
    want.push_back(static_cast<int16_t>((stereo[i] + stereo[i + 1]) / 2));
  // (The chain's very last place has no frame after it.)
  EXPECT_NEAR(static_cast<double>(d.whole.size()), static_cast<double>(want.size()), 1);
  const std::vector<int16_t> head(d.whole.begin(), d.whole.begin() + static_cast<std::ptrdiff_t>(first));
  EXPECT_LE(MaxDifference(head, std::vector<int16_t>(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(first))),
            0);
  const std::vector<int16_t> tail(d.whole.begin() + static_cast<std::ptrdiff_t>(first), d.whole.end());
  size_t at = 0;
  EXPECT_LE(
      MaxDifference(tail, std::vector<int16_t>(want.begin() + static_cast<std::ptrdiff_t>(first), want.end()), &at), 2)
      << "at " << at;
  EXPECT_EQ(d.pieces, d.whole);
  EXPECT_NEAR(d.destSize / 2.0, static_cast<double>(want.size()), 1);
  // Seeks into either link go on as the whole decode does.
  MemSource src(ReadCorpus("chained_mixed.ogg"));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  for (const size_t to : {first + 100, size_t(40), first + 7, first - 3}) {
    SCOPED_TRACE(to);
    ASSERT_EQ(SoundConvert_Seek(&conv, static_cast<int>(to)), 0);
    int16_t got[8];
    ASSERT_EQ(SoundConvert_Read(&conv, got, sizeof got), static_cast<int>(sizeof got));
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(got[i], d.whole[to + i], 2) << i;
  }
  SoundConvert_Release(&conv);
}

// The same files loaded by name as the engine loads its sounds: decoded whole
// into a buffer sound, and streamed from the file; both last as long as the
// reference and are heard.
class CorpusHandleTest : public ::testing::TestWithParam<CorpusCase> {
 protected:
  void SetUp() override {
    Log_SetEnabled(0);
    // No thread: the test runs every refill pass itself.
    SoundThread_TestFailCreate(1);
    ASSERT_EQ(Sound_Startup(), 0);
  }
  void TearDown() override {
    Sound_Terminate();
    SoundThread_TestFailCreate(0);
    Sound_SetLoadDataType(0);
  }
  // The loudest sample of `frames` stereo frames played from the start.
  int16_t PlayPeak(int handle, int frames) {
    EXPECT_EQ(Sound_Play(handle, 1, 1), 0);
    int16_t peak = 0;
    for (int done = 0; done < frames; done += 441) {
      for (const int16_t v : audio.device.render(441))
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
      Sound_ProcessStreams();
    }
    return peak;
  }
  zorbe_test::ScopedFakeAudio audio;
};

TEST_P(CorpusHandleTest, PlaysAsABufferAndAsAStream) {
  const CorpusCase& c = GetParam();
  const size_t frames = Samples16(ReadCorpus(c.reference)).size() / static_cast<size_t>(c.channels);
  for (const int type : {0, 3}) {
    SCOPED_TRACE(type);
    Sound_SetLoadDataType(type);
    const int h = Sound_LoadByName(CorpusPath(c.file).c_str(), 3, -1);
    ASSERT_NE(h, -1);
    EXPECT_EQ(Sound_IsStreamSound(h), type == 0 ? 0 : 1);
    EXPECT_EQ(Sound_GetFrequency(h), c.rate);
    EXPECT_EQ(Sound_GetLengthSamples(h), static_cast<int>(frames));
    EXPECT_GT(PlayPeak(h, 11025), 1000);
    EXPECT_EQ(Sound_DeleteHandle(h), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusHandleTest, ::testing::ValuesIn(kCorpusCases), CaseName);

}  // namespace
