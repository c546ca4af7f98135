// Helpers for the image reader and writer tests: byte writers for hand-made
// files, running one reader over bytes in memory, an image the test owns,
// and a scratch folder.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "tests/support/temp_dir.h"

namespace DaDor::imagetest {

using Bytes = std::vector<uint8_t>;

struct Writer {
  Bytes b;
  Writer& u8(unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Writer& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Writer& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Writer& str(const char* s) {
    while (*s) u8(static_cast<uint8_t>(*s++));
    return *this;
  }
  Writer& raw(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Writer& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

// Owns a decoded image.
struct Image {
  BASEIMAGE img{};
  Image() { std::memset(&img, 0, sizeof img); }
  ~Image() { BaseImage_Release(&img); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  const uint8_t* Dot(int x, int y) const { return img.data + y * img.pitch + x * img.format.bytesPerDot; }
  uint8_t* Dot(int x, int y) { return img.data + y * img.pitch + x * img.format.bytesPerDot; }
  uint32_t& At32(int x, int y) { return *reinterpret_cast<uint32_t*>(img.data + y * img.pitch + x * 4); }
  std::vector<int> Rgb(int x, int y) {
    auto v = Rgba(x, y);
    return {v[0], v[1], v[2]};
  }
  // (r, g, b, a) through the base-image dot reader.
  std::vector<int> Rgba(int x, int y) {
    int r = -1, g = -1, b = -1, a = -1;
    BaseImage_GetDotRgba(&img, x, y, &r, &g, &b, &a);
    return {r, g, b, a};
  }
};

inline int RunReader(ImageReaderFunc reader, const Bytes& bytes, BASEIMAGE* out) {
  MemStream* m = MemStream_Open(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!m) return -99;
  ImageStream s{*File_GetMemStreamFuncs(), reinterpret_cast<intptr_t>(m)};
  std::memset(out, 0, sizeof(*out));
  const int r = reader(&s, out, 0);
  MemStream_Close(m);
  return r;
}

// The whole front end over a memory image (no options).
inline int LoadMemory(const Bytes& bytes, BASEIMAGE* out, int mirror = 0) {
  GraphLoadParam p;
  GraphLoadParam_Init(&p, 0);
  p.premultipliedAlpha = 0;
  return BaseImage_LoadCore(&p, nullptr, bytes.data(), bytes.size(), 1, 0, mirror, out, nullptr, nullptr);
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
  }
  std::string Native(const std::string& name) const { return dir_ + "/" + name; }
  std::u16string W(const std::string& name) const { return File_Utf8ToUtf16(Native(name)); }
  void Put(const std::string& name, const Bytes& bytes) const {
    std::ofstream f(Native(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Get(const std::string& name) const {
    std::ifstream f(Native(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Native(name)); }
  zorbe_test::TempDir temp_{"zorbe_image"};
  std::string dir_;
};

// A BMP file: 14-byte file header, a header of `headerSize` bytes (the
// classic 40 bytes filled, the rest `headerFill`), then `extra` (palette or
// masks) and the dots.
inline Bytes MakeBmp(int32_t width, int32_t height, int bitCount, uint32_t compression, const Bytes& extra,
                     const Bytes& dots, uint32_t headerSize = 40, uint8_t headerFill = 0) {
  Writer w;
  const uint32_t offset = 14 + headerSize + static_cast<uint32_t>(extra.size());
  w.str("BM").u32(offset + static_cast<uint32_t>(dots.size())).u32(0).u32(offset);
  w.u32(headerSize).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1).u16(bitCount);
  w.u32(compression).u32(static_cast<uint32_t>(dots.size())).u32(2835).u32(2835).u32(0).u32(0);
  for (uint32_t i = 40; i < headerSize; ++i) w.u8(headerFill);
  w.raw(extra).raw(dots);
  return w.b;
}

// Palette entries as blue, green, red, 0 from 0xRRGGBB values.
inline Bytes Palette(const std::vector<uint32_t>& rgb) {
  Writer w;
  for (uint32_t c : rgb) w.u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF).u8(0);
  return w.b;
}

}  // namespace DaDor::imagetest
