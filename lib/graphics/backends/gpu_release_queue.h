// The GL objects of Shader handles deleted off the context's thread. GL is
// called only on the thread that owns the context, so such a deletion
// cannot release its shader and program there; forgetting them would leak
// them until the context goes. Their names wait here instead, taken out of
// the record before the handle goes, and the context's thread releases them
// at its next flush, its next shader release or the device's end.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "lib/graphics/backends/gpu_filters.h"
#include "lib/graphics/shader.h"

namespace DaDor {

// A shader's GL names: the shader (a vertex shader or a fragment one) and
// the program made of it (0: none).
struct GpuShaderNames {
  uint32_t shader = 0;
  uint32_t program = 0;
  bool vertex = false;
};

class GpuShaderReleaseQueue {
 public:
  // Takes the record's GL names into the queue; the record keeps none.
  void Take(ShaderRecord* record) {
    GpuShaderNames names;
    names.shader = static_cast<uint32_t>(record->backendStore[kGpuShaderStoreShader]);
    names.program = static_cast<uint32_t>(record->backendStore[kGpuShaderStoreProgram]);
    names.vertex = record->backendStore[kGpuShaderStoreVertex] != 0;
    GpuFx_ForgetShaderRecord(record);
    if (!names.shader && !names.program) return;
    const std::lock_guard<std::mutex> hold(lock_);
    queued_.push_back(names);
    any_.store(true);
  }
  // Runs `release(names)` for each queued shader (on the context's thread,
  // the context current) and empties the queue.
  template <class Release>
  void ReleaseAll(Release&& release) {
    for (const GpuShaderNames& names : TakeAll()) release(names);
  }
  // Empties the queue without a release (the context went, and its objects
  // with it).
  void Drop() { TakeAll(); }
  bool Empty() const { return !any_.load(); }

 private:
  std::vector<GpuShaderNames> TakeAll() {
    std::vector<GpuShaderNames> out;
    if (!any_.load()) return out;
    const std::lock_guard<std::mutex> hold(lock_);
    out.swap(queued_);
    any_.store(false);
    return out;
  }

  std::mutex lock_;
  std::vector<GpuShaderNames> queued_;
  std::atomic<bool> any_{false};
};

}  // namespace DaDor
