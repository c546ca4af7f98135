// The curve pool: one process-wide table of 1,024 interpolation curves with
// which layers and the camera move along paths over time. A curve is a list
// of (time, value) keys in ascending time, evaluated at a time with one of
// eight interpolation types and wrapped by its loop length. Curves are named
// by their slot index (-1 for none); every operation ignores -1.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/repeat.h"

struct CurveKey {
  float time = 0;
  float value = 0;
  CurveKey* previous = nullptr;  // null for the first key
  CurveKey* next = nullptr;      // null for the last key
};

struct CurveSlot {
  bool inUse = false;
  std::vector<float> newton;   // divided-difference coefficients, one per key
  std::vector<float> scratch;  // work space of CurvePrepareNewton
  std::vector<CurveKey> keys;
  int32_t keyCount = 0;
  float firstTime = 0;   // time of key 0
  float loopLength = 0;  // time of the last key; time wraps by it when above 0
};

inline constexpr int kCurvePoolSize = 1024;
// The most keys one curve takes (a path of more points is refused).
inline constexpr int kCurveKeyMax = 1 << 16;

// Builds the pool (1,024 free slots); true. A second call keeps the pool.
bool CurvePoolCreate();
// Frees every curve and the pool.
void CurvePoolDestroy();

// The first free slot, given n zeroed keys linked to their neighbours; its
// index, or -1 when all slots are in use, n is negative or above
// kCurveKeyMax, or there is no pool. The caller writes the keys and calls
// CurveSetRange (and CurvePrepareNewton for type 2).
int CurveAlloc(int n);
// False for -1, a bad index or a free slot; otherwise the slot is freed.
bool CurveFree(int index);
// The slot in use at index, or null.
CurveSlot* CurveGet(int index);
// First time and loop length from the first and last key.
void CurveSetRange(int index);
// The Newton divided differences of the keys (type 2). Keys of equal time
// add nothing (their difference would divide by zero).
void CurvePrepareNewton(int index);

// The value at time t (see the types in curve_pool.cpp); 0 for -1, a free
// slot, a curve without keys or an unknown type. Time wraps into
// [0, loop length) when the loop length is above 0 and is 0 otherwise; a
// time before the first key gives the first key's value, after the last key
// the last key's value.
float CurveEvaluate(int index, int type, float t);
// t wrapped into [0, length) (a negative t counts back from the length).
float CurveWrapTime(float t, float length);
// The index of the key k with time[k] <= t <= time[k + 1] (k + 1 < n), the
// last key when t is at or past it, key 0 when t is before it; -1 for no
// keys.
int CurveFindSegment(const CurveKey* keys, int n, float t);
// from + (to - from) * T(k) / T(n), T(m) = m (m + 1) / 2; `from` when n <= 0.
float EaseTriangular(int n, int k, float from, float to);

// A path along a curve: the points are (time step, value); the curve is
// rebuilt from them by CurveBuildFromPoints.
struct CurvePath {
  int32_t curve = -1;
  std::vector<std::pair<float, float>> points;
  int32_t time = 0;
  int32_t endTime = 0;
  uint8_t flag = 0;
};
// Frees the path's curve and builds a new one: key i at the running sum of
// the steps up to point i, value (first_value for point 0, the point's own
// value otherwise) minus the last point's value, so the curve runs toward 0
// as an offset from the final value. The path restarts (time 0, end time the
// largest running sum - 1, the flag 1 for a path that repeats). Returns the
// last point's value (0 for a path without points). A full pool leaves the
// path's curve at -1.
float CurveBuildFromPoints(CurvePath& path, Repeat repeat, float firstValue);
