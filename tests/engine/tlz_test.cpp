/*
 * Checks the compressed container from the bit level up to the file on disk. Seeded generators
 * make the input, the packer turns it into a 24-byte header plus an LZSS or stored body, and the
 * tests read the header fields straight from the bytes before unpacking. The decoder is also run
 * on hand-made streams and against a simple ring decoder kept here as a reference. The file tests
 * replace the process-wide write function to simulate a full disk, short writes and a killed
 * process, and expect the old file to survive a failed write.
 */
#include "engine/tlz.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/lib_base/log_capture.h"
#include "tests/support/failing_save_writers.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

using zorbe_test::TempDir;

// Reads a little-endian value. Each byte is widened before its shift, because a uint8_t promotes
// to int and a byte of 0x80 or more shifted by 24 would reach the sign bit. There is no bounds
// check: offset + 3 must lie inside b.
uint32_t U32At(const Bytes& b, size_t offset) {
  return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
         uint32_t(b[offset + 3]) << 24;
}

// The inverse of U32At, lowest byte first; the four bytes must already exist, as nothing is
// resized.
void PutU32(Bytes& b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on each platform. The
// alphabet is the number of distinct values, 4 giving bytes 0 to 3; it must not be 0, and a small
// one makes the data compressible.
Bytes RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng() % unsigned(alphabet));
  return b;
}

// Text-like data with many repeats at varying distances.
Bytes RepetitiveBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    // The first 33 bytes are letters, so that a copy has something to draw on; after that about
    // two steps in three are copies.
    if (b.size() > 32 && rng() % 3 != 0) {
      // Distances run up to 5000, past the 4096 bytes of the ring, so some repeats are out of the
      // encoder's reach.
      const size_t distance = 1 + rng() % std::min<size_t>(b.size(), 5000);
      const size_t length = 1 + rng() % 40;
      const size_t from = b.size() - distance;
      // A distance shorter than the length reads bytes this loop has just added: distance 1
      // repeats the last byte over and over.
      for (size_t i = 0; i < length && b.size() < n; ++i) b.push_back(b[from + i]);
    } else {
      b.push_back(uint8_t('a' + rng() % 26));
    }
  }
  return b;
}

// Builds a bare header without a body. The fields at offsets 4 and 8 stay 0, as the packer writes
// them too.
Bytes Header(uint32_t magic, uint32_t compressed, uint32_t raw, uint32_t stored) {
  Bytes b(kTlzHeaderSize, 0);
  PutU32(b, 0, magic);
  PutU32(b, 12, compressed);
  PutU32(b, 16, raw);
  PutU32(b, 20, stored);
  return b;
}

struct RoundTripCase {
  const char* name;
  Bytes data;
  // True demands compression; false demands nothing by itself, since the choice is then checked
  // through the header alone.
  bool expectCompressed;
};

// The sizes sit on the edges of the format: 16 bytes is the longest input that is stored without a
// try, 4095 and 4097 lie either side of the 4096-byte ring, and 8210 is two rings plus one longest
// match of 18.
std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"empty", {}, false},
      {"one byte", {0x42}, false},
      {"16 zeros", Bytes(16, 0), false},
      {"17 zeros", Bytes(17, 0), true},  // one match: 3 bytes, below 17 - 8
      {"17 bytes", RandomBytes(17, 1, 4), false},
      {"random 64 KiB", RandomBytes(65536, 2), false},
      {"all zero 100 KiB", Bytes(100000, 0), true},
      {"all same 100 KiB", Bytes(100000, 0xA5), true},
      {"small alphabet 20000", RandomBytes(20000, 3, 3), true},
      {"repetitive 300 KiB", RepetitiveBytes(300000, 4), true},
      {"ring wrap 4095", RepetitiveBytes(4095, 5), true},
      {"ring wrap 4097", RepetitiveBytes(4097, 6), true},
      {"ring wrap 8210", RepetitiveBytes(8210, 7), true},
  };
}

