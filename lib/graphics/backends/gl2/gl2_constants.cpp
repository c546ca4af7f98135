/*
 * Keeps constant values per kind and set, decides which set owns a register, and passes owned
 * values on to the sink. Set and ResetUseArea adjust owners register by register, while Apply
 * rebuilds them from the recorded ranges when the mask changes. All three send through Upload,
 * which brings the device copy up to date before calling the sink. Resend replays that copy. The
 * owner table has to be right before Upload runs, because Upload may read its values through it.
 */
#include "lib/graphics/backends/gl2/gl2_constants.h"

#include <algorithm>
#include <cstring>

namespace DaDor {

namespace {

// Both tables are indexed by ShaderConstKind, so their order must follow the enum. Their product
// is the byte size of a kind's storage: 256 x 16 = 4096 for vertex floats, 16 x 4 = 64 for vertex
// bools.
constexpr int kRegisters[kShaderConstKinds] = {256, 16, 16, 224, 16, 16};
constexpr int kConstantUnits[kShaderConstKinds] = {16, 16, 4, 16, 16, 4};

}  // namespace

int ShaderConst_UnitSize(ShaderConstKind kind) { return kConstantUnits[static_cast<int>(kind)]; }

// ---------------------------------------------------------------- ranges

void RangeList::Add(int start, int count) {
  if (count <= 0) return;
  int s = start, e = start + count;
  std::vector<RegisterRange> out;
  bool placed = false;
  // One pass over the sorted list, with s and e growing as ranges merge. With {0,4} and {8,12}
  // held, Add(4, 4) touches both and leaves the single range {0,12}.
  for (const RegisterRange& r : ranges_) {
    if (r.end < s) {
      out.push_back(r);  // wholly before, not touching
    } else if (r.start > e) {
      if (!placed) {
        out.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(e)});
        placed = true;
      }
      out.push_back(r);
    } else {
      // Overlapping or touching: merged.
      s = std::min<int>(s, r.start);
      e = std::max<int>(e, r.end);
    }
  }
  // Nothing lay beyond the new range, so it goes last.
  if (!placed) out.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(e)});
  ranges_ = std::move(out);
}

void RangeList::Cut(int start, int count) {
  if (count <= 0) return;
  const int s = start, e = start + count;
  std::vector<RegisterRange> out;
  for (const RegisterRange& r : ranges_) {
    // A range that only touches the cut stays whole, unlike in Add, where touching ranges merge.
    if (r.end <= s || r.start >= e) {
      out.push_back(r);
      continue;
    }
    // Up to two pieces survive: cutting 3..7 out of {0,10} leaves {0,3} and {7,10}.
    if (r.start < s) out.push_back({r.start, static_cast<uint16_t>(s)});
    if (r.end > e) out.push_back({static_cast<uint16_t>(e), r.end});
  }
  ranges_ = std::move(out);
}

// ---------------------------------------------------------------- cache

ShaderConstCache::ShaderConstCache() { Clear(); }

void ShaderConstCache::Clear() {
  slots_.assign(kShaderConstKinds, std::vector<Slot>(kShaderConstSets));
  owner_.assign(kShaderConstKinds, std::vector<uint8_t>(kShaderConstMaxRegisters, kNoOwner));
  device_.assign(kShaderConstKinds, std::vector<uint8_t>());
  for (int k = 0; k < kShaderConstKinds; ++k) {
    const size_t bytes = static_cast<size_t>(kRegisters[k]) * static_cast<size_t>(kConstantUnits[k]);
    device_[static_cast<size_t>(k)].assign(bytes, 0);
    for (Slot& s : slots_[static_cast<size_t>(k)]) {
      s.values.assign(bytes, 0);
      s.used.assign(static_cast<size_t>(kRegisters[k]), 0);
    }
  }
  std::fill(std::begin(active_), std::end(active_), false);
  // -1 equals no masked value, so the next Apply does its work even for mask 0. The sink and the
  // shaders-in-use flag are left as they are.
  mask_ = -1;
}

bool ShaderConstCache::InBounds(ShaderConstKind kind, int set, int start, int count) {
  const int k = static_cast<int>(kind);
  return k >= 0 && k < kShaderConstKinds && set >= 0 && set < kShaderConstSets && start >= 0 && count >= 0 &&
         start + count <= kRegisters[k];
}

const uint8_t* ShaderConstCache::DeviceCopy(ShaderConstKind kind, int reg) const {
  return device_[K(kind)].data() + static_cast<size_t>(reg) * static_cast<size_t>(kConstantUnits[K(kind)]);
}

int ShaderConstCache::Set(ShaderConstKind kind, int set, int start, const void* values, int count, bool markUse) {
  if (!InBounds(kind, set, start, count) || (!values && count > 0)) return -1;
  if (count == 0) return 0;
  Slot& s = slot(kind, set);
  const size_t unit = static_cast<size_t>(kConstantUnits[K(kind)]);
  // The range matters to Apply, which rebuilds owners from ranges alone. Registers stored without
  // markUse can be owned now but lose that owner when another mask is applied, unless an earlier
  // range covers them.
  if (markUse) s.ranges.Add(start, count);
  std::memcpy(s.values.data() + static_cast<size_t>(start) * unit, values, static_cast<size_t>(count) * unit);
  bool higherOwns = false;
  std::vector<uint8_t>& owner = owner_[K(kind)];
  for (int r = start; r < start + count; ++r) {
    s.used[static_cast<size_t>(r)] = 1;
    // An inactive set only stores its values; they reach the device when Apply makes the set
    // active and it owns the registers.
    if (!active_[set]) continue;
    uint8_t& o = owner[static_cast<size_t>(r)];
    if (o == kNoOwner || o <= set)
      o = static_cast<uint8_t>(set);
    else
      higherOwns = true;
  }
  // If a higher set owns even one register of the run, the caller's values must not overwrite it,
  // so null makes Upload gather each register from its owner.
  if (active_[set]) Upload(kind, start, higherOwns ? nullptr : static_cast<const uint8_t*>(values), count);
  return 0;
}

