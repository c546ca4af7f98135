// Exhaustive sweeps of the lookup tables and the per-dot kernels against the
// oracle: every (d, c, p) of every 32-bit kernel, every field combination of
// the 16-bit ones.
// Optimised even in the sanitizer build so that the sweeps take seconds.
#pragma GCC optimize("O2")
#include <random>

#include "lib/soft/blend.h"
#include "tests/lib_soft/soft_fixture.h"

namespace soft_test {
namespace {

using namespace DaDor;

// Compares the lookup tables and the dot kernels with a plain reference, the oracle, over whole
// input ranges. Table tests read entries directly, while the two Sweep templates set the shared
// blend state, run one kernel on a small buffer and ask the oracle for the same dot. Bright, mode
// and parameter must be set before the Rows are taken and must agree with the oracle's State.
// Mismatches are mostly counted and checked once at the end, since an assertion per case would be
// far too slow.
class KernelSweep : public SoftTest {};

TEST_F(KernelSweep, TablesMatchTheirDefinitions) {
  int bad = 0;
  for (int f = 0; f < 256; ++f) {
    EXPECT_EQ(MemImgDiffTable[f][0], 0);
    for (int v = 0; v < 256; ++v) bad += MemImgMulTable[f][v] != oracle::Mul(f, v);
    // The second index is signed in meaning: a difference k from -255 to 255 lies at
    // kMemImgDiffCentre + k, which gives 511 columns to check in each row.
    for (int k = -255; k <= 255; ++k) bad += MemImgDiffTable[f][kMemImgDiffCentre + k] != oracle::Diff(f, k);
  }
  for (int l = 0; l < 64; ++l)
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) bad += MemImgBlend64Table[l][a][b] != oracle::Blend64(l, a, b);
  EXPECT_EQ(bad, 0);
}

TEST_F(KernelSweep, BlendImageRampForEveryParameterAndRange) {
  int bad = 0;
  for (int P = 0; P < 256; ++P)
    for (int R = 0; R < 256; ++R) {
      // Refills the one shared ramp table, so its 256 entries must be compared before the next
      // pair of parameters is set.
      MemImg_SetBlendImageParam(P, R);
      for (int i = 0; i < 256; ++i) bad += MemImgBlendImageTable[i] != oracle::Ramp(P, R, i);
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(KernelSweep, MixOfOneChannelForEveryWeight) {
  int bad = 0;
  for (uint32_t d = 0; d < 256; ++d)
    for (uint32_t c = 0; c < 256; ++c)
      for (uint32_t w = 0; w < 256; ++w) {
        bad += soft::MixCh(d, c, w, 1) != oracle::MixChannel(d, c, w, 1);
        // The last argument is the number of weights multiplied together. Here w is joined by two
        // full weights of 255, so the largest product is 255 * 255 * 255 = 16581375, which still
        // fits in 32 bits.
        bad += soft::MixCh(d, c, w * 255 * 255, 3) != oracle::MixChannel(d, c, w * 255 * 255, 3);
      }
  EXPECT_EQ(bad, 0);
}

// One 32-bit dot kernel over every (d, c, p): each call carries three
// different (d, c) pairs, one per channel, so 65536 / 3 calls cover every
// pair in every channel for each p.
template <int MODE, bool BRIGHT>
int Sweep32(uint32_t top, uint32_t bright, bool weightIsBlendImage) {
  oracle::State st;
  // Without BRIGHT the state is set to full white, whatever the caller passed, so that the library
  // and the oracle start from the same value.
  st.bright = BRIGHT ? bright : 0xFFFFFF;
  MemImg_SetBright(st.bright);
  int bad = 0;
  // 65536 / 3 rounded up. Three runs of this length make 65538 indices, so the last two wrap round
  // to pairs already seen.
  constexpr uint32_t kThird = 21846;
  for (uint32_t p = 0; p < 256; ++p) {
    st.param = static_cast<int>(p);
    MemImg_SetBlendMode(MODE, static_cast<int>(p));
    // Taken again for every p, after the mode and parameter are set, since it is built from that
    // state.
    const soft::Rows rw = soft::Rows::FromState();
    for (uint32_t k = 0; k < kThird; ++k) {
      // Each index packs a pair, d in the high byte and c in the low one. For k = 0 blue gets (0,
      // 0), green 21846 = 0x5556 or (0x55, 0x56), and red 43692 = 0xAAAC or (0xAA, 0xAC).
      const uint32_t pb = k, pg = (k + kThird) & 0xFFFF, pr = (k + 2 * kThird) & 0xFFFF;
      const uint32_t D = top | (pr >> 8) << 16 | (pg >> 8) << 8 | (pb >> 8);
      // The top byte of the colour is p itself, so a kernel that let it leak into the result would
      // differ from the oracle.
      const uint32_t C = (p * 0x01010101u & 0xFF000000u) | (pr & 255) << 16 | (pg & 255) << 8 | (pb & 255);
      uint8_t buf[4];
      std::memcpy(buf, &D, 4);
      uint32_t want;
      if (weightIsBlendImage) {
        // Modes without p: the third axis is the blend-image weight t.
        soft::Dot32<static_cast<DrawBlend>(MODE), BRIGHT>(buf, C, p, 1, rw);
        want = oracle::DotKernel(1, MODE, D, C, p, -1, false, st);
      } else {
        soft::Dot32<static_cast<DrawBlend>(MODE), BRIGHT>(buf, C, 1, 0, rw);
        want = oracle::DotKernel(1, MODE, D, C, -1, -1, false, st);
      }
      uint32_t got;
      std::memcpy(&got, buf, 4);
      // Every mismatch is counted, but only the first three are printed.
      if (got != want && ++bad < 4)
        ADD_FAILURE() << "mode " << MODE << " p " << p << std::hex << " D " << D << " C " << C << " got " << got
                      << " want " << want;
    }
  }
  return bad;
}

TEST_F(KernelSweep, Every32BitKernelOverEveryDestinationColourAndParameter) {
  // The destination's top byte is not zero, so the comparison of whole dots also shows what the
  // kernel does with that byte.
  EXPECT_EQ((Sweep32<0, false>(0x5A000000, 0, true)), 0);
  EXPECT_EQ((Sweep32<1, false>(0x5A000000, 0, false)), 0);
  EXPECT_EQ((Sweep32<2, false>(0x5A000000, 0, false)), 0);
  EXPECT_EQ((Sweep32<3, false>(0xA5000000, 0, false)), 0);
  EXPECT_EQ((Sweep32<4, false>(0x5A000000, 0, true)), 0);
  EXPECT_EQ((Sweep32<10, false>(0x5A000000, 0, false)), 0);
  EXPECT_EQ((Sweep32<11, false>(0x5A000000, 0, false)), 0);
}

TEST_F(KernelSweep, Every32BitKernelUnderTheBright) {
  // The three channels of the bright differ, so a kernel that mixed up their order would be
  // caught.
  EXPECT_EQ((Sweep32<0, true>(0x11000000, 0x00C880FE, false)), 0);
  EXPECT_EQ((Sweep32<2, true>(0x11000000, 0x00FE01FF, false)), 0);
  EXPECT_EQ((Sweep32<10, true>(0x11000000, 0x00FFFFFE, false)), 0);
}

TEST_F(KernelSweep, WholeDot32BitAddAndSubtractInEveryChannel) {
  std::mt19937 rng(7);
  int bad = 0;
  for (int shift = 0; shift < 24; shift += 8)
    for (uint32_t d = 0; d < 256; ++d)
      for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t other = rng();
        const uint32_t mask = ~(0xFFu << shift);
        // The tested pair sits in one channel and the rest is random, so that a carry or borrow
        // crossing between channels shows up.
        const uint32_t D = (other & mask) | d << shift, V = (rng() & mask) | v << shift;
        bad += soft::SatAdd32(D, V) != oracle::SatAdd32(D, V, true);
        bad += soft::SatAddShort32(D, V) != oracle::SatAdd32(D, V, false);
        bad += soft::SatSub32(D, V) != oracle::SatSub32(D, V);
      }
  EXPECT_EQ(bad, 0);
}

TEST_F(KernelSweep, PackedByteFormsOverEveryBytePair) {
  std::mt19937 rng(3);
  int bad = 0;
  for (uint32_t d = 0; d < 256; ++d)
    for (uint32_t c = 0; c < 256; ++c) {
      const int shift = 8 * static_cast<int>(rng() % 4);
      const uint32_t mask = ~(0xFFu << shift);
      const uint32_t D = (rng() & mask) | d << shift, C = (rng() & mask) | c << shift;
      uint32_t add = 0, sub = 0;
      for (int k = 0; k < 32; k += 8) {
        // Signed and wide, so that a - b can fall below 0 before it is clamped: 100 and 200 give
        // 255 for the sum and 0 for the difference.
        const int64_t a = (D >> k) & 255, b = (C >> k) & 255;
        add |= static_cast<uint32_t>(std::min<int64_t>(a + b, 255)) << k;
        sub |= static_cast<uint32_t>(std::max<int64_t>(a - b, 0)) << k;
      }
      bad += soft::ByteAdd32(D, C) != add;
      bad += soft::ByteSub32(D, C) != sub;
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(KernelSweep, SixteenBitWholeDotFormsOverEveryDestination) {
  std::mt19937 rng(11);
  int bad = 0;
  for (uint32_t D = 0; D < 65536; ++D)
    for (int k = 0; k < 48; ++k) {
      // All 65536 * 65536 pairs would take too long, so each destination meets 48 random colours.
      const uint32_t C = rng() & 0xFFFF;
      bad += soft::SatAdd16(D, C) != oracle::SatAdd16(D, C, true);
      bad += soft::SatAddShort16(D, C) != oracle::SatAdd16(D, C, false);
      bad += soft::SatSub16(D, C) != oracle::SatSub16(D, C);
      // Two dots side by side in one word: the low one is the pair just tested, the high one is
      // random.
      const uint32_t D2 = D | (rng() & 0xFFFF) << 16, C2 = C | rng() << 16;
      bad += soft::TwoDotAdd16(D2, C2) != oracle::TwoDotAdd16(D2, C2);
      bad += soft::TwoDotSub16(D2, C2) != oracle::TwoDotSub16(D2, C2);
    }
  EXPECT_EQ(bad, 0);
}

// 16-bit dot kernels over every field pair: green takes every (d, c) of 0..63,
// red and blue the pairs derived from it, for every p and with each weight.
template <int MODE, bool BRIGHT, bool DEPARTS>
int Sweep16(uint32_t bright, int weights) {
  oracle::State st;
  st.bright = BRIGHT ? bright : 0xFFFFFF;
  MemImg_SetBright(st.bright);
  int bad = 0;
  // With weights p moves in steps of 3, which still reaches both 0 and 255 in 86 rounds.
  for (uint32_t p = 0; p < 256; p += (weights ? 3 : 1)) {
    st.param = static_cast<int>(p);
    MemImg_SetBlendMode(MODE, static_cast<int>(p));
    const soft::Rows rw = soft::Rows::FromState();
    for (uint32_t dg = 0; dg < 64; ++dg)
      for (uint32_t cg = 0; cg < 64; ++cg) {
        // Red follows from green's upper five bits and blue from a mix of both loops. For dg = 10
        // and cg = 3 the destination fields are 5, 10, 9 and the colour fields 1, 3, 25.
        const uint32_t D = soft::Pack16(dg >> 1, dg, (dg * 7 + cg) & 31);
        const uint32_t C = soft::Pack16(cg >> 1, cg, (cg * 5 + dg) & 31);
        // weights: 0 none, 1 alpha, 2 blend image, 3 both
        const uint32_t a = (p * 7 + dg) & 255, t = (p * 3 + cg) & 255;
        // W is the product of the weights in use and n their number; with none it stays 1 and n is
        // 0. With both, W reaches at most 255 * 255 = 65025.
        uint32_t W = 1;
        int n = 0;
        if (weights & 1) W *= a, ++n;
        if (weights & 2) W *= t, ++n;
        uint8_t buf[2];
        soft::Store16(buf, D);
        soft::Dot16<static_cast<DrawBlend>(MODE), BRIGHT, DEPARTS>(buf, C, W, n, rw);
        const uint32_t got = soft::Load16(buf);
        // The oracle takes the weights one by one, with -1 for a weight that is not in use, as 0
        // is a real weight.
        const uint32_t want = oracle::DotKernel(0, MODE, D, C, (weights & 2) ? int64_t{t} : -1,
                                                (weights & 1) ? int64_t{a} : -1, DEPARTS, st);
        if (got != want && ++bad < 4)
          ADD_FAILURE() << "mode " << MODE << " weights " << weights << " p " << p << std::hex << " D " << D << " C "
                        << C << " got " << got << " want " << want;
      }
  }
  return bad;
}

template <int MODE>
void SweepAll16() {
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ((Sweep16<MODE, false, false>(0, w)), 0);
    EXPECT_EQ((Sweep16<MODE, true, false>(0x00C880FE, w)), 0);
  }
  // DEPARTS is swept with the alpha weight alone, with and without the bright.
  EXPECT_EQ((Sweep16<MODE, false, true>(0, 1)), 0);
  EXPECT_EQ((Sweep16<MODE, true, true>(0x00C880FE, 1)), 0);
}

TEST_F(KernelSweep, Every16BitKernelOverEveryFieldPair) {
  SweepAll16<0>();
  SweepAll16<1>();
  SweepAll16<2>();
  SweepAll16<3>();
  SweepAll16<4>();
  SweepAll16<10>();
  SweepAll16<11>();
}

}  // namespace
}  // namespace soft_test
