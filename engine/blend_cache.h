// The engine's blend numbers and the one cache that maps them onto the
// media library's blend modes. Every engine draw (the main object's
// overlays and present, the media objects, the presentation classes) sets
// its blend through SetBlendModeCached, so consecutive draws with the same
// pair make no library call. The cache lives here, below the media objects,
// because the frame loop's own draws must go through the same cache: a
// library call made beside it would leave the cache naming a mode the
// library no longer has.
//
//   engine mode | library call
//   0           | parameter 255: mode 0 (none) with 255; else mode 1 (alpha) with the parameter
//   1           | mode 2 (add)        2 | mode 3 (subtract)
//   3, 4        | no call (the library keeps its mode)
//   5           | mode 1 (alpha)      6 | mode 10 (alpha toward the inverted source)
//   7           | mode 11 (multiply, then alpha)
//   other       | no call
#pragma once
#include <cstdint>

using EngineBlendMode = int32_t;

struct BlendCachePair {
  int32_t mode;
  int32_t param;
};

// Clamps the parameter to 0..255; nothing when {mode, parameter} is the
// cached pair; otherwise makes the call of the table above (through the
// installed engine library) and caches the pair, also when no call is made.
void SetBlendModeCached(EngineBlendMode mode, int param);
// The cached pair ({0, 255} at start).
BlendCachePair CachedBlendMode();
// Forgets the cached pair, so that the next SetBlendModeCached reaches the
// library whatever it asks for: for a library that was restarted or whose
// blend was set around the cache, and for tests.
void ResetBlendCache();
