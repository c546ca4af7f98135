// Fuzz target: the PNG and JPEG readers over arbitrary bytes (each takes
// what carries its signature), seeded with small pictures of each kind our
// own writers make, and grey ones (with alpha, with a tRNS key) made with
// libpng.
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/image/image_save.h"
#include "lib/image/read_jpeg.h"
#include "lib/image/read_png.h"
#include "tests/fuzz/fuzz_image_common.h"

namespace {

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

// A small grey PNG of 8 or 16 bits a sample: with an alpha channel, or with
// a tRNS key (the grey of its first dot).
std::vector<uint8_t> GreyPng(int width, int height, int depth, bool keyed) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, width, height, depth, keyed ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 key{};
  if (keyed) png_set_tRNS(png, info, nullptr, 0, &key);
  png_write_info(png, info);
  const int samples = (keyed ? 1 : 2) * width * depth / 8;
  std::vector<png_byte> row(static_cast<size_t>(samples));
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < samples; ++i) row[i] = static_cast<png_byte>(i * 37 + y * 11);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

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
  seeds->push_back(GreyPng(5, 3, 8, false));
  seeds->push_back(GreyPng(3, 2, 16, false));
  seeds->push_back(GreyPng(6, 2, 8, true));
}
