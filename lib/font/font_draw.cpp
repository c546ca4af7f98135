// Drawing and measuring strings with font handles. One layout routine serves
// measuring and drawing; glyphs come from the font's glyph cache. Software
// caches are drawn dot by dot into a software image (straight into the draw
// target, or through a work image and one blit when a blend or anti-aliasing
// needs it).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <unordered_map>

#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/base/pump.h"
#include "lib/font/font.h"
#include "lib/font/font_internal.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/image/color_format.h"
#include "lib/soft/memimg.h"
#include "lib/soft/soft_state.h"

namespace DaDor {
namespace {

constexpr int kSharedCodes = 1024;
uint32_t g_codes[kSharedCodes];
MEMIMG* g_target = nullptr;
// The two work images of the software paths (the first for plain fonts, the
// second, with an alpha plane, for anti-aliased ones).
MEMIMG g_work[2];

int ScreenColorType() { return GraphicsLayer.screenColorDepth == 16 ? 0 : 1; }

MEMIMG* WorkImage(bool antialiased, int w, int h) {
  MEMIMG* img = &g_work[antialiased ? 1 : 0];
  const int type = ScreenColorType();
  if (MemImg_IsValid(img) && (img->width < w || img->height < h || img->base->colorType != type)) MemImg_Terminate(img);
  if (!MemImg_IsValid(img)) {
    std::memset(img, 0, sizeof *img);
    if (MemImg_Init(img, w, h, -1, 0, type, 0, antialiased ? 1 : 0, 0, nullptr) != 0) return nullptr;
  }
  return img;
}

struct Channels {
  int r, g, b;
};

// A colour code of a format split into 8-bit channels and rebuilt.
Channels Split(uint32_t code, const ColorFormat* f) {
  auto ch = [&](uint32_t mask, int pos, int width) {
    if (width == 0) return 0;
    return static_cast<int>(((code & mask) >> pos) * 255 / ((1u << width) - 1));
  };
  return {ch(f->redMask, f->redPosition, f->redWidth), ch(f->greenMask, f->greenPosition, f->greenWidth),
          ch(f->blueMask, f->bluePosition, f->blueWidth)};
}

uint32_t Build(const Channels& c, const ColorFormat* f) {
  auto ch = [&](int v, int pos, int width) {
    return width == 0 ? 0u : (static_cast<uint32_t>(v) >> (8 - width)) << pos;
  };
  return ch(c.r, f->redPosition, f->redWidth) | ch(c.g, f->greenPosition, f->greenWidth) |
         ch(c.b, f->bluePosition, f->blueWidth) | f->unusedMask;
}

struct DotWriter {
  MEMIMG* dst;
  int32_t clip[4];
  int bpd;
  bool deep;  // 32-bit screen layout (alpha in bits 24-31)
  const ColorFormat* fmt;
  uint32_t textCode, edgeCode;
  Channels text, edge;

  void put(int x, int y, uint32_t v) const {
    if (x < clip[0] || y < clip[1] || x >= clip[2] || y >= clip[3]) return;
    if (x < 0 || y < 0 || x >= dst->width || y >= dst->height) return;
    uint8_t* p = dst->image + static_cast<ptrdiff_t>(dst->base->pitch) * y + static_cast<ptrdiff_t>(x) * bpd;
    if (bpd == 4) {
      std::memcpy(p, &v, 4);
    } else if (bpd == 2) {
      uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(p, &s, 2);
    } else {
      *p = static_cast<uint8_t>(v);
    }
  }
  // A colour with alpha as the anti-aliased paths write it.
  uint32_t withAlpha(uint32_t code, int alpha) const {
    uint32_t rgb = code & (fmt->redMask | fmt->greenMask | fmt->blueMask);
    return deep ? (rgb | (static_cast<uint32_t>(alpha) << 24))
                : ((rgb & 0xFFFF) | (static_cast<uint32_t>(alpha) << 16));
  }
  uint32_t mix(int b, int e) const {
    if (b == 0 && e == 0) return 0;
    if (b == 0) return withAlpha(edgeCode, e * 17);
    if (b == 15) return withAlpha(textCode, 255);
    int a = 16 * b + (15 - b) * e;
    int r = b * 4096 / a;
    // Channels at the screen's widths (5, 6, 5 on a 16-bit screen).
    auto chan = [&](uint32_t mask, int pos) {
      int t = static_cast<int>((textCode & mask) >> pos), d = static_cast<int>((edgeCode & mask) >> pos);
      return static_cast<uint32_t>(d + Font_FloorDiv((t - d) * r, 256)) << pos;
    };
    uint32_t rgb = chan(fmt->redMask, fmt->redPosition) | chan(fmt->greenMask, fmt->greenPosition) |
                   chan(fmt->blueMask, fmt->bluePosition);
    return withAlpha(rgb, a);
  }
};

// The writer's colours: the text and edge colours in the software screen's
// format, through the bright colour.
void SetWriterColours(DotWriter& w, uint32_t colour, uint32_t edgeColour) {
  w.fmt = MemImg_GetColorFormat(ScreenColorType(), 0, 0);
  w.deep = ScreenColorType() == 1;
  uint32_t mask = ~w.fmt->unusedMask;
  w.text = Split(colour, w.fmt);
  w.edge = Split(edgeColour, w.fmt);
  uint32_t tc = colour, ec = edgeColour;
  if ((MemImgBright & 0xFFFFFF) != 0xFFFFFF) {
    int br = (MemImgBright >> 16) & 0xFF, bg = (MemImgBright >> 8) & 0xFF, bb = MemImgBright & 0xFF;
    auto tint = [&](Channels c) { return Channels{c.r * br / 255, c.g * bg / 255, c.b * bb / 255}; };
    w.text = tint(w.text);
    w.edge = tint(w.edge);
    tc = Build(w.text, w.fmt);
    ec = Build(w.edge, w.fmt);
  }
  w.textCode = tc & mask;
  w.edgeCode = ec & mask;
}

// Draws one cached glyph's dots. mapX/mapY turn glyph dot (i, j) into the
// destination position.
template <class Map>
void DrawCell(const FONT_HANDLE* font, const GlyphCacheEntry* g, const DotWriter& w, Map map) {
  const int cell = font->base.maxWidth;
  const uint8_t* base = font->softCache + static_cast<ptrdiff_t>(g->row) * cell * font->softPitch;
  const uint32_t type = font->fontType;
  for (int j = 0; j < g->height; ++j) {
    const uint8_t* row = base + static_cast<ptrdiff_t>(j) * font->softPitch;
    for (int i = 0; i < g->width; ++i) {
      int x, y;
      map(i, j, &x, &y);
      if (font->softBits == 1) {
        if ((row[i >> 3] >> (7 - (i & 7))) & 1) w.put(x, y, w.textCode);
        continue;
      }
      uint8_t v = row[i];
      if (!v) continue;
      if (type == 1) {
        w.put(x, y, v == 1 ? w.textCode : w.edgeCode);
      } else if (type == 2 || type == 18 || type == 34) {
        w.put(x, y, w.withAlpha(w.textCode, (v & 0x0F) * 17));
      } else {
        w.put(x, y, w.mix(v & 0x0F, v >> 4));
      }
    }
  }
}

// The colour each byte of an 8-bit cache cell gives (0: no ink), as
// DrawCell works it out dot by dot, for the cell types of `font`: for
// anti-aliased bodies one of sixteen levels, otherwise worked out the first
// time a string meets the byte.
class CellColours {
 public:
  // `drawing`: the writer's colours are set (not only measuring).
  CellColours(const FONT_HANDLE* font, const DotWriter& w, bool drawing) : type_(font->fontType), w_(w) {
    if (drawing && Levels())
      for (int level = 0; level < 16; ++level) level_[level] = w.withAlpha(w.textCode, level * 17);
  }
  // Cells whose bytes hold only a level in their low four bits.
  bool Levels() const { return type_ == 2 || type_ == 18 || type_ == 34; }
  uint32_t Level(uint8_t v) const { return level_[v & 0x0F]; }
  uint32_t operator[](uint8_t v) {
    uint64_t& word = ready_[v >> 6];
    const uint64_t bit = uint64_t(1) << (v & 63);
    if (!(word & bit)) {
      word |= bit;
      if (type_ == 1) {
        table_[v] = v == 1 ? w_.textCode : w_.edgeCode;
      } else if (Levels()) {
        table_[v] = Level(v);
      } else {
        table_[v] = w_.mix(v & 0x0F, v >> 4);
      }
    }
    return table_[v];
  }

