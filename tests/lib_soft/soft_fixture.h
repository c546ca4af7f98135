// Helpers shared by the software renderer tests: images built from the
// oracle's plain dot lists, read back, and the draw state set from one place.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "lib/soft/memimg.h"
#include "lib/soft/soft_state.h"
#include "tests/lib_soft/oracle.h"

namespace soft_test {

// Owns one MEMIMG and terminates it on destruction, even if Init never ran or failed. Copying is
// off because two owners would terminate the same image twice.
struct Image {
  DaDor::MEMIMG m{};
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { DaDor::MemImg_Terminate(&m); }
};

// Bytes per dot in memory. A 16-bit image with alpha takes 4, as its alpha lies above the 16
// colour bits; a palette image takes 1 at any depth, so that test comes first.
inline int DotBytes(const oracle::Img& i) {
  if (i.colorType == 2) return 1;
  if (i.palette) return 1;
  if (i.colorType == 0) return i.alpha ? 4 : 2;
  return 4;
}

inline void WriteDots(DaDor::MEMIMG& m, const oracle::Img& i) {
  const int bpd = DotBytes(i);
  for (int y = 0; y < i.height; ++y)
    for (int x = 0; x < i.width; ++x) {
      uint32_t v = i.at(x, y);
      // Copies the low bytes of v, which relies on a little-endian machine. Rows advance by the
      // pitch, which may be wider than the dots.
      std::memcpy(m.image + y * m.base->pitch + x * bpd, &v, static_cast<size_t>(bpd));
    }
}

// A MEMIMG holding the oracle image's dots, palette and trans settings.
inline std::unique_ptr<Image> Make(const oracle::Img& i, int pitch = -1) {
  auto img = std::make_unique<Image>();
  int rc = DaDor::MemImg_Init(&img->m, i.width, i.height, pitch, i.transColor, i.colorType, i.palette ? 1 : 0,
                              i.alpha ? 1 : 0, 0, nullptr);
  EXPECT_EQ(rc, 0);
  // A failed Init is recorded but cannot stop the test from a function that returns a value, so
  // the image is handed back before m.base is touched.
  if (rc != 0) return img;
  img->m.base->useTrans = i.useTrans ? 1 : 0;
  WriteDots(img->m, i);
  if (i.palette) {
    for (int k = 0; k < 256; ++k) {
      // Entries past the end of a short palette are written as 0, so all 256 are defined.
      uint32_t v = k < static_cast<int>(i.pal.size()) ? i.pal[k] : 0;
      std::memcpy(static_cast<uint8_t*>(img->m.base->palette) + k * (i.colorType == 0 ? 2 : 4), &v,
                  i.colorType == 0 ? 2 : 4);
    }
    img->m.base->paletteCount = 256;
  }
  return img;
}

// Reads the dots of m back into a copy of the oracle image `like`.
inline oracle::Img Read(const DaDor::MEMIMG& m, const oracle::Img& like) {
  oracle::Img o = like;
  const int bpd = DotBytes(like);
  for (int y = 0; y < like.height; ++y)
    for (int x = 0; x < like.width; ++x) {
      // Starts at 0 so that the bytes a narrow dot does not fill compare equal to the oracle's.
      uint32_t v = 0;
      std::memcpy(&v, m.image + y * m.base->pitch + x * bpd, static_cast<size_t>(bpd));
      o.at(x, y) = v;
    }
  return o;
}

// The draw state is global to the library. A change to st_ takes effect only when this is called
// again.
inline void Apply(const oracle::State& s) {
  DaDor::MemImgRect r{s.area.left, s.area.top, s.area.right, s.area.bottom};
  DaDor::MemImg_SetDrawArea(&r);
  DaDor::MemImg_SetBlendMode(s.mode, s.param);
  DaDor::MemImg_SetBright(s.bright);
  DaDor::MemImg_SetBlendImageParam(s.borderParam, s.borderRange);
  DaDor::MemImg_SetUsePackedBytes(s.packedBytes ? 1 : 0);
}

inline oracle::Img Plain(int ct, int w, int h, uint32_t fill = 0) {
  oracle::Img i;
  i.colorType = ct;
  i.width = w;
  i.height = h;
  i.dots.assign(static_cast<size_t>(w) * h, fill);
  return i;
}

class SoftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static runs the table set-up once, before the first test, however many tests follow. The
    // state is then reset for each test, so that nothing carries over from the one before.
    static bool tables = (DaDor::MemImg_InitTables(), true);
    (void)tables;
    st_ = oracle::State{};
    st_.area = {0, 0, 64, 64};
    Apply(st_);
  }
  void TearDown() override { DaDor::MemImg_SetUsePackedBytes(1); }
  oracle::State st_;
};

}  // namespace soft_test
