// The shader-constant cache: every shader constant of the back end goes
// through it. Six kinds of constant registers (vertex float, int, bool;
// fragment float, int, bool) are shared by four constant sets (0 the
// library's own, 1 the image filters and mask, 2 the model back end, 3 the
// program's own shaders). A register's value on the device is that of the
// highest-numbered active set whose ranges cover it; only registers whose
// value changes are sent, in contiguous runs, one call a run and kind.
//
// The device side is a sink the owner passes in (on GL: uniform arrays of
// the program in use); the cache keeps a copy of what it last sent, which a
// restored device gets again (Resend).
//
// A range that reaches past a kind's register count is refused (nothing
// stored); removing a set's range gives each register to the highest
// *active* set below that has written it.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace DaDor {

enum class ShaderConstKind : int { VertexFloat, VertexInt, VertexBool, FragmentFloat, FragmentInt, FragmentBool };
constexpr int kShaderConstKinds = 6;
constexpr int kShaderConstSets = 4;
constexpr int kShaderConstMaxRegisters = 256;
constexpr uint8_t kNoOwner = 255;
int ShaderConst_UnitSize(ShaderConstKind kind);  // 16 or 4 bytes

// An ordered list of disjoint, non-touching half-open ranges of registers.
struct RegisterRange {
  uint16_t start, end;
  bool operator==(const RegisterRange&) const = default;
};
class RangeList {
 public:
  void Add(int start, int count);
  void Cut(int start, int count);
  const std::vector<RegisterRange>& Ranges() const { return ranges_; }
  void Clear() { ranges_.clear(); }

 private:
  std::vector<RegisterRange> ranges_;
};

class ShaderConstCache {
 public:
  // Sends `count` registers of `kind` from `start` (count x unit bytes).
  using Sink = std::function<void(ShaderConstKind kind, int start, const uint8_t* values, int count)>;

  ShaderConstCache();
  // The initial state: nothing written, no owner, no set active.
  void Clear();
  // With a device the sink is called; without one Apply and Upload fail.
  void SetDevice(Sink sink) { sink_ = std::move(sink); }
  void DropDevice() { sink_ = nullptr; }
  // When off, values are only recorded as the device copy (the shaders
  // are not in use).
  void SetShadersInUse(bool on) { shadersInUse_ = on; }
  bool ShadersInUse() const { return shadersInUse_; }

  // Stores `count` registers of a set (and brings the device up to date
  // when the set is active); `markUse` adds the range to the set's ranges.
  // -1 for a kind, set or range out of bounds.
  int Set(ShaderConstKind kind, int set, int start, const void* values, int count, bool markUse);
  // The set stops using the registers; -1 out of bounds.
  int ResetUseArea(ShaderConstKind kind, int set, int start, int count);
  // Makes exactly the sets of `mask` (bits 0..3) active and sends every
  // register whose owner changes; -1 without a device, 0 at once for the
  // mask in force.
  int Apply(int mask);
  // Sends the device copy of every kind again (a restored device).
  int Resend();

  int ActiveMask() const { return mask_; }
  uint8_t Owner(ShaderConstKind kind, int reg) const { return owner_[K(kind)][static_cast<size_t>(reg)]; }
  const uint8_t* DeviceCopy(ShaderConstKind kind, int reg) const;
  const RangeList& Ranges(ShaderConstKind kind, int set) const { return slot(kind, set).ranges; }

 private:
  struct Slot {
    RangeList ranges;
    std::vector<uint8_t> values;
    std::vector<uint8_t> used;
  };
  static size_t K(ShaderConstKind kind) { return static_cast<size_t>(kind); }
  Slot& slot(ShaderConstKind kind, int set) { return slots_[K(kind)][static_cast<size_t>(set)]; }
  const Slot& slot(ShaderConstKind kind, int set) const { return slots_[K(kind)][static_cast<size_t>(set)]; }
  static bool InBounds(ShaderConstKind kind, int set, int start, int count);
  // Sends a run: `values`, or (null) each register's owner's value (a
  // register without owner keeps the device's value).
  int Upload(ShaderConstKind kind, int start, const uint8_t* values, int count);

  std::vector<std::vector<Slot>> slots_;
  std::vector<std::vector<uint8_t>> owner_;
  std::vector<std::vector<uint8_t>> device_;
  bool active_[kShaderConstSets] = {};
  int mask_ = -1;
  bool shadersInUse_ = true;
  Sink sink_;
};

}  // namespace DaDor
