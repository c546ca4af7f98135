// Fuzz target: the save container ("zorbe.global", the slots) and its LZSS
// decoder over arbitrary bytes; a container that unpacks must pack back to
// one that unpacks to the same data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/tlz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The raw size the file claims, as a reader expecting exactly it would.
  const size_t claimed = size >= 20 ? (size_t(data[16]) | size_t(data[17]) << 8 | size_t(data[18] & 0x01) << 16) : 0;
  std::vector<uint8_t> out;
  if (TlzUnpack(data, size, claimed, out) == TlzResult::Ok) {
    if (out.size() != claimed) std::abort();
    const std::vector<uint8_t> packed = TlzPack(out.data(), out.size());
    std::vector<uint8_t> back;
    if (TlzUnpack(packed.data(), packed.size(), claimed, back) != TlzResult::Ok || back != out) std::abort();
  }
  if (size > 0) {
    std::vector<uint8_t> raw(size_t(data[0]) * 17 + 1);
    LzssDecode(data, size, raw.data(), raw.size());
  }
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  std::vector<uint8_t> text(3000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("abcabcabd"[i % 9]);
  seeds->push_back(TlzPack(text.data(), text.size()));
  seeds->push_back(TlzPack(text.data(), 10));  // stored
}
