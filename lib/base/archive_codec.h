// The archive LZ format and the 128-character text encoding.
//
// LZ block: uint32 decoded size, uint32 encoded size (9-byte header included),
// uint8 escape code, then the stream. A byte other than the escape code is a
// literal; the escape code twice is one literal escape byte; the escape code
// and another byte c is a match (see archive_codec.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DaDor {

inline constexpr size_t kArchiveLzHeaderSize = 9;

// Decoded size of an LZ block (from its header), or -1 when `src` is null.

// Decodes an LZ block whose header sizes are trusted to match the buffers:
// `dst` must hold the decoded size. With `dst` null only the decoded size is
// returned. Returns the decoded size, or -1 when the stream is corrupt (it is
// never read past its encoded size nor written past its decoded size).
int Archive_Decompress(const void* src, void* dst);

// The checked form: `src` holds `srcSize` bytes, `dst` `dstCapacity` bytes.
// Fails (-1) on a truncated block, an encoded size that does not fit `srcSize`,
// a decoded size above `dstCapacity`, a match reaching before the output start
// or past its end, an unknown distance form, or a stream that does not yield
// exactly the decoded size. With `dst` null, returns the header's decoded size
// after checking only the header.
long long Archive_DecompressChecked(const void* src, size_t srcSize, void* dst, size_t dstCapacity);

// Encodes `size` bytes as one LZ block (the writer side, for our tools).
std::vector<uint8_t> Archive_Compress(const void* data, size_t size);

// Decodes text in the 128-character encoding (NUL-terminated) into bytes.
// `out` may be `text` itself (in-place decoding). With `out` null returns the
// decoded size only. Returns -1 when the text is shorter than its size says or
// holds a character outside the encoding.
int Archive_Decode128Text(const char* text, void* out);
// The checked form over `textLength` characters with an output capacity.
long long Archive_Decode128TextChecked(const char* text, size_t textLength, void* out, size_t outCapacity);

// Encodes bytes into the 128-character encoding (no terminating NUL added).
std::vector<char> Archive_Encode128Text(const void* data, size_t size);

}  // namespace DaDor
