/*
 * Loads a picture from a file or from memory by offering its stream to each reader in a fixed
 * order until one accepts it. BaseImage_LoadCore then applies the optional steps to the decoded
 * image in turn: mirroring, premultiplied alpha or a transparent colour, and conversion to a DIB.
 * The settings are process-wide, but a load works from the copy that GraphLoadParam_Init took of
 * them. The reason for a refusal is kept per thread, cleared at the start of a load, and the first
 * one noted wins.
 */
#include "lib/image/image_load.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/base/memory.h"
#include "lib/image/dxt.h"
#include "lib/image/read_bmp.h"
#include "lib/image/read_dds.h"
#include "lib/image/read_jpeg.h"
#include "lib/image/read_png.h"
#include "lib/image/read_raw.h"
#include "lib/image/read_tga.h"
#include "lib/image/read_tiff.h"

namespace DaDor {
namespace {

std::atomic<int64_t> g_dotLimit{int64_t{1} << 26};
thread_local std::string t_refusal;
std::atomic<int> g_premultiplied{0};
std::atomic<int> g_transFlag{0};
std::atomic<uint32_t> g_transColor{0};

// The stream of one load: opened from a file through the record's stream
// functions or from memory.
struct LoadStream {
  ImageStream stream{};
  bool fromFile = false;
  bool open = false;
  const StreamFunctionTable* ops = nullptr;

  // May be called more than once per load: the open flag makes the later calls do nothing. A file
  // is closed through the table that opened it, a memory stream through its own functions.
  void Close() {
    if (!open) return;
    if (fromFile)
      ops->Close(static_cast<int>(stream.handle));
    else
      stream.funcs.Close(stream.handle);
    open = false;
  }
};

// Where the extension of a path of `len` units starts: at the last '.' of
// the file name itself (a '.' in a folder name, "C:\data.old\pic", is not
// one); `len` when there is none.
size_t ExtensionDot(const char16_t* path, size_t len) {
  for (size_t i = len; i > 0; --i) {
    const char16_t c = path[i - 1];
    if (c == u'\\' || c == u'/') break;
    if (c == u'.') return i - 1;
  }
  return len;
}

}  // namespace

// BaseImage_RunReaders tries these from the top and stops at the null entry, which must stay last.
const ImageReaderFunc ImageLoaderTable[8] = {
    ImageReader_Bmp, ImageReader_Jpeg, ImageReader_Png,  ImageReader_Tga,
    ImageReader_Dds, ImageReader_Tiff, ImageReader_Bgra, nullptr,
};

bool ImageStream_ReadExact(ImageStream* s, void* buffer, size_t n) {
  if (n == 0) return true;
  return s->funcs.Read(buffer, 1, n, s->handle) == n;
}

int64_t ImageStream_Tell(ImageStream* s) { return s->funcs.Tell(s->handle); }

int ImageStream_Seek(ImageStream* s, int64_t offset, int origin) { return s->funcs.Seek(s->handle, offset, origin); }

// Seeks to the end to learn the size and puts the position back, so a reader can ask midway; -1 if
// a seek fails or the position is unknown.
int64_t ImageStream_Size(ImageStream* s) {
  const int64_t pos = ImageStream_Tell(s);
  if (pos < 0 || ImageStream_Seek(s, 0, 2) != 0) return -1;
  const int64_t size = ImageStream_Tell(s);
  if (ImageStream_Seek(s, pos, 0) != 0) return -1;
  return size;
}

int ImageLoad_SetDotLimit(int64_t dots) {
  g_dotLimit.store(dots > 0 ? dots : 1);
  return 0;
}

bool ImageLoad_SizeAllowed(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  // The sides are tested before the product, so the multiplication is reached only when both are
  // within the side limit.
  if (width <= kImageMaxSide && height <= kImageMaxSide && width * height <= g_dotLimit.load()) return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "its header claims %lld x %lld dots, more than a picture may have (%lld on a side, %lld dots)",
                static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(kImageMaxSide),
                static_cast<long long>(g_dotLimit.load()));
  ImageLoad_NoteRefusal(text);
  return false;
}

bool ImageLoad_FileHolds(int64_t width, int64_t height, int64_t leastBytes, int64_t fileBytes) {
  if (leastBytes <= fileBytes) return true;
  char text[160];
  std::snprintf(text, sizeof text, "its header claims %lld x %lld dots, more than its %lld bytes can hold",
                static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(fileBytes));
  ImageLoad_NoteRefusal(text);
  return false;
}