TEST(TlzContainer, RoundTripsAndStoringRules) {
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = TlzPack(c.data.data(), c.data.size());
    ASSERT_GE(file.size(), kTlzHeaderSize);
    EXPECT_EQ(U32At(file, 0), 0x007A6C74u);
    // Comparing four bytes takes in the terminating zero of the literal, which is the top byte of
    // the magic.
    EXPECT_EQ(std::memcmp(file.data(), "tlz", 4), 0);
    EXPECT_EQ(U32At(file, 4), 0u);
    EXPECT_EQ(U32At(file, 8), 0u);
    EXPECT_EQ(U32At(file, 16), c.data.size());
    EXPECT_EQ(U32At(file, 20), file.size() - kTlzHeaderSize);
    if (c.data.size() <= 16) {
      EXPECT_EQ(U32At(file, 12), 0u);
      EXPECT_EQ(U32At(file, 20), c.data.size());
    }
    if (c.expectCompressed) {
      EXPECT_EQ(U32At(file, 12), 1u);
      // Compression has to save more than 8 bytes. The unsigned subtraction cannot wrap, as the
      // cases that expect compression have at least 17 bytes.
      EXPECT_LT(U32At(file, 20), c.data.size() - 8);
    }
    if (U32At(file, 12) == 0) {
      EXPECT_EQ(U32At(file, 20), c.data.size());
    }

    // Starts with other contents, so the comparison below also shows that unpacking replaces them
    // and does not append.
    Bytes back = {1, 2, 3};
    if (c.data.empty()) continue;  // a raw size of 0 is never read back
    ASSERT_EQ(TlzUnpack(file.data(), file.size(), c.data.size(), back), TlzResult::Ok);
    EXPECT_EQ(back, c.data);
  }
}

TEST(TlzContainer, IncompressibleDataIsStored) {
  const Bytes data = RandomBytes(4000, 9);
  Bytes stream;
  // A result of 1 means the data did not shrink enough; the stream is then left empty and the
  // packer falls back to storing the bytes as they are.
  EXPECT_EQ(LzssEncode(data.data(), data.size(), stream), 1);
  EXPECT_TRUE(stream.empty());
  const Bytes file = TlzPack(data.data(), data.size());
  EXPECT_EQ(U32At(file, 12), 0u);
  EXPECT_EQ(Bytes(file.begin() + kTlzHeaderSize, file.end()), data);
}

TEST(Lzss, EncoderRoundTripsAcrossSizesAndSeeds) {
  // One context serves all the calls, so anything left over from an earlier input would show up as
  // a wrong stream later.
  LzssEncodeContext context;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    // 18 is the longest match and 19 one more; 4078 is 4096 - 18, the ring position where writing
    // starts, and 4114 is 4096 + 18.
    for (size_t n : {size_t(17), size_t(18), size_t(19), size_t(33), size_t(4078), size_t(4114), size_t(12345)}) {
      const Bytes data = seed % 2 ? RepetitiveBytes(n, seed) : RandomBytes(n, seed, 2 + seed % 5);
      Bytes stream;
      // Data that does not compress is a valid outcome here and has no stream to decode.
      if (LzssEncode(context, data.data(), data.size(), stream) != 0) continue;
      ASSERT_LT(stream.size(), n - 8);
      // Neither generator makes 0xEE here, so a byte the decoder leaves unwritten shows as a
      // difference.
      Bytes back(n, 0xEE);
      ASSERT_EQ(LzssDecode(stream.data(), stream.size(), back.data(), n), 0) << "seed " << seed << " n " << n;
      ASSERT_EQ(back, data) << "seed " << seed << " n " << n;
    }
  }
}

TEST(Lzss, LeadingZerosMatchTheZeroedRing) {
  const Bytes data(64, 0);
  Bytes stream;
  ASSERT_EQ(LzssEncode(data.data(), data.size(), stream), 0);
  ASSERT_GE(stream.size(), 3u);
  EXPECT_EQ(stream[0] & 1, 0) << "first item is a match";
  // A position has 12 bits: the first byte holds the low eight and the high nibble of the second
  // byte the top four.
  const int position = stream[1] | ((stream[2] & 0xF0) << 4);
  // Writing starts at 4078, so 4060 to 4077 are the 18 zeroed positions just before it. A match
  // from 4077 overlaps its own output and still yields zeros.
  EXPECT_GE(position, 4060);
  EXPECT_LE(position, 4077);
  // The low nibble stores the length less 3, so 15 stands for the longest match, 18.
  EXPECT_EQ((stream[2] & 0x0F) + 3, 18);
}

