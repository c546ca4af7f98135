// Fuzz target: the MPEG audio frame-header walker over arbitrary bytes (ID3
// tags, sync search, frame lengths), with its results checked for sense.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/sound/mp3_header.h"
#include "tests/fuzz/fuzz_corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DaDor::Mp3Layout layout;
  const int64_t n = static_cast<int64_t>(size);
  if (DaDor::Mp3_ScanFrames(data, n, &layout) == 0) {
    if (layout.dataStart < layout.audioStart || layout.dataEnd > n || layout.dataStart > layout.dataEnd ||
        layout.frames <= 0 || layout.first.frameLength <= 0)
      __builtin_trap();
  }
  if (size >= 4) {
    DaDor::Mp3FrameHeader h;
    if (DaDor::Mp3_ParseFrameHeader(data, &h) == 0 && (h.sampleRate <= 0 || h.frameLength < 0)) __builtin_trap();
  }
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Three 417-byte frames of 128 kbit/s, 44.1 kHz, behind a small ID3v2 tag
  // and before an ID3v1 tag.
  std::vector<uint8_t> f = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5, 1, 2, 3, 4, 5};
  f.resize(f.size() + 10, 0);
  for (int i = 0; i < 3; ++i) {
    const size_t at = f.size();
    f.resize(at + 417, 0);
    f[at] = 0xFF;
    f[at + 1] = 0xFB;
    f[at + 2] = 0x90;
    f[at + 3] = 0x64;
  }
  std::vector<uint8_t> tagged = f;
  tagged.resize(tagged.size() + 128, 0);
  std::copy_n("TAG", 3, tagged.end() - 128);
  seeds->push_back(f);
  seeds->push_back(tagged);
  seeds->push_back({0xFF, 0xF3, 0x50, 0xC4, 0xFF, 0xE3, 0x00, 0x00});
  AddCorpusSeed(seeds, "mpeg25_8k.mp3");
  AddCorpusSeed(seeds, "junk_false_sync.mp3");
}
