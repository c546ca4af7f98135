// The "tlz" container of the engine's own save files ("zorbe.global" and the
// save slots) and its LZSS codec. The files are read and written through the
// library's file route (lib/base/host_files.h), which writes crash-safely.
//
// Container: a 24-byte header of six little-endian uint32 fields
//   0 magic "tlz\0", 4 and 8 reserved (0), 12 compressed (1) or stored (0),
//   16 raw size, 20 stored size
// followed by stored-size bytes of data (an LZSS stream or the raw bytes).
//
// LZSS stream: groups of a flag byte and up to eight items; bit k (bit 0
// first) set = literal byte, clear = match of two bytes b0 b1 with ring
// position b0 | ((b1 & 0xF0) << 4) and length (b1 & 0x0F) + 3. The ring has
// 4096 bytes, starts zeroed, and is written from position 4078 on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kLzssRingSize = 4096;
constexpr int kLzssMaxMatch = 18;
constexpr size_t kTlzHeaderSize = 24;
constexpr uint32_t kTlzMagic = 0x007A6C74;  // "tlz\0" read little-endian
// Bytes a container file may carry beyond its data before it is refused
// unread as too large.
constexpr uint64_t kTlzTrailingSlack = 1 << 20;

constexpr int kLzssHashBits = 13;

// Working state of the encoder (about 104 KB; keep one per call, or reuse one
// for calls one after another).
struct LzssEncodeContext {
  // Chains of the positions whose next bytes share a key (three bytes, and
  // six or a run's length): the newest position of each key, and per
  // position (modulo twice the ring) how far back the next older one lies
  // (0: none in reach).
  uint32_t head[2][1 << kLzssHashBits];
  uint16_t older[2][2 * kLzssRingSize];
  // The ring's zeros before the data, then the data's first bytes: where
  // matches that reach before the data's start are compared.
  uint8_t lead[2 * kLzssRingSize + kLzssMaxMatch + 14];
};

// Compresses n source bytes. Returns 0 and fills `out` when the stream stays
// below n - 8 bytes; returns 1 (out cleared) when n <= 16 or the data does
// not compress that far. Every match reaches back 1 to 4096 bytes (the
// ring's zeros before the data included); matches are found through hash
// chains and chosen by lazy matching.
int LzssEncode(LzssEncodeContext& context, const uint8_t* source, size_t n, std::vector<uint8_t>& out);
// Convenience form that keeps its own context.
int LzssEncode(const uint8_t* source, size_t n, std::vector<uint8_t>& out);

// Decodes exactly rawSize bytes into `out` from a stream of streamSize bytes.
// Returns 0 on success, 1 when rawSize is 0 or the stream ends first. Never
// reads past streamSize or writes past rawSize.
int LzssDecode(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t rawSize);

// Builds header + data: compressed when LzssEncode succeeds, else stored.
std::vector<uint8_t> TlzPack(const uint8_t* data, size_t size);

enum class TlzResult {
  Ok,
  Missing,       // the file does not exist
  Unreadable,    // the file exists but cannot be read (permissions, not a file, I/O, a link to nothing)
  WrongRawSize,  // a well-formed header naming another raw size
  Corrupt,       // too short, bad flags, truncated or undecodable
};

// Checks a whole container image and unpacks it into `out` (resized to
// expectedRawSize). `out` is left untouched unless the result is Ok. The
// magic is not checked (a wrong one is logged): the sizes decide.
TlzResult TlzUnpack(const uint8_t* file, size_t fileSize, size_t expectedRawSize, std::vector<uint8_t>& out);

// Paths below are engine paths (Shift-JIS, "\\" or "/" separators, any
// letter case). `reason`, when given, receives the system's text of a
// failure.

// Reads and unpacks a container file. A file far longer than any container
// of that raw size (twice the raw size plus kTlzTrailingSlack) is Corrupt
// without being read.
TlzResult TlzReadFile(const std::string& path, size_t expectedRawSize, std::vector<uint8_t>& out,
                      std::string* reason = nullptr);
// Packs and writes crash-safely (a failed write leaves the old file intact).
bool TlzWriteFile(const std::string& path, const uint8_t* data, size_t size, std::string* reason = nullptr);
