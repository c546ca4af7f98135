// Font data files ("FNTF"): pre-rendered bitmap fonts at 1, 4 or 8 bits per
// dot, loaded from a file or from memory into a font handle. Every size,
// count and offset is checked before use; a file that does not hold together
// is refused whole.
#include <climits>
#include <cstring>
#include <string>

#include "lib/base/archive_codec.h"
#include "lib/base/async_load.h"
#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/file.h"
#include "lib/base/file_path.h"
#include "lib/base/handle.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/pump.h"
#include "lib/base/system.h"
#include "lib/font/font.h"
#include "lib/font/font_internal.h"

namespace DaDor {
namespace {

// Turns a font image in memory into the data of a font handle, and offers the calls that start
// this at once or through a job. The file loader reads the whole file and hands the bytes to the
// image loader, which keeps its own copy in one block beside the unpacked header, the glyph lookup
// tables and a work buffer. The create calls give Font_MakeHandle two steps, load and queue, and
// it runs one of them. A job unpacks its values in the order they were packed, runs the same
// loader and then lowers the handle's load count.
constexpr size_t kHeaderSize = 24;
// With the 24-byte header in front, these bytes end at offset 368, where the glyph records begin.
constexpr size_t kInfoFixed = 344;  // face name, base info, depth, reserved
constexpr size_t kRecordSize = 32;
constexpr uint32_t kMaxGlyphs = 0x110000;

// Bytes a row of `width` dots needs at an image depth.
uint64_t RowBytes(int depth, uint32_t width) {
  // A partly filled last byte counts as a whole one: 5 dots take 3 bytes at depth 4, and 10 dots
  // take 2 bytes at depth 0 but 10 at depth 8.
  return depth == 8 ? width : depth == 4 ? (width + 1) / 2 : (width + 7) / 8;
}

}  // namespace

// On success the handle owns the new block, which DeleteEntry frees. On failure the block is gone
// but the handle stays, and the caller has to delete it. The glyph pointers lead into the copy, so
// the caller's image is not needed once this returns.
int Font_LoadFontDataImage(const FontCreateSettings* settings, int handle, const void* imageIn, int imageSize,
                           int edgeSize, int worker) {
  // Font_GetEntry would refuse a handle whose load count is still up, as it is while a job runs
  // this, so the entry is fetched directly.
  FONT_HANDLE* f = Handle_GetEntryAs<FONT_HANDLE>(handle);
  if (!f) return -1;
  const uint8_t* image = static_cast<const uint8_t*>(imageIn);
  if (edgeSize < 0) edgeSize = 0;
  uint8_t* block = nullptr;
  // Frees through the local pointer, so it works before and after the block is handed to the font,
  // and clears the fields that led into the block so that DeleteEntry cannot free it again.
  auto fail = [&]() {
    Font_DeletePlatformFontObject(f);
    Memory_Free(block);
    f->fntfBlock = nullptr;
    f->fntfCodeTable = nullptr;
    f->fntfHighList = nullptr;
    f->fntfHeader = nullptr;
    return -1;
  };
  // Shorter input could not hold the fields read below and the header of the packed info block.
  if (!image || imageSize < static_cast<int>(kHeaderSize + kArchiveLzHeaderSize) || std::memcmp(image, "FNTF", 4) != 0)
    return fail();
  const uint32_t dataOffset = Font_ReadLe32(image + 8);
  const uint32_t workSize = Font_ReadLe32(image + 12);
  const uint32_t glyphCount = Font_ReadLe32(image + 16);
  const uint32_t highCount = Font_ReadLe32(image + 20);
  const size_t size = static_cast<size_t>(imageSize);
  if (dataOffset < kHeaderSize || dataOffset > size || glyphCount > kMaxGlyphs || highCount > glyphCount ||
      workSize > 0x4000000u)
    return fail();
  // The info block lies between the header and the glyph data.
  long long infoSize = Archive_DecompressChecked(image + kHeaderSize, dataOffset - kHeaderSize, nullptr, 0);
  // Called without an output buffer, the codec gives the unpacked size. It must hold the fixed
  // part and the claimed records: 128 glyphs need at least 344 + 32 * 128 = 4440 bytes.
  if (infoSize < static_cast<long long>(kInfoFixed) + static_cast<long long>(kRecordSize) * glyphCount ||
      infoSize > INT_MAX / 2)
    return fail();
  const size_t headerSize = kHeaderSize + static_cast<size_t>(infoSize);
  // One block holds, in this order, the image copy, the unpacked header, 65536 pointers by code,
  // the pointers for higher codes and the work buffer. The 16 spare bytes cover the rounding of
  // the tables, which adds at most 7.
  const size_t total = size + headerSize + 65536 * sizeof(uint8_t*) + highCount * sizeof(uint8_t*) + workSize + 16;
  f->fontDataFlag = 1;
  block = static_cast<uint8_t*>(Memory_AllocZero(total, "DdFont", __LINE__));
  if (!block) return fail();
  uint8_t* copy = block;
  uint8_t* header = copy + size;
  // Pointer tables on an 8-byte boundary.
  size_t tableAt = (size + headerSize + 7) / 8 * 8;
  if (tableAt + 65536 * sizeof(uint8_t*) + highCount * sizeof(uint8_t*) + workSize > total) return fail();
  uint8_t** codeTable = reinterpret_cast<uint8_t**>(block + tableAt);
  uint8_t** highList = codeTable + 65536;
  uint8_t* work = reinterpret_cast<uint8_t*>(highList + highCount);
  std::memcpy(copy, image, size);
  // The real unpacking reads from the copy and must give the size measured before, or the records
  // would be partly unfilled.
  if (Archive_DecompressChecked(copy + kHeaderSize, dataOffset - kHeaderSize, header + kHeaderSize,
                                static_cast<size_t>(infoSize)) != infoSize)
    return fail();
  // With the plain header put back in front, offsets count as in one unpacked image: face name at
  // 24, base info at 280, depth at 300, records at 368.
  std::memcpy(header, copy, kHeaderSize);

  const uint8_t depthKind = header[300];
  int depth = 0;
  uint32_t type = 0;
  const bool edge = edgeSize > 0;
  // Bit 0 of the type stands for an edge, so depth kind 1 gives 18 without an edge and 19 with
  // one.
  switch (depthKind) {
    case 0:
      depth = 0;
      type = edge ? 1 : 0;
      break;
    case 1:
      depth = 4;
      type = edge ? 19 : 18;
      break;
    case 2:
      depth = 8;
      type = edge ? 35 : 34;
      break;
    default: return fail();  // an unknown depth has no dot format to read
  }
  // Every record must describe an image inside the glyph data.
  const uint8_t* records = header + 368;
  const uint64_t dataSize = size - dataOffset;
  uint32_t seenHigh = 0;
  for (uint32_t i = 0; i < glyphCount; ++i) {
    const uint8_t* r = records + kRecordSize * i;
    const uint32_t code = Font_ReadLe32(r);
    const uint32_t w = Font_ReadLe16(r + 12), h = Font_ReadLe16(r + 14);
    const uint32_t off = Font_ReadLe32(r + 16), pitch = Font_ReadLe32(r + 20);
    // Codes above 0xFFFF do not fit the direct table and are listed in record order. The count is
    // checked before the write, since the work buffer starts right behind the list.
    if (code > 0xFFFF) {
      if (seenHigh >= highCount) return fail();
      highList[seenHigh++] = const_cast<uint8_t*>(r);
    } else {
      // If a code comes twice, the later record wins. Codes without a record stay null from the
      // zeroed allocation.
      codeTable[code] = const_cast<uint8_t*>(r);
    }
    // A glyph without dots, such as a space, has no image to check, but it is still found through
    // the tables.
    if (w == 0 || h == 0) continue;
    // At depth 4 a glyph 9 dots wide needs a pitch of at least 5 bytes.
    if (pitch < RowBytes(depth, w) || off >= dataSize) return fail();
    const uint64_t bytes = static_cast<uint64_t>(pitch) * h;
    // A packed glyph begins with its own sizes. Unpacked, it must fit the work buffer and still
    // cover pitch * h bytes; packed, it must end inside the glyph data.
    if (r[4]) {
      if (dataSize - off < kArchiveLzHeaderSize) return fail();
      const uint8_t* lz = copy + dataOffset + off;
      const uint32_t decoded = Font_ReadLe32(lz), encoded = Font_ReadLe32(lz + 4);
      if (decoded > workSize || decoded < bytes || encoded > dataSize - off) return fail();
    } else if (bytes > dataSize - off) {
      return fail();
    }
  }
  // Fewer high codes than claimed would leave null pointers at the end of the list.
  if (seenHigh != highCount) return fail();

  // From here on the checks have passed, and the font takes over the block and the pointers into
  // it.
  f->fntfBlock = block;
  f->fntfImageSize = imageSize;
  f->fntfHeader = header;
  f->fntfFirstGlyph = header + 368;
  f->fntfGlyphData = copy + dataOffset;
  f->fntfGlyphDataSize = static_cast<uint32_t>(dataSize);
  f->imageDepth = depth;
  f->fntfCodeTable = codeTable;
  f->fntfHighList = highList;
  f->fntfWork = work;
  f->fntfWorkSize = workSize;
  f->fntfGlyphCount = static_cast<int32_t>(glyphCount);
  f->fntfHighCount = static_cast<int32_t>(highCount);
  f->fontType = type;
  std::memcpy(&f->base, header + 280, sizeof f->base);
  f->edgeSize = static_cast<uint32_t>(edgeSize);
  f->spacing = 0;
  f->lineSpacingSet = 0;
  f->lineSpacing = 0;
  // A negative value means no override, so Font_GetCodePage goes on to the code page in the base
  // info.
  f->codePageOverride = -1;
  f->deletedFlag = nullptr;
  // The face name, stored UTF-16LE.
  char16_t name[128];
  for (int i = 0; i < 128; ++i) name[i] = static_cast<char16_t>(Font_ReadLe16(header + 24 + 2 * i));
  // The stored name need not end in a zero, so the last unit is given up for one.
  name[127] = 0;
  CharCode_ConvertString(name, 1200, f->faceName, static_cast<int>(sizeof f->faceName), Base_GetWideCharCode());
  f->faceName[127] = 0;
  // Zero metrics cannot make a cell.
  if (f->base.height == 0 || f->base.maxWidth == 0) {
    f->fntfBlock = nullptr;
    return fail();
  }
  // Both steps read the fields filled above, so they come last.
  if (Font_CreatePlatformFont(f, 0) != 0 || Font_SetupCache(settings, f, worker) != 0) {
    f->fntfBlock = nullptr;
    return fail();
  }
  return 0;
}

// Reads the file in one piece and closes it before the image is parsed. The buffer can be freed
// afterwards because the image loader works on its own copy.
int Font_LoadFontDataFile(const FontCreateSettings* settings, int handle, const char16_t* fileName, int edgeSize,
                          int worker) {
  if (!fileName) return -1;
  int stream = FileStream_Open(fileName, 0, 1, 0);
  if (stream == 0) {
    Log_FormatLine(u"Font Data File Open Error : %s", Log_ShownPath(fileName).c_str());
    return -1;
  }
  FileStream_Seek(stream, 0, 2);
  int64_t size = FileStream_Tell(stream);
  FileStream_Seek(stream, 0, 0);
  // The image loader takes the size as an int, so a larger file is refused here.
  if (size <= 0 || size > INT_MAX) {
    FileStream_Close(stream);
    return -1;
  }
  void* buffer = Memory_Alloc(static_cast<size_t>(size), "DdFont", __LINE__);
  if (!buffer) {
    Log_FormatLine(u"Font Data File Load : Memory Alloc Error : %s", Log_ShownPath(fileName).c_str());
    FileStream_Close(stream);
    return -1;
  }
  // The file is read as a single element, so a short read gives 0 and not a partial count.
  size_t got = FileStream_Read(buffer, static_cast<size_t>(size), 1, stream);
  FileStream_Close(stream);
  int result =
      got == 1 ? Font_LoadFontDataImage(settings, handle, buffer, static_cast<int>(size), edgeSize, worker) : -1;
  Memory_Free(buffer);
  return result;
}

namespace {

// A job's settings block, or the library-wide values.
FontCreateSettings UnpackSettings(ASyncLoadJob* job, int* at) {
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  int size = 0;
  const void* block = ASyncLoad_UnpackBlock(job->param(), at, &size);
  // A block of another size is ignored and the default settings stay.
  if (block && size == static_cast<int>(sizeof settings)) std::memcpy(&settings, block, sizeof settings);
  return settings;
}

// The values must be read in the order in which Font_CreateFromFontDataFile packs them: settings,
// handle, name, edge size.
int FontDataFileJob(ASyncLoadJob* job) {
  int at = 0;
  FontCreateSettings settings = UnpackSettings(job, &at);
  const int h = ASyncLoad_UnpackInt(job->param(), &at);
  std::u16string name;
  ASyncLoad_UnpackString(job->param(), &at, &name);
  const int edge = ASyncLoad_UnpackInt(job->param(), &at);
  const int loaded = Font_LoadFontDataFile(&settings, h, name.c_str(), edge, 1);
  // A failed creation is deleted by the lowering itself, under the handle
  // lock, so the caller never finds the half-made font valid in between.
  if (loaded != 0) {
    if (HandleEntryHeader* e = Handle_GetEntry(h)) e->deleteRequested = 1;
  }
  // Lowered last, because the count is what keeps Font_GetEntry from handing out the unfinished
  // font.
  return Handle_DecAsyncLoadCount(h);
}

int FontDataImageJob(ASyncLoadJob* job) {
  int at = 0;
  FontCreateSettings settings = UnpackSettings(job, &at);
  const int h = ASyncLoad_UnpackInt(job->param(), &at);
  int ptrSize = 0;
  const void* ptrBlock = ASyncLoad_UnpackBlock(job->param(), &at, &ptrSize);
  const void* image = nullptr;
  // The block holds the bytes of the image's address and not the image. If it does not fit, the
  // pointer stays null and the loader refuses it.
  if (ptrBlock && ptrSize == static_cast<int>(sizeof image)) std::memcpy(&image, ptrBlock, sizeof image);
  const int size = ASyncLoad_UnpackInt(job->param(), &at);
  const int edge = ASyncLoad_UnpackInt(job->param(), &at);
  const int loaded = Font_LoadFontDataImage(&settings, h, image, size, edge, 1);
  // A failed creation is deleted by the lowering itself, under the handle
  // lock, so the caller never finds the half-made font valid in between.
  if (loaded != 0) {
    if (HandleEntryHeader* e = Handle_GetEntry(h)) e->deleteRequested = 1;
  }
  return Handle_DecAsyncLoadCount(h);
}

}  // namespace

int Font_CreateFromFontDataFile(const FontCreateSettings* settings, const char16_t* fileName, int edgeSize, int async) {
  const auto load = [&](const FontCreateSettings* s, int h) {
    return Font_LoadFontDataFile(s, h, fileName, edgeSize, 0);
  };
  const auto queue = [&](const FontCreateSettings* s, int h) {
    // The worker may run with another current folder: hand it the full path.
    char16_t full[1024];
    // If no full path can be made, the handle that Font_MakeHandle already added is given back.
    if (!fileName || File_ConvertFullPath(fileName, full, sizeof full, nullptr) != 0) return Font_DropQueued(h);
    return Font_QueueCreateJob(h, FontDataFileJob, [&](void* buf, int* at) {
      return ASyncLoad_PackBlock(buf, at, s, sizeof *s) == 0 && ASyncLoad_PackInt(buf, at, h) == 0 &&
             ASyncLoad_PackString(buf, at, full) == 0 && ASyncLoad_PackInt(buf, at, edgeSize) == 0;
    });
  };
  // The steps capture by reference, which holds because Font_MakeHandle runs them before it
  // returns. The job itself gets packed values.
  return Font_MakeHandle(settings, -1, async, load, queue);
}

int Font_LoadFontDataByName(const char* fileName, int edgeSize) {
  if (!fileName) return -1;
  std::u16string wide = Font_ToWide(fileName, Base_GetCurrentCharCode());
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  return Font_CreateFromFontDataFile(&settings, wide.c_str(), edgeSize, System_IsAsyncLoadOn());
}

// Works like the file variant, but a handle other than -1 asks for that handle value.
int Font_CreateFromFontDataImage(const FontCreateSettings* settings, const void* image, int imageSize, int edgeSize,
                                 int handle, int async) {
  const auto load = [&](const FontCreateSettings* s, int h) {
    return Font_LoadFontDataImage(s, h, image, imageSize, edgeSize, 0);
  };
  // The image is not copied into the job: the caller keeps it until the job ran.
  const auto queue = [&](const FontCreateSettings* s, int h) {
    return Font_QueueCreateJob(h, FontDataImageJob, [&](void* buf, int* at) {
      return ASyncLoad_PackBlock(buf, at, s, sizeof *s) == 0 && ASyncLoad_PackInt(buf, at, h) == 0 &&
             ASyncLoad_PackBlock(buf, at, &image, sizeof image) == 0 && ASyncLoad_PackInt(buf, at, imageSize) == 0 &&
             ASyncLoad_PackInt(buf, at, edgeSize) == 0;
    });
  };
  return Font_MakeHandle(settings, handle, async, load, queue);
}

}  // namespace DaDor
