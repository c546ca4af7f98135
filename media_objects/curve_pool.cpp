/*
 * Keeps keyed curves in a fixed table of slots and turns a time into a value along them. A slot
 * comes from CurveAlloc and its keys are written through CurveGet; CurveSetRange must then run, or
 * CurveEvaluate finds a loop length of 0 and reads time 0, and type 2 also needs
 * CurvePrepareNewton. Evaluation wraps the time, finds the segment and blends its two keys.
 * CurveBuildFromPoints runs the whole sequence for a path, while EaseTriangular uses no slot.
 */
#include "media_objects/curve_pool.h"

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<CurveSlot[]> g_slots;

float KeyTime(const CurveKey* keys, int i) { return keys[i].time; }

// (a - b) / span, 0 when the span is not positive (keys of equal time).
float Ratio(float num, float span) { return span > 0 ? num / span : 0.0f; }

}  // namespace

bool CurvePoolCreate() {
  if (!g_slots) g_slots = std::make_unique<CurveSlot[]>(kCurvePoolSize);
  return true;
}

void CurvePoolDestroy() { g_slots.reset(); }

int CurveAlloc(int n) {
  if (!g_slots || n < 0 || n > kCurveKeyMax) return -1;
  for (int i = 0; i < kCurvePoolSize; ++i) {
    CurveSlot& slot = g_slots[i];
    if (slot.inUse) continue;
    slot = CurveSlot{};
    slot.inUse = true;
    slot.keys.assign(static_cast<size_t>(n), CurveKey{});
    for (int k = 0; k < n; ++k) {
      // The links are addresses inside this vector's storage, so callers may write times and
      // values but must not resize keys, which would leave the links dangling.
      slot.keys[k].previous = k > 0 ? &slot.keys[k - 1] : nullptr;
      slot.keys[k].next = k + 1 < n ? &slot.keys[k + 1] : nullptr;
    }
    slot.newton.assign(static_cast<size_t>(n), 0.0f);
    slot.scratch.assign(static_cast<size_t>(n), 0.0f);
    slot.keyCount = n;
    return i;
  }
  return -1;
}

CurveSlot* CurveGet(int index) {
  if (!g_slots || index < 0 || index >= kCurvePoolSize || !g_slots[index].inUse) return nullptr;
  return &g_slots[index];
}

bool CurveFree(int index) {
  CurveSlot* slot = CurveGet(index);
  if (!slot) return false;
  *slot = CurveSlot{};
  return true;
}

void CurveSetRange(int index) {
  CurveSlot* slot = CurveGet(index);
  if (!slot || slot->keyCount <= 0) return;
  slot->firstTime = slot->keys.front().time;
  // The last key's own time, not its distance from the first: keys at 5 and 20 loop over 20, and
  // times below 5 hold the first value.
  slot->loopLength = slot->keys.back().time;
}

void CurvePrepareNewton(int index) {
  CurveSlot* slot = CurveGet(index);
  if (!slot) return;
  const int n = slot->keyCount;
  std::vector<float>& w = slot->scratch;
  for (int i = 0; i < n; ++i) {
    w[i] = slot->keys[i].value;
    for (int j = i - 1; j >= 0; --j) {
      const float span = slot->keys[i].time - slot->keys[j].time;
      // w[j + 1] already belongs to key i and w[j] still to key i - 1, so j must run downward.
      // Keys (0, 0), (1, 1), (2, 4) give the coefficients 0, 1, 1, that is t + t (t - 1).
      w[j] = span != 0 ? (w[j + 1] - w[j]) / span : 0.0f;
    }
    slot->newton[i] = w[0];
  }
}

float CurveWrapTime(float t, float length) {
  if (!(length > 0) || !std::isfinite(t)) return 0.0f;
  double r = std::fmod(static_cast<double>(t), static_cast<double>(length));
  // fmod keeps the sign of t: -1 with length 10 stays -1 and becomes 9 here. A t equal to the
  // length gives 0, the start again.
  if (r < 0) r += length;
  float f = static_cast<float>(r);
  if (!(f < length)) f = 0.0f;  // a remainder that rounds up to the length
  return f;
}

int CurveFindSegment(const CurveKey* keys, int n, float t) {
  if (!keys || n <= 0) return -1;
  if (!(t >= KeyTime(keys, 0))) return 0;       // before the first key (and NaN)
  if (t >= KeyTime(keys, n - 1)) return n - 1;  // at or past the last key
  int lo = 0, hi = n - 2;                       // segments k .. k + 1
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (KeyTime(keys, mid) > t)
      hi = mid - 1;
    else if (t > KeyTime(keys, mid + 1))
      lo = mid + 1;
    else
      return mid;
  }
  return n - 1;  // keys out of order: hold the last key
}

