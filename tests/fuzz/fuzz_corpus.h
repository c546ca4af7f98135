// Seeds from the media corpus (tests/corpus): files that other programs'
// encoders wrote.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Adds the corpus file `name` to `seeds` (nothing when it cannot be read).
inline void AddCorpusSeed(std::vector<std::vector<uint8_t>>* seeds, const char* name) {
  const std::string path = std::string(ZORBE_SOURCE_DIR) + "/tests/corpus/" + name;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  seeds->push_back(bytes);
}
