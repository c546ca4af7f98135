// Restore after device loss: every graph remembers what it was last filled
// from (a file, a memory image or a copy of a base image), shared by the
// graphs derived from it, and the default restore reloads those sources and
// writes them into the graphs again.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/image/base_image.h"

namespace DaDor {

struct GRAPHRESTORESOURCE {
  char16_t* fileName;  // full path, or null
  BASEIMAGE* image;    // copies with their data, or null
  BASEIMAGE* alphaImage;
  void* memory;  // copies, or null and 0
  size_t memorySize;
  void* alphaMemory;
  size_t alphaMemorySize;
  int32_t flip;
  int32_t premultipliedAlpha;
  int32_t refCount;
};

int GraphHandle_SetRestoreSource(int graph, const char16_t* fileName, const ColorFormat* format, const void* bitmap,
                                 const void* alphaBitmap, const void* memory, size_t size, const void* alphaMemory,
                                 size_t alphaSize, const BASEIMAGE* image, const BASEIMAGE* alphaImage, int flip,
                                 int premultiply, int shareFrom, int onWorker);
int GraphHandle_ShareRestoreSource(int graph, int shareFrom, int onWorker);
// Drops one reference (freeing the source with its last one).
void GraphRestoreSource_Release(GRAPHRESTORESOURCE* source);

int Graphics_SetRestoreCallback(int (*callback)());
int Graphics_HasRestoreCallback();
int Graphics_RestoreAll();
int Graphics_RestoreFromSources();
// The fonts' restore, run after the graphs (null until fonts exist).
void Graphics_SetFontRestoreHook(int (*restore)());

}  // namespace DaDor
