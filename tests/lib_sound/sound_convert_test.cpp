// The converter's WAV decoder: a table of good files and one of refused
// headers, float conversion, truncated data, reads and seeks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "tests/lib_sound/wave_builder.h"

using namespace DaDor;
using namespace sound_test;

namespace {

// The step 7 is odd, so the bytes run 3, 10, 17 and so on, and repeat only after 256. A decoder
// that drops, doubles or shifts a few bytes therefore gives a visibly different result.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

struct GoodCase {
  std::string name;
  std::vector<uint8_t> file;
  WaveFormat format;         // expected output format
  std::vector<uint8_t> pcm;  // expected decoded bytes
};

// Derives the align and byte rate from the three arguments: 2 channels, 44100 and 16 bits give 4
// and 176400. Fields not set here must stay zero, because the tests compare the whole struct with
// memcmp.
WaveFormat Out(int channels, int rate, int bits) {
  WaveFormat f{};
  f.formatTag = 1;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.bitsPerSample = static_cast<uint16_t>(bits);
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  return f;
}

// Samples that the wider formats below carry in their high 16 bits.
const std::vector<int16_t> kHigh = {32767, -32768, 0, 1, -1, 0x1234, -0x1235, 200, -201, 7};

// kHigh as n-byte integers (low bytes filled with a pattern that the
// conversion must drop) or as floats of n bytes, in either byte order.
std::vector<uint8_t> Samples(int n, bool isFloat, bool bigEndian) {
  std::vector<uint8_t> out;
  for (const int16_t h : kHigh) {
    uint8_t b[8];
    if (isFloat && n == 4) {
      // Dividing a 16-bit value by a power of two is exact in a float, so scaling back by 32768
      // must return precisely h, with no rounding to allow for.
      const float f = static_cast<float>(h) / 32768.0f;
      std::memcpy(b, &f, 4);
    } else if (isFloat) {
      const double d = static_cast<double>(h) / 32768.0;
      std::memcpy(b, &d, 8);
    } else {
      // The number of bits below the 16 that count: 0 for n = 2, 8 for n = 3, 16 for n = 4. With n
      // = 3, 0x1234 becomes 0x1234A5, stored as A5 34 12, or 12 34 A5 in big-endian order.
      const int low = 8 * (n - 2);
      // The filler also tells a shift from a division. The sample -1 in 24 bits becomes 0xFFFFA5,
      // which is -91; dropping the low byte gives -1 again, while dividing by 256 toward zero
      // would give 0.
      const uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(h)) << low | (0xA5A5A5A5ull & ((1ull << low) - 1));
      std::memcpy(b, &v, 8);
    }
    // The memcpy calls above leave host byte order, so b[0] is the lowest byte only on a
    // little-endian machine, which this choice of index relies on.
    for (int i = 0; i < n; ++i) out.push_back(bigEndian ? b[n - 1 - i] : b[i]);
  }
  return out;
}