void ImageLoad_NoteRefusal(const char* reason) {
  // Keeps the first reason, so a reader's specific message is not replaced by the general one
  // BaseImage_LoadCore notes afterwards.
  if (t_refusal.empty() && reason) t_refusal = reason;
}
// The pointer is into this thread's string; a later load on the thread can invalidate it.
const char* ImageLoad_LastRefusal() { return t_refusal.c_str(); }
void ImageLoad_ClearRefusal() { t_refusal.clear(); }

// Judges the name alone, with case folded for ASCII letters; it does not say that a reader will
// take the file.
bool ImageLoad_IsPictureName(const char16_t* name) {
  if (!name) return false;
  size_t len = 0;
  while (name[len]) ++len;
  const size_t dot = ExtensionDot(name, len);
  if (dot == len) return false;
  std::string ext;
  for (size_t i = dot + 1; i < len; ++i) {
    const char16_t c = name[i];
    // Refused before the cast to char, which would drop the high byte and could turn another
    // letter into an ASCII one.
    if (c > 0x7F) return false;
    ext += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
  }
  static const char* const kPictureExtensions[] = {"png", "jpg", "jpeg", "jpe", "jfif", "bmp", "dib", "tga",
                                                   "dds", "tif", "tiff", "gif", "webp", "ico", "psd", "bgra"};
  for (const char* e : kPictureExtensions)
    if (ext == e) return true;
  return false;
}

bool ImageLoad_HasPictureSignature(const uint8_t* head, size_t n) {
  struct Signature {
    uint8_t bytes[8];
    size_t length;
  };
  static constexpr Signature kSignatures[] = {
      {{'B', 'M'}, 2},                                     // BMP
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 8},  // PNG
      {{0xFF, 0xD8, 0xFF}, 3},                             // JPEG
      {{'D', 'D', 'S'}, 3},                                // DDS
      {{'I', 'I', '*', 0}, 4},                             // TIFF, little-endian
      {{'M', 'M', 0, '*'}, 4},                             // TIFF, big-endian
      {{'G', 'I', 'F', '8'}, 4},                           // GIF
      {{'B', 'G', 'R', 'A'}, 4},                           // raw "BGRA"
  };
  for (const Signature& sig : kSignatures)
    if (n >= sig.length && std::memcmp(head, sig.bytes, sig.length) == 0) return true;
  // Bytes 4 to 7 hold the RIFF size and differ per file, so they are skipped. TGA has no leading
  // signature, so a false result does not rule out a picture.
  return n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;  // WebP
}

int ColorFormat_SetGrayPalette8(ColorFormat* format) {
  ColorFormat_SetPalette8(format);
  for (int i = 0; i < 256; ++i) {
    ColorPaletteEntry& e = format->palette[i];
    e.blue = e.green = e.red = static_cast<uint8_t>(i);
    e.alpha = 0;
  }
  return 0;
}

int ImageLoad_SetPremultipliedAlpha(int on) {
  g_premultiplied.store(on);
  return 0;
}
int ImageLoad_SetTransColorFlag(int on) {
  g_transFlag.store(on);
  return 0;
}
int ImageLoad_SetTransColor(uint32_t rgb) {
  g_transColor.store(rgb & 0xFFFFFFu);
  return 0;
}

int GraphLoadParam_InitReaders(GraphLoadParam* param, int callerValue) {
  // No extra readers are ever registered: the list stays empty.
  std::memset(param->extraReaders, 0, sizeof(param->extraReaders));
  param->extraReaderCount = 0;
  param->callerValue = callerValue;
  return 0;
}

// Takes a snapshot: later calls of the three setters do not reach a param that is already filled.
// The order matters, since the memset would wipe what GraphLoadParam_InitReaders sets.
int GraphLoadParam_Init(GraphLoadParam* param, int callerValue) {
  std::memset(param, 0, sizeof(*param));
  GraphLoadParam_InitReaders(param, callerValue);
  param->streamFuncs = *File_GetStreamOps();
  param->fileStreamFuncs = *File_GetFileStreamFuncs();
  param->memStreamFuncs = *File_GetMemStreamFuncs();
  param->premultipliedAlpha = g_premultiplied.load();
  param->transColorFlag = g_transFlag.load();
  param->transColor = g_transColor.load();
  return 0;
}

