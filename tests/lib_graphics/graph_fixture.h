// Shared set-up of the graph tests: the graph handle types for the life of
// each test (software rendering unless a test installs the recording back
// end), a scratch folder, fixture images written with the library's own
// writers, and dot readers for software graphs.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graph_restore.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "lib/image/image_save.h"
#include "tests/support/soft_screen.h"
#include "tests/support/temp_dir.h"

namespace DaDor::graphtest {

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Owns a base image.
struct Image {
  BASEIMAGE img{};
  Image() { std::memset(&img, 0, sizeof img); }
  ~Image() { BaseImage_Release(&img); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

// An ARGB8 image whose dots encode their position: (x * 16 + 3, y * 8 + 5,
// x ^ y, alpha).
inline void MakePattern(BASEIMAGE* img, int w, int h, bool withAlpha) {
  if (withAlpha) {
    BaseImage_CreateArgb8(w, h, img);
  } else {
    BaseImage_CreateXrgb8(w, h, img);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      BaseImage_SetDotRgba(img, x, y, (x * 16 + 3) & 0xFF, (y * 8 + 5) & 0xFF, (x ^ y) & 0xFF,
                           withAlpha ? (x * 37 + y * 11) & 0xFF : 255);
}

// A software graph's dot as 0xAARRGGBB (32-bit graphs; 0 outside).
inline uint32_t SoftDot(int graph, int x, int y) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 1);
  if (!g || !MemImg_IsValid(&g->softImage) || x < 0 || y < 0 || x >= g->width || y >= g->height) return 0;
  uint32_t v = 0;
  std::memcpy(&v, g->softImage.image + y * g->softImage.base->pitch + x * 4, 4);
  if (!g->softImage.base->alphaFlag) v |= 0xFF000000u;
  return v;
}

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    zorbe_test::UseSoftScreen();
    ASSERT_EQ(GraphHandle_InitTypes(), 0);
  }
  void TearDown() override { GraphHandle_TermTypes(); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::u16string PathW(const std::string& name) const { return U16(Path(name)); }

  void SavePng(const std::string& name, BASEIMAGE* img) {
    ASSERT_EQ(BaseImage_SavePng(PathW(name).c_str(), img, 6), 0) << name;
  }

  zorbe_test::TempDir temp_{"zorbe_graph"};
  std::string dir_;
};

}  // namespace DaDor::graphtest
