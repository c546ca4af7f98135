// The engine's Mersenne twister (MT19937) with the original 1998 seeding.
#pragma once
#include <cstdint>

class CRand {
 public:
  CRand() = default;
  virtual ~CRand() = default;

  void Seed(uint32_t seed);
  // The next 32-bit output; a generator never seeded seeds itself with 4357.
  uint32_t Next();
  // lo + Next() mod (hi - lo), the difference taken as unsigned 32-bit; 0
  // (drawing nothing) when hi equals lo.
  int NextInRange(int lo, int hi);

  static constexpr int kWords = 624;
  uint32_t State[kWords] = {};
  int Index = kWords + 1;  // 625: never seeded
};
