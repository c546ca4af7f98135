#include "lib/graphics/backends/gl2/gl2_program_registers.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace DaDor {

namespace {
// The most unchanged registers a run takes in between two that differ.
constexpr int kRegisterMergeGap = 2;
}  // namespace

void Gl2RegisterFile::Set(int reg, const float* values, int count) {
  if (reg < 0 || count <= 0 || reg + count > Count()) return;
  std::memcpy(values_.data() + static_cast<size_t>(reg) * 4, values, sizeof(float) * 4 * static_cast<size_t>(count));
}

void Gl2RegisterFile::Set(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  Set(reg, v, 1);
}

void Gl2ProgramRegisters::Start(std::vector<int> locations) {
  locations_ = std::move(locations);
  held_.assign(locations_.size() * 4, 0.0f);
  known_.assign(locations_.size(), 0);
}

void Gl2ProgramRegisters::Forget() { std::fill(known_.begin(), known_.end(), 0); }

bool Gl2ProgramRegisters::Differs(const Gl2RegisterFile& file, int reg) const {
  if (locations_[static_cast<size_t>(reg)] < 0) return false;
  if (!known_[static_cast<size_t>(reg)]) return true;
  // Bit for bit on purpose: a register sent again for -0 after 0 costs a
  // call, a value taken for another never.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits are what GL holds
  return std::memcmp(held_.data() + static_cast<size_t>(reg) * 4, file.At(reg), sizeof(float) * 4) != 0;
}

int Gl2ProgramRegisters::Send(const Gl2RegisterFile& file, int start, int count, Sink sink) {
  const int end = std::min({start + count, file.Count(), static_cast<int>(locations_.size())});
  const auto readable = [&](int reg) { return reg < end && locations_[static_cast<size_t>(reg)] >= 0; };
  int calls = 0;
  for (int reg = std::max(start, 0); reg < end;) {
    if (!Differs(file, reg)) {
      ++reg;
      continue;
    }
    // A run: the registers that differ, taking in a gap of a few unchanged
    // ones (sending a held value again costs less than another call).
    int last = reg;
    for (int next = reg + 1; readable(next);) {
      if (Differs(file, next)) {
        last = next++;
        continue;
      }
      int gapEnd = next;
      while (readable(gapEnd) && !Differs(file, gapEnd)) ++gapEnd;
      if (gapEnd - next > kRegisterMergeGap || !readable(gapEnd)) break;
      next = gapEnd;
    }
    const int n = last - reg + 1;
    sink(locations_[static_cast<size_t>(reg)], file.At(reg), n);
    ++calls;
    std::memcpy(held_.data() + static_cast<size_t>(reg) * 4, file.At(reg), sizeof(float) * 4 * static_cast<size_t>(n));
    std::fill(known_.begin() + reg, known_.begin() + reg + n, uint8_t{1});
    reg = last + 1;
  }
  return calls;
}

}  // namespace DaDor
