/*
 * Turns images of compressed 4x4 blocks into plain 32-bit ARGB rows. BaseImage_DecompressDxt walks
 * the faces and blocks of an image, has each block decoded into 16 texels and copies the part that
 * lies inside the picture. The face size calculation supplies the distance from one cube face to
 * the next, including smaller levels that are stored but not decoded. The image record is changed
 * only after the whole new buffer is filled.
 */
#include "lib/image/dxt.h"

#include <cstring>

#include "lib/base/memory.h"

namespace DaDor {
namespace {

int BlockBytes(int formatCode) {
  if (formatCode == COLORFORMAT_DXT1) return 8;
  if (formatCode >= COLORFORMAT_DXT2 && formatCode <= COLORFORMAT_DXT5) return 16;
  return 0;
}

inline uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

struct Rgb {
  uint32_t r, g, b;
};

inline Rgb Expand565(uint32_t c) {
  return Rgb{((c >> 11) & 31) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31};
}

inline uint32_t Pack(uint32_t a, Rgb c) { return (a << 24) | (c.r << 16) | (c.g << 8) | c.b; }

// Decodes one 4x4 block into texels (0xAARRGGBB, row by row).
void DecodeBlock(int code, const uint8_t* block, uint32_t texels[16]) {
  // DXT1 blocks are just the 8 colour bytes; the 16-byte kinds put 8 bytes of alpha in front of
  // them.
  const uint8_t* colour = code == COLORFORMAT_DXT1 ? block : block + 8;
  const uint32_t c0 = Le16(colour), c1 = Le16(colour + 2);
  const Rgb e0 = Expand565(c0), e1 = Expand565(c1);
  uint32_t table[4];
  table[0] = Pack(255, e0);
  table[1] = Pack(255, e1);
  // For DXT1 the order of the raw 16-bit endpoints picks the table: four opaque colours, or three
  // and a transparent one. The other codes use four whatever the order. Endpoints white and black
  // give the two steps 170 and 85.
  if (code != COLORFORMAT_DXT1 || c0 > c1) {
    table[2] = Pack(255, Rgb{(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3});
    table[3] = Pack(255, Rgb{(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3});
  } else {
    const Rgb mid{(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2};
    table[2] = Pack(255, mid);
    table[3] = Pack(0, mid);
  }
  const uint32_t indices = Le32(colour + 4);
  for (int i = 0; i < 16; ++i) texels[i] = table[(indices >> (2 * i)) & 3];
  if (code == COLORFORMAT_DXT1) return;

  uint32_t alpha[16];
  if (code == COLORFORMAT_DXT2 || code == COLORFORMAT_DXT3) {
    // Multiplying by 17 spreads 0..15 over 0..255 exactly: 8 becomes 136 and 15 becomes 255.
    for (int i = 0; i < 16; ++i) alpha[i] = ((block[i / 2] >> (4 * (i & 1))) & 15) * 17;
  } else {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t at[8];
    at[0] = a0;
    at[1] = a1;
    // The order of the endpoints picks six steps between them, or four steps plus fixed 0 and 255.
    // With a0 = 255 and a1 = 0, at[2] is 6 * 255 / 7 = 218.
    if (a0 > a1) {
      for (uint32_t k = 1; k <= 6; ++k) at[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
      for (uint32_t k = 1; k <= 4; ++k) at[k + 1] = ((5 - k) * a0 + k * a1) / 5;
      at[6] = 0;
      at[7] = 255;
    }
    // The 48 index bits are split into two 24-bit halves of eight texels, so that each half fits a
    // 32-bit word.
    const uint32_t lo = static_cast<uint32_t>(block[2]) | (static_cast<uint32_t>(block[3]) << 8) |
                        (static_cast<uint32_t>(block[4]) << 16);
    const uint32_t hi = static_cast<uint32_t>(block[5]) | (static_cast<uint32_t>(block[6]) << 8) |
                        (static_cast<uint32_t>(block[7]) << 16);
    for (int i = 0; i < 8; ++i) alpha[i] = at[(lo >> (3 * i)) & 7];
    for (int i = 0; i < 8; ++i) alpha[8 + i] = at[(hi >> (3 * i)) & 7];
  }
  const bool premultiplied = code == COLORFORMAT_DXT2 || code == COLORFORMAT_DXT4;
  for (int i = 0; i < 16; ++i) {
    uint32_t t = texels[i] & 0xFFFFFF;
    const uint32_t a = alpha[i];
    if (premultiplied) {
      // Undo the premultiplication; a fully transparent texel has no colour.
      uint32_t out = 0;
      if (a != 0) {
        for (int shift = 0; shift <= 16; shift += 8) {
          // Colour 64 at alpha 128 returns to 127; a colour larger than its alpha would pass 255
          // and spill into the next channel, hence the cap.
          uint32_t v = ((t >> shift) & 0xFF) * 255 / a;
          out |= (v > 255 ? 255 : v) << shift;
        }
      }
      t = out;
    }
    texels[i] = (a << 24) | t;
  }
}

}  // namespace

long long Dxt_GetFaceSize(int formatCode, int width, int height, int mipCount) {
  const int block = BlockBytes(formatCode);
  if (block == 0 || width < 0 || height < 0) return -1;
  if (width == 0 || height == 0) return 0;
  if (mipCount < 2) return ((width + 3LL) / 4) * ((height + 3LL) / 4) * block;
  // Each level halves the true size (never below 1) and rounds its own
  // block count up, as the files written by texture tools lay them out.
  long long w = width, h = height, total = 0;
  for (int level = 0; level < mipCount; ++level) {
    total += ((w + 3) / 4) * ((h + 3) / 4) * block;
    // Halving stops at 1: a 6 x 6 DXT1 face with 3 levels has sides 6, 3 and 1, so 4 + 1 + 1
    // blocks, 48 bytes.
    w = w / 2 ? w / 2 : 1;
    h = h / 2 ? h / 2 : 1;
  }
  return total;
}

int BaseImage_DecompressDxt(BASEIMAGE* image, int releaseFlag) {
  const int code = image->format.formatCode;
  if (code == COLORFORMAT_PLAIN) return 0;
  const int block = BlockBytes(code);
  if (block == 0 || image->width < 0 || image->height < 0 || (image->width > 0 && image->height > 0 && !image->data))
    return -1;
  const int faces = image->cubeFaceCount != 0 ? 6 : 1;
  const long long faceBytes = Dxt_GetFaceSize(code, image->width, image->height, image->mipCount);
  const long long pitch = static_cast<long long>(image->width) * 4;
  const long long outBytes = pitch * image->height * faces;
  if (faceBytes < 0 || pitch > 0x7FFFFFFF || outBytes > (1LL << 40)) return -1;
  auto* out = static_cast<uint8_t*>(DD_ALLOC(static_cast<size_t>(outBytes)));
  if (!out) return -1;

  const int blocksX = (image->width + 3) / 4, blocksY = (image->height + 3) / 4;
  for (int f = 0; f < faces; ++f) {
    const uint8_t* faceData = image->data + faceBytes * f;
    uint8_t* faceOut = out + pitch * image->height * f;
    for (int by = 0; by < blocksY; ++by) {
      for (int bx = 0; bx < blocksX; ++bx) {
        uint32_t texels[16];
        DecodeBlock(code, faceData + (static_cast<long long>(by) * blocksX + bx) * block, texels);
        const int rows = image->height - by * 4 < 4 ? image->height - by * 4 : 4;
        const int cols = image->width - bx * 4 < 4 ? image->width - bx * 4 : 4;
        for (int ty = 0; ty < rows; ++ty) {
          uint8_t* row = faceOut + (by * 4LL + ty) * pitch + bx * 16LL;
          std::memcpy(row, &texels[ty * 4], static_cast<size_t>(cols) * 4);
        }
      }
    }
  }

  // Only now is the old data no longer read. Without releaseFlag the caller must already hold the
  // old pointer, because the next line replaces it.
  if (releaseFlag) DD_FREE(image->data);
  image->data = out;
  ColorFormat_Setup(&image->format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
  image->pitch = static_cast<int32_t>(pitch);
  image->mipCount = 0;  // one level per face is all the data holds now
  return 0;
}

}  // namespace DaDor
