// The per-dot colour filters with wide steps give, at every kernel level the
// processor offers, the dots of the scalar level: random rows of every
// width past the steps, the channel extremes where the clamps bite, every
// tint corner, in place and into another image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "lib/image/base_image.h"
#include "lib/soft/fx.h"
#include "lib/soft/kernel_level.h"

namespace soft_test {
namespace {

using namespace DaDor;

// Runs SoftFx_Mono on the same random dots twice, first at the scalar level and then at the level
// under test, and expects equal bytes. Picture owns one image for the life of a scope and hands
// out its dots as a flat byte list. FxLevels sets the level before each test and puts the former
// one back after it, since the level is state shared by the whole process.
struct Picture {
  BASEIMAGE img{};
  Picture(int w, int h) { EXPECT_EQ(BaseImage_CreateArgb8(w, h, &img), 0); }
  ~Picture() { BaseImage_Release(&img); }
  // Copies only the 4 * width bytes of dots in each row, so the padding up to the pitch can't make
  // two equal pictures differ.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < img.height; ++y) {
      const uint8_t* row = img.data + static_cast<ptrdiff_t>(y) * img.pitch;
      out.insert(out.end(), row, row + 4 * img.width);
    }
    return out;
  }
};

class FxLevels : public ::testing::TestWithParam<soft::KernelLevel> {
 protected:
  void SetUp() override {
    // Read before the level changes, because TearDown runs even when the test is skipped and puts
    // this value back.
    saved_ = soft::SoftKernel_Level();
    if (soft::SoftKernel_SetLevel(GetParam()) != 0)
      GTEST_SKIP() << "this processor has no " << soft::SoftKernel_Name(GetParam()) << " kernels";
  }
  void TearDown() override { soft::SoftKernel_SetLevel(saved_); }
  soft::KernelLevel saved_ = soft::KernelLevel::Scalar;
};

INSTANTIATE_TEST_SUITE_P(EveryKernelLevel, FxLevels,
                         ::testing::Values(soft::KernelLevel::Scalar, soft::KernelLevel::Sse2, soft::KernelLevel::Avx2),
                         [](const auto& info) { return std::string(soft::SoftKernel_Name(info.param)); });

TEST_P(FxLevels, MonoMatchesTheScalarDots) {
  std::mt19937 rng(0x3040);
  const float tints[] = {-0.5f, -0.31f, 0.0f, 0.27f, 0.5f};
  int bad = 0;
  for (int w = 1; w <= 41 && bad < 3; ++w)
    for (const float cb : tints)
      for (const float cr : tints)
        for (int inPlace = 0; inPlace < 2; ++inPlace) {
          Picture src(w, 3), want(w, 3), got(w, 3);
          for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
              uint32_t v = rng();
              // The middle row repeats three kinds of dot: all colour channels 255, all colour
              // channels 0, and random. The top byte stays random throughout.
              if (y == 1) v = (x % 3 == 0) ? (v | 0x00FFFFFF) : (x % 3 == 1) ? (v & 0xFF000000u) : v;
              std::memcpy(src.img.data + static_cast<ptrdiff_t>(y) * src.img.pitch + 4 * x, &v, 4);
            }
          const soft::KernelLevel level = soft::SoftKernel_Level();
          soft::SoftKernel_SetLevel(soft::KernelLevel::Scalar);
          // The scalar result must be taken first, as the in-place call below overwrites src.
          SoftFx_Mono(&src.img, &want.img, cb, cr);
          soft::SoftKernel_SetLevel(level);
          if (inPlace) {
            SoftFx_Mono(&src.img, &src.img, cb, cr);
            if (src.Bytes() != want.Bytes() && ++bad)
              ADD_FAILURE() << "in place, width " << w << " cb " << cb << " cr " << cr;
          } else {
            SoftFx_Mono(&src.img, &got.img, cb, cr);
            if (got.Bytes() != want.Bytes() && ++bad) ADD_FAILURE() << "width " << w << " cb " << cb << " cr " << cr;
          }
        }
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace soft_test