int BaseImage_RunReaders(GraphLoadParam* param, ImageStream* stream, BASEIMAGE* image) {
  std::memset(image, 0, sizeof(*image));
  stream->forGraph32 = param->forGraph32;
  for (int i = 0; ImageLoaderTable[i]; ++i) {
    // The reader before may have moved the stream and left fields in the image, so both are reset
    // for each attempt.
    ImageStream_Seek(stream, 0, 0);
    std::memset(image, 0, sizeof(*image));
    if (ImageLoaderTable[i](stream, image, param->callerValue) == 0) {
      // Drops reasons noted by readers that were tried before the one that succeeded.
      ImageLoad_ClearRefusal();
      return 0;
    }
  }
  std::memset(image, 0, sizeof(*image));
  return -1;
}

// With dibFlag the result is an info block and bits, both left to the caller to free, and outImage
// is not written; otherwise outImage receives the image and the DIB pointers are untouched.
// Returns 0, or -1 with the stream closed and nothing handed over.
int BaseImage_LoadCore(GraphLoadParam* param, const char16_t* path, const void* memory, size_t memorySize,
                       int fromMemory, int dibFlag, int mirror, BASEIMAGE* outImage, DibBitmapInfo** outDibInfo,
                       void** outDibBits) {
  LoadStream ls;
  ls.ops = &param->streamFuncs;
  ImageLoad_ClearRefusal();
  if (!fromMemory) {
    if (!path || !ls.ops->Open) return -1;
    const int h = ls.ops->Open(path, 0, 1, 0);
    if (h == 0) {
      ImageLoad_NoteRefusal("it cannot be opened");
      return -1;
    }
    ls.stream.funcs = param->fileStreamFuncs;
    ls.stream.handle = h;
    ls.fromFile = true;
  } else {
    MemStream* m = MemStream_Open(memory, static_cast<int64_t>(memorySize));
    if (!m) return -1;
    ls.stream.funcs = param->memStreamFuncs;
    ls.stream.handle = reinterpret_cast<intptr_t>(m);
  }
  ls.open = true;

  BASEIMAGE image;
  if (BaseImage_RunReaders(param, &ls.stream, &image) != 0) {
    ls.Close();
    ImageLoad_NoteRefusal("no picture reader takes it (damaged, cut short or of an unknown kind)");
    return -1;
  }
  if (!ls.fromFile) ls.Close();

  auto fail = [&]() {
    BaseImage_Release(&image);
    ls.Close();
    return -1;
  };

  if (mirror == 1) {
    // Flipping moves single dots, so compressed blocks must be decoded first.
    if (BaseImage_DecompressDxt(&image, 1) != 0) return fail();
    BaseImage_FlipHorizontal(&image);
  }

  if (param->premultipliedAlpha) {
    // The transparent colour is used only for a picture without alpha when its flag is exactly 1;
    // everything else goes to the premultiplication.
    if (image.format.alphaWidth != 0 || param->transColorFlag != 1) {
      if (BaseImage_PremultiplyAlpha(&image) != 0) return fail();
    } else {
      if (BaseImage_DecompressDxt(&image, 1) != 0) return fail();
      if (ColorFormat_IsRgb8In32(image.format) && image.format.alphaWidth == 0) {
        // Four-byte dots without alpha turn ARGB where they lie.
        for (int y = 0; y < image.height; ++y) {
          uint8_t* row = image.data + static_cast<int64_t>(y) * image.pitch;
          for (int x = 0; x < image.width; ++x) row[x * 4 + 3] = 0xFF;
        }
        ColorFormat_SetArgb8(&image.format);
      } else if (!ColorFormat_IsExactArgb8(image.format)) {
        BASEIMAGE old = image;
        // old now owns the data. Clearing image keeps fail() from releasing the same data a second
        // time if the allocation fails.
        std::memset(&image, 0, sizeof(image));
        if (BaseImage_CreateArgb8(old.width, old.height, &image) != 0) {
          BaseImage_Release(&old);
          return fail();
        }
        BaseImage_CopyAt(0, 0, &old, &image);
        BaseImage_Release(&old);
      }
      // Alpha 255 is part of the key, so only opaque dots match: transColor 0x00FF00 is compared
      // as 0xFF00FF00. Matching dots become 0, transparent with no colour left, as premultiplied
      // dots require.
      const uint32_t key = 0xFF000000u | (param->transColor & 0xFFFFFFu);
      for (int y = 0; y < image.height; ++y) {
        uint8_t* row = image.data + static_cast<int64_t>(y) * image.pitch;
        for (int x = 0; x < image.width; ++x) {
          uint32_t v;
          std::memcpy(&v, row + x * 4, 4);
          if (v == key) std::memset(row + x * 4, 0, 4);
        }
      }
    }
  }

  if (dibFlag) {
    if (BaseImage_DecompressDxt(&image, 1) != 0) return fail();
    auto* info = static_cast<DibBitmapInfo*>(DD_CALLOC(sizeof(DibBitmapInfo)));
    if (!info) return fail();
    void* bits = nullptr;
    const int r = BaseImage_ToDibBits(&image, info, &bits, 0, 0);
    if (r < 0) {
      DD_FREE(info);
      return fail();
    }
    // With any other result the image's data is left alive for the returned bits to use.
    if (r == 1) BaseImage_Release(&image);  // the bits are a converted copy
    *outDibInfo = info;
    *outDibBits = bits;
  } else {
    *outImage = image;
  }
  ls.Close();
  return 0;
}