struct DecodeCase {
  const char* name;
  Bytes stream;
  // The number of bytes asked of the decoder, which decides where it stops; the stream itself has
  // no end mark.
  size_t rawSize;
  int result;
  std::string expected;  // when result == 0
};

TEST(Lzss, HandMadeStreams) {
  // Flag bits are taken lowest first, 1 for a literal and 0 for a match. In {0x01, 'A', 0xEE,
  // 0xF2} the literal lands at ring position 4078; the match then has position 0xFEE = 4078 and
  // length 2 + 3 = 5, so it reads the A and then its own copies, giving six. In {0x00, 0xFF, 0xF2}
  // the position is 0xFFF = 4095, and the next four bytes come from 0 to 3.
  const std::vector<DecodeCase> cases = {
      {"all literals over two groups",
       {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x03, 'i', 'j'},
       10,
       0,
       "abcdefghij"},
      {"match against the zeroed ring", {0x00, 0x00, 0x0F}, 18, 0, std::string(18, '\0')},
      {"match at ring position 4095 wraps to 0", {0x00, 0xFF, 0xF2}, 5, 0, std::string(5, '\0')},
      {"overlapping match repeats one byte", {0x01, 'A', 0xEE, 0xF2}, 6, 0, "AAAAAA"},
      {"overlapping match repeats two bytes", {0x03, 'A', 'B', 0xEE, 0xF3}, 8, 0, "ABABABAB"},
      {"raw size reached inside a group", {0xFF, 'x', 'y', 'z'}, 3, 0, "xyz"},
      {"raw size reached inside a match", {0x00, 0x00, 0x0F}, 4, 0, std::string(4, '\0')},
      {"bytes after the raw size are ignored", {0xFF, 'x', 'y', 'z', 0x99, 0x99}, 2, 0, "xy"},
      {"raw size 0", {0xFF, 'x'}, 0, 1, ""},
      {"empty stream", {}, 1, 1, ""},
      {"stream ends before a flag byte", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 9, 1, ""},
      {"stream ends inside a literal group", {0xFF, 'x', 'y'}, 3, 1, ""},
      {"stream ends inside a match", {0x00, 0x00}, 3, 1, ""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact-size heap copies so that the sanitizers see any overread.
    std::unique_ptr<uint8_t[]> stream(new uint8_t[c.stream.size() + 1]);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!c.stream.empty()) std::memcpy(stream.get(), c.stream.data(), c.stream.size());
    std::unique_ptr<uint8_t[]> out(new uint8_t[c.rawSize + 1]);
    ASSERT_EQ(LzssDecode(c.stream.empty() ? nullptr : stream.get(), c.stream.size(), out.get(), c.rawSize), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out.get()), c.rawSize), c.expected);
    }
  }
}

// The first decoder, byte by byte through the 4 KB ring: the oracle of the
// decoder that copies within the output.
int OracleLzssDecode(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t rawSize) {
  constexpr int N = kLzssRingSize, F = kLzssMaxMatch;
  if (rawSize == 0) return 1;
  // The ring has to start zeroed, because a stream may refer to positions that nothing has written
  // yet.
  uint8_t ring[N + F - 1] = {};
  // The first byte goes to 4096 - 18 = 4078; the encoder counts positions from the same place.
  int r = N - F;
  unsigned flags = 0;
  size_t in = 0, done = 0;
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= streamSize) return 1;
      // The ones above the flag byte count its items. After seven shifts 0xFF00 has become 0x1FE
      // and bit 8 is still set; the eighth leaves 0xFF with bit 8 clear, and the next flag byte is
      // read.
      flags = stream[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= streamSize) return 1;
      const uint8_t byte = stream[in++];
      out[done++] = byte;
      ring[r] = byte;
      // The mask wraps the position from 4095 to 0, which works because the ring size is a power
      // of two.
      r = (r + 1) & (N - 1);
      if (done == rawSize) return 0;
    } else {
      // in never passes streamSize, so the subtraction cannot wrap. A match with one byte left
      // fails before it writes anything.
      if (streamSize - in < 2) return 1;
      const int b0 = stream[in++];
      const int b1 = stream[in++];
      const int position = b0 | ((b1 & 0xF0) << 4);
      const int length = (b1 & 0x0F) + 3;
      // Reading and writing the ring one byte at a time is what lets a match overlap the bytes it
      // is producing.
      for (int k = 0; k < length; ++k) {
        const uint8_t byte = ring[(position + k) & (N - 1)];
        out[done++] = byte;
        ring[r] = byte;
        r = (r + 1) & (N - 1);
        // Checked after each byte, so a match that runs past the raw size is cut there without
        // overrunning out.
        if (done == rawSize) return 0;
      }
    }
  }
}

