// The image writers: file layouts, round trips through our own readers, and
// writes that fail part-way (a file-size limit stands in for a full disk).
#include "lib/image/image_save.h"

#include "lib/image/dxt.h"
#include "lib/image/read_common.h"
#include "lib/image/read_dds.h"
#include "tests/lib_image/read_fixture.h"
#include "tests/support/file_size_limit.h"

namespace DaDor {
namespace {
using namespace imagetest;
using imageread::U16;
using imageread::U32;

// Shared helpers for writing into a scratch folder, reading the result back through the loader and
// counting what is left in the folder.
class ImageSave : public ScratchDir {
 protected:
  // An ARGB8 picture with a different colour at every dot.
  void Pattern(Image* im, int w, int h) {
    // ASSERT returns from this helper alone, which is why it has to be void. Alpha is 255 - x, so
    // it varies along a row and a writer that loses it shows up from the second dot on.
    ASSERT_EQ(BaseImage_CreateArgb8(w, h, &im->img), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        BaseImage_SetDotRgba(&im->img, x, y, x * 40 % 256, y * 50 % 256, (x + y) * 9, 255 - x);
  }
  int LoadBack(const std::string& name, Image* out) { return LoadMemory(Get(name), &out->img); }
  // Counts entries of any name, so a leftover temporary file is noticed without knowing what it
  // would be called.
  size_t FolderEntries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }
};

TEST_F(ImageSave, Bmp24WidthOneHasPitchFour) {
  Image im;
  Pattern(&im, 1, 3);
  ASSERT_EQ(BaseImage_SaveBmp(W("one.bmp").c_str(), &im.img), 0);
  const Bytes f = Get("one.bmp");
  // One dot takes 3 bytes and is padded to 4; three such rows follow the 14 + 40 byte headers. The
  // fields checked next are the file size at 2, the offset of the dots at 10 and the bit count at
  // 28.
  ASSERT_EQ(f.size(), 54u + 4 * 3);
  EXPECT_EQ(U32(&f[2]), 54u + 4 * 3);
  EXPECT_EQ(U32(&f[10]), 54u);
  EXPECT_EQ(U16(&f[28]), 24);
  Image back;
  ASSERT_EQ(LoadBack("one.bmp", &back), 0);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(back.Rgb(0, y), im.Rgb(0, y));
}

TEST_F(ImageSave, Bmp8PaletteRoundTrip) {
  Image im;
  ColorFormat f;
  ColorFormat_SetPalette8(&f);
  for (int i = 0; i < 256; ++i) f.palette[i] = ColorPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  ASSERT_EQ(BaseImage_CreateWithFormat(5, 2, &f, &im.img), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) im.img.data[y * im.img.pitch + x] = static_cast<uint8_t>(x * 50 + y);
  ASSERT_EQ(BaseImage_SaveBmp(W("p.bmp").c_str(), &im.img), 0);
  const Bytes file = Get("p.bmp");
  // The palette adds 256 * 4 = 1024 bytes to the 54 of the headers, and rows of 5 dots are padded
  // to 8.
  EXPECT_EQ(file.size(), 1078u + 8 * 2);
  EXPECT_EQ(U32(&file[10]), 1078u);
  EXPECT_EQ(U16(&file[28]), 8);
  Image back;
  ASSERT_EQ(LoadBack("p.bmp", &back), 0);
  EXPECT_EQ(back.img.format.bytesPerDot, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(*back.Dot(x, y), x * 50 + y);
      EXPECT_EQ(back.Rgb(x, y), im.Rgb(x, y));
    }
}

TEST_F(ImageSave, Bmp16BitChannelsKeepTheirTopBits) {
  Image im;
  ColorFormat f;
  ColorFormat_Setup(&f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
  ASSERT_EQ(BaseImage_CreateWithFormat(1, 1, &f, &im.img), 0);
  // The dot becomes 0x7FFF, all three channels at 31. The writer shifts rather than scales, so 31
  // is stored as 31 * 8 = 248 and not as 255.
  im.img.data[0] = 0xFF;
  im.img.data[1] = 0x7F;
  ASSERT_EQ(BaseImage_SaveBmp(W("x.bmp").c_str(), &im.img), 0);
  const Bytes file = Get("x.bmp");
  EXPECT_EQ((Bytes{file[54], file[55], file[56]}), (Bytes{248, 248, 248}));
}

TEST_F(ImageSave, CompressedImagesAreDecompressedFirst) {
  // A 4 x 4 DXT5 block: all dots colour 0 (pure red), alpha 255.
  Image im;
  ColorFormat_SetArgb8(&im.img.format);
  im.img.format.formatCode = 5;
  im.img.format.colorBitDepth = 8;
  im.img.width = im.img.height = 4;
  // Zeroed memory sets every colour and alpha index to 0, so just the endpoints need filling in.
  im.img.data = static_cast<uint8_t*>(DD_CALLOC(16));
  im.img.data[0] = 255;  // alpha 0
  im.img.data[1] = 255;
  im.img.data[8] = 0x00;  // colour 0 = 0xF800 red
  im.img.data[9] = 0xF8;
  ASSERT_EQ(BaseImage_SaveBmp(W("dxt.bmp").c_str(), &im.img), 0);
  EXPECT_EQ(im.img.format.formatCode, 5) << "the caller's image is left as it was";
  Image back;
  ASSERT_EQ(LoadBack("dxt.bmp", &back), 0);
  EXPECT_EQ(back.img.format.bytesPerDot, 3);
  EXPECT_EQ(back.Rgb(3, 3), (std::vector<int>{255, 0, 0}));
}

TEST_F(ImageSave, PngRoundTrips) {
  Image argb;
  Pattern(&argb, 7, 5);
  ASSERT_EQ(BaseImage_SavePng(W("a.png").c_str(), &argb.img, 6), 0);
  // The colour type is at byte 25: 8 of signature, 8 of chunk length and name, 4 each for width
  // and height, then 1 for the bit depth.
  EXPECT_EQ(Get("a.png")[25], 6) << "colour type RGB with alpha";
  Image back;
  ASSERT_EQ(LoadBack("a.png", &back), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(back.Rgba(x, y), argb.Rgba(x, y));
  Image xrgb;
  ASSERT_EQ(BaseImage_CreateXrgb8(3, 2, &xrgb.img), 0);
  BaseImage_FillColor(&xrgb.img, 9, 8, 7, 255);
  ASSERT_EQ(BaseImage_SavePng(W("x.png").c_str(), &xrgb.img, 9), 0);
  EXPECT_EQ(Get("x.png")[25], 2) << "colour type RGB";
  Image back2;
  ASSERT_EQ(LoadBack("x.png", &back2), 0);
  EXPECT_EQ(back2.Rgb(2, 1), (std::vector<int>{9, 8, 7}));
}

// A picture drawn in code: every dot lands at its own place with its alpha
// (a writer that swapped x and y or dropped alpha reads back otherwise).
TEST_F(ImageSave, PictureDrawnDotByDotReadsBackDotForDot) {
  // The channels depend on x and y in different ways, so swapped axes show. Dot (2, 1) has alpha 0
  // but a real colour, which must survive as well.
  auto dot = [](int x, int y) { return DotRgba{x * 40, y * 90, 200 - x * 30, x == 2 && y == 1 ? 0 : 255 - y * 50}; };
  ASSERT_EQ(BaseImage_SavePngOfDots(W("dots.png").c_str(), 5, 3, dot), 0);
  Image back;
  ASSERT_EQ(LoadBack("dots.png", &back), 0);
  ASSERT_EQ(back.img.width, 5);
  ASSERT_EQ(back.img.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const DotRgba c = dot(x, y);
      EXPECT_EQ(back.Rgba(x, y), (std::vector<int>{c.r, c.g, c.b, c.a})) << x << "," << y;
    }
  // A picture without width and a folder that does not exist are both reported as -1.
  EXPECT_EQ(BaseImage_SavePngOfDots(W("none.png").c_str(), 0, 3, dot), -1);
  EXPECT_EQ(BaseImage_SavePngOfDots(W("no/such/folder/dots.png").c_str(), 2, 2, dot), -1);
}

TEST_F(ImageSave, JpegIsBaselineAndCloseToTheSource) {
  Image im;
  ASSERT_EQ(BaseImage_CreateXrgb8(32, 16, &im.img), 0);
  BaseImage_FillColor(&im.img, 180, 90, 40, 255);
  BaseImage_FillRect(&im.img, 16, 0, 16, 16, 20, 200, 100, 255);
  for (int quality : {80, 1, 100}) {
    ASSERT_EQ(BaseImage_SaveJpeg(W("t.jpg").c_str(), &im.img, quality, 0), 0);
    const Bytes f = Get("t.jpg");
    bool baseline = false, progressive = false;
    // Looks for the frame markers: FF C0 starts a baseline picture, FF C2 a progressive one.
    // Inside the coded data an FF byte is followed by 00 or a restart marker, so it is not taken
    // for either.
    for (size_t i = 0; i + 1 < f.size(); ++i) {
      baseline |= f[i] == 0xFF && f[i + 1] == 0xC0;
      progressive |= f[i] == 0xFF && f[i + 1] == 0xC2;
    }
    EXPECT_TRUE(baseline) << quality;
    EXPECT_FALSE(progressive) << quality;
    if (quality == 80) {
      Image back;
      ASSERT_EQ(LoadBack("t.jpg", &back), 0);
      // The sampled columns lie well inside the two halves, away from the edge at 16 where the
      // compression blurs the colours. The margin of 6 allows for the remaining loss.
      for (auto [x, want] : {std::pair{4, std::vector<int>{180, 90, 40}}, {27, {20, 200, 100}}}) {
        const auto got = back.Rgb(x, 8);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 6) << x;
      }
    }
  }
  ASSERT_EQ(BaseImage_SaveJpeg(W("u.jpg").c_str(), &im.img, 100, 1), 0);
  ASSERT_EQ(BaseImage_SaveJpeg(W("v.jpg").c_str(), &im.img, 100, 0), 0);
  EXPECT_EQ(Get("u.jpg"), Get("v.jpg")) << "the second option changes nothing";
}

TEST_F(ImageSave, DdsTwoLevelsAreNotPadded) {
  Image l0, l1;
  Pattern(&l0, 2, 2);
  Pattern(&l1, 1, 1);
  // These are plain copies of the structs that share their dots with l0 and l1. The Image objects
  // stay the owners, so the array must not be released.
  BASEIMAGE levels[2] = {l0.img, l1.img};
  ASSERT_EQ(BaseImage_SaveDds(W("m.dds").c_str(), levels, 0, 2), 0);
  const Bytes f = Get("m.dds");
  // The magic and header take 4 + 124 bytes, then level 0 has 2 * 2 * 4 = 16 and level 1 has 4,
  // with nothing between them.
  ASSERT_EQ(f.size(), 128u + 16 + 4);
  // Flags with the mip count bit 0x20000 added to the 0x100F that a single level has. The count
  // itself is at 28, the pixel format flags at 80, the bits a dot at 88 and the alpha mask at 104.
  EXPECT_EQ(U32(&f[8]), 0x2100Fu);
  EXPECT_EQ(U32(&f[28]), 2u);
  EXPECT_EQ(U32(&f[80]), 0x41u);
  EXPECT_EQ(U32(&f[88]), 32u);
  EXPECT_EQ(U32(&f[104]), 0xFF000000u);
  EXPECT_EQ(U32(&f[108]), 0x401008u | 0x2u);
  Image back;
  ASSERT_EQ(LoadBack("m.dds", &back), 0);
  EXPECT_EQ(back.img.mipCount, 2);
  EXPECT_EQ(Bytes(back.img.data, back.img.data + 16), Bytes(l0.img.data, l0.img.data + 16));
  EXPECT_EQ(Bytes(back.img.data + 16, back.img.data + 20), Bytes(l1.img.data, l1.img.data + 4));
}

TEST_F(ImageSave, DdsSingleLevelHeader) {
  Image im;
  Pattern(&im, 3, 2);
  ASSERT_EQ(BaseImage_SaveDds(W("s.dds").c_str(), &im.img, 0, 1), 0);
  const Bytes f = Get("s.dds");
  EXPECT_EQ(U32(&f[8]), 0x100Fu);
  // The pitch of a row, 3 dots of 4 bytes. The zero at 112 says that this is not a cube map.
  EXPECT_EQ(U32(&f[20]), 12u);
  EXPECT_EQ(U32(&f[108]), 0x1002u);
  EXPECT_EQ(U32(&f[112]), 0u);
  EXPECT_EQ(f.size(), 128u + 24);
}

TEST_F(ImageSave, DdsCubeMapWithMipsRoundTrip) {
  // The vector is created at full size and owns the dots; images holds struct copies in the order
  // the writer expects, all levels of one face before the next face.
  std::vector<Image> owned(18);
  std::vector<BASEIMAGE> images;
  Bytes expected;
  for (int face = 0; face < 6; ++face)
    for (int level = 0; level < 3; ++level) {
      Image& im = owned[face * 3 + level];
      // Sides of 4, 2 and 1 make 64 + 16 + 4 = 84 bytes a face.
      const int side = 4 >> level;
      ASSERT_EQ(BaseImage_CreateXrgb8(side, side, &im.img), 0);
      BaseImage_FillColor(&im.img, face * 40, level * 100, 7, 255);
      images.push_back(im.img);
      expected.insert(expected.end(), im.img.data, im.img.data + side * side * 4);
    }
  ASSERT_EQ(BaseImage_SaveDds(W("cube.dds").c_str(), images.data(), 1, 3), 0);
  // The cube map bit 0x200 together with the six face bits 0xFC00.
  EXPECT_EQ(U32(&Get("cube.dds")[112]), 0xFE00u);
  Image back;
  ASSERT_EQ(LoadBack("cube.dds", &back), 0);
  EXPECT_EQ(back.img.cubeFaceCount, 6);
  EXPECT_EQ(back.img.mipCount, 3);
  EXPECT_EQ(back.img.format.alphaWidth, 0);
  EXPECT_EQ(Bytes(back.img.data, back.img.data + expected.size()), expected);
}

TEST_F(ImageSave, DdsKeepsDxtBlocks) {
  Image l0, l1;
  // Compressed images are set up by hand. DXT1 takes 8 bytes for a 4 x 4 block, so the 8 x 8 level
  // needs 32 bytes and the 4 x 4 level 8, which gives the 40 checked below.
  for (Image* im : {&l0, &l1}) {
    ColorFormat_SetArgb8(&im->img.format);
    im->img.format.formatCode = 1;
    im->img.format.colorBitDepth = 4;
  }
  l0.img.width = l0.img.height = 8;
  l0.img.data = static_cast<uint8_t*>(DD_ALLOC(32));
  for (int i = 0; i < 32; ++i) l0.img.data[i] = static_cast<uint8_t>(i * 3);
  l1.img.width = l1.img.height = 4;
  l1.img.data = static_cast<uint8_t*>(DD_ALLOC(8));
  for (int i = 0; i < 8; ++i) l1.img.data[i] = static_cast<uint8_t>(200 + i);
  BASEIMAGE levels[2] = {l0.img, l1.img};
  ASSERT_EQ(BaseImage_SaveDds(W("d.dds").c_str(), levels, 0, 2), 0);
  EXPECT_EQ(Get("d.dds").size(), 128u + 40);
  Image back;
  ASSERT_EQ(LoadBack("d.dds", &back), 0);
  EXPECT_EQ(back.img.format.formatCode, 1);
  EXPECT_EQ(back.img.mipCount, 2);
  // The last byte of each level: 31 * 3 = 93, and at 32 + 7 the value 200 + 7 = 207. The blocks
  // are passed through without being decoded.
  EXPECT_EQ(back.img.data[31], 93);
  EXPECT_EQ(back.img.data[39], 207);
}

TEST_F(ImageSave, DdsUnsupportedChannelFormatWritesNothing) {
  Image im;
  ColorFormat f;
  ColorFormat_Setup(&f, 0, 0, 0, 0, 0, 3, 16, 1);
  ASSERT_EQ(BaseImage_CreateWithFormat(2, 2, &f, &im.img), 0);
  // The three-channel layout has to be refused before a file is created, while the four-channel
  // one below is accepted and stores 113 in the format code field at 84.
  EXPECT_EQ(BaseImage_SaveDds(W("f.dds").c_str(), &im.img, 0, 1), -1);
  EXPECT_FALSE(Exists("f.dds"));
  ColorFormat h;
  ColorFormat_Setup(&h, 0, 0, 0, 0, 0, 4, 16, 1);
  Image ok;
  ASSERT_EQ(BaseImage_CreateWithFormat(2, 2, &h, &ok.img), 0);
  ASSERT_EQ(BaseImage_SaveDds(W("h.dds").c_str(), &ok.img, 0, 1), 0);
  EXPECT_EQ(U32(&Get("h.dds")[84]), 113u);
}

TEST_F(ImageSave, FailedWritesReportFailureAndLeaveNoFile) {
  Image im;
  Pattern(&im, 200, 200);
  // Gives the four writers one signature, so they can share the loop. The lambdas capture nothing,
  // which lets them convert to plain function pointers. PNG level 0 and JPEG quality 100 keep the
  // output large, well past the limit.
  struct Writer {
    const char* name;
    int (*save)(const char16_t*, BASEIMAGE*);
  };
  const Writer writers[] = {
      {"f.bmp", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SaveBmp(p, i); }},
      {"f.png", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SavePng(p, i, 0); }},
      {"f.jpg", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SaveJpeg(p, i, 100, 0); }},
      {"f.dds", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SaveDds(p, i, 0, 1); }},
  };
  for (const Writer& w : writers) {
    const std::u16string path = W(w.name);
    int r = 0;
    {
      // The limit lasts until the end of this block. It must be gone before the second save, which
      // has to succeed on the same path.
      zorbe_test::FileSizeLimit limit(2000);
      ASSERT_TRUE(limit.on());
      r = w.save(path.c_str(), &im.img);
    }
    EXPECT_EQ(r, -1) << w.name;
    EXPECT_FALSE(Exists(w.name)) << w.name;
    // And without the limit the same save works.
    EXPECT_EQ(w.save(path.c_str(), &im.img), 0) << w.name;
  }
}

