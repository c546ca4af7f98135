/*
 * Saves graphs as BMP, JPEG, PNG or DDS files and reads the dots of graphs or the back screen into
 * a caller's BASEIMAGE. Both jobs work on a BASEIMAGE header over the dots: SoftImageView makes it
 * for software images, GraphicsDevice_MapDrawTarget for hardware ones. A mapping that succeeded
 * must be undone on every way out, and only after its dots have been used. The reading functions
 * share readGraph, which checks the request, makes the view and hands it to ReadWords or ReadDots
 * according to the formats.
 */
#include "lib/graphics/graph_save.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "lib/image/color_format.h"
#include "lib/image/image_save.h"
#include "lib/soft/memimg.h"

namespace DaDor {

namespace {

// A BASEIMAGE header over a rectangle of a software image (palette images
// get their palette in the format). -1 when the image cannot be described.
int SoftImageView(const MEMIMG* img, const GraphRect& r, BASEIMAGE* out) {
  std::memset(out, 0, sizeof(*out));
  if (!MemImg_IsValid(img) || !img->base->colorFormat) return -1;
  const MEMIMGBASE* b = img->base;
  if (b->paletteFlag) {
    ColorFormat_SetPalette8(&out->format);
    for (int i = 0; i < 256; ++i) {
      ColorPaletteEntry& e = out->format.palette[i];
      // Palette entries of colour type 0 are 16-bit words of 5, 6 and 5 bits, widened to 0..255: a
      // red of 31 gives 255 and 16 gives 131. The other types hold 8-bit channels in 32-bit words.
      if (b->colorType == 0) {
        uint16_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(b->palette) + 2 * i, 2);
        e.red = static_cast<uint8_t>((v >> 11 & 31) * 255 / 31);
        e.green = static_cast<uint8_t>((v >> 5 & 63) * 255 / 63);
        e.blue = static_cast<uint8_t>((v & 31) * 255 / 31);
      } else {
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(b->palette) + 4 * i, 4);
        e.red = static_cast<uint8_t>(v >> 16), e.green = static_cast<uint8_t>(v >> 8), e.blue = static_cast<uint8_t>(v);
      }
      e.alpha = 0;
    }
  } else {
    out->format = *b->colorFormat;
  }
  out->width = r.right - r.left;
  out->height = r.bottom - r.top;
  // The pitch stays that of the whole image, and only the start moves to the rectangle's corner:
  // left 2, top 3 with a pitch of 2560 and 4 bytes a dot starts at byte 7688. No dots are copied,
  // so the view is good only as long as the image.
  out->pitch = b->pitch;
  out->data = img->image + static_cast<ptrdiff_t>(r.top) * b->pitch + static_cast<ptrdiff_t>(r.left) * b->bytesPerDot;
  return 0;
}

}  // namespace

