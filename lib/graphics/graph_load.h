// Making graphs: empty and drawable graphs from a creation record, graphs
// loaded from image files, memory images, DIBs and base images, divided
// graphs cut from one image, the transfer of image data into an existing
// graph, and saving a graph's contents as an image file.
//
// Loads run at once on the calling thread, or, with the library's
// asynchronous-load switch on (System_SetAsyncLoadOn), as jobs of the loader
// workers: the handle (or, for a divided load, every cell's) comes back at
// once and counts as loading (Handle_IsAsyncLoading) until its job is
// through; only worker-side calls (the on-worker flags) reach it meanwhile,
// and Handle_WaitAsyncLoad waits for it, serving the workers' device calls
// on the main thread. A job whose load fails deletes the graphs it was given
// (on the main thread), so the handle turns invalid. The request and the
// settings are taken when the load is asked for; memory images and the
// dots of base images given to a load stay the caller's until it is through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/graphics/graph.h"
#include "lib/graphics/graph_restore_source.h"
#include "lib/image/image_load.h"

namespace DaDor {

struct DibBitmapInfo;

// The graph-creation record (GraphCreateParam) is graph_record.h's.
struct GraphLoadRequest {
  GraphLoadParam loadParam;
  int32_t movieOpen[3];
  GraphCreateParam create;  // with the don't-use-trans-colour switch
  int32_t reuse;
  int32_t graph;
  int32_t baseGraph;
  const char16_t* fileName;
  const void* memory;
  size_t memorySize;
  const void* alphaMemory;
  size_t alphaMemorySize;
  const DibBitmapInfo* dibInfo;
  const void* dibBits;
  const DibBitmapInfo* alphaDibInfo;
  const void* alphaDibBits;
  BASEIMAGE* image;
  BASEIMAGE* alphaImage;
  int32_t cellCount, columns, rows;
  int32_t floatCells;
  int32_t cellWidth;
  float cellWidthF;
  int32_t cellHeight;
  float cellHeightF;
  int* handles;
  int32_t flip;
};

// --- Settings and records ---
// The transparent colour setting is graph.h's (GraphCreate_SetTransColor).
int GraphLoad_SetTransferOption(int flag);
int GraphLoad_GetNoTransColor();
// The alpha-test setting (the draw state turns it on when it starts).
int GraphCreate_SetAlphaTest(int on);
int GraphCreateParam_Init(GraphCreateParam* param, int colorBits, int alphaChannel, int alphaTest);
int GraphCreateParam_InitFromSettings(GraphCreateParam* param);
int GraphCreateParam_InitRenderTarget(GraphCreateParam* param, int colorBits, int alpha);
int GraphLoadRequest_FillFromSettings(GraphLoadRequest* request);

// --- Creation without an image ---
int GraphHandle_CreateFromParam(const GraphCreateParam* param, int width, int height, int palette, int paletteBits,
                                int async, int onWorker);
int GraphHandle_CreateBlank(int width, int height);
int GraphHandle_CreateRenderTarget(int width, int height, int alpha);
// A drawable 32-bit graph with alpha (transparent colour 0xFF00FF, no alpha
// file), with float channels when `floatChannels` is not 0: the work and
// copy targets of the graph filters. -1 when it cannot be made.
int GraphHandle_CreateWorkTarget(int width, int height, int floatChannels);

// --- Loading ---
int GraphHandle_LoadFileEx(const char* name, int ignored, int flip, int ignoredValue);
int GraphHandle_LoadFileOpt(const char* name, int flag);
int GraphHandle_LoadFile(const char* name);
// The same with a UTF-16 name.
int GraphHandle_LoadFileW(const char16_t* name, int flip);
int GraphHandle_CreateFromBaseImage(BASEIMAGE* image, BASEIMAGE* alphaImage, int ignored, int onWorker);
int GraphHandle_LoadFromTemplate(GraphLoadRequest* templ, int reuse, int handle, BASEIMAGE* image,
                                 BASEIMAGE* alphaImage, int ignored, int flip, int async, int onWorker);
int GraphHandle_LoadFromMemory(const void* memory, size_t size, const void* alphaMemory, size_t alphaSize, int flip);
int GraphHandle_LoadFromDib(const DibBitmapInfo* info, const void* bits, const DibBitmapInfo* alphaInfo,
                            const void* alphaBits);
// Reloads an image file into an existing graph of the same size.
int GraphHandle_ReloadFileW(const char16_t* name, int graph, int flip);
int GraphHandle_LoadDividedFromMemory(const void* memory, size_t size, int count, int columns, int rows, int cellWidth,
                                      int cellHeight, int* handles, int ignored, int flip, const void* alphaMemory,
                                      size_t alphaSize);
int GraphHandle_LoadDividedFileW(const char16_t* name, int count, int columns, int rows, int cellWidth, int cellHeight,
                                 int* handles, int flip);
int GraphHandle_RunLoadRequest(GraphLoadRequest* request, int onWorker);
int GraphHandle_SubmitLoadRequest(GraphLoadRequest* request, int async, int onWorker);
int GraphHandle_SubmitDividedRequest(GraphLoadRequest* request, int async, int onWorker);
// giveDots 1: a new software graph whose image has the layout of `image`
// takes its block of dots over and converts them in place, so that the
// load never holds two copies of the picture; `image->data` is then null
// (the graph's), whatever the result. Only for images that the caller owns
// and reads no more.
int GraphHandle_BuildFromImage(GraphCreateParam* param, int reuse, int graph, BASEIMAGE* image, BASEIMAGE* alphaImage,
                               int ignored, int giveDots, int onWorker);
int GraphHandle_CreateForImage(const GraphCreateParam* param, int graph, const BASEIMAGE* image,
                               const BASEIMAGE* alphaImage, int ignored, int giveDots, int onWorker);
int CreateDivGraphFromGraphImage(GraphLoadRequest* request, BASEIMAGE* image, BASEIMAGE* alphaImage, int giveDots,
                                 int onWorker);

// Hook for image data that no reader takes: the movie layer opens it as a
// movie graph. Null (until movies exist): such data fails.
using GraphMovieOpenHook = int (*)(GraphLoadRequest* request, int graph, const char16_t* fileName, const void* memory,
                                   size_t size, int onWorker);
void GraphHandle_SetMovieOpenHook(GraphMovieOpenHook hook);

// The built-in graph (an 8 x 8 opaque white image), loaded on first use and
// kept; -1 before the graphics layer starts.
int GraphHandle_GetBuiltinImage();
// Fills a graph with one colour (a device that cannot fill it gets the
// colour written as an image).
int GraphHandle_Fill(int handle, int r, int g, int b, int a, int onWorker);

// --- Transfer ---
int GraphHandle_TransferImage(const GraphRect* srcRect, int destX, int destY, int graph, BASEIMAGE* image,
                              BASEIMAGE* alphaImage, int blendGraph, int useTransColor, int wholeSet, int onWorker);
int GraphHandle_TransferImageFromOrigin(BASEIMAGE* image, BASEIMAGE* alphaImage, int originX, int originY, int graph,
                                        int useTransColor, int onWorker);
int GraphHandle_TransferImageAt(BASEIMAGE* image, BASEIMAGE* alphaImage, const GraphRect* srcRect, int destX, int destY,
                                int graph, int useTransColor, int onWorker);
// Writes a base image (or, with dibFlag, two top-down bitmaps read in
// `format`) at (x, y) and makes it the graph's restore source.
int GraphHandle_WriteImage(const ColorFormat* format, const void* bitmap, const void* alphaBitmap, int dibFlag,
                           BASEIMAGE* image, BASEIMAGE* alphaImage, int x, int y, int graph);
// Clipping of a transfer of w x h placed at (x, y) against one piece.
// texOut: the overlap inside the texture; imageOut: inside the image
// (offset plus the source origin). -1 without overlap.
int Texture_ClipPiece(const GRAPHDRAWPIECE* piece, int srcOriginX, int srcOriginY, int width, int height, int x, int y,
                      GraphRect* texOut, GraphRect* imageOut, int roundTo4);
int Texture_ClipPieceImage(const GRAPHTEXPIECE* piece, int srcOriginX, int srcOriginY, int width, int height, int x,
                           int y, GraphRect* texOut, GraphRect* imageOut, int roundTo4);
int Texture_MipLevelSize(int width, int height, int level, int* widthOut, int* heightOut);

// Converts a name in the current character code to UTF-16 (null on
// failure); free the result with GraphName_Free unless it is `buffer`.
char16_t* GraphName_ToWide(const char* name, char16_t* buffer, int bufferUnits);
void GraphName_Free(char16_t* name, const char16_t* buffer);

}  // namespace DaDor
