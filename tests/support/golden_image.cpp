#include "tests/support/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "lib/image/image_save.h"

namespace zorbe_test {

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool SavePng(const std::vector<uint32_t>& dots, int w, int h, const std::string& path, bool alpha) {
  DaDor::BASEIMAGE img{};
  if (DaDor::BaseImage_CreateArgb8(w, h, &img) < 0) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = dots[static_cast<size_t>(y) * w + x];
      DaDor::BaseImage_SetDotRgba(&img, x, y, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, alpha ? v >> 24 : 255);
    }
  const bool ok = DaDor::BaseImage_SavePng(Wide(path).c_str(), &img, 9) == 0;
  DaDor::BaseImage_Release(&img);
  return ok;
}

std::string OutputDir() {
  if (const char* d = std::getenv("ZORBE_TEST_OUTPUT")) return d;
  return std::filesystem::temp_directory_path().string();
}

}  // namespace

std::string GoldenDir() {
  if (const char* d = std::getenv("ZORBE_TEST_DATA")) return (std::filesystem::path(d) / "golden").string();
  return (std::filesystem::path(ZORBE_SOURCE_DIR) / "tests" / "golden").string();
}

bool ExpectGoldenArgb(const std::vector<uint32_t>& dots, int width, int height, const std::string& name,
                      bool compareAlpha) {
  if (dots.size() != static_cast<size_t>(width) * height || width <= 0 || height <= 0) {
    ADD_FAILURE() << name << ": " << dots.size() << " dots for " << width << " x " << height;
    return false;
  }
  const std::string path = GoldenDir() + "/" + name + ".png";
  const char* update = std::getenv("ZORBE_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    EXPECT_TRUE(SavePng(dots, width, height, path, compareAlpha)) << path;
    return true;
  }
  DaDor::BASEIMAGE gold{};
  if (DaDor::BaseImage_LoadFile(Wide(path).c_str(), &gold, 0) != 0) {
    ADD_FAILURE() << "missing golden " << path << " (run with ZORBE_UPDATE_GOLDEN=1)";
    return false;
  }
  if (gold.width != width || gold.height != height) {
    ADD_FAILURE() << name << ": golden is " << gold.width << " x " << gold.height << ", result " << width << " x "
                  << height;
    DaDor::BaseImage_Release(&gold);
    return false;
  }
  const uint32_t mask = compareAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  std::vector<uint32_t> diff(dots.size(), 0xFF000000u);
  int mismatches = 0;
  std::ostringstream first;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int r, g, b, a;
      DaDor::BaseImage_GetDotRgba(&gold, x, y, &r, &g, &b, &a);
      const uint32_t want = (static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                             static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b)) &
                            mask;
      const uint32_t got = dots[static_cast<size_t>(y) * width + x] & mask;
      if (want != got) {
        diff[static_cast<size_t>(y) * width + x] = 0xFFFFFFFFu;
        if (mismatches++ < 5)
          first << " (" << x << ", " << y << ") is " << std::hex << got << " golden " << want << std::dec << ";";
      }
    }
  DaDor::BaseImage_Release(&gold);
  if (mismatches == 0) return true;
  const std::string out = OutputDir() + "/" + name;
  SavePng(dots, width, height, out + ".actual.png", compareAlpha);
  SavePng(diff, width, height, out + ".diff.png", false);
  ADD_FAILURE() << name << ": " << mismatches << " dots differ from the golden image:" << first.str()
                << " actual and difference images in " << out << ".{actual,diff}.png";
  return false;
}

}  // namespace zorbe_test
