/*
 * Compares rendered pictures, given as 32-bit dots, with PNG files kept as the expected result,
 * and reports differences as test failures. Both comparing entry points run through CompareGolden,
 * which turns the dots into RGBA bytes and then either overwrites the golden file, when the
 * environment asks for an update, or decodes it and compares dot by dot. A mismatch leaves the
 * actual picture and a difference picture on disk. ReadGoldenImage goes the other way and hands a
 * golden file back as dots.
 */
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace zorbe_test {

namespace {

// Only the exact value "1" turns updating on; "0", "true" or an empty value still compares.
bool UpdateRequested() {
  const char* update = std::getenv("ZORBE_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(width);
  out.height = static_cast<png_uint_32>(height);
  out.format = PNG_FORMAT_RGBA;
  // The first 0 says the data is already 8 bits a channel; the second is the row stride, which
  // libpng then works out as tightly packed rows.
  return png_image_write_to_file(&out, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// Shifts the channels out of each value, so byte order in memory does not matter: 0x80FF4020
// becomes FF 40 20 80 with alpha, and FF 40 20 FF without it.
std::vector<uint8_t> ToRgba(const std::vector<uint32_t>& argb, bool alpha) {
  std::vector<uint8_t> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(argb[i]);
    rgba[i * 4 + 3] = alpha ? static_cast<uint8_t>(argb[i] >> 24) : 255;
  }
  return rgba;
}

// Where the pictures of a failed comparison go: beside the test report.
std::filesystem::path FailureFolder() {
  // With xml:/tmp/out/report.xml the folder is /tmp/out. A bare xml:report.xml has an empty parent
  // path, so it falls through to the environment variable and then to a folder under the working
  // directory.
  std::string output = ::testing::GTEST_FLAG(output);
  const size_t colon = output.find(':');
  if (colon != std::string::npos) {
    std::filesystem::path report(output.substr(colon + 1));
    std::filesystem::path folder = report.has_filename() ? report.parent_path() : report;
    if (!folder.empty()) return folder;
  }
  if (const char* d = std::getenv("ZORBE_GOLDEN_OUT")) return d;
  return "golden-failures";
}

}  // namespace

std::string GoldenImagePath(const std::string& name) {
  const char* root = std::getenv("ZORBE_TEST_DATA");  // the tests folder
  const std::string tests = root ? std::string(root) : std::string(ZORBE_SOURCE_DIR) + "/tests";
  return tests + "/golden/" + name + ".png";
}

namespace {

bool CompareGolden(const std::string& name, int width, int height, const std::vector<uint32_t>& argb, bool alpha) {
  // The product is taken in size_t, so large sides do not overflow int. The later loops index by
  // argb.size() and rely on this check.
  if (width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * height) {
    ADD_FAILURE() << name << ": " << argb.size() << " dots for " << width << " x " << height;
    return false;
  }
  const std::string path = GoldenImagePath(name);
  const std::vector<uint8_t> actual = ToRgba(argb, alpha);
  if (UpdateRequested()) {
    EXPECT_TRUE(WritePng(path, width, height, actual)) << "cannot write " << path;
    return true;
  }
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, path.c_str())) {
    ADD_FAILURE() << path << " missing: run with ZORBE_UPDATE_GOLDEN=1 to create it";
    return false;
  }
  // Must be set between the two read calls: PNG_IMAGE_SIZE depends on it, and libpng converts
  // whatever the file holds to these four bytes a dot.
  in.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> want(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, want.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": unreadable";
    return false;
  }
  // Has to come before the loop, which indexes the golden bytes by the result's dot count.
  if (static_cast<int>(in.width) != width || static_cast<int>(in.height) != height) {
    ADD_FAILURE() << name << ": golden is " << in.width << " x " << in.height << ", result " << width << " x "
                  << height;
    return false;
  }

  std::vector<uint8_t> diff(actual.size());
  size_t differing = 0;
  std::ostringstream first;
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint8_t* a = &actual[i * 4];
    const uint8_t* w = &want[i * 4];
    uint8_t* d = &diff[i * 4];
    const bool same = a[0] == w[0] && a[1] == w[1] && a[2] == w[2] && (!alpha || a[3] == w[3]);
    if (same) {
      // Matching dots are dimmed to a quarter (200 becomes 50), so that the pure red of differing
      // ones stands out.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(a[c] / 4);
    } else {
      d[0] = 255, d[1] = 0, d[2] = 0;
      // Only the first five are spelled out, as column and row: dot 645 of a picture 320 wide is
      // (5, 2). All of them are still counted.
      if (differing < 5) {
        char text[112];
        if (alpha)
          std::snprintf(text, sizeof(text), " (%zu, %zu) is %02X%02X%02X%02X, golden %02X%02X%02X%02X;", i % width,
                        i / width, a[3], a[0], a[1], a[2], w[3], w[0], w[1], w[2]);
        else
          std::snprintf(text, sizeof(text), " (%zu, %zu) is %02X%02X%02X, golden %02X%02X%02X;", i % width, i / width,
                        a[0], a[1], a[2], w[0], w[1], w[2]);
        first << text;
      }
      ++differing;
    }
    d[3] = 255;
  }
  if (differing == 0) return true;
  // With an error code, a folder that cannot be made does not throw; it shows as a failed write
  // below, and the mismatch is still reported.
  std::error_code ec;
  const std::filesystem::path folder = FailureFolder();
  std::filesystem::create_directories(folder, ec);
  const std::string actualPath = (folder / (name + ".actual.png")).string();
  const std::string diffPath = (folder / (name + ".diff.png")).string();
  const bool wrote = WritePng(actualPath, width, height, actual) && WritePng(diffPath, width, height, diff);
  ADD_FAILURE() << name << ": " << differing << " dot(s) differ from " << path << "; first:" << first.str()
                << (wrote ? " actual " + actualPath + ", difference " + diffPath
                          : std::string(" (the pictures could not be written to ") + folder.string() + ")");
  return false;
}

}  // namespace

void ExpectGoldenImage(const std::string& name, int width, int height, const std::vector<uint32_t>& xrgb) {
  CompareGolden(name, width, height, xrgb, false);
}

bool ExpectGoldenArgb(const std::vector<uint32_t>& dots, int width, int height, const std::string& name,
                      bool compareAlpha) {
  return CompareGolden(name, width, height, dots, compareAlpha);
}

// On failure the sizes stay 0 and the result is empty, with a test failure recorded. The file's
// alpha is dropped, so the top byte of each dot is 0.
std::vector<uint32_t> ReadGoldenImage(const std::string& name, int* width, int* height) {
  *width = *height = 0;
  const std::string path = GoldenImagePath(name);
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, path.c_str())) {
    ADD_FAILURE() << path << " missing";
    return {};
  }
  in.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": unreadable";
    return {};
  }
  std::vector<uint32_t> out(rgba.size() / 4);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint32_t>(rgba[i * 4]) << 16 | static_cast<uint32_t>(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
  *width = static_cast<int>(in.width);
  *height = static_cast<int>(in.height);
  return out;
}

}  // namespace zorbe_test
