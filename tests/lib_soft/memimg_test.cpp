// Software images: creation, views, release, clearing and copies.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/base/memory.h"
#include "lib/image/base_image.h"
#include "lib/image/color_format.h"
#include "tests/lib_base/resident_pages.h"
#include "tests/lib_soft/soft_fixture.h"

namespace soft_test {
namespace {

using namespace DaDor;

class MemImgTest : public SoftTest {};

TEST_F(MemImgTest, PitchAndBytesPerDot) {
  const struct {
    int width, pitch, ct, pal, alpha;
    int wantPitch, wantBpd, wantPal, wantAlpha;
  } cases[] = {
      {3, -1, 0, 0, 0, 16, 2, 0, 0}, {8, -1, 1, 0, 0, 32, 4, 0, 0}, {3, 100, 1, 0, 0, 100, 4, 0, 0},
      {3, -1, 0, 0, 1, 16, 4, 0, 1}, {3, -1, 0, 1, 1, 16, 1, 1, 0}, {17, -1, 2, 1, 1, 32, 1, 0, 0},
      {5, -1, 3, 0, 1, 16, 2, 0, 0}, {0, -1, 1, 0, 0, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    Image img;
    ASSERT_EQ(MemImg_Init(&img.m, c.width, 2, c.pitch, 0, c.ct, c.pal, c.alpha, 0, nullptr), 0);
    EXPECT_EQ(img.m.base->pitch, c.wantPitch) << c.width << " ct " << c.ct;
    EXPECT_EQ(img.m.base->bytesPerDot, c.wantBpd);
    EXPECT_EQ(img.m.base->paletteFlag, c.wantPal);
    EXPECT_EQ(img.m.base->alphaFlag, c.wantAlpha);
    EXPECT_EQ(img.m.base->useTrans, 1);
    EXPECT_EQ(img.m.base->paletteCount, 0);
    EXPECT_EQ(img.m.base->palette != nullptr, c.wantPal == 1);
    ASSERT_NE(img.m.base->colorFormat, nullptr);
    EXPECT_EQ(img.m.base->colorFormat->bytesPerDot, c.wantBpd);
    EXPECT_EQ(MemImg_IsValid(&img.m), 1);
  }
}

TEST_F(MemImgTest, SecondInitOfAValidImageIsRefusedAndKeepsIt) {
  Image img;
  ASSERT_EQ(MemImg_InitDefault(&img.m, 4, 4, 1), 0);
  MEMIMG before = img.m;
  EXPECT_EQ(MemImg_Init(&img.m, 8, 8, -1, 0, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(std::memcmp(&before, &img.m, sizeof before), 0);
  const int blocks = Memory_GetAllocCount();
  EXPECT_EQ(MemImg_InitDefault(&img.m, 8, 8, 0), -1);  // would clear the record and leak the base
  EXPECT_EQ(std::memcmp(&before, &img.m, sizeof before), 0);
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST_F(MemImgTest, DefaultColourTypeComesFromTheDrawState) {
  MemImg_SetDefaultColorType(0);
  Image img;
  ASSERT_EQ(MemImg_InitDefault(&img.m, 4, 4, -1), 0);
  EXPECT_EQ(img.m.base->colorType, 0);
  MemImg_SetDefaultColorType(1);
}

TEST_F(MemImgTest, GarbageRecordIsNotTrusted) {
  // An uncleared record with a stray base pointer: Init must not use it.
  MEMIMG img;
  std::memset(&img, 0xA5, sizeof img);
  ASSERT_EQ(MemImg_Init(&img, 2, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(img.base->refCount, 1);
  MemImg_Terminate(&img);
}

TEST_F(MemImgTest, RefusesOversizeAndMalformedRequestsWithoutLeaking) {
  const int blocks = Memory_GetAllocCount();
  const struct {
    int w, h, pitch, ct;
  } cases[] = {
      {40000, 40000, -1, 1},                                                 // 6.4 GB: pitch x height overflows 32 bits
      {40000, 40000, -1, 0}, {-1, 4, -1, 1}, {4, -1, -1, 1}, {8, 2, 16, 1},  // pitch shorter than a line
      {4, 4, -7, 1},         {4, 4, -1, 4},                                  // no such colour type
  };
  for (const auto& c : cases) {
    MEMIMG img{};
    EXPECT_EQ(MemImg_Init(&img, c.w, c.h, c.pitch, 0, c.ct, 0, 0, 0, nullptr), -1) << c.w << "x" << c.h;
    EXPECT_EQ(MemImg_IsValid(&img), 0);
    EXPECT_EQ(img.base, nullptr);
  }
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST_F(MemImgTest, CallerOwnedDataIsUsedAndNeverFreed) {
  uint32_t data[4 * 3] = {};
  Image img;
  ASSERT_EQ(MemImg_Init(&img.m, 4, 3, 16, 0, 1, 0, 0, 0, data), 0);
  EXPECT_EQ(img.m.image, reinterpret_cast<uint8_t*>(data));
  MemImg_Clear(&img.m, nullptr, 0xDEADBEEF);
  EXPECT_EQ(data[11], 0xDEADBEEFu);
  MemImg_Terminate(&img.m);  // must not free the stack block
  EXPECT_EQ(MemImg_IsValid(&img.m), 0);
}

TEST_F(MemImgTest, DerivedViewsShareTheBase) {
  const int blocks = Memory_GetAllocCount();
  {
    Image parent, view;
    ASSERT_EQ(MemImg_Init(&parent.m, 10, 6, -1, 0, 1, 0, 0, 0, nullptr), 0);
    MemImg_Clear(&parent.m, nullptr, 0);
    ASSERT_EQ(MemImg_Derive(&view.m, &parent.m, 2, 1, 8, 5), 0);  // touches the right and bottom edges
    EXPECT_EQ(view.m.image, parent.m.image + 1 * parent.m.base->pitch + 2 * 4);
    EXPECT_EQ(parent.m.base->refCount, 2);
    MemImg_Terminate(&parent.m);
    EXPECT_EQ(MemImg_IsValid(&parent.m), 0);
    MemImg_Clear(&view.m, nullptr, 0x11223344);  // the data lives on for the view
    Image sub;
    ASSERT_EQ(MemImg_Derive(&sub.m, &view.m, 1, 1, 2, 2), 0);  // offsets add up
    uint32_t v;
    std::memcpy(&v, sub.m.image, 4);
    EXPECT_EQ(v, 0x11223344u);
  }
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST_F(MemImgTest, DeriveRefusesRectanglesOutsideTheParent) {
  Image parent, view;
  ASSERT_EQ(MemImg_Init(&parent.m, 10, 6, -1, 0, 0, 0, 0, 0, nullptr), 0);
  const struct {
    int x, y, w, h;
  } bad[] = {{3, 0, 8, 1},  {0, 1, 1, 6},  {-1, 0, 1, 1},         {0, -1, 1, 1},
             {0, 0, -1, 1}, {0, 0, 1, -2}, {1, 0, 2147483647, 1}, {0, 1, 1, 2147483647}};
  for (const auto& b : bad) {
    EXPECT_EQ(MemImg_Derive(&view.m, &parent.m, b.x, b.y, b.w, b.h), -1);
    EXPECT_EQ(MemImg_IsValid(&view.m), 0);
  }
  EXPECT_EQ(parent.m.base->refCount, 1);
  MEMIMG invalid{};
  EXPECT_EQ(MemImg_Derive(&view.m, &invalid, 0, 0, 1, 1), -1);
}

TEST_F(MemImgTest, DerivingIntoAValidViewReleasesWhatItShowed) {
  const int blocks = Memory_GetAllocCount();
  {
    Image a, b, view;
    ASSERT_EQ(MemImg_InitDefault(&a.m, 4, 4, 1), 0);
    ASSERT_EQ(MemImg_InitDefault(&b.m, 4, 4, 1), 0);
    ASSERT_EQ(MemImg_Derive(&view.m, &a.m, 0, 0, 2, 2), 0);
    MemImg_Terminate(&a.m);                                  // view keeps a's base alive
    ASSERT_EQ(MemImg_Derive(&view.m, &b.m, 1, 1, 2, 2), 0);  // a's base is freed here
    EXPECT_EQ(b.m.base->refCount, 2);
    ASSERT_EQ(MemImg_Derive(&view.m, &view.m, 0, 0, 1, 1), 0);  // a view of itself
    EXPECT_EQ(b.m.base->refCount, 2);
  }
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST_F(MemImgTest, ClearFillsOnlyTheClippedRectangle) {
  for (int ct : {0, 1, 2}) {
    Image img;
    ASSERT_EQ(MemImg_InitDefault(&img.m, 5, 4, ct), 0);
    MemImg_Clear(&img.m, nullptr, 0);
    MemImgRect r{3, -2, 9, 2};
    MemImg_Clear(&img.m, &r, 0x12345678);
    MemImgRect empty{2, 2, 2, 4};
    MemImg_Clear(&img.m, &empty, 0xFFFFFFFF);
    oracle::Img like = Plain(ct, 5, 4);
    oracle::Img got = Read(img.m, like);
    const uint32_t v = ct == 1 ? 0x12345678u : ct == 0 ? 0x5678u : 0x78u;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(got.at(x, y), (x >= 3 && y < 2) ? v : 0u) << ct << " " << x << "," << y;
  }
}

// A picture's clear rows go back to the system, within the rows asked of the
// view asked; the picture reads the same, and dots the caller owns are never
// given back.
TEST_F(MemImgTest, DiscardClearRowsGivesBackTheClearPagesOfTheRowsAsked) {
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  constexpr int kW = 1024, kH = 64, kClearTop = 10, kClearBottom = 40;  // rows of 4096 bytes
  const struct {
    const char* what;
    int viewTop, viewRows;  // the view the call is given, rows of the image
    int top, rows;          // asked, rows of the view
  } cases[] = {
      {"whole image", 0, kH, 0, kH},
      {"a view of some clear rows", 20, 10, 0, 10},
      {"rows before the image are skipped", 0, kH, -5, 20},
      {"rows past the view are skipped", 30, 20, 5, 100},
      {"nothing asked", 0, kH, 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image img, view;
    ASSERT_EQ(MemImg_Init(&img.m, kW, kH, -1, 0, 1, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(img.m.base->pitch, kW * 4);
    MemImg_Clear(&img.m, nullptr, 0x80FF8040);
    const MemImgRect clearRows = {0, kClearTop, kW, kClearBottom};
    MemImg_Clear(&img.m, &clearRows, 0);
    const std::vector<uint8_t> before(img.m.image, img.m.image + size_t(kH) * img.m.base->pitch);
    ASSERT_EQ(MemImg_Derive(&view.m, &img.m, 0, c.viewTop, kW, c.viewRows), 0);
    // Rows of the image the call may give back: asked, in the view, clear.
    const int from = std::max({c.viewTop + std::max(c.top, 0), kClearTop});
    const int to = std::min({c.viewTop + c.top + c.rows, c.viewTop + c.viewRows, kClearBottom});
    const auto row = [&](int y) { return reinterpret_cast<uintptr_t>(img.m.image) + uintptr_t(y) * kW * 4; };
    const uintptr_t giveFrom = to > from ? (row(from) + page - 1) / page * page : 0;
    const uintptr_t giveTo = to > from ? row(to) / page * page : 0;
    EXPECT_EQ(MemImg_DiscardClearRows(&view.m, c.top, c.rows), giveTo - giveFrom);
    if (giveTo > giveFrom) {
      EXPECT_EQ(zorbe_test::ResidentPages(reinterpret_cast<void*>(giveFrom), giveTo - giveFrom), 0u);
    }
    // The rows with dots set keep every page.
    EXPECT_EQ(zorbe_test::ResidentPages(reinterpret_cast<void*>(row(0)), size_t(kClearTop - 1) * kW * 4),
              size_t(kClearTop - 1) + (row(0) % page != 0));
    EXPECT_EQ(std::memcmp(img.m.image, before.data(), before.size()), 0);
  }
}

TEST_F(MemImgTest, DiscardClearRowsKeepsDotsTheCallerOwns) {
  std::vector<uint32_t> dots(1024 * 16, 0);
  Image img;
  ASSERT_EQ(MemImg_Init(&img.m, 1024, 16, -1, 0, 1, 0, 1, 0, dots.data()), 0);
  EXPECT_EQ(MemImg_DiscardClearRows(&img.m, 0, 16), 0u);
  EXPECT_EQ(zorbe_test::ResidentPages(dots.data() + 1024 * 4, 1), 1u);
  Image none;
  EXPECT_EQ(MemImg_DiscardClearRows(&none.m, 0, 16), 0u);
}

TEST_F(MemImgTest, ColourFormats) {
  const ColorFormat* f = MemImg_GetColorFormat(0, 0, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->bytesPerDot, 2);
  EXPECT_EQ(f->redMask, 0xF800u);
  EXPECT_EQ(f->greenMask, 0x07E0u);
  EXPECT_EQ(f->blueMask, 0x001Fu);
  f = MemImg_GetColorFormat(1, 1, 0);
  EXPECT_EQ(f->bytesPerDot, 4);
  EXPECT_EQ(f->alphaMask, 0xFF000000u);
  f = MemImg_GetColorFormat(0, 1, 0);
  EXPECT_EQ(f->bytesPerDot, 4);
  EXPECT_EQ(f->alphaMask, 0x00FF0000u);
  EXPECT_EQ(MemImg_GetColorFormat(1, 0, 1)->bytesPerDot, 1);
  EXPECT_EQ(MemImg_GetColorFormat(1, 0, 1)->colorBitDepth, 8);
  f = MemImg_GetColorFormat(2, 1, 1);
  EXPECT_EQ(f, MemImg_GetColorFormat(2, 0, 0));  // flags ignored
  EXPECT_EQ(f->bytesPerDot, 1);
  EXPECT_EQ(f->redMask, 0xFFu);
  EXPECT_EQ(f->alphaMask, 0xFFu);
  EXPECT_EQ(f->redWidth, 8);
  f = MemImg_GetColorFormat(3, 0, 0);
  EXPECT_EQ(f->bytesPerDot, 2);
  EXPECT_EQ(f->greenMask, 0xFFFFu);
  EXPECT_EQ(f->greenWidth, 16);
  EXPECT_EQ(MemImg_GetColorFormat(4, 0, 0), nullptr);
  EXPECT_EQ(MemImg_GetColorFormat(-1, 0, 0), nullptr);
  EXPECT_EQ(MemImg_GetColorFormat(1, 7, 0), MemImg_GetColorFormat(1, 1, 0));  // only tested for zero
}

TEST_F(MemImgTest, CopyFromBaseImageConvertsAndSetsTheTransSwitch) {
  BASEIMAGE bi{};
  ASSERT_EQ(BaseImage_CreateXrgb8(3, 2, &bi), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint32_t v = 0xFF000000u | static_cast<uint32_t>(0x102030 * (1 + x + 3 * y));
      std::memcpy(bi.data + y * bi.pitch + 4 * x, &v, 4);
    }
  for (int ct : {0, 1}) {
    Image img;
    ASSERT_EQ(MemImg_InitDefault(&img.m, 4, 4, ct), 0);
    MemImg_Clear(&img.m, nullptr, 0);
    EXPECT_GE(MemImg_CopyFromBaseImage(&bi, nullptr, &img.m, 1, 0, 2, 2, 2, 1, 0), 0);
    EXPECT_EQ(img.m.base->useTrans, 0);
    oracle::Img got = Read(img.m, Plain(ct, 4, 4));
    const uint32_t src = 0x102030 * 2;  // source dot (1, 0)
    const uint32_t want =
        ct == 1 ? (src & 0xFFFFFF) : ((src >> 19 & 31) << 11 | (src >> 10 & 63) << 5 | (src >> 3 & 31));
    EXPECT_EQ(got.at(2, 1) & (ct == 1 ? 0xFFFFFFu : 0xFFFFu), want) << ct;
    EXPECT_EQ(got.at(0, 0), 0u);
    // Clipped to the image: a copy hanging over the edge writes only inside.
    EXPECT_GE(MemImg_CopyFromBaseImage(&bi, nullptr, &img.m, 0, 0, 3, 2, 3, 3, 1), 0);
    EXPECT_EQ(img.m.base->useTrans, 1);
  }
  BaseImage_Release(&bi);
}

TEST_F(MemImgTest, CopyFromAPaletteBaseImageRebuildsThePalette) {
  BASEIMAGE bi{};
  ColorFormat pal;
  ColorFormat_SetPalette8(&pal);
  for (int i = 0; i < 256; ++i)
    pal.palette[i] = ColorPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0xF8, 0};
  ASSERT_EQ(BaseImage_CreateWithFormat(4, 1, &pal, &bi), 0);
  const uint8_t idx[4] = {3, 9, 5, 0};
  std::memcpy(bi.data, idx, 4);
  for (int ct : {0, 1}) {
    Image img;
    ASSERT_EQ(MemImg_Init(&img.m, 4, 1, -1, 0, ct, 1, 0, 0, nullptr), 0);
    ASSERT_GE(MemImg_CopyFromBaseImage(&bi, nullptr, &img.m, 0, 0, 4, 1, 0, 0, 1), 0);
    EXPECT_EQ(img.m.base->paletteCount, 10);  // highest index copied + 1
    EXPECT_EQ(std::memcmp(img.m.image, idx, 4), 0);
    const uint8_t* entries = static_cast<const uint8_t*>(img.m.base->palette);
    uint32_t e = 0;
    std::memcpy(&e, entries + 200 * (ct ? 4 : 2), ct ? 4 : 2);
    const uint32_t want = ct ? (0xF8u << 16 | 55u << 8 | 200u) : ((0xF8u >> 3) << 11 | (55u >> 2) << 5 | (200u >> 3));
    EXPECT_EQ(e, want) << ct;  // every entry, not only those in use
    EXPECT_EQ(img.m.base->useTrans, 1);
  }
  BaseImage_Release(&bi);
}

// An image laid over a base image's own block converts the dots where they
// lie, in rows through a buffer (a picture taller than one buffer here),
// into what a copy into an image of its own gives: through the general
// path (ARGB8 into 16-bit colour with alpha) and a palette copy, whose
// highest index counts over every buffer. The block is freed with the
// image's last view; a copy that would move dots within the block is
// refused and leaves them as they were.
TEST_F(MemImgTest, AnImageOverABaseImagesBlockConvertsItsDotsInPlace) {
  constexpr int kW = 64, kH = 300;  // 75 KiB of 32-bit dots
  ColorFormat pal;
  ColorFormat_SetPalette8(&pal);
  for (int i = 0; i < 256; ++i) pal.palette[i] = ColorPaletteEntry{static_cast<uint8_t>(i), 7, 9, 0};
  ColorFormat argb;
  ColorFormat_SetArgb8(&argb);
  const struct {
    const char* name;
    const ColorFormat* format;
    int colorType, paletteFlag, alphaFlag;
  } rows[] = {{"ARGB8 into 16-bit colour with alpha", &argb, 0, 0, 1}, {"palette", &pal, 1, 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BASEIMAGE bi{};
    ASSERT_EQ(BaseImage_CreateWithFormat(kW, kH, row.format, &bi), 0);
    for (int y = 0; y < kH; ++y)
      for (int i = 0; i < kW * row.format->bytesPerDot; ++i)
        bi.data[y * bi.pitch + i] = static_cast<uint8_t>((i * 13 + y * 7) % (y == kH - 1 ? 251 : 200));
    ASSERT_EQ(bi.pitch, MemImg_DefaultPitch(kW, row.format->bytesPerDot));
    Image want;
    ASSERT_EQ(MemImg_Init(&want.m, kW, kH, -1, 0, row.colorType, row.paletteFlag, row.alphaFlag, 0, nullptr), 0);
    ASSERT_GE(MemImg_CopyFromBaseImage(&bi, nullptr, &want.m, 0, 0, kW, kH, 0, 0, 1), 0);

    const int blocks = Memory_GetAllocCount();
    {
      Image got;
      ASSERT_EQ(MemImg_InitTakingBlock(&got.m, kW, kH, -1, 0, row.colorType, row.paletteFlag, row.alphaFlag, bi.data),
                0);
      // Moved by a row within the block: refused, nothing written.
      std::vector<uint8_t> before(bi.data, bi.data + static_cast<size_t>(bi.pitch) * kH);
      EXPECT_EQ(MemImg_CopyFromBaseImage(&bi, nullptr, &got.m, 0, 0, kW, kH, 0, 1, 1), -1);
      EXPECT_EQ(std::memcmp(before.data(), bi.data, before.size()), 0);
      ASSERT_GE(MemImg_CopyFromBaseImage(&bi, nullptr, &got.m, 0, 0, kW, kH, 0, 0, 1), 0);
      EXPECT_EQ(got.m.base->paletteCount, want.m.base->paletteCount);
      EXPECT_EQ(std::memcmp(got.m.image, want.m.image, static_cast<size_t>(bi.pitch) * kH), 0);
      Image view;
      ASSERT_EQ(MemImg_Derive(&view.m, &got.m, 1, 1, 8, 8), 0);
      MemImg_Terminate(&got.m);
      EXPECT_EQ(view.m.base->image, bi.data);  // the view still holds it
    }
    EXPECT_EQ(Memory_GetAllocCount(), blocks - 1);  // the picture's block with the last view
    bi.data = nullptr;
  }
}

TEST_F(MemImgTest, CopyBetweenImagesConvertsAndClips) {
  Image a, b;
  ASSERT_EQ(MemImg_InitDefault(&a.m, 3, 2, 1), 0);
  ASSERT_EQ(MemImg_InitDefault(&b.m, 4, 4, 0), 0);
  MemImg_Clear(&a.m, nullptr, 0x00FF0000);
  MemImg_Clear(&b.m, nullptr, 0);
  EXPECT_GE(MemImg_Copy(&b.m, &a.m, nullptr, 2, 3), 0);  // hangs over the right and bottom
  oracle::Img got = Read(b.m, Plain(0, 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(got.at(x, y), (x >= 2 && y == 3) ? 0xF800u : 0u) << x << "," << y;
  MemImgRect outside{5, 5, 9, 9};
  EXPECT_EQ(MemImg_Copy(&b.m, &a.m, &outside, 0, 0), -1);
}

}  // namespace
}  // namespace soft_test
