// The sample's save and load screens ask before they write or delete: the
// words of their answers (YES, NO) read on their plates, plain and lit
// under the pointer. Each word's ink stands out from the plate behind it
// by a contrast of at least 3 (the measure of large text), read from the
// pictures the program shows: pale green and red words on the lit orange
// plate were hardly readable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "lib/base/file_path.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "tests/support/sample_data.h"

namespace {

using namespace DaDor;

// Relative luminance of a colour (sRGB channels).
double Luminance(uint32_t rgb) {
  const auto linear = [](int c) {
    const double s = c / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SampleAnswerWords, ReadOnTheirPlatesPlainAndLit) {
  for (const char* file : {"yes.png", "yes_over.png", "no.png", "no_over.png"}) {
    SCOPED_TRACE(file);
    const std::string path = zorbe_test::SampleData() + "system/saveload/" + file;
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_LoadFile(File_Utf8ToUtf16(path).c_str(), &image, 0), 0) << path;
    // The band where the word stands: the middle half of the rows, right of
    // a mark beside it. The plate is its commonest colour, the word's ink
    // the colour that stands out from it most.
    std::map<uint32_t, int> counts;
    for (int y = image.height / 4; y < image.height * 3 / 4; ++y)
      for (int x = 40; x < image.width - 4; ++x) ++counts[BaseImage_ReadArgb(&image, x, y) & 0xFFFFFF];
    BaseImage_Release(&image);
    ASSERT_FALSE(counts.empty());
    uint32_t plate = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
      if (n > most) most = n, plate = colour;
    double best = 1;
    for (const auto& [colour, n] : counts) best = std::max(best, Contrast(colour, plate));
    EXPECT_GE(best, 3.0) << "the word's ink against its plate " << std::hex << plate;
  }
}

}  // namespace
