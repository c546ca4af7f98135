// The constant registers of the GL 2.1 model programs (register files of
// vec4 registers, read by the programs as arrays of uniforms). A draw writes what it needs into a staging file;
// each program keeps a copy of what GL holds for it, so only registers
// whose values differ are sent, one call a run of neighbouring registers.
// The copy belongs to the program: a program made again (relinked, or after
// a device reset) starts with nothing known and gets every register.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DaDor {

// A file of vec4 registers as a draw writes them.
class Gl2RegisterFile {
 public:
  explicit Gl2RegisterFile(int count) : values_(static_cast<size_t>(count) * 4, 0.0f) {}
  int Count() const { return static_cast<int>(values_.size() / 4); }
  // `count` registers from `reg` (count x 4 floats); out of the file: nothing.
  void Set(int reg, const float* values, int count = 1);
  void Set(int reg, float x, float y, float z, float w);
  const float* At(int reg) const { return values_.data() + static_cast<size_t>(reg) * 4; }

 private:
  std::vector<float> values_;
};

// What one program's file holds on the device.
class Gl2ProgramRegisters {
 public:
  // Sends `count` registers (count x 4 floats) to the program's array from
  // the register at `location` on.
  using Sink = void (*)(int location, const float* values, int count);

  // The locations of the program's registers (-1: the program does not
  // read it; such a register is never sent). Nothing is known yet.
  void Start(std::vector<int> locations);
  // Nothing is known: every register is sent by the next Send.
  void Forget();
  bool Started() const { return !locations_.empty(); }
  // Sends the registers [start, start + count) of `file` whose values
  // differ from what the program holds (or are not known); returns the
  // number of calls made.
  int Send(const Gl2RegisterFile& file, int start, int count, Sink sink);

 private:
  bool Differs(const Gl2RegisterFile& file, int reg) const;
  std::vector<int> locations_;
  std::vector<float> held_;
  std::vector<uint8_t> known_;
};

}  // namespace DaDor