// "pic.png" becomes "pic_a.png"; without an extension the suffix goes at the end. A name that does
// not fit is cut, still terminated, and 0 is returned all the same.
int BaseImage_MakeAlphaFileName(const char16_t* path, char16_t* buffer, size_t bufferSizeBytes) {
  const size_t room = bufferSizeBytes / sizeof(char16_t);
  if (!buffer || room == 0) return -1;
  buffer[0] = 0;
  if (!path) return 0;
  size_t len = 0;
  while (path[len]) ++len;
  const size_t dot = ExtensionDot(path, len);
  size_t out = 0;
  auto put = [&](char16_t c) {
    if (out + 1 < room) buffer[out++] = c;
  };
  for (size_t i = 0; i < dot; ++i) put(path[i]);
  // Never end on a lone high surrogate when the buffer cut the name.
  if (out > 0 && out < dot && buffer[out - 1] >= 0xD800 && buffer[out - 1] < 0xDC00) --out;
  put(u'_');
  put(u'a');
  for (size_t i = dot; i < len; ++i) put(path[i]);
  buffer[out] = 0;
  return 0;
}

// Returns -1 when the main picture fails, 0 when both were loaded and 1 when only the main one
// was. After a failed alpha load the refusal reason describes the alpha picture, since that load
// cleared the earlier one.
int BaseImage_LoadWithAlphaFile(GraphLoadParam* param, const char16_t* path, const void* memory, size_t memorySize,
                                int fromMemory, const void* alphaMemory, size_t alphaMemorySize, int alphaSource,
                                BASEIMAGE* outImage, BASEIMAGE* outAlphaImage, int mirror) {
  if (BaseImage_LoadCore(param, path, memory, memorySize, fromMemory, 0, mirror, outImage, nullptr, nullptr) != 0)
    return -1;
  if (!outAlphaImage) return 1;
  // The alpha picture is only read from: it keeps its own layout.
  GraphLoadParam alphaParam = *param;
  alphaParam.forGraph32 = 0;
  int r = -1;
  if (alphaSource == 0) {
    // A picture from memory may come without a name, and then no alpha file can be looked for.
    if (!path) return 1;
    char16_t name[1536];
    BaseImage_MakeAlphaFileName(path, name, sizeof(name));
    r = BaseImage_LoadCore(&alphaParam, name, nullptr, 0, 0, 0, mirror, outAlphaImage, nullptr, nullptr);
  } else if (alphaSource == 1) {
    r = BaseImage_LoadCore(&alphaParam, nullptr, alphaMemory, alphaMemorySize, 1, 0, mirror, outAlphaImage, nullptr,
                           nullptr);
  }
  return r == 0 ? 0 : 1;
}

int BaseImage_LoadFile(const char16_t* path, BASEIMAGE* outImage, int mirror) {
  GraphLoadParam param;
  GraphLoadParam_Init(&param, 0);
  return BaseImage_LoadCore(&param, path, nullptr, 0, 0, 0, mirror, outImage, nullptr, nullptr);
}

DibSection* Dib_CreateFromImage(const char16_t* path, const void* memory, size_t memorySize, int fromMemory, int mirror,
                                ColorFormat* format) {
  GraphLoadParam param;
  GraphLoadParam_Init(&param, 0);
  DibBitmapInfo* info = nullptr;
  void* bits = nullptr;
  if (BaseImage_LoadCore(&param, path, memory, memorySize, fromMemory, 1, 0, nullptr, &info, &bits) != 0)
    return nullptr;
  DibSection* section = CreateDIBGraph(info, bits, mirror, format);
  // CreateDIBGraph has copied the dots and palette, so the intermediate pair is freed whether or
  // not a section was made.
  DD_FREE(bits);
  DD_FREE(info);
  return section;
}

DibSection* Dib_CreateFromImageFile(const char16_t* path, int mirror, ColorFormat* format) {
  return Dib_CreateFromImage(path, nullptr, 0, 0, mirror, format);
}

}  // namespace DaDor
