// The encoder's stream against a byte-by-byte reference of the same tree
// encoder (the stored save files depend on its exact bytes): every input,
// from noise to long zero runs and game-state-like blocks, gives the same
// stream and the same result.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/tlz.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The reference: the tree encoder comparing one byte at a time.
namespace oracle {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int kThreshold = 2;
constexpr int kNil = N;

struct Tree {
  uint8_t ring[N + F - 1];
  int left[N + 1], right[N + 257], parent[N + 1];
  int matchPosition, matchLength;
};

void Insert(Tree& c, int r) {
  const uint8_t* key = &c.ring[r];
  int cmp = 1, p = N + 1 + key[0];
  c.right[r] = c.left[r] = kNil;
  c.matchLength = 0;
  for (;;) {
    int& next = cmp >= 0 ? c.right[p] : c.left[p];
    if (next == kNil) {
      next = r;
      c.parent[r] = p;
      return;
    }
    p = next;
    int i = 1;
    for (; i < F; ++i)
      if ((cmp = int(key[i]) - int(c.ring[p + i])) != 0) break;
    if (i > c.matchLength) {
      c.matchPosition = p;
      c.matchLength = i;
      if (i >= F) break;
    }
  }
  c.parent[r] = c.parent[p];
  c.left[r] = c.left[p];
  c.right[r] = c.right[p];
  c.parent[c.left[p]] = r;
  c.parent[c.right[p]] = r;
  (c.right[c.parent[p]] == p ? c.right : c.left)[c.parent[p]] = r;
  c.parent[p] = kNil;
}

void Delete(Tree& c, int p) {
  if (c.parent[p] == kNil) return;
  int q;
  if (c.right[p] == kNil) {
    q = c.left[p];
  } else if (c.left[p] == kNil) {
    q = c.right[p];
  } else {
    q = c.left[p];
    if (c.right[q] != kNil) {
      do q = c.right[q];
      while (c.right[q] != kNil);
      c.right[c.parent[q]] = c.left[q];
      c.parent[c.left[q]] = c.parent[q];
      c.left[q] = c.left[p];
      c.parent[c.left[p]] = q;
    }
    c.right[q] = c.right[p];
    c.parent[c.right[p]] = q;
  }
  c.parent[q] = c.parent[p];
  (c.right[c.parent[p]] == p ? c.right : c.left)[c.parent[p]] = q;
  c.parent[p] = kNil;
}

int Encode(const uint8_t* source, size_t n, Bytes& out) {
  out.clear();
  if (n <= 16) return 1;
  const size_t limit = n - 8;
  auto t = std::make_unique<Tree>();
  Tree& c = *t;
  for (int i = N + 1; i <= N + 256; ++i) c.right[i] = kNil;
  for (int i = 0; i <= N; ++i) c.parent[i] = kNil;
  std::memset(c.ring, 0, sizeof c.ring);
  uint8_t group[17] = {};
  int groupLength = 1;
  uint8_t mask = 1;
  size_t total = 0, next = 0;
  int s = 0, r = N - F, len = 0;
  for (; len < F && next < n; ++len) c.ring[r + len] = source[next++];
  for (int i = 1; i <= F; ++i) Insert(c, r - i);
  Insert(c, r);
  do {
    if (c.matchLength > len) c.matchLength = len;
    if (c.matchLength <= kThreshold) {
      c.matchLength = 1;
      group[0] |= mask;
      group[groupLength++] = c.ring[r];
    } else {
      group[groupLength++] = uint8_t(c.matchPosition);
      group[groupLength++] = uint8_t(((c.matchPosition >> 4) & 0xF0) | (c.matchLength - (kThreshold + 1)));
    }
    mask = uint8_t(mask << 1);
    if (mask == 0) {
      total += size_t(groupLength);
      if (total >= limit) {
        out.clear();
        return 1;
      }
      out.insert(out.end(), group, group + groupLength);
      group[0] = 0;
      groupLength = 1;
      mask = 1;
    }
    const int last = c.matchLength;
    int i = 0;
    for (; i < last && next < n; ++i) {
      Delete(c, s);
      const uint8_t byte = source[next++];
      c.ring[s] = byte;
      if (s < F - 1) c.ring[s + N] = byte;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      Insert(c, r);
    }
    for (; i < last; ++i) {
      Delete(c, s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len > 0) Insert(c, r);
    }
  } while (len > 0);
  if (groupLength > 1) {
    total += size_t(groupLength);
    if (total < limit) out.insert(out.end(), group, group + groupLength);
  }
  if (total >= limit) {
    out.clear();
    return 1;
  }
  return 0;
}

}  // namespace oracle

// Inputs of every kind the encoder meets: noise over small and full
// alphabets, runs, repeated phrases with small changes (near matches of
// every length up to the longest), and a mostly-zero block with scattered
// values like the game state.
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
    default:  // mostly zeros, scattered small numbers and short texts
      for (size_t k = 0; k < n / 50; ++k) d[rng() % n] = static_cast<uint8_t>(rng() % 8);
      for (size_t k = 0; k < n / 2000; ++k) {
        size_t at = rng() % n;
        for (const char* t = "flag"; *t && at < n; ++t) d[at++] = static_cast<uint8_t>(*t);
      }
      break;
  }
  return d;
}

TEST(LzssEncodeOracle, StreamsEqualTheByteByByteEncoder) {
  LzssEncodeContext context;
  for (int kind = 0; kind < 5; ++kind)
    for (uint32_t seed = 0; seed < 4; ++seed)
      for (size_t n : {size_t(17), size_t(40), size_t(4113), size_t(9000 + seed * 777), size_t(40000)}) {
        const Bytes data = Input(kind, n, seed * 31 + static_cast<uint32_t>(kind));
        Bytes ours, want;
        const int r = LzssEncode(context, data.data(), data.size(), ours);
        ASSERT_EQ(r, oracle::Encode(data.data(), data.size(), want)) << kind << " " << seed << " " << n;
        ASSERT_EQ(ours, want) << kind << " " << seed << " " << n;
      }
}

}  // namespace
