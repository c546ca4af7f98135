#include "engine/blend_cache.h"

#include <algorithm>
#include <climits>

#include "engine/interfaces.h"

namespace {

// A mode no caller uses: the next call always reaches the library.
constexpr BlendCachePair kUnknown{INT32_MIN, INT32_MIN};
BlendCachePair g_cached{0, 255};

}  // namespace

void SetBlendModeCached(EngineBlendMode mode, int param) {
  param = std::clamp(param, 0, 255);
  if (g_cached.mode == mode && g_cached.param == param) return;
  EngineLibrary& lib = Lib();
  switch (mode) {
    case 0:
      if (param == 255)
        lib.SetBlendMode(0, 255);
      else
        lib.SetBlendMode(1, param);
      break;
    case 1: lib.SetBlendMode(2, param); break;
    case 2: lib.SetBlendMode(3, param); break;
    case 5: lib.SetBlendMode(1, param); break;
    case 6: lib.SetBlendMode(10, param); break;
    case 7: lib.SetBlendMode(11, param); break;
    default:  // 3, 4 and unknown modes: the library keeps its mode
      break;
  }
  g_cached = {mode, param};
}

BlendCachePair CachedBlendMode() { return g_cached; }

void ResetBlendCache() { g_cached = kUnknown; }