int GraphHandle_SaveImageW(int graph, int x1, int y1, int x2, int y2, const char16_t* fileName, int type,
                           int jpegQuality, int jpegOption, int pngLevel) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  if (!g || !g->texSet || !fileName) return -1;
  const bool hardware = g->texSet->format.deviceTextures != 0;
  // A whole hardware graph saved as DDS (type 3) takes all its cube faces and mip levels along. A
  // part of one, a software graph or another file type takes the single-image way further down.
  if (type == 3 && hardware && x1 == 0 && y1 == 0 && x2 == g->width && y2 == g->height) {
    const int faces = g->texSet->format.cubeMap ? 6 : 1;
    const int levels = std::max<int>(g->texSet->mipCount, 1);
    BASEIMAGE* images =
        static_cast<BASEIMAGE*>(Memory_AllocZero(sizeof(BASEIMAGE) * faces * levels, kGraphicsMemoryTag, __LINE__));
    if (!images) {
      Log_AddTextWide(
          u"描画対象にできるグラフィックハンドル保存処理で使用する BASEIMAGE "
          u"構造体配列を保存するためのメモリの確保に失敗しました\n");
      return -1;
    }
    // Counts the images created so far. The loops fill the array in index order, so on a failure
    // the cleanup releases exactly the first `made` entries.
    int made = 0;
    auto cleanup = [&]() {
      for (int i = 0; i < made; ++i) BaseImage_Release(&images[i]);
      Memory_Free(images);
    };
    for (int face = 0; face < faces; ++face) {
      for (int level = 0; level < levels; ++level) {
        int w, h;
        Texture_MipLevelSize(g->width, g->height, level, &w, &h);
        const GraphRect rect = {0, 0, w, h};
        BASEIMAGE mapped;
        std::memset(&mapped, 0, sizeof(mapped));
        if (GraphicsDevice_MapDrawTarget(&rect, &mapped, graph, g, face, level, 0, 0) < 0) {
          cleanup();
          return -1;
        }
        // All levels of a face lie together: with 4 levels, level 2 of face 1 is entry 6.
        BASEIMAGE* out = &images[face * levels + level];
        if (BaseImage_CreateWithFormat(w, h, &mapped.format, out) < 0) {
          // The level is still mapped here, so it is unmapped before leaving.
          GraphicsDevice_UnmapDrawTarget();
          cleanup();
          Log_AddTextWide(u"描画対象にできるグラフィックハンドル保存処理で使用するメモリの確保に失敗しました\n");
          return -1;
        }
        ++made;
        BaseImage_CopyAt(0, 0, &mapped, out);
        // Each level is copied out and unmapped before the next one is mapped, so only one mapping
        // is open at a time.
        GraphicsDevice_UnmapDrawTarget();
        // Records may move, so the address is fetched again before the next round uses it; a graph
        // that is gone ends the save.
        g = GraphHandle_GetRecord(graph, 0);
        if (!g) {
          cleanup();
          return -1;
        }
      }
    }
    const int r = BaseImage_SaveDds(fileName, images, faces == 6 ? 1 : 0, levels);
    cleanup();
    return r < 0 ? -1 : 0;
  }
  // x2 and y2 lie outside the rectangle, so a graph 640 wide accepts an x2 of 640; empty or
  // reversed rectangles fail.
  if (!(0 <= x1 && x1 < x2 && x2 <= g->width && 0 <= y1 && y1 < y2 && y2 <= g->height)) return -1;
  if (type < 0 || type > 3) return -1;
  const GraphRect rect = {x1, y1, x2, y2};
  BASEIMAGE view;
  if (hardware) {
    std::memset(&view, 0, sizeof(view));
    if (GraphicsDevice_MapDrawTarget(&rect, &view, graph, g, 0, 0, 0, 0) < 0) return -1;
  } else if (SoftImageView(&g->softImage, rect, &view) < 0) {
    return -1;
  }
  // The view's dots are read by the save call itself, so the unmapping has to wait until after the
  // switch.
  int r = -1;
  switch (type) {
    case 0: r = BaseImage_SaveBmp(fileName, &view); break;
    case 1: r = BaseImage_SaveJpeg(fileName, &view, jpegQuality, jpegOption); break;
    case 2: r = BaseImage_SavePng(fileName, &view, pngLevel); break;
    case 3: r = BaseImage_SaveDds(fileName, &view, 0, 1); break;
  }
  if (hardware) GraphicsDevice_UnmapDrawTarget();
  return r < 0 ? -1 : 0;
}

int GraphHandle_SaveImage(int graph, int x1, int y1, int x2, int y2, const char* fileName, int type, int jpegQuality,
                          int jpegOption, int pngLevel) {
  char16_t buffer[512];
  // The buffer holds 512 units; GraphName_Free is given both pointers once the save is done,
  // whatever its result.
  char16_t* wide = GraphName_ToWide(fileName, buffer, 512);
  if (!wide) return -1;
  const int r = GraphHandle_SaveImageW(graph, x1, y1, x2, y2, wide, type, jpegQuality, jpegOption, pngLevel);
  GraphName_Free(wide, buffer);
  return r;
}

int GraphHandle_SaveJpeg(int graph, int x1, int y1, int x2, int y2, const char* fileName, int quality, int option) {
  // Type 1 is JPEG, which doesn't use the PNG level, so -1 is only a filler.
  return GraphHandle_SaveImage(graph, x1, y1, x2, y2, fileName, 1, quality, option, -1);
}

