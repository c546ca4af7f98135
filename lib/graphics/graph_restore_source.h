// The restore sources of graphs: what each graph was last filled from (a
// file, a memory image or a copy of a base image), shared by the graphs
// derived from it, and the choice of what a restore after device loss runs.
// Making, deriving and deleting graphs keeps them; the restore itself, which
// loads the sources again, is graph_restore.h's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/graphics/graph_record.h"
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

// A base image header (no copy) over `bitmap`, one of our DIB sections, read
// in `format` when one is given.
void GraphHandle_DibImageHeader(const ColorFormat* format, const void* bitmap, BASEIMAGE* out);

// What Graphics_RestoreAll runs: a callback of the program, or (null) the
// restore from the graphs' sources; nothing before either is chosen (the
// graph handle types choose the sources when none is set).
int Graphics_SetRestoreCallback(int (*callback)());
int Graphics_HasRestoreCallback();
// The program's callback, or null.
int (*Graphics_GetRestoreCallback())();
// 1 when the restore from the sources is chosen.
int Graphics_RestoresFromSources();

}  // namespace DaDor
