// The encoder's stream judged from the format alone: it must be the greedy
// longest-match parse of the input (at every step the longest match of 3 to
// 18 bytes the window holds, else a literal), every match must point at a
// position of the window that holds exactly those bytes, and the encoder
// must refuse (1) exactly when that parse is not below n - 8 bytes. The
// reference finds the longest match by trying every position of the window.
// Which of several equally long matches the search tree names is its own
// rule; the comparison its walk is built on is checked against a plain
// byte-by-byte scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/tlz.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t N = kLzssRingSize;
constexpr size_t F = kLzssMaxMatch;
constexpr size_t kMinMatch = 3;
// The stream's positions are ring positions. The data starts at ring
// position N - F; before it the ring holds zeros. Counted from the ring's
// start as one long line, the encoder may refer back N - F positions (the
// ring less the F bytes ahead), and at the start to no further back than
// the F zeros just before the data.
constexpr size_t kStart = N - F;
constexpr size_t kWindow = N - F;
constexpr size_t kFirstPosition = kStart - F;

struct Item {
  size_t length;  // 1: a literal
  bool operator==(const Item&) const = default;
};

// The data behind the zeros the ring starts with.
Bytes Line(const Bytes& data) {
  Bytes line(kStart, 0);
  line.insert(line.end(), data.begin(), data.end());
  return line;
}

size_t LowestPosition(size_t at) { return std::max(kFirstPosition, at >= kWindow ? at - kWindow : 0); }

// The greedy parse, trying every position of the window.
std::vector<Item> GreedyParse(const Bytes& data) {
  const Bytes line = Line(data);
  std::vector<Item> items;
  for (size_t at = kStart; at < line.size();) {
    const size_t cap = std::min(F, line.size() - at);
    size_t best = 0;
    for (size_t from = at; from-- > LowestPosition(at) && best < cap;) {
      size_t length = 0;
      while (length < cap && line[from + length] == line[at + length]) ++length;
      best = std::max(best, length);
    }
    const size_t length = best >= kMinMatch ? best : 1;
    items.push_back({length});
    at += length;
  }
  return items;
}

// The stream's bytes for a parse: a flag byte per eight items.
size_t StreamSize(const std::vector<Item>& items) {
  size_t size = (items.size() + 7) / 8;
  for (const Item& item : items) size += item.length == 1 ? 1 : 2;
  return size;
}

// Reads the stream from the format and checks every match against the data;
// the items it holds, or an empty list with `why` set.
std::vector<Item> ReadStream(const Bytes& stream, const Bytes& data, std::string& why) {
  const Bytes line = Line(data);
  std::vector<Item> items;
  size_t in = 0, at = kStart;
  while (at < line.size()) {
    if (in >= stream.size()) {
      why = "the stream ends early";
      return {};
    }
    const uint8_t flags = stream[in++];
    for (int bit = 0; bit < 8 && at < line.size(); ++bit) {
      if (flags & (1u << bit)) {
        if (in >= stream.size() || stream[in++] != line[at]) {
          why = "a wrong literal at " + std::to_string(at - kStart);
          return {};
        }
        items.push_back({1});
        ++at;
        continue;
      }
      if (in + 2 > stream.size()) {
        why = "a match cut off";
        return {};
      }
      const size_t position = stream[in] | ((stream[in + 1] & 0xF0u) << 4);
      const size_t length = (stream[in + 1] & 0x0Fu) + kMinMatch;
      in += 2;
      // The one place of the window at that ring position.
      size_t from = at;
      while (from-- > LowestPosition(at) && from % N != position) {}
      if (from < LowestPosition(at) || from >= at || from % N != position || at + length > line.size() ||
          !std::equal(line.begin() + from, line.begin() + from + length, line.begin() + at)) {
        why = "a match that does not give the data at " + std::to_string(at - kStart);
        return {};
      }
      items.push_back({length});
      at += length;
    }
  }
  if (in != stream.size()) why = "bytes after the last item";
  return items;
}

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

TEST(LzssEncodeOracle, StreamsAreTheGreedyLongestMatchParse) {
  LzssEncodeContext context;
  for (int kind = 0; kind < 5; ++kind)
    for (uint32_t seed = 0; seed < 4; ++seed)
      for (size_t n : {size_t(17), size_t(40), size_t(4113), size_t(9000 + seed * 777)}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind << " seed " << seed << " n " << n);
        const Bytes data = Input(kind, n, seed * 31 + static_cast<uint32_t>(kind));
        const std::vector<Item> want = GreedyParse(data);
        const int wantResult = StreamSize(want) < n - 8 ? 0 : 1;
        Bytes stream;
        ASSERT_EQ(LzssEncode(context, data.data(), data.size(), stream), wantResult);
        if (wantResult != 0) {
          EXPECT_TRUE(stream.empty());
          continue;
        }
        std::string why;
        const std::vector<Item> got = ReadStream(stream, data, why);
        ASSERT_EQ(why, "");
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].length, want[i].length) << "item " << i;
        EXPECT_EQ(stream.size(), StreamSize(want));
      }
}

// The encoder's tree walk compares two strings eight bytes at a time: the
// agreeing length and the order must be those of a byte-by-byte scan, for a
// difference at every place, either way round, and none.
TEST(LzssEncodeOracle, CommonLengthIsTheByteByByteScan) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4000; ++round) {
    uint8_t key[F], node[F];
    for (size_t i = 0; i < F; ++i) key[i] = node[i] = static_cast<uint8_t>(rng() % 4);
    const size_t differ = 1 + round % F;  // F: the strings agree throughout
    if (differ < F) {
      node[differ] = static_cast<uint8_t>(key[differ] + (round % 2 ? 1 : 255));
      for (size_t i = differ + 1; i < F; ++i) node[i] = static_cast<uint8_t>(rng());
    }
    int wantCmp = 0;
    size_t want = 1;
    while (want < F && (wantCmp = int(key[want]) - int(node[want])) == 0) ++want;
    int cmp = 12345;
    ASSERT_EQ(LzssCommonLength(key, node, &cmp), static_cast<int>(want)) << "round " << round;
    ASSERT_EQ(cmp, want < F ? wantCmp : 0) << "round " << round;
  }
}

// The reference's own rules on inputs whose parse is known by hand.
TEST(LzssEncodeOracle, TheReferenceParsesHandMadeInputs) {
  // Zeros match the ring's zeros at once: eighteen bytes a match.
  EXPECT_EQ(GreedyParse(Bytes(36, 0)), (std::vector<Item>{{18}, {18}}));
  // A period of two: two literals, then matches that overlap what they copy.
  Bytes ab;
  for (int i = 0; i < 24; ++i) ab.push_back(i % 2 ? 'b' : 'a');
  EXPECT_EQ(GreedyParse(ab), (std::vector<Item>{{1}, {1}, {18}, {4}}));
  // Two bytes repeated are no match; the tail shorter than three neither.
  EXPECT_EQ(GreedyParse(Bytes{'x', 'y', 'x', 'y', 'q'}), (std::vector<Item>{{1}, {1}, {1}, {1}, {1}}));
}

}  // namespace
