// The image loading front end: reader order, load options, the "_a" alpha
// file, the DIB form, and garbage that every reader must refuse.
#include "lib/image/image_load.h"

#include <random>

#include "lib/base/memory.h"
#include "lib/image/image_save.h"
#include "lib/image/read_bmp.h"
#include "lib/image/read_dds.h"
#include "lib/image/read_jpeg.h"
#include "lib/image/read_png.h"
#include "lib/image/read_raw.h"
#include "lib/image/read_tga.h"
#include "lib/image/read_tiff.h"
#include "tests/lib_image/read_fixture.h"

namespace DaDor {
namespace {
using namespace imagetest;

// 2 x 1 24-bit BMP: magenta, then the given colour.
Bytes Bmp24(uint8_t r, uint8_t g, uint8_t b) { return MakeBmp(2, 1, 24, 0, {}, {255, 0, 255, b, g, r, 0, 0}); }

// An 18-byte header for an uncompressed 1 x 1 true-colour picture with no id text and no colour
// map, then one dot stored blue, green, red. That is why the tests expect 3, 2, 1 when reading it
// as RGB.
Bytes Tga24() {
  Writer w;
  w.u8(0).u8(0).u8(2).zeros(5).u16(0).u16(0).u16(1).u16(1).u8(24).u8(0x20).u8(1).u8(2).u8(3);
  return w.b;
}

// A 4-byte tag and three 32-bit fields make a 16-byte header, followed by one dot in blue, green,
// red, alpha order.
Bytes Raw8() { return Writer().str("BGRA").u32(0x08080808).u32(1).u32(1).u8(1).u8(2).u8(3).u8(4).b; }

// The loader tries readers in table order, so the order decides who sees a file first. The closing
// null is checked too, because loops over the table stop there.
TEST(ImageLoad, TableOrder) {
  const ImageReaderFunc expected[] = {ImageReader_Bmp, ImageReader_Jpeg, ImageReader_Png,  ImageReader_Tga,
                                      ImageReader_Dds, ImageReader_Tiff, ImageReader_Bgra, nullptr};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ImageLoaderTable[i], expected[i]) << i;
}

TEST(ImageLoad, SignaturelessFormatsReachTheirReaders) {
  Image tga;
  ASSERT_EQ(LoadMemory(Tga24(), &tga.img), 0);
  EXPECT_EQ(tga.Rgb(0, 0), (std::vector<int>{3, 2, 1}));
  Image raw;
  ASSERT_EQ(LoadMemory(Raw8(), &raw.img), 0);
  EXPECT_EQ(raw.Rgba(0, 0), (std::vector<int>{3, 2, 1, 4}));
}

TEST(ImageLoad, RefusedByEveryReaderLeavesTheImageAlone) {
  Image im;
  // A marker value: a failed load must not write to the output, so it has to survive.
  im.img.width = 1234;
  EXPECT_EQ(LoadMemory(Bytes{'x', 'y', 'z', 0, 1, 2, 3}, &im.img), -1);
  EXPECT_EQ(im.img.width, 1234);
  EXPECT_EQ(im.img.data, nullptr);
}

// Cut-off and garbage inputs: no reader may accept them (or touch memory
// outside its blocks while refusing).
TEST(ImageLoad, TruncatedAndGarbageInputsAreRefusedByEveryReader) {
  // Rows of 9 bytes are padded to 12, so the picture has 24 bytes of dots and cutting 12 off the
  // end removes exactly one row.
  const Bytes bmp = MakeBmp(3, 2, 24, 0, {}, Bytes(24, 9));
  const Bytes tga = Tga24();
  const Bytes raw = Raw8();
  Writer ddsHead;
  ddsHead.str("DDS ").u32(124).u32(0x100F).u32(64).u32(64).zeros(60).u32(32).u32(0x41).u32(0).u32(32);
  const std::vector<std::pair<const char*, Bytes>> inputs = {
      {"empty", {}},
      {"one byte", {0xFF}},
      {"BM only", {'B', 'M'}},
      {"BMP header without rows", Bytes(bmp.begin(), bmp.begin() + 54)},
      {"BMP missing a row", Bytes(bmp.begin(), bmp.end() - 12)},
      {"JPEG start only", {0xFF, 0xD8, 0xFF}},
      {"PNG signature only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"TGA header only", Bytes(tga.begin(), tga.begin() + 18)},
      {"DDS header without dots", ddsHead.b},
      {"TIFF byte order only", {'I', 'I', 42, 0, 8, 0, 0, 0}},
      {"BGRA header only", Bytes(raw.begin(), raw.begin() + 16)},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
      {"zeros", Bytes(300, 0)},
      {"ones", Bytes(300, 0xFF)},
  };
  for (const auto& [what, bytes] : inputs) {
    // Readers are called directly as well as through the loader, so a reader that accepts garbage
    // is caught even when an earlier one in the table would have hidden it.
    for (int i = 0; ImageLoaderTable[i]; ++i) {
      Image im;
      EXPECT_NE(RunReader(ImageLoaderTable[i], bytes, &im.img), 0) << what << " reader " << i;
      EXPECT_EQ(im.img.data, nullptr) << what << " reader " << i;
    }
    Image im;
    EXPECT_EQ(LoadMemory(bytes, &im.img), -1) << what;
  }
}

TEST(ImageLoad, MirrorFlag) {
  Image im;
  // The file stores magenta first; the last argument swaps left and right, so the given colour
  // moves to dot 0.
  ASSERT_EQ(LoadMemory(Bmp24(1, 2, 3), &im.img, 1), 0);
  EXPECT_EQ(im.Rgb(0, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(im.Rgb(1, 0), (std::vector<int>{255, 0, 255}));
}

TEST(ImageLoad, PremultipliedWithTransColourClearsThoseDots) {
  const Bytes file = Bmp24(10, 20, 30);
  GraphLoadParam p;
  // Init comes first because it fills the whole record from the current settings; the options are
  // then overridden for this load alone.
  GraphLoadParam_Init(&p, 0);
  p.premultipliedAlpha = 1;
  p.transColorFlag = 1;
  p.transColor = 0xFF00FF;
  Image im;
  ASSERT_EQ(BaseImage_LoadCore(&p, nullptr, file.data(), file.size(), 1, 0, 0, &im.img, nullptr, nullptr), 0);
  EXPECT_EQ(im.img.format.alphaMask, 0xFF000000u);
  EXPECT_EQ(im.img.format.bytesPerDot, 4);
  uint32_t v0, v1;
  std::memcpy(&v0, im.Dot(0, 0), 4);
  std::memcpy(&v1, im.Dot(1, 0), 4);
  // The magenta dot loses colour and alpha together. The other has alpha 255, so premultiplying
  // leaves 10, 20, 30 as they were: 0x0A, 0x14, 0x1E.
  EXPECT_EQ(v0, 0u);
  EXPECT_EQ(v1, 0xFF0A141Eu);
  // Without the trans colour the picture has no alpha to premultiply.
  p.transColorFlag = 0;
  Image plain;
  ASSERT_EQ(BaseImage_LoadCore(&p, nullptr, file.data(), file.size(), 1, 0, 0, &plain.img, nullptr, nullptr), 0);
  EXPECT_EQ(plain.img.format.bytesPerDot, 3);
  EXPECT_EQ(plain.Rgb(0, 0), (std::vector<int>{255, 0, 255}));
  // Without premultiplying, the trans colour is left to the graph creation.
  p.premultipliedAlpha = 0;
  p.transColorFlag = 1;
  Image untouched;
  ASSERT_EQ(BaseImage_LoadCore(&p, nullptr, file.data(), file.size(), 1, 0, 0, &untouched.img, nullptr, nullptr), 0);
  EXPECT_EQ(untouched.img.format.bytesPerDot, 3);
  EXPECT_EQ(untouched.Rgb(0, 0), (std::vector<int>{255, 0, 255}));
}

TEST(ImageLoad, SettingsAreCopiedIntoEveryRecord) {
  // These setters change process-wide defaults, which GraphLoadParam_Init copies into a record.
  // They are put back at the end, and the checks between use EXPECT rather than ASSERT, so a
  // failure cannot skip the reset and leak the values into later tests.
  ImageLoad_SetPremultipliedAlpha(1);
  ImageLoad_SetTransColorFlag(1);
  ImageLoad_SetTransColor(0x123456);
  GraphLoadParam p;
  GraphLoadParam_Init(&p, 7);
  EXPECT_EQ(p.premultipliedAlpha, 1);
  EXPECT_EQ(p.transColorFlag, 1);
  EXPECT_EQ(p.transColor, 0x123456u);
  EXPECT_EQ(p.callerValue, 7);
  EXPECT_EQ(p.extraReaderCount, 0);
  EXPECT_NE(p.streamFuncs.Open, nullptr);
  ImageLoad_SetPremultipliedAlpha(0);
  ImageLoad_SetTransColorFlag(0);
  ImageLoad_SetTransColor(0);
}

TEST(ImageLoad, DibForm) {
  // A palette picture already in DIB layout (width 4) and a 24-bit one.
  Bytes pal = Palette({0x112233, 0x445566});
  // An 8-bit BMP without a colour count carries 256 entries of 4 bytes, so the two given ones are
  // filled up with black.
  pal.resize(1024, 0);
  for (const Bytes& file : {MakeBmp(4, 2, 8, 0, pal, {0, 1, 0, 1, 1, 1, 0, 0}), Bmp24(1, 2, 3)}) {
    GraphLoadParam p;
    GraphLoadParam_Init(&p, 0);
    // Both pointers receive blocks that belong to the caller, and they are freed separately below.
    DibBitmapInfo* info = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(BaseImage_LoadCore(&p, nullptr, file.data(), file.size(), 1, 1, 0, nullptr, &info, &bits), 0);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(bits, nullptr);
    // The height is negative because the rows come out top-down. The 24-bit file is 54 + 8 = 62
    // bytes and one row high, giving -1; the palette file is over 1000 bytes and two rows high,
    // giving -2.
    EXPECT_EQ(info->header.height, -2 + (file.size() < 100 ? 1 : 0));
    Memory_Free(bits);
    Memory_Free(info);
  }
  const Bytes bmp = Bmp24(1, 2, 3);
  DibSection* s = Dib_CreateFromImage(nullptr, bmp.data(), bmp.size(), 1, 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bitCount, 24);
  EXPECT_EQ(s->bits[3], 3);  // second dot: blue, green, red
  DibSection_Delete(s);
  // Data that no reader accepts gives null rather than an empty section.
  EXPECT_EQ(Dib_CreateFromImage(nullptr, "junk", 4, 1, 0, nullptr), nullptr);
}

TEST(ImageLoad, AlphaFileNames) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"image.png", u"image_a.png"},
      {u"image", u"image_a"},
      {u"C:\\data.old\\pic", u"C:\\data.old\\pic_a"},  // a '.' in a folder is not an extension
      {u"C:\\data.old\\pic.bmp", u"C:\\data.old\\pic_a.bmp"},
      {u"dir/x.y/pic.tar.gz", u"dir/x.y/pic.tar_a.gz"},
      {u"\u65e5\u672c.jpg", u"\u65e5\u672c_a.jpg"},
  };
  for (const auto& [in, out] : cases) {
    char16_t buf[1536];
    // The size is passed in bytes, not in characters, so sizeof is right for a char16_t array.
    ASSERT_EQ(BaseImage_MakeAlphaFileName(in.c_str(), buf, sizeof buf), 0);
    EXPECT_EQ(std::u16string(buf), out);
  }
  // Room for five characters and the terminator. A name that does not fit is cut, suffix included,
  // and still counts as success.
  char16_t small[6];
  ASSERT_EQ(BaseImage_MakeAlphaFileName(u"abcdef.png", small, sizeof small), 0);
  EXPECT_EQ(std::u16string(small), u"abcde");
}

// Adds nothing to ScratchDir; it gives the tests that need real files a suite name of their own.
class ImageLoadFiles : public ScratchDir {};

TEST_F(ImageLoadFiles, ColourAndAlphaPair) {
  Put("pic.bmp", Bmp24(1, 2, 3));
  Put("pic_a.bmp", Bmp24(200, 200, 200));
  GraphLoadParam p;
  GraphLoadParam_Init(&p, 0);
  {
    // With 0 as the source choice, the partner is looked up by name next to the colour file,
    // pic_a.bmp for pic.bmp. Result 0 means both pictures were loaded. The blocks use fresh
    // images, so no result carries over from the one before.
    Image colour, alpha;
    EXPECT_EQ(
        BaseImage_LoadWithAlphaFile(&p, W("pic.bmp").c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour.img, &alpha.img, 0),
        0);
    EXPECT_EQ(colour.Rgb(1, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(alpha.Rgb(1, 0), (std::vector<int>{200, 200, 200}));
  }
  {
    // Choice 2 skips the alpha picture even though pic_a.bmp exists. Result 1 means colour alone,
    // the same answer as for a file without a partner below.
    Image colour, alpha;
    EXPECT_EQ(
        BaseImage_LoadWithAlphaFile(&p, W("pic.bmp").c_str(), nullptr, 0, 0, nullptr, 0, 2, &colour.img, &alpha.img, 0),
        1);
    EXPECT_EQ(alpha.img.data, nullptr);
  }
  {
    Put("lone.bmp", Bmp24(1, 2, 3));
    Image colour, alpha;
    EXPECT_EQ(BaseImage_LoadWithAlphaFile(&p, W("lone.bmp").c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour.img,
                                          &alpha.img, 0),
              1);
  }
  {
    const Bytes a = Raw8();
    Image colour, alpha;
    EXPECT_EQ(BaseImage_LoadWithAlphaFile(&p, W("pic.bmp").c_str(), nullptr, 0, 0, a.data(), a.size(), 1, &colour.img,
                                          &alpha.img, 0),
              0);
    // Four bytes a dot show that the alpha came from the memory block: pic_a.bmp on disk is a
    // 24-bit picture.
    EXPECT_EQ(alpha.img.format.bytesPerDot, 4);
  }
  {
    // Without the colour picture the whole load fails; an absent alpha picture alone does not do
    // that.
    Image colour, alpha;
    EXPECT_EQ(BaseImage_LoadWithAlphaFile(&p, W("missing.bmp").c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour.img,
                                          &alpha.img, 0),
              -1);
  }
}

TEST_F(ImageLoadFiles, LoadFileAndDibFromFile) {
  Put("a.tga", Tga24());
  Image im;
  ASSERT_EQ(BaseImage_LoadFile(W("a.tga").c_str(), &im.img, 0), 0);
  EXPECT_EQ(im.Rgb(0, 0), (std::vector<int>{3, 2, 1}));
  Image none;
  EXPECT_EQ(BaseImage_LoadFile(W("none.tga").c_str(), &none.img, 0), -1);
  DibSection* s = Dib_CreateFromImageFile(W("a.tga").c_str(), 0, nullptr);
  ASSERT_NE(s, nullptr);
  DibSection_Delete(s);
}

// Damaged pictures of every format, made by flipping, cutting and inserting
// bytes: whatever the readers answer, they stay inside their blocks and
// free what they made (the sanitizers watch the error exits of libpng,
// libjpeg and libtiff here).
TEST_F(ImageLoadFiles, MutatedPicturesOfEveryFormat) {
  Image src;
  ASSERT_EQ(BaseImage_CreateArgb8(24, 17, &src.img), 0);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 24; ++x) BaseImage_SetDotRgba(&src.img, x, y, x * 10, y * 15, 99, 200);
  ASSERT_EQ(BaseImage_SavePng(W("s.png").c_str(), &src.img, 6), 0);
  ASSERT_EQ(BaseImage_SaveJpeg(W("s.jpg").c_str(), &src.img, 80, 0), 0);
  ASSERT_EQ(BaseImage_SaveBmp(W("s.bmp").c_str(), &src.img), 0);
  ASSERT_EQ(BaseImage_SaveDds(W("s.dds").c_str(), &src.img, 0, 1), 0);
  // A minimal little-endian TIFF, 3 x 5 dots of 8-bit grey. The directory starts at 8 and takes 2
  // + 6 * 12 + 4 = 78 bytes, so the dots begin at 86, the strip offset written in the entry for
  // tag 273. Changing the number of entries moves that offset.
  Writer tiff;
  tiff.str("II").u16(42).u32(8).u16(6);
  tiff.u16(256).u16(3).u32(1).u32(3).u16(257).u16(3).u32(1).u32(5).u16(258).u16(3).u32(1).u32(8);
  tiff.u16(262).u16(3).u32(1).u32(1).u16(273).u16(4).u32(1).u32(86).u16(279).u16(4).u32(1).u32(15).u32(0);
  tiff.zeros(15);
  const std::vector<Bytes> seeds = {Get("s.png"), Get("s.jpg"), Get("s.bmp"), Get("s.dds"), tiff.b, Tga24(), Raw8()};
  // A fixed seed makes the run repeatable, so a failing input can be produced again.
  std::mt19937 rng(7);
  int decoded = 0;
  for (const Bytes& seed : seeds) {
    for (int i = 0; i < 400; ++i) {
      Bytes b = seed;
      const int edits = 1 + static_cast<int>(rng() % 6);
      // Cutting may leave no bytes at all, and the edits take a remainder by b.size(), so the loop
      // has to stop at empty.
      for (int e = 0; e < edits && !b.empty(); ++e) {
        switch (rng() % 3) {
          case 0: b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
          case 1: b.resize(rng() % b.size()); break;
          default: b.insert(b.begin() + static_cast<long>(rng() % b.size()), static_cast<uint8_t>(rng())); break;
        }
      }
      Image im;
      // Either answer is acceptable for damaged data, but success promises dots and a positive
      // width.
      if (LoadMemory(b, &im.img) == 0) {
        ++decoded;
        ASSERT_NE(im.img.data, nullptr);
        ASSERT_GT(im.img.width, 0);
      }
    }
  }
  // Guards the test itself: if nothing decoded, the success paths would not have been exercised.
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace DaDor