TEST_F(ImageSave, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  Image im;
  Pattern(&im, 200, 200);
  struct Writer {
    const char* name;
    int (*save)(const char16_t*, BASEIMAGE*);
  };
  const Writer writers[] = {
      {"k.bmp", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SaveBmp(p, i); }},
      {"k.png", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SavePng(p, i, 0); }},
      {"k.jpg", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SaveJpeg(p, i, 100, 0); }},
      {"k.dds", [](const char16_t* p, BASEIMAGE* i) { return BaseImage_SaveDds(p, i, 0, 1); }},
  };
  const Bytes old = {'o', 'l', 'd'};
  for (const Writer& w : writers) {
    // An earlier file under the same name shows whether a writer touches its target before the new
    // data is complete.
    Put(w.name, old);
    const std::u16string path = W(w.name);
    int r = 0;
    {
      zorbe_test::FileSizeLimit limit(2000);
      ASSERT_TRUE(limit.on());
      r = w.save(path.c_str(), &im.img);
    }
    EXPECT_EQ(r, -1) << w.name;
    EXPECT_EQ(Get(w.name), old) << w.name;
    // One entry is the old file itself; a second would be a temporary left behind by the failed
    // save.
    EXPECT_EQ(FolderEntries(), 1u) << w.name << ": a temporary file was left";
    // A save that works replaces it.
    ASSERT_EQ(w.save(path.c_str(), &im.img), 0) << w.name;
    // More than 2000 bytes confirms that the old three bytes were replaced and that the limit
    // above really was in the way.
    EXPECT_GT(Get(w.name).size(), 2000u) << w.name;
    EXPECT_EQ(FolderEntries(), 1u) << w.name;
    // Clears the folder, so the next writer's count starts from its own file.
    std::filesystem::remove(std::filesystem::path(dir_) / w.name);
  }
}

TEST_F(ImageSave, UnwritablePathsFail) {
  Image im;
  Pattern(&im, 2, 2);
  const std::u16string p = W("no/such/dir/x");
  EXPECT_EQ(BaseImage_SaveBmp(p.c_str(), &im.img), -1);
  EXPECT_EQ(BaseImage_SavePng(p.c_str(), &im.img, 1), -1);
  EXPECT_EQ(BaseImage_SaveJpeg(p.c_str(), &im.img, 80, 0), -1);
  EXPECT_EQ(BaseImage_SaveDds(p.c_str(), &im.img, 0, 1), -1);
  // The path is fine here; the image has no dots, and that alone must make the save fail.
  BASEIMAGE empty{};
  EXPECT_EQ(BaseImage_SavePng(W("e.png").c_str(), &empty, 1), -1);
}

}  // namespace
}  // namespace DaDor