int ShaderConstCache::ResetUseArea(ShaderConstKind kind, int set, int start, int count) {
  if (!InBounds(kind, set, start, count)) return -1;
  if (count == 0) return 0;
  Slot& s = slot(kind, set);
  s.ranges.Cut(start, count);
  bool moved = false;
  std::vector<uint8_t>& owner = owner_[K(kind)];
  for (int r = start; r < start + count; ++r) {
    // Only the use mark goes; the stored value stays in the slot.
    s.used[static_cast<size_t>(r)] = 0;
    uint8_t& o = owner[static_cast<size_t>(r)];
    // A register owned by another set, or by none, is not affected on the device.
    if (o != set) continue;
    o = kNoOwner;
    // Only a set that takes part can own a register.
    for (int lower = set - 1; lower >= 0; --lower)
      if (active_[lower] && slot(kind, lower).used[static_cast<size_t>(r)]) {
        o = static_cast<uint8_t>(lower);
        moved = true;
        break;
      }
  }
  // The whole run is sent if at least one register found a new owner. With sets 1 and 3 active and
  // both having written register 5, resetting it for set 3 sends set 1's value.
  if (moved) Upload(kind, start, nullptr, count);
  return 0;
}

int ShaderConstCache::Apply(int mask) {
  // Refused before mask_ changes, so the same mask can still be applied once a device is there.
  if (!sink_) return -1;
  mask &= 0xF;
  if (mask == mask_) return 0;
  mask_ = mask;
  for (int i = 0; i < kShaderConstSets; ++i) active_[i] = (mask >> i) & 1;
  for (int k = 0; k < kShaderConstKinds; ++k) {
    const auto kind = static_cast<ShaderConstKind>(k);
    std::vector<uint8_t> fresh(kShaderConstMaxRegisters, kNoOwner);
    // Sets are painted in ascending order, so a higher active set overwrites a lower one where
    // their ranges overlap.
    for (int set = 0; set < kShaderConstSets; ++set) {
      if (!active_[set]) continue;
      for (const RegisterRange& r : slot(kind, set).ranges.Ranges())
        std::fill(fresh.begin() + r.start, fresh.begin() + r.end, static_cast<uint8_t>(set));
    }
    std::vector<uint8_t>& owner = owner_[static_cast<size_t>(k)];
    // Copied before the assignment below, since owner refers to the live table. The new owners
    // must be in place before the Upload calls further down.
    const std::vector<uint8_t> old = owner;
    owner = fresh;
    // Finds runs whose owner is new. Old owners 0,0,0,none against fresh 1,1,0,1 send registers
    // 0..1 and then 3. A register that loses its owner is not sent.
    for (int r = 0; r < kRegisters[k];) {
      if (!(fresh[static_cast<size_t>(r)] != kNoOwner &&
            fresh[static_cast<size_t>(r)] != old[static_cast<size_t>(r)])) {
        ++r;
        continue;
      }
      int end = r;
      while (end < kRegisters[k] && fresh[static_cast<size_t>(end)] != kNoOwner &&
             fresh[static_cast<size_t>(end)] != old[static_cast<size_t>(end)])
        ++end;
      Upload(kind, r, nullptr, end - r);
      r = end;
    }
  }
  return 0;
}

int ShaderConstCache::Upload(ShaderConstKind kind, int start, const uint8_t* values, int count) {
  if (!sink_) return -1;
  const size_t unit = static_cast<size_t>(kConstantUnits[K(kind)]);
  uint8_t* copy = device_[K(kind)].data() + static_cast<size_t>(start) * unit;
  if (values) {
    // memmove allows the values to lie in the device copy itself, as a pointer from DeviceCopy
    // does.
    std::memmove(copy, values, static_cast<size_t>(count) * unit);
  } else {
    for (int r = start; r < start + count; ++r) {
      const uint8_t o = owner_[K(kind)][static_cast<size_t>(r)];
      uint8_t* dest = device_[K(kind)].data() + static_cast<size_t>(r) * unit;
      // A register no set owns keeps the value the device has.
      if (o != kNoOwner) std::memcpy(dest, slot(kind, o).values.data() + static_cast<size_t>(r) * unit, unit);
    }
  }
  // With the shaders not in use the copy is still updated, so a later Resend carries the values.
  if (shadersInUse_) sink_(kind, start, copy, count);
  return 0;
}

// Sends whole register files without looking at owners or at the shaders-in-use flag.
int ShaderConstCache::Resend() {
  if (!sink_) return -1;
  for (int k = 0; k < kShaderConstKinds; ++k)
    sink_(static_cast<ShaderConstKind>(k), 0, device_[static_cast<size_t>(k)].data(), kRegisters[k]);
  return 0;
}

}  // namespace DaDor
