// MPEG audio frame headers and the frame walk between ID3 tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/base/memory.h"
#include "lib/sound/mp3_header.h"
#include "lib/sound/sound_convert.h"
#include "tests/lib_sound/wave_builder.h"

using namespace DaDor;

namespace {

TEST(Mp3HeaderTest, HeaderTable) {
  struct Case {
    uint8_t b[4];
    int result, layer, version, rate, bitRate, channels, length, samples;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 0, 2, 0, 44100, 128, 2, 417, 1152},
      {{0xFF, 0xFB, 0x92, 0xC4}, 0, 2, 0, 44100, 128, 1, 418, 1152},  // padded, single channel
      {{0xFF, 0xF3, 0x90, 0x64}, 0, 2, 1, 22050, 80, 2, 261, 576},
      {{0xFF, 0xFD, 0x94, 0x00}, 0, 1, 0, 48000, 160, 2, 480, 1152},
      {{0xFF, 0xFF, 0x90, 0x00}, 0, 0, 0, 44100, 288, 2, 312, 384},
      {{0xFF, 0xFB, 0xF0, 0x00}, -1, 0, 0, 0, 0, 0, 0, 0},          // bit-rate index 15
      {{0xFF, 0xFB, 0x9C, 0x00}, -1, 0, 0, 0, 0, 0, 0, 0},          // sample-rate index 3
      {{0xFF, 0xF9, 0x90, 0x00}, -1, 0, 0, 0, 0, 0, 0, 0},          // layer 0
      {{0xFF, 0xE3, 0x90, 0x00}, 0, 2, 2, 11025, 80, 2, 522, 576},  // MPEG-2.5
      {{0xFF, 0xE3, 0x18, 0xC0}, 0, 2, 2, 8000, 8, 1, 72, 576},     // MPEG-2.5, lowest rate
      {{0xFF, 0xEB, 0x90, 0x00}, -1, 0, 0, 0, 0, 0, 0, 0},          // the reserved version
      {{0xFF, 0xC3, 0x90, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0},          // ten sync bits
      {{0xFE, 0xFB, 0x90, 0x64}, -2, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Mp3FrameHeader h;
    SCOPED_TRACE(testing::Message() << std::hex << int(c.b[1]) << " " << int(c.b[2]));
    ASSERT_EQ(Mp3_ParseFrameHeader(c.b, &h), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.sampleRate, c.rate);
    EXPECT_EQ(h.bitRate, c.bitRate);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.frameLength, c.length);
    EXPECT_EQ(h.frameSamples, c.samples);
  }
}

std::vector<uint8_t> Frames(int count) {
  std::vector<uint8_t> f;
  for (int i = 0; i < count; ++i) {
    const size_t at = f.size();
    f.resize(at + 417, 0x11);
    const uint8_t h[4] = {0xFF, 0xFB, 0x90, 0x64};
    std::memcpy(&f[at], h, 4);
  }
  return f;
}

TEST(Mp3HeaderTest, TagsBoundTheAudio) {
  // ID3v2.4 with the footer flag and a declared size of 1,000.
  std::vector<uint8_t> file = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0x07, 0x68};
  file.resize(1020, 0);
  const std::vector<uint8_t> frames = Frames(5);
  file.insert(file.end(), frames.begin(), frames.end());
  Mp3Layout l;
  ASSERT_EQ(Mp3_ScanFrames(file.data(), static_cast<int64_t>(file.size()), &l), 0);
  EXPECT_EQ(l.audioStart, 1020);
  EXPECT_EQ(l.dataStart, 1020);
  EXPECT_EQ(l.dataEnd, static_cast<int64_t>(file.size()));
  EXPECT_EQ(l.frames, 5);
  EXPECT_EQ(l.totalSamples, 5 * 1152);
  // An ID3v1 tag: the data ends 128 bytes before the file does.
  std::vector<uint8_t> tagged = Frames(3);
  tagged.resize(tagged.size() + 128, 0);
  std::memcpy(&tagged[tagged.size() - 128], "TAG", 3);
  ASSERT_EQ(Mp3_ScanFrames(tagged.data(), static_cast<int64_t>(tagged.size()), &l), 0);
  EXPECT_EQ(l.audioEnd, static_cast<int64_t>(tagged.size()) - 128);
  EXPECT_EQ(l.dataEnd, l.audioEnd);
  EXPECT_EQ(l.frames, 3);
}