namespace {
// Each dot of `dest`'s [0, w) x [0, h) is the mean of a divisor x divisor
// block of `view`'s; alpha is the block's with `viewAlpha`, else opaque.
void ReadDots(BASEIMAGE* view, BASEIMAGE* dest, int w, int h, int divisor, bool viewAlpha) {
  // The mean is cut to a whole number: with divisor 2, values 10, 11, 12 and 14 add up to 47 and
  // give 11.
  const int count = divisor * divisor;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < divisor; ++sy) {
        for (int sx = 0; sx < divisor; ++sx) {
          int r = 0, gr = 0, b = 0, a = 0;
          BaseImage_GetDotRgba(view, x * divisor + sx, y * divisor + sy, &r, &gr, &b, &a);
          sum[0] += r, sum[1] += gr, sum[2] += b, sum[3] += a;
        }
      }
      BaseImage_SetDotRgba(dest, x, y, sum[0] / count, sum[1] / count, sum[2] / count,
                           viewAlpha ? sum[3] / count : 255);
    }
  }
}

// ReadDots where both images hold 8-bit channels in whole 32-bit words
// (ColorFormat_IsRgb8In32): the same dots, a row at a time. A dot is
// written as ColorFormat_GetColorCode makes it: the channels, the format's
// unused bits, and alpha where the format has it.
void ReadWords(const BASEIMAGE& view, BASEIMAGE* dest, int w, int h, int divisor, bool viewAlpha) {
  const auto count = static_cast<uint32_t>(divisor * divisor);
  const uint32_t fixed = dest->format.unusedMask;
  const bool destAlpha = dest->format.alphaWidth != 0;
  // `in` takes a full row of the view. The caller keeps w * divisor within view.width, so the row
  // copies below cannot run past it.
  std::vector<uint32_t> in(static_cast<size_t>(view.width)), out(static_cast<size_t>(w));
  std::vector<uint32_t> sum(divisor > 1 ? static_cast<size_t>(w) * 4 : 0);
  for (int y = 0; y < h; ++y) {
    if (divisor == 1) {
      // With divisor 1 there is nothing to average, so each word is passed on with only its top
      // byte and the unused bits set anew.
      std::memcpy(in.data(), view.data + static_cast<long long>(y) * view.pitch, static_cast<size_t>(w) * 4);
      for (int x = 0; x < w; ++x) {
        const uint32_t a = viewAlpha ? in[x] >> 24 : 255;
        out[x] = (in[x] & 0xFFFFFFu) | fixed | (destAlpha ? a << 24 : 0);
      }
    } else {
      // One output row gathers `divisor` input rows, with four sums for each dot: red, green,
      // blue, alpha. They must be zero again before each output row.
      std::fill(sum.begin(), sum.end(), 0u);
      for (int sy = 0; sy < divisor; ++sy) {
        std::memcpy(in.data(), view.data + static_cast<long long>(y * divisor + sy) * view.pitch,
                    static_cast<size_t>(w) * divisor * 4);
        for (int x = 0; x < w; ++x) {
          for (int sx = 0; sx < divisor; ++sx) {
            const uint32_t c = in[static_cast<size_t>(x) * divisor + sx];
            uint32_t* s = &sum[static_cast<size_t>(x) * 4];
            s[0] += (c >> 16) & 0xFF, s[1] += (c >> 8) & 0xFF, s[2] += c & 0xFF, s[3] += c >> 24;
          }
        }
      }
      for (int x = 0; x < w; ++x) {
        const uint32_t* s = &sum[static_cast<size_t>(x) * 4];
        const uint32_t a = viewAlpha ? s[3] / count : 255;
        // Puts the means back at the bits they came from. For a format without alpha the top byte
        // gets only what unusedMask sets.
        out[x] = (s[0] / count) << 16 | (s[1] / count) << 8 | s[2] / count | fixed | (destAlpha ? a << 24 : 0);
      }
    }
    // Only w dots of each row are written, so a wider or taller `dest` keeps its other dots.
    std::memcpy(dest->data + static_cast<long long>(y) * dest->pitch, out.data(), static_cast<size_t>(w) * 4);
  }
}

