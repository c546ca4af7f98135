// Archive LZ codec, key scrambling and the 128-character text encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/archive_key.h"

namespace {
using namespace DaDor;

std::vector<uint8_t> Block(uint32_t decoded, uint8_t escape, std::vector<uint8_t> stream) {
  std::vector<uint8_t> b(9 + stream.size());
  uint32_t encoded = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &decoded, 4);
  std::memcpy(b.data() + 4, &encoded, 4);
  b[8] = escape;
  std::copy(stream.begin(), stream.end(), b.begin() + 9);
  return b;
}

TEST(ArchiveLzTest, EscapeTwiceIsTheEscapeByte) {
  auto b = Block(3, 0x7F, {0x01, 0x7F, 0x7F, 0x02});
  std::vector<uint8_t> out(3);
  EXPECT_EQ(Archive_Decompress(b.data(), out.data()), 3);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x7F, 0x02}));
  EXPECT_EQ(Archive_Decompress(b.data(), nullptr), 3);
}

TEST(ArchiveLzTest, DistanceOneRepeatsTheLastByte) {
  // Length 10 = (6 >> 3 ... ) : d = (10 - 4) << 3 = 48, one-byte distance field 0.
  auto b = Block(11, 0xFF, {'A', 0xFF, 48, 0x00});
  std::vector<uint8_t> out(11);
  ASSERT_EQ(Archive_Decompress(b.data(), out.data()), 11);
  EXPECT_EQ(std::string(out.begin(), out.end()), "AAAAAAAAAAA");
}

TEST(ArchiveLzTest, MatchCodeAboveEscapeIsLoweredByOne) {
  // Escape 0x10: c = 0x19 stands for d = 0x18 = length 7, one-byte distance.
  auto b = Block(9, 0x10, {'a', 'b', 0x10, 0x19, 0x01});
  std::vector<uint8_t> out(9);
  ASSERT_EQ(Archive_Decompress(b.data(), out.data()), 9);
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "abababab"
            "a");
}

TEST(ArchiveLzTest, ExtraLengthByteAndTwoByteDistance) {
  // d = (1 << 3) | 4 | 1: length (1 + (2 << 5)) + 4 = 69, distance field 2 bytes = 0 -> 1.
  std::vector<uint8_t> expect(70, 'z');
  auto b = Block(70, 0x00, {'z', 0x00, static_cast<uint8_t>((1 << 3 | 4 | 1) + 1), 2, 0x00, 0x00});
  std::vector<uint8_t> out(70);
  ASSERT_EQ(Archive_Decompress(b.data(), out.data()), 70);
  EXPECT_EQ(out, expect);
}

struct CorruptCase {
  const char* what;
  std::vector<uint8_t> block;
  size_t capacity;
};

TEST(ArchiveLzTest, CorruptStreamsFailCleanly) {
  std::vector<CorruptCase> cases = {
      {"distance before the output start", Block(5, 0xFF, {'A', 0xFF, 0x08, 0x05}), 5},
      {"length past the decoded size", Block(3, 0xFF, {'A', 0xFF, 0x08, 0x00}), 3},
      {"distance form 3", Block(8, 0xFF, {'A', 0xFF, 0x03, 0, 0, 0, 0}), 8},
      {"escape at the end of the stream", Block(2, 0xFF, {'A', 0xFF}), 2},
      {"truncated distance", Block(6, 0xFF, {'A', 0xFF, 0x02, 0x00}), 6},
      {"truncated extra length", Block(6, 0xFF, {'A', 0xFF, 0x04}), 6},
      {"stream shorter than the decoded size", Block(4, 0xFF, {'A', 'B'}), 4},
      {"literals past the decoded size", Block(1, 0xFF, {'A', 'B'}), 1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.capacity);
    EXPECT_EQ(Archive_DecompressChecked(c.block.data(), c.block.size(), out.data(), out.size()), -1) << c.what;
    EXPECT_EQ(Archive_Decompress(c.block.data(), out.data()), -1) << c.what;
  }
  // The header alone must fit, and the encoded size must not exceed the input.
  auto b = Block(1, 0xFF, {'A'});
  std::vector<uint8_t> out(1);
  EXPECT_EQ(Archive_DecompressChecked(b.data(), 8, out.data(), 1), -1);
  EXPECT_EQ(Archive_DecompressChecked(b.data(), b.size() - 1, out.data(), 1), -1);
  EXPECT_EQ(Archive_DecompressChecked(b.data(), b.size(), out.data(), 0), -1) << "output too small";
}

