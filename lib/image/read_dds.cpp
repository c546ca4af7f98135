/*
 * Parses a DDS header into a BASEIMAGE's format, then copies the surface bytes into one block
 * without converting them. The format is settled first, by table number, by DXT code or by bit
 * masks, because the size of a face depends on it. Level and face counts follow, and from these
 * comes the total, which is checked against the file size before anything is allocated. A failure
 * returns -1 with no data attached, though the image's format may already have been changed.
 */
#include "lib/image/read_dds.h"

#include <cstring>

#include "lib/image/dxt.h"
#include "lib/image/read_common.h"

namespace DaDor {

// What `bits` counts depends on the row: with masks it is the whole dot, with channels it is one
// channel. Code 23 is 16 bits a dot, while code 34 is two channels of 16, so 32 bits a dot.
const DdsFormatEntry DdsFormatTable[] = {
    {20, 0, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, 0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 0, 0, 16, 0xF800, 0x7E0, 0x1F, 0},
    {24, 0, 0, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {25, 0, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {26, 0, 0, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {27, 0, 0, 8, 0xE0, 0x1C, 0x3, 0},
    {29, 0, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {30, 0, 0, 16, 0xF00, 0xF0, 0xF, 0},
    {31, 0, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, 0, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, 0, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {34, 0, 2, 16, 0, 0, 0, 0},
    {35, 0, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {36, 0, 4, 16, 0, 0, 0, 0},
    {81, 0, 1, 16, 0, 0, 0, 0},
    {111, 1, 1, 16, 0, 0, 0, 0},
    {112, 1, 2, 16, 0, 0, 0, 0},
    {113, 1, 4, 16, 0, 0, 0, 0},
    {114, 1, 1, 32, 0, 0, 0, 0},
    {115, 1, 2, 32, 0, 0, 0, 0},
    {116, 1, 4, 32, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

using imageread::Block;
using imageread::U32;

// First character in the lowest byte, matching how U32 reads the file: DXT1 becomes 0x31545844.
constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Offsets in the header record behind the size field.
enum {
  // The record starts at file byte 8, behind the magic and the size field, so kWidth (8) is byte
  // 16 of the file. kRecordSize is the record's length, not an offset.
  kFlags = 0,
  kHeight = 4,
  kWidth = 8,
  kPitch = 12,
  kMipCount = 20,
  kPfFlags = 72,
  kFourCc = 76,
  kBitCount = 80,
  kRedMask = 84,
  kGreenMask = 88,
  kBlueMask = 92,
  kAlphaMask = 96,
  kCaps = 100,
  kCaps2 = 104,
  kRecordSize = 120,
};

bool BitMaskUsable(uint32_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

int ImageReader_Dds(ImageStream* s, BASEIMAGE* image, int) {
  uint8_t magic[8];
  if (!ImageStream_ReadExact(s, magic, 8) || magic[0] != 'D' || magic[1] != 'D' || magic[2] != 'S') return -1;
  const uint32_t headerSize = U32(magic + 4);
  // The stated size counts its own four bytes; anything smaller would wrap `body` around to a huge
  // value.
  if (headerSize < 4) return -1;
  // Exactly the record: a short header reads as zero behind its end, a long
  // one is skipped.
  uint8_t hd[kRecordSize] = {};
  const uint32_t body = headerSize - 4;
  const uint32_t take = body < uint32_t{kRecordSize} ? body : uint32_t{kRecordSize};
  if (!ImageStream_ReadExact(s, hd, take)) return -1;
  if (body > take && ImageStream_Seek(s, 8 + static_cast<int64_t>(body), 0) != 0) return -1;
  // The usual header size of 124 gives a body of 120 and surface data from byte 128.
  const int64_t dataStart = 8 + static_cast<int64_t>(body);
  const int64_t size = ImageStream_Size(s);
  if (size < dataStart) return -1;
  const int64_t remaining = size - dataStart;

  const uint32_t flags = U32(hd + kFlags);
  const uint32_t width = U32(hd + kWidth);
  const uint32_t height = U32(hd + kHeight);
  if (!ImageLoad_SizeAllowed(width, height)) return -1;
  const uint32_t pfFlags = U32(hd + kPfFlags);
  const uint32_t fourCc = U32(hd + kFourCc);
  const uint32_t caps = U32(hd + kCaps);
  const uint32_t caps2 = U32(hd + kCaps2);

  ColorFormat& f = image->format;
  bool known = false;
  int dxtCode = 0;
  // Table numbers are looked up only when the FourCC flag stands alone; the DXT codes below
  // tolerate other flags beside it.
  if (pfFlags == 4) {
    for (const DdsFormatEntry* e = DdsFormatTable; e->code != -1; ++e) {
      if (static_cast<uint32_t>(e->code) != fourCc) continue;
      if (e->floatFlag)
        ColorFormat_Setup(&f, 0, 0, 0, 0, 0, e->channelCount, e->bits, 1);
      else if (e->bits == 16 && e->channelCount > 0)
        ColorFormat_Setup(&f, 0, 0, 0, 0, 0, e->channelCount, 16, 0);
      else
        ColorFormat_Setup(&f, e->bits, e->redMask, e->greenMask, e->blueMask, e->alphaMask, 0, 0, 0);
      known = true;
      break;
    }
  }
  if (!known && (pfFlags & 4)) {
    if (fourCc == FourCc('D', 'X', 'T', '1')) dxtCode = 1;
    if (fourCc == FourCc('D', 'X', 'T', '2')) dxtCode = 2;
    if (fourCc == FourCc('D', 'X', 'T', '3')) dxtCode = 3;
    if (fourCc == FourCc('D', 'X', 'T', '4')) dxtCode = 4;
    if (fourCc == FourCc('D', 'X', 'T', '5')) dxtCode = 5;
    known = dxtCode != 0;
  }
  if (!known && (pfFlags & 0x40)) {
    const uint32_t bits = U32(hd + kBitCount);
    if (!BitMaskUsable(bits)) return -1;
    ColorFormat_Setup(&f, static_cast<int>(bits), U32(hd + kRedMask), U32(hd + kGreenMask), U32(hd + kBlueMask),
                      U32(hd + kAlphaMask), 0, 0, 0);
    known = true;
  }
  if (!known) return -1;

  // Levels: never more than the chain down to 1 x 1 has.
  int mips = 0;
  // Without all three flags the stated count is ignored and mips stays 0. The chain follows the
  // longer side: 256 x 64 has 9 levels, so a stated 12 becomes 9.
  if ((flags & 0x20000) && (caps & 0x8) && (caps & 0x400000)) {
    const uint32_t stated = U32(hd + kMipCount);
    int chain = 1;
    for (uint32_t m = width > height ? width : height; m > 1; m >>= 1) ++chain;
    mips = stated > static_cast<uint32_t>(chain) ? chain : static_cast<int>(stated);
  }
  // A cube map needs all six face bits; with any missing, a single face is read.
  const int faces = ((caps2 & 0x200) && (caps2 & 0xFC00) == 0xFC00) ? 6 : 1;

  int64_t pitch = 0;
  int64_t total = 0;
  if (dxtCode) {
    // The blocks stay compressed, so the ARGB setup is only a base: the DXT code and the stored
    // bits per dot (4 for DXT1, otherwise 8) replace its values, and pitch stays 0.
    ColorFormat_SetArgb8(&f);
    f.formatCode = static_cast<uint8_t>(dxtCode);
    f.channelCount = 0;
    f.channelBits = 0;
    f.floatFlag = 0;
    f.colorBitDepth = dxtCode == 1 ? 4 : 8;
    const long long faceSize = Dxt_GetFaceSize(dxtCode, static_cast<int>(width), static_cast<int>(height), mips);
    if (faceSize <= 0) return -1;
    total = faceSize * faces;
    if (!ImageLoad_FileHolds(width, height, dataStart + total, size)) return -1;
  } else {
    const int64_t bpd = f.bytesPerDot;
    if (bpd <= 0) return -1;
    if (mips < 2) {
      const int64_t stated = U32(hd + kPitch);
      // A stated pitch counts only if flagged and long enough for a row: at 100 dots of 3 bytes,
      // 304 is kept, but 200 gives way to 300.
      pitch = ((flags & 0x8) && stated >= bpd * width) ? stated : bpd * width;
      total = pitch * height * faces;
      if (!ImageLoad_FileHolds(width, height, dataStart + total, size)) return -1;
    } else {
      // Levels lie tightly packed; a plain image that ends early keeps the
      // whole levels it has.
      pitch = bpd * width;
      int64_t w = width, h = height, faceSize = 0;
      int whole = 0;
      for (int k = 0; k < mips; ++k) {
        const int64_t level = bpd * w * h;
        // A 4 x 4 picture of 4-byte dots has levels of 64, 16 and 4 bytes; with 80 bytes left, the
        // first two are kept.
        if (faceSize + level > remaining) break;
        faceSize += level;
        ++whole;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
      }
      if (whole < mips) {
        // Only a single face may lose its tail levels: in a cube map the next face begins behind
        // the full chain, so a shorter count would misplace it.
        if (faces != 1 || whole == 0) return -1;
        mips = whole;
      } else {
        int64_t all = 0;
        w = width;
        h = height;
        for (int k = 0; k < mips; ++k) {
          all += bpd * w * h;
          w = w > 1 ? w / 2 : 1;
          h = h > 1 ? h / 2 : 1;
        }
        faceSize = all;
      }
      total = faceSize * faces;
      if (!ImageLoad_FileHolds(width, height, dataStart + total, size)) return -1;
    }
  }
  Block data(static_cast<size_t>(total));
  if (!data || ImageStream_Seek(s, dataStart, 0) != 0 || !ImageStream_ReadExact(s, data.p, static_cast<size_t>(total)))
    return -1;
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pitch = static_cast<int32_t>(pitch);
  // Ownership passes to the image only after the full read; until then Block frees the memory on
  // an early return.
  image->data = data.release();
  image->mipCount = mips;
  image->cubeFaceCount = faces == 6 ? 6 : 0;
  return 0;
}

}  // namespace DaDor
