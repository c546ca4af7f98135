// The GL 3.3 back end's textures: each texture kind kept in a GL format of
// its own, compressed images uploaded as their blocks, channel targets that
// keep their channels (cube graphs with a face each:
// tests/support/gpu_library_cases.h).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/graphics/backends/gl3/gl3_formats.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/image/base_image.h"
#include "lib/image/dxt.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/dxt1_picture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// Checks the choice of GL formats twice over: the first two tests only call the Gl3Format
// functions and start no device, the other two start one, make real graphs, draw with them and
// read the dots back. The format that Gl3Format_For picks decides the rest: whether an image goes
// up as its blocks or is converted first, and which channels a target can give back. The recorded
// GL calls, the filter mode and the draw target outlive a single step, so the loops clear or
// restore them before the next pass.
TEST(Gl3Formats, EachKindHasAGlFormatOfItsOwn) {
  struct Row {
    GraphFormat kind;
    Gl3FormatSupport support;
    GLenum internal;
    // A block format has no size per dot, so its row holds 0 bytes and the DXT number (3 for
    // DXT3); a format of plain dots has a size and kind 0.
    int bytesPerDot, compressedKind;
  };
  // A kind listed under both shows its fallback: without the optional formats Compressed1 becomes
  // GL_RGBA8 at 4 bytes a dot.
  const Gl3FormatSupport all{true, true}, none{false, false};
  const Row rows[] = {
      {GraphFormat::Argb8, all, GL_RGBA8, 4, 0},
      {GraphFormat::Rgb565, all, GL_RGBA8, 4, 0},  // an image kind: uploads in ARGB words
      {GraphFormat::Palette8, all, GL_RGBA8, 4, 0},
      {GraphFormat::Compressed1, all, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 1},
      {GraphFormat::Compressed1, none, GL_RGBA8, 4, 0},
      {static_cast<GraphFormat>(13), all, GL_RGBA8, 4, 0},  // DXT2 is always decompressed
      {static_cast<GraphFormat>(14), all, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 3},
      {static_cast<GraphFormat>(16), all, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 5},
      {GraphFormat::Rgba16, all, GL_RGBA16, 8, 0},
      {GraphFormat::Rgba16Float, all, GL_RGBA16F, 8, 0},
      {GraphFormat::Rgba32Float, all, GL_RGBA32F, 16, 0},
      {GraphFormat::R8, all, GL_R8, 1, 0},
      {GraphFormat::R16Float, all, GL_R16F, 2, 0},
      {GraphFormat::Rg32Float, all, GL_RG32F, 8, 0},
      {GraphFormat::TargetRg16, all, GL_RG16, 4, 0},
      {GraphFormat::TargetRgb565, all, GL_RGB565, 2, 0},
      {GraphFormat::TargetRgb565, none, GL_RGB8, 4, 0},
      {GraphFormat::TargetXrgb8, all, GL_RGB8, 4, 0},
      {GraphFormat::TargetArgb8, all, GL_RGBA8, 4, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << GraphFormatNumber(r.kind) << (r.support.s3tc ? " with" : " without")
                                    << " the optional formats");
    const Gl3TextureFormat f = Gl3Format_For(r.kind, r.support);
    EXPECT_EQ(f.internalFormat, r.internal);
    EXPECT_EQ(f.bytesPerDot, r.bytesPerDot);
    EXPECT_EQ(f.compressedKind, r.compressedKind);
    ColorFormat layout;
    if (f.compressedKind) {
      EXPECT_EQ(Gl3Format_Describe(f, &layout), -1);
    } else {
      // The layout is read below, so a failed call has to end the test here.
      ASSERT_EQ(Gl3Format_Describe(f, &layout), 0);
      EXPECT_EQ(layout.bytesPerDot, r.bytesPerDot) << "the converted dots are what GL reads";
    }
  }
}