std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;
  // 400 is a multiple of each frame size used with it (1, 2 and 4 bytes), so no case but the
  // truncated one ends in a partial frame.
  const std::vector<uint8_t> d = Ramp(400);
  // The fmt values read as tag, channels, rate, byte rate, block align, bits and chunk size;
  // extensible records add the valid bits and the sub-format.
  cases.push_back({"pcm8_mono", WaveBuilder().fmt({1, 1, 11025, 0, 0, 8, 16}).data(d).bytes(), Out(1, 11025, 8), d});
  cases.push_back(
      {"pcm16_stereo", WaveBuilder().fmt({1, 2, 44100, 0, 0, 16, 16}).data(d).bytes(), Out(2, 44100, 16), d});
  cases.push_back(
      {"pcm16_mono_fmt18", WaveBuilder().fmt({1, 1, 22050, 0, 0, 16, 18}).data(d).bytes(), Out(1, 22050, 16), d});
  cases.push_back(
      {"pcm8_stereo_fmt40", WaveBuilder().fmt({1, 2, 8000, 0, 0, 8, 40}).data(d).bytes(), Out(2, 8000, 8), d});
  // A 16-byte chunk takes its bits from the block align.
  cases.push_back(
      {"fmt16_bits_from_align", WaveBuilder().fmt({1, 2, 44100, 0, 4, 99, 16}).data(d).bytes(), Out(2, 44100, 16), d});
  // A lying byte rate is not used.
  cases.push_back(
      {"wild_byte_rate", WaveBuilder().fmt({1, 1, 8000, 0xffffffff, 0, 16, 16}).data(d).bytes(), Out(1, 8000, 16), d});
  // 13 and 27 are odd lengths, after which RIFF puts a pad byte. A reader that skips only the
  // stated size would look for the next chunk one byte early.
  cases.push_back({"list_and_junk_around_fmt",
                   WaveBuilder()
                       .chunk("LIST", Ramp(13))
                       .chunk("JUNK", Ramp(4))
                       .fmt({1, 1, 22050, 0, 0, 16, 16})
                       .chunk("LIST", Ramp(27))
                       .data(d)
                       .chunk("LIST", Ramp(5))
                       .bytes(),
                   Out(1, 22050, 16), d});
  // Wider integers, floats, the extensible record, big-endian RIFX and RF64:
  // all become 16-bit PCM.
  const std::vector<uint8_t> high = Bytes(kHigh);
  // The bytes and isFloat members tell Samples what to write and must agree with the bits and
  // format in fmt, or header and data would contradict each other.
  struct Wide {
    const char* name;
    FmtFields fmt;
    int bytes;
    bool isFloat;
  };
  // Rows tagged 0xfffe carry the real format in their last value, 1 for integers and 3 for floats.
  // In the valid24 row the samples still take 4 bytes each, so the step through the data follows
  // the container, not the valid bits.
  const Wide wide[] = {
      {"pcm24_stereo", {1, 2, 48000, 0, 0, 24, 16}, 3, false},
      {"pcm32_mono", {1, 1, 44100, 0, 0, 32, 18}, 4, false},
      {"float64_stereo", {3, 2, 96000, 0, 0, 64, 18}, 8, true},
      {"extensible_pcm24", {0xfffe, 2, 44100, 0, 0, 24, 40, 24, 1}, 3, false},
      {"extensible_pcm32_valid24", {0xfffe, 1, 192000, 0, 0, 32, 40, 24, 1}, 4, false},
      {"extensible_float32", {0xfffe, 2, 48000, 0, 0, 32, 40, 32, 3}, 4, true},
  };
  // Each row yields three files, plain, RF64 and RIFX, and all three must decode to the same 20
  // bytes of kHigh.
  for (const Wide& w : wide) {
    // This d hides the outer ramp for the length of the loop body; the cases after the loop use
    // the ramp again.
    const std::vector<uint8_t> d = Samples(w.bytes, w.isFloat, false);
    cases.push_back({w.name, WaveBuilder().fmt(w.fmt).data(d).bytes(), Out(w.fmt.channels, w.fmt.rate, 16), high});
    // In RF64 a 32-bit data size of 0xffffffff means that the real size stands in the ds64 chunk.
    const std::string rf64 = std::string("rf64_") + w.name;
    cases.push_back(
        {rf64, WaveBuilder().fmt(w.fmt).data(d, 0xffffffffu).rf64Bytes(), Out(w.fmt.channels, w.fmt.rate, 16), high});
    // RIFX turns round both the header numbers and the samples, so the builder and Samples must
    // each be told.
    const std::string rifx = std::string("rifx_") + w.name;
    cases.push_back({rifx, WaveBuilder(true).fmt(w.fmt).data(Samples(w.bytes, w.isFloat, true)).bytes("RIFX"),
                     Out(w.fmt.channels, w.fmt.rate, 16), high});
  }
  // 16-bit in the extensible record is handed out as it is; big-endian
  // 16-bit is turned round; RF64 with a plain data size uses that size.
  cases.push_back({"extensible_pcm16", WaveBuilder().fmt({0xfffe, 2, 44100, 0, 0, 16, 40, 16, 1}).data(d).bytes(),
                   Out(2, 44100, 16), d});
  // With two bytes per sample there is no filler, so every bit of kHigh has to survive the byte
  // swap.
  cases.push_back({"rifx_pcm16",
                   WaveBuilder(true).fmt({1, 1, 22050, 0, 0, 16, 16}).data(Samples(2, false, true)).bytes("RIFX"),
                   Out(1, 22050, 16), high});
  // Single bytes have no order, so 8-bit data must come out untouched even from a big-endian file.
  cases.push_back(
      {"rifx_pcm8", WaveBuilder(true).fmt({1, 1, 8000, 0, 0, 8, 16}).data(d).bytes("RIFX"), Out(1, 8000, 8), d});
  cases.push_back({"rf64_plain_data_size", WaveBuilder().fmt({1, 2, 44100, 0, 0, 16, 16}).data(d).rf64Bytes(),
                   Out(2, 44100, 16), d});
  // Data cut short: only what is there, whole frames.
  std::vector<uint8_t> cut = WaveBuilder().fmt({1, 2, 44100, 0, 0, 16, 16}).data(d, 4000).bytes();
  // The header claims 4000 bytes and 398 are left: 99 whole frames of 4 bytes, which is 396, and a
  // half frame that must be dropped.
  cut.resize(cut.size() - 2);
  cases.push_back({"truncated_data", cut, Out(2, 44100, 16), std::vector<uint8_t>(d.begin(), d.begin() + 396)});
  return cases;
}

