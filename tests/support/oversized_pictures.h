// Picture files whose headers claim far more dots than the files hold, for
// the tests that a reader refuses them before allocating for the claim and
// that nothing hands them to a movie decoder: one of every format the
// readers know, made here as bytes. Each claims 8000 x 6500 dots (the PNG
// 7300 x 7300) in a few hundred bytes at most.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorbe_test {

using PictureBytes = std::vector<uint8_t>;

namespace oversized {

inline void Put8(PictureBytes& b, unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
inline void Put16(PictureBytes& b, unsigned v) { Put8(b, v & 0xFF), Put8(b, (v >> 8) & 0xFF); }
inline void Put32(PictureBytes& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }
inline void Put16Be(PictureBytes& b, unsigned v) { Put8(b, (v >> 8) & 0xFF), Put8(b, v & 0xFF); }
inline void Put32Be(PictureBytes& b, uint32_t v) { Put16Be(b, v >> 16), Put16Be(b, v & 0xFFFF); }
inline void PutText(PictureBytes& b, const char* s) {
  while (*s) Put8(b, static_cast<uint8_t>(*s++));
}
inline void PutZeros(PictureBytes& b, size_t n) { b.insert(b.end(), n, 0); }

inline uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void PngChunk(PictureBytes& b, const char* type, const PictureBytes& data) {
  Put32Be(b, static_cast<uint32_t>(data.size()));
  PictureBytes body;
  PutText(body, type);
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  Put32Be(b, Crc32(body.data(), body.size()));
}

}  // namespace oversized

// A 24-bit BMP of 154 bytes: a 54-byte header claiming 8000 x 6500 dots
// and 100 bytes of dots.
inline PictureBytes OversizedBmp() {
  using namespace oversized;
  PictureBytes b;
  PutText(b, "BM");
  Put32(b, 154), Put32(b, 0), Put32(b, 54);
  Put32(b, 40), Put32(b, 8000), Put32(b, 6500), Put16(b, 1), Put16(b, 24);
  Put32(b, 0), Put32(b, 0), Put32(b, 2835), Put32(b, 2835), Put32(b, 0), Put32(b, 0);
  PutZeros(b, 100);
  return b;
}

// An 8-bit run-length BMP claiming 8000 x 6500 whose few runs stop before
// the end-of-bitmap escape.
inline PictureBytes OversizedRleBmp() {
  using namespace oversized;
  PictureBytes b;
  PutText(b, "BM");
  const uint32_t offset = 14 + 40 + 256 * 4;
  Put32(b, offset + 8), Put32(b, 0), Put32(b, offset);
  Put32(b, 40), Put32(b, 8000), Put32(b, 6500), Put16(b, 1), Put16(b, 8);
  Put32(b, 1), Put32(b, 8), Put32(b, 2835), Put32(b, 2835), Put32(b, 0), Put32(b, 0);
  PutZeros(b, 256 * 4);
  for (int i = 0; i < 4; ++i) Put8(b, 255), Put8(b, 1);
  return b;
}

// A PNG of 74 bytes: an RGB header claiming 7300 x 7300 dots, 17 bytes of
// deflated zeros and the end.
inline PictureBytes OversizedPng() {
  using namespace oversized;
  PictureBytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PictureBytes ihdr;
  Put32Be(ihdr, 7300), Put32Be(ihdr, 7300);
  Put8(ihdr, 8), Put8(ihdr, 2), Put8(ihdr, 0), Put8(ihdr, 0), Put8(ihdr, 0);
  PngChunk(b, "IHDR", ihdr);
  PngChunk(b, "IDAT",
           {0x78, 0xDA, 0x63, 0x60, 0x18, 0x05, 0xA3, 0x60, 0x14, 0x30, 0x30, 0x00, 0x00, 0x03, 0x0A, 0x00, 0x01});
  PngChunk(b, "IEND", {});
  return b;
}

// A grey baseline JPEG claiming 8000 x 6500 dots: quantisation and one-code
// Huffman tables, the scan header and a few bytes of blocks.
inline PictureBytes OversizedJpeg() {
  using namespace oversized;
  PictureBytes b = {0xFF, 0xD8};
  Put16Be(b, 0xFFDB), Put16Be(b, 67), Put8(b, 0);
  for (int i = 0; i < 64; ++i) Put8(b, 1);
  Put16Be(b, 0xFFC0), Put16Be(b, 11), Put8(b, 8), Put16Be(b, 6500), Put16Be(b, 8000);
  Put8(b, 1), Put8(b, 1), Put8(b, 0x11), Put8(b, 0);
  for (const unsigned tableClass : {0x00u, 0x10u}) {  // DC 0, AC 0: one code of one bit for symbol 0
    Put16Be(b, 0xFFC4), Put16Be(b, 20), Put8(b, tableClass), Put8(b, 1);
    PutZeros(b, 15);
    Put8(b, 0);
  }
  Put16Be(b, 0xFFDA), Put16Be(b, 8), Put8(b, 1), Put8(b, 1), Put8(b, 0), Put8(b, 0), Put8(b, 63), Put8(b, 0);
  PutZeros(b, 16);
  Put16Be(b, 0xFFD9);
  return b;
}

// A 24-bit TGA claiming 8000 x 6500 dots with 100 bytes behind its header;
// `runLength` makes it a run-length file of 100 bytes of packets.
inline PictureBytes OversizedTga(bool runLength) {
  using namespace oversized;
  PictureBytes b;
  Put8(b, 0), Put8(b, 0), Put8(b, runLength ? 10 : 2);
  PutZeros(b, 5);
  Put16(b, 0), Put16(b, 0), Put16(b, 8000), Put16(b, 6500), Put8(b, 24), Put8(b, 0x20);
  for (int i = 0; i < 25; ++i) Put8(b, 0xFF), Put8(b, 1), Put8(b, 2), Put8(b, 3);
  return b;
}

// A 32-bit DDS claiming 8000 x 6500 dots with 100 bytes behind its header.
inline PictureBytes OversizedDds() {
  using namespace oversized;
  PictureBytes b;
  PutText(b, "DDS ");
  Put32(b, 124), Put32(b, 0x1007), Put32(b, 6500), Put32(b, 8000), Put32(b, 0), Put32(b, 0), Put32(b, 0);
  PutZeros(b, 44);
  Put32(b, 32), Put32(b, 0x41), Put32(b, 0), Put32(b, 32);
  Put32(b, 0xFF0000), Put32(b, 0xFF00), Put32(b, 0xFF), Put32(b, 0xFF000000u);
  Put32(b, 0x1000), Put32(b, 0), Put32(b, 0), Put32(b, 0), Put32(b, 0);
  PutZeros(b, 100);
  return b;
}

// A grey uncompressed TIFF claiming 8000 x 6500 dots in one strip of 52 MB
// whose bytes the file does not have.
inline PictureBytes OversizedTiff() {
  using namespace oversized;
  PictureBytes b;
  PutText(b, "II");
  Put16(b, 42), Put32(b, 8);
  struct Entry {
    unsigned tag, type;
    uint32_t value;
  };
  const Entry entries[] = {{256, 4, 8000}, {257, 4, 6500}, {258, 3, 8},    {259, 3, 1},       {262, 3, 1},
                           {273, 4, 200},  {277, 3, 1},    {278, 4, 6500}, {279, 4, 52000000}};
  Put16(b, sizeof entries / sizeof entries[0]);
  for (const Entry& e : entries) {
    Put16(b, e.tag), Put16(b, e.type), Put32(b, 1);
    if (e.type == 3)
      Put16(b, e.value), Put16(b, 0);
    else
      Put32(b, e.value);
  }
  Put32(b, 0);
  PutZeros(b, 200 + 100 - b.size());
  return b;
}

// A raw "BGRA" file claiming 8000 x 6500 dots with 100 bytes of dots.
inline PictureBytes OversizedBgra() {
  using namespace oversized;
  PictureBytes b;
  PutText(b, "BGRA");
  Put32(b, 0x08080808u), Put32(b, 8000), Put32(b, 6500);
  PutZeros(b, 100);
  return b;
}

inline std::string AsString(const PictureBytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace zorbe_test
