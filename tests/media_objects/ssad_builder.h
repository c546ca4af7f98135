// A byte builder for SSAD motion files in tests and fuzz seeds: the header,
// plain chunks, and track chunks with their two leading words.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/ssad.h"

namespace zorbe_test {

class SsadBuilder {
 public:
  struct Header {
    int32_t version = 204800, lastFrame = 59, flag = 0, parts = 2, fps = 30, scale = 1000;
  };
  explicit SsadBuilder(const Header& h) {
    Str("SSAD");
    for (int32_t v : {h.version, 0, h.lastFrame, h.flag, h.parts, h.fps, h.scale}) U32(static_cast<uint32_t>(v));
  }
  SsadBuilder() : SsadBuilder(Header{}) {}

  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Str(const char* tag) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(tag[i]));
  }
  // A chunk of 32-bit words.
  SsadBuilder& Chunk(const char* tag, std::initializer_list<int32_t> words) {
    Str(tag);
    U32(static_cast<uint32_t>(words.size() * 4));
    for (int32_t w : words) U32(static_cast<uint32_t>(w));
    return *this;
  }
  SsadBuilder& Part(int type) { return Chunk("PART", {type}); }
  // A track: inherit flag and rate, then the counted key count and key words,
  // plus `extra` counted words after them.
  SsadBuilder& Track(const char* tag, int32_t count, std::initializer_list<int32_t> keyWords, int extra = 0,
                     int32_t inheritFlag = 0, int32_t inheritRate = 0) {
    Str(tag);
    U32(static_cast<uint32_t>(4 + keyWords.size() * 4 + extra * 4));
    U32(static_cast<uint32_t>(inheritFlag));
    U32(static_cast<uint32_t>(inheritRate));
    U32(static_cast<uint32_t>(count));
    for (int32_t w : keyWords) U32(static_cast<uint32_t>(w));
    for (int i = 0; i < extra; ++i) U32(0xDEADBEEF);
    return *this;
  }

  std::vector<uint8_t> bytes;
};

// The motion the reader makes of a built file (null, with *status set, when it refuses it).
inline std::unique_ptr<SsadMotion> ParseSsad(const SsadBuilder& b, int* status = nullptr) {
  return SsadParse(b.bytes.data(), b.bytes.size(), status);
}

}  // namespace zorbe_test
