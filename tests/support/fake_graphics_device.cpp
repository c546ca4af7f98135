/*
 * Stands in for a graphics device by logging the operations that reach it and keeping texture dots
 * in memory. Creation adds a zeroed ARGB8 buffer per texture piece, keyed by the piece's address;
 * transfers and fills write into those buffers, and dot reads and draw target maps look graphs up
 * through their draw pieces. Methods that go on to do work after logging mostly drop the result of
 * Record, so an entry in answers does not change what they return; their own answer fields do
 * that. The constructor installs the device globally and the destructor undoes it, so instances
 * must be nested in scope.
 */
#include "tests/support/fake_graphics_device.h"

#include <algorithm>
#include <cstring>

#include "lib/graphics/graph_load.h"
#include "lib/graphics/graph_restore.h"
#include "lib/graphics/present.h"
#include "lib/image/color_convert.h"
#include "lib/image/color_format.h"

namespace DaDor {

// The global capabilities are copied in the initialiser list, before the installing calls at the
// end of the body can change them.
FakeGraphicsDevice::FakeGraphicsDevice(int slot, int maxTextureSize, int pow2, int squareOnly)
    : slot_(slot), savedCaps_(GraphicsDeviceCapabilities) {
  std::memset(&mapped_, 0, sizeof(mapped_));
  caps.maxTextureSize = caps.maxTextureWidth = caps.maxTextureHeight = maxTextureSize;
  caps.pow2Required = pow2;
  caps.squareOnly = squareOnly;
  caps.renderTargetSlotCount = 4;
  caps.draws2D = 1;
  caps.draws3D = 1;
  caps.deviceBuffers = 1;
  // The two kinds of device the slots stood for: the fallback's can lose
  // itself, keeps transfer caches, copies movie YUV surfaces, limits draw
  // targets and refreshes a shader selection; the primary's has constant
  // buffers.
  if (slot == DeviceSlotNumber(DeviceSlot::Fallback)) {
    caps.deviceLoss = caps.transferCaches = caps.movieYuvSurface = caps.drawTargetLimits = 1;
    caps.shaderSelectionRefresh = 1;
  } else {
    caps.constantBuffers = 1;
  }
  GraphicsDevice_SetBackend(slot, this);
  GraphicsDevice_PublishCapabilities(static_cast<DeviceSlot>(slot), caps);
  GraphicsDevice_SelectSlot(static_cast<DeviceSlot>(slot));
}

int FakeGraphicsDevice::StartDevice(const DeviceStart& start, GraphicsDeviceCaps* out) {
  Record("StartDevice", {start.screenWidth, start.screenHeight, start.colorBits, start.windowMode}, 0);
  // IsReady logs a call of its own and can be overridden through answers: setting it to 0 there
  // makes the start fail with out untouched.
  if (IsReady() <= 0) return -1;
  *out = caps;
  return 0;
}

int FakeGraphicsDevice::PresentFrame(const FramePresent& p) {
  lastPresent = p;
  presentSrc = presentDest = GraphRect{};
  // The client size comes from the test's fields, not from a window, so set those before the
  // present whose rectangles are to be checked.
  Present_PlaceFrame(p.placement, presentClientWidth, presentClientHeight, &presentSrc, &presentDest);
  return Record("PresentFrame", {p.waitVBlank, p.nearest}, 0);
}

FakeGraphicsDevice::~FakeGraphicsDevice() {
  // A target still mapped at this point owns its image, which would leak without this release.
  if (mappedValid_) BaseImage_Release(&mapped_);
  GraphicsDevice_SetBackend(slot_, nullptr);
  GraphicsDevice_PublishCapabilities(static_cast<DeviceSlot>(slot_), GraphicsDeviceCaps{});
  GraphicsDevice_SelectSlot(DeviceSlot::Software);
  // Put back last, so that nothing the publishing and slot change above do to the global remains.
  GraphicsDeviceCapabilities = savedCaps_;
}

int FakeGraphicsDevice::Count(const std::string& op) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
}

// The pointer leads into calls, so the next logged operation or ClearCalls can invalidate it; copy
// what is needed first.
const FakeGraphicsDevice::Call* FakeGraphicsDevice::Last(const std::string& op) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->op == op) return &*it;
  return nullptr;
}

