// Seeks and loops of the Theora decoder start reading at the page of the
// nearest keyframe before their target; the plain way (from the first page)
// is the reference: every frame must come out byte for byte the same, with
// fewer packets read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/base/file.h"
#include "lib/movie/theora_decoder.h"
#include "tests/lib_movie/ogv_fixture.h"

using namespace DaDor;

namespace {

struct Decoder {
  MemStream* ms = nullptr;
  TheoraDecoder* d = nullptr;
  Decoder(const std::string& bytes, bool fromFirstPage) {
    ms = MemStream_Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    d = TheoraMovie_Open(File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(ms), 20, 0, 1, 0);
    if (d) TheoraMovie_SetRestartFromFirstPage(d, fromFirstPage ? 1 : 0);
  }
  ~Decoder() {
    if (d) TheoraMovie_StopThread(d);
    MemStream_Close(ms);
  }
  std::vector<uint8_t> Picture() {
    EXPECT_EQ(TheoraMovie_DecodeFrame(d, 1, 0, 0, 0), 1);
    const BASEIMAGE* img = TheoraMovie_GetFrameImage(d);
    return std::vector<uint8_t>(img->data, img->data + static_cast<size_t>(img->pitch) * img->height);
  }
};

TEST(TheoraSeek, KeyframeRestartsGiveThePlainWaysFrames) {
  // A moving pattern (every frame differs from the last) with keyframes at
  // least every 8 frames, in pages shared with a sound track: small pages
  // ending with their packets, and full pages that carry on a packet of the
  // page before.
  struct Case {
    const char* name;
    int width, height;
    bool fullPages;
  };
  for (const Case& c : {Case{"small pages", 96, 64, false}, Case{"full pages", 256, 128, true}}) {
    zorbe_test::OgvClip clip;
    clip.width = c.width;
    clip.height = c.height;
    clip.frames = 90;
    clip.patterned = true;
    clip.keyframeEvery = 8;
    clip.fullPages = c.fullPages;
    const std::string bytes = zorbe_test::MakeOgv(clip);
    ASSERT_FALSE(bytes.empty());
    Decoder quick(bytes, false), plain(bytes, true);
    ASSERT_TRUE(quick.d && plain.d);
    const int64_t quick0 = TheoraMovie_GetPacketsRead(quick.d), plain0 = TheoraMovie_GetPacketsRead(plain.d);
    // Forward and backward, onto keyframes and just after and before them,
    // the first and the last frame.
    const int targets[] = {57, 3, 89, 31, 32, 33, 64, 65, 0, 88, 45, 8, 7, 70, 16, 15};
    for (int t : targets) {
      ASSERT_EQ(TheoraMovie_SeekFrame(quick.d, t), 0);
      ASSERT_EQ(TheoraMovie_SeekFrame(plain.d, t), 0);
      ASSERT_EQ(TheoraMovie_GetCurrentFrame(quick.d), t);
      ASSERT_EQ(quick.Picture(), plain.Picture()) << c.name << ", frame " << t;
    }
    const int64_t quickRead = TheoraMovie_GetPacketsRead(quick.d) - quick0;
    const int64_t plainRead = TheoraMovie_GetPacketsRead(plain.d) - plain0;
    EXPECT_LT(quickRead * (c.fullPages ? 1 : 2), plainRead) << c.name << ": " << quickRead << " against " << plainRead;
  }
}

TEST(TheoraSeek, ALoopGoesOnAcrossTheEndWithThePlainWaysFrames) {
  zorbe_test::OgvClip clip;
  clip.width = 64;
  clip.height = 32;
  clip.frames = 40;
  clip.patterned = true;
  clip.keyframeEvery = 6;
  clip.soundSeconds = 0;
  const std::string bytes = zorbe_test::MakeOgv(clip);
  Decoder quick(bytes, false), plain(bytes, true);
  ASSERT_TRUE(quick.d && plain.d);
  ASSERT_EQ(TheoraMovie_SeekFrame(quick.d, 30), 0);
  ASSERT_EQ(TheoraMovie_SeekFrame(plain.d, 30), 0);
  // 30 .. 39, then 0 .. 19 again, a few frames a step.
  for (int step = 0; step < 10; ++step) {
    TheoraMovie_Advance(quick.d, 3);
    TheoraMovie_Advance(plain.d, 3);
    ASSERT_EQ(TheoraMovie_GetCurrentFrame(quick.d), (33 + 3 * step) % 40);
    ASSERT_EQ(quick.Picture(), plain.Picture()) << "step " << step;
  }
}

}  // namespace
