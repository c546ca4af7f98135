// Fuzz target: the checks a game-state block read from a save slot passes
// before the interpreter takes it over. The input patches bytes of a blank
// block, weighted toward the symbol links, names and position fields; a
// block that is accepted must have every name terminated and chains that
// end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "script/script_save.h"

namespace {

GameStateBlock& Blank() {
  static std::unique_ptr<GameStateBlock> block = [] {
    auto b = std::make_unique<GameStateBlock>();
    std::memset(b.get(), 0, sizeof(GameStateBlock));
    b->ResumeFileLine = 1;
    return b;
  }();
  return *block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameStateBlock& b = Blank();
  auto* bytes = reinterpret_cast<uint8_t*>(&b);
  const size_t symbols = offsetof(GameStateBlock, Symbols);
  std::vector<size_t> touched;
  // Each patch: 3 bytes of offset (into the symbol table, or anywhere when
  // the top bit is set) and a byte value.
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const size_t raw = size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2] & 0x7f) << 16;
    const size_t offset = (data[i + 2] & 0x80) ? raw % sizeof(GameStateBlock)
                                               : symbols + raw % (sizeof b.Symbols + 4 * 5 + sizeof b.ResumeFile);
    bytes[offset] = data[i + 3];
    touched.push_back(offset);
  }
  if (CheckLoadedBlock(b, nullptr)) {
    for (int i = 0; i < kScriptSymbolCount; ++i) {
      if (::strnlen(reinterpret_cast<const char*>(b.Symbols[i]), 128) >= 128) std::abort();
      int32_t k = i;
      for (int steps = 0; k != 0; ++steps) {
        if (steps > kScriptSymbolCount || k < 0 || k >= kScriptSymbolCount) std::abort();
        std::memcpy(&k, b.Symbols[k] + 136, sizeof k);
      }
    }
    if (b.SymbolOverflowNext < 0 || b.SymbolOverflowNext >= kScriptSymbolCount) std::abort();
  }
  for (size_t offset : touched) bytes[offset] = 0;
  b.SymbolOverflowNext = 0;
  b.ResumeFileLine = 1;
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Two records linked to each other (a loop), and a name without its end.
  seeds->push_back({0x88, 0x00, 0x00, 0x01, 0x14, 0x01, 0x00, 0x00});
  std::vector<uint8_t> name;
  for (int i = 0; i < 128; ++i) name.insert(name.end(), {uint8_t(i), 0x00, 0x00, 'A'});
  seeds->push_back(name);
}