// The parameter is an index into GoodCases, so a failure names only a number; the SCOPED_TRACE in
// the test adds the case name.
class WaveGoodTest : public ::testing::TestWithParam<size_t> {};

// Decodes each file twice with a fresh converter, once in a single call and once through small
// reads, since the two ways must agree byte for byte.
TEST_P(WaveGoodTest, DecodesWholeAndInPieces) {
  const GoodCase c = GoodCases()[GetParam()];
  SCOPED_TRACE(c.name);
  {
    MemSource src(c.file);
    SoundConv conv{};
    ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
    EXPECT_EQ(conv.kind, kSoundConvertWave);
    WaveFormat f{};
    ASSERT_EQ(SoundConvert_GetFormat(&conv, &f), 0);
    EXPECT_EQ(0, std::memcmp(&f, &c.format, sizeof f));
    // The size counts output bytes, not file bytes: ten 24-bit samples take 30 bytes in the file
    // and report 20.
    EXPECT_EQ(SoundConvert_GetDestSize(&conv), static_cast<int>(c.pcm.size()));
    WaveFormat af{};
    void* data = nullptr;
    int size = -1;
    ASSERT_EQ(SoundConvert_ConvertAll(&conv, &af, &data, &size), 0);
    ASSERT_EQ(size, static_cast<int>(c.pcm.size()));
    EXPECT_EQ(0, std::memcmp(data, c.pcm.data(), c.pcm.size()));
    // The buffer from ConvertAll belongs to the caller and is freed separately from the converter.
    Memory_Free(data);
    EXPECT_EQ(SoundConvert_Release(&conv), 0);
    EXPECT_EQ(SoundConvert_Release(&conv), -1);
  }
  {
    MemSource src(c.file);
    SoundConv conv{};
    ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
    std::vector<uint8_t> got;
    // 37 is no multiple of a 2-byte or 4-byte frame, so filled pieces end inside a sample and the
    // next read has to go on from there without loss.
    uint8_t piece[37];
    // The loop ends on 0 as well as on an error; an early error shows up as a short result in the
    // comparison below.
    int n;
    while ((n = SoundConvert_Read(&conv, piece, sizeof piece)) > 0) got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, c.pcm);
    EXPECT_EQ(SoundConvert_Read(&conv, piece, sizeof piece), 0);  // after the end
    SoundConvert_Release(&conv);
  }
}

// The range follows the table, so a new case is run without a change here. The 30 cases take
// indexes 0 to 29.
INSTANTIATE_TEST_SUITE_P(Files, WaveGoodTest, ::testing::Range<size_t>(0, GoodCases().size()));

struct BadCase {
  const char* name;
  std::vector<uint8_t> file;
};