float CurveEvaluate(int index, int type, float t) {
  const CurveSlot* slot = CurveGet(index);
  if (!slot || slot->keyCount <= 0) return 0.0f;
  t = slot->loopLength > 0 ? CurveWrapTime(t, slot->loopLength) : 0.0f;
  const CurveKey* keys = slot->keys.data();
  const int n = slot->keyCount;
  const int k = CurveFindSegment(keys, n, t);
  if (type < 0 || type > 7) return 0.0f;
  // Before the first key and at or past the last one the curve holds that key.
  if (k == n - 1 || t < keys[0].time) return keys[k].value;
  const CurveKey& key = keys[k];
  const CurveKey& next = keys[k + 1];
  const float a = key.value, b = next.value, d = b - a;
  const float span = next.time - key.time;
  const float s = a != b ? Ratio(t - key.time, span) : 0.0f;  // equal values hold flat
  switch (type) {
    case 0: return a;
    case 1: return a + d * s;
    case 2: {
      // Horner's scheme over one polynomial through all keys; s plays no part, so equal neighbours
      // need not hold flat here.
      float w = slot->newton[n - 1];
      for (int i = n - 2; i >= 0; --i) w = w * (t - keys[i].time) + slot->newton[i];
      return w;
    }
    // Passes b and comes back: s = 0.75 gives 1.125 of the way. Type 4 first backs away from a: s
    // = 0.25 gives -0.125.
    case 3: return a + d * (3 * s - 2 * s * s);
    case 4: return a + d * (2 * s * s - s);
    case 5: return (1 - s) * (1 - s) * a + (2 * (1 - s) * s + s * s) * b;
    case 6: return ((1 - s) * (1 - s) + 2 * (1 - s) * s) * a + s * s * b;
    case 7: {
      const float h = 3 * s * s - 2 * s * s * s;
      // Hermite tangents: without an outer neighbour the segment's own rise serves, otherwise the
      // rise across three keys scaled to this span, a factor of 0.5 for even spacing.
      float m0 = d, m1 = d;
      if (k > 0) {
        const CurveKey& prev = keys[k - 1];
        m0 = Ratio(span, next.time - prev.time) * (b - prev.value);
      }
      if (k + 2 < n) {
        const CurveKey& next2 = keys[k + 2];
        m1 = Ratio(span, next2.time - key.time) * (next2.value - a);
      }
      return (1 - h) * a + h * b + (s * s * s - 2 * s * s + s) * m0 + (s * s * s - s * s) * m1;
    }
    default: return 0.0f;
  }
}

float EaseTriangular(int n, int k, float from, float to) {
  // With n = 4 the fractions for k = 1 to 4 are 0.1, 0.3, 0.6 and 1, so each step is longer than
  // the last. The product is 64-bit because a large m would overflow an int.
  const auto tri = [](int64_t m) { return (m * (m + 1)) >> 1; };
  const int64_t whole = tri(n);
  if (n <= 0 || whole == 0) return from;
  return from + (to - from) * static_cast<float>(tri(k)) / static_cast<float>(whole);
}

float CurveBuildFromPoints(CurvePath& path, Repeat repeat, float firstValue) {
  CurveFree(path.curve);
  path.curve = -1;
  path.time = 0;
  path.endTime = 0;
  path.flag = repeat == Repeat::Loop ? 1 : 0;
  if (path.points.empty()) return 0.0f;
  const float result = path.points.back().second;
  const int n = static_cast<int>(path.points.size());
  const int index = CurveAlloc(n);
  float sum = 0, largest = 0;
  for (int i = 0; i < n; ++i) {
    sum += path.points[i].first;
    largest = std::fmax(largest, sum);
    // With no slot to be had only the key writes are skipped; the end time and the result still
    // come out right.
    if (CurveSlot* slot = CurveGet(index)) {
      slot->keys[i].time = sum;
      slot->keys[i].value = (i == 0 ? firstValue : path.points[i].second) - result;
    }
  }
  CurveSetRange(index);
  CurvePrepareNewton(index);
  path.curve = index;
  // Steps 0, 10, 20 put keys at 0, 10, 30 and end at 29, short of the loop length where time would
  // wrap to 0. A lone point at step 0 ends at -1.
  path.endTime = static_cast<int32_t>(largest) - 1;
  return result;
}