int FakeGraphicsDevice::CheckImageConvert(const ImageConvertQuery& query, ImageConvertAnswer* answer) {
  // This device takes no block-compressed data: everything is decompressed.
  answer->convertImage = query.imageKind >= 1 && query.imageKind <= 5;
  answer->convertAlpha = query.alphaKind >= 1 && query.alphaKind <= 5;
  return Record("CheckImageConvert", {query.imageKind, query.alphaKind}, 0);
}

int FakeGraphicsDevice::CreateTextures(const TextureCreation& creation) {
  GRAPHTEXSET* set = creation.set;
  Record("CreateTextures", {set->pieceCount, set->width, set->height, creation.onWorker}, 0);
  // Only a negative answer stops the creation, and then no piece gets a buffer. The attempt is
  // already logged.
  if (createTexturesAnswer < 0) return createTexturesAnswer;
  for (int i = 0; i < set->pieceCount; ++i) {
    Texture& t = textures[&set->pieces[i]];
    t.width = set->pieces[i].textureWidth;
    t.height = set->pieces[i].textureHeight;
    t.dots.assign(static_cast<size_t>(t.width) * t.height, 0u);
  }
  return 0;
}

int FakeGraphicsDevice::ReleaseTextures(GRAPHTEXSET* set) {
  Record("ReleaseTextures", {set->pieceCount}, 0);
  // The piece addresses are the map keys, so this has to run while the set's piece array still
  // exists.
  for (int i = 0; i < set->pieceCount; ++i) textures.erase(&set->pieces[i]);
  return 0;
}

int FakeGraphicsDevice::TransferImage(const ImageTransfer& t) {
  const GraphRect* rect = t.srcRect;
  const int destX = t.destX, destY = t.destY, graph = t.graph, blendGraph = t.blendGraph;
  const int useTrans = t.useTransColor, wholeSet = t.wholeSet, onWorker = t.onWorker;
  const BASEIMAGE* image = t.image;
  const BASEIMAGE* alpha = t.alphaImage;
  Record(
      "TransferImage",
      {rect->left, rect->top, rect->right, rect->bottom, destX, destY, graph, blendGraph, useTrans, wholeSet, onWorker},
      0);
  // A forced answer returns before any dot is written, leaving the textures as they were.
  if (transferAnswer != 0) return transferAnswer;
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 1);
  if (!g || !g->texSet) return -1;
  ColorFormat argb;
  ColorFormat_SetArgb8(&argb);
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // Converts one clipped part of the image, with its alpha plane if there is one, to ARGB8 at the
  // matching place in the piece's buffer. Pieces without a buffer are skipped silently, as after a
  // failed creation.
  auto upload = [&](const GRAPHTEXPIECE* piece, const GraphRect& tex, const GraphRect& img) {
    auto it = textures.find(piece);
    if (it == textures.end()) return;
    Texture& t = it->second;
    const int32_t src[4] = {img.left, img.top, img.right, img.bottom};
    ColorFormat_ConvertRect(t.dots.data(), t.width * 4, &argb, image->data, image->pitch, &image->format,
                            alpha ? alpha->data : nullptr, alpha ? alpha->pitch : 0, alpha ? &alpha->format : nullptr,
                            tex.left, tex.top, src, 0, useTrans, g->texSet->transColor, 0, 0, 0, 0, 0);
  };
  GraphRect tex, img;
  // A whole-set transfer is clipped against the set's own pieces; otherwise only the draw pieces
  // of this graph receive dots. A clip result other than 0 means that the piece gets nothing.
  if (wholeSet) {
    for (int i = 0; i < g->texSet->pieceCount; ++i) {
      const GRAPHTEXPIECE* p = &g->texSet->pieces[i];
      if (Texture_ClipPieceImage(p, rect->left, rect->top, w, h, destX, destY, &tex, &img, 0) == 0) upload(p, tex, img);
    }
  } else {
    for (int i = 0; i < g->drawPieceCount; ++i) {
      const GRAPHDRAWPIECE* d = &GraphRecord_DrawPieces(g)[i];
      if (Texture_ClipPiece(d, rect->left, rect->top, w, h, destX, destY, &tex, &img, 0) == 0)
        upload(d->piece, tex, img);
    }
  }
  return 0;
}

