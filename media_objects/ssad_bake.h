// SSAD key interpolation and baking: the key-framed tracks of a loaded
// motion turned into one value per frame, each part composed with its
// parent so that a drawn part carries its final position, angle, scale,
// opacity, visibility and flips.
//
// A baked motion is an SsadMotion whose every track holds exactly
// last frame + 1 keys, key j the value at motion frame j. Values keep the
// file's fixed point: one unit is 1 / value scale (angles in radians).
// User-data frames without a key of their own hold frame -1 and raise
// nothing. A motion of last frame 0 bakes its one frame.
//
// Parent links are found by identifier; the hide and flip walks follow the
// part at index parent identifier + 1, bounds-checked and at most part
// count steps long.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media_objects/ssad.h"

// The value of a value track between key k and the next key n at motion
// frame f, in the file's fixed point (interpolation 0 step, 1 linear,
// 2 hermite, 3 bezier).
int32_t SsadInterpolateKey(const SsadValueKey& k, const SsadValueKey& n, int f);
// The bezier ease of one key interval: the curve from (x0, y0) to (x1, y1)
// with control points (cx0, cy0) and (cx1, cy1), read at x0 + (x1 - x0) t
// by bisection (seven halving steps).
float SsadBezierEase(float x0, float y0, float x1, float y1, float cx0, float cy0, float cx1, float cy1, float t);
// The eight corner offsets between two vertex keys at motion frame f.
void SsadInterpolateVertexKey(const SsadVertexKey& k, const SsadVertexKey& n, int f, int32_t out[8]);
// A value track at motion frame f: round(scale x fallback) with no keys or
// before the first key, else the interpolated value clamped to
// [minimum x scale, maximum x scale]; the last key's value holds after it.
int32_t SsadEvaluateTrack(const SsadTrack<SsadValueKey>& track, int f, int valueScale, double minimum, double maximum,
                          double fallback);
// The value track limits and defaults (in units of the value scale).
struct SsadTrackRange {
  double minimum, maximum, fallback;
};
SsadTrackRange SsadRangeOf(int valueTrack);

// Composed values of one part at one frame.
struct SsadComposed {
  float x = 0, y = 0, angle = 0, scaleX = 1, scaleY = 1, alpha = 1;
  bool hide = false, flipH = false, flipV = false;
};

// The whole motion baked (null for a motion without parts or when memory
// runs out). bakeOption 0 leaves PRIO unevaluated.
std::unique_ptr<SsadMotion> SsadBakeAll(const SsadMotion& m, int bakeOption);
// Frame f alone, as a baked motion of last frame 0 (null for a frame
// outside 0..last frame).
std::unique_ptr<SsadMotion> SsadBakeFrame(const SsadMotion& m, int f);

// True when every track of the motion holds one key per frame.
bool SsadIsBaked(const SsadMotion& m);

// The draw order of frame f: part indices 1..count - 1 sorted by priority
// (hit-area parts last, at value scale x 128), lower first; the exchange
// sort keeps no promise for equal priorities. Entry 0 is unused (0).
std::vector<int32_t> SsadBuildDrawOrder(const SsadMotion& m, int f);
