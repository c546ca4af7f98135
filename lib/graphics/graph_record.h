// The graph records: a graph's texture set (GRAPHTEXSET) with its pieces,
// the record of a graph handle (GRAPHRECORD) with its draw pieces, the
// graphics layer's state that graphs read (GraphicsLayer), and the look-up of
// a graph handle's record. The device operation table and the back ends read
// graphs through these records; making, deriving and deleting graphs is
// graph.h's.
//
// Records may move: GraphHandle_SetupDrawInfo enlarges a record that needs
// more than four draw pieces, so never keep a record address across it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/base/handle.h"
#include "lib/soft/memimg.h"

namespace DaDor {

// The tag the graphics sources give their blocks in the memory log.
inline constexpr const char* kGraphicsMemoryTag = "RoRezarada";

struct ColorFormat;
struct GRAPHRESTORESOURCE;
struct GraphCreateParam;

constexpr int kGraphMaxCount = 32768;
constexpr int kGraphMaxTexturePieces = 256;
constexpr int kGraphInlineDrawPieces = 4;
constexpr int kGraphMaxPieceSizes = 32;  // entries of one side's piece list
// Texture format indexes: the colour layout of a texture set, derived from
// its GRAPHTEXFORMAT (GraphTexFormat_GetFormatIndex). The numbers are those
// the library's callers pass to Graphics_GetTextureFormatRecord. "Target"
// formats are those of drawable sets; R and Rg are one- and two-channel
// images; Rgba16/Rgba32 have four channels of the size named.
enum class GraphFormat : int32_t {
  Palette4 = 0,
  Palette8 = 1,
  Palette4Alpha = 2,
  Palette8Alpha = 3,
  Palette4AlphaTest = 4,
  Palette8AlphaTest = 5,
  Rgb565 = 6,
  Xrgb8 = 7,
  Argb4 = 8,
  Argb8 = 9,
  Argb1555 = 10,  // 16-bit with alpha test
  Argb8AlphaTest = 11,
  Compressed1 = 12,  // compressed kind k is Compressed1 + k - 1, up to 20
  Compressed9 = 20,
  Rgba16 = 22,
  Rgba16Float = 23,
  Rgba32Float = 24,
  R8 = 25,
  R16 = 26,
  R16Float = 27,
  R32Float = 28,
  Rg8 = 29,
  Rg16 = 30,
  Rg16Float = 31,
  Rg32Float = 32,
  TargetRgb565 = 33,
  TargetXrgb8 = 34,
  TargetArgb8 = 35,
  TargetRgba16 = 36,
  TargetRgba16Float = 37,
  TargetRgba32Float = 38,
  TargetR8 = 39,
  TargetR16 = 40,
  TargetR16Float = 41,
  TargetR32Float = 42,
  TargetRg8 = 43,
  TargetRg16 = 44,
  TargetRg16Float = 45,
  TargetRg32Float = 46,
  // Software mode: the set holds a software image.
  Soft16 = 49,
  Soft16Alpha = 50,
  Soft32 = 51,
  Soft32Alpha = 52,
};
constexpr int32_t GraphFormatNumber(GraphFormat f) { return static_cast<int32_t>(f); }
constexpr GraphFormat kGraphLastDeviceFormat = GraphFormat::TargetRg32Float;
// Software-mode format indexes.
constexpr GraphFormat kGraphSoftFormat16 = GraphFormat::Soft16;
constexpr GraphFormat kGraphSoftFormat16Alpha = GraphFormat::Soft16Alpha;
constexpr GraphFormat kGraphSoftFormat32 = GraphFormat::Soft32;
constexpr GraphFormat kGraphSoftFormat32Alpha = GraphFormat::Soft32Alpha;

// The texture format of a set, one byte each.
struct GRAPHTEXFORMAT {
  uint8_t deviceTextures;  // 1 in hardware mode
  uint8_t cubeMap;
  uint8_t alphaChannel;
  uint8_t drawable;
  uint8_t systemMemory;  // 1 in software mode
  uint8_t managed;
  uint8_t usageHint;       // font caches, movie graphs
  uint8_t deviceFormat;    // explicit device format code, 0 = from the format index
  uint8_t compressedKind;  // 0 none, 1..5 DXT1..DXT5, 6..9 further kinds
  uint8_t mipCount;
  uint8_t alphaTest;
  uint8_t floatChannels;
  uint8_t colorBits;     // 4, 8, 16 or 32
  uint8_t channelCount;  // 0 ordinary colour image, else 1, 2 or 4
  uint8_t channelBits;   // 0 = not given
  uint8_t blendGraph;
  uint8_t palette;
  uint8_t multisampleCount;
  uint8_t multisampleQuality;
};
static_assert(sizeof(GRAPHTEXFORMAT) == 19);

// Back-end data of one texture piece; the back end owns its contents.
struct GRAPHDEVICEDATA {
  void* object[3];
  int32_t value[3];
};

struct GRAPHTEXPIECE {
  GRAPHDEVICEDATA* deviceData;
  int32_t x, y;                   // position in the set
  int32_t usedWidth, usedHeight;  // part inside the set
  int32_t textureWidth, textureHeight;
};

struct GRAPHTEXSET {
  int32_t refCount;
  GraphFormat formatIndex;
  GRAPHTEXFORMAT format;
  uint32_t transColor;  // 0x00RRGGBB
  int32_t width, height;
  int32_t depthBuffer;  // drawable sets with their own depth buffer
  int32_t depthFormat;  // 0 16-bit, 1 24-bit, 2 32-bit
  // Hardware mode.
  int32_t mipCount;
  int32_t pieceCount;
  GRAPHTEXPIECE* pieces;  // pieceCount entries, each with its device block, in the same allocation
  // Software mode: the image of all the set's graphs.
  MEMIMG image;
};

struct GRAPHDRAWCORNER {
  float x, y, u, v;
};

struct GRAPHDRAWPIECE {
  int32_t destX, destY;
  float destXF, destYF;
  int32_t srcX, srcY;
  float srcXF, srcYF;
  int32_t width, height;
  float widthF, heightF;
  GRAPHDRAWCORNER corners[4];  // top-left, top-right, bottom-left, bottom-right
  uint8_t cornerFlags[4];      // 1: on or above the bottom-left to top-right diagonal
  GRAPHTEXPIECE* piece;
};

struct GRAPHRECORD {
  HandleEntryHeader header;
  int* deletedFlag;     // set to 1 when the graph is deleted
  int32_t movieHandle;  // -1 = none
  GRAPHRESTORESOURCE* restoreSource;
  int32_t originX, originY;
  float originXF, originYF;
  GRAPHTEXSET* texSet;
  int32_t x, y;
  float xf, yf;
  int32_t width, height;
  float widthF, heightF;
  int32_t releaseFirst;
  int32_t lost;
  MEMIMG softImage;  // software mode: view of the graph's rectangle
  int32_t drawPieceCount;
  GRAPHDRAWPIECE drawPieces[kGraphInlineDrawPieces];  // more follow when the record was enlarged
};

// Bytes of a record holding n draw pieces.
constexpr int GraphRecord_SizeFor(int pieces) {
  return static_cast<int>(sizeof(GRAPHRECORD)) +
         (pieces > kGraphInlineDrawPieces ? pieces - kGraphInlineDrawPieces : 0) *
             static_cast<int>(sizeof(GRAPHDRAWPIECE));
}

// The record's draw pieces, the inline ones and those an enlarged record holds
// after them: index these, not `drawPieces`, past kGraphInlineDrawPieces.
inline GRAPHDRAWPIECE* GraphRecord_DrawPieces(GRAPHRECORD* g) {
  return reinterpret_cast<GRAPHDRAWPIECE*>(reinterpret_cast<unsigned char*>(g) + offsetof(GRAPHRECORD, drawPieces));
}
inline const GRAPHDRAWPIECE* GraphRecord_DrawPieces(const GRAPHRECORD* g) {
  return reinterpret_cast<const GRAPHDRAWPIECE*>(reinterpret_cast<const unsigned char*>(g) +
                                                 offsetof(GRAPHRECORD, drawPieces));
}

// The graph-creation record.
struct GraphCreateParam {
  uint32_t transColor;    // 0x00RRGGBB
  int32_t colorBitDepth;  // 16 or 32; 0 = the screen's
  int32_t floatFlag;
  int32_t channelCount;
  int32_t channelBits;
  int32_t alphaTest;
  int32_t alphaChannel;
  int32_t cubeMap;
  int32_t blendGraph;
  int32_t managed;
  int32_t usageHint;
  int32_t deviceFormat;
  int32_t drawTarget;
  int32_t drawTargetAlpha;
  int32_t drawTargetFloat;
  int32_t depthBuffer;
  int32_t drawTargetMipCount;
  int32_t drawTargetChannelCount;
  int32_t depthBits;
  int32_t multisampleCount;
  int32_t multisampleQuality;
  int32_t mipCount;        // -1 full chain, 0 = 1 level
  int32_t maxTextureSize;  // 0 = the device's
  int32_t noAlphaFile;
  int32_t noPalette;
  int32_t releaseFirst;
  // The loader's don't-use-trans-colour switch travels right behind the record.
  int32_t noTransColor;
};

// --- The graphics layer's state that graphs read ---
struct GraphicsLayerState {
  int32_t started;  // handle types set up
  int32_t screenWidth, screenHeight;
  int32_t screenColorDepth;  // 16 or 32
  // Render-target slots (slot 0 is the draw target), their surface and mip.
  int32_t target[8];
  int32_t targetSurface[8];
  int32_t targetMip[8];
  int32_t depthTarget;  // -2 = the default depth buffer
  MEMIMG* mainScreen;   // software main screen image, or null
  // Makes `target` the draw target (the draw state installs its own; null:
  // slot 0 := target).
  int (*setDrawTarget)(int target);
};
extern GraphicsLayerState GraphicsLayer;

// The record of a graph handle: null for an invalid handle, another type, or
// (unless `onWorker`) a graph still loading.
GRAPHRECORD* GraphHandle_GetRecord(int handle, int onWorker);

}  // namespace DaDor
