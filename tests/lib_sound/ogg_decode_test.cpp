// Ogg Vorbis and Opus through the converter, on files made by the real
// encoders in the test; loop points from the Vorbis comments.
#include <gtest/gtest.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/base/memory.h"
#include "lib/sound/sound_convert.h"
#include "tests/lib_sound/ogg_fixture.h"
#include "tests/lib_sound/wave_builder.h"

using namespace DaDor;
using namespace sound_test;

namespace {

// Files are encoded in memory, opened by the converter and judged by format, length, level or
// exact samples. Where exact samples matter, the reference is either the codec library's own
// decode or an earlier decode from the start by the converter. The level checks use a root mean
// square over every stride-th value, so a stride of 2 measures one side of a stereo signal, and an
// empty range gives 0. Some Opus tests call the decode step directly; they must then mark the
// converter's buffer as consumed themselves before asking for more.
double StridedRms(const int16_t* s, size_t n, size_t stride) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < n; i += stride, ++count) sum += static_cast<double>(s[i]) * s[i];
  return count ? std::sqrt(sum / count) : 0.0;
}

struct LoopCase {
  std::vector<std::string> comments;
  // The value expected from the loop query itself: 0 when a loop was found, -1 when none was, in
  // which case start and end are expected to be -1 too.
  int result;
  int start;
  int end;  // -2: the total sample count
};

TEST(VorbisLoopTest, CommentsGiveTheLoop) {
  const int total = 4410;
  // The end is start plus length, 44100 + 88200 = 132300 in the first row, and is not cut to the
  // file's 4410 samples. A length of 0 counts as none, the last of repeated comments wins, and the
  // names are matched in upper case only.
  const LoopCase cases[] = {
      {{"LOOPSTART=44100", "LOOPLENGTH=88200"}, 0, 44100, 132300},
      {{"LOOPSTART=1000"}, 0, 1000, -2},
      {{"LOOPLENGTH=5000"}, 0, 0, 5000},
      {{"loopstart=1000"}, -1, -1, -1},
      {{"LOOPLENGTH=0", "LOOPSTART=10"}, 0, 10, -2},
      {{"LOOPSTART=5", "LOOPSTART=7", "LOOPLENGTH=3"}, 0, 7, 10},
      {{"LOOPSTART=abc"}, 0, 0, -2},  // no number reads as 0
      {{"TITLE=loop", "ARTIST=us"}, -1, -1, -1},
      {{}, -1, -1, -1},
  };
  for (const LoopCase& c : cases) {
    std::string name;
    for (const std::string& s : c.comments) name += s + " ";
    SCOPED_TRACE(name);
    MemSource src(MakeVorbis(1, 44100, total, c.comments));
    SoundConv conv{};
    ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
    EXPECT_EQ(conv.kind, kSoundConvertVorbis);
    // Starting from 0 shows that a failed query really writes -1 to both.
    int start = 0;
    int end = 0;
    EXPECT_EQ(SoundConvert_GetLoopPoints(&conv, &start, &end), c.result);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end == -2 ? total : c.end);
    SoundConvert_Release(&conv);
  }
}

// The sample game's second theme (tools/title_melody --park): a one-bar
// lead-in, then a body whose loop points its comments carry, as read here.
TEST(VorbisLoopTest, TheSamplesParkThemeLoopsItsBody) {
  // The environment variable points at the tests directory and wins over the source path built in
  // at compile time; the sample data is then found one level up from either.
  const char* tests = std::getenv("ZORBE_TEST_DATA");
  const std::filesystem::path file =
      std::filesystem::path(tests ? tests : ZORBE_SOURCE_DIR "/tests") / ".." / "sample/data/bgm/park.ogg";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  MemSource src(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  int start = 0, end = 0;
  EXPECT_EQ(SoundConvert_GetLoopPoints(&conv, &start, &end), 0);
  // Four beats at 120 a minute last two seconds, so the loop starts at sample 44100. The body's
  // sixteen beats take eight seconds more and put the end at 220500.
  EXPECT_EQ(start, 22050 * 2) << "after the lead-in bar (4 beats at 120 a minute)";
  EXPECT_EQ(end, start + 22050 * 8) << "a body of sixteen beats";
  // Two bytes for each sample position, which holds only if the theme is mono at 16 bits.
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), end * 2) << "the file ends where the loop does";
  SoundConvert_Release(&conv);
}