TEST(Mp3HeaderTest, FalseSyncsBeforeTheAudioArePassedOver) {
  // Each prefix holds a sync pattern that is not the start of the frames: a
  // valid-looking header whose frame is not followed by another, or an
  // invalid header, in ID3 padding or junk.
  struct Case {
    const char* name;
    std::vector<uint8_t> prefix;
  };
  const Case cases[] = {
      {"valid_header_in_junk", {0x00, 0xFF, 0xFB, 0x90, 0x64, 0x12, 0x34}},
      {"invalid_header_in_junk", {0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xF9, 0x90}},
      {"lone_ff_bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"short_frame_header", {0xFF, 0xF3, 0x18, 0xC4, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = c.prefix;
    const std::vector<uint8_t> frames = Frames(4);
    file.insert(file.end(), frames.begin(), frames.end());
    Mp3Layout l;
    ASSERT_EQ(Mp3_ScanFrames(file.data(), static_cast<int64_t>(file.size()), &l), 0);
    EXPECT_EQ(l.dataStart, static_cast<int64_t>(c.prefix.size()));
    EXPECT_EQ(l.frames, 4);
  }
  // An ID3 tag whose padding runs on past its declared size (20 bytes, so
  // the audio would start at 30), with a header-like pattern in it.
  std::vector<uint8_t> padded = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  padded.resize(50, 0);
  const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
  std::memcpy(&padded[30], header, 4);
  const std::vector<uint8_t> frames = Frames(3);
  padded.insert(padded.end(), frames.begin(), frames.end());
  Mp3Layout l;
  ASSERT_EQ(Mp3_ScanFrames(padded.data(), static_cast<int64_t>(padded.size()), &l), 0);
  EXPECT_EQ(l.dataStart, 50);
  EXPECT_EQ(l.frames, 3);
}

TEST(Mp3HeaderTest, DamageBetweenFramesIsSkipped) {
  // The third frame's header is damaged: the walk picks the frames up again
  // after it and the data runs to the last frame.
  std::vector<uint8_t> bad = Frames(5);
  bad[2 * 417 + 2] = 0xF0;  // bit-rate index 15
  Mp3Layout l;
  ASSERT_EQ(Mp3_ScanFrames(bad.data(), static_cast<int64_t>(bad.size()), &l), 0);
  EXPECT_EQ(l.dataStart, 0);
  EXPECT_EQ(l.dataEnd, static_cast<int64_t>(bad.size()));
  EXPECT_EQ(l.frames, 4);
  EXPECT_EQ(l.totalSamples, 4 * 1152);
  // Junk between two frames: the same.
  std::vector<uint8_t> gap = Frames(2);
  const std::vector<uint8_t> more = Frames(2);
  gap.insert(gap.end(), {0x01, 0xFF, 0xFB, 0x02});
  gap.insert(gap.end(), more.begin(), more.end());
  ASSERT_EQ(Mp3_ScanFrames(gap.data(), static_cast<int64_t>(gap.size()), &l), 0);
  EXPECT_EQ(l.frames, 4);
  EXPECT_EQ(l.dataEnd, static_cast<int64_t>(gap.size()));
}

TEST(Mp3HeaderTest, FilesWithoutARealFrameAreRefused) {
  Mp3Layout l;
  std::vector<uint8_t> none(4000, 0x42);
  EXPECT_EQ(Mp3_ScanFrames(none.data(), static_cast<int64_t>(none.size()), &l), -1);
  EXPECT_EQ(Mp3_ScanFrames(none.data(), 100, &l), -1);  // 128 bytes or less: no audio
  // Only lone headers, none followed by a frame of the same stream.
  std::vector<uint8_t> lone(4000, 0x42);
  for (size_t at = 0; at + 4 < lone.size(); at += 500) {
    const uint8_t h[4] = {0xFF, 0xFB, 0x90, 0x64};
    std::memcpy(&lone[at], h, 4);
  }
  EXPECT_EQ(Mp3_ScanFrames(lone.data(), static_cast<int64_t>(lone.size()), &l), -1);
  // Free-format frames give no length to walk by.
  std::vector<uint8_t> free(4000, 0);
  for (size_t at = 0; at + 4 < free.size(); at += 400) {
    const uint8_t h[4] = {0xFF, 0xFB, 0x00, 0x64};
    std::memcpy(&free[at], h, 4);
  }
  EXPECT_EQ(Mp3_ScanFrames(free.data(), static_cast<int64_t>(free.size()), &l), -1);
  // A frame that ends the audio counts, even with a header cut short after it.
  std::vector<uint8_t> cut = Frames(2);
  cut.resize(417 + 2);
  ASSERT_EQ(Mp3_ScanFrames(cut.data(), static_cast<int64_t>(cut.size()), &l), 0);
  EXPECT_EQ(l.frames, 1);
  // A first frame cut short is no frame.
  cut.resize(300);
  EXPECT_EQ(Mp3_ScanFrames(cut.data(), static_cast<int64_t>(cut.size()), &l), -1);
}

TEST(Mp3DecodeTest, WholeFileDecodesToTheFramesSamples) {
  // Frames of silent Layer III (all side information zero) behind an ID3v2
  // tag: the decoder's output format and length come from the frames.
  struct Case {
    uint8_t b[4];
    int frames, channels, rate, length, samples;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 40, 2, 44100, 417, 1152},
      {{0xFF, 0xFB, 0x90, 0xC4}, 25, 1, 44100, 417, 1152},
      {{0xFF, 0xF3, 0x90, 0x64}, 30, 2, 22050, 261, 576},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    file.resize(30, 0);
    for (int i = 0; i < c.frames; ++i) {
      const size_t at = file.size();
      file.resize(at + static_cast<size_t>(c.length), 0);
      std::memcpy(&file[at], c.b, 4);
    }
    // Decoded as it is read (the first choice), and whole at set-up.
    for (const int flags : {0, static_cast<int>(kSoundConvertSkipCodecMp3)}) {
      SCOPED_TRACE(flags);
      sound_test::MemSource src(file);
      SoundConv conv{};
      ASSERT_EQ(SoundConvert_Setup(&conv, src.funcs(), src.data(), flags, 2, 0), 0);
      EXPECT_EQ(conv.kind, flags ? kSoundConvertMp3 : kSoundConvertCodec);
      WaveFormat f{};
      void* pcm = nullptr;
      int size = 0;
      ASSERT_EQ(SoundConvert_ConvertAll(&conv, &f, &pcm, &size), 0);
      EXPECT_EQ(f.formatTag, kWaveFormatPcm);
      EXPECT_EQ(f.blockAlign, 2 * c.channels);
      EXPECT_EQ(f.avgBytesPerSec, static_cast<uint32_t>(2 * c.channels * c.rate));
      const int samples = size / f.blockAlign;
      EXPECT_NEAR(samples, c.frames * c.samples, c.samples);
      EXPECT_EQ(size, SoundConvert_GetDestSize(&conv));
      Memory_Free(pcm);
      SoundConvert_Release(&conv);
    }
  }
}

}  // namespace