// `top`: the first row of the graph read (dest's row 0), at divisor 1.
int readGraph(int graph, BASEIMAGE* dest, int divisor, bool keepAlpha, int top = 0) {
  // The back screen reads as a graph of the screen's size.
  const bool screen = graph == kScreenBack;
  // For the back screen `g` stays null, so each later use of it depends on `screen` being false.
  GRAPHRECORD* g = screen ? nullptr : GraphHandle_GetRecord(graph, 0);
  if ((!screen && (!g || !g->texSet)) || !dest || !dest->data || divisor < 1 || top < 0 || (top > 0 && divisor != 1))
    return -1;
  const ScreenState& s = Screen_State();
  GraphRect rect = screen ? GraphRect{0, 0, s.width, s.height} : GraphRect{0, 0, g->width, g->height};
  if (top >= rect.bottom) return -1;
  // Without reduction only the rows that fit into `dest` are viewed: a graph 480 high read from
  // row 400 into an image 100 high gives rows 400 to 479, and the last 20 rows of `dest` stay as
  // they were.
  if (divisor == 1) {
    rect.top = top;
    rect.bottom = std::min(rect.bottom, top + dest->height);
  }
  const bool hardware = screen ? Graphics_IsHardware() : g->texSet->format.deviceTextures != 0;
  BASEIMAGE view;
  if (hardware) {
    std::memset(&view, 0, sizeof(view));
    if (GraphicsDevice_MapDrawTarget(&rect, &view, graph, g, 0, 0, screen ? 1 : 0, 0) < 0) return -1;
  } else if (SoftImageView(screen ? GraphicsLayer.mainScreen : &g->softImage, rect, &view) < 0) {
    return -1;
  }
  // The division drops an incomplete block at the right and bottom: a view 641 wide at divisor 2
  // gives at most 320 dots, and its last column is not read.
  const int w = std::min(dest->width, view.width / divisor);
  const int h = std::min(dest->height, view.height / divisor);
  // Dots of a view without alpha are opaque.
  const ColorFormat& f = view.format;
  // One- and two-channel images count as having no alpha. Ordinary colour images have it through
  // their alpha bits, and palette images count as having it as well.
  const bool viewAlpha =
      keepAlpha && (f.channelCount != 0 ? f.channelCount >= 4 : f.alphaWidth != 0 || ColorFormat_IsPalette(&f));
  // The faster way needs the layout on both sides, as it moves whole words without converting
  // them.
  if (ColorFormat_IsRgb8In32(f) && ColorFormat_IsRgb8In32(dest->format)) {
    ReadWords(view, dest, w, h, divisor, viewAlpha);
  } else {
    ReadDots(&view, dest, w, h, divisor, viewAlpha);
  }
  if (hardware) GraphicsDevice_UnmapDrawTarget();
  return 0;
}
}  // namespace

// Reduced reads come out opaque, even from a graph with alpha.
int GraphHandle_ReadReduced(int graph, BASEIMAGE* dest, int divisor) { return readGraph(graph, dest, divisor, false); }

int GraphHandle_ReadDots(int graph, BASEIMAGE* dest) { return readGraph(graph, dest, 1, true); }

// Row `top` of the graph lands in row 0 of `dest`, so a large graph can be read in strips.
int GraphHandle_ReadDotRows(int graph, int top, BASEIMAGE* dest) { return readGraph(graph, dest, 1, true, top); }

// Returns -1 when there is no answer, as for a hardware graph, and 1 only when every dot of a
// software graph with alpha is zero. A graph without alpha gives 0 even when all its dots are
// zero, because a zero dot is then black and not transparent.
int GraphHandle_IsClear(int graph) {
  const GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  if (!g || !g->texSet || g->texSet->format.deviceTextures) return -1;
  // A palette's dot 0 may be any colour.
  if (!g->texSet->format.alphaChannel || g->texSet->format.palette) return 0;
  return MemImg_IsAllZero(&g->softImage) ? 1 : 0;
}

}  // namespace DaDor