// Most entries spoil one thing in an otherwise plausible file, so that the named check has to
// refuse it. The channels_0 entries keep an align of 2, so the zero channel count must be caught
// before anything divides by it.
std::vector<BadCase> BadCases() {
  const std::vector<uint8_t> d = Ramp(64);
  // One byte short of the 16 that the smallest fmt chunk needs.
  std::vector<uint8_t> fmt15 = FmtChunkBody({1, 1, 8000, 0, 0, 16, 16});
  fmt15.resize(15);
  // Some numbers behind the entries: two 16-bit channels need an align of 4, so 2 is a mismatch;
  // an align of 3 does not divide between two channels; two 32-bit floats need 8, not 4. A ds64 of
  // 12 bytes ends in the middle of its 64-bit data size. The huge_skip size 0xfffffff0 is -16 as a
  // signed number, so a careless skip would step backwards.
  return {
      {"empty", {}},
      {"not_riff", WaveBuilder().fmt({}).data(d).bytes("RIFZ")},
      {"rifx_with_little_endian_sizes", WaveBuilder().fmt({}).data(d).bytes("RIFX")},
      {"rf64_without_ds64", WaveBuilder().fmt({}).data(d, 0xffffffffu).bytes("RF64")},
      {"rf64_short_ds64", WaveBuilder().chunk("ds64", Ramp(12)).fmt({}).data(d).bytes("RF64")},
      {"not_wave", WaveBuilder().fmt({}).data(d).bytes("RIFF", "AVI ")},
      {"no_fmt", WaveBuilder().chunk("LIST", d).data(d).bytes()},
      {"no_data", WaveBuilder().fmt({}).chunk("LIST", d).bytes()},
      {"fmt_under_16", WaveBuilder().chunk("fmt ", fmt15).data(d).bytes()},
      {"channels_0", WaveBuilder().fmt({1, 0, 8000, 0, 2, 16, 16}).data(d).bytes()},
      {"channels_0_fmt18", WaveBuilder().fmt({1, 0, 8000, 0, 2, 16, 18}).data(d).bytes()},
      {"channels_9", WaveBuilder().fmt({1, 9, 8000, 0, 0, 16, 18}).data(d).bytes()},
      {"rate_0", WaveBuilder().fmt({1, 1, 0, 0, 0, 16, 18}).data(d).bytes()},
      {"align_0", WaveBuilder().fmt({1, 2, 8000, 0, 0, 0, 16}).data(d).bytes()},
      {"align_mismatch", WaveBuilder().fmt({1, 2, 8000, 0, 2, 16, 18}).data(d).bytes()},
      {"align_not_per_channel", WaveBuilder().fmt({1, 2, 8000, 0, 3, 16, 16}).data(d).bytes()},
      {"bits_12", WaveBuilder().fmt({1, 1, 8000, 0, 2, 12, 18}).data(d).bytes()},
      {"float_bits_8", WaveBuilder().fmt({3, 1, 8000, 0, 4, 8, 18}).data(d).bytes()},
      {"float_bits_0", WaveBuilder().fmt({3, 1, 8000, 0, 4, 0, 18}).data(d).bytes()},
      {"float_align_small", WaveBuilder().fmt({3, 2, 8000, 0, 4, 32, 18}).data(d).bytes()},
      {"float_bits_16", WaveBuilder().fmt({3, 1, 8000, 0, 2, 16, 18}).data(d).bytes()},
      {"adpcm_tag", WaveBuilder().fmt({2, 1, 8000, 0, 0, 4, 20}).data(d).bytes()},
      {"extensible_unknown_subformat", WaveBuilder().fmt({0xfffe, 2, 8000, 0, 0, 16, 40}).data(d).bytes()},
      {"extensible_record_short", WaveBuilder().fmt({0xfffe, 2, 8000, 0, 0, 16, 18}).data(d).bytes()},
      {"extensible_valid_over_container", WaveBuilder().fmt({0xfffe, 1, 8000, 0, 0, 16, 40, 24, 1}).data(d).bytes()},
      {"extensible_pcm_bits_20", WaveBuilder().fmt({0xfffe, 1, 8000, 0, 3, 20, 40, 20, 1}).data(d).bytes()},
      {"huge_skip", WaveBuilder().chunk("LIST", d, 0xfffffff0u).fmt({}).data(d).bytes()},
  };
}