// Differential fuzz: encoded data of every kind, then the same streams cut,
// mutated and pure noise, each decoded to raw sizes around the true one. The
// result and every byte of the output buffer (also after a failure) must be
// the oracle's.
TEST(Lzss, DecoderMatchesTheRingOracleOnValidAndCorruptStreams) {
  std::mt19937 rng(4242);
  LzssEncodeContext context;
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    // The first 200 rounds stay within 6000 bytes; the rest go up to 40000 so that the ring wraps
    // many times.
    const size_t n = 1 + rng() % (round < 200 ? 6000 : 40000);
    Bytes data;
    switch (round % 4) {
      case 0: data = RandomBytes(n, round, 2 + round % 7); break;
      case 1: data = RepetitiveBytes(n, round); break;
      case 2: data = Bytes(n, static_cast<uint8_t>(round % 3 ? 0 : 0x41)); break;
      default: {  // short runs and short periods
        data.resize(n);
        // A period of 1 to 5 bytes, with the values shifted every 97 bytes so that the runs break
        // off.
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i % (1 + round % 5) + (i / 97) % 3);
      }
    }
    Bytes stream;
    if (LzssEncode(context, data.data(), data.size(), stream) != 0) {
      stream.resize(n / 2 + 1);  // noise instead
      for (auto& b : stream) b = static_cast<uint8_t>(rng());
    }
    std::vector<Bytes> variants = {stream};
    if (!stream.empty()) {
      // The remainder is below the stream's size, so the cut drops at least one byte and may drop
      // them all.
      variants.push_back(Bytes(stream.begin(), stream.begin() + rng() % stream.size()));  // cut
      Bytes mutated = stream;
      for (int k = 0; k < 1 + round % 8; ++k) mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
      variants.push_back(mutated);
    }
    for (const Bytes& v : variants) {
      // In turn the true size, about two thirds of it, 1 to 64 bytes too many so that the stream
      // runs out, and a tiny one of 1 to 40. None of them is 0.
      for (size_t raw : {n, n - n / 3, n + 1 + rng() % 64, size_t(1 + rng() % 40)}) {
        std::unique_ptr<uint8_t[]> in(new uint8_t[v.size() + 1]);
        if (!v.empty()) std::memcpy(in.get(), v.data(), v.size());
        // Both buffers get the same filler, so bytes that neither decoder wrote compare equal and
        // a stray write by one of them does not.
        Bytes fast(raw, 0xCD), slow(raw, 0xCD);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[raw]);  // exact size: the sanitizers see an overrun
        std::memset(exact.get(), 0xCD, raw);
        const int want = OracleLzssDecode(v.data(), v.size(), slow.data(), raw);
        ASSERT_EQ(LzssDecode(in.get(), v.size(), exact.get(), raw), want) << "round " << round << " raw " << raw;
        std::memcpy(fast.data(), exact.get(), raw);
        ASSERT_EQ(fast, slow) << "round " << round << " raw " << raw;
        ++compared;
      }
    }
  }
  // Guards against a loop that compares too little: with three variants and four sizes a round
  // makes 12 comparisons, 3600 in all.
  EXPECT_GT(compared, 2000);
}

struct RejectCase {
  const char* name;
  Bytes file;
  // The raw size the caller asks for, which is separate from the one written in the file's header.
  size_t expected;
  TlzResult result;
};

