// The encoder's stream judged from the format alone: read back through a
// plain ring reader written from the format (and the product decoder), it
// gives the input; it is about as short as the greedy parse that takes, at
// every step, the longest match of 3 to 18 bytes anywhere in the 4096-byte
// window (found by trying every distance) -- shorter over all inputs
// together, and never more than half a percent longer on one; and the
// encoder refuses (1) exactly when its stream would not stay below n - 8
// bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/tlz.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t N = kLzssRingSize;
constexpr size_t F = kLzssMaxMatch;
constexpr size_t kMinMatch = 3;

// The format read as it is written down: flag bits from bit 0, a set bit a
// literal, a clear one a ring position and length; the ring starts zeroed
// and is written from N - F on. Returns false on a stream that ends early
// or runs past rawSize.
bool RingRead(const Bytes& stream, size_t rawSize, Bytes* out) {
  std::vector<uint8_t> ring(N, 0);
  size_t r = N - F, in = 0;
  out->clear();
  while (out->size() < rawSize) {
    if (in >= stream.size()) return false;
    const unsigned flags = stream[in++];
    for (int bit = 0; bit < 8 && out->size() < rawSize; ++bit) {
      if (flags & (1u << bit)) {
        if (in >= stream.size()) return false;
        out->push_back(stream[in]);
        ring[r] = stream[in++];
        r = (r + 1) % N;
        continue;
      }
      if (in + 2 > stream.size()) return false;
      const size_t position = stream[in] | ((stream[in + 1] & 0xF0u) << 4);
      const size_t length = (stream[in + 1] & 0x0Fu) + kMinMatch;
      in += 2;
      for (size_t k = 0; k < length; ++k) {
        if (out->size() == rawSize) return false;
        const uint8_t byte = ring[(position + k) % N];
        out->push_back(byte);
        ring[r] = byte;
        r = (r + 1) % N;
      }
    }
  }
  return in == stream.size();
}

// Bytes of the greedy parse over the whole window: before the data the
// ring's zeros, any distance from 1 to N.
size_t GreedySize(const Bytes& d) {
  auto at = [&d](size_t i, size_t dist, size_t k) { return i + k >= dist ? d[i + k - dist] : uint8_t(0); };
  size_t items = 0, bytes = 0;
  for (size_t i = 0; i < d.size(); ++items) {
    const size_t limit = std::min(F, d.size() - i);
    size_t best = 0;
    for (size_t dist = 1; dist <= N && best < limit; ++dist) {
      size_t k = 0;
      while (k < limit && d[i + k] == at(i, dist, k)) ++k;
      best = std::max(best, k);
    }
    if (best >= kMinMatch) {
      bytes += 2;
      i += best;
    } else {
      bytes += 1;
      i += 1;
    }
  }
  return bytes + (items + 7) / 8;
}

// Inputs of every kind the encoder meets: noise over small and full
// alphabets, runs, repeated phrases with small changes (near matches of
// every length up to the longest), a mostly-zero block with scattered
// values like the game state, records repeating with a stride, and data
// that starts and ends inside long runs.
Bytes Input(int kind, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes d(n);
  switch (kind) {
    case 0:
      for (auto& b : d) b = static_cast<uint8_t>(rng());
      break;
    case 1:
      for (auto& b : d) b = static_cast<uint8_t>(rng() % 3);
      break;
    case 2:  // runs
      for (size_t i = 0; i < n;) {
        const uint8_t v = static_cast<uint8_t>(rng() % 4);
        for (size_t k = rng() % 60; k > 0 && i < n; --k) d[i++] = v;
      }
      break;
    case 3: {  // a phrase repeated with a changed byte at a random place
      Bytes phrase(5 + rng() % 40);
      for (auto& b : phrase) b = static_cast<uint8_t>('a' + rng() % 26);
      for (size_t i = 0; i < n; ++i) d[i] = phrase[i % phrase.size()];
      for (size_t k = 0; k < n / 23; ++k) d[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
      break;
    }
    case 4:  // mostly zeros, scattered small numbers and short texts
      for (size_t k = 0; k < n / 50; ++k) d[rng() % n] = static_cast<uint8_t>(rng() % 8);
      for (size_t k = 0; k < n / 2000; ++k) {
        size_t at = rng() % n;
        for (const char* t = "flag"; *t && at < n; ++t) d[at++] = static_cast<uint8_t>(*t);
      }
      break;
    case 5: {  // records: a name, zeros, a few numbers, every 140 bytes
      for (size_t at = 0; at + 140 <= n; at += 140) {
        const std::string name = "FLAG_" + std::to_string(rng() % 10000);
        std::memcpy(&d[at], name.data(), name.size());
        for (int k = 0; k < 12; ++k) d[at + 128 + k] = static_cast<uint8_t>(rng() % 5 == 0 ? rng() : 0);
      }
      break;
    }
    default: {  // long runs at both ends, a little noise between
      const uint8_t last = static_cast<uint8_t>(1 + rng() % 255);
      for (size_t i = n / 3; i < n; ++i) d[i] = i < n / 2 ? static_cast<uint8_t>(rng()) : last;
      break;
    }
  }
  return d;
}

constexpr int kKinds = 7;

TEST(LzssEncodeOracle, StreamsReadBackThroughThePlainRingReader) {
  LzssEncodeContext context;
  int encoded = 0;
  for (int kind = 0; kind < kKinds; ++kind)
    for (uint32_t seed = 0; seed < 4; ++seed)
      for (size_t n : {size_t(17), size_t(40), size_t(4113), size_t(9000 + seed * 777), size_t(70000)}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " seed " + std::to_string(seed) + " n " + std::to_string(n));
        const Bytes data = Input(kind, n, seed * 31 + static_cast<uint32_t>(kind));
        Bytes stream;
        if (LzssEncode(context, data.data(), data.size(), stream) != 0) {
          EXPECT_TRUE(stream.empty());
          continue;
        }
        ++encoded;
        ASSERT_LT(stream.size(), n - 8);
        Bytes back;
        ASSERT_TRUE(RingRead(stream, n, &back));
        ASSERT_EQ(back, data);
        Bytes fast(n, 0xEE);
        ASSERT_EQ(LzssDecode(stream.data(), stream.size(), fast.data(), n), 0);
        ASSERT_EQ(fast, data);
      }
  EXPECT_GT(encoded, 80);
}

