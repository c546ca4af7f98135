/*
 * Records what a graph was last filled from, so that it can be filled again after a device loss.
 * GraphHandle_SetRestoreSource either shares another graph's source or has one of the Make
 * functions build a new one, then swaps it into the graph's record and drops the old one. A source
 * and everything it points to lie in one allocation, so the last release frees it with a single
 * call. The restore choice at the end is separate state: a program callback, the sources, or
 * neither until one is set.
 */
#include "lib/graphics/graph_restore_source.h"

#include <cstring>

#include "lib/base/file_path.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/image/dib.h"
#include "lib/image/dxt.h"

namespace DaDor {

namespace {

constexpr int kRestorePathUnits = 2048;

// Bytes of an image's dots as the copy stores them: compressed data whole
// (every face), other images row by row without the gaps of a view.
int64_t ImageCopyBytes(const BASEIMAGE* image) {
  // Returns -1 for an image without data or size, which MakeImageSource takes as a failure.
  if (!image || !image->data || image->width < 1 || image->height < 1) return -1;
  if (image->format.formatCode >= 1 && image->format.formatCode <= 5) {
    const long long face = Dxt_GetFaceSize(image->format.formatCode, image->width, image->height, image->mipCount);
    if (face < 0) return -1;
    return face * (image->cubeFaceCount == 6 ? 6 : 1);
  }
  // Only the dots count, not the pitch: 3 x 2 dots of 4 bytes make 24 bytes.
  return static_cast<int64_t>(image->width) * image->format.bytesPerDot * image->height;
}

// Copies the header and the dots to `at`; returns the bytes used.
int64_t CopyImage(const BASEIMAGE* image, uint8_t* at) {
  // The block at `at` must have room for the header and ImageCopyBytes(image) bytes, and that
  // count must not be negative. The copied header is then pointed at the dots right behind it
  // instead of the caller's.
  BASEIMAGE* header = reinterpret_cast<BASEIMAGE*>(at);
  *header = *image;
  uint8_t* data = at + sizeof(BASEIMAGE);
  header->data = data;
  const int64_t bytes = ImageCopyBytes(image);
  if (image->format.formatCode >= 1 && image->format.formatCode <= 5) {
    std::memcpy(data, image->data, static_cast<size_t>(bytes));
  } else {
    const size_t row = static_cast<size_t>(image->width) * image->format.bytesPerDot;
    for (int y = 0; y < image->height; ++y)
      std::memcpy(data + row * y, image->data + static_cast<ptrdiff_t>(image->pitch) * y, row);
    // The rows now lie without gaps: a view 10 dots wide at 4 bytes a dot with a pitch of 2560
    // becomes a copy with a pitch of 40. Only the one level was copied, so the mip and face counts
    // must be cleared too.
    header->pitch = static_cast<int32_t>(row);
    header->mipCount = 0;
    header->cubeFaceCount = 0;
  }
  return static_cast<int64_t>(sizeof(BASEIMAGE)) + bytes;
}

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
size_t AlignUp(size_t v) { return (v + 15) & ~static_cast<size_t>(15); }

GRAPHRESTORESOURCE* MakeFileSource(const char16_t* fileName) {
  char16_t full[kRestorePathUnits];
  // When no full path can be made, the name is kept as given, cut to 2047 units and a terminating
  // zero.
  if (File_ConvertFullPath(fileName, full, sizeof(full), nullptr) < 0) {
    size_t n = 0;
    while (fileName[n] && n + 1 < kRestorePathUnits) full[n] = fileName[n], ++n;
    full[n] = 0;
  }
  size_t len = 0;
  while (full[len]) ++len;
  // The name goes right behind the struct, with one more unit for its terminating zero.
  const size_t bytes = sizeof(GRAPHRESTORESOURCE) + (len + 1) * sizeof(char16_t);
  GRAPHRESTORESOURCE* s = static_cast<GRAPHRESTORESOURCE*>(Memory_AllocZero(bytes, kGraphicsMemoryTag, __LINE__));
  if (!s) {
    Log_AddTextWide(u"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  s->fileName = reinterpret_cast<char16_t*>(s + 1);
  std::memcpy(s->fileName, full, (len + 1) * sizeof(char16_t));
  return s;
}

GRAPHRESTORESOURCE* MakeMemorySource(const void* memory, size_t size, const void* alphaMemory, size_t alphaSize) {
  // A size given without alpha memory is ignored, so the length and the copy below agree.
  if (!alphaMemory) alphaSize = 0;
  const size_t bytes = sizeof(GRAPHRESTORESOURCE) + size + alphaSize;
  GRAPHRESTORESOURCE* s = static_cast<GRAPHRESTORESOURCE*>(Memory_AllocZero(bytes, kGraphicsMemoryTag, __LINE__));
  if (!s) {
    Log_AddTextWide(u"転送する画像データを保存するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  uint8_t* p = reinterpret_cast<uint8_t*>(s + 1);
  s->memory = p;
  s->memorySize = size;
  std::memcpy(p, memory, size);
  if (alphaSize) {
    s->alphaMemory = p + size;
    s->alphaMemorySize = alphaSize;
    std::memcpy(p + size, alphaMemory, alphaSize);
  }
  return s;
}

// Lays out the struct, the image's header and dots, then the alpha image's, each header at a
// multiple of 16 from the block's start. With 64-bit pointers the struct takes 72 bytes, so the
// first header is at 80.
GRAPHRESTORESOURCE* MakeImageSource(const BASEIMAGE* image, const BASEIMAGE* alpha) {
  const int64_t a = ImageCopyBytes(image);
  const int64_t b = alpha ? ImageCopyBytes(alpha) : 0;
  GRAPHRESTORESOURCE* s = nullptr;
  // An image that cannot be measured leaves `s` null and ends in the same log message and null
  // result as a failed allocation.
  if (a >= 0 && b >= 0) {
    const size_t first = AlignUp(sizeof(GRAPHRESTORESOURCE));
    const size_t second = AlignUp(first + sizeof(BASEIMAGE) + static_cast<size_t>(a));
    const size_t bytes = second + (alpha ? sizeof(BASEIMAGE) + static_cast<size_t>(b) : 0);
    s = static_cast<GRAPHRESTORESOURCE*>(Memory_AllocZero(bytes, kGraphicsMemoryTag, __LINE__));
    if (s) {
      uint8_t* base = reinterpret_cast<uint8_t*>(s);
      CopyImage(image, base + first);
      s->image = reinterpret_cast<BASEIMAGE*>(base + first);
      if (alpha) {
        CopyImage(alpha, base + second);
        s->alphaImage = reinterpret_cast<BASEIMAGE*>(base + second);
      }
    }
  }
  if (!s) Log_AddTextWide(u"転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
  return s;
}

}  // namespace

// `out` points into the bitmap's own dots, so it is usable only while the bitmap lives. Without a
// format the format fields stay zero.
void GraphHandle_DibImageHeader(const ColorFormat* format, const void* bitmap, BASEIMAGE* out) {
  const auto* dib = static_cast<const DibSection*>(bitmap);
  std::memset(out, 0, sizeof(*out));
  if (format) out->format = *format;
  out->width = dib->width;
  out->height = dib->height;
  out->pitch = dib->pitch;
  out->data = dib->bits;
}

void GraphRestoreSource_Release(GRAPHRESTORESOURCE* source) {
  if (source && --source->refCount <= 0) Memory_Free(source);
}

// Picks one source in the order shareFrom, file, memory, image; a bitmap replaces `image`. With
// none of them the graph ends up without a source and the result is 0. When making a source fails
// the result is -1, and the old source is dropped all the same, since it no longer describes the
// graph's contents.
int GraphHandle_SetRestoreSource(int graph, const char16_t* fileName, const ColorFormat* format, const void* bitmap,
                                 const void* alphaBitmap, const void* memory, size_t size, const void* alphaMemory,
                                 size_t alphaSize, const BASEIMAGE* image, const BASEIMAGE* alphaImage, int flip,
                                 int premultiply, int shareFrom, int onWorker) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, onWorker ? 1 : 0);
  if (!g) return -1;
  BASEIMAGE dibImage, dibAlpha;
  if (bitmap) {
    GraphHandle_DibImageHeader(format, bitmap, &dibImage);
    image = &dibImage;
    alphaImage = nullptr;
    if (alphaBitmap) {
      GraphHandle_DibImageHeader(format, alphaBitmap, &dibAlpha);
      alphaImage = &dibAlpha;
    }
  }
  // The new source is taken before the old one is let go: when both are the
  // same record, releasing first could free it under us.
  GRAPHRESTORESOURCE* next = nullptr;
  int result = 0;
  // The entry is read directly, not through GraphHandle_GetRecord, so a graph that is still
  // loading can share its source too.
  if (shareFrom != -1 && Handle_TypeOf(shareFrom) == kHandleTypeGraph && Handle_GetEntry(shareFrom)) {
    next = Handle_GetEntryAs<GRAPHRECORD>(shareFrom)->restoreSource;
    // Sharing a graph's source with itself takes a count of 1 to 2, and the release below brings
    // it back to 1.
    if (next) ++next->refCount;
  } else if (fileName || memory || image) {
    if (fileName) {
      next = MakeFileSource(fileName);
    } else if (memory) {
      next = MakeMemorySource(memory, size, alphaMemory, alphaSize);
    } else {
      next = MakeImageSource(image, alphaImage);
    }
    if (next) {
      // Flip and premultiply are only noted here. File and memory sources keep their undecoded
      // form, and the restore passes both settings to the loader.
      next->flip = flip;
      next->premultipliedAlpha = premultiply;
      next->refCount = 1;
    } else {
      result = -1;
    }
  }
  GRAPHRESTORESOURCE* old = g->restoreSource;
  g->restoreSource = next;
  GraphRestoreSource_Release(old);
  return result;
}

// With nothing but shareFrom given, a shareFrom that is no live graph clears the graph's source
// and still returns 0.
int GraphHandle_ShareRestoreSource(int graph, int shareFrom, int onWorker) {
  return GraphHandle_SetRestoreSource(graph, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                      nullptr, 0, 0, shareFrom, onWorker);
}

namespace {

// Both start unset, so Graphics_RestoreAll restores no graphs until Graphics_SetRestoreCallback is
// called; after that exactly one of them is set.
int (*g_restoreCallback)() = nullptr;
bool g_restoreFromSources = false;

}  // namespace

int Graphics_SetRestoreCallback(int (*callback)()) {
  g_restoreCallback = callback;
  g_restoreFromSources = callback == nullptr;
  return 0;
}

// Also 1 when the restore from sources is chosen, with no callback of the program.
int Graphics_HasRestoreCallback() { return g_restoreCallback || g_restoreFromSources ? 1 : 0; }
int (*Graphics_GetRestoreCallback())() { return g_restoreCallback; }
int Graphics_RestoresFromSources() { return g_restoreFromSources ? 1 : 0; }

}  // namespace DaDor