TEST(TlzContainer, Rejections) {
  const Bytes data = RepetitiveBytes(5000, 11);
  const Bytes good = TlzPack(data.data(), data.size());
  ASSERT_EQ(U32At(good, 12), 1u);
  // The temporary vector lives until the end of the full expression, so its pointer is valid
  // throughout the call.
  const Bytes stored = TlzPack(RandomBytes(100, 12).data(), 100);
  ASSERT_EQ(U32At(stored, 12), 0u);

  // Takes the file by value, so each case changes a copy and the good file stays as it was.
  auto with = [](Bytes b, size_t offset, uint32_t v) {
    PutU32(b, offset, v);
    return b;
  };
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  Bytes headerOnlyRawBig = Header(kTlzMagic, 0, 1765918, 0);
  // A raw size other than the caller's has a result of its own; the other damage counts as
  // corrupt. 23 bytes end one short of the header. A stored size of 0xFFFFFFFF plus the 24 header
  // bytes would wrap to 23 in 32 bits and look small enough.
  const std::vector<RejectCase> cases = {
      {"empty file", {}, 5000, TlzResult::Corrupt},
      {"23 bytes", cut(good, 23), 5000, TlzResult::Corrupt},
      {"raw size one short", with(good, 16, 4999), 5000, TlzResult::WrongRawSize},
      {"raw size of another version", good, 4999, TlzResult::WrongRawSize},
      {"compressed flag 2", with(good, 12, 2), 5000, TlzResult::Corrupt},
      {"stored size past the end", with(good, 20, uint32_t(good.size())), 5000, TlzResult::Corrupt},
      {"stored size 0xFFFFFFFF", with(good, 20, 0xFFFFFFFFu), 5000, TlzResult::Corrupt},
      {"file cut inside the stream", cut(good, good.size() - 1), 5000, TlzResult::Corrupt},
      {"stream shorter than it says", with(good, 20, uint32_t(good.size() - kTlzHeaderSize - 5)), 5000,
       TlzResult::Corrupt},
      {"stored data shorter than raw size", with(stored, 20, 99), 100, TlzResult::Corrupt},
      {"stored file cut short", cut(stored, stored.size() - 1), 100, TlzResult::Corrupt},
      {"header only, stored, big raw size", headerOnlyRawBig, 1765918, TlzResult::Corrupt},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<uint8_t[]> file(new uint8_t[c.file.size() + 1]);
    if (!c.file.empty()) std::memcpy(file.get(), c.file.data(), c.file.size());
    Bytes out = {7, 7, 7};
    EXPECT_EQ(TlzUnpack(file.get(), c.file.size(), c.expected, out), c.result);
    // A refusal must leave the caller's buffer alone, including the cases where decoding had
    // already begun.
    EXPECT_EQ(out, (Bytes{7, 7, 7})) << "destination untouched";
  }
  Bytes out;
  EXPECT_EQ(TlzUnpack(good.data(), good.size(), 5000, out), TlzResult::Ok);
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_EQ(TlzUnpack(longer.data(), longer.size(), 5000, out), TlzResult::Ok) << "trailing bytes are harmless";
}