TEST(VorbisDecodeTest, MonoAt22050DecodesWholeToTheToneLevel) {
  const int frames = 22050;
  MemSource src(MakeVorbis(1, 22050, frames, {"LOOPSTART=100"}));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  WaveFormat f{};
  SoundConvert_GetFormat(&conv, &f);
  EXPECT_EQ(f.formatTag, 1);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.samplesPerSec, 22050u);
  EXPECT_EQ(f.blockAlign, 2);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.avgBytesPerSec, 44100u);
  EXPECT_EQ(conv.capacity, 4096);
  // The size is known before anything is decoded, and the whole conversion below has to deliver
  // exactly that many bytes.
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), frames * 2);
  void* data = nullptr;
  int size = 0;
  // The format argument may be null when the caller doesn't need it.
  ASSERT_EQ(SoundConvert_ConvertAll(&conv, nullptr, &data, &size), 0);
  EXPECT_EQ(size, frames * 2);
  const auto* s = static_cast<const int16_t*>(data);
  // A sine with a peak of 16384 has a root mean square of about 11585. The first 1000 samples are
  // left out so that the start of the sound does not affect the level.
  EXPECT_NEAR(StridedRms(s + 1000, 10000, 1), 16384 / std::sqrt(2.0), 1000);
  // A seek lands on the same samples as the whole decode.
  std::vector<int16_t> piece(64);
  // The whole conversion has already read to the end, so this also shows that a finished converter
  // can be taken back. The position is in samples while the read after it is in bytes.
  SoundConvert_Seek(&conv, 5000);
  ASSERT_EQ(SoundConvert_Read(&conv, piece.data(), 128), 128);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(piece[i], s[5000 + i], 2) << i;
  Memory_Free(data);
  SoundConvert_Release(&conv);
}

TEST(VorbisDecodeTest, WidthOneGivesUnsignedEightBitAndTheMovieReaderOpensToo) {
  MemSource src(MakeVorbis(2, 44100, 4410, {}));
  SoundConv conv{};
  // The flags leave out the WAVE and Opus readers, and a width of 1 asks for one byte per sample.
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), kSoundConvertSkipWave | kSoundConvertSkipOpus, 1, 1), 0);
  WaveFormat f{};
  SoundConvert_GetFormat(&conv, &f);
  EXPECT_EQ(f.bitsPerSample, 8);
  EXPECT_EQ(f.blockAlign, 2);
  std::vector<uint8_t> out(4410 * 2);
  const int n = SoundConvert_Read(&conv, out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(n, 4410 * 2);
  int centred = 0;
  // Half level means a swing of 64 around 128, and the bound of 70 leaves a little for coding
  // error. Samples are counted so that a failure gives one message.
  for (int i = 0; i < n; ++i) centred += std::abs(out[i] - 128) <= 70;
  EXPECT_EQ(centred, n);  // half-level tone around 128
  SoundConvert_Release(&conv);
}

// The library's own decode of the whole file, as the reference the
// converter's reads are held to byte for byte.
struct BytesReader {
  // Borrowed, so the vector must outlive the reader.
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};
// Follows fread: it copies at most what is left, moves the position on and returns whole items, so
// 0 tells the library that the data has ended.
size_t ReaderRead(void* to, size_t size, size_t count, void* source) {
  auto* r = static_cast<BytesReader*>(source);
  const size_t n = std::min(size * count, r->bytes->size() - r->at);
  std::memcpy(to, r->bytes->data() + r->at, n);
  r->at += n;
  return size ? n / size : 0;
}

std::vector<uint8_t> ReferenceVorbis(const std::vector<uint8_t>& file) {
  BytesReader r{&file};
  OggVorbis_File vf;
  // With no seek callback the library treats the input as a plain stream and decodes it once from
  // front to back. With no close callback the bytes stay with the caller.
  const ov_callbacks cb = {&ReaderRead, nullptr, nullptr, nullptr};
  std::vector<uint8_t> out;
  if (ov_open_callbacks(&r, &vf, nullptr, 0, cb) != 0) return out;
  char piece[4096];
  int section = 0;
  // The arguments of the read ask for little-endian, 16-bit, signed samples, the layout the
  // converter gives at width 2. A failure to open leaves the result empty, which the caller's size
  // check catches.
  long n;
  while ((n = ov_read(&vf, piece, sizeof piece, 0, 2, 1, &section)) > 0) out.insert(out.end(), piece, piece + n);
  ov_clear(&vf);
  return out;
}

