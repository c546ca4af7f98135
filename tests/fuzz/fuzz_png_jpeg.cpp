// Fuzz target: the PNG and JPEG readers over arbitrary bytes (each takes
// what carries its signature), seeded with small pictures of each kind our
// own writers make.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/image/image_save.h"
#include "lib/image/read_jpeg.h"
#include "lib/image/read_png.h"
#include "tests/fuzz/fuzz_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorbe_test::FuzzImageReader(DaDor::ImageReader_Png, data, size);
  return zorbe_test::FuzzImageReader(DaDor::ImageReader_Jpeg, data, size);
}

// The seeds are written in the run's own folder and read back.
extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  using namespace DaDor;
  const struct {
    const char* file;
    int width, height;
    bool alpha;
  } pictures[] = {
      {"rgb.png", 7, 5, false}, {"rgba.png", 6, 4, true}, {"rgb.jpg", 9, 7, false}, {"wide.jpg", 21, 3, false}};
  for (const auto& p : pictures) {
    BASEIMAGE img{};
    if ((p.alpha ? BaseImage_CreateArgb8(p.width, p.height, &img) : BaseImage_CreateXrgb8(p.width, p.height, &img)) !=
        0)
      continue;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        BaseImage_SetDotRgba(&img, x, y, (x * 30) & 255, (y * 40) & 255, ((x ^ y) * 20) & 255, 255 - x * 9);
    const std::string name = p.file;
    const std::u16string wide(name.begin(), name.end());
    const bool jpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    const int r = jpeg ? BaseImage_SaveJpeg(wide.c_str(), &img, 80, 0) : BaseImage_SavePng(wide.c_str(), &img, 6);
    BaseImage_Release(&img);
    if (r != 0) continue;
    std::ifstream in(name, std::ios::binary);
    seeds->emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
}
