// Byte builders for RIFF/WAVE fixtures and a memory stream over them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/file.h"

namespace sound_test {

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xffff);
  Put16(v, x >> 16);
}

struct FmtFields {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint32_t avg = 0;    // 0: computed
  uint16_t align = 0;  // 0: computed
  uint16_t bits = 16;
  int size = 16;  // chunk size: 16, 18 or more (extra bytes are zero)
};

inline std::vector<uint8_t> FmtChunkBody(const FmtFields& f) {
  std::vector<uint8_t> b;
  const uint16_t align = f.align ? f.align : static_cast<uint16_t>(f.channels * f.bits / 8);
  Put16(b, f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  Put32(b, f.avg ? f.avg : align * f.rate);
  Put16(b, align);
  Put16(b, f.bits);
  b.resize(static_cast<size_t>(f.size), 0);
  return b;
}

class WaveBuilder {
 public:
  WaveBuilder& chunk(const char* id, const std::vector<uint8_t>& body, int64_t declaredSize = -1) {
    body_.insert(body_.end(), id, id + 4);
    Put32(body_, static_cast<uint32_t>(declaredSize >= 0 ? declaredSize : static_cast<int64_t>(body.size())));
    body_.insert(body_.end(), body.begin(), body.end());
    if (body.size() & 1) body_.push_back(0);
    return *this;
  }
  WaveBuilder& fmt(const FmtFields& f) { return chunk("fmt ", FmtChunkBody(f)); }
  WaveBuilder& data(const std::vector<uint8_t>& d, int64_t declaredSize = -1) { return chunk("data", d, declaredSize); }
  std::vector<uint8_t> bytes(const char* riff = "RIFF", const char* wave = "WAVE") const {
    std::vector<uint8_t> out(riff, riff + 4);
    Put32(out, static_cast<uint32_t>(body_.size() + 4));
    out.insert(out.end(), wave, wave + 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  std::vector<uint8_t> body_;
};

template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& v) {
  std::vector<uint8_t> out(v.size() * sizeof(T));
  if (!v.empty()) std::memcpy(out.data(), v.data(), out.size());
  return out;
}

// A memory stream over `bytes` (kept alive by the holder).
class MemSource {
 public:
  explicit MemSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    stream_ = DaDor::MemStream_Open(bytes_.data(), static_cast<int64_t>(bytes_.size()));
  }
  ~MemSource() { DaDor::MemStream_Close(stream_); }
  MemSource(const MemSource&) = delete;
  MemSource& operator=(const MemSource&) = delete;
  const DaDor::StreamDataFuncs* funcs() const { return DaDor::File_GetMemStreamFuncs(); }
  intptr_t data() const { return reinterpret_cast<intptr_t>(stream_); }

 private:
  std::vector<uint8_t> bytes_;
  DaDor::MemStream* stream_;
};

}  // namespace sound_test
