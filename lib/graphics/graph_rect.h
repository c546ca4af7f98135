// A rectangle of dots, {left, top, right, bottom}: left and top inside,
// right and bottom outside. The one shape a frame's damage has on its way
// from the engine (where the tasks' reaches are rectangles of this kind)
// through the front end to the device's damage clip and the present.
#pragma once
#include <algorithm>
#include <cstdint>

namespace DaDor {

// Plain data (records holding it are cleared with memset): a rectangle that
// must start empty is made with {}.
struct GraphRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  bool Empty() const { return right <= left || bottom <= top; }
  // Every dot of `inner` is a dot of this one (an empty one always is).
  bool Contains(const GraphRect& inner) const {
    return inner.Empty() ||
           (left <= inner.left && top <= inner.top && inner.right <= right && inner.bottom <= bottom && !Empty());
  }
  GraphRect Intersect(const GraphRect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
  bool operator==(const GraphRect&) const = default;
};

}  // namespace DaDor
