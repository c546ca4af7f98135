/*
 * Manages graphs: handles that each show a rectangle of a reference-counted texture set. After
 * GraphHandle_InitTypes, GraphHandle_SetupTextureSet gives an empty handle its set, cut into
 * pieces for the device or held as one memory image for software, and GraphHandle_SetupDrawInfo
 * works out which part of each piece the graph shows. GraphHandle_Derive lets another handle share
 * the set under one more reference. GraphOnDelete gives a reference back, frees the set with the
 * last one, and first takes the graph out of the target slots in GraphicsLayer.
 */
#include "lib/graphics/graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/pump.h"
#include "lib/graphics/graph_restore_source.h"
#include "lib/graphics/vertex_buffer.h"
#include "lib/image/color_format.h"
#include "lib/image/image_load.h"

namespace DaDor {

int GraphicsBlendGraph = -1;

namespace {

uint32_t g_createTransColor = 0;  // 0x00RRGGBB

// -1 is the mark for no movie that GraphOnDelete tests; anything else there would be deleted as a
// handle.
void GraphInit(HandleEntryHeader* header) {
  GRAPHRECORD* g = reinterpret_cast<GRAPHRECORD*>(header);
  g->movieHandle = -1;
}

// Keeps the count within 1..8, the same limits that DrawState_SetRenderTargetSlot applies.
int SlotCount() {
  int n = GraphicsDeviceCapabilities.renderTargetSlotCount;
  // Software rendering has its one draw target even though no device
  // publishes a slot count.
  if (n < 1) n = 1;
  return n > 8 ? 8 : n;
}

// Stands in while no setDrawTarget is installed, as after DrawState_Terminate. It records the
// target and tells neither the device nor the software renderer.
int SetDrawTargetDefault(int target) {
  GraphicsLayer.target[0] = target;
  GraphicsLayer.targetSurface[0] = 0;
  GraphicsLayer.targetMip[0] = 0;
  return 0;
}

// Undoes what the graph is tied to before its memory goes: the movie, the target slots and the
// depth target first, then the image and the texture set. A graph without a set, such as one whose
// creation failed early, passes through as well.
int GraphOnDelete(HandleEntryHeader* header) {
  GRAPHRECORD* g = reinterpret_cast<GRAPHRECORD*>(header);
  const int handle = header->handle;
  if (g->movieHandle != -1) {
    Handle_Delete(g->movieHandle);
    g->movieHandle = -1;
  }
  // The graph may sit in several slots, so the loop goes through them all. Slot 0 falls back to
  // the front screen (-4), since there must be a draw target; the other slots are emptied with -1.
  for (int slot = 0; slot < SlotCount(); ++slot) {
    if (GraphicsLayer.target[slot] != handle) continue;
    if (slot == 0) {
      (GraphicsLayer.setDrawTarget ? GraphicsLayer.setDrawTarget : SetDrawTargetDefault)(-4);
    } else {
      GraphicsLayer.target[slot] = -1;
      GraphicsLayer.targetSurface[slot] = 0;
      GraphicsLayer.targetMip[slot] = 0;
      GraphicsDevice_RefreshTargetAlphaFlag();
      GraphicsDevice_SetRenderTargetSlot(slot, -1, 0, 0);
    }
  }
  if (GraphicsLayer.depthTarget == handle && GraphicsLayer.started) {
    // The device's depth buffer is only touched while the window is active
    // (returns at once when it is, or when the program runs inactive).
    Window_WaitWhileInactive();
    if (GraphicsDevice_CheckDrawTarget(-2, nullptr) == 0) {
      GraphicsLayer.depthTarget = -2;
      GraphicsDevice_ApplyDepthTarget();
    }
  }
  // The graph's image was derived from the set's image, so it goes before the set does.
  if (MemImg_IsValid(&g->softImage)) MemImg_Terminate(&g->softImage);
  if (GRAPHTEXSET* set = g->texSet) {
    g->texSet = nullptr;
    // Other graphs may still show this set. With three graphs on it, the first two deletions only
    // count down to 1 and the third frees it. The pieces and device blocks lie in the same
    // allocation, so one Memory_Free is enough for them.
    if (--set->refCount <= 0) {
      if (set->format.deviceTextures) {
        GraphicsDevice_ReleaseTextures(set);
      } else if (MemImg_IsValid(&set->image)) {
        MemImg_Terminate(&set->image);
      }
      Memory_Free(set);
    }
  }
  if (g->restoreSource) {
    GraphRestoreSource_Release(g->restoreSource);
    g->restoreSource = nullptr;
  }
  if (g->deletedFlag) *g->deletedFlag = 1;
  return 0;
}

int IsReleaseFirst(HandleEntryHeader* header) {
  // The filter keeps a record out of the sweep when it returns non-zero.
  return reinterpret_cast<GRAPHRECORD*>(header)->releaseFirst ? 0 : 1;
}

// Live graph handles in ascending index order.
std::vector<int> GraphHandlesByIndex() {
  std::vector<int> out;
  Handle_LockType(kHandleTypeGraph, __FILE__, __LINE__);
  if (HandleListNode* head = Handle_GetListHead(kHandleTypeGraph)) {
    // The list ends at a null link or at a node with handle -1.
    for (HandleListNode* n = head->next; n && n->handle != -1; n = n->next) out.push_back(n->handle);
  }
  Handle_UnlockType(kHandleTypeGraph);
  std::sort(out.begin(), out.end(), [](int a, int b) { return Handle_IndexOf(a) < Handle_IndexOf(b); });
  return out;
}

ColorFormat g_formatRecords[GraphFormatNumber(kGraphLastDeviceFormat) + 1];
bool g_formatRecordsBuilt = false;

ColorFormat& FormatRecord(GraphFormat f) { return g_formatRecords[GraphFormatNumber(f)]; }
// Relies on related formats having consecutive numbers. Reordering GraphFormat would silently give
// wrong formats here, in BuildFormatRecords and in GraphTexFormat_GetFormatIndex.
GraphFormat Offset(GraphFormat f, int by) { return static_cast<GraphFormat>(GraphFormatNumber(f) + by); }

// Fills the table indexed by format number. Formats with packed dots are described by a bit mask
// for each channel, the others by channel count, bits per channel and a float flag. A format not
// named here keeps a zeroed record.
void BuildFormatRecords() {
  for (ColorFormat& f : g_formatRecords) std::memset(&f, 0, sizeof(f));
  auto bitmask = [](GraphFormat i, int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorFormat_Setup(&FormatRecord(i), bits, r, g, b, a, 0, 0, 0);
  };
  auto channels = [](GraphFormat i, int count, int bits, int isFloat) {
    ColorFormat_Setup(&FormatRecord(i), 0, 0, 0, 0, 0, count, bits, isFloat);
  };
  bitmask(GraphFormat::Rgb565, 16, 0xF800, 0x7E0, 0x1F, 0);
  ColorFormat_SetXrgb8(&FormatRecord(GraphFormat::Xrgb8));
  bitmask(GraphFormat::Argb4, 16, 0xF00, 0xF0, 0xF, 0xF000);
  ColorFormat_SetArgb8(&FormatRecord(GraphFormat::Argb8));
  bitmask(GraphFormat::Argb1555, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
  ColorFormat_SetArgb8(&FormatRecord(GraphFormat::Argb8AlphaTest));
  for (int kind = 1; kind <= 9; ++kind) {
    ColorFormat& f = FormatRecord(Offset(GraphFormat::Compressed1, kind - 1));
    f.formatCode = static_cast<uint8_t>(kind);
    // Kind 1 takes 4 bits a dot, the other kinds 8.
    f.colorBitDepth = kind == 1 ? 4 : 8;
  }
  // From each base the numbers run 16-bit integer, 16-bit float, 32-bit float.
  for (GraphFormat base : {GraphFormat::Rgba16, GraphFormat::TargetRgba16}) {
    channels(base, 4, 16, 0);
    channels(Offset(base, 1), 4, 16, 1);
    channels(Offset(base, 2), 4, 32, 1);
  }
  // One channel, from each base in the order 8-bit integer, 16-bit integer, 16-bit float, 32-bit
  // float. The two-channel formats below follow the same order.
  for (GraphFormat base : {GraphFormat::R8, GraphFormat::TargetR8}) {
    channels(base, 1, 8, 0);
    channels(Offset(base, 1), 1, 16, 0);
    channels(Offset(base, 2), 1, 16, 1);
    channels(Offset(base, 3), 1, 32, 1);
  }
  for (GraphFormat base : {GraphFormat::Rg8, GraphFormat::TargetRg8}) {
    channels(base, 2, 8, 0);
    channels(Offset(base, 1), 2, 16, 0);
    channels(Offset(base, 2), 2, 16, 1);
    channels(Offset(base, 3), 2, 32, 1);
  }
  bitmask(GraphFormat::TargetRgb565, 16, 0xF800, 0x7E0, 0x1F, 0);
  ColorFormat_SetXrgb8(&FormatRecord(GraphFormat::TargetXrgb8));
  ColorFormat_SetArgb8(&FormatRecord(GraphFormat::TargetArgb8));
  g_formatRecordsBuilt = true;
}

// Counts the levels down to 1x1, halving with rounding down and never below 1. For 8x2 the levels
// are 8x2, 4x1, 2x1 and 1x1, so the result is 4.
int FullMipCount(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) {
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    ++n;
  }
  return n;
}

// The screen's colour depth as graphs take it (16, else 32), and the depth
// of a software graph made with `param`.
int ScreenGraphBits() { return GraphicsLayer.screenColorDepth == 16 ? 16 : 32; }
// A depth of 0 in the parameters means the depth of the screen.
int SoftGraphBits(const GraphCreateParam* param) {
  return param->colorBitDepth ? param->colorBitDepth : ScreenGraphBits();
}

// True when a software image of width x height with dots of `dotBytes`
// can be laid over the image's block of dots as it is: one uncompressed
// face of that size, those bytes a dot and the image's own pitch.
bool CanTakeDots(const BASEIMAGE* image, int width, int height, int dotBytes) {
  if (!image || !image->data || image->format.formatCode != 0 || image->mipCount > 1 || image->cubeFaceCount != 0)
    return false;
  return image->width == width && image->height == height && image->format.bytesPerDot == dotBytes &&
         image->pitch == MemImg_DefaultPitch(width, dotBytes);
}

}  // namespace

// ---------------------------------------------------------------- types

int GraphHandle_InitTypes() {
  if (GraphicsLayer.started) return 0;
  if (Handle_InitTypeManager(kHandleTypeGraph, sizeof(GRAPHRECORD), kGraphMaxCount, GraphInit, GraphOnDelete,
                             u"Graph") < 0)
    return -1;
  if (VertexBuffer_InitTypes() < 0) {
    Handle_TermTypeManager(kHandleTypeGraph);
    return -1;
  }
  GraphicsLayer.started = 1;
  if (!Graphics_HasRestoreCallback()) Graphics_SetRestoreCallback(nullptr);
  return 0;
}

int GraphHandle_TermTypes() {
  if (!GraphicsLayer.started) return 0;
  // Graphs marked releaseFirst are swept out before the type manager is ended.
  Handle_DeleteAllOfType(kHandleTypeGraph, IsReleaseFirst);
  Handle_TermTypeManager(kHandleTypeGraph);
  VertexBuffer_TermTypes();
  GraphicsLayer.started = 0;
  return 0;
}

// ---------------------------------------------------------------- lookup

int GraphHandle_IsValid(int handle) { return GraphHandle_GetRecord(handle, 0) ? 1 : 0; }

// Gives the screen size for the codes -2 and -4 and the graph's own size for a handle. The other
// screen codes fail in the lookup. On -1 the outputs stay unwritten, and either pointer may be
// null.
int GraphHandle_GetSize(int handle, int* width, int* height) {
  int w, h;
  if (handle == -2 || handle == -4) {
    w = GraphicsLayer.screenWidth;
    h = GraphicsLayer.screenHeight;
  } else {
    GRAPHRECORD* g = GraphHandle_GetRecord(handle, 1);
    if (!g) return -1;
    w = g->width;
    h = g->height;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

// With device textures this is the size of the first piece's texture, which can be larger than the
// graph because of rounding up, or smaller when the graph is cut into several pieces.
int GraphHandle_GetTextureSize(int handle, int* width, int* height) {
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, 1);
  if (!g || !g->texSet) return -1;
  int w = g->width, h = g->height;
  if (g->texSet->format.deviceTextures && g->texSet->pieceCount > 0) {
    w = g->texSet->pieces[0].textureWidth;
    h = g->texSet->pieces[0].textureHeight;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int GraphHandle_IsMultisampled(int handle) {
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, 0);
  if (!g || !g->texSet) return 0;
  return g->texSet->format.deviceTextures && g->texSet->format.multisampleCount != 0 ? 1 : 0;
}

// In software mode the blend graph must cover the graph in both directions; in hardware mode any
// size is accepted. -1 also means that no blend graph is selected.
int GraphHandle_CheckBlendGraphSize(const GRAPHRECORD* graph) {
  if (Graphics_IsHardware()) return 0;
  GRAPHRECORD* blend = GraphHandle_GetRecord(GraphicsBlendGraph, 0);
  if (!blend || !graph) return -1;
  return blend->width >= graph->width && blend->height >= graph->height ? 0 : -1;
}

// Maps the description to one format number, and the order of the tests decides: compressed kinds
// first, then one or two channels, then palettes by colour depth, then draw targets, then plain
// textures. Where both are given, the bits per channel outweigh the total colour depth.
GraphFormat GraphTexFormat_GetFormatIndex(const GRAPHTEXFORMAT* f) {
  const int kind = f->compressedKind;
  if (kind >= 1 && kind <= 9) return Offset(GraphFormat::Compressed1, kind - 1);
  const bool bitsGiven = f->channelBits != 0;
  const int bits = f->channelBits;
  const int colorBits = f->colorBits;
  const bool isFloat = f->floatChannels != 0;
  if (f->channelCount == 1 || f->channelCount == 2) {
    // Each pair: the narrower channel first, the wider one next.
    const bool two = f->channelCount == 2;
    bool first;
    // Without bits per channel the total depth is compared instead. Two integer channels at 32
    // bits in total are not below 32, so they take the wider format with 16 bits each; at 16 bits
    // in total they take the narrower one.
    if (bitsGiven) {
      first = isFloat ? bits < 32 : bits < 16;
    } else if (isFloat) {
      first = colorBits < (two ? 64 : 32);
    } else {
      first = colorBits < (two ? 32 : 16);
    }
    GraphFormat pair;
    if (!two) {
      pair = f->drawable ? (isFloat ? GraphFormat::TargetR16Float : GraphFormat::TargetR8)
                         : (isFloat ? GraphFormat::R16Float : GraphFormat::R8);
    } else {
      pair = f->drawable ? (isFloat ? GraphFormat::TargetRg16Float : GraphFormat::TargetRg8)
                         : (isFloat ? GraphFormat::Rg16Float : GraphFormat::Rg8);
    }
    return first ? pair : Offset(pair, 1);
  }
  // Here and below the alpha channel wins over the alpha test when both are set.
  if (colorBits == 4) {
    return f->alphaChannel ? GraphFormat::Palette4Alpha
           : f->alphaTest  ? GraphFormat::Palette4AlphaTest
                           : GraphFormat::Palette4;
  }
  if (colorBits == 8) {
    return f->alphaChannel ? GraphFormat::Palette8Alpha
           : f->alphaTest  ? GraphFormat::Palette8AlphaTest
                           : GraphFormat::Palette8;
  }
  if (f->drawable) {
    if (isFloat) {
      // 128 bits in total are four channels of 32.
      const bool wide = bitsGiven ? bits >= 32 : colorBits == 128;
      return wide ? GraphFormat::TargetRgba32Float : GraphFormat::TargetRgba16Float;
    }
    if (bits > 8) return GraphFormat::TargetRgba16;
    if (f->alphaChannel || f->alphaTest) return GraphFormat::TargetArgb8;
    return colorBits == 16 ? GraphFormat::TargetRgb565 : GraphFormat::TargetXrgb8;
  }
  if (!isFloat) {
    if (bits > 8) return GraphFormat::Rgba16;
    if (colorBits == 16) {
      return f->alphaChannel ? GraphFormat::Argb4 : f->alphaTest ? GraphFormat::Argb1555 : GraphFormat::Rgb565;
    }
    return f->alphaChannel ? GraphFormat::Argb8 : f->alphaTest ? GraphFormat::Argb8AlphaTest : GraphFormat::Xrgb8;
  }
  const bool wide = bitsGiven ? bits >= 32 : colorBits == 128;
  return wide ? GraphFormat::Rgba32Float : GraphFormat::Rgba16Float;
}

const ColorFormat* Graphics_GetTextureFormatRecord(int formatIndex) {
  if (formatIndex < 0 || formatIndex > GraphFormatNumber(kGraphLastDeviceFormat)) return nullptr;
  // The table is built at the first request. The pointers returned lead into static storage and
  // stay valid.
  if (!g_formatRecordsBuilt) BuildFormatRecords();
  return &g_formatRecords[formatIndex];
}

const ColorFormat* Graphics_GetTextureFormatRecord(GraphFormat format) {
  return Graphics_GetTextureFormatRecord(GraphFormatNumber(format));
}

const ColorFormat* Graphics_GetTextureColorFormat(int alphaChannel, int alphaTest, int bits32, int drawable) {
  GRAPHTEXFORMAT f = {};
  f.alphaChannel = alphaChannel ? 1 : 0;
  f.alphaTest = alphaTest ? 1 : 0;
  f.colorBits = bits32 ? 32 : 16;
  f.drawable = drawable ? 1 : 0;
  return Graphics_GetTextureFormatRecord(GraphTexFormat_GetFormatIndex(&f));
}

// ---------------------------------------------------------------- construction

int Texture_ListPieceSizes(int size, int maxSize, int blockCompressed, int32_t* out) {
  const int m = blockCompressed ? 4 : 1;
  const int M = maxSize;
  if (size < 1 || M < m) return -1;
  const bool pow2Free = !GraphicsDeviceCapabilities.pow2Required || GraphicsDeviceCapabilities.pow2Conditional;
  // Without the power-of-two rule one texture of the exact size will do. Block compression rounds
  // up to a multiple of 4, so 10 becomes 12.
  if (pow2Free && size <= M) {
    out[0] = blockCompressed ? (size + 3) / 4 * 4 : size;
    return 1;
  }
  if (size <= m) {
    out[0] = m;
    return 1;
  }
  // Halves the limit until it no longer exceeds the size.
  int e = M;
  while (e > m && e > size) e /= 2;
  // One texture still fits. With a limit of 1024 and a size of 300, e is 256 and the texture 512;
  // a size of exactly 256 keeps 256.
  if (2LL * e <= M) {
    out[0] = e == size ? e : 2 * e;
    return 1;
  }
  int n = 0;
  int rest = size;
  // Only sizes too large for one texture get here. With a limit of 1024, 1100 is cut into 1024,
  // 64, 8 and 4.
  for (;;) {
    if (n >= kGraphMaxPieceSizes) return -1;
    out[n++] = e;
    rest -= e;
    if (rest <= 0) break;
    // When the rest would fill more than three quarters of another such piece, the last piece is
    // doubled to cover it. With a limit of 1024, 1500 gives 1024, then 256 with 220 left; 220
    // exceeds 192, so the piece becomes 512 and the cutting ends.
    if (rest > 3 * e / 4 && e < M) {
      out[n - 1] = 2 * e;
      break;
    }
    while (rest < e && e > m) e /= 2;
  }
  if (n >= 2 && out[n - 1] == out[n - 2] && 2LL * out[n - 1] <= M) {
    out[n - 2] *= 2;
    --n;
  }
  return n;
}

// Builds the texture set for a handle: format first, then the cut into pieces, then one
// allocation, then the textures or the memory image. The handle must not have a set yet, because
// g->texSet is overwritten without giving up a reference. On -1 a set may already be attached, and
// deleting the handle frees it.
int GraphHandle_SetupTextureSet(const GraphCreateParam* param, int handle, int width, int height, int alphaChannel,
                                int palette, int paletteBits, int compressedKind, int mipCount, int onWorker,
                                const BASEIMAGE* dotsToTake) {
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, 1);
  if (!g || !param || width < 1 || height < 1) return -1;
  const bool hardware = Graphics_IsHardware();

  GRAPHTEXFORMAT f = {};
  f.deviceTextures = hardware ? 1 : 0;
  f.managed = param->managed ? 1 : 0;
  f.cubeMap = param->cubeMap ? 1 : 0;
  f.usageHint = static_cast<uint8_t>(param->usageHint);
  f.deviceFormat = static_cast<uint8_t>(param->deviceFormat);
  f.compressedKind = static_cast<uint8_t>(compressedKind);
  int mips = mipCount;
  // A count of -1 leaves the choice to the parameters, where -1 asks for the full chain and 0 for
  // a single level. A 256x64 graph with the full chain has 9 levels.
  if (mips == -1)
    mips = param->mipCount == -1 ? FullMipCount(width, height) : param->mipCount == 0 ? 1 : param->mipCount;
  if (mips < 1) mips = 1;
  if (param->drawTarget == 1) {
    f.drawable = 1;
    f.alphaChannel = param->drawTargetAlpha ? 1 : 0;
    mips = 1;
    f.alphaTest = 0;
    f.blendGraph = 0;
    f.managed = 0;
  } else {
    f.drawable = 0;
    f.alphaChannel = alphaChannel ? 1 : 0;
    f.alphaTest = param->alphaTest ? 1 : 0;
    f.blendGraph = param->blendGraph ? 1 : 0;
  }
  // Software images have one plain layout, so channel counts, float, cube, compression,
  // multisampling and mip levels are cleared whatever was asked for. Every graph is drawable then,
  // except a blend graph.
  if (!hardware) {
    f.compressedKind = 0;
    f.colorBits = static_cast<uint8_t>(SoftGraphBits(param));
    f.palette = palette ? 1 : 0;
    f.channelCount = f.channelBits = f.alphaTest = f.floatChannels = f.cubeMap = 0;
    mips = 0;
    f.multisampleCount = f.multisampleQuality = 0;
    f.systemMemory = 1;
    f.managed = 0;
    f.drawable = f.blendGraph ? 0 : 1;
  } else {
    // An explicit depth comes first, then 32 bits for an image with an alpha channel, then the
    // screen's depth. Blend graphs and palette textures replace the value below.
    f.colorBits = static_cast<uint8_t>(param->colorBitDepth ? param->colorBitDepth
                                       : alphaChannel == 1  ? 32
                                                            : ScreenGraphBits());
    f.channelCount = static_cast<uint8_t>(param->channelCount);
    f.floatChannels = param->floatFlag ? 1 : 0;
    f.channelBits = static_cast<uint8_t>(param->channelCount > 0 ? param->channelBits : 0);
    f.systemMemory = 0;
    if (f.alphaChannel) f.alphaTest = 0;
    if (f.blendGraph) {
      f.colorBits = 32;
      f.alphaTest = 0;
      f.alphaChannel = 1;
      f.drawable = 0;
    } else if (f.drawable) {
      // Takes the place of the single level set for draw targets above.
      mips = param->drawTargetMipCount > 0 ? param->drawTargetMipCount : 1;
      f.channelCount = static_cast<uint8_t>(param->drawTargetChannelCount);
      f.floatChannels = param->drawTargetFloat ? 1 : 0;
      f.multisampleCount = static_cast<uint8_t>(param->multisampleCount);
      f.multisampleQuality = static_cast<uint8_t>(param->multisampleQuality);
    } else if (palette) {
      f.colorBits = paletteBits == 4 ? 4 : 8;
    }
    f.palette = palette ? 1 : 0;
  }
  // Held to 255 because the field is one byte wide.
  f.mipCount = static_cast<uint8_t>(std::min(mips, 255));

  // Texture pieces (hardware mode).
  std::vector<GRAPHTEXPIECE> pieces;
  if (hardware) {
    const int maxSize = param->maxTextureSize > 0 ? param->maxTextureSize : GraphicsDeviceCapabilities.maxTextureSize;
    const int bc = f.compressedKind >= 1 && f.compressedKind <= 5;
    int32_t widths[kGraphMaxPieceSizes], heights[kGraphMaxPieceSizes];
    const int nw = Texture_ListPieceSizes(width, maxSize, bc, widths);
    const int nh = Texture_ListPieceSizes(height, maxSize, bc, heights);
    if (nw < 1 || nh < 1) {
      Log_AddTextWide(u"テクスチャ描画情報の作成に失敗しました\n");
      return -1;
    }
    // Lays the pieces out row by row as a grid of column widths and row heights. A 1500x300 graph
    // under the power-of-two rule and a limit of 1024 gets textures of 1024x512 at x = 0 and
    // 512x512 at x = 1024.
    int py = 0;
    for (int r = 0; r < nh; ++r) {
      int px = 0;
      for (int c = 0; c < nw; ++c) {
        pieces.push_back({nullptr, px, py, 0, 0, widths[c], heights[r]});
        px += widths[c];
      }
      py += heights[r];
    }
    if (GraphicsDeviceCapabilities.squareOnly) {
      // The count is taken beforehand so that the squares appended below are not visited again.
      const size_t base = pieces.size();
      for (size_t i = 0; i < base; ++i) {
        GRAPHTEXPIECE& p = pieces[i];
        const int w = p.textureWidth, h = p.textureHeight;
        if (w == h) continue;
        // A copy is needed because push_back can move the vector and leave p dangling. The entry
        // itself shrinks to the first square and the others are appended: 1024x512 becomes 512x512
        // with a second square at x + 512.
        const GRAPHTEXPIECE keep = p;
        if (w < h) {
          pieces[i].textureHeight = w;
          for (int k = 1; k < h / w; ++k) pieces.push_back({nullptr, keep.x, keep.y + k * w, 0, 0, w, w});
        } else {
          pieces[i].textureWidth = h;
          for (int k = 1; k < w / h; ++k) pieces.push_back({nullptr, keep.x + k * h, keep.y, 0, 0, h, h});
        }
      }
    }
    // Pieces that lie wholly outside the set (possible only with the square
    // cut) carry nothing; they are kept so that the layout stays regular.
    if (pieces.size() > static_cast<size_t>(kGraphMaxTexturePieces)) {
      Log_AddTextWide(u"テクスチャ描画情報の作成に失敗しました\n");
      return -1;
    }
    for (GRAPHTEXPIECE& p : pieces) {
      // The part of the texture that holds picture dots. In the 1500x300 case the second texture
      // is 512 wide and 476 of it are used.
      p.usedWidth = std::max(0, std::min(width - p.x, p.textureWidth));
      p.usedHeight = std::max(0, std::min(height - p.y, p.textureHeight));
    }
  }

  // One zeroed block: the set, its pieces and one device block per piece.
  const size_t n = pieces.size();
  const size_t bytes = sizeof(GRAPHTEXSET) + n * (sizeof(GRAPHTEXPIECE) + sizeof(GRAPHDEVICEDATA));
  GRAPHTEXSET* set = static_cast<GRAPHTEXSET*>(Memory_AllocZero(bytes, kGraphicsMemoryTag, __LINE__));
  if (!set) {
    Log_AddTextWide(u"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return -1;
  }
  set->format = f;
  set->transColor = param->transColor & 0xFFFFFFu;
  set->width = width;
  set->height = height;
  set->refCount = 1;
  // Attached before the textures are made, so that after a failure below GraphOnDelete finds the
  // set and frees it.
  g->texSet = set;
  g->releaseFirst = param->releaseFirst ? 1 : 0;
  g->x = g->y = 0;
  g->xf = g->yf = 0.0f;
  g->width = width;
  g->height = height;
  g->widthF = static_cast<float>(width);
  g->heightF = static_cast<float>(height);

  if (hardware) {
    set->formatIndex = GraphTexFormat_GetFormatIndex(&f);
    set->mipCount = f.mipCount;
    set->pieceCount = static_cast<int32_t>(n);
    // The pieces follow the set in memory and the device blocks follow the pieces. The allocation
    // size above counts on this layout.
    set->pieces = reinterpret_cast<GRAPHTEXPIECE*>(set + 1);
    GRAPHDEVICEDATA* blocks = reinterpret_cast<GRAPHDEVICEDATA*>(set->pieces + n);
    for (size_t i = 0; i < n; ++i) {
      set->pieces[i] = pieces[i];
      set->pieces[i].deviceData = &blocks[i];
    }
    if (f.drawable && param->depthBuffer) {
      set->depthBuffer = 1;
      set->depthFormat = param->depthBits == 24 ? 1 : param->depthBits == 32 ? 2 : 0;
    }
    if (GraphicsDevice_CreateTextures(set, onWorker) < 0) return -1;
  } else if (f.blendGraph) {
    if (MemImg_Init(&set->image, width, height, -1, 0, 2, 0, 0, 0, nullptr) < 0) {
      Log_AddTextWide(u"ブレンド画像用メモリイメージの作成に失敗しました\n");
      return -1;
    }
  } else {
    const int is16 = f.colorBits == 16;
    set->formatIndex = is16 ? (f.alphaChannel ? kGraphSoftFormat16Alpha : kGraphSoftFormat16)
                            : (f.alphaChannel ? kGraphSoftFormat32Alpha : kGraphSoftFormat32);
    const int colorType = is16 ? 0 : 1;
    uint32_t transCode = 0xFFFF;
    // The transparent colour is turned into the dot code of this image's own format, so the alpha
    // setting must be known first. Palette images keep 0xFFFF.
    if (!f.palette) {
      int r = 0, gg = 0, b = 0;  // an 8-bit screen has no transparent colour
      GraphCreate_ReadTransColor(&r, &gg, &b);
      const ColorFormat* cf = MemImg_GetColorFormat(colorType, f.alphaChannel, 0);
      transCode = cf ? ColorFormat_GetColorCode(cf, r, gg, b, 255) : 0;
    }
    // When the loaded dots already have the layout of the new image, it is laid over their block
    // and no copy is made. The caller finds out which way was taken through GraphHandle_TakesDots.
    const int dotBytes = MemImg_BytesPerDot(colorType, f.palette, f.palette ? 0 : f.alphaChannel);
    const int made =
        CanTakeDots(dotsToTake, width, height, dotBytes)
            ? MemImg_InitTakingBlock(&set->image, width, height, -1, transCode, colorType, f.palette, f.alphaChannel,
                                     dotsToTake->data)
            : MemImg_Init(&set->image, width, height, -1, transCode, colorType, f.palette, f.alphaChannel, 0, nullptr);
    if (made < 0) {
      Log_AddTextWide(u"メモリイメージの作成に失敗しました\n");
      return -1;
    }
  }
  return GraphHandle_SetupDrawInfo(handle, 0, onWorker);
}

// Answers before creation, so a loader can prepare dots that fit. It must agree with the software
// branch of GraphHandle_SetupTextureSet, which takes its depth from the same SoftGraphBits.
bool GraphHandle_TakesFourByteDots(const GraphCreateParam* param) {
  return param && !Graphics_IsHardware() && !param->blendGraph && SoftGraphBits(param) != 16;
}

// True when the set's image uses the very block of `image`, judged by comparing addresses.
bool GraphHandle_TakesDots(int handle, const BASEIMAGE* image, int onWorker) {
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, onWorker);
  if (!g || !g->texSet || g->texSet->format.deviceTextures || !image || !image->data) return false;
  return MemImg_IsValid(&g->texSet->image) && g->texSet->image.base->image == image->data;
}

// Works out how the graph's rectangle falls on its texture set. In software mode this is one
// derived image. In hardware mode each overlapping piece gets a draw piece with its place in the
// graph, its part of the texture and its four corners. It has to run again whenever the rectangle
// changes.
int GraphHandle_SetupDrawInfo(int handle, int floatCoords, int onWorker) {
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, 1);
  (void)onWorker;
  if (!g || !g->texSet) return -1;
  GRAPHTEXSET* set = g->texSet;
  if (!set->format.deviceTextures) {
    return MemImg_Derive(&g->softImage, &set->image, g->x, g->y, g->width, g->height) < 0 ? -1 : 0;
  }
  // Pieces that overlap the graph's rectangle.
  std::vector<int> hit;
  const double gx = floatCoords ? g->xf : g->x, gy = floatCoords ? g->yf : g->y;
  const double gw = floatCoords ? g->widthF : g->width, gh = floatCoords ? g->heightF : g->height;
  for (int i = 0; i < set->pieceCount; ++i) {
    const GRAPHTEXPIECE& p = set->pieces[i];
    // Edges that only touch do not count as an overlap, so a piece beginning exactly where the
    // graph ends is left out.
    if (p.x < gx + gw && gx < p.x + p.usedWidth && p.y < gy + gh && gy < p.y + p.usedHeight) hit.push_back(i);
  }
  if (hit.empty()) {
    Log_AddTextWide(u"テクスチャ描画情報の作成に失敗しました\n");
    return -1;
  }
  const int n = static_cast<int>(hit.size());
  // The record has room for a few draw pieces and is enlarged for more. Since that can move the
  // record, g is looked up again afterwards.
  if (n > kGraphInlineDrawPieces && g->header.allocSize < GraphRecord_SizeFor(n)) {
    if (Handle_ResizeEntry(handle, GraphRecord_SizeFor(n)) < 0) {
      Log_AddTextWide(u"画像描画情報格納用メモリの確保に失敗しました\n");
      return -1;
    }
    g = GraphHandle_GetRecord(handle, 1);
    if (!g) return -1;
  }
  g->drawPieceCount = n;
  const float W = g->widthF, H = g->heightF;
  for (int k = 0; k < n; ++k) {
    GRAPHTEXPIECE* p = &set->pieces[hit[k]];
    GRAPHDRAWPIECE& d = GraphRecord_DrawPieces(g)[k];
    d = GRAPHDRAWPIECE{};
    d.piece = p;
    // dest is the place inside the graph, src the place inside the piece, and one of the two is 0
    // on each axis. A graph at x = 900, 300 wide, over a piece of 1024 and the next one takes 124
    // dots from 900 on in the first, then 176 from 0 in the second at dest 124.
    if (!floatCoords) {
      int dx, sx, dy, sy;
      if (p->x > g->x)
        dx = p->x - g->x, sx = 0;
      else
        dx = 0, sx = g->x - p->x;
      if (p->y > g->y)
        dy = p->y - g->y, sy = 0;
      else
        dy = 0, sy = g->y - p->y;
      d.destX = dx, d.destY = dy, d.srcX = sx, d.srcY = sy;
      d.width = std::min(p->usedWidth - sx, g->width - dx);
      d.height = std::min(p->usedHeight - sy, g->height - dy);
      d.destXF = static_cast<float>(dx), d.destYF = static_cast<float>(dy);
      d.srcXF = static_cast<float>(sx), d.srcYF = static_cast<float>(sy);
      d.widthF = static_cast<float>(d.width), d.heightF = static_cast<float>(d.height);
    } else {
      float dx, sx, dy, sy;
      if (p->x > g->xf)
        dx = p->x - g->xf, sx = 0;
      else
        dx = 0, sx = g->xf - p->x;
      if (p->y > g->yf)
        dy = p->y - g->yf, sy = 0;
      else
        dy = 0, sy = g->yf - p->y;
      d.destXF = dx, d.destYF = dy, d.srcXF = sx, d.srcYF = sy;
      d.widthF = std::min(p->usedWidth - sx, g->widthF - dx);
      d.heightF = std::min(p->usedHeight - sy, g->heightF - dy);
      d.destX = static_cast<int>(dx), d.destY = static_cast<int>(dy);
      d.srcX = static_cast<int>(sx), d.srcY = static_cast<int>(sy);
      // Whole number of dots that covers a fractional span. From 0.5 with size 10.2 the span ends
      // at 10.7, so 11 dots are taken, but no more than the used part has left. The tolerance of
      // 0.01 keeps float rounding from adding a dot.
      auto span = [](float srcF, float sizeF, int srcI, int used) {
        const float want = srcF + sizeF - srcI;
        int v = static_cast<int>(want);
        if (want - v > 0.01f) {
          ++v;
          if (srcI + v > used) v = used - srcI;
        }
        return v;
      };
      d.width = span(sx, d.widthF, d.srcX, p->usedWidth);
      d.height = span(sy, d.heightF, d.srcY, p->usedHeight);
    }
    const float x0 = d.destXF, y0 = d.destYF, x1 = d.destXF + d.widthF, y1 = d.destYF + d.heightF;
    const float tw = static_cast<float>(p->textureWidth), th = static_cast<float>(p->textureHeight);
    // Divided by the full texture size, not the used part: 300 dots of a 512 wide texture end at
    // about 0.586.
    const float u0 = d.srcXF / tw, v0 = d.srcYF / th, u1 = (d.srcXF + d.widthF) / tw, v1 = (d.srcYF + d.heightF) / th;
    // Order of the corners: top left, top right, bottom left, bottom right.
    d.corners[0] = {x0, y0, u0, v0};
    d.corners[1] = {x1, y0, u1, v0};
    d.corners[2] = {x0, y1, u0, v1};
    d.corners[3] = {x1, y1, u1, v1};
    for (int c = 0; c < 4; ++c) {
      const GRAPHDRAWCORNER& cn = d.corners[c];
      // Marks the corners on or above the diagonal from the bottom left to the top right of the
      // whole graph. For a graph of 200x100, (0, 100) and (200, 0) lie on the line and give 1,
      // while (200, 100) gives 0.
      d.cornerFlags[c] = W > 0 && cn.y <= H - (H / W) * cn.x ? 1 : 0;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- derived graphs

int GraphHandle_Derive(int newHandle, int floatFlag, int x, float xf, int y, float yf, int width, float widthF,
                       int height, float heightF, int srcGraph, int onWorker) {
  GRAPHRECORD* src = GraphHandle_GetRecord(srcGraph, onWorker);
  if (!src || !src->texSet) return -1;
  if (x < 0 || y < 0 || x >= src->width || y >= src->height) return -1;
  // Written as a negated condition so that NaN is refused as well.
  if (!(xf >= 0 && yf >= 0 && xf < src->widthF && yf < src->heightF)) return -1;
  // An empty rectangle gives no graph.
  if (width <= 0 || height <= 0 || !(widthF > 0) || !(heightF > 0)) return -1;
  GRAPHRECORD* g = GraphHandle_GetRecord(newHandle, 1);
  if (!g || g->texSet) return -1;
  // Clipped rather than refused: 50 wide from x = 80 on a source 100 wide becomes 20.
  width = std::min(width, src->width - x);
  height = std::min(height, src->height - y);
  widthF = std::min(widthF, src->widthF - xf);
  heightF = std::min(heightF, src->heightF - yf);
  g->texSet = src->texSet;
  // The shared set now lives until both graphs are gone, in whichever order they are deleted.
  ++src->texSet->refCount;
  GraphHandle_ShareRestoreSource(newHandle, srcGraph, 1);
  // Both records are fetched anew after the call above, so the older pointers are not relied on.
  g = GraphHandle_GetRecord(newHandle, 1);
  src = GraphHandle_GetRecord(srcGraph, 1);
  // Offsets add up through a chain of derivations: a part at 10 of a graph that itself begins at
  // 30 begins at 40 in the set.
  g->originX = src->originX + x;
  g->originY = src->originY + y;
  g->originXF = src->originXF + xf;
  g->originYF = src->originYF + yf;
  g->x = src->x + x;
  g->y = src->y + y;
  g->xf = src->xf + xf;
  g->yf = src->yf + yf;
  g->width = width;
  g->height = height;
  g->widthF = widthF;
  g->heightF = heightF;
  g->releaseFirst = src->releaseFirst;
  return GraphHandle_SetupDrawInfo(newHandle, floatFlag, onWorker);
}

// Passes the same whole numbers as both rectangles. If deriving fails, the new handle is deleted,
// so no empty graph remains.
int GraphHandle_CreateDerived(int x, int y, int width, int height, int srcGraph) {
  if (!GraphicsLayer.started) return -1;
  const int h = Handle_Add(kHandleTypeGraph, 0, -1);
  if (h < 0) return -1;
  if (GraphHandle_Derive(h, 0, x, static_cast<float>(x), y, static_cast<float>(y), width, static_cast<float>(width),
                         height, static_cast<float>(height), srcGraph, 0) < 0) {
    Handle_Delete(h);
    return -1;
  }
  return h;
}

int GraphHandle_CreateDerivedF(int floatFlag, int x, float xf, int y, float yf, int width, float widthF, int height,
                               float heightF, int srcGraph, int onWorker) {
  if (!GraphicsLayer.started) return -1;
  const int h = Handle_Add(kHandleTypeGraph, 1, -1);
  if (h < 0) return -1;
  const int r = GraphHandle_Derive(h, floatFlag, x, xf, y, yf, width, widthF, height, heightF, srcGraph, onWorker);
  // Runs on success and failure alike, and before a failed handle is deleted.
  Handle_DecAsyncLoadCount(h);
  if (r < 0) {
    Handle_Delete(h);
    return -1;
  }
  return h;
}

// ---------------------------------------------------------------- deletion

int GraphHandle_Delete(int handle) {
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeGraph) return -1;
  return Handle_Delete(handle);
}

// The graph keeps the pointer and GraphOnDelete writes 1 through it. The int must therefore
// outlive the graph, or be taken off first by passing null.
int GraphHandle_SetDeletedFlagPtr(int handle, int* flag) {
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, 0);
  if (!g) return -1;
  g->deletedFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

int GraphHandle_SetLostFlag(int handle, int flag) {
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, 0);
  if (!g) return -1;
  g->lost = flag ? 1 : 0;
  return 0;
}

// Goes through a copied list of handles, since the deletions change the live one.
int GraphHandle_DeleteLost() {
  if (!GraphicsLayer.started) return 0;
  for (int h : GraphHandlesByIndex()) {
    GRAPHRECORD* g = GraphHandle_GetRecord(h, 1);
    if (g && g->texSet && g->lost) Handle_Delete(h);
  }
  return 0;
}

// Calls fn once for each set, although derived graphs share sets: sets already visited are
// remembered by address. Graphs without a set are passed over.
int GraphTexSet_ForEach(void (*fn)(GRAPHTEXSET* set, void* user), void* user) {
  if (!GraphicsLayer.started || !fn) return -1;
  std::vector<GRAPHTEXSET*> seen;
  for (int h : GraphHandlesByIndex()) {
    GRAPHRECORD* g = GraphHandle_GetRecord(h, 1);
    if (!g || !g->texSet) continue;
    if (std::find(seen.begin(), seen.end(), g->texSet) != seen.end()) continue;
    seen.push_back(g->texSet);
    fn(g->texSet, user);
  }
  return 0;
}

// ---------------------------------------------------------------- small operations

int GraphCreate_SetTransColor(int r, int g, int b) {
  if (GraphicsLayer.screenColorDepth == 8) return 0;
  const uint32_t rgb =
      static_cast<uint32_t>(r & 0xFF) << 16 | static_cast<uint32_t>(g & 0xFF) << 8 | static_cast<uint32_t>(b & 0xFF);
  g_createTransColor = rgb;
  ImageLoad_SetTransColor(rgb);
  return 0;
}

// On an 8-bit screen the outputs stay unwritten, which is why GraphHandle_SetupTextureSet sets its
// variables to 0 beforehand.
int GraphCreate_ReadTransColor(int* r, int* g, int* b) {
  if (GraphicsLayer.screenColorDepth == 8) return -1;
  if (r) *r = static_cast<int>(g_createTransColor >> 16 & 0xFF);
  if (g) *g = static_cast<int>(g_createTransColor >> 8 & 0xFF);
  if (b) *b = static_cast<int>(g_createTransColor & 0xFF);
  return 0;
}

uint32_t GraphCreate_TransColorRgb() { return g_createTransColor; }

// Copies a rectangle, right and bottom exclusive, into a graph. Nothing is clipped: a rectangle
// that does not fit is refused with -1. For example, 50 dots to destX = 60 in a graph 100 wide
// would end at 110.
int GraphHandle_CopyRect(int src, int srcSurface, int srcMip, int x1, int y1, int x2, int y2, int destX, int destY,
                         int destGraph) {
  GRAPHRECORD* dst = GraphHandle_GetRecord(destGraph, 0);
  if (!dst || !dst->texSet) return -1;
  GRAPHRECORD* s = GraphHandle_GetRecord(src, 0);
  int sw, sh;
  // A src that is no live graph stands for the current draw target, so its size sets the limits.
  if (s) {
    sw = s->width, sh = s->height;
  } else if (GraphHandle_GetSize(GraphicsLayer.target[0], &sw, &sh) < 0) {
    return -1;
  }
  // The copy stays inside both graphs: a negative destination is refused too.
  if (!(0 <= x1 && x1 < x2 && 0 <= y1 && y1 < y2 && x2 <= sw && y2 <= sh)) return -1;
  if (destX < 0 || destY < 0) return -1;
  // Added in 64 bits, so a huge destX cannot overflow and pass the test.
  if (static_cast<int64_t>(destX) + (x2 - x1) > dst->width || static_cast<int64_t>(destY) + (y2 - y1) > dst->height)
    return -1;
  // In software mode the source is the named graph, else the target graph, else the main screen.
  // Surface and mip level play no part there.
  if (!dst->texSet->format.deviceTextures) {
    const MEMIMG* from = nullptr;
    if (s) {
      from = &s->softImage;
    } else if (GRAPHRECORD* t = GraphHandle_GetRecord(GraphicsLayer.target[0], 0)) {
      from = &t->softImage;
    } else {
      from = GraphicsLayer.mainScreen;
    }
    if (!from || !MemImg_IsValid(from)) return -1;
    const MemImgRect rect = {x1, y1, x2, y2};
    return MemImg_Copy(&dst->softImage, from, &rect, destX, destY) < 0 ? -1 : 0;
  }
  return GraphicsDevice_CopyToGraph(dst, s, src, srcSurface, srcMip, sw, sh, x1, y1, x2, y2, destX, destY);
}

// Copies from the current draw target, which need not be a screen. The rectangle must have exactly
// the size of the graph, so a 64 wide graph needs x2 = x1 + 64.
int Screen_CopyToGraph(int x1, int y1, int x2, int y2, int graph) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  if (!g || g->width != x2 - x1 || g->height != y2 - y1) return -1;
  return GraphHandle_CopyRect(GraphicsLayer.target[0], GraphicsLayer.targetSurface[0], GraphicsLayer.targetMip[0], x1,
                              y1, x2, y2, 0, 0, graph);
}

}  // namespace DaDor
