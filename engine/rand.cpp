/*
 * Spreads one seed over the state words, then serves them tempered one by one, renewing the whole
 * block in place whenever it is used up.
 */
#include "engine/rand.h"

void CRand::Seed(uint32_t s) {
  for (uint32_t& word : State) {
    // The high half comes from this s, the low half from the next one.
    word = s & 0xFFFF0000u;
    s = 69069u * s + 1u;
    word |= s >> 16;
    s = 69069u * s + 1u;
  }
  Index = kWords;
}

uint32_t CRand::Next() {
  constexpr int kShift = 397;
  constexpr uint32_t kMatrix = 0x9908B0DFu, kUpper = 0x80000000u, kLower = 0x7FFFFFFFu;
  if (Index == kWords + 1) Seed(4357);
  if (Index >= kWords) {
    for (int i = 0; i < kWords; ++i) {
      uint32_t y = (State[i] & kUpper) | (State[(i + 1) % kWords] & kLower);
      State[i] = State[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    Index = 0;
  }
  uint32_t y = State[Index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

int CRand::NextInRange(int lo, int hi) {
  // A span of 0 would make the modulo below divide by zero.
  if (hi == lo) return 0;
  uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
  return static_cast<int>(static_cast<uint32_t>(lo) + Next() % span);
}
