// The glyph cache in a texture (hardware rendering): the cache base image
// that glyphs are written into, its texture graph (and, for edge types, the
// derived graph of its right half), the upload of changed cells, and the
// drawing of cached glyphs as rectangles and quadrilaterals of those graphs.
#include <algorithm>
#include <cstring>

#include "lib/base/log.h"
#include "lib/font/font.h"
#include "lib/font/font_internal.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"

namespace DaDor {

// Font_SetupCache calls this after storing the square cell size in base.maxWidth. A result of 1
// sends it on to the software cache, while -1 ends the setup. The base image is the copy in memory
// that FontTexture_Upload reads, and FontTexture_Create makes the texture graph behind it. Edge
// types get both twice as wide, with the bodies in the left half and the edges in the right half
// at the same cell positions.
int FontTexture_Setup(const FontCreateSettings* settings, FONT_HANDLE* font, int worker) {
  const int cell = font->base.maxWidth;
  const bool aa = FontType_IsAntialiased(font->fontType);
  const bool edge = FontType_HasEdge(font->fontType);
  font->textureCache = 1;
  font->textureBits = (aa && !settings->texture16) ? 32 : 16;
  // This comes after the choice above, so it brings even an anti-aliased font down to 16 bits.
  if (font->platform.noOutline) font->textureBits = 16;
  int maxTex = GraphicsDeviceCapabilities.maxTextureSize > 0 ? GraphicsDeviceCapabilities.maxTextureSize : 2048;
  int w, h, n, per;
  Font_ComputeTextureCacheSize(cell, GraphicsLayer.screenWidth, GraphicsLayer.screenHeight, maxTex,
                               settings->glyphCount, &w, &h, &n, &per);
  // A cell larger than the biggest texture gives no cells at all, and the software cache has to
  // serve the font.
  if (n <= 0) {
    font->textureCache = 0;
    return 1;
  }
  font->cacheWidth = w;
  font->cacheHeight = h;
  font->cellCount = n;
  font->cellsPerColumn = per;
  const ColorFormat* format = Graphics_GetTextureColorFormat(aa ? 1 : 0, aa ? 0 : 1, font->textureBits == 32, 0);
  if (!format || BaseImage_CreateWithFormat(w * (edge ? 2 : 1), h, format, &font->cacheImage) != 0) {
    Font_Log(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
    return -1;
  }
  if (font->premultipliedAlpha) {
    BaseImage_FillColor(&font->cacheImage, 0, 0, 0, 0);
  } else {
    // With straight alpha the colour of a clear dot still counts when the texture is filtered, so
    // the clear dots are white here. Premultiplied colour has to be 0 wherever alpha is 0.
    BaseImage_FillColor(&font->cacheImage, 255, 255, 255, 0);
  }
  // FontTexture_Create does nothing unless this flag is 1.
  font->textureNeedsCreate = 1;
  if (FontTexture_Create(font, worker) != 0) {
    Font_Log(u"テクスチャ文字キャッシュの作成に失敗しました\n");
    font->textureCache = 0;
    return 1;  // the software cache takes over; the base image stays until the font goes
  }
  return 0;
}

// Does its work only while textureNeedsCreate is 1 and otherwise reports success. It needs
// cacheWidth, cacheHeight and the cell counts to be set already, because it sizes the graph by
// them and resets the cache at the end.
int FontTexture_Create(FONT_HANDLE* font, int worker) {
  if (font->textureNeedsCreate != 1) return 0;
  font->textureNeedsCreate = 0;
  const bool aa = FontType_IsAntialiased(font->fontType);
  const bool edge = FontType_HasEdge(font->fontType);
  GraphCreateParam param;
  if (aa) {
    GraphCreateParam_Init(&param, font->textureBits, 1, 0);
  } else {
    GraphCreateParam_Init(&param, 16, 0, 1);
  }
  param.usageHint = 1;
  param.releaseFirst = 1;
  // The setting belongs to the whole library, so it is forced on for the two creations and put
  // back before the failure return further down.
  const int useHardware = Graphics_GetUseHardware();
  Graphics_SetUseHardware(1);
  const int width = font->cacheWidth * (edge ? 2 : 1);
  if (font->textureGraph >= 0) {
    // The edge graph is derived from the texture graph, so it goes first.
    if (font->edgeGraph >= 0) Handle_Delete(font->edgeGraph);
    Handle_Delete(font->textureGraph);
    font->textureGraph = font->edgeGraph = -1;
  }
  font->textureGraph = GraphHandle_CreateFromParam(&param, width, font->cacheHeight, 0, 0, 0, worker);
  font->edgeGraph = -1;
  if (font->textureGraph >= 0 && edge) {
    const float cw = static_cast<float>(font->cacheWidth), ch = static_cast<float>(font->cacheHeight);
    // The derived graph starts at cacheWidth, so a cell has the same coordinates in it as in the
    // left half, and FontTexture_DrawGlyph can use one source position for both passes.
    font->edgeGraph = GraphHandle_CreateDerivedF(0, font->cacheWidth, cw, 0, 0.0f, font->cacheWidth, cw,
                                                 font->cacheHeight, ch, font->textureGraph, worker);
  }
  Graphics_SetUseHardware(useHardware);
  if (font->textureGraph < 0) return -1;
  // The graph is given the address of the flag that lets this method run again, so the font must
  // stay where it is while the graph holds that address.
  GraphHandle_SetDeletedFlagPtr(font->textureGraph, &font->textureNeedsCreate);
  int tw = 0, th = 0;
  GraphHandle_GetTextureSize(font->textureGraph, &tw, &th);
  font->textureWidth = tw;
  font->textureHeight = th;
  // A size that is not known gives a factor of 0 instead of a division by zero.
  font->textureRcpWidth = tw > 0 ? 1.0f / static_cast<float>(tw) : 0.0f;
  font->textureRcpHeight = th > 0 ? 1.0f / static_cast<float>(th) : 0.0f;
  // The new texture holds none of the earlier glyphs, so every cell is forgotten and glyphs are
  // written again when next needed.
  Font_ResetCache(font);
  return 0;
}

int FontTexture_Upload(FONT_HANDLE* font) {
  if (font->textureGraph < 0 || !font->cacheImage.data) return 0;
  GraphRect r{font->dirtyRect[0], font->dirtyRect[1], font->dirtyRect[2], font->dirtyRect[3]};
  // Right and bottom are exclusive. They are cut to one half's width, because the edge half is
  // sent separately below.
  r.right = std::min(r.right, font->cacheWidth);
  r.bottom = std::min(r.bottom, font->cacheHeight);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  GraphHandle_TransferImageAt(&font->cacheImage, nullptr, &r, r.left, r.top, font->textureGraph, 0, 0);
  if (FontType_HasEdge(font->fontType)) {
    // The image is two cache widths wide, so half of it is the offset of the edges. With a cache
    // width of 512, changed columns 34 to 66 are sent again as 546 to 578.
    const int half = font->cacheImage.width / 2;
    GraphRect e{r.left + half, r.top, r.right + half, r.bottom};
    GraphHandle_TransferImageAt(&font->cacheImage, nullptr, &e, e.left, e.top, font->textureGraph, 0, 0);
  }
  return 0;
}

namespace {

void SetBright(uint32_t rgb) {
  // The draw state is touched only when the colour really changes, which spares a call for each
  // glyph in a run of one colour.
  if (DrawState_BrightRgb() != (rgb & 0xFFFFFF))
    DrawState_SetBright(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                        static_cast<int>(rgb & 0xFF));
}

}  // namespace

// Draws one cached glyph at the pen. The draw area is put back afterwards, but the brightness
// stays at the last colour set, so a caller that needs its old value must restore it.
void FontTexture_DrawGlyph(const FONT_HANDLE* font, const GlyphCacheEntry* g, const FontDevicePen& pen) {
  const double xs = pen.xScale, ys = pen.yScale;
  const bool scaled = xs != 1.0 || ys != 1.0;
  const float o = pen.offset;
  const int H = font->base.height;
  const int w = g->width, h = g->height;
  const int gx = g->xOffset, gy = g->yOffset;
  const int A = static_cast<int>(pen.along), C = static_cast<int>(pen.across);
  if (g->imageFlag) {
    // For an image glyph cellIndex holds a graph handle and not a cell number.
    const int graph = static_cast<int>(g->cellIndex);
    SetBright(pen.textColour);
    if (!pen.vertical) {
      if (!scaled) {
        Draw2D_Graph(pen.x + A + gx, pen.y + C + gy, graph, 1);
      } else {
        const float x1 = static_cast<float>(pen.x + pen.along + gx * xs);
        const float y1 = static_cast<float>(pen.y + pen.across + gy * ys);
        Draw2D_GraphStretchedF(x1, y1, static_cast<float>(x1 + w * xs), static_cast<float>(y1 + h * ys), graph, 1);
      }
    } else if (!scaled) {
      // Turned clockwise, the glyph's top lies to the right and its width runs down the screen.
      // With pen.x 100, H 16, gy 2 and C 0 the right side is 114, and a height of 12 puts the left
      // side at 102.
      const float X = static_cast<float>(pen.x + H - gy - C), Y = static_cast<float>(pen.y + A + gx);
      Draw2D_GraphQuadF(X + o, Y + o, X + o, Y + w + o, X - h + o, Y + w + o, X - h + o, Y + o, graph, 1);
    } else {
      // After the turn the height is scaled by xs and the width by ys. The casts snap the corners
      // to whole dots before the offset is added.
      const float X = static_cast<float>(static_cast<int>((H - gy) * xs + pen.x - pen.across));
      const float Y = static_cast<float>(static_cast<int>(gx * ys + pen.y + pen.along));
      const float X2 = static_cast<float>(static_cast<int>(X - h * xs)),
                  Y2 = static_cast<float>(static_cast<int>(Y + w * ys));
      Draw2D_GraphQuadF(X + o, Y + o, X + o, Y2 + o, X2 + o, Y2 + o, X2 + o, Y + o, graph, 1);
    }
    return;
  }
  const int cell = font->base.maxWidth;
  // Glyphs start one dot inside their cell: with cells of 32, column 2 and row 3 give (65, 97).
  const int sx = static_cast<int>(g->column) * cell + 1, sy = static_cast<int>(g->row) * cell + 1;
  const bool edge = FontType_HasEdge(font->fontType) && font->edgeGraph >= 0;
  // Pass 0 draws the edge and pass 1 the body over it. Without an edge only pass 1 runs, with the
  // brightness left as it is.
  for (int pass = edge ? 0 : 1; pass < 2; ++pass) {
    const int graph = pass == 0 ? font->edgeGraph : font->textureGraph;
    if (edge) SetBright(pass == 0 ? pen.edgeColour : pen.textColour);
    if (!pen.vertical) {
      if (!scaled) {
        Draw2D_GraphRect(pen.x + A + gx, pen.y + C + gy, sx, sy, w, h, graph, 1, 0);
      } else {
        // Scaled glyphs take the one-dot border along, so a filtered outline fades into it. A
        // width of 10 at scale 2 is drawn 24 dots wide, starting 2 dots further left.
        const float x1 = static_cast<float>(pen.x + pen.along + (gx - 1) * xs);
        const float y1 = static_cast<float>(pen.y + pen.across + (gy - 1) * ys);
        Draw2D_GraphRectStretchedF(x1, y1, static_cast<float>(x1 + (w + 2) * xs), static_cast<float>(y1 + (h + 2) * ys),
                                   sx - 1, sy - 1, w + 2, h + 2, graph, 1);
      }
      continue;
    }
    // Vertical: the cell turned 90 degrees clockwise, limited to its place by
    // the draw area.
    const GraphRect kept = DrawStateRecord.area;
    if (!scaled) {
      const float X = static_cast<float>(pen.x + H - gy - C), Y = static_cast<float>(pen.y + A + gx);
      const int ax = static_cast<int>(X), ay = static_cast<int>(Y);
      // Combined with the kept area by max and min, so the caller's clipping is never widened.
      DrawState_SetArea(std::max(ax - h - 1, kept.left), std::max(ay, kept.top), std::min(ax + 1, kept.right),
                        std::min(ay + w, kept.bottom));
      int W = 0, G = 0;
      // Asked in each pass, since the texture graph of an edge font is twice as wide as its edge
      // graph.
      GraphHandle_GetSize(graph, &W, &G);
      const float fx = static_cast<float>(sx), fy = static_cast<float>(sy);
      // The whole graph is turned and shifted so that its dot (sx, sy) lands on (X, Y). The draw
      // area hides the other cells, and no derived graph has to be made.
      Draw2D_GraphQuadF(X + fy + o, Y - fx + o, X + fy + o, Y - fx + W + o, X + fy - G + o, Y - fx + W + o,
                        X + fy - G + o, Y - fx + o, graph, 1);
    } else {
      // A short-lived graph of just this cell and its border. If it cannot be made, this pass
      // draws nothing.
      const int part = GraphHandle_CreateDerived(sx - 1, sy - 1, w + 2, h + 2, graph);
      if (part >= 0) {
        const float X = static_cast<float>((H - gy + 1) * xs + pen.x - pen.across);
        const float Y = static_cast<float>((gx - 1) * ys + pen.y + pen.along);
        const float X2 = static_cast<float>(X - (h + 2) * xs), Y2 = static_cast<float>(Y + (w + 2) * ys);
        DrawState_SetArea(std::max(static_cast<int>(X - static_cast<int>((h + 2) * xs)) - 1, kept.left),
                          std::max(static_cast<int>(Y) - 1, kept.top), std::min(static_cast<int>(X) + 1, kept.right),
                          std::min(static_cast<int>(Y2) + 1, kept.bottom));
        Draw2D_GraphQuadF(X + o, Y + o, X + o, Y2 + o, X2 + o, Y2 + o, X2 + o, Y + o, part, 1);
        Handle_Delete(part);
      }
    }
    // Must happen in each pass, because the next one reads the area again as the one to keep.
    DrawState_SetArea(kept.left, kept.top, kept.right, kept.bottom);
  }
}

}  // namespace DaDor
