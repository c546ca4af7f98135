// Graph handles: the media library's drawable images (handle type 1,
// "Graph"). The dots of a graph live in a texture set (GRAPHTEXSET) that one
// graph creates and the graphs derived from it share by reference count: in
// hardware mode a list of device texture pieces made by the back end, in
// software mode one software image (MEMIMG). A graph is a rectangle of its
// set; in hardware mode its record keeps the draw pieces that map that
// rectangle onto the texture pieces, in software mode a MEMIMG view of it.
// The records themselves are graph_record.h's.
//
// Records may move: GraphHandle_SetupDrawInfo enlarges a record that needs
// more than four draw pieces, so never keep a record address across it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/base/handle.h"
#include "lib/graphics/device.h"
#include "lib/graphics/graph_record.h"
#include "lib/soft/memimg.h"

namespace DaDor {

// Hardware mode: a back end is selected.
inline bool Graphics_IsHardware() { return GraphicsDevice_ActiveSlot() != DeviceSlot::Software; }

// Sets up the Graph, VertexBuffer and IndexBuffer handle types (the
// graphics start calls it; tests too) and ends them again. Term deletes the
// graphs with the release-first switch first.
int GraphHandle_InitTypes();
int GraphHandle_TermTypes();

// --- Lookup and queries ---
int GraphHandle_IsValid(int handle);
int GraphHandle_GetSize(int handle, int* width, int* height);
int GraphHandle_GetTextureSize(int handle, int* width, int* height);
int GraphHandle_IsMultisampled(int handle);
// The draw state's blend graph (-1 none) for GraphHandle_CheckBlendGraphSize.
extern int GraphicsBlendGraph;
int GraphHandle_CheckBlendGraphSize(const GRAPHRECORD* graph);
const ColorFormat* Graphics_GetTextureColorFormat(int alphaChannel, int alphaTest, int bits32, int drawable);
const ColorFormat* Graphics_GetTextureFormatRecord(int formatIndex);
const ColorFormat* Graphics_GetTextureFormatRecord(GraphFormat format);
GraphFormat GraphTexFormat_GetFormatIndex(const GRAPHTEXFORMAT* format);

// --- Construction ---
// Piece sizes along one side: `out` gets up to kGraphMaxPieceSizes sizes;
// returns the count, or -1 when the side needs more.
int Texture_ListPieceSizes(int size, int maxSize, int blockCompressed, int32_t* out);
// In software mode a set whose image would have the layout of
// `dotsToTake` (its size, bytes per dot and pitch; not a blend graph) takes
// that image's block of dots over instead of allocating its own: the
// caller then converts the dots in place and lets go of the block
// (GraphHandle_TakesDots says whether it was taken, whatever the result).
int GraphHandle_SetupTextureSet(const GraphCreateParam* param, int handle, int width, int height, int alphaChannel,
                                int palette, int paletteBits, int compressedKind, int mipCount, int onWorker,
                                const BASEIMAGE* dotsToTake = nullptr);
// True when the graph's software image holds `image`'s block of dots.
bool GraphHandle_TakesDots(int handle, const BASEIMAGE* image, int onWorker);
// True when a new graph made with `param` would be a 32-bit software image
// that takes four-byte dots over (pictures are then read for it as
// ImageStream::forGraph32 says).
bool GraphHandle_TakesFourByteDots(const GraphCreateParam* param);
int GraphHandle_SetupDrawInfo(int handle, int floatCoords, int onWorker);

// --- Derived graphs ---
int GraphHandle_CreateDerived(int x, int y, int width, int height, int srcGraph);
int GraphHandle_CreateDerivedF(int floatFlag, int x, float xf, int y, float yf, int width, float widthF, int height,
                               float heightF, int srcGraph, int onWorker);
int GraphHandle_Derive(int newHandle, int floatFlag, int x, float xf, int y, float yf, int width, float widthF,
                       int height, float heightF, int srcGraph, int onWorker);

// --- Deletion and device loss ---
int GraphHandle_Delete(int handle);
int GraphHandle_SetDeletedFlagPtr(int handle, int* flag);
int GraphHandle_SetLostFlag(int handle, int flag);
int GraphHandle_DeleteLost();
// Calls fn once for every texture set in use (back ends recreate their
// textures with it after a device reset).
int GraphTexSet_ForEach(void (*fn)(GRAPHTEXSET* set, void* user), void* user);

// --- Small operations ---
// The transparent colour of graphs made from now on (-1 unread on an 8-bit
// screen, which has none; setting it there does nothing).
int GraphCreate_SetTransColor(int r, int g, int b);
int GraphCreate_ReadTransColor(int* r, int* g, int* b);
// The setting as 0x00RRGGBB.
uint32_t GraphCreate_TransColorRgb();
int GraphHandle_CopyRect(int src, int srcSurface, int srcMip, int x1, int y1, int x2, int y2, int destX, int destY,
                         int destGraph);
int Screen_CopyToGraph(int x1, int y1, int x2, int y2, int graph);

}  // namespace DaDor
