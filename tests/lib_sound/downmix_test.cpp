// Sounds of three to eight channels come out of every decoder that can carry
// them as stereo: one table of layouts and formats, each file built here,
// its stereo checked against the file's own samples (for the lossy codecs,
// their library's own decode) weighed speaker by speaker and clipped. Then
// reads in pieces and seeks agree with the whole decode, and such a sound
// plays through a sound handle.
#include <gtest/gtest.h>
#include <opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "lib/sound/sound_handle.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_sound/ogg_fixture.h"
#include "tests/lib_sound/sndfile_fixture.h"
#include "tests/lib_sound/wave_builder.h"
#include "tests/support/fake_audio.h"

using namespace DaDor;
using namespace sound_test;

namespace {

// Each table row is turned into an encoded file plus the float samples that file should decode to,
// and the row's weights turn those samples into the expected stereo. The first parameterised test
// compares that with one whole conversion; the second takes the converter's own piecewise output
// as its reference and checks seeks against it. The remaining tests stand apart from the weights:
// one drives the sum far past full scale, one offers nine channels, and one compares two playbacks
// through the mixer. A converter goes through set-up, then reads or seeks, then release, and a
// buffer from a whole conversion is freed separately.
constexpr double k = 0.70710678;  // -3 dB

// Selects the branch in Make that builds the file. The seek test looks at it too, since Vorbis is
// compared there with a tolerance and the other kinds exactly.
enum class Kind { Pcm8, Pcm16, Pcm24Rifx, Float32, Vorbis, Opus, Mulaw };

struct DownmixCase {
  const char* name;
  Kind kind;
  int channels;
  int64_t mask;                     // WAVE: -1 a plain format record, else the extensible one with this mask
  // Both lists need one weight per channel, in the order the samples are interleaved. That order
  // differs by format: the centre is the third entry in the WAVE rows but the second in the Vorbis
  // and Opus ones.
  std::vector<double> left, right;  // each channel's weight in the output
  int width = 2;                    // output bytes per sample asked for (Vorbis may give 8-bit)
};

// GoogleTest finds this by argument lookup when it describes a failing parameter; without it the
// struct would be printed as raw bytes.
void PrintTo(const DownmixCase& c, std::ostream* os) { *os << c.name; }

// FL FR FC LFE BL BR SL SR, the WAVE order of 5.1 and 7.1.
const std::vector<DownmixCase> kDownmixCases = {
    {"wave_3_front_and_centre", Kind::Pcm16, 3, -1, {1, 0, k}, {0, 1, k}},
    {"wave_4_quad", Kind::Pcm16, 4, -1, {1, 0, k, 0}, {0, 1, 0, k}},
    {"wave_5_with_back_pair", Kind::Pcm16, 5, -1, {1, 0, k, k, 0}, {0, 1, k, 0, k}},
    {"wave_51", Kind::Pcm16, 6, -1, {1, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k}},
    {"wave_61_back_centre", Kind::Pcm16, 7, -1, {1, 0, k, 0, k, k, 0}, {0, 1, k, 0, k, 0, k}},
    {"wave_71", Kind::Pcm16, 8, -1, {1, 0, k, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k, 0, k}},
    {"wave_8bit_51", Kind::Pcm8, 6, -1, {1, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k}},
    {"wave_float_71_mask", Kind::Float32, 8, 0x63F, {1, 0, k, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k, 0, k}},
    {"wave_51_side_mask", Kind::Float32, 6, 0x60F, {1, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k}},
    {"wave_4_centre_and_back_centre_mask", Kind::Float32, 4, 0x107, {1, 0, k, k}, {0, 1, k, k}},
    {"wave_3_mask_of_two_speakers", Kind::Float32, 3, 0x3, {1, 0, 0}, {0, 1, 0}},
    {"rifx_24bit_quad_mask", Kind::Pcm24Rifx, 4, 0x33, {1, 0, k, 0}, {0, 1, 0, k}},
    {"mulaw_51", Kind::Mulaw, 6, -1, {1, 0, k, 0, k, 0}, {0, 1, k, 0, 0, k}},
    // Vorbis and Opus: FL FC FR, then the surrounds, LFE last.
    {"vorbis_3", Kind::Vorbis, 3, -1, {1, k, 0}, {0, k, 1}},
    {"vorbis_quad", Kind::Vorbis, 4, -1, {1, 0, k, 0}, {0, 1, 0, k}},
    {"vorbis_51", Kind::Vorbis, 6, -1, {1, k, 0, k, 0, 0}, {0, k, 1, 0, k, 0}},
    {"vorbis_51_8bit", Kind::Vorbis, 6, -1, {1, k, 0, k, 0, 0}, {0, k, 1, 0, k, 0}, 1},
    {"vorbis_71", Kind::Vorbis, 8, -1, {1, k, 0, k, 0, k, 0, 0}, {0, k, 1, 0, k, 0, k, 0}},
    {"opus_3", Kind::Opus, 3, -1, {1, k, 0}, {0, k, 1}},
    {"opus_51", Kind::Opus, 6, -1, {1, k, 0, k, 0, 0}, {0, k, 1, 0, k, 0}},
    {"opus_71", Kind::Opus, 8, -1, {1, k, 0, k, 0, k, 0, 0}, {0, k, 1, 0, k, 0, k, 0}},
};

constexpr int kRate = 48000;
// An eighth of a second at kRate. The seek test needs more than 4000 frames, because it reads 200
// of them from frame 3001 and again from 300 before the end.
constexpr int kFrames = 6000;

// Channel `ch`'s own tone at 0.6 of full scale: the channels of one side
// add up past full scale at their peaks, so the clipping is seen.
int16_t Tone(int frame, int ch) {
  // Pitch and starting phase both depend on the channel, from 300 Hz for channel 0 to 1490 Hz for
  // channel 7, so a swapped or misplaced channel changes the mix and cannot pass unnoticed.
  const double hz = 300.0 + 170.0 * ch;
  return static_cast<int16_t>(std::lrint(19660.0 * std::sin(2.0 * M_PI * hz * frame / kRate + ch)));
}

// The file and the samples it holds, interleaved, at full scale +-1.
struct Source {
  // Both members describe the same sound: samples holds one value per channel per frame, so its
  // size divided by the channel count is the number of frames.
  std::vector<uint8_t> file;
  std::vector<float> samples;
};

// Gives an empty vector when the file can't be opened, which the caller sees as zero frames and
// fails on.
std::vector<float> ReferenceVorbisFloats(const std::vector<uint8_t>& file) {
  // The cast only satisfies the signature of fmemopen; the stream is opened for reading, so the
  // bytes stay unchanged.
  FILE* f = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
  OggVorbis_File vf;
  std::vector<float> out;
  if (!f || ov_open(f, &vf, nullptr, 0) != 0) return out;  // the reader closes the file from here on
  const int channels = ov_info(&vf, -1)->channels;
  float** pcm = nullptr;
  int section = 0;
  long n;
  // The library returns one array per channel and a count of frames, so the inner loops interleave
  // them. Zero at the end and a negative error both stop the loop.
  while ((n = ov_read_float(&vf, &pcm, 1024, &section)) > 0)
    for (long i = 0; i < n; ++i)
      for (int ch = 0; ch < channels; ++ch) out.push_back(pcm[ch][i]);
  ov_clear(&vf);
  return out;
}

std::vector<float> ReferenceOpusFloats(const std::vector<uint8_t>& file) {
  std::vector<float> out;
  OggOpusFile* f = op_open_memory(file.data(), file.size(), nullptr);
  if (!f) return out;
  const int channels = op_channel_count(f, -1);
  // Room for 120 ms at 48 kHz, the longest Opus packet, in eight channels. The read call takes the
  // buffer size in single values but returns frames, hence the multiplication by channels when the
  // piece is appended.
  std::vector<float> piece(5760 * 8);
  int n;
  while ((n = op_read_float(f, piece.data(), static_cast<int>(piece.size()), nullptr)) > 0)
    out.insert(out.end(), piece.begin(), piece.begin() + n * channels);
  op_free(f);
  return out;
}

// Lossy encoders change the tones, so for those kinds the expected samples are read back from the
// finished file. For the PCM and float kinds the file bytes and the expected samples are made
// together from the same value.
Source Make(const DownmixCase& c) {
  Source s;
  if (c.kind == Kind::Vorbis) {
    s.file = MakeVorbis(c.channels, kRate, kFrames, {});
    s.samples = ReferenceVorbisFloats(s.file);
    return s;
  }
  if (c.kind == Kind::Opus) {
    s.file = MakeOpus(c.channels, kFrames, {});
    s.samples = ReferenceOpusFloats(s.file);
    return s;
  }
  if (c.kind == Kind::Mulaw) {
    // The file goes through libsndfile both ways: what it reads back already includes the mu-law
    // rounding, so the expected mix starts from what the file really holds.
    s.file = MakeSndfile(SF_FORMAT_WAV | SF_FORMAT_ULAW, c.channels, kRate, kFrames);
    int channels = 0;
    for (const int16_t v : ReadSndfile(s.file, &channels)) s.samples.push_back(v / 32768.0f);
    EXPECT_EQ(channels, c.channels);
    return s;
  }
  const bool rifx = c.kind == Kind::Pcm24Rifx;
  std::vector<uint8_t> data;
  for (int i = 0; i < kFrames; ++i)
    for (int ch = 0; ch < c.channels; ++ch) {
      int16_t v = Tone(i, ch);
      // Clearing the low byte first makes the expected sample one that eight bits can hold. For
      // example 4660 becomes 4608, stored as 18 + 128 = 146, and 4608 / 32768 equals 18 / 128
      // exactly.
      if (c.kind == Kind::Pcm8) v = static_cast<int16_t>(v & ~0xFF);
      s.samples.push_back(v / 32768.0f);
      if (c.kind == Kind::Pcm8) {
        // Eight-bit WAVE samples are unsigned with silence at 128, unlike the wider ones.
        data.push_back(static_cast<uint8_t>((v >> 8) + 128));
      } else if (c.kind == Kind::Pcm16) {
        Put16(data, static_cast<uint16_t>(v));
      } else if (rifx) {
        // The low byte below the 16 bits: a quarter step, kept by the mix.
        s.samples.back() = (v * 256 + 64) / 8388608.0f;
        // RIFX is big-endian, so the high byte goes first. With v = 1000 the value is 256064, or
        // 0x03E840, written as 03 E8 40.
        const uint32_t w = static_cast<uint32_t>(v * 256 + 64);
        data.push_back(static_cast<uint8_t>(w >> 16));
        data.push_back(static_cast<uint8_t>(w >> 8));
        data.push_back(static_cast<uint8_t>(w));
      } else {
        // A 16-bit integer divided by a power of two is exact in a float, so the file and the
        // expected sample carry the same value.
        const float f = v / 32768.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(data, bits);
      }
    }
  FmtFields f;
  f.channels = static_cast<uint16_t>(c.channels);
  f.rate = kRate;
  f.bits = static_cast<uint16_t>(c.kind == Kind::Pcm8 ? 8 : rifx ? 24 : c.kind == Kind::Float32 ? 32 : 16);
  // WAVE format codes: 3 is IEEE float and 1 is integer PCM. In the extensible record the same
  // code moves to the subformat and the main tag becomes 0xFFFE.
  const uint16_t tag = c.kind == Kind::Float32 ? 3 : 1;
  // Zero would also count as a mask here; only a negative value asks for the plain record, which
  // names no speakers and leaves the layout to follow from the channel count.
  if (c.mask >= 0) {
    f.tag = 0xFFFE;
    f.size = 40;
    f.validBits = f.bits;
    f.subTag = tag;
    f.mask = static_cast<uint32_t>(c.mask);
  } else {
    f.tag = tag;
    f.size = 18;
  }
  s.file = WaveBuilder(rifx).fmt(f).data(data).bytes(rifx ? "RIFX" : "RIFF");
  return s;
}

// One output value at the given width, rounded and clipped.
int Quantise(double v, int width) {
  // Clamping comes before the shift to unsigned, so an overload ends at the edge: 1.5 gives 192,
  // is held to 127 and becomes 255, while -1.5 becomes 0.
  if (width == 1) return static_cast<int>(std::clamp<long>(std::lrint(v * 128.0), -128, 127)) + 128;
  return static_cast<int>(std::clamp<long>(std::lrint(v * 32768.0), -32768, 32767));
}

// The index counts single output values, not frames, so frame i has its left value at 2 * i and
// its right at 2 * i + 1. The copy avoids reading a 16-bit value through a byte pointer.
int ValueAt(const std::vector<uint8_t>& pcm, size_t index, int width) {
  if (width == 1) return pcm[index];
  int16_t v;
  std::memcpy(&v, pcm.data() + index * 2, 2);
  return v;
}

class DownmixTest : public ::testing::TestWithParam<DownmixCase> {};

TEST_P(DownmixTest, EachSpeakerGoesToItsSideAtItsWeightAndTheSumIsClipped) {
  const DownmixCase& c = GetParam();
  ASSERT_EQ(c.left.size(), static_cast<size_t>(c.channels));
  const Source source = Make(c);
  ASSERT_FALSE(source.file.empty());
  // Counted from the reference instead of taken from kFrames, so the output length is held to what
  // the file decodes to. The check after it stops an empty or badly shortened reference from
  // passing.
  const size_t frames = source.samples.size() / static_cast<size_t>(c.channels);
  ASSERT_GE(frames, static_cast<size_t>(kFrames) / 2);

  MemSource src(source.file);
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, c.width, 0), 0);
  WaveFormat f{};
  void* data = nullptr;
  int size = 0;
  ASSERT_EQ(SoundConvert_ConvertAll(&conv, &f, &data, &size), 0);
  SoundConvert_Release(&conv);
  // The result belongs to the caller and is still readable after the converter's release. It is
  // copied and freed before the checks, since a failing ASSERT leaves the function at once.
  std::vector<uint8_t> pcm(static_cast<size_t>(size));
  if (size > 0) std::memcpy(pcm.data(), data, pcm.size());
  Memory_Free(data);

  EXPECT_EQ(f.formatTag, kWaveFormatPcm);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.bitsPerSample, 8 * c.width);
  EXPECT_EQ(f.blockAlign, 2 * c.width);
  EXPECT_EQ(f.avgBytesPerSec, f.blockAlign * f.samplesPerSec);
  ASSERT_EQ(pcm.size(), frames * f.blockAlign);

  // The largest error and its frame are kept and checked once, so a wrong weight gives one message
  // instead of thousands.
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < frames; ++i) {
    const float* frame = source.samples.data() + i * static_cast<size_t>(c.channels);
    double l = 0, r = 0;
    for (int ch = 0; ch < c.channels; ++ch) {
      // In 5.1 with every channel at 0.6, the left sum is 0.6 * (1 + 0.7071 + 0.7071), about 1.45,
      // which Quantise then holds at 32767. The LFE has weight 0 and adds nothing.
      l += c.left[static_cast<size_t>(ch)] * frame[ch];
      r += c.right[static_cast<size_t>(ch)] * frame[ch];
    }
    const int dl = std::abs(ValueAt(pcm, 2 * i, c.width) - Quantise(l, c.width));
    const int dr = std::abs(ValueAt(pcm, 2 * i + 1, c.width) - Quantise(r, c.width));
    if (std::max(dl, dr) > worst) {
      worst = std::max(dl, dr);
      worstAt = i;
    }
  }
  EXPECT_LE(worst, 1) << "at frame " << worstAt;
}