TEST(ArchiveLzTest, EncoderRoundTrips) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({});
  inputs.push_back({0x42});
  std::vector<uint8_t> text;
  for (int i = 0; i < 20000; ++i) text.push_back(static_cast<uint8_t>("the quick brown fox "[i % 20]));
  inputs.push_back(text);
  std::vector<uint8_t> random(70000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  inputs.push_back(random);
  std::vector<uint8_t> allBytes;  // every value appears, so the escape occurs as a literal
  for (int r = 0; r < 50; ++r)
    for (int v = 0; v < 256; ++v) allBytes.push_back(static_cast<uint8_t>(v));
  inputs.push_back(allBytes);
  std::vector<uint8_t> longRun(100000, 0xAB);  // lengths beyond one extra byte
  inputs.push_back(longRun);
  std::vector<uint8_t> far(300000);  // three-byte distances
  for (size_t i = 0; i < far.size(); ++i) far[i] = static_cast<uint8_t>(rng());
  const auto farWithout = Archive_Compress(far.data(), far.size()).size();
  std::memcpy(far.data() + 290000, far.data() + 1000, 5000);
  inputs.push_back(far);
  for (const auto& in : inputs) {
    auto packed = Archive_Compress(in.data(), in.size());
    std::vector<uint8_t> out(in.size());
    ASSERT_EQ(Archive_DecompressChecked(packed.data(), packed.size(), out.data(), out.size()),
              static_cast<long long>(in.size()));
    EXPECT_EQ(out, in);
  }
  EXPECT_LT(Archive_Compress(text.data(), text.size()).size(), text.size() / 20);
  auto farPacked = Archive_Compress(far.data(), far.size());
  EXPECT_LT(farPacked.size() + 4000, farWithout) << "a far match was found";
}

// The block format decoded one byte at a time, as it is written down: the
// reference for the decoder's literal runs and wide match copies.
long long ReferenceDecode(const std::vector<uint8_t>& block, uint8_t* out, size_t capacity) {
  if (block.size() < 9) return -1;
  uint32_t decoded, encoded;
  std::memcpy(&decoded, block.data(), 4);
  std::memcpy(&encoded, block.data() + 4, 4);
  const uint8_t escape = block[8];
  if (encoded < 9 || encoded > block.size() || decoded > capacity) return -1;
  size_t ip = 9, op = 0;
  auto next = [&](uint8_t* b) {
    if (ip >= encoded) return false;
    *b = block[ip++];
    return true;
  };
  uint8_t b;
  while (next(&b)) {
    if (b != escape) {
      if (op >= decoded) return -1;
      out[op++] = b;
      continue;
    }
    uint8_t c;
    if (!next(&c)) return -1;
    if (c == escape) {
      if (op >= decoded) return -1;
      out[op++] = escape;
      continue;
    }
    const unsigned d = c > escape ? c - 1u : c;
    size_t length = d >> 3;
    if (d & 4) {
      uint8_t extra;
      if (!next(&extra)) return -1;
      length += static_cast<size_t>(extra) << 5;
    }
    length += 4;
    if ((d & 3) == 3) return -1;
    size_t distance = 0;
    for (unsigned k = 0; k <= (d & 3); ++k) {
      uint8_t v;
      if (!next(&v)) return -1;
      distance |= static_cast<size_t>(v) << (8 * k);
    }
    distance += 1;
    if (distance > op || length > decoded - op) return -1;
    for (size_t k = 0; k < length; ++k, ++op) out[op] = out[op - distance];
  }
  return op == decoded ? static_cast<long long>(decoded) : -1;
}

