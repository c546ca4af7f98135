// The picture tools' PNG writer: a picture of w x h dots, each asked of
// `dot`, written by the library's writer of pictures drawn in code (the
// folders are made).
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "lib/base/file_path.h"
#include "lib/image/image_save.h"

namespace tools {

using Rgba = DaDor::DotRgba;

// False, after a line on stderr naming `tool` and the file, when it cannot
// be made or written.
inline bool WritePng(const char* tool, const std::filesystem::path& path, int w, int h,
                     const std::function<Rgba(int, int)>& dot) {
  std::filesystem::create_directories(path.parent_path());
  const std::string s = path.string();
  const int r = DaDor::BaseImage_SavePngOfDots(DaDor::File_Utf8ToUtf16(s).c_str(), w, h, dot);
  if (r != 0) std::fprintf(stderr, "%s: cannot write %s\n", tool, s.c_str());
  return r == 0;
}

}  // namespace tools