std::vector<uint8_t> ReferenceOpus(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out;
  OggOpusFile* f = op_open_memory(file.data(), file.size(), nullptr);
  if (!f) return out;
  // Dither adds noise to the samples, so with it left on a comparison byte for byte could not
  // hold.
  op_set_dither_enabled(f, 0);  // as the converter reads
  const int channels = op_channel_count(f, -1);
  // Enough for the longest packet, 5760 frames at 48 kHz, in up to two channels. The read returns
  // frames, so the byte count is n * channels * 2.
  opus_int16 piece[5760 * 2];
  int n;
  while ((n = op_read(f, piece, 5760 * 2, nullptr)) > 0) {
    const auto* b = reinterpret_cast<const uint8_t*>(piece);
    out.insert(out.end(), b, b + n * channels * 2);
  }
  op_free(f);
  return out;
}

// Every read size gives the reader's own samples: reads of a frame, of odd
// sizes around the 4,096-byte piece, of many pieces; straight into the
// caller's buffer or through the converter's piece.
TEST(OggReadSizeTest, EveryReadSizeGivesTheReadersOwnSamples) {
  const std::vector<uint8_t> vorbis = MakeVorbis(2, 44100, 44100, {});
  const std::vector<uint8_t> opus = MakeOpus(2, 24000, {});
  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    std::vector<uint8_t> expected;
  };
  const Case files[] = {{"vorbis", &vorbis, ReferenceVorbis(vorbis)}, {"opus", &opus, ReferenceOpus(opus)}};
  for (const Case& file : files) {
    ASSERT_GT(file.expected.size(), 40000u) << file.name;
    // Sizes such as 6 and 4095 end in the middle of a four-byte stereo frame, so the rest of that
    // frame has to come out at the start of the next read.
    for (const int size : {4, 6, 12, 1000, 4095, 4096, 4097, 6000, 8192, 10003, 65536}) {
      MemSource src(*file.file);
      SoundConv conv{};
      ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
      // A read buffer placed as a caller's may be: at an odd offset too.
      std::vector<uint8_t> buffer(static_cast<size_t>(size) + 2);
      // Odd sizes start one byte in, which the two spare bytes allow for, so 16-bit samples are
      // also written to an odd offset.
      uint8_t* at = buffer.data() + (size % 2 ? 1 : 0);
      std::vector<uint8_t> got;
      int n;
      while ((n = SoundConvert_Read(&conv, at, size)) > 0) got.insert(got.end(), at, at + n);
      SoundConvert_Release(&conv);
      ASSERT_EQ(got.size(), file.expected.size()) << file.name << " size " << size;
      // Compared as a plain condition, since EXPECT_EQ would try to print both vectors on a
      // failure.
      EXPECT_TRUE(got == file.expected) << file.name << " size " << size;
    }
  }
}

TEST(OpusDecodeTest, StereoSizeAndPieces) {
  MemSource src(MakeOpus(2, 48000, {"LOOPSTART=10", "LOOPLENGTH=20"}));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  EXPECT_EQ(conv.kind, kSoundConvertOpus);
  WaveFormat f{};
  SoundConvert_GetFormat(&conv, &f);
  EXPECT_EQ(f.samplesPerSec, 48000u);
  EXPECT_EQ(f.blockAlign, 4);
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), 192000);
  int start = 0;
  int end = 0;
  // The file carries both loop comments, yet the query reports none: the converter gives loop
  // points for Vorbis but not for Opus.
  EXPECT_EQ(SoundConvert_GetLoopPoints(&conv, &start, &end), -1);
  EXPECT_EQ(start, -1);
  std::vector<int16_t> all;
  while (sound_detail::OpusDecode(&conv) == 0) {
    EXPECT_LE(conv.buffered, 2048);
    const auto* p = reinterpret_cast<const int16_t*>(conv.buffer);
    all.insert(all.end(), p, p + conv.buffered / 2);
    // Tells the converter that the piece has been taken; SoundConvert_Read is not involved here,
    // so nothing else in the loop resets the count.
    conv.buffered = 0;
  }
  EXPECT_EQ(all.size(), 96000u);
  // Starts 1000 frames in and takes every second value, so 40000 samples of the left channel are
  // measured.
  EXPECT_NEAR(StridedRms(all.data() + 2000, 80000, 2), 16384 / std::sqrt(2.0), 1500);
  SoundConvert_Release(&conv);
}

