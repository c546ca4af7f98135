// The vector row kernels of the conversion blitter against the scalar
// reference, byte for byte: random dots, every width up to a few vector
// steps, every alignment of source and destination, and the bytes around the
// row left alone.
#include "lib/image/convert_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/image/color_convert.h"
#include "tests/lib_image/mask_format.h"

namespace DaDor {
namespace {

const char* KindName(ConvertRowKind kind) {
  switch (kind) {
    case ConvertRowKind::SetAlpha32: return "SetAlpha32";
    case ConvertRowKind::SwapRB32: return "SwapRB32";
    case ConvertRowKind::To565: return "To565";
    case ConvertRowKind::Bits565To32: return "Bits565To32";
    case ConvertRowKind::Scaled565To32: return "Scaled565To32";
    default: return "?";
  }
}

class EveryLevel : public ::testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override {
    if (!Vector_Runs(GetParam()))
      GTEST_SKIP() << "this processor has no " << Vector_LevelName(GetParam()) << " kernels";
  }
};

INSTANTIATE_TEST_SUITE_P(ConvertRows, EveryLevel,
                         ::testing::Values(VectorLevel::Scalar, VectorLevel::Sse2, VectorLevel::Avx2),
                         [](const auto& info) { return std::string(Vector_LevelName(info.param)); });

TEST_P(EveryLevel, RowsEqualTheScalarReference) {
  std::mt19937 rng(77);
  for (int k = 0; k < static_cast<int>(ConvertRowKind::Count); ++k) {
    const auto kind = static_cast<ConvertRowKind>(k);
    SCOPED_TRACE(KindName(kind));
    const ConvertRowFn reference = ConvertRow_Get(kind, VectorLevel::Scalar);
    const ConvertRowFn tested = ConvertRow_Get(kind, GetParam());
    const int sb = ConvertRow_SourceBytes(kind), db = ConvertRow_DestBytes(kind);
    for (int width = 0; width <= 100; ++width) {
      for (int srcOffset = 0; srcOffset < 8; srcOffset += 1 + width % 3) {
        for (int dstOffset = 0; dstOffset < 36; dstOffset += 1 + (width + srcOffset) % 5) {
          std::vector<uint8_t> src(static_cast<size_t>(width) * sb + 8);
          for (auto& b : src) b = static_cast<uint8_t>(rng());
          const size_t dstSize = static_cast<size_t>(width) * db + 72;
          std::vector<uint8_t> want(dstSize), got(dstSize);
          for (size_t i = 0; i < dstSize; ++i) want[i] = got[i] = static_cast<uint8_t>(rng());
          reference(src.data() + srcOffset % 8, want.data() + dstOffset, width);
          tested(src.data() + srcOffset % 8, got.data() + dstOffset, width);
          ASSERT_EQ(got, want) << "width " << width << " source offset " << srcOffset << " destination offset "
                               << dstOffset;
        }
      }
    }
  }
}

// The 32-bit to 32-bit kernels also run on their own row.
TEST_P(EveryLevel, ThirtyTwoBitRowsConvertInPlace) {
  std::mt19937 rng(5);
  for (ConvertRowKind kind : {ConvertRowKind::SetAlpha32, ConvertRowKind::SwapRB32}) {
    SCOPED_TRACE(KindName(kind));
    for (int width : {1, 7, 8, 9, 31, 33, 200}) {
      std::vector<uint8_t> row(static_cast<size_t>(width) * 4 + 4);
      for (auto& b : row) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> want = row;
      ConvertRow_Get(kind, VectorLevel::Scalar)(row.data() + 4, want.data() + 4, width);
      ConvertRow_Get(kind, GetParam())(row.data() + 4, row.data() + 4, width);
      ASSERT_EQ(row, want) << "width " << width;
    }
  }
}

using imagetest::Mask;

// Every 16-bit dot through the blitter at the level under test: the bit
// copies and the rescaled widening give the formulas' values for all 65,536
// inputs, and 32-bit dots narrow to their top bits.
TEST_P(EveryLevel, BlitterRowsGiveTheFormulasValues) {
  const VectorLevel saved = Vector_Level();
  ASSERT_EQ(Vector_SetLevel(GetParam()), 0);
  const ColorFormat argb = Mask(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  const ColorFormat xrgb = Mask(32, 0xFF0000, 0xFF00, 0xFF, 0);
  const ColorFormat rgb565 = Mask(16, 0xF800, 0x7E0, 0x1F, 0);
  std::vector<uint16_t> all(65536);
  for (int v = 0; v < 65536; ++v) all[v] = static_cast<uint16_t>(v);
  const int32_t rect[4] = {0, 0, 256, 256};
  std::vector<uint32_t> bits(65536), scaled(65536);
  ColorFormat_ConvertRect(bits.data(), 1024, &xrgb, all.data(), 512, &rgb565, nullptr, 0, nullptr, 0, 0, rect, 0, 0, 0,
                          0, 0, 0, 0, 0);
  ColorFormat_ConvertRect(scaled.data(), 1024, &argb, all.data(), 512, &rgb565, nullptr, 0, nullptr, 0, 0, rect, 0, 0,
                          0, 0, 0, 0, 0, 0);
  std::vector<uint16_t> narrowed(65536);
  ColorFormat_ConvertRect(narrowed.data(), 512, &rgb565, bits.data(), 1024, &xrgb, nullptr, 0, nullptr, 0, 0, rect, 0,
                          0, 0, 0, 0, 0, 0, 0);
  Vector_SetLevel(saved);
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    ASSERT_EQ(bits[v], (r << 19) | (g << 10) | (b << 3)) << v;
    ASSERT_EQ(scaled[v], 0xFF000000u | ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31)) << v;
    ASSERT_EQ(narrowed[v], v) << v;  // the bit copies narrow back to the dot they came from
  }
}

}  // namespace
}  // namespace DaDor
