// Float helpers shared by the skeleton's sources: angle units and the float
// results of the double-precision functions.
#pragma once

#include <cmath>

namespace skel {

inline constexpr float kDegRad = 0.017453292f;
inline constexpr float kRadDeg = 57.295776f;

inline float Atan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float Sqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
// -1, 0 or 1.
inline float Sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

}  // namespace skel
