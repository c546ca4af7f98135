/*
 * Keeps a fixed array of window records, found by window pointer or by index. A description such
 * as DescFor builds goes into Create, and the index it returns then serves Resize, Record and
 * Release. Making and releasing records keeps count_ equal to the number in use, so Count needs no
 * scan.
 */
#include "lib/graphics/backends/gl3/gl3_swap_chain.h"

#include "lib/base/log.h"

namespace DaDor {

namespace {

constexpr uint32_t kSwapChainRgba8 = 0x8058;  // GL_RGBA8

}  // namespace

Gl3SwapChainDesc Gl3SwapChainTable::DescFor(int width, int height, int refreshRate, int windowed) {
  Gl3SwapChainDesc d{};
  d.width = width;
  d.height = height;
  d.refreshNumerator = refreshRate > 0 ? refreshRate : 60;
  d.refreshDenominator = 1;
  d.format = kSwapChainRgba8;
  d.sampleCount = 1;
  d.sampleQuality = 0;
  d.bufferCount = 2;
  d.windowed = windowed ? 1 : 0;
  return d;
}

int Gl3SwapChainTable::Create(const void* window, const Gl3SwapChainDesc& desc) {
  int free = -1;
  for (int i = 0; i < kGl3SwapChainRecords; ++i) {
    const Gl3SwapChain& r = records_[i];
    if (r.used && r.window == window) return i;
    // The first free slot is only noted: after a release, a free slot can come before the window's
    // own record, so the scan goes on rather than give the window a second one.
    if (!r.used && free < 0) free = i;
  }
  if (free < 0) return -1;
  if (desc.windowed)
    Log_FormatWide(u"[ウインドウモード %dx%d]", desc.width, desc.height);
  else
    Log_FormatWide(u"[フルスクリーンモード %dx%d]", desc.width, desc.height);
  records_[free] = {1, window, desc};
  ++count_;
  return free;
}

int Gl3SwapChainTable::Resize(int index, int width, int height) {
  if (width <= 0 || height <= 0 || index < 0 || index >= kGl3SwapChainRecords || !records_[index].used) return -1;
  records_[index].desc.width = width;
  records_[index].desc.height = height;
  return 0;
}

int Gl3SwapChainTable::Release(const void* window, int index) {
  // A non-null window decides alone and index is ignored. Clearing the record zeroes used, which
  // frees the slot.
  if (window) {
    for (Gl3SwapChain& r : records_)
      if (r.used && r.window == window) {
        r = {};
        --count_;
        return 0;
      }
    return -1;
  }
  if (index < 0 || index >= kGl3SwapChainRecords || !records_[index].used) return -1;
  records_[index] = {};
  --count_;
  return 0;
}

void Gl3SwapChainTable::ReleaseAll() {
  for (Gl3SwapChain& r : records_) r = {};
  count_ = 0;
}

const Gl3SwapChain* Gl3SwapChainTable::Record(int index) const {
  return index >= 0 && index < kGl3SwapChainRecords && records_[index].used ? &records_[index] : nullptr;
}

}  // namespace DaDor