TEST(Gl3Formats, ACompressedImageStaysSoOnlyInATextureOfItsKind) {
  // S3TC has to be on: without it Compressed1 would get GL_RGBA8, and the rows that expect no
  // conversion into DXT1 would not hold.
  const Gl3FormatSupport s3tc{true, false};
  const Gl3TextureFormat dxt1 = Gl3Format_For(GraphFormat::Compressed1, s3tc);
  const Gl3TextureFormat dxt5 = Gl3Format_For(static_cast<GraphFormat>(16), s3tc);
  const Gl3TextureFormat rgba = Gl3Format_For(GraphFormat::Argb8, s3tc);
  struct Row {
    const char* what;
    Gl3TextureFormat format;
    // The image's DXT number, 0 for plain dots or -1 for no image. Conversion is expected just
    // where a compressed image's number differs from the format's, so DXT2 into DXT1 gives 1.
    int kind, convert;
  };
  const Row rows[] = {
      {"DXT1 into DXT1", dxt1, 1, 0}, {"DXT2 into DXT1", dxt1, 2, 1}, {"DXT3 into DXT1", dxt1, 3, 1},
      {"DXT5 into DXT5", dxt5, 5, 0}, {"DXT4 into DXT5", dxt5, 4, 1}, {"DXT1 into RGBA", rgba, 1, 1},
      {"dots into RGBA", rgba, 0, 0}, {"no image", rgba, -1, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(Gl3Format_NeedsConvert(r.format, r.kind), r.convert) << r.what;
  // Whole 4 x 4 blocks: a partial block counts whole.
  EXPECT_EQ(Gl3Format_CompressedBytes(dxt1, 8, 8), 4 * 8);
  // 5 dots need two blocks each way, so 2 x 2 blocks of 8 bytes make 32, as many as for 8 x 8.
  EXPECT_EQ(Gl3Format_CompressedBytes(dxt1, 5, 5), 4 * 8);
  EXPECT_EQ(Gl3Format_CompressedBytes(dxt1, 1, 1), 8);
  EXPECT_EQ(Gl3Format_CompressedBytes(dxt5, 8, 4), 2 * 16);
  // A format of plain dots has no blocks, hence 0 and not 8 * 8 * 4.
  EXPECT_EQ(Gl3Format_CompressedBytes(rgba, 8, 8), 0);
}

TEST_F(Gl3LibraryTest, ADxt1GraphKeepsItsBlocksAndDrawsThem) {
  Start(320, 240);
  for (int mips : {1, 4}) {  // 4: the whole chain of 8 x 8, its smaller levels grey
    SCOPED_TRACE(mips);
    Dxt1Picture picture(mips);
    // Without this the second pass would also count the upload of the first, 5 in place of 4.
    Gl3Api_ClearRecorded();
    Gl3Api_SetRecording(true);
    const int g = GraphHandle_CreateFromBaseImage(&picture.image, nullptr, 0, 0);
    // Recording stops here, so the counts hold the creation's uploads and nothing of the draws and
    // reads below.
    Gl3Api_SetRecording(false);
    ASSERT_GE(g, 0);
    EXPECT_EQ(Gl3Api_RecordedCount("CompressedTexSubImage"), mips) << "every stored level went up unchanged";
    EXPECT_EQ(Gl3Api_RecordedCount("TexSubImage"), 0);
    // The graph's own dots, and the graph drawn (sampled) on the screen.
    std::vector<uint32_t> want(64);
    // Each 4 x 4 block has one colour: the dot at x 5, y 6 takes entry 1 * 2 + 1 = 3.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) want[static_cast<size_t>(y * 8 + x)] = Dxt1Picture::kRgb[(y / 4) * 2 + x / 4];
    EXPECT_EQ(Dots(g, {0, 0, 8, 8}), want);
    Screen_Clear();
    ASSERT_EQ(Draw2D_Graph(20, 30, g, 0), 0);
    EXPECT_EQ(Dots(-1, {20, 30, 28, 38}), want);
    // Shrunk to a quarter with mip filtering: the stored 2 x 2 level (grey)
    // where there is one, else level 0's colours.
    Screen_Clear();
    DrawState_SetFilterMode(1);
    // 8 dots shrink to 2, a factor of 4, which picks level 2 of the chain (8, 4, 2).
    ASSERT_EQ(Draw2D_GraphStretched(40, 30, 42, 32, g, 0), 0);
    // The mode stays set between draws, so it goes back before the next pass draws its graph
    // unscaled.
    DrawState_SetFilterMode(0);
    for (uint32_t dot : Dots(-1, {40, 30, 42, 32})) {
      const int r = static_cast<int>(dot >> 16), gr = static_cast<int>((dot >> 8) & 0xFF);
      const int b = static_cast<int>(dot & 0xFF);
      if (mips > 1) {
        EXPECT_NEAR(r, 0x84, 4) << std::hex << dot;
        EXPECT_NEAR(gr, 0x82, 4) << std::hex << dot;
        EXPECT_NEAR(b, 0x84, 4) << std::hex << dot;
      } else {
        // GL samples a texture as black when its filter needs levels that it lacks, so any other
        // colour shows that the single level is enough.
        EXPECT_NE(dot, 0u) << "never an unwritten level";
      }
    }
    GraphHandle_Delete(g);
  }
}

TEST_F(Gl3LibraryTest, ChannelTargetsKeepTheirChannels) {
  Start(320, 240);
  struct Row {
    const char* what;
    int channels, bits, isFloat;
    // Red 0x80, green 0xC0 and blue 0x40 all differ and none is 0, so a lost or swapped channel
    // shows; one that the target lacks reads back as 0.
    uint32_t drawn, read;  // a box's colour, and what the target gives back
  };
  const Row rows[] = {
      {"one 8-bit channel keeps red", 1, 8, 0, 0x80C040, 0x800000},
      {"two 16-bit channels keep red and green", 2, 16, 0, 0x80C040, 0x80C000},
      {"four float channels keep all", 4, 16, 1, 0x80C040, 0x80C040},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GraphCreateParam p;
    // The defaults come first, as the fields set below replace some of them.
    GraphCreateParam_InitRenderTarget(&p, 32, 0);
    p.channelCount = p.drawTargetChannelCount = r.channels;
    p.channelBits = r.bits;
    p.floatFlag = p.drawTargetFloat = r.isFloat;
    const int g = GraphHandle_CreateFromParam(&p, 16, 16, 0, 0, 0, 0);
    ASSERT_GE(g, 0);
    ASSERT_EQ(DrawState_SetTarget(g), 0);
    // The right and bottom edges are exclusive, so the box covers all 16 x 16 dots and the 256
    // read back must be equal.
    Draw2D_BoxFilled(0, 0, 16, 16, r.drawn);
    EXPECT_EQ(Dots(g, {0, 0, 16, 16}), std::vector<uint32_t>(256, r.read));
    // The target is let go before its graph is deleted, so that no draw target names a deleted
    // handle.
    DrawState_SetTarget(-1);
    GraphHandle_Delete(g);
  }
}

}  // namespace
}  // namespace zorbe_test