// Uses EXPECT throughout, so one wrongly accepted file does not hide the cases after it. No
// Release follows, so a failed Setup must leave nothing for the caller to give back.
TEST(WaveRefusedTest, EveryBadHeaderIsRefusedAndTheConverterStaysBlank) {
  for (const BadCase& c : BadCases()) {
    MemSource src(c.file);
    SoundConv conv{};
    EXPECT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), kSoundConvertSkipVorbis | kSoundConvertSkipOpus, 2, 0),
              -1)
        << c.name;
    EXPECT_EQ(conv.initialised, 0) << c.name;
    uint8_t b[4];
    // A blank converter answers -1, which callers can tell from the 0 that marks the end of the
    // data.
    EXPECT_EQ(SoundConvert_Read(&conv, b, 4), -1) << c.name;
    EXPECT_EQ(SoundConvert_GetDestSize(&conv), -1) << c.name;
  }
}

// With no skip flags the other decoders get their turn too. The ramp starts 3, 10, 17, 24, which
// is no RIFF tag.
TEST(WaveRefusedTest, OtherDecodersAlsoRefuseGarbage) {
  MemSource src(Ramp(300));
  SoundConv conv{};
  EXPECT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), -1);
}

// The samples are interleaved, so their count should be a multiple of the channels.
std::vector<uint8_t> FloatFile(int channels, const std::vector<float>& samples, int rate = 8000) {
  return WaveBuilder()
      .fmt({3, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 0, 0, 32, 18})
      .data(Bytes(samples))
      .bytes();
}

TEST(WaveFloatTest, SamplesBecome16BitTowardZeroAndClamped) {
  // The scale is 32768: 1.0 would give 32768 and is clamped to 32767, while -1.0 fits exactly.
  // -0.00001 gives about -0.33, which is 0 toward zero but would be -1 if rounded down. NaN must
  // become 0.
  const std::vector<float> in = {1.0f, -1.0f, 0.5f, -0.00001f, 2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                                 0.25f};
  const std::vector<int16_t> expected = {32767, -32768, 16384, 0, 32767, -32768, 0, 8192};
  MemSource src(FloatFile(2, in));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  WaveFormat f{};
  SoundConvert_GetFormat(&conv, &f);
  const WaveFormat expectedFormat = Out(2, 8000, 16);
  EXPECT_EQ(0, std::memcmp(&f, &expectedFormat, sizeof f));
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), 16);
  void* data = nullptr;
  int size = 0;
  // The format argument is optional; this call passes null for it and still gets the data.
  ASSERT_EQ(SoundConvert_ConvertAll(&conv, nullptr, &data, &size), 0);
  ASSERT_EQ(size, 16);
  std::vector<int16_t> got(8);
  std::memcpy(got.data(), data, 16);
  EXPECT_EQ(got, expected);
  Memory_Free(data);
  SoundConvert_Release(&conv);
}

TEST(WaveFloatTest, SizesComeFromChannelsAndRateNotTheByteRate) {
  // A header that claims a tiny byte rate: the read buffer must still fit a
  // second of output, and more than a second of data decodes completely.
  std::vector<float> in(2 * 8000 + 2 * 300, 0.5f);
  // The true byte rate would be 64000; the header says 8.
  std::vector<uint8_t> file = WaveBuilder().fmt({3, 2, 8000, 8, 8, 32, 18}).data(Bytes(in)).bytes();
  MemSource src(file);
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  // One second of output is 8000 frames of two 16-bit samples, 32000 bytes.
  EXPECT_EQ(conv.capacity, 8000 * 4);
  void* data = nullptr;
  int size = 0;
  ASSERT_EQ(SoundConvert_ConvertAll(&conv, nullptr, &data, &size), 0);
  // 16600 floats become 33200 bytes, more than the 32000 the buffer holds, so decoding has to
  // refill it.
  EXPECT_EQ(size, static_cast<int>(in.size() * 2));
  Memory_Free(data);
  SoundConvert_Release(&conv);
}

// Multiplying the input size by the output byte rate before dividing would be 1,000,000 × 176,400,
// far beyond 32 bits; the size must come out right all the same.
TEST(WaveFloatTest, AMillionStereoFloatBytesReportHalfAMillion) {
  MemSource src(FloatFile(2, std::vector<float>(250000, 0.0f), 44100));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), 500000);
  SoundConvert_Release(&conv);
}

