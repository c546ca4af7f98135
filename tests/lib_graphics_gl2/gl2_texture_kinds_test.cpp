// Texture kinds beyond one plain level: graphs with mip levels whose smaller
// levels follow the first (cube graphs with a face each:
// tests/support/gpu_library_cases.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/graphics/graph_load.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/dxt1_picture.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// An 8 x 8 graph of three levels: level 1 is level 0 halved (each dot the
// mean of four), level 2 halved again; there is no level 3.
TEST_F(Gl2LibraryTest, AGraphsSmallerLevelsFollowItsFirst) {
  Start(320, 240);
  GraphCreateParam p;
  GraphCreateParam_Init(&p, 32, 0, 0);
  p.mipCount = 3;
  const int g = GraphHandle_CreateFromParam(&p, 8, 8, 0, 0, 0, 0);
  ASSERT_GE(g, 0);
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(8, 8, &image), 0);
  // Columns alternate 0x000000 and 0x80C040: a half is 0x406020.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t v = x % 2 ? 0xFF80C040u : 0xFF000000u;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  ASSERT_EQ(GraphHandle_TransferImageFromOrigin(&image, nullptr, 0, 0, g, 0, 0), 0);
  BaseImage_Release(&image);
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    const int side = 8 >> level;
    for (uint32_t dot : MappedColours(g, {0, 0, side, side}, 0, level)) {
      EXPECT_NEAR(static_cast<int>(dot >> 16), 0x40, 1);
      EXPECT_NEAR(static_cast<int>((dot >> 8) & 0xFF), 0x60, 1);
      EXPECT_NEAR(static_cast<int>(dot & 0xFF), 0x20, 1);
    }
  }
  EXPECT_TRUE(MappedColours(g, {0, 0, 1, 1}, 0, 3).empty());
  GraphHandle_Delete(g);
}

class Gl2LoggedTextureTest : public KeptLogTest<Gl2LibraryTest> {};

// A DXT1 image goes into a DXT1 texture block for block, each stored level;
// dots cannot be put into its blocks: they are refused with the message
// and the texture stays as it was.
TEST_F(Gl2LoggedTextureTest, ADxt1GraphKeepsItsBlocksAndRefusesDots) {
  Start(320, 240);
  if (!Gl2Backend_Api()->HasExtension("GL_EXT_texture_compression_s3tc")) GTEST_SKIP() << "no S3TC on this device";
  for (int mips : {1, 4}) {
    SCOPED_TRACE(mips);
    Dxt1Picture picture(mips);
    Gl2Api_ClearRecorded();
    Gl2Api_SetRecording(true);
    const int g = GraphHandle_CreateFromBaseImage(&picture.image, nullptr, 0, 0);
    Gl2Api_SetRecording(false);
    ASSERT_GE(g, 0);
    const Gl2Texture* texture = Gl2Backend_GraphTexture(g);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->internalFormat, static_cast<GLenum>(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    EXPECT_EQ(Gl2Api_RecordedCount("glCompressedTexSubImage2D"), mips) << "every stored level went up unchanged";
    EXPECT_EQ(Gl2Api_RecordedCount("glTexSubImage2D"), 0);
    std::vector<uint32_t> want(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) want[static_cast<size_t>(y * 8 + x)] = Dxt1Picture::kRgb[(y / 4) * 2 + x / 4];
    EXPECT_EQ(MappedColours(g, {0, 0, 8, 8}, 0, 0), want);
    // Plain dots into the blocks.
    BASEIMAGE plain{};
    ASSERT_EQ(BaseImage_CreateArgb8(8, 8, &plain), 0);
    EXPECT_EQ(GraphHandle_TransferImageFromOrigin(&plain, nullptr, 0, 0, g, 0, 0), 0);
    BaseImage_Release(&plain);
    EXPECT_TRUE(Logged(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"));
    EXPECT_EQ(MappedColours(g, {0, 0, 8, 8}, 0, 0), want);
    GraphHandle_Delete(g);
  }
}

}  // namespace
}  // namespace zorbe_test
