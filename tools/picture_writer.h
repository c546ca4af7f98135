// The picture tools' one PNG writer: a picture of w x h dots, each asked of
// `dot`, written with the library's own PNG writer (the folders are made).
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "lib/image/base_image.h"
#include "lib/image/image_save.h"

namespace tools {

struct Rgba {
  int r, g, b, a;
};

// False, after a line on stderr naming `tool` and the file, when it cannot
// be made or written.
inline bool WritePng(const char* tool, const std::filesystem::path& path, int w, int h,
                     const std::function<Rgba(int, int)>& dot) {
  std::filesystem::create_directories(path.parent_path());
  DaDor::BASEIMAGE image{};
  if (DaDor::BaseImage_CreateArgb8(w, h, &image) != 0) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba c = dot(x, y);
      DaDor::BaseImage_SetDotRgba(&image, x, y, c.r, c.g, c.b, c.a);
    }
  const std::string s = path.string();
  const std::u16string name(s.begin(), s.end());
  const int r = DaDor::BaseImage_SavePng(name.c_str(), &image, 9);
  DaDor::BaseImage_Release(&image);
  if (r != 0) std::fprintf(stderr, "%s: cannot write %s\n", tool, s.c_str());
  return r == 0;
}

}  // namespace tools
