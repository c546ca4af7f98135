// Decoding a 1280 x 720 PNG and JPEG through the image loading front end
// (memory stream, reader table, glue) beside libpng and libjpeg called
// directly on the same bytes with the same output layout (blue first).
// The front end's overhead is the ratio of the two times of each pair.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "lib/base/memory.h"
#include "lib/image/image_load.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 1280, kH = 720;

// A picture with smooth areas and detail, like a game background.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
  // The fixed seed makes the picture, and so both encoded files, the same on every run.
  uint32_t seed = 1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Unsigned arithmetic wraps at 32 bits, which this generator relies on. It steps for every
      // dot, also where the noise is not used, so the noise depends only on the dot's position.
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = &rgb[(size_t(y) * kW + x) * 3];
      // The ramp stops at 254: the last column gives 1279 * 255 / 1280 = 254.
      p[0] = uint8_t(x * 255 / kW);
      p[1] = uint8_t(y * 255 / kH);
      // Squares of 40 dots alternate. At x = 45, y = 0 the sum 1 + 0 is odd, so blue is 200 plus
      // the seed's top four bits (200 to 215); at x = 45, y = 45 the sum is 2 and blue is a flat
      // 60.
      p[2] = uint8_t(((x / 40 + y / 40) & 1) ? 200 + (seed >> 28) : 60);
    }
  return rgb;
}

// Write callback of libpng: the io pointer is the Bytes object handed to png_set_write_fn, and
// each piece goes to its end.
void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered, so there is nothing to flush. A null callback would make libpng use its
// default flush, which takes the io pointer for a FILE.
void NoFlush(png_structp) {}

// Encodes the picture on the first call and keeps the bytes for the rest of the run, so the front
// end and the direct run decode the very same file and the reference stays valid.
const Bytes& PngFile() {
  static const Bytes file = [] {
    Bytes out;
    const auto rgb = Picture();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The cast only satisfies the parameter type; libpng reads the row and does not change it.
    // Rows are 3840 bytes apart, without padding.
    for (int y = 0; y < kH; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * kW * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

const Bytes& JpegFile() {
  static const Bytes file = [] {
    const auto rgb = Picture();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which can already report
    // through it. The standard one ends the process on a fatal error, so no setjmp is needed here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from null and 0, the library allocates the buffer itself and enlarges it as needed.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = kW;
    c.image_height = kH;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, so that is set before, and the quality after,
    // or the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW r = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * kW * 3]);
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // mem and size hold their final values only after jpeg_finish_compress, so the copy must come
    // after it and before the free.
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress does not release the memory destination's buffer; that is left to the
    // caller.
    free(mem);
    return out;
  }();
  return file;
}

// Each iteration loads into a new image and releases it, so the cost of the pixel block is part of
// the time, unlike in the direct runs.
void FrontEnd(benchmark::State& state, const Bytes& file) {
  DaDor::GraphLoadParam p;
  DaDor::GraphLoadParam_Init(&p, 0);
  for (auto _ : state) {
    DaDor::BASEIMAGE image;
    if (DaDor::BaseImage_LoadCore(&p, nullptr, file.data(), file.size(), 1, 0, 0, &image, nullptr, nullptr) != 0) {
      // SkipWithError does not leave the loop by itself, hence the break. It also passes over the
      // release, which is for loaded images only.
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(image.data);
    DaDor::BaseImage_Release(&image);
  }
  // Counts decoded pixels, not file bytes: 1280 * 720 * 3 = 2,764,800 per iteration, so PNG and
  // JPEG rates can be compared.
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
}

void BM_FrontEndPng(benchmark::State& state) { FrontEnd(state, PngFile()); }
void BM_FrontEndJpeg(benchmark::State& state) { FrontEnd(state, JpegFile()); }

// A read position over a borrowed buffer; pos never passes the file's size, which keeps the
// subtraction in ReadMem from wrapping.
struct MemReader {
  const Bytes* file;
  size_t pos;
};
void ReadMem(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
  // png_error jumps to the setjmp point and does not return, so the copy runs only when enough
  // bytes are left. With 4 bytes left and 8 asked for, it fails.
  if (r->file->size() - r->pos < n) png_error(png, "short");
  std::memcpy(out, r->file->data() + r->pos, n);
  r->pos += n;
}

void BM_LibpngDirect(benchmark::State& state) {
  const Bytes& file = PngFile();
  std::vector<uint8_t> out(size_t(kW) * kH * 3);
  std::vector<png_bytep> rows(kH);
  // The row pointers lead into one contiguous block, set up once; out must not be resized while
  // they are in use.
  for (int y = 0; y < kH; ++y) rows[y] = &out[size_t(y) * kW * 3];
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Each read struct has its own jump buffer, so the point is set again in every iteration. A
    // libpng error lands here with a nonzero result.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      state.SkipWithError("libpng failed");
      break;
    }
    MemReader r{&file, 0};
    png_set_read_fn(png, &r, ReadMem);
    png_read_info(png, info);
    // Must come before png_read_update_info, which puts the requested transformations into effect.
    // It gives the blue-first order.
    png_set_bgr(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
}

void BM_LibjpegDirect(benchmark::State& state) {
  const Bytes& file = JpegFile();
  std::vector<uint8_t> out(size_t(kW) * kH * 3);
  for (auto _ : state) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    // The source reads straight from the given bytes without a copy; the static file outlives the
    // decoder.
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
    // jpeg_read_header sets a default output format, so the choice must follow it and precede
    // jpeg_start_decompress.
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      // The library advances output_scanline with each row read, which both moves the target row
      // and ends the loop.
      JSAMPROW r = &out[size_t(c.output_scanline) * kW * 3];
      jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
}

// What part of the front end's time is taking a fresh picture-sized block
// from the tracked allocator and touching its pages (the direct runs above
// reuse one buffer), beside the C heap doing the same.
void BM_TrackedBlockTouch(benchmark::State& state) {
  const size_t n = size_t(kW) * kH * 3;
  for (auto _ : state) {
    auto* p = static_cast<uint8_t*>(DD_ALLOC(n));
    // One write per 4096 bytes, 675 in all for this size, makes the system back each page of that
    // size with real memory.
    for (size_t i = 0; i < n; i += 4096) p[i] = 1;
    benchmark::DoNotOptimize(p);
    DD_FREE(p);
  }
}
void BM_MallocBlockTouch(benchmark::State& state) {
  const size_t n = size_t(kW) * kH * 3;
  for (auto _ : state) {
    auto* p = static_cast<uint8_t*>(malloc(n));
    for (size_t i = 0; i < n; i += 4096) p[i] = 1;
    benchmark::DoNotOptimize(p);
    free(p);
  }
}

BENCHMARK(BM_TrackedBlockTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocBlockTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontEndPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontEndJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond);

}  // namespace
