#include "lib/graphics/graph_restore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/file_path.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/system.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/dib.h"
#include "lib/image/dxt.h"
#include "lib/image/image_load.h"

namespace DaDor {

namespace {

constexpr int kRestorePathUnits = 2048;

int (*g_restoreCallback)() = nullptr;
int (*g_fontRestore)() = nullptr;

// Bytes of an image's dots as the copy stores them: compressed data whole
// (every face), other images row by row without the gaps of a view.
int64_t ImageCopyBytes(const BASEIMAGE* image) {
  if (!image || !image->data || image->width < 1 || image->height < 1) return -1;
  if (image->format.formatCode >= 1 && image->format.formatCode <= 5) {
    const long long face = Dxt_GetFaceSize(image->format.formatCode, image->width, image->height, image->mipCount);
    if (face < 0) return -1;
    return face * (image->cubeFaceCount == 6 ? 6 : 1);
  }
  return static_cast<int64_t>(image->width) * image->format.bytesPerDot * image->height;
}

// Copies the header and the dots to `at`; returns the bytes used.
int64_t CopyImage(const BASEIMAGE* image, uint8_t* at) {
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
    header->pitch = static_cast<int32_t>(row);
    header->mipCount = 0;
    header->cubeFaceCount = 0;
  }
  return static_cast<int64_t>(sizeof(BASEIMAGE)) + bytes;
}

size_t AlignUp(size_t v) { return (v + 15) & ~static_cast<size_t>(15); }

GRAPHRESTORESOURCE* MakeFileSource(const char16_t* fileName) {
  char16_t full[kRestorePathUnits];
  if (File_ConvertFullPath(fileName, full, sizeof(full), nullptr) < 0) {
    size_t n = 0;
    while (fileName[n] && n + 1 < kRestorePathUnits) full[n] = fileName[n], ++n;
    full[n] = 0;
  }
  size_t len = 0;
  while (full[len]) ++len;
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

GRAPHRESTORESOURCE* MakeImageSource(const BASEIMAGE* image, const BASEIMAGE* alpha) {
  const int64_t a = ImageCopyBytes(image);
  const int64_t b = alpha ? ImageCopyBytes(alpha) : 0;
  GRAPHRESTORESOURCE* s = nullptr;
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

// Held images of the default restore: one pair per kind of source.
struct Held {
  bool valid = false;
  BASEIMAGE image;
  BASEIMAGE alpha;
  bool hasAlpha = false;
  std::u16string name;
  const void* memory = nullptr;
  const void* alphaMemory = nullptr;
  int flip = 0;
  int premultiply = 0;

  void Release() {
    if (!valid) return;
    BaseImage_Release(&image);
    if (hasAlpha) BaseImage_Release(&alpha);
    valid = false;
    hasAlpha = false;
  }
};

bool LoadHeld(Held* held, const GRAPHRESTORESOURCE* s, bool fromFile) {
  held->Release();
  GraphLoadParam param;
  GraphLoadParam_Init(&param, 0);
  param.premultipliedAlpha = s->premultipliedAlpha;
  std::memset(&held->image, 0, sizeof(held->image));
  std::memset(&held->alpha, 0, sizeof(held->alpha));
  int r;
  if (fromFile) {
    r = BaseImage_LoadWithAlphaFile(&param, s->fileName, nullptr, 0, 0, nullptr, 0, 0, &held->image, &held->alpha,
                                    s->flip == 1 ? 1 : 0);
  } else {
    r = BaseImage_LoadWithAlphaFile(&param, nullptr, s->memory, s->memorySize, 1, s->alphaMemory, s->alphaMemorySize, 1,
                                    &held->image, s->alphaMemory ? &held->alpha : nullptr, s->flip == 1 ? 1 : 0);
  }
  if (r < 0) return false;
  held->valid = true;
  held->hasAlpha = r == 0;
  held->name = fromFile ? s->fileName : u"";
  held->memory = s->memory;
  held->alphaMemory = s->alphaMemory;
  held->flip = s->flip;
  held->premultiply = s->premultipliedAlpha;
  return true;
}

}  // namespace

void GraphRestoreSource_Release(GRAPHRESTORESOURCE* source) {
  if (source && --source->refCount <= 0) Memory_Free(source);
}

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
  if (shareFrom != -1 && Handle_TypeOf(shareFrom) == kHandleTypeGraph && Handle_GetEntry(shareFrom)) {
    next = Handle_GetEntryAs<GRAPHRECORD>(shareFrom)->restoreSource;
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

int GraphHandle_ShareRestoreSource(int graph, int shareFrom, int onWorker) {
  return GraphHandle_SetRestoreSource(graph, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                      nullptr, 0, 0, shareFrom, onWorker);
}

int Graphics_SetRestoreCallback(int (*callback)()) {
  g_restoreCallback = callback ? callback : Graphics_RestoreFromSources;
  return 0;
}

int Graphics_HasRestoreCallback() { return g_restoreCallback ? 1 : 0; }

void Graphics_SetFontRestoreHook(int (*restore)()) { g_fontRestore = restore; }

int Graphics_RestoreAll() {
  const int keep = System_IsAsyncLoadOn();
  System_SetAsyncLoadOn(0);
  if (g_restoreCallback) g_restoreCallback();
  if (g_fontRestore) g_fontRestore();
  System_SetAsyncLoadOn(keep);
  return 0;
}

int Graphics_RestoreFromSources() {
  Log_AddTextWide(u"グラフィックを復帰します\n");
  if (!GraphicsLayer.started) return 0;
  // Graph handles in index order.
  std::vector<int> handles;
  Handle_LockType(kHandleTypeGraph, __FILE__, __LINE__);
  if (HandleListNode* head = Handle_GetListHead(kHandleTypeGraph))
    for (HandleListNode* n = head->next; n && n->handle != -1; n = n->next) handles.push_back(n->handle);
  Handle_UnlockType(kHandleTypeGraph);
  std::sort(handles.begin(), handles.end(), [](int a, int b) { return Handle_IndexOf(a) < Handle_IndexOf(b); });

  const int useTrans = GraphLoad_GetNoTransColor() ? 0 : 1;
  Held file, mem;
  for (int h : handles) {
    GRAPHRECORD* g = GraphHandle_GetRecord(h, 1);
    if (!g || !g->texSet || !g->restoreSource) continue;
    GRAPHRESTORESOURCE* s = g->restoreSource;
    BASEIMAGE* image = nullptr;
    BASEIMAGE* alpha = nullptr;
    if (s->fileName) {
      const bool same =
          file.valid && file.name == s->fileName && file.flip == s->flip && file.premultiply == s->premultipliedAlpha;
      if (!same && !LoadHeld(&file, s, true)) {
        std::u16string text = u"Image File Load Error : ";
        text += s->fileName;
        Log_AddTextWide(text.c_str());
        continue;
      }
      image = &file.image;
      alpha = file.hasAlpha ? &file.alpha : nullptr;
    } else if (s->memory) {
      const bool same = mem.valid && mem.memory == s->memory && mem.alphaMemory == s->alphaMemory &&
                        mem.flip == s->flip && mem.premultiply == s->premultipliedAlpha;
      if (!same && !LoadHeld(&mem, s, false)) {
        Log_AddTextWide(u"メモリからの画像データのローができませんでした");
        continue;
      }
      image = &mem.image;
      alpha = mem.hasAlpha ? &mem.alpha : nullptr;
    } else if (s->image) {
      image = s->image;
      alpha = s->alphaImage;
    } else {
      continue;
    }
    GraphHandle_TransferImageFromOrigin(image, alpha, g->originX, g->originY, h, useTrans, 0);
  }
  file.Release();
  mem.Release();
  Log_AddTextWide(u"グラフィックの復帰が完了しました\n");
  return 0;
}

}  // namespace DaDor
