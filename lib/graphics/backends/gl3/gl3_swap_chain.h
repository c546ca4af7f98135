// The windows the GL 3.3 back end presents to, one record a window: what
// the window's drawable was made as (its description) and the size its
// back buffer has now. GL makes a window's back buffer with its context
// and follows the window's size by itself; the table keeps what the back
// end needs to know of it: the present compares the window's size with
// the record's and resizes the record, and a second start for a window
// finds the record it made. Record 0 is the program's window. No GL here.
#pragma once
#include <cstdint>

namespace DaDor {

constexpr int kGl3SwapChainRecords = 256;

// What a window's drawable is made as.
struct Gl3SwapChainDesc {
  int32_t width, height;                         // the back buffer
  int32_t refreshNumerator, refreshDenominator;  // the refresh rate asked for (60 / 1 when none)
  uint32_t format;                               // GL internal format of the colour buffer
  int32_t sampleCount, sampleQuality;            // 1, 0: the drawable is never multisampled
  int32_t bufferCount;                           // front and back
  int32_t windowed;                              // 1 in a window, 0 full screen
};

struct Gl3SwapChain {
  int32_t used;
  const void* window;  // the window's key (the back end's context of it)
  Gl3SwapChainDesc desc;
};

class Gl3SwapChainTable {
 public:
  // The description of the program's window for a start: the screen's
  // size, the refresh rate (0: 60), RGBA8, one sample, two buffers.
  static Gl3SwapChainDesc DescFor(int width, int height, int refreshRate, int windowed);

  // The record of `window`: the one made before (unchanged), else a free
  // one made with `desc` (logged as the window or full-screen mode it is
  // in); -1 when all 256 are in use.
  int Create(const void* window, const Gl3SwapChainDesc& desc);
  // The back buffer's new size; -1 for a zero size or a record not in use.
  int Resize(int index, int width, int height);
  // The record of `window` (null: the record `index`) is free again; -1
  // when there is none.
  int Release(const void* window, int index);
  void ReleaseAll();
  // The record (null when it is not in use) and the number in use.
  const Gl3SwapChain* Record(int index) const;
  int Count() const { return count_; }

 private:
  Gl3SwapChain records_[kGl3SwapChainRecords] = {};
  int count_ = 0;
};

}  // namespace DaDor