TEST(TlzContainer, AWrongMagicIsLoggedAndTheSizesDecide) {
  // Files of earlier versions may carry another magic: the reader goes by
  // the sizes, says so in the log, and keeps every size check.
  const Bytes data = RepetitiveBytes(5000, 21);
  const Bytes good = TlzPack(data.data(), data.size());
  auto with = [](Bytes b, size_t offset, uint32_t v) {
    PutU32(b, offset, v);
    return b;
  };
  // Differs from the right magic in one byte, 0x64 in place of 0x7A; the sizes and the body are
  // unchanged.
  const Bytes renamed = with(good, 0, 0x00646C74);
  {
    DaDor::LogCapture log;
    Bytes out;
    ASSERT_EQ(TlzUnpack(renamed.data(), renamed.size(), data.size(), out), TlzResult::Ok);
    EXPECT_EQ(out, data);
    EXPECT_NE(log.text().find(u"unexpected magic"), std::u16string::npos);
  }
  {
    // A fresh capture in a block of its own, so the message from the block above cannot be found
    // here.
    DaDor::LogCapture log;
    Bytes out;
    ASSERT_EQ(TlzUnpack(good.data(), good.size(), data.size(), out), TlzResult::Ok);
    EXPECT_EQ(log.text().find(u"magic"), std::u16string::npos) << "a right magic is not logged";
  }
  struct Case {
    const char* name;
    Bytes file;
    TlzResult result;
  };
  // The renamed file goes through the same kinds of damage, to show that the unknown magic loosens
  // none of these checks.
  const Case cases[] = {
      {"raw size of another version", with(renamed, 16, 4999), TlzResult::WrongRawSize},
      {"compressed flag 2", with(renamed, 12, 2), TlzResult::Corrupt},
      {"stored size past the end", with(renamed, 20, uint32_t(renamed.size())), TlzResult::Corrupt},
      {"stream shorter than it says", with(renamed, 20, uint32_t(renamed.size() - kTlzHeaderSize - 5)),
       TlzResult::Corrupt},
      {"header only", Bytes(renamed.begin(), renamed.begin() + kTlzHeaderSize), TlzResult::Corrupt},
  };
  for (const Case& c : cases) {
    Bytes out = {7};
    EXPECT_EQ(TlzUnpack(c.file.data(), c.file.size(), data.size(), out), c.result) << c.name;
    EXPECT_EQ(out, Bytes{7}) << c.name;
  }
  // The file readers go through the same check.
  TempDir folder{"zorbe_tlz"};
  const std::string path = folder.path() + "/slot001.kstrvr";
  // Written as raw bytes, since TlzWriteFile would pack the data afresh instead of keeping the
  // changed magic.
  ASSERT_TRUE(DaDor::HostFile_WriteAtomic(path, renamed.data(), renamed.size()));
  Bytes back;
  ASSERT_EQ(TlzReadFile(path, data.size(), back), TlzResult::Ok);
  EXPECT_EQ(back, data);
}

TEST(TlzContainer, MutatedFilesNeverCrash) {
  const Bytes data = RepetitiveBytes(3000, 13);
  const Bytes good = TlzPack(data.data(), data.size());
  std::mt19937 rng(14);
  for (int round = 0; round < 3000; ++round) {
    Bytes file = good;
    const int flips = 1 + int(rng() % 8);
    // Changes fall behind the header, so its sizes stay plausible and the damage reaches the
    // decoder instead of being refused early.
    for (int i = 0; i < flips; ++i) file[kTlzHeaderSize + rng() % (file.size() - kTlzHeaderSize)] = uint8_t(rng());
    // About one file in four is also cut, possibly inside the header or down to nothing.
    if (rng() % 4 == 0) file.resize(rng() % file.size());
    Bytes out;
    const TlzResult r = TlzUnpack(file.data(), file.size(), data.size(), out);
    // Damage may go unnoticed: a changed literal still decodes to the full length. So only the
    // size is checked, not the contents.
    if (r == TlzResult::Ok) {
      EXPECT_EQ(out.size(), data.size());
    }
  }
}

TEST(TlzFile, WritesAndReadsBack) {
  TempDir folder{"zorbe_tlz"};
  const std::string path = folder.path() + "/zorbe.global";
  const Bytes data = RepetitiveBytes(178808, 15);
  ASSERT_TRUE(TlzWriteFile(path, data.data(), data.size()));
  Bytes back;
  ASSERT_EQ(TlzReadFile(path, data.size(), back), TlzResult::Ok);
  EXPECT_EQ(back, data);
  // A file that is not there has its own result, apart from a corrupt one.
  EXPECT_EQ(TlzReadFile(folder.path() + "/missing", data.size(), back), TlzResult::Missing);
  EXPECT_EQ(folder.List(), std::vector<std::string>{"zorbe.global"}) << "no temporary file is left";

  // Engine paths: "\\" separators and Shift-JIS names (表 ends in 0x5C).
  ASSERT_TRUE(DaDor::HostFile_WriteAtomic(folder.path() + "\\\x95\x5c.bin", data.data(), 10));
  // The second byte of the character equals a backslash. Splitting the path at each 0x5C would cut
  // the name in two, so the path has to be read by Shift-JIS characters.
  const std::vector<std::string> names = folder.List();
  EXPECT_NE(std::find(names.begin(), names.end(), "\xe8\xa1\xa8.bin"), names.end()) << "stored under its UTF-8 name";
  Bytes small;
  ASSERT_TRUE(zorbe_test::ReadWholeFile(folder.path() + "\\\x95\x5c.bin", small));
  EXPECT_EQ(small, Bytes(data.begin(), data.begin() + 10));
}

