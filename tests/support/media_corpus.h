// The media corpus of tests/corpus (files made by other programs' encoders,
// each beside a reference decode; its README says what each is for).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zorbe_test {

inline std::string CorpusPath(const std::string& name) {
  return std::string(ZORBE_SOURCE_DIR) + "/tests/corpus/" + name;
}

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadCorpus(const std::string& name) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(CorpusPath(name).c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

}  // namespace zorbe_test
