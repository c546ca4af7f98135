/*
 * Checks the decoder for DXT block data against blocks assembled by hand. The small writers append
 * endpoints, indices and alphas to a byte vector, a Dxt wraps a copy of those bytes as a
 * compressed image, BaseImage_DecompressDxt replaces its dots with 32-bit ARGB, and At reads the
 * result. Decoding has to come before At, because the pitch it relies on is not set until then.
 * The expected values follow from the interpolation rules of the block formats, with divisions
 * truncated.
 */
#include "lib/image/dxt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/base/memory.h"

namespace DaDor {
namespace {

// Low byte first, whatever the byte order of the machine running the test.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Builds the 8-byte colour part: two 5:6:5 endpoints, then sixteen 2-bit indices with texel 0 in
// the lowest bits. The order of the endpoints matters, as c0 > c1 selects four opaque colours in
// DXT1 and anything else selects three plus transparent.
void ColourBlock(std::vector<uint8_t>& v, uint32_t c0, uint32_t c1, uint32_t indices) {
  Put16(v, c0);
  Put16(v, c1);
  Put32(v, indices);
}

// 4-bit alphas of the sixteen texels.
void ExplicitAlpha(std::vector<uint8_t>& v, const uint8_t a[16]) {
  // The earlier texel goes into the low nibble. Values must stay within 0 to 15, or they would
  // spill into their neighbour.
  for (int i = 0; i < 16; i += 2) v.push_back(static_cast<uint8_t>(a[i] | (a[i + 1] << 4)));
}

// Two endpoints plus sixteen 3-bit indices, 48 bits written lowest byte first, make 8 bytes. As
// with colours, a0 > a1 picks a different set of steps from a0 <= a1.
void InterpolatedAlpha(std::vector<uint8_t>& v, uint8_t a0, uint8_t a1, const uint8_t idx[16]) {
  v.push_back(a0);
  v.push_back(a1);
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(idx[i] & 7) << (3 * i);
  for (int i = 0; i < 6; ++i) v.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A compressed base image over a copy of the bytes (owned by the tracked
// allocator, as a reader would leave it).
struct Dxt {
  BASEIMAGE img{};
  // The depth is the storage cost of a texel: a DXT1 block holds 16 texels in 8 bytes, so 4 bits,
  // and the other kinds take 16 bytes, so 8 bits. The bytes come from the tracked allocator
  // because the decoder or BaseImage_Release will free them there.
  Dxt(int code, int w, int h, const std::vector<uint8_t>& bytes, int faces = 0, int mips = 0) {
    ColorFormat_SetArgb8(&img.format);
    img.format.formatCode = static_cast<uint8_t>(code);
    img.format.colorBitDepth = code == 1 ? 4 : 8;
    img.width = w;
    img.height = h;
    img.cubeFaceCount = faces;
    img.mipCount = mips;
    img.data = static_cast<uint8_t*>(Memory_Alloc(bytes.size(), __FILE__, __LINE__));
    std::memcpy(img.data, bytes.data(), bytes.size());
  }
  ~Dxt() { BaseImage_Release(&img); }
  // Faces lie one below another, so a face starts face * height rows down. The offset is computed
  // in long long to keep it from overflowing int.
  uint32_t At(int x, int y, int face = 0) const {
    uint32_t v;
    std::memcpy(&v, img.data + (static_cast<long long>(face) * img.height + y) * img.pitch + x * 4, 4);
    return v;
  }
};

TEST(DxtDecode, Dxt1ColourModes) {
  std::vector<uint8_t> b;
  // White is above black, so the four-colour mode applies and index 2 is (2 * 255 + 0) / 3 = 170,
  // or 0xAA.
  ColourBlock(b, 0xFFFF, 0x0000, 0xAAAAAAAA);  // all index 2
  Dxt d(1, 4, 4, b);
  ASSERT_EQ(BaseImage_DecompressDxt(&d.img, 1), 0);
  EXPECT_EQ(d.At(0, 0), 0xFFAAAAAAu);
  EXPECT_EQ(d.At(3, 3), 0xFFAAAAAAu);
  EXPECT_EQ(d.img.format.formatCode, 0);
  EXPECT_EQ(d.img.format.alphaMask, 0xFF000000u);
  EXPECT_EQ(d.img.format.bytesPerDot, 4);
  EXPECT_EQ(d.img.format.colorBitDepth, 32);
  EXPECT_EQ(d.img.pitch, 16);

  std::vector<uint8_t> t;
  ColourBlock(t, 0xF800, 0xF800, 0xFFFFFFFF);  // colour 0 <= colour 1, index 3
  Dxt e(1, 4, 4, t);
  ASSERT_EQ(BaseImage_DecompressDxt(&e.img, 1), 0);
  // The transparent index keeps the red of the endpoints here and clears just the alpha.
  EXPECT_EQ(e.At(1, 2), 0x00FF0000u);

  // Index order: texel (0,0) in the lowest bits, row by row.
  std::vector<uint8_t> o;
  ColourBlock(o, 0xF800, 0x001F, 0x1u << 30);  // texel (3,3) index 1
  Dxt f(1, 4, 4, o);
  ASSERT_EQ(BaseImage_DecompressDxt(&f.img, 1), 0);
  EXPECT_EQ(f.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(f.At(3, 3), 0xFF0000FFu);
}

TEST(DxtDecode, ExplicitAndInterpolatedAlpha) {
  uint8_t a[16];
  // A 4-bit alpha is widened by 17, which maps 15 exactly to 255.
  for (int i = 0; i < 16; ++i) a[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> b;
  ExplicitAlpha(b, a);
  ColourBlock(b, 0xFFFF, 0xFFFF, 0);
  Dxt d3(3, 4, 4, b);
  ASSERT_EQ(BaseImage_DecompressDxt(&d3.img, 1), 0);
  EXPECT_EQ(d3.At(0, 2) >> 24, 8u * 17);  // texel 8
  EXPECT_EQ(d3.At(3, 3) >> 24, 255u);
  EXPECT_EQ(d3.At(3, 3) & 0xFFFFFF, 0xFFFFFFu);

  uint8_t idx[16];
  for (int i = 0; i < 16; ++i) idx[i] = static_cast<uint8_t>(i % 8);
  std::vector<uint8_t> c;
  InterpolatedAlpha(c, 0, 255, idx);
  ColourBlock(c, 0, 0, 0);
  Dxt d5(5, 4, 4, c);
  ASSERT_EQ(BaseImage_DecompressDxt(&d5.img, 1), 0);
  // With a0 <= a1 there are four steps between the ends, in fifths: 255 / 5 = 51, then 102, 153
  // and 204. Indices 6 and 7 stand for fixed 0 and 255.
  const uint32_t want[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d5.At(i % 4, i / 4) >> 24, want[i % 8]) << i;

  std::vector<uint8_t> e;
  InterpolatedAlpha(e, 255, 0, idx);
  ColourBlock(e, 0, 0, 0);
  Dxt d5b(5, 4, 4, e);
  ASSERT_EQ(BaseImage_DecompressDxt(&d5b.img, 1), 0);
  // With a0 > a1 there are six steps in sevenths: index 2 is 6 * 255 / 7 = 218.57, truncated to
  // 218, and so on down to 36.
  const uint32_t want7[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d5b.At(i % 4, i / 4) >> 24, want7[i]) << i;
}

TEST(DxtDecode, PremultipliedKindsUndoAlphaSafely) {
  // Texels past the fourth are zero-filled. Nibble 8 becomes 8 * 17 = 136, which is the 0x88
  // expected below.
  uint8_t a[16] = {0, 8, 15, 8};
  std::vector<uint8_t> b;
  ExplicitAlpha(b, a);
  // Colour 0: red 16 (131), green 0, blue 0; colour 1 white.
  ColourBlock(b, 16u << 11, 0xFFFF, 0x1u << 2 | 0x1u << 6);  // texels 1 and 3 take colour 1
  Dxt d2(2, 4, 4, b);
  ASSERT_EQ(BaseImage_DecompressDxt(&d2.img, 1), 0);
  EXPECT_EQ(d2.At(0, 0), 0u);           // alpha 0: no colour, no division by zero
  EXPECT_EQ(d2.At(1, 0), 0x88FFFFFFu);  // 255 * 255 / 136 clamps to 255
  EXPECT_EQ(d2.At(2, 0), 0xFF830000u);  // 131 * 255 / 255
  EXPECT_EQ(d2.At(3, 0), 0x88FFFFFFu);
  EXPECT_EQ(d2.At(0, 1), 0u);

  uint8_t idx[16] = {};
  std::vector<uint8_t> c;
  // Both endpoints 0 make the whole block transparent, so the white colour part must not show
  // through.
  InterpolatedAlpha(c, 0, 0, idx);
  ColourBlock(c, 0xFFFF, 0xFFFF, 0);
  Dxt d4(4, 4, 4, c);
  ASSERT_EQ(BaseImage_DecompressDxt(&d4.img, 1), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d4.At(i % 4, i / 4), 0u);

  std::vector<uint8_t> h;
  InterpolatedAlpha(h, 136, 136, idx);
  ColourBlock(h, 16u << 11, 16u << 11, 0);
  Dxt d4b(4, 4, 4, h);
  ASSERT_EQ(BaseImage_DecompressDxt(&d4b.img, 1), 0);
  EXPECT_EQ(d4b.At(2, 2), 0x88F50000u);  // 131 * 255 / 136 = 245
}

TEST(DxtDecode, PartialBlocksAreDecodedAndClipped) {
  // 6 x 6: 2 x 2 blocks, each a different solid colour.
  const uint32_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  std::vector<uint8_t> b;
  for (uint32_t c : colours) ColourBlock(b, c, c, 0);
  Dxt d(1, 6, 6, b);
  ASSERT_EQ(BaseImage_DecompressDxt(&d.img, 1), 0);
  EXPECT_EQ(d.img.pitch, 24);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint32_t want[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
      // Blocks are stored row by row, two across: dot (5, 1) gives 0 * 2 + 1 and expects the
      // second colour.
      EXPECT_EQ(d.At(x, y), want[(y / 4) * 2 + x / 4]) << x << "," << y;
    }
  }
  // 2 x 3: one block, clipped on both sides.
  std::vector<uint8_t> s;
  ColourBlock(s, 0x07E0, 0x07E0, 0);
  Dxt t(1, 2, 3, s);
  ASSERT_EQ(BaseImage_DecompressDxt(&t.img, 1), 0);
  EXPECT_EQ(t.At(1, 2), 0xFF00FF00u);
}

TEST(DxtDecode, CubeMapsWithMipChains) {
  // 8 x 8 faces with two levels: 4 + 1 blocks per face (40 bytes).
  std::vector<uint8_t> b;
  for (int f = 0; f < 6; ++f) {
    // The face number goes into the 5-bit red channel, so face 5 reads 6 * 255 / 31 = 49. A
    // decoder that did not skip the smaller level would take block 19 for the last corner of face
    // 4, and that block belongs to face 3.
    const uint32_t c = static_cast<uint32_t>(f + 1) << 11;
    for (int k = 0; k < 5; ++k) ColourBlock(b, c, c, 0);
  }
  EXPECT_EQ(Dxt_GetFaceSize(1, 8, 8, 2), 40);
  Dxt d(1, 8, 8, b, 6, 2);
  ASSERT_EQ(BaseImage_DecompressDxt(&d.img, 1), 0);
  // Decoding keeps the largest level of each face and drops the chain, while the face count stays.
  EXPECT_EQ(d.img.mipCount, 0);
  EXPECT_EQ(d.img.cubeFaceCount, 6);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(d.At(7, 7, f), 0xFF000000u | (((f + 1) * 255 / 31) << 16)) << f;
}

TEST(DxtDecode, ReleaseFlagAndPlainImages) {
  std::vector<uint8_t> b;
  ColourBlock(b, 0, 0, 0);
  Dxt d(1, 4, 4, b);
  uint8_t* old = d.img.data;
  ASSERT_EQ(BaseImage_DecompressDxt(&d.img, 0), 0);
  EXPECT_NE(d.img.data, old);
  // The destructor of d releases the new dots alone, so the old block has to be freed by hand.
  Memory_Free(old);  // still ours with flag 0

  BASEIMAGE plain{};
  ColorFormat_SetArgb8(&plain.format);
  // These dots live on the stack. An image that is not compressed must be returned untouched even
  // with the release flag set, since freeing this pointer would be invalid.
  uint8_t dots[4] = {1, 2, 3, 4};
  plain.data = dots;
  plain.width = plain.height = 1;
  plain.pitch = 4;
  EXPECT_EQ(BaseImage_DecompressDxt(&plain, 1), 0);
  EXPECT_EQ(plain.data, dots);

  EXPECT_EQ(Dxt_GetFaceSize(0, 4, 4, 0), -1);
  // A single dot still takes a whole block, 16 bytes for DXT3.
  EXPECT_EQ(Dxt_GetFaceSize(3, 1, 1, 0), 16);
}

TEST(DxtDecode, DotAccessDecompressesFirst) {
  std::vector<uint8_t> b;
  ColourBlock(b, 0xF800, 0xF800, 0);
  Dxt d(1, 4, 4, b);
  int r, g, bl, a;
  ASSERT_EQ(BaseImage_GetDotRgba(&d.img, 3, 3, &r, &g, &bl, &a), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(a, 255);
  // Reading a dot converts the image in place, so later reads find plain ARGB.
  EXPECT_EQ(d.img.format.formatCode, 0);
  EXPECT_EQ(d.img.format.alphaMask, 0xFF000000u);

  std::vector<uint8_t> c;
  ColourBlock(c, 0x001F, 0x001F, 0);
  Dxt e(1, 4, 4, c);
  BASEIMAGE dst{};
  ASSERT_EQ(BaseImage_CreateXrgb8(4, 4, &dst), 0);
  EXPECT_EQ(BaseImage_CopyAt(0, 0, &e.img, &dst), 0);
  EXPECT_EQ(BaseImage_ReadArgb(&dst, 2, 2) & 0xFFFFFF, 0x0000FFu);
  // dst is a bare BASEIMAGE without an owner, unlike e, so it is released here.
  BaseImage_Release(&dst);
}

}  // namespace
}  // namespace DaDor
