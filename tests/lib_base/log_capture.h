// Points the library log at a fresh temporary folder for the life of the
// object and reads the file back.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/base/log.h"
#include "tests/support/temp_dir.h"

namespace DaDor {

class LogCapture {
 public:
  explicit LogCapture(bool open = true) {
    Log_SetFolder(dir_.c_str());
    Log_SetEnabled(1);
    Log_Close();
    if (open) Log_MakeFileName();
  }
  ~LogCapture() {
    Log_Close();
    Log_SetFolder(nullptr);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string path() const { return dir_ + "/Log.txt"; }
  bool exists() const { return std::filesystem::exists(path()); }
  // The file's bytes, byte-order mark included.
  std::string bytes() const {
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The text after the byte-order mark.
  std::u16string text() const {
    std::string b = bytes();
    std::u16string out;
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      out.push_back(char16_t(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8)));
    return out;
  }

 private:
  zorbe_test::TempDir temp_{"zorbe_log"};
  const std::string dir_ = temp_.path();
};

}  // namespace DaDor