TEST_P(DownmixTest, PiecesAndSeeksGiveTheWholeDecodesSamples) {
  const DownmixCase& c = GetParam();
  const Source source = Make(c);
  std::vector<uint8_t> whole;
  {
    MemSource src(source.file);
    SoundConv conv{};
    ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, c.width, 0), 0);
    // 999 bytes is not a whole number of stereo frames at either width, so the read size never
    // lines up with the frame size. The total must still come out in whole frames.
    uint8_t piece[999];
    int n;
    while ((n = SoundConvert_Read(&conv, piece, sizeof piece)) > 0) whole.insert(whole.end(), piece, piece + n);
    SoundConvert_Release(&conv);
  }
  const int align = 2 * c.width;
  ASSERT_EQ(whole.size() % static_cast<size_t>(align), 0u);
  const int frames = static_cast<int>(whole.size()) / align;
  ASSERT_GT(frames, 4000);
  MemSource src(source.file);
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, c.width, 0), 0);
  // One converter serves all three positions, so the seeks go forward from the start, back, and
  // forward again to near the end.
  for (const int at : {3001, 17, frames - 300}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(SoundConvert_Seek(&conv, at), 0);
    std::vector<uint8_t> got(200 * static_cast<size_t>(align));
    ASSERT_EQ(SoundConvert_Read(&conv, got.data(), static_cast<int>(got.size())), static_cast<int>(got.size()));
    // Vorbis restarts its decoder at a seek; the samples agree within a step.
    const bool exact = c.kind != Kind::Vorbis;
    for (size_t i = 0; i < got.size() / static_cast<size_t>(c.width); ++i) {
      // Seek positions are in frames while the reference is indexed by single values: frame 17
      // starts at value 34, its left sample.
      const int want = ValueAt(whole, static_cast<size_t>(at) * 2 + i, c.width);
      const int have = ValueAt(got, i, c.width);
      if (exact)
        ASSERT_EQ(have, want) << i;
      else
        ASSERT_NEAR(have, want, 2) << i;
    }
  }
  SoundConvert_Release(&conv);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DownmixTest, ::testing::ValuesIn(kDownmixCases),
                         [](const ::testing::TestParamInfo<DownmixCase>& info) {
                           // The row name becomes part of the test name, so it has to be unique
                           // and use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Every channel at full scale: each side sums to 2.4 times full scale and
// stays at full scale, never wrapping round to the other sign.
TEST(DownmixClipTest, FullScaleOnEveryChannelClipsToFullScale) {
  for (const bool isFloat : {false, true}) {
    SCOPED_TRACE(isFloat);
    std::vector<uint8_t> data;
    for (int i = 0; i < 100; ++i)
      for (int ch = 0; ch < 6; ++ch) {
        // The sign flips on every frame, so both limits are tested and a clipped value can't be
        // mistaken for one held over from the frame before.
        const bool up = i % 2 == 0;
        if (isFloat) {
          // The float file goes past full scale even before mixing, which the integer file cannot
          // do.
          const float v = up ? 1.5f : -1.5f;
          uint32_t bits;
          std::memcpy(&bits, &v, 4);
          Put32(data, bits);
        } else {
          Put16(data, up ? 0x7FFF : 0x8000);
        }
      }
    FmtFields f;
    f.tag = isFloat ? 3 : 1;
    f.channels = 6;
    f.rate = 8000;
    f.bits = isFloat ? 32 : 16;
    f.size = 18;
    MemSource src(WaveBuilder().fmt(f).data(data).bytes());
    SoundConv conv{};
    ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
    // Room for 600 bytes where 100 stereo 16-bit frames need 400, so output that runs on too long
    // shows up in the count.
    std::vector<int16_t> out(300);
    int got = 0, n;
    while ((n = SoundConvert_Read(&conv, reinterpret_cast<uint8_t*>(out.data()) + got,
                                  static_cast<int>(out.size() * 2) - got)) > 0)
      got += n;
    ASSERT_EQ(got, 400);
    // i / 2 is the frame and its parity gives the sign: values 2 and 3 belong to frame 1, which is
    // negative.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], i / 2 % 2 == 0 ? 32767 : -32768) << i;
    SoundConvert_Release(&conv);
  }
}

TEST(DownmixRefusedTest, MoreThanEightChannelsAreRefused) {
  std::vector<int16_t> samples(9 * 100, 1000);
  FmtFields f;
  f.channels = 9;
  f.rate = 8000;
  MemSource wave(WaveBuilder().fmt(f).data(Bytes(samples)).bytes());
  SoundConv conv{};
  // The refusal has to come at set-up, before any sample is read; the failed converter is not
  // released here.
  EXPECT_EQ(SoundConvert_Setup(&conv, wave.funcs(), wave.data(), 0, 2, 0), -1);
}

// A surround sound loads into a sound handle, as a buffer and as a stream,
// and the mixer plays it as it plays a stereo file of its decoded stereo.
TEST(DownmixPlayTest, ASurroundSoundPlaysAsItsStereo) {
  Log_SetEnabled(0);
  zorbe_test::ScopedFakeAudio audio;
  // Set before the sound system starts and cleared after it ends. The test itself calls
  // Sound_ProcessStreams between renders.
  SoundThread_TestFailCreate(1);
  ASSERT_EQ(Sound_Startup(), 0);
  // Taken by position, so adding or moving rows above it in the table changes which sound is
  // played.
  const Source surround = Make(kDownmixCases[3]);  // 5.1 WAVE
  std::vector<uint8_t> stereo;
  {
    MemSource src(surround.file);
    SoundConv conv{};
    ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
    void* data = nullptr;
    int size = 0;
    WaveFormat f{};
    ASSERT_EQ(SoundConvert_ConvertAll(&conv, &f, &data, &size), 0);
    SoundConvert_Release(&conv);
    FmtFields fields;
    fields.channels = 2;
    fields.rate = kRate;
    stereo = WaveBuilder()
                 .fmt(fields)
                 .data(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size))
                 .bytes();
    Memory_Free(data);
  }
  const auto play = [&audio](const std::vector<uint8_t>& file, int type) {
    SoundLoadSettings s;
    Sound_GetLoadSettings(&s);
    s.loadDataType = type;
    const int h = Sound_LoadMemImageWithSettings(&s, file.data(), static_cast<int>(file.size()), 3, -1);
    EXPECT_NE(h, -1);
    // The length is in frames, so six channels and two give the same number.
    EXPECT_EQ(Sound_GetLengthSamples(h), kFrames);
    EXPECT_EQ(Sound_Play(h, 1, 0), 0);
    std::vector<int16_t> out;
    // Fifteen renders of 441 frames, with the streams serviced after each one, so both load types
    // go through the same sequence of calls.
    for (int done = 0; done < 6615; done += 441) {
      const std::vector<int16_t> part = audio.device.render(441);
      out.insert(out.end(), part.begin(), part.end());
      Sound_ProcessStreams();
    }
    // Deleted before the next playback, so that one sound is not mixed into the other's recording.
    Sound_DeleteHandle(h);
    return out;
  };
  for (const int type : {0, 2}) {
    SCOPED_TRACE(type);
    const std::vector<int16_t> heard = play(surround.file, type);
    const std::vector<int16_t> want = play(stereo, type);
    ASSERT_EQ(heard.size(), want.size());
    EXPECT_EQ(heard, want);
    double level = 0;
    for (const int16_t v : heard) level += std::abs(v);
    // Two silent recordings would also be equal, so the average level has to show that something
    // was played.
    EXPECT_GT(level / static_cast<double>(heard.size()), 5000) << "the sound was heard";
  }
  Sound_Terminate();
  SoundThread_TestFailCreate(0);
}

}  // namespace
