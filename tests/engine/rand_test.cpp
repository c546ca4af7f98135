/*
 * Checks CRand by loading its seeded state into std::mt19937 and comparing the draws. Seeding has
 * its own test, because CRand fills the state by another formula than the standard generator, and
 * ranges are checked as half-open.
 */
#include "engine/rand.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// Loads a CRand's state into std::mt19937 through its text form.
std::mt19937 FromState(const CRand& r) {
  // Index goes last, as in libstdc++'s text form, where the position follows the state words.
  std::stringstream ss;
  for (uint32_t w : r.State) ss << w << ' ';
  ss << r.Index;
  std::mt19937 mt;
  ss >> mt;
  return mt;
}

TEST(CRand, MatchesStdMersenneTwisterFromTheSameState) {
  for (uint32_t seed : {4357u, 0u, 1u, 0xDEADBEEFu}) {
    CRand r;
    r.Seed(seed);
    std::mt19937 mt = FromState(r);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(r.Next(), mt()) << "seed " << seed << " draw " << i;
  }
}

TEST(CRand, SeedingIsThe1998Routine) {
  CRand r;
  r.Seed(4357);
  uint32_t s = 4357;
  // Each word joins the upper halves of two successive steps. From 4357 the first upper half is 0
  // and the next step is 300933634, so State[0] is 4591.
  for (int i = 0; i < 3; ++i) {
    uint32_t hi = s & 0xFFFF0000u;
    s = s * 69069u + 1;
    uint32_t w = hi | (s >> 16);
    s = s * 69069u + 1;
    EXPECT_EQ(r.State[i], w);
  }
  EXPECT_EQ(r.Index, 624);
}

TEST(CRand, FreshGeneratorSeedsWith4357) {
  CRand fresh;
  // 625, one above the seeded 624, marks a generator not yet seeded; the first draw seeds it.
  EXPECT_EQ(fresh.Index, 625);
  CRand seeded;
  seeded.Seed(4357);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(fresh.Next(), seeded.Next());
}

TEST(CRand, NextInRange) {
  CRand r;
  r.Seed(99);
  CRand copy = r;
  EXPECT_EQ(r.NextInRange(5, 5), 0);
  EXPECT_EQ(r.Next(), copy.Next()) << "an empty range must not draw";
  for (int i = 0; i < 1000; ++i) {
    int v = r.NextInRange(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
  }
  // The full int range does not overflow.
  for (int i = 0; i < 100; ++i) (void)r.NextInRange(INT32_MIN, INT32_MAX);
  CRand a, b;
  a.Seed(7);
  b.Seed(7);
  EXPECT_EQ(a.NextInRange(10, 20), 10 + int(b.Next() % 10u));
}

}  // namespace
