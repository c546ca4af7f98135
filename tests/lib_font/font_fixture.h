// Shared set-up of the font tests: graph handle types in software mode, the
// fake platform font system, the font system itself, a 32-bit software draw
// target, FNTF image builders and golden-image comparison.
//
// Golden images live in tests/golden/font_*.png and are compared by the
// shared comparer of tests/support/golden_image.h. To regenerate them after
// an intended change: ZORBE_UPDATE_GOLDEN=1 build/test/tests/test_lib_font
// --gtest_filter='Font*', and look at the new pictures before committing.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/base/archive_codec.h"
#include "lib/base/charcode.h"
#include "lib/font/font.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/soft/memimg.h"
#include "lib/soft/soft_state.h"
#include "tests/support/fake_font.h"
#include "tests/support/golden_image.h"
#include "tests/support/soft_screen.h"

namespace DaDor::fonttest {

struct FntfGlyph {
  uint32_t code;
  int16_t xOffset = 0, yOffset = 0, advance = 8;
  uint16_t width = 0, height = 0;
  uint32_t pitch = 0;
  std::vector<uint8_t> dots;  // pitch x height bytes
  bool packed = false;
};

struct FntfContents {
  std::u16string face = u"TestBitmap";
  uint16_t thickness = 4, size = 16, height = 16, extraHeight = 0;
  uint8_t italic = 0;
  uint16_t maxWidth = 8, charSet = 1, codePage = 0xFFFF;
  int16_t ascent = 13;
  uint8_t depthKind = 0;
  std::vector<FntfGlyph> glyphs;
  // Overrides for broken files (-1 = computed).
  int64_t glyphCountOverride = -1, highCountOverride = -1, workSizeOverride = -1, dataOffsetDelta = 0;
  // Last changes to the unpacked info block (offsets from its start, that is
  // file offset - 24) before it is packed.
  std::function<void(std::vector<uint8_t>&)> editInfo;
};

inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}

inline std::vector<uint8_t> MakeFntf(const FntfContents& s) {
  std::vector<uint8_t> info(344 + 32 * s.glyphs.size(), 0);
  for (size_t i = 0; i < s.face.size() && i < 127; ++i) Put16(info, 2 * i, s.face[i]);
  Put16(info, 256, s.thickness);
  Put16(info, 258, s.size);
  Put16(info, 260, s.height);
  Put16(info, 262, s.extraHeight);
  info[264] = s.italic;
  Put16(info, 266, s.maxWidth);
  Put16(info, 268, s.charSet);
  Put16(info, 270, s.codePage);
  Put16(info, 272, static_cast<uint16_t>(s.ascent));
  info[276] = s.depthKind;
  std::vector<uint8_t> data;
  uint32_t work = 0, high = 0;
  for (size_t i = 0; i < s.glyphs.size(); ++i) {
    const FntfGlyph& g = s.glyphs[i];
    size_t r = 344 + 32 * i;
    Put32(info, r, g.code);
    info[r + 4] = g.packed ? 1 : 0;
    Put16(info, r + 6, static_cast<uint16_t>(g.xOffset));
    Put16(info, r + 8, static_cast<uint16_t>(g.yOffset));
    Put16(info, r + 10, static_cast<uint16_t>(g.advance));
    Put16(info, r + 12, g.width);
    Put16(info, r + 14, g.height);
    Put32(info, r + 16, static_cast<uint32_t>(data.size()));
    Put32(info, r + 20, g.pitch);
    if (g.code > 0xFFFF) ++high;
    if (g.packed) {
      std::vector<uint8_t> p = Archive_Compress(g.dots.data(), g.dots.size());
      data.insert(data.end(), p.begin(), p.end());
      work = std::max<uint32_t>(work, static_cast<uint32_t>(g.dots.size()));
    } else {
      data.insert(data.end(), g.dots.begin(), g.dots.end());
    }
  }
  if (s.editInfo) s.editInfo(info);
  std::vector<uint8_t> packed = Archive_Compress(info.data(), info.size());
  std::vector<uint8_t> out(24 + packed.size() + data.size(), 0);
  std::memcpy(out.data(), "FNTF", 4);
  Put32(out, 8, static_cast<uint32_t>(24 + packed.size() + s.dataOffsetDelta));
  Put32(out, 12, s.workSizeOverride >= 0 ? static_cast<uint32_t>(s.workSizeOverride) : work);
  Put32(
      out, 16,
      s.glyphCountOverride >= 0 ? static_cast<uint32_t>(s.glyphCountOverride) : static_cast<uint32_t>(s.glyphs.size()));
  Put32(out, 20, s.highCountOverride >= 0 ? static_cast<uint32_t>(s.highCountOverride) : high);
  std::copy(data.begin(), data.end(), std::copy(packed.begin(), packed.end(), out.begin() + 24));
  return out;
}