class FailingWrites : public ::testing::Test {
 protected:
  // The write function is shared by the whole process. TearDown runs even after a fatal assertion,
  // so a failed test does not leave its hook to the next one.
  void TearDown() override { DaDor::HostFile_SetWriteFunction(nullptr); }
};

TEST_F(FailingWrites, DiskFullPartWayKeepsTheOldFile) {
  TempDir folder{"zorbe_tlz"};
  const std::string path = folder.path() + "/slot007.kstrvr";
  const Bytes oldData = RepetitiveBytes(100000, 16);
  ASSERT_TRUE(TlzWriteFile(path, oldData.data(), oldData.size()));
  Bytes oldFile;
  ASSERT_TRUE(zorbe_test::ReadWholeFile(path, oldFile));

  // The disk fills before the first byte, after one byte, right after the 24-byte header, and
  // inside the compressed body.
  for (size_t budget : {size_t(0), size_t(1), size_t(24), size_t(5000)}) {
    SCOPED_TRACE(budget);
    DaDor::HostFile_SetWriteFunction(zorbe_test::DiskFullAfter(budget));
    const Bytes newData = RepetitiveBytes(100000, 17);
    EXPECT_FALSE(TlzWriteFile(path, newData.data(), newData.size()));
    Bytes now;
    ASSERT_TRUE(zorbe_test::ReadWholeFile(path, now));
    // The raw bytes are compared as well as the decoded data, so even a rewrite with equal
    // contents in another form would show.
    EXPECT_EQ(now, oldFile);
    Bytes back;
    EXPECT_EQ(TlzReadFile(path, oldData.size(), back), TlzResult::Ok);
    EXPECT_EQ(back, oldData);
    EXPECT_EQ(folder.List(), std::vector<std::string>{"slot007.kstrvr"});
  }
}

TEST_F(FailingWrites, ShortWritesAreContinued) {
  TempDir folder{"zorbe_tlz"};
  const std::string path = folder.path() + "/file";
  // Takes at most 7 bytes a call, so 1000 bytes need at least 143 calls; a writer that took the
  // first short count as done would leave 7.
  DaDor::HostFile_SetWriteFunction(
      [](int fd, const void* p, size_t n) -> long { return long(::write(fd, p, std::min<size_t>(n, 7))); });
  const Bytes data = RandomBytes(1000, 18);
  ASSERT_TRUE(DaDor::HostFile_WriteAtomic(path, data.data(), data.size()));
  Bytes back;
  ASSERT_TRUE(zorbe_test::ReadWholeFile(path, back));
  EXPECT_EQ(back, data);
}

TEST_F(FailingWrites, KilledWriterKeepsTheOldFile) {
  TempDir folder{"zorbe_tlz"};
  const std::string path = folder.path() + "/zorbe.global";
  const Bytes oldData = RepetitiveBytes(178808, 19);
  ASSERT_TRUE(TlzWriteFile(path, oldData.data(), oldData.size()));
  // The statement runs in a child process, so the signal and the hook set there do not touch this
  // one. If the writer is never killed, the exit with 0 fails the test.
  EXPECT_EXIT(
      {
        DaDor::HostFile_SetWriteFunction(zorbe_test::KilledAfter(1000, 100));
        const Bytes newData = RepetitiveBytes(178808, 20);
        TlzWriteFile(path, newData.data(), newData.size());
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  Bytes back;
  // A killed process has no chance to tidy up, so the old file's contents are checked and not the
  // folder's list.
  ASSERT_EQ(TlzReadFile(path, oldData.size(), back), TlzResult::Ok);
  EXPECT_EQ(back, oldData);
}

TEST(TlzFile, UnwritableFolderFails) {
  const Bytes data(100, 1);
  EXPECT_FALSE(DaDor::HostFile_WriteAtomic("/nonexistent-folder-zorbe/x", data.data(), data.size()));
  // An empty path has to be refused with false as well, like a folder that does not exist.
  EXPECT_FALSE(DaDor::HostFile_WriteAtomic("", data.data(), data.size()));
}

}  // namespace