TEST(OpusDecodeTest, MonoIsReadInPiecesOfAtMost4096Bytes) {
  MemSource src(MakeOpus(1, 9600, {}));
  SoundConv conv{};
  ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
  EXPECT_EQ(SoundConvert_GetDestSize(&conv), 9600 * 2);
  int largest = 0;
  int total = 0;
  while (sound_detail::OpusDecode(&conv) == 0) {
    largest = std::max(largest, static_cast<int>(conv.buffered));
    total += conv.buffered;
    conv.buffered = 0;
  }
  EXPECT_LE(largest, 4096);
  // Without this, a decoder that gave nothing at all would satisfy the upper limit.
  EXPECT_GT(largest, 0);
  EXPECT_EQ(total, 9600 * 2);
  SoundConvert_Release(&conv);
}

}  // namespace

// A seek lands on the samples a decode from the start gives there, up to
// the last one: near the start, mid-file and near the end (inside the last
// packets, whose end the last page's position trims), mono, stereo and
// surround mixed down.
TEST(OpusSeekTest, SeeksGiveTheWholeDecodesSamplesUpToTheEnd) {
  for (const int channels : {1, 2, 6}) {
    // The second length is 487 frames longer, which is no multiple of 120, the shortest Opus frame
    // at 48 kHz, so the two files end at different places within a packet.
    for (const int frames : {24000, 24000 + 480 + 7}) {
      SCOPED_TRACE(::testing::Message() << channels << " channels, " << frames << " frames");
      const std::vector<uint8_t> file = MakeOpus(channels, frames, {});
      const int out = std::min(channels, 2);
      std::vector<int16_t> whole;
      {
        MemSource src(file);
        SoundConv conv{};
        ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
        // The buffer is in samples but reads are counted in bytes, hence n / 2 when the piece is
        // appended.
        int16_t piece[1000];
        int n;
        while ((n = SoundConvert_Read(&conv, piece, sizeof piece)) > 0) whole.insert(whole.end(), piece, piece + n / 2);
        SoundConvert_Release(&conv);
      }
      ASSERT_EQ(whole.size(), static_cast<size_t>(frames) * out);
      MemSource src(file);
      SoundConv conv{};
      ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), 0, 2, 0), 0);
      // The first seek goes to the very last frame straight after set-up, and the later ones jump
      // back and forth on the same converter, so each must be independent of where the one before
      // left off.
      for (const int at : {frames - 1, 3001, frames - 4000, frames - 960, frames - 300, 17}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(SoundConvert_Seek(&conv, at), 0);
        // The 64 spare values let a read that runs past the end return too many bytes and be
        // caught. From the last frame of a stereo file exactly 4 bytes are due.
        std::vector<int16_t> got(static_cast<size_t>(frames - at) * out + 64);
        const int bytes = SoundConvert_Read(&conv, got.data(), static_cast<int>(got.size() * 2));
        ASSERT_EQ(bytes, (frames - at) * out * 2) << "the read after the seek ends where the file does";
        // The decoder starts afresh at a seek, early enough to have settled
        // where the read starts; the samples are rounded, not dithered.
        const auto from = whole.begin() + static_cast<ptrdiff_t>(at) * out;
        // Finds the first differing sample in one pass, so that a failure can name its frame. The
        // range is bounded by the whole decode, which got is long enough to cover.
        const auto mismatch = std::mismatch(from, whole.end(), got.begin());
        EXPECT_TRUE(mismatch.first == whole.end()) << "from frame " << (mismatch.first - whole.begin()) / out;
      }
      SoundConvert_Release(&conv);
    }
  }
}
