// Headers that claim more dots than their files hold: every reader refuses
// them before it allocates for the claim, and says why; pictures that are
// really that dense still load, and no side or dot count beyond the limits
// is taken.
#include <gtest/gtest.h>

#include <string>

#include "lib/base/memory.h"
#include "lib/image/image_save.h"
#include "tests/lib_image/read_fixture.h"
#include "tests/support/oversized_pictures.h"

namespace DaDor {
namespace {
using namespace imagetest;

struct ClaimCase {
  const char* format;
  zorbe_test::PictureBytes (*make)();
  const char* claim;  // as the refusal names it
};

const ClaimCase kClaimCases[] = {
    {"BMP", zorbe_test::OversizedBmp, "8000 x 6500"},
    {"BMP run-length", zorbe_test::OversizedRleBmp, "8000 x 6500"},
    {"PNG", zorbe_test::OversizedPng, "7300 x 7300"},
    {"JPEG", zorbe_test::OversizedJpeg, "8000 x 6500"},
    {"TGA", [] { return zorbe_test::OversizedTga(false); }, "8000 x 6500"},
    {"TGA run-length", [] { return zorbe_test::OversizedTga(true); }, "8000 x 6500"},
    {"DDS", zorbe_test::OversizedDds, "8000 x 6500"},
    {"TIFF", zorbe_test::OversizedTiff, "8000 x 6500"},
    {"BGRA", zorbe_test::OversizedBgra, "8000 x 6500"},
};

// One row a format: refused through the whole front end, with the claim
// and the file's length as the reason, and the tracked allocator never held
// more than a little for it (the claims are 52 to 208 MB of dots).
TEST(OversizedClaim, EveryReaderRefusesAClaimItsFileCannotHoldBeforeAllocating) {
  for (const ClaimCase& c : kClaimCases) {
    SCOPED_TRACE(c.format);
    const Bytes bytes = c.make();
    ASSERT_LT(bytes.size(), 1200u);
    const long long held = Memory_ResetAllocPeak();
    Image im;
    EXPECT_EQ(LoadMemory(bytes, &im.img), -1);
    EXPECT_EQ(im.img.data, nullptr);
    EXPECT_LT(Memory_GetAllocPeak() - held, 1 << 20) << "allocated for the claim";
    const std::string why = ImageLoad_LastRefusal();
    EXPECT_NE(why.find(std::string("claims ") + c.claim + " dots"), std::string::npos) << why;
    EXPECT_NE(why.find("bytes can hold"), std::string::npos) << why;
  }
}

// The bounds are the densest codings the formats have: pictures made by
// the writers that compress far (flat colour) are still taken.
TEST(OversizedClaim, DenselyCodedPicturesOfTheSameSizesStillLoad) {
  zorbe_test::TempDir dir("zorbe_dense");
  ASSERT_TRUE(dir.ok());
  Image flat;
  ASSERT_EQ(BaseImage_CreateArgb8(2000, 1500, &flat.img), 0);
  BaseImage_FillColor(&flat.img, 10, 20, 30, 255);
  const std::string png = dir.file("flat.png"), jpg = dir.file("flat.jpg");
  ASSERT_EQ(BaseImage_SavePng(File_Utf8ToUtf16(png).c_str(), &flat.img, 9), 0);
  ASSERT_EQ(BaseImage_SaveJpeg(File_Utf8ToUtf16(jpg).c_str(), &flat.img, 10, 0), 0);
  for (const std::string& path : {png, jpg}) {
    SCOPED_TRACE(path);
    Image im;
    ASSERT_EQ(BaseImage_LoadFile(File_Utf8ToUtf16(path).c_str(), &im.img, 0), 0) << ImageLoad_LastRefusal();
    EXPECT_EQ(im.img.width, 2000);
    EXPECT_EQ(im.img.height, 1500);
    EXPECT_STREQ(ImageLoad_LastRefusal(), "");
  }
}

// No side above 16384 dots and no more dots than the limit, whatever the
// file holds; a refusal says so.
TEST(OversizedClaim, SidesAndDotsHaveALimit) {
  EXPECT_TRUE(ImageLoad_SizeAllowed(16384, 1));
  EXPECT_TRUE(ImageLoad_SizeAllowed(8192, 8192));
  EXPECT_FALSE(ImageLoad_SizeAllowed(8192, 8193));
  ImageLoad_ClearRefusal();
  EXPECT_FALSE(ImageLoad_SizeAllowed(16385, 1));
  EXPECT_NE(std::string(ImageLoad_LastRefusal()).find("16385 x 1 dots, more than a picture may have"),
            std::string::npos)
      << ImageLoad_LastRefusal();
  // A raw file of 16385 x 1 that holds all its dots.
  Writer w;
  w.str("BGRA").u32(0x08080808u).u32(16385).u32(1).zeros(16385 * 4);
  Image im;
  EXPECT_EQ(LoadMemory(w.b, &im.img), -1);
  EXPECT_NE(std::string(ImageLoad_LastRefusal()).find("more than a picture may have"), std::string::npos);
}

// What a refusal says: the first reason of a load; data that no reader
// knows says so; a load that succeeds says nothing.
TEST(OversizedClaim, TheRefusalIsTheLoadsOwn) {
  Image im;
  EXPECT_EQ(LoadMemory(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, &im.img), -1);
  EXPECT_NE(std::string(ImageLoad_LastRefusal()).find("no picture reader takes it"), std::string::npos);
  EXPECT_EQ(LoadMemory(zorbe_test::OversizedPng(), &im.img), -1);
  EXPECT_NE(std::string(ImageLoad_LastRefusal()).find("7300 x 7300"), std::string::npos);
  Writer ok;
  ok.str("BGRA").u32(0x08080808u).u32(2).u32(1).zeros(8);
  Image good;
  EXPECT_EQ(LoadMemory(ok.b, &good.img), 0);
  EXPECT_STREQ(ImageLoad_LastRefusal(), "");
}

// Pictures are told from movies by their names and their signatures.
TEST(OversizedClaim, PictureNamesAndSignatures) {
  for (const char16_t* name :
       {u"a.png", u"dir\\B.JPG", u"c.jpeg", u"d.bmp", u"e.tga", u"f.dds", u"g.tif", u"h.TIFF", u"i.gif", u"j.webp"})
    EXPECT_TRUE(ImageLoad_IsPictureName(name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
  for (const char16_t* name : {u"op.ogv", u"op.mpg", u"op.mp4", u"png", u"dir.png\\movie", u"a.png.ogv", u""})
    EXPECT_FALSE(ImageLoad_IsPictureName(name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
  const zorbe_test::PictureBytes pictures[] = {zorbe_test::OversizedBmp(),  zorbe_test::OversizedPng(),
                                               zorbe_test::OversizedJpeg(), zorbe_test::OversizedDds(),
                                               zorbe_test::OversizedTiff(), zorbe_test::OversizedBgra()};
  for (const auto& p : pictures) EXPECT_TRUE(ImageLoad_HasPictureSignature(p.data(), p.size()));
  const std::string movies[] = {std::string("OggS\0\2", 6), std::string("\0\0\1\xBA", 4),
                                std::string("\0\0\0\x20"
                                            "ftypisom",
                                            12),
                                "RIFF\4\0\0\0AVI "};
  for (const std::string& m : movies)
    EXPECT_FALSE(ImageLoad_HasPictureSignature(reinterpret_cast<const uint8_t*>(m.data()), m.size()));
}

}  // namespace
}  // namespace DaDor