// Blocks of every shape, valid and broken, through the decoder and the
// reference: the same result, and on success the same bytes with nothing
// written past the decoded size.
TEST(ArchiveLzTest, DecoderMatchesTheByteAtATimeReference) {
  std::mt19937 rng(99);
  int decodedOk = 0;
  for (int round = 0; round < 1200; ++round) {
    std::vector<uint8_t> block;
    if (round % 3 == 0) {
      // Hand-built: literals, escaped escapes and matches of every distance
      // form, short and long, near and far, up to the output's end.
      const uint8_t escape = static_cast<uint8_t>(rng());
      std::vector<uint8_t> stream;
      size_t produced = 0;
      const int items = 1 + static_cast<int>(rng() % 40);
      for (int i = 0; i < items; ++i) {
        const unsigned kind = rng() % 4;
        if (kind == 0 || produced == 0) {
          for (unsigned k = rng() % 40; k > 0; --k) {
            uint8_t v = static_cast<uint8_t>(rng());
            if (v == escape) v ^= 1;
            stream.push_back(v);
            ++produced;
          }
        } else if (kind == 1) {
          stream.insert(stream.end(), {escape, escape});
          ++produced;
        } else {
          const size_t distance = 1 + rng() % (rng() % 2 ? 20 : produced + 3);
          const unsigned form = distance - 1 < 256 ? 0 : distance - 1 < 65536 ? 1 : 2;
          const unsigned extra = rng() % 4 == 0;
          unsigned d = (static_cast<unsigned>(rng() % 31) << 3) | (extra << 2) | form;
          const uint8_t code = static_cast<uint8_t>(d >= escape ? d + 1 : d);
          if (d >= 255 || code == escape) continue;
          stream.push_back(escape);
          stream.push_back(code);
          const unsigned extraByte = rng() % 4;
          if (extra) stream.push_back(static_cast<uint8_t>(extraByte));
          for (unsigned k = 0; k <= form; ++k) stream.push_back(static_cast<uint8_t>((distance - 1) >> (8 * k)));
          produced += (d >> 3) + (extra ? extraByte << 5 : 0) + 4;
        }
      }
      // Now and then one byte more or less than the stream gives.
      const size_t off = rng() % 8 == 0 ? rng() % 3 : 1;
      const uint32_t decoded = static_cast<uint32_t>(produced + off > 0 ? produced + off - 1 : 0);
      block = Block(decoded, escape, stream);
    } else {
      // Encoded data of a few kinds, then cut, flipped or left as it is.
      std::vector<uint8_t> data(1 + rng() % 1500);
      const unsigned alphabet = 1 + rng() % 8;
      for (size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<uint8_t>(round % 2 ? rng() % alphabet : (k / 7 + rng() % alphabet));
      block = Archive_Compress(data.data(), data.size());
      if (rng() % 2) {
        for (unsigned k = 1 + rng() % 3; k > 0; --k) block[9 + rng() % (block.size() - 9)] ^= 1u << (rng() % 8);
      }
    }
    uint32_t decoded;
    std::memcpy(&decoded, block.data(), 4);
    const size_t capacity = std::min<size_t>(decoded, 1u << 20) + 64;
    std::vector<uint8_t> want(capacity, 0xCD), got(capacity, 0xCD);
    const long long r = ReferenceDecode(block, want.data(), capacity);
    ASSERT_EQ(Archive_DecompressChecked(block.data(), block.size(), got.data(), capacity), r) << "round " << round;
    if (r < 0) continue;
    ++decodedOk;
    ASSERT_EQ(got, want) << "round " << round;
  }
  EXPECT_GT(decodedOk, 400);
}

// Larger blocks, whose bodies the decoder takes sixteen bytes at a time,
// against the reference in buffers of exactly their sizes (the sanitizer
// sees any read past the stream or write past the output): whole, cut short
// (the header's encoded size lowered to the cut), with bytes flipped, with a
// decoded size one off, and with the output one byte too small.
TEST(ArchiveLzTest, WideDecodingMatchesTheReferenceInExactBuffers) {
  std::mt19937 rng(1234);
  int decodedOk = 0, failed = 0;
  for (int round = 0; round < 160; ++round) {
    std::vector<uint8_t> data(1 + rng() % 70000);
    const unsigned kind = round % 4, alphabet = 1 + rng() % 16;
    for (size_t k = 0; k < data.size(); ++k) {
      switch (kind) {
        case 0: data[k] = static_cast<uint8_t>(rng() % alphabet); break;                             // short distances
        case 1: data[k] = static_cast<uint8_t>(k / 64 + rng() % 4); break;                           // picture-like
        case 2: data[k] = static_cast<uint8_t>(rng() % 8 == 0 ? rng() : k % (alphabet + 9)); break;  // runs
        default: data[k] = static_cast<uint8_t>("escape and the quiet night "[(k * 7 + rng() % 3) % 27]);
      }
    }
    std::vector<uint8_t> block = Archive_Compress(data.data(), data.size());
    const unsigned damage = rng() % 5;
    uint32_t decoded = static_cast<uint32_t>(data.size());
    if (damage == 1) {  // cut short
      const uint32_t cut = 9 + static_cast<uint32_t>(rng() % (block.size() - 8));
      block.resize(cut);
      std::memcpy(block.data() + 4, &cut, 4);
    } else if (damage == 2) {  // flipped bits
      for (unsigned k = 1 + rng() % 4; k > 0; --k) block[9 + rng() % (block.size() - 9)] ^= 1u << (rng() % 8);
    } else if (damage == 3) {  // a decoded size one off either way
      decoded = rng() % 2 || decoded == 0 ? decoded + 1 : decoded - 1;
      std::memcpy(block.data(), &decoded, 4);
    }
    const size_t capacity = damage == 4 && decoded > 0 ? decoded - 1 : decoded;
    std::vector<uint8_t> want(capacity, 0xCD);
    const long long r = ReferenceDecode(block, want.data(), capacity);
    // Exactly sized copies on the heap: nothing around them to read or write.
    std::vector<uint8_t> stream(block);
    std::vector<uint8_t> got(capacity, 0xCD);
    ASSERT_EQ(Archive_DecompressChecked(stream.data(), stream.size(), got.data(), got.size()), r)
        << "round " << round << " damage " << damage;
    if (r < 0) {
      ++failed;
      continue;
    }
    ++decodedOk;
    ASSERT_EQ(got, want) << "round " << round;
    if (damage == 0) {
      EXPECT_EQ(got, data) << "round " << round;
    }
  }
  EXPECT_GT(decodedOk, 20);
  EXPECT_GT(failed, 80);
}

TEST(ArchiveKeyTest, DerivationRulesAndScrambling) {
  uint8_t a[12], b[12], c[12], none[12], empty[12];
  Archive_DeriveKey("abc", a);
  Archive_DeriveKey("abcabcabcabc", b);
  Archive_DeriveKey("abcabcabcabcXYZ", c);  // cut to 12
  Archive_DeriveKey(nullptr, none);
  Archive_DeriveKey("", empty);
  EXPECT_EQ(std::memcmp(a, b, 12), 0);
  EXPECT_EQ(std::memcmp(b, c, 12), 0);
  EXPECT_EQ(std::memcmp(none, empty, 12), 0);
  EXPECT_NE(std::memcmp(a, none, 12), 0);
  EXPECT_NE(std::memcmp(a, kArchiveFallbackKey, 12), 0);
  // Every transform is a bijection, and no two are the same.
  for (int t = 0; t < 12; ++t) {
    std::set<int> seen;
    for (int v = 0; v < 256; ++v) seen.insert(ArchiveKey_Transform(t, static_cast<uint8_t>(v)));
    EXPECT_EQ(seen.size(), 256u) << t;
  }
  // Scrambling at a key position is its own inverse and depends on the position.
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  auto x = data;
  Archive_DecodeBytes(x.data(), x.size(), a, 17);
  EXPECT_NE(x, data);
  auto y = data;
  Archive_DecodeBytes(y.data() + 3, 97, a, 20);  // same positions from byte 3 on
  EXPECT_TRUE(std::equal(x.begin() + 3, x.end(), y.begin() + 3));
  Archive_DecodeBytes(x.data(), x.size(), a, 17);
  EXPECT_EQ(x, data);
}

// The wide XOR gives the bytes of the byte-at-a-time scramble for every
// length, start position and alignment.
TEST(ArchiveKeyTest, WideScrambleMatchesByteAtATime) {
  uint8_t key[12];
  Archive_DeriveKey("wide", key);
  std::vector<uint8_t> data(1100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 5);
  for (size_t offset : {0u, 1u, 7u})
    for (size_t size : {0u, 1u, 11u, 12u, 47u, 48u, 49u, 95u, 96u, 97u, 143u, 144u, 145u, 200u, 293u, 1090u})
      for (uint64_t pos : {0ull, 1ull, 5ull, 11ull, 12ull, 13ull, 1000003ull, ~0ull}) {
        auto wide = data;
        Archive_DecodeBytes(wide.data() + offset, size, key, pos);
        auto slow = data;
        for (size_t i = 0; i < size; ++i) slow[offset + i] ^= key[(pos % 12 + i) % 12];
        ASSERT_EQ(wide, slow) << offset << " " << size << " " << pos;
      }
}

TEST(ArchiveText128Test, TableIsABijectionOverSafeCharacters) {
  std::set<uint8_t> chars;
  for (int v = 0; v < 128; ++v) {
    uint8_t c = Text128_Char(v);
    EXPECT_EQ(Text128_Value(c), v);
    EXPECT_NE(c, '"');
    EXPECT_NE(c, '\\');
    EXPECT_NE(c, '?');
    EXPECT_GT(c, 0x20);
    chars.insert(c);
  }
  EXPECT_EQ(chars.size(), 128u);
  EXPECT_EQ(Text128_Value(' '), -1);
  EXPECT_EQ(Text128_Value(0xC6), -1);
}

TEST(ArchiveText128Test, RoundTripInPlaceAndErrors) {
  std::mt19937 rng(3);
  for (size_t n : {size_t(0), size_t(1), size_t(6), size_t(7), size_t(8), size_t(1000)}) {
    std::vector<uint8_t> data(n);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    auto text = Archive_Encode128Text(data.data(), data.size());
    text.push_back('\0');
    EXPECT_EQ(Archive_Decode128Text(text.data(), nullptr), static_cast<int>(n));
    // In place, as the font and shader modules decode their blocks.
    ASSERT_EQ(Archive_Decode128Text(text.data(), text.data()), static_cast<int>(n));
    if (n) {
      EXPECT_EQ(std::memcmp(text.data(), data.data(), n), 0) << n;
    }
  }
  std::vector<uint8_t> data(20, 0x55);
  auto text = Archive_Encode128Text(data.data(), data.size());
  std::string s(text.begin(), text.end());
  EXPECT_EQ(Archive_Decode128Text(s.substr(0, s.size() - 1).c_str(), nullptr), -1) << "truncated";
  std::string bad = s;
  bad[7] = ' ';
  std::vector<uint8_t> out(20);
  EXPECT_EQ(Archive_Decode128Text(bad.c_str(), out.data()), -1) << "foreign character";
  EXPECT_EQ(Archive_Decode128Text("ab", nullptr), -1);
  EXPECT_EQ(Archive_Decode128TextChecked(s.c_str(), s.size(), out.data(), 19), -1) << "output too small";
}

// Packed text + LZ, the way other modules store their built-in data.
TEST(ArchiveText128Test, CarriesAnLzBlock) {
  std::string payload;
  for (int i = 0; i < 500; ++i) payload += "shader code ";
  auto packed = Archive_Compress(payload.data(), payload.size());
  auto text = Archive_Encode128Text(packed.data(), packed.size());
  text.push_back('\0');
  int n = Archive_Decode128Text(text.data(), text.data());
  ASSERT_EQ(n, static_cast<int>(packed.size()));
  int size = Archive_Decompress(text.data(), nullptr);
  ASSERT_EQ(size, static_cast<int>(payload.size()));
  std::string out(static_cast<size_t>(size), '\0');
  ASSERT_EQ(Archive_Decompress(text.data(), out.data()), size);
  EXPECT_EQ(out, payload);
}

}  // namespace
