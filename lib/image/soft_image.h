// Soft images: pictures loaded into main memory and kept there (never made
// into textures) so that single dots can be read, for hit tests on alpha
// and click maps. Handle type 2 "SoftImage", at most 8,192 at a time.
#pragma once
#include "lib/base/handle.h"
#include "lib/image/base_image.h"

namespace DaDor {

constexpr int kSoftImageMax = 8192;

struct SOFTIMAGE_HANDLE {
  HandleEntryHeader header;
  BASEIMAGE image;
};

int SoftImage_Initialize();  // 0, -1 when already set up
int SoftImage_Terminate();   // 0, -1 when not set up
int SoftImage_DeleteAll();
// Path in the library's current character code; the handle or -1.
int SoftImage_LoadFile(const char* path);
int SoftImage_Delete(int handle);
// The dot's colour (BaseImage_GetDotRgba); each output may be null. -1 for
// a handle that is not usable (unknown, deleted, or still loading).
int SoftImage_ReadColor(int handle, int x, int y, int* r, int* g, int* b, int* a);

int SoftImage_LoadCore(const char16_t* path, int async);
int SoftImage_LoadStep(int handle, const char16_t* path, int workerFlag);
struct ASyncLoadJob;
int SoftImage_LoadJob(ASyncLoadJob* job);

// The module record for the library's start-up and end: set up with the
// graphics stage; at the end (first of all modules) every soft image is
// deleted and the handle type removed. Register it with
// Library_RegisterModule before Library_Startup.
struct LibraryModule;
const LibraryModule* SoftImage_Module();

}  // namespace DaDor