// A 1-bit glyph: an 8-dot wide box of `h` rows whose row j holds `bits(j)`.
inline FntfGlyph BoxGlyph(uint32_t code, int w, int h, uint8_t pattern) {
  FntfGlyph g;
  g.code = code;
  g.width = static_cast<uint16_t>(w);
  g.height = static_cast<uint16_t>(h);
  g.pitch = static_cast<uint32_t>((w + 7) / 8);
  g.dots.assign(g.pitch * h, pattern);
  return g;
}

// Compares a 32-bit (XRGB) image with tests/golden/<name> (a file name
// ending in ".png"; see tests/support/golden_image.h).
inline void ExpectGolden(const MEMIMG& img, const std::string& name) {
  std::vector<uint32_t> dots(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint32_t v;
      std::memcpy(&v, img.image + static_cast<ptrdiff_t>(img.base->pitch) * y + x * 4, 4);
      dots[static_cast<size_t>(y) * img.width + x] = v & 0xFFFFFFu;
    }
  const std::string stem =
      name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? name.substr(0, name.size() - 4) : name;
  zorbe_test::ExpectGoldenImage(stem, img.width, img.height, dots);
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharCode_InitTables();
    zorbe_test::UseSoftScreen();
    ASSERT_EQ(GraphHandle_InitTypes(), 0);
    MemImg_InitTables();
    MemImg_SetDefaultColorType(1);
    platform::setFontSystem(&fake_);
    fake_.faces[u"FakeGothic"] = {};
    ASSERT_EQ(MemImg_InitDefault(&target_, 160, 64, 1), 0);
    ClearTarget();
    Font_SetSoftDrawTarget(&target_);
    MemImgRect all{0, 0, 640, 480};
    MemImg_SetDrawArea(&all);
    MemImg_SetBlendMode(0, 255);
    MemImg_SetBright(0xFFFFFF);
  }
  void TearDown() override {
    Font_Terminate();
    Font_SetSoftDrawTarget(nullptr);
    MemImg_Terminate(&target_);
    GraphHandle_TermTypes();
    platform::setFontSystem(nullptr);
  }
  void ClearTarget(uint32_t v = 0) { MemImg_Clear(&target_, nullptr, v); }
  uint32_t Dot(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, target_.image + static_cast<ptrdiff_t>(target_.base->pitch) * y + x * 4, 4);
    return v & 0xFFFFFF;
  }
  // Dots of the target that are not `background`.
  int CountInk(uint32_t background = 0) const {
    int n = 0;
    for (int y = 0; y < target_.height; ++y)
      for (int x = 0; x < target_.width; ++x) n += Dot(x, y) != background;
    return n;
  }
  // A font from an FNTF image, or -1.
  int LoadFntf(const FntfContents& layout, int edge = 0) {
    bytes_ = MakeFntf(layout);
    FontCreateSettings settings;
    Font_InitCreateParams(&settings);
    return Font_CreateFromFontDataImage(&settings, bytes_.data(), static_cast<int>(bytes_.size()), edge, -1, 0);
  }

  zorbe_test::FakeFontSystem fake_;
  MEMIMG target_{};
  std::vector<uint8_t> bytes_;
};

}  // namespace DaDor::fonttest