// As short as the greedy parse over the whole window: shorter over all the
// inputs together (lazy matching gains more than its bounded searches lose),
// within half a percent of it on each.
TEST(LzssEncodeOracle, AsShortAsTheGreedyLongestMatchParse) {
  LzssEncodeContext context;
  size_t ours = 0, greedy = 0;
  for (int kind = 1; kind < kKinds; ++kind)
    for (size_t n : {size_t(300), size_t(6000)}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " n " + std::to_string(n));
      const Bytes data = Input(kind, n, 7 + static_cast<uint32_t>(kind));
      Bytes stream;
      const size_t reference = GreedySize(data);
      const int r = LzssEncode(context, data.data(), data.size(), stream);
      if (reference >= n - 8) continue;  // the greedy parse itself is refused
      ASSERT_EQ(r, 0);
      EXPECT_LE(stream.size() * 1000, reference * 1005) << stream.size() << " bytes, greedy " << reference;
      ours += stream.size();
      greedy += reference;
    }
  EXPECT_LT(ours, greedy);
}

// The refusal rule: short inputs, and inputs whose stream would reach n - 8
// bytes (noise: one flag byte per eight literals).
TEST(LzssEncodeOracle, RefusesShortAndIncompressibleInputs) {
  Bytes stream = {1, 2, 3};
  const Bytes zeros(16, 0);
  EXPECT_EQ(LzssEncode(zeros.data(), zeros.size(), stream), 1);
  EXPECT_TRUE(stream.empty());
  for (size_t n : {size_t(17), size_t(100), size_t(4096), size_t(30000)}) {
    const Bytes noise = Input(0, n, static_cast<uint32_t>(n));
    EXPECT_EQ(LzssEncode(noise.data(), noise.size(), stream), 1) << n;
    EXPECT_TRUE(stream.empty());
  }
  // Seventeen zeros: one match of the ring's zeros, well below n - 8.
  const Bytes seventeen(17, 0);
  ASSERT_EQ(LzssEncode(seventeen.data(), seventeen.size(), stream), 0);
  EXPECT_EQ(stream.size(), 3u);
}

// A context used before (with other data in its chains) gives the same
// stream as a fresh one.
TEST(LzssEncodeOracle, AReusedContextGivesTheSameStream) {
  LzssEncodeContext reused;
  for (int kind = 0; kind < kKinds; ++kind) {
    const Bytes before = Input((kind + 3) % kKinds, 20000, 99);
    Bytes ignored;
    LzssEncode(reused, before.data(), before.size(), ignored);
    const Bytes data = Input(kind, 9000, 5);
    Bytes a, b;
    const int ra = LzssEncode(reused, data.data(), data.size(), a);
    auto fresh = std::make_unique<LzssEncodeContext>();
    std::memset(fresh.get(), 0xA5, sizeof *fresh);  // stale bytes everywhere
    const int rb = LzssEncode(*fresh, data.data(), data.size(), b);
    EXPECT_EQ(ra, rb) << kind;
    EXPECT_EQ(a, b) << kind;
  }
}

}  // namespace
