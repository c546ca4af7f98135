// Whole-number steps of dot layouts and frame-counted eases. Positions are
// whole dots and eases advance in whole steps, so these divide as integers
// on purpose (and say so where the result goes on as a float).
#pragma once
#include <type_traits>

// Half of v, rounded toward zero: the offset that centres something v dots
// wide on a whole dot (an odd size leaves its extra dot on the far side).
// Also the exact half of the even products the eases are built from.
template <typename T>
constexpr T HalfDown(T v) {
  static_assert(std::is_integral_v<T>, "HalfDown halves whole numbers");
  return v / 2;
}

// 1 + 2 + ... + n: how far an ease has gone after n frames that each move
// one step more than the last.
template <typename T>
constexpr T TriangularNumber(T n) {
  static_assert(std::is_integral_v<T>, "TriangularNumber sums whole numbers");
  return n * (n + 1) / 2;
}