 private:
  uint32_t type_;
  const DotWriter& w_;
  uint32_t level_[16] = {};
  uint64_t ready_[4] = {};
  uint32_t table_[256];
};

template <typename Dot>
inline void PutDot(uint8_t* row, int x, uint32_t v) {
  const Dot d = static_cast<Dot>(v);
  std::memcpy(row + static_cast<ptrdiff_t>(x) * sizeof(Dot), &d, sizeof(Dot));
}

// DrawCell for a glyph set down across at (ox, oy): the part inside the
// clip and the image found once, then row by row, the colours of 8-bit
// caches' bytes from `colours`. The same dots as DrawCell.
template <typename Dot>
void DrawCellAcrossAs(const FONT_HANDLE* font, const GlyphCacheEntry* g, const DotWriter& w, int ox, int oy,
                      CellColours& colours) {
  const int left = std::max({ox, w.clip[0], 0}), right = std::min({ox + g->width, w.clip[2], w.dst->width});
  const int top = std::max({oy, w.clip[1], 0}), bottom = std::min({oy + g->height, w.clip[3], w.dst->height});
  if (left >= right || top >= bottom) return;
  const int cell = font->base.maxWidth;
  const uint8_t* base = font->softCache + static_cast<ptrdiff_t>(g->row) * cell * font->softPitch;
  const ptrdiff_t pitch = w.dst->base->pitch;
  for (int y = top; y < bottom; ++y) {
    const uint8_t* src = base + static_cast<ptrdiff_t>(y - oy) * font->softPitch;
    uint8_t* dst = w.dst->image + pitch * y;
    if (font->softBits == 1) {
      // A byte of dots at a time, the set ones found by their leading bit.
      const int first = left - ox, end = right - ox;
      for (int i = first; i < end; i = (i | 7) + 1) {
        unsigned bits = src[i >> 3] & (0xFFu >> (i & 7));
        const int byteEnd = (i | 7) + 1;
        if (byteEnd > end) bits &= 0xFFu << (byteEnd - end);
        while (bits) {
          const int bit = __builtin_clz(bits) - 24;  // 0 = the byte's first dot
          PutDot<Dot>(dst, ox + (i & ~7) + bit, w.textCode);
          bits &= ~(0x80u >> bit);
        }
      }
    } else if (colours.Levels()) {
      for (int x = left; x < right; ++x) {
        const uint8_t v = src[x - ox];
        if (v) PutDot<Dot>(dst, x, colours.Level(v));
      }
    } else {
      for (int x = left; x < right; ++x) {
        const uint8_t v = src[x - ox];
        if (v) PutDot<Dot>(dst, x, colours[v]);
      }
    }
  }
}

void DrawCellAcross(const FONT_HANDLE* font, const GlyphCacheEntry* g, const DotWriter& w, int ox, int oy,
                    CellColours& colours) {
  switch (w.bpd) {
    case 4: return DrawCellAcrossAs<uint32_t>(font, g, w, ox, oy, colours);
    case 2: return DrawCellAcrossAs<uint16_t>(font, g, w, ox, oy, colours);
    default: return DrawCellAcrossAs<uint8_t>(font, g, w, ox, oy, colours);
  }
}

// An image glyph from its graph's software image: ink is what is not the
// graph's transparent colour.
template <class Map>
void DrawImageGlyph(const GlyphCacheEntry* g, const DotWriter& w, Map map, bool antialiased) {
  GRAPHRECORD* rec = GraphHandle_GetRecord(static_cast<int>(g->cellIndex), 0);
  if (!rec || !MemImg_IsValid(&rec->softImage)) return;
  const MEMIMG& img = rec->softImage;
  const int bpd = img.base->bytesPerDot;
  const uint32_t trans = img.base->transColor;
  const bool hasAlpha = img.base->alphaFlag != 0;
  for (int j = 0; j < img.height; ++j)
    for (int i = 0; i < img.width; ++i) {
      const uint8_t* p = img.image + static_cast<ptrdiff_t>(img.base->pitch) * j + static_cast<ptrdiff_t>(i) * bpd;
      uint32_t v = 0;
      std::memcpy(&v, p, std::min(bpd, 4));
      if (bpd == 2) v &= 0xFFFF;
      // Drawn with transparency on: the graph's transparent colour is no ink.
      const uint32_t rgbMask = bpd == 4 ? 0xFFFFFFu : 0xFFFFu;
      if (hasAlpha ? ((bpd == 4 ? v >> 24 : (v >> 16) & 0xFF) == 0) : ((v & rgbMask) == (trans & rgbMask))) continue;
      int x, y;
      map(i, j, &x, &y);
      w.put(x, y, antialiased ? w.withAlpha(w.textCode, 255) : w.textCode);
    }
}

// The draw state's area-empty flag once the draw state runs, else the
// software renderer's own area.
bool AreaEmpty(const MemImgRect& r) {
  if (DrawStateRecord.initialised) return DrawStateRecord.areaEmpty != 0;
  return r.right <= r.left || r.bottom <= r.top;
}

// The real product: a scaled text's lines do not drift by the dropped
// fraction line after line.
double LinePitch(const FONT_HANDLE* f, double xs, double ys, int vertical) {
  const double pitch = f->lineSpacingSet ? f->lineSpacing : f->base.height;
  return pitch * (vertical ? xs : ys);
}

}  // namespace

void Font_SetSoftDrawTarget(MEMIMG* target) { g_target = target; }

void FontDraw_ReleaseWorkImages() {
  for (MEMIMG& img : g_work)
    if (MemImg_IsValid(&img)) MemImg_Terminate(&img);
}

MEMIMG* Font_GetSoftDrawTarget() {
  if (g_target) return g_target;
  if (DrawStateRecord.initialised && DrawStateRecord.softTarget) return DrawStateRecord.softTarget;
  int t = GraphicsLayer.target[0];
  if (t >= 0) {
    GRAPHRECORD* g = GraphHandle_GetRecord(t, 0);
    if (g && MemImg_IsValid(&g->softImage)) return &g->softImage;
  }
  return GraphicsLayer.mainScreen;
}

int Font_LayoutAndDraw(int mode, int x, int y, double xScale, double yScale, const char16_t* text, uint32_t colour,
                       MEMIMG* destination, const int32_t clip[4], FONT_HANDLE* font, uint32_t edgeColour, int length,
                       int vertical, int sizeOut[2]) {
  if (sizeOut) sizeOut[0] = sizeOut[1] = 0;
  const bool drawing = mode != 0;
  // The string-drawing flag of the draw state is up for the whole layout
  // (the Direct3D 9 back end reads it with the bright colour).
  struct StringFlag {
    int32_t saved = DrawStateRecord.stringDrawing;
    StringFlag() { DrawStateRecord.stringDrawing = 1; }
    ~StringFlag() { DrawStateRecord.stringDrawing = saved; }
  } stringFlag;
  const bool device = !destination && font->textureCache;
  if (font->textureCache && !GraphicsDevice_IsReady()) return -1;
  if (drawing && !device) {
    if (xScale != 1.0 || yScale != 1.0) return -1;  // the software path draws unscaled
    if (!destination || !MemImg_IsValid(destination) || !font->softCache) return -1;
  }
  const double along = vertical ? yScale : xScale;
  const double acrossF = vertical ? xScale : yScale;
  // Base position, moved up (or left) by half the extra height.
  int px = x, py = y;
  if (font->base.extraHeight != 0) {
    int shift = static_cast<int>(font->base.extraHeight * (vertical ? xScale : yScale)) / 2;
    if (vertical) {
      px -= shift;
    } else {
      py -= shift;
    }
  }
  // Device colours: 0xRRGGBB through the bright colour.
  FontDevicePen pen{};
  const uint32_t keptBright = DrawState_BrightRgb();
  if (drawing && device) {
    auto tint = [&](uint32_t c) {
      uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if ((keptBright & 0xFFFFFF) != 0xFFFFFF) {
        r = r * ((keptBright >> 16) & 0xFF) / 255;
        g = g * ((keptBright >> 8) & 0xFF) / 255;
        b = b * (keptBright & 0xFF) / 255;
      }
      return (r << 16) | (g << 8) | b;
    };
    pen.textColour = tint(colour);
    pen.edgeColour = tint(edgeColour);
    pen.xScale = xScale;
    pen.yScale = yScale;
    pen.vertical = vertical;
    pen.offset = Graphics_GetNoDrawOffsetFlag() ? 0.0f : -0.5f;
  }
  // Colours in the software screen's format, through the bright colour.
  DotWriter w{};
  if (drawing && !device) {
    w.dst = destination;
    std::memcpy(w.clip, clip, sizeof w.clip);
    w.bpd = destination->base->bytesPerDot;
    SetWriterColours(w, colour, edgeColour);
  }
  if (!text || !text[0]) return 0;
  if (length < 0) length = static_cast<int>(std::char_traits<char16_t>::length(text));
  uint32_t* codes = g_codes;
  uint32_t* heap = nullptr;
  if (length > kSharedCodes) {
    heap = static_cast<uint32_t*>(Memory_Alloc(static_cast<size_t>(length) * 4, "DdFont", __LINE__));
    if (!heap) return -1;
    codes = heap;
  }
  int count = 0;
  if (Font_PrepareCodes(font, text, length, codes, &count) != 0) {
    Memory_Free(heap);
    return -1;
  }
  const double pitch = LinePitch(font, xScale, yScale, vertical);
  const int H = font->base.height;
  const uint32_t blank2 = Font_FullWidthSpace();
  const bool aa = FontType_IsAntialiased(font->fontType);
  CellColours colours(font, w, drawing && !device);
  double alongPos = 0, acrossPos = 0, longest = 0;
  for (int k = 0; k < count; ++k) {
    const uint32_t code = codes[k];
    if (code == 10) {
      acrossPos += pitch;
      alongPos = 0;
      continue;
    }
    GlyphCacheEntry* g = Font_GetGlyph(font, code);
    if (drawing && device && g && code != 32 && code != blank2 && (g->width != 0 || g->height != 0)) {
      if (!FontType_HasEdge(font->fontType) && !g->imageFlag && DrawState_BrightRgb() != pen.textColour)
        DrawState_SetBright(static_cast<int>(pen.textColour >> 16), static_cast<int>((pen.textColour >> 8) & 0xFF),
                            static_cast<int>(pen.textColour & 0xFF));
      pen.x = px;
      pen.y = py;
      pen.along = alongPos;
      pen.across = acrossPos;
      FontTexture_DrawGlyph(font, g, pen);
    } else if (drawing && g && code != 32 && code != blank2 && (g->width != 0 || g->height != 0)) {
      const int A = static_cast<int>(alongPos), C = static_cast<int>(acrossPos);
      if (!vertical) {
        const int ox = px + A + g->xOffset, oy = py + C + g->yOffset;
        auto map = [&](int i, int j, int* dx, int* dy) {
          *dx = ox + i;
          *dy = oy + j;
        };
        if (g->imageFlag) {
          DrawImageGlyph(g, w, map, aa);
        } else {
          DrawCellAcross(font, g, w, ox, oy, colours);
        }
      } else {
        const int X = px + H - g->yOffset - C, Y = py + A + g->xOffset;
        auto map = [&](int i, int j, int* dx, int* dy) {
          *dx = X - 1 - j;
          *dy = Y + i;
        };
        if (g->imageFlag) {
          DrawImageGlyph(g, w, map, aa);
        } else {
          DrawCell(font, g, w, map);
        }
      }
    }
    alongPos += ((g ? g->advance : 0) + font->spacing) * along;
    longest = std::max(longest, alongPos);
  }
  Memory_Free(heap);
  if (drawing && device && DrawState_BrightRgb() != keptBright)
    DrawState_SetBright(static_cast<int>((keptBright >> 16) & 0xFF), static_cast<int>((keptBright >> 8) & 0xFF),
                        static_cast<int>(keptBright & 0xFF));
  double acrossExtent = H * along + acrossPos;
  (void)acrossF;
  if (sizeOut) {
    if (vertical) {
      sizeOut[0] = static_cast<int>(acrossExtent);
      sizeOut[1] = static_cast<int>(longest);
    } else {
      sizeOut[0] = static_cast<int>(longest);
      sizeOut[1] = static_cast<int>(acrossExtent);
    }
  }
  return static_cast<int>(longest);
}

namespace {

// The text laid out into a work image as large as the screen, at its top
// left, over a clear ground: a trans colour the text does not use, or clear
// alpha for anti-aliased fonts. `rect` holds the string (`lean` wider, for an
// italic's lean, where the extent asks for it); a stretched string's ground is
// cleared a little wider, as the stretch reads past the last dots. The draw
// area is `rect` afterwards.
struct WorkText {
  MEMIMG* work = nullptr;
  MemImgRect rect{};
  int w = 0, h = 0, lean = 0;
};
enum class WorkExtent { Leaning, Stretched };

// 1 with `out` filled, 0 for an empty string, -1 without a work image.
int DrawIntoWorkImage(const MEMIMG* target, const char16_t* text, uint32_t colour, FONT_HANDLE* font,
                      uint32_t edgeColour, int vertical, WorkExtent extent, WorkText& out) {
  int size[2];
  Font_LayoutAndDraw(0, 0, 0, 1.0, 1.0, text, colour, nullptr, nullptr, font, edgeColour, -1, vertical, size);
  out.w = size[0];
  out.h = size[1];
  const bool aa = FontType_IsAntialiased(font->fontType);
  const int screenW = GraphicsLayer.screenWidth > 0 ? GraphicsLayer.screenWidth : target->width;
  const int screenH = GraphicsLayer.screenHeight > 0 ? GraphicsLayer.screenHeight : target->height;
  out.work = WorkImage(aa, screenW, screenH);
  if (!out.work) return -1;
  out.lean = extent == WorkExtent::Leaning && font->base.italic ? font->base.maxWidth / 2 : 0;
  out.rect = {0, 0, std::min(out.w + out.lean, screenW), std::min(out.h, screenH)};
  if (out.rect.right <= 0 || out.rect.bottom <= 0) return 0;
  MemImg_SetDrawArea(&out.rect);
  uint32_t trans = 0;
  if (!aa) {
    trans = out.work->base->transColor;
    while (trans == colour || trans == edgeColour) ++trans;
  }
  out.work->base->transColor = trans;
  out.work->base->useTrans = 1;
  MemImgRect ground = out.rect;
  if (extent == WorkExtent::Stretched) ground = {0, 0, std::min(out.w + 4, screenW), std::min(out.h + 4, screenH)};
  MemImg_Clear(out.work, &ground, trans);
  const int32_t workClip[4] = {out.rect.left, out.rect.top, out.rect.right, out.rect.bottom};
  Font_LayoutAndDraw(1, vertical ? out.w - font->base.height : 0, 0, 1.0, 1.0, text, colour, out.work, workClip, font,
                     edgeColour, -1, vertical, nullptr);
  return 1;
}

int DrawSoft(int x, int y, const char16_t* text, uint32_t colour, FONT_HANDLE* font, uint32_t edgeColour,
             int vertical) {
  MEMIMG* target = Font_GetSoftDrawTarget();
  if (!target || !MemImg_IsValid(target)) return -1;
  const bool aa = FontType_IsAntialiased(font->fontType);
  const MemImgRect area = MemImgDrawArea;
  const int32_t areaClip[4] = {area.left, area.top, area.right, area.bottom};
  // A selected blend graph modulates the text: it goes through the work
  // image, whose blit takes the blend image.
  const MEMIMG* blend = DrawState_SoftBlendImage();
  if (blend || ((MemImgBlendMode != 0 || aa) && (aa || MemImgBlendMode != 1 || MemImgBlendParam != 255))) {
    // Only the work-image path needs the size first.
    WorkText t;
    const int drawn = DrawIntoWorkImage(target, text, colour, font, edgeColour, vertical, WorkExtent::Leaning, t);
    if (drawn <= 0) return drawn;
    const uint32_t bright = MemImgBright;
    const int tx = vertical ? x - (t.w - font->base.height) : x;
    MemImgRect dest{std::max(tx, area.left), std::max(y, area.top), std::min(tx + t.w + t.lean, area.right),
                    std::min(y + t.h, area.bottom)};
    MemImg_SetBright(0xFFFFFF);
    if (dest.right > dest.left && dest.bottom > dest.top) {
      MemImg_SetDrawArea(&dest);
      MEMIMG view{};
      if (MemImg_Derive(&view, t.work, 0, 0, t.rect.right, t.rect.bottom) == 0) {
        MemImg_Blit(target, &view, tx, y, 1, blend);
        MemImg_Terminate(&view);
      }
    }
    MemImg_SetDrawArea(&area);
    MemImg_SetBright(bright);
    return 0;
  }
  Font_LayoutAndDraw(1, x, y, 1.0, 1.0, text, colour, target, areaClip, font, edgeColour, -1, vertical, nullptr);
  return 0;
}

int DrawScaledSoft(int x, int y, double xs, double ys, const char16_t* text, uint32_t colour, FONT_HANDLE* font,
                   uint32_t edgeColour, int vertical) {
  // Unscaled, upright text is the plain drawing's dots: drawn the plain way
  // (straight into the target where no blend asks for the work image, and
  // the work image blitted without stretching where one does).
  if (xs == 1.0 && ys == 1.0 && !font->base.italic) return DrawSoft(x, y, text, colour, font, edgeColour, vertical);
  MEMIMG* target = Font_GetSoftDrawTarget();
  if (!target || !MemImg_IsValid(target)) return -1;
  const MemImgRect area = MemImgDrawArea;
  const uint32_t bright = MemImgBright;
  WorkText t;
  const int drawn = DrawIntoWorkImage(target, text, colour, font, edgeColour, vertical, WorkExtent::Stretched, t);
  if (drawn <= 0) return drawn;
  MemImg_SetBright(0xFFFFFF);
  const int L = vertical ? static_cast<int>(x - (t.w - font->base.height) * xs) : x;
  MemImgRect dest{std::max(L, area.left), std::max(y, area.top),
                  std::min(L + static_cast<int>(t.rect.right * xs) + 3, area.right),
                  std::min(y + static_cast<int>(t.rect.bottom * ys) + 3, area.bottom)};
  if (dest.right > dest.left && dest.bottom > dest.top) {
    MemImg_SetDrawArea(&dest);
    // Stretch only the part that holds the string: the same scale as the
    // whole work image, without reading past the string.
    MEMIMG view{};
    if (MemImg_Derive(&view, t.work, 0, 0, t.rect.right, t.rect.bottom) == 0) {
      MemImgRect to{L, y, L + static_cast<int>(t.rect.right * xs), y + static_cast<int>(t.rect.bottom * ys)};
      MemImg_BlitStretched(target, &view, &to, 1, DrawState_SoftBlendImage());
      MemImg_Terminate(&view);
    }
  }
  MemImg_SetDrawArea(&area);
  MemImg_SetBright(bright);
  return 0;
}

FONT_HANDLE* ResolveForDraw(int handle) {
  if (handle == kFontDefaultHandle) {
    if (Font_InitDefault() != 0) return nullptr;
    handle = Font_GetDefaultHandle();
  }
  return Font_GetEntry(handle);
}

}  // namespace

// A cell's glyph as the work image holds it, in up to four colours: an
// anti-aliased image of the glyph's box, clear where it has no ink.
struct FontGlyphStamps {
  struct Stamp {
    uint64_t key = 0;  // the colour code and colour type it was made for
    MEMIMG image{};
  };
  // The edge ring with the body over it, by edge and body colour.
  struct Edge {
    uint64_t key = 0;
    int32_t part[4] = {};  // the glyph's part it holds: x, y, width, height
    FontEdgeStamp stamp;
  };
  struct Cell {
    uint32_t code = 0;
    int next = 0;  // the stamp a new colour replaces
    Stamp stamps[4];
    int nextEdge = 0;
    Edge edges[2];
    ~Cell() {
      for (Stamp& s : stamps) MemImg_Terminate(&s.image);
    }
  };
  std::unordered_map<const GlyphCacheEntry*, Cell> cells;
};

void FontDraw_ForgetGlyphStamps(FONT_HANDLE* font, const GlyphCacheEntry* cell) {
  if (font->glyphStamps) font->glyphStamps->cells.erase(cell);
}

void FontDraw_ReleaseGlyphStamps(FONT_HANDLE* font) {
  delete font->glyphStamps;
  font->glyphStamps = nullptr;
}

namespace {

// A cell's images and edge records of a glyph it no longer holds go.
void ForgetOtherGlyph(FontGlyphStamps::Cell& cell, const GlyphCacheEntry* g) {
  if (cell.code == g->code) return;
  for (auto& s : cell.stamps) {
    MemImg_Terminate(&s.image);
    s.key = 0;
  }
  for (auto& e : cell.edges) e = FontGlyphStamps::Edge{};
  cell.code = g->code;
}

// The glyph of cell `g` in the writer's text colour, as the string drawing
// puts it into its work image; null when no image can be made. `held`: the
// cell's stamps the caller still uses (bit per stamp), never replaced; the
// one returned is added.
const MEMIMG* GlyphStamp(FONT_HANDLE* f, const GlyphCacheEntry* g, DotWriter& w, unsigned* held) {
  if (!f->glyphStamps) f->glyphStamps = new FontGlyphStamps;
  FontGlyphStamps::Cell& cell = f->glyphStamps->cells[g];
  ForgetOtherGlyph(cell, g);
  const int type = ScreenColorType();
  const uint64_t key = uint64_t(1) << 40 | static_cast<uint64_t>(type) << 32 | w.textCode;
  for (int k = 0; k < 4; ++k) {
    FontGlyphStamps::Stamp& s = cell.stamps[k];
    if (s.key == key && MemImg_IsValid(&s.image) && s.image.width == g->width && s.image.height == g->height) {
      *held |= 1u << k;
      return &s.image;
    }
  }
  while (*held & (1u << cell.next)) cell.next = (cell.next + 1) % 4;  // at most three are held
  FontGlyphStamps::Stamp& s = cell.stamps[cell.next];
  *held |= 1u << cell.next;
  cell.next = (cell.next + 1) % 4;
  MemImg_Terminate(&s.image);
  s.key = 0;
  if (MemImg_Init(&s.image, g->width, g->height, -1, 0, type, 0, 1, 0, nullptr) != 0) return nullptr;
  s.image.base->transColor = 0;
  s.image.base->useTrans = 1;
  s.key = key;
  CellColours colours(f, w, true);
  if (colours.Levels() && s.image.base->bytesPerDot == 4) {
    // Whole rows from the sixteen levels: a byte without ink (0) is the
    // clear ground, one whose level is 0 a clear dot of the text colour;
    // the blit passes over both alike.
    uint32_t level[16];
    level[0] = 0;
    for (int k = 1; k < 16; ++k) level[k] = colours.Level(static_cast<uint8_t>(k));
    const int width = g->width, height = g->height;
    const ptrdiff_t srcPitch = f->softPitch, dstPitch = s.image.base->pitch;
    const uint8_t* src = f->softCache + static_cast<ptrdiff_t>(g->row) * f->base.maxWidth * srcPitch;
    uint8_t* row = s.image.image;
    for (int j = 0; j < height; ++j, src += srcPitch, row += dstPitch) {
      uint32_t* out = reinterpret_cast<uint32_t*>(row);  // rows of an alpha image: 4-byte dots, aligned
      for (int i = 0; i < width; ++i) out[i] = level[src[i] & 0x0F];
    }
  } else {
    MemImg_Clear(&s.image, nullptr, 0);
    w.dst = &s.image;
    w.bpd = s.image.base->bytesPerDot;
    const int32_t all[4] = {0, 0, g->width, g->height};
    std::memcpy(w.clip, all, sizeof w.clip);
    DrawCellAcross(f, g, w, 0, 0, colours);
  }
  return &s.image;
}

// The part of a glyph the layered drawing draws (dots of the glyph's box).
struct GlyphPart {
  int x, y, width, height;
};

// A glyph image's part blitted with its top-left dot at (x, y) + the
// part's place.
void BlitPart(MEMIMG* target, const MEMIMG* stamp, const GlyphPart& part, int x, int y) {
  if (part.x == 0 && part.y == 0 && part.width == stamp->width && part.height == stamp->height) {
    MemImg_Blit(target, stamp, x, y, 1, nullptr);
    return;
  }
  MEMIMG view{};
  if (MemImg_Derive(&view, stamp, part.x, part.y, part.width, part.height) != 0) return;
  MemImg_Blit(target, &view, x + part.x, y + part.y, 1, nullptr);
  MemImg_Terminate(&view);
}

// The edge ring and body of a part of cell `g` (an anti-aliased body cell)
// for the two opaque dots, made the first time the pair is drawn.
const FontEdgeStamp* GlyphEdge(FONT_HANDLE* f, const GlyphCacheEntry* g, const GlyphPart& part, uint32_t edgeDot,
                               uint32_t bodyDot) {
  if (!f->glyphStamps) f->glyphStamps = new FontGlyphStamps;
  FontGlyphStamps::Cell& cell = f->glyphStamps->cells[g];
  ForgetOtherGlyph(cell, g);
  const uint64_t key = uint64_t(1) << 63 | static_cast<uint64_t>(edgeDot & 0xFFFFFF) << 24 | (bodyDot & 0xFFFFFF);
  const int32_t place[4] = {part.x, part.y, part.width, part.height};
  for (const FontGlyphStamps::Edge& e : cell.edges)
    if (e.key == key && std::equal(place, place + 4, e.part)) return &e.stamp;
  FontGlyphStamps::Edge& e = cell.edges[cell.nextEdge];
  cell.nextEdge = (cell.nextEdge + 1) % 2;
  const ptrdiff_t pitch = f->softPitch;
  const uint8_t* cellDots = f->softCache + static_cast<ptrdiff_t>(g->row) * f->base.maxWidth * pitch;
  e.stamp.Build(cellDots + pitch * part.y + part.x, pitch, part.width, part.height, edgeDot, bodyDot);
  e.key = key;
  std::copy(place, place + 4, e.part);
  return &e.stamp;
}

// The layered drawing of one character, where it gives the dots of the
// layer-by-layer drawing: a software anti-aliased font (8-bit cells),
// upright and unleaning at scale 1, no blend graph, one character. Each
// layer blits the glyph's image in its colour (the work image's dots over
// the part of the glyph's box inside the work-image rectangle the string
// drawing lays it into; the rest of that rectangle is clear, and the blit
// leaves clear dots alone). False: not taken (draw the layers as string
// draws).
bool DrawLayeredByGlyph(int x, int y, const char16_t* text, FONT_HANDLE* f, const FontLayeredText& layers) {
  if (f->textureCache || f->base.italic || !FontType_IsAntialiased(f->fontType) || f->softBits != 8 || !f->softCache)
    return false;
  if (DrawState_SoftBlendImage()) return false;
  MEMIMG* target = Font_GetSoftDrawTarget();
  if (!target || !MemImg_IsValid(target)) return false;
  uint32_t codes[4];
  int count = 0;
  const int length = static_cast<int>(std::char_traits<char16_t>::length(text));
  if (length > 2 || Font_PrepareCodes(f, text, length, codes, &count) != 0 || count != 1) return false;
  const uint32_t code = codes[0];
  if (code == 10) return false;
  const GlyphCacheEntry* g = Font_GetGlyph(f, code);
  if (!g || code == 32 || code == Font_FullWidthSpace() || (g->width == 0 && g->height == 0)) return true;
  if (g->imageFlag) return false;
  // The work image's string rectangle and the glyph's place in it.
  const int advance = static_cast<int>(std::max(0.0, static_cast<double>(g->advance + f->spacing)));
  const int screenW = GraphicsLayer.screenWidth > 0 ? GraphicsLayer.screenWidth : target->width;
  const int screenH = GraphicsLayer.screenHeight > 0 ? GraphicsLayer.screenHeight : target->height;
  const int rectRight = std::min(advance, screenW), rectBottom = std::min(static_cast<int>(f->base.height), screenH);
  if (rectRight <= 0 || rectBottom <= 0) return true;  // an empty rectangle draws nothing
  const int shift = f->base.extraHeight != 0 ? static_cast<int>(f->base.extraHeight * 1.0) / 2 : 0;
  const int gx = g->xOffset, gy = g->yOffset - shift;
  // The string drawing cuts a glyph reaching out of that rectangle (above
  // the line, before the pen, past the advance or below the line) at it,
  // each layer alike: its part (c0, r0) - (c1, r1) inside is drawn.
  const int c0 = std::max(0, -gx), r0 = std::max(0, -gy);
  const int c1 = std::min(static_cast<int>(g->width), rectRight - gx);
  const int r1 = std::min(static_cast<int>(g->height), rectBottom - gy);
  if (c0 >= c1 || r0 >= r1) return true;
  const GlyphPart part{c0, r0, c1 - c0, r1 - r0};
  // The glyph's image in each layer's colour (through the caller's bright
  // colour), then blitted at each of the layer's places with the bright off.
  const uint32_t bright = MemImgBright;
  // The edge ring and the body in one pass where the blits would mix
  // 32-bit dots whole: blend mode 0 (or alpha at 255), a 32-bit target,
  // bodies of sixteen levels.
  const int param = std::clamp(MemImgBlendParam, 0, 255);
  const MEMIMGBASE* tb = target->base;
  const bool folded = layers.edge && (MemImgBlendMode == 0 || (MemImgBlendMode == 1 && param == 255)) &&
                      tb->colorType == 1 && ScreenColorType() == 1 && !tb->paletteFlag && !tb->alphaFlag &&
                      (f->fontType == 2 || f->fontType == 18 || f->fontType == 34);
  if (folded) {
    unsigned held = 0;
    const MEMIMG* shadow = nullptr;
    if (layers.shadow) {
      DotWriter w{};
      SetWriterColours(w, layers.shadowColour, 0);
      if (!(shadow = GlyphStamp(f, g, w, &held))) return false;
    }
    uint32_t dots[2];
    const uint32_t layerColours[2] = {layers.edgeColour, layers.colour};
    for (int k = 0; k < 2; ++k) {
      DotWriter w{};
      SetWriterColours(w, layerColours[k], 0);
      dots[k] = w.withAlpha(w.textCode, 255);
    }
    const FontEdgeStamp* edge = GlyphEdge(f, g, part, dots[0], dots[1]);
    MemImg_SetBright(0xFFFFFF);
    if (shadow) BlitPart(target, shadow, part, x + layers.shadowOffset + gx, y + layers.shadowOffset + gy);
    edge->Draw(target, x + gx + part.x, y + gy + part.y, MemImgDrawArea);
    MemImg_SetBright(bright);
    return true;
  }
  const MEMIMG* stamps[3] = {};
  const uint32_t layerColours[3] = {layers.shadowColour, layers.edgeColour, layers.colour};
  const bool drawn[3] = {layers.shadow, layers.edge, true};
  unsigned held = 0;
  for (int k = 0; k < 3; ++k) {
    if (!drawn[k]) continue;
    DotWriter w{};
    SetWriterColours(w, layerColours[k], 0);
    stamps[k] = GlyphStamp(f, g, w, &held);
    if (!stamps[k]) return false;
  }
  MemImg_SetBright(0xFFFFFF);
  const auto blit = [&](const MEMIMG* stamp, int dx, int dy) {
    BlitPart(target, stamp, part, x + dx + gx, y + dy + gy);
  };
  if (layers.shadow) blit(stamps[0], layers.shadowOffset, layers.shadowOffset);
  if (layers.edge)
    for (const auto& o : kFontEdgeRing) blit(stamps[1], o[0], o[1]);
  blit(stamps[2], 0, 0);
  MemImg_SetBright(bright);
  return true;
}

}  // namespace

int Font_DrawStringWide(int x, int y, const char16_t* text, uint32_t colour, int handle, uint32_t edgeColour,
                        int vertical) {
  if (!text || !text[0] || AreaEmpty(MemImgDrawArea)) return 0;
  Window_WaitWhileInactive();
  FONT_HANDLE* f = ResolveForDraw(handle);
  if (!f) {
    Font_Log(u"フォントハンドル値が異常です\n");
    return -1;
  }
  if (!f->textureCache) return DrawSoft(x, y, text, colour, f, edgeColour, vertical);
  if (f->textureNeedsCreate == 1) FontTexture_Create(f, 0);
  const GraphRect area = DrawStateRecord.area;
  const int32_t clip[4] = {area.left, area.top, area.right, area.bottom};
  int32_t rect[4];
  const bool emulate = DrawState_NeedsSubBlendEmulation() != 0;
  if (emulate) {
    // The whole string's rectangle (every line) is inverted around the draw.
    if (!Font_SubtractEmulationRect(f, x, y, text, vertical, clip, rect)) return 0;
    GraphRect r{rect[0], rect[1], rect[2], rect[3]};
    DrawState_SubBlendEmulationBegin(&r);
    Font_LayoutAndDraw(1, x, y, 1.0, 1.0, text, colour, nullptr, clip, f, edgeColour, -1, vertical, nullptr);
    DrawState_SubBlendEmulationEnd(&r);
    return 0;
  }
  Font_LayoutAndDraw(1, x, y, 1.0, 1.0, text, colour, nullptr, clip, f, edgeColour, -1, vertical, nullptr);
  return 0;
}

int Font_DrawStringScaledWide(int x, int y, double xScale, double yScale, const char16_t* text, uint32_t colour,
                              int handle, uint32_t edgeColour, int vertical) {
  if (!text || !text[0] || AreaEmpty(MemImgDrawArea)) return 0;
  Window_WaitWhileInactive();
  FONT_HANDLE* f = ResolveForDraw(handle);
  if (!f) {
    Font_Log(u"フォントハンドル値が異常です\n");
    return -1;
  }
  if (!f->textureCache) return DrawScaledSoft(x, y, xScale, yScale, text, colour, f, edgeColour, vertical);
  if (f->textureNeedsCreate == 1) FontTexture_Create(f, 0);
  const GraphRect area = DrawStateRecord.area;
  const int32_t clip[4] = {area.left, area.top, area.right, area.bottom};
  int32_t rect[4];
  if (DrawState_NeedsSubBlendEmulation() != 0) {
    // Subtracted on a device that cannot: the string's rectangle is inverted
    // around a draw that adds.
    if (!Font_SubtractEmulationRectScaled(f, x, y, xScale, yScale, text, vertical, clip, rect)) return 0;
    const GraphRect r{rect[0], rect[1], rect[2], rect[3]};
    DrawState_SubBlendEmulationBegin(&r);
    Font_LayoutAndDraw(1, x, y, xScale, yScale, text, colour, nullptr, clip, f, edgeColour, -1, vertical, nullptr);
    DrawState_SubBlendEmulationEnd(&r);
    return 0;
  }
  Font_LayoutAndDraw(1, x, y, xScale, yScale, text, colour, nullptr, clip, f, edgeColour, -1, vertical, nullptr);
  return 0;
}

int Font_DrawString(int x, int y, const char* text, uint32_t colour, int handle, uint32_t edgeColour, int vertical) {
  if (!text) return 0;
  if (!ResolveForDraw(handle)) {
    Font_Log(u"フォントハンドル値が異常です\n");
    return -1;
  }
  int cp = Font_GetCodePage(handle == kFontDefaultHandle ? Font_GetDefaultHandle() : handle);
  std::u16string wide = Font_ToWide(text, cp);
  return Font_DrawStringWide(x, y, wide.c_str(), colour, handle, edgeColour, vertical);
}

int Font_DrawStringScaled(int x, int y, double xScale, double yScale, const char* text, uint32_t colour, int handle,
                          uint32_t edgeColour, int vertical) {
  if (!text) return 0;
  if (!ResolveForDraw(handle)) {
    Font_Log(u"フォントハンドル値が異常です\n");
    return -1;
  }
  int cp = Font_GetCodePage(handle == kFontDefaultHandle ? Font_GetDefaultHandle() : handle);
  std::u16string wide = Font_ToWide(text, cp);
  return Font_DrawStringScaledWide(x, y, xScale, yScale, wide.c_str(), colour, handle, edgeColour, vertical);
}

int Font_DrawStringLayered(int x, int y, double xScale, double yScale, const char* text, int handle, int vertical,
                           const FontLayeredText& layers) {
  if (!text) return 0;
  FONT_HANDLE* f = ResolveForDraw(handle);
  if (f && xScale == 1.0 && yScale == 1.0 && !vertical && !AreaEmpty(MemImgDrawArea)) {
    const int cp = Font_GetCodePage(handle == kFontDefaultHandle ? Font_GetDefaultHandle() : handle);
    // A character or two: converted once into room enough for it (a byte
    // gives at most one unit), not measured first.
    char16_t wide[24];
    if (std::strlen(text) < 8) {
      if (CharCode_ConvertString(text, cp, wide, static_cast<int>(sizeof wide), Base_GetWideCharCode()) <= 0 ||
          !wide[0])
        return 0;
      Window_WaitWhileInactive();
      if (DrawLayeredByGlyph(x, y, wide, f, layers)) return 0;
    }
  }
  const auto draw = [&](int px, int py, uint32_t colour) {
    return Font_DrawStringScaled(px, py, xScale, yScale, text, colour, handle, 0, vertical);
  };
  if (layers.shadow) draw(x + layers.shadowOffset, y + layers.shadowOffset, layers.shadowColour);
  if (layers.edge)
    for (const auto& o : kFontEdgeRing) draw(x + o[0], y + o[1], layers.edgeColour);
  return draw(x, y, layers.colour);
}

int Font_DrawStringDefaultFont(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour) {
  return Font_DrawString(x, y, text, colour, kFontDefaultHandle, edgeColour, 0);
}

int Text_DrawFormatDefaultFont(int x, int y, uint32_t colour, const char* format, ...) {
  if (Font_InitDefault() != 0) return -1;
  int cp = Font_GetCodePage(Font_GetDefaultHandle());
  if (cp < 0) return -1;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int unit = CharCode_GetUnitSize(cp);
  int r = CharCode_VFormat(cp, 0, Base_GetCurrentCharCode(), Base_GetWideCharCode(), buffer,
                           static_cast<int>(sizeof buffer) / (unit > 0 ? unit : 1), format, args);
  va_end(args);
  if (r < 0) return -1;
  return Font_DrawString(x, y, buffer, colour, kFontDefaultHandle, 0, 0);
}

int Font_GetStringWidthWide(const char16_t* text, int count, int handle, int vertical) {
  FONT_HANDLE* f = ResolveForDraw(handle);
  if (!f) return -1;
  if (!text) return 0;
  int n = static_cast<int>(std::char_traits<char16_t>::length(text));
  if (count >= 0) n = std::min(n, count);
  return Font_LayoutAndDraw(0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, f, 0, n, vertical, nullptr);
}

int Font_GetStringSizeWide(const char16_t* text, int count, int handle, int vertical, int* width, int* height) {
  FONT_HANDLE* f = ResolveForDraw(handle);
  if (!f) return -1;
  int size[2] = {0, 0};
  if (text) {
    int n = static_cast<int>(std::char_traits<char16_t>::length(text));
    if (count >= 0) n = std::min(n, count);
    if (n > 0) Font_LayoutAndDraw(0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, f, 0, n, vertical, size);
  }
  if (width) *width = size[0];
  if (height) *height = size[1];
  return 0;
}

int Font_GetStringWidth(const char* text, int count, int handle, int vertical) {
  if (!ResolveForDraw(handle)) return -1;
  if (!text) return 0;
  int cp = Font_GetCodePage(handle == kFontDefaultHandle ? Font_GetDefaultHandle() : handle);
  std::u16string wide = Font_ToWide(text, cp);
  return Font_GetStringWidthWide(wide.c_str(), count, handle, vertical);
}

bool Font_SubtractEmulationRect(FONT_HANDLE* font, int x, int y, const char16_t* text, int vertical,
                                const int32_t drawArea[4], int32_t out[4]) {
  int size[2] = {0, 0};
  Font_LayoutAndDraw(0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, font, 0, -1, vertical, size);
  const int half = font->base.extraHeight / 2;
  const int across = std::max(vertical ? size[0] : size[1], static_cast<int>(font->base.size));
  if (!vertical) {
    out[0] = x;
    out[1] = y - half;
    out[2] = drawArea[2];
    out[3] = out[1] + across + 3;
  } else {
    // Later columns lie to the left of the first.
    const int right = x + half + font->base.size + 3;
    out[0] = right - 3 - across;
    out[1] = y;
    out[2] = right;
    out[3] = drawArea[3];
  }
  if (out[0] >= drawArea[2]) return false;
  out[0] = std::clamp(out[0], drawArea[0], drawArea[2]);
  out[1] = std::clamp(out[1], drawArea[1], drawArea[3]);
  out[2] = std::clamp(out[2], drawArea[0], drawArea[2]);
  out[3] = std::clamp(out[3], drawArea[1], drawArea[3]);
  return out[2] > out[0] && out[3] > out[1];
}

bool Font_SubtractEmulationRectScaled(FONT_HANDLE* font, int x, int y, double xScale, double yScale,
                                      const char16_t* text, int vertical, const int32_t drawArea[4], int32_t out[4]) {
  const int sized = static_cast<int>(font->base.size * yScale);
  int measured[2] = {0, 0};
  Font_LayoutAndDraw(0, 0, 0, xScale, yScale, text, 0, nullptr, nullptr, font, 0, -1, vertical, measured);
  // Where the layout puts its first line (moved by half the extra height),
  // and how far its lines reach across: a glyph lies inside its cell, the
  // font's height down from the line (across to the left for vertical text,
  // whose first column ends the font's height right of its base).
  const int shift =
      font->base.extraHeight != 0 ? static_cast<int>(font->base.extraHeight * (vertical ? xScale : yScale)) / 2 : 0;
  if (!vertical) {
    out[0] = x;
    out[1] = std::min(y, y - shift);
    out[2] = drawArea[2];
    out[3] = std::max(y + sized + 3, y - shift + measured[1] + 1);
  } else {
    const int height = static_cast<int>(font->base.height * yScale);
    const int base = x - shift;
    out[0] = std::min(x, base - (measured[0] - height) - 1);
    out[1] = y;
    out[2] = std::max(x + sized + 3, base + static_cast<int>(font->base.height * xScale) + 2);
    out[3] = drawArea[3];
  }
  return out[0] < drawArea[2];
}

}  // namespace DaDor