int FakeGraphicsDevice::FillGraph(const GraphFill& fill) {
  GRAPHRECORD* graph = fill.graph;
  const int r = fill.red, g = fill.green, b = fill.blue, a = fill.alpha, onWorker = fill.onWorker;
  Record("FillGraph", {graph->header.handle, r, g, b, a, onWorker}, 0);
  if (fillAnswer != 0) return fillAnswer;
  // Packed as 0xAARRGGBB: alpha 255, red 16, green 32, blue 48 give 0xFF102030.
  const uint32_t v = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                     static_cast<uint32_t>(b);
  for (int i = 0; i < graph->drawPieceCount; ++i) {
    const GRAPHDRAWPIECE& d = GraphRecord_DrawPieces(graph)[i];
    auto it = textures.find(d.piece);
    if (it == textures.end()) continue;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        it->second.dots[static_cast<size_t>(d.srcY + y) * it->second.width + d.srcX + x] = v;
  }
  return 0;
}

// Logged only: no dots move, so the destination graph reads the same afterwards.
int FakeGraphicsDevice::CopyToGraph(const GraphCopy& c) {
  return Record("CopyToGraph",
                {c.dest->header.handle, c.srcHandle, c.surfaceIndex, c.mipLevel, c.srcWidth, c.srcHeight,
                 c.srcRect.left, c.srcRect.top, c.srcRect.right, c.srcRect.bottom, c.destX, c.destY},
                0);
}

// Finds the first draw piece covering the dot and shifts from graph to texture coordinates: with
// destX 256 and srcX 0, x = 300 reads column 44. A result of 0 can also mean a bad handle or a
// piece without a buffer. Nothing is logged.
uint32_t FakeGraphicsDevice::ReadGraphDot(int graph, int x, int y) const {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 1);
  if (!g) return 0;
  for (int i = 0; i < g->drawPieceCount; ++i) {
    const GRAPHDRAWPIECE& d = GraphRecord_DrawPieces(g)[i];
    if (x < d.destX || y < d.destY || x >= d.destX + d.width || y >= d.destY + d.height) continue;
    auto it = textures.find(d.piece);
    if (it == textures.end()) return 0;
    return it->second.dots[static_cast<size_t>(d.srcY + y - d.destY) * it->second.width + d.srcX + x - d.destX];
  }
  return 0;
}

int FakeGraphicsDevice::MapDrawTarget(const DrawTargetMap& map) {
  const GraphRect* rect = map.rect;
  BASEIMAGE* out = map.out;
  GRAPHRECORD* graph = map.graph;
  Record("MapDrawTarget",
         {rect->left, rect->top, rect->right, rect->bottom, map.target, map.surfaceIndex, map.mipLevel}, 0);
  // One map at a time: a second request before UnmapDrawTarget is refused, since it would
  // overwrite the only record of the first image.
  if (!graph || mappedValid_) return -1;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (BaseImage_CreateArgb8(w, h, &mapped_) < 0) return -1;
  mappedValid_ = true;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Parts of the rectangle outside the graph read as 0.
      const uint32_t v = ReadGraphDot(graph->header.handle, rect->left + x, rect->top + y);
      std::memcpy(mapped_.data + static_cast<size_t>(y) * mapped_.pitch + 4 * x, &v, 4);
    }
  *out = mapped_;
  return 0;
}

// Drops the copy without writing it back, so changes made to the mapped dots never reach the
// textures. With nothing mapped it just logs and answers 0.
int FakeGraphicsDevice::UnmapDrawTarget() {
  Record("UnmapDrawTarget", {}, 0);
  if (mappedValid_) BaseImage_Release(&mapped_);
  mappedValid_ = false;
  return 0;
}

void FakeGraphicsDevice::SimulateReset() {
  GraphicsDevice_ReleaseForReset();
  // The callback captures nothing and gets the device through the user pointer. Its releases and
  // creations are logged like any others, so clear calls first when counting later ones.
  GraphTexSet_ForEach(
      [](GRAPHTEXSET* set, void* user) {
        auto* self = static_cast<FakeGraphicsDevice*>(user);
        self->ReleaseTextures(set);
        self->CreateTextures({set, 0});
      },
      this);
  GraphHandle_DeleteLost();
  // Runs after the textures are recreated, so that whatever the restore transfers lands in the new
  // buffers; run earlier, it would be lost with the old ones.
  Graphics_RestoreAll();
}

}  // namespace DaDor
