// Byte builders for RIFF/WAVE fixtures and a memory stream over them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/file.h"

namespace sound_test {

inline void Put16(std::vector<uint8_t>& v, uint32_t x, bool bigEndian = false) {
  const uint8_t lo = static_cast<uint8_t>(x), hi = static_cast<uint8_t>(x >> 8);
  v.push_back(bigEndian ? hi : lo);
  v.push_back(bigEndian ? lo : hi);
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x, bool bigEndian = false) {
  Put16(v, bigEndian ? x >> 16 : x & 0xffff, bigEndian);
  Put16(v, bigEndian ? x & 0xffff : x >> 16, bigEndian);
}

struct FmtFields {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint32_t avg = 0;    // 0: computed
  uint16_t align = 0;  // 0: computed
  uint16_t bits = 16;
  int size = 16;  // chunk size: 16, 18 or more (extra bytes are zero)
  // The extensible record (tag 0xFFFE, size 40): valid bits and the tag in
  // the sub-format identifier.
  uint16_t validBits = 0;
  uint16_t subTag = 0;
  uint32_t mask = 0;  // the speakers of the channels
};

inline std::vector<uint8_t> FmtChunkBody(const FmtFields& f, bool bigEndian = false) {
  std::vector<uint8_t> b;
  const uint16_t align = f.align ? f.align : static_cast<uint16_t>(f.channels * f.bits / 8);
  Put16(b, f.tag, bigEndian);
  Put16(b, f.channels, bigEndian);
  Put32(b, f.rate, bigEndian);
  Put32(b, f.avg ? f.avg : align * f.rate, bigEndian);
  Put16(b, align, bigEndian);
  Put16(b, f.bits, bigEndian);
  if (f.tag == 0xfffe && f.size >= 40) {
    Put16(b, 22, bigEndian);
    Put16(b, f.validBits, bigEndian);
    Put32(b, f.mask, bigEndian);
    Put32(b, f.subTag, bigEndian);
    Put16(b, 0, bigEndian);
    Put16(b, 0x0010, bigEndian);
    const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 8);
  }
  b.resize(static_cast<size_t>(f.size), 0);
  return b;
}

// RIFF/WAVE images chunk by chunk: little-endian RIFF, big-endian RIFX, or
// RF64 (whose data chunk declares 0xFFFFFFFF and the ds64 chunk its size).
class WaveBuilder {
 public:
  explicit WaveBuilder(bool bigEndian = false) : bigEndian_(bigEndian) {}
  WaveBuilder& chunk(const char* id, const std::vector<uint8_t>& body, int64_t declaredSize = -1) {
    body_.insert(body_.end(), id, id + 4);
    Put32(body_, static_cast<uint32_t>(declaredSize >= 0 ? declaredSize : static_cast<int64_t>(body.size())),
          bigEndian_);
    body_.insert(body_.end(), body.begin(), body.end());
    if (body.size() & 1) body_.push_back(0);
    return *this;
  }
  WaveBuilder& fmt(const FmtFields& f) { return chunk("fmt ", FmtChunkBody(f, bigEndian_)); }
  WaveBuilder& data(const std::vector<uint8_t>& d, int64_t declaredSize = -1) {
    dataSize_ = d.size();
    return chunk("data", d, declaredSize);
  }
  std::vector<uint8_t> bytes(const char* riff = "RIFF", const char* wave = "WAVE") const {
    std::vector<uint8_t> out(riff, riff + 4);
    Put32(out, static_cast<uint32_t>(body_.size() + 4), bigEndian_);
    out.insert(out.end(), wave, wave + 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }
  // RF64 with a ds64 chunk that gives the data size of the last data().
  std::vector<uint8_t> rf64Bytes() const {
    std::vector<uint8_t> out = {'R', 'F', '6', '4', 0xff, 0xff, 0xff, 0xff, 'W', 'A', 'V', 'E', 'd', 's', '6', '4'};
    Put32(out, 28);
    const uint64_t sizes[3] = {body_.size() + 4 + 36, dataSize_, 0};
    for (uint64_t v : sizes) {
      Put32(out, static_cast<uint32_t>(v));
      Put32(out, static_cast<uint32_t>(v >> 32));
    }
    Put32(out, 0);  // no table
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  bool bigEndian_;
  uint64_t dataSize_ = 0;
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