TEST(WaveSizeTest, ADataSizeBeyondTheFileIsClampedToWhatIsThere) {
  const std::vector<uint8_t> d = Ramp(1000);
  // Read as a signed number, this data size would be -16.
  MemSource src(WaveBuilder().fmt({1, 1, 8000, 0, 0, 16, 16}).data(d, 0xfffffff0u).bytes());
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), 1000);
  void* data = nullptr;
  int size = 0;
  ASSERT_EQ(SoundConvert_ConvertAll(&conv, nullptr, &data, &size), 0);
  EXPECT_EQ(size, 1000);
  Memory_Free(data);
  SoundConvert_Release(&conv);
}

TEST(WaveSeekTest, SmallSeeksKeepTheBufferLargerOnesMove) {
  std::vector<int16_t> samples(20000);
  // Each sample equals its own index, so a value read back is the position it came from. 20000
  // stays below the 16-bit limit.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  MemSource src(WaveBuilder().fmt({1, 1, 8000, 0, 0, 16, 16}).data(Bytes(samples)).bytes());
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  int16_t s[4];
  // A read of no bytes gives 0 and moves nothing; the next read still begins at sample 0.
  EXPECT_EQ(SoundConvert_Read(&conv, s, 0), 0);
  ASSERT_EQ(SoundConvert_Read(&conv, s, 8), 8);
  EXPECT_EQ(s[3], 3);
  const int buffered = conv.buffered;
  // Within 15 bytes: nothing happens.
  SoundConvert_Seek(&conv, 4);
  // Seeks count samples, here 2 bytes each. The position is byte 8 and sample 11 is byte 22, only
  // 14 away, so the seek is ignored and the next read gives sample 4, not 11.
  SoundConvert_Seek(&conv, 11);
  EXPECT_EQ(conv.buffered, buffered);
  SoundConvert_Read(&conv, s, 2);
  EXPECT_EQ(s[0], 4);
  // 16 bytes away or more: the buffer empties and reading goes on there.
  SoundConvert_Seek(&conv, 13);
  // The last read left the position at byte 10; sample 13 is byte 26, exactly 16 away, the
  // smallest distance that moves.
  EXPECT_EQ(conv.buffered, 0);
  SoundConvert_Read(&conv, s, 2);
  EXPECT_EQ(s[0], 13);
  SoundConvert_Seek(&conv, 15000);
  SoundConvert_Read(&conv, s, 8);
  EXPECT_EQ(s[0], 15000);
  EXPECT_EQ(s[3], 15003);
  // At the end, reads give 0 until a seek away from the end.
  std::vector<uint8_t> rest(100000);
  // Only 9992 bytes remain after sample 15003, so this one read runs to the end.
  SoundConvert_Read(&conv, rest.data(), static_cast<int>(rest.size()));
  EXPECT_EQ(SoundConvert_Read(&conv, s, 2), 0);
  // Sample 19999 lies 2 bytes before the end, so this seek is too small to count and the converter
  // stays at its end.
  SoundConvert_Seek(&conv, 19999);
  EXPECT_EQ(SoundConvert_Read(&conv, s, 2), 0);
  SoundConvert_Seek(&conv, 100);
  EXPECT_EQ(SoundConvert_Read(&conv, s, 2), 2);
  EXPECT_EQ(s[0], 100);
  SoundConvert_Release(&conv);
}

TEST(SoundConvertModuleTest, InitializeAndTerminateOnce) {
  // The module's state is shared by the whole program, so the test notes it, starts from the
  // terminated state and puts it back at the end.
  const int was = SoundConvert_IsInitialized();
  if (was) SoundConvert_Terminate();
  EXPECT_EQ(SoundConvert_Initialize(), 0);
  EXPECT_EQ(SoundConvert_Initialize(), -1);
  EXPECT_EQ(SoundConvert_Terminate(), 0);
  EXPECT_EQ(SoundConvert_Terminate(), -1);
  if (was) SoundConvert_Initialize();
}

}  // namespace
