/*
 * Draws pictures, vertex lists and simple shapes in 2D, through the device or by software into the
 * target image of the draw state. Most entries start with a prologue that answers 0 for an empty
 * draw area, waits on the window and enters 2D mode on hardware. Turned, scaled and cut-out
 * variants are worked out here and passed on to a few basic entries. Device draws run inside
 * DeviceDraw, which needs the rectangle they cover for the subtract emulation. DrawStateRecord is
 * shared by both paths, so code that changes its area, colour or blending for one draw puts it
 * back afterwards.
 */
#include "lib/graphics/draw2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "lib/base/pump.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/image/color_format.h"
#include "lib/soft/circle.h"
#include "lib/soft/line.h"
#include "lib/soft/rotate.h"
#include "lib/soft/triangle.h"

namespace DaDor {

namespace {

// Scratch for the coloured copy that Draw2D_PrimitiveList makes. It grows to the largest list so
// far and is kept between draws until Draw2D_FreeWorkBuffers. Pointer and size change together: a
// null pointer goes with 0 bytes.
ScreenVertex* g_vertexBuffer = nullptr;
size_t g_vertexBufferBytes = 0;

// Software draws and the whole-dot positions given to the device share this conversion, so that
// Draw2D_GraphRotatedXYTexelAt works with the same dots as the draw it answers for.
int Trunc(float v) { return MemImg_FloatToInt(v); }

// The graph entries choose device or software by this answer, so the choice follows the graph's
// own texture set and not Graphics_IsHardware. A missing record or texture set counts as software.
bool HasDeviceTextures(const GRAPHRECORD* g) { return g && g->texSet && g->texSet->format.deviceTextures; }

// Clamps each edge of r into the draw area.
GraphRect ClampToArea(GraphRect r) {
  // The edges are clamped one by one, so a rectangle wholly outside collapses onto the border: 700
  // to 800 in an area of 0 to 640 becomes 640 to 640. std::clamp needs the area's left and top to
  // be no greater than its right and bottom.
  const GraphRect& a = DrawStateRecord.area;
  r.left = std::clamp(r.left, a.left, a.right);
  r.right = std::clamp(r.right, a.left, a.right);
  r.top = std::clamp(r.top, a.top, a.bottom);
  r.bottom = std::clamp(r.bottom, a.top, a.bottom);
  return r;
}

GraphRect Sorted(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// A device draw, wrapped in the subtract emulation when the device needs it.
template <class Draw>
int DeviceDraw(const GraphRect& covered, Draw draw) {
  // The draw runs once on either route and its result is what comes back. Under the emulation
  // Begin and End get the same clamped rectangle, and End follows even when the draw failed, so
  // that the two stay paired.
  if (!DrawState_NeedsSubBlendEmulation()) return draw();
  const GraphRect r = ClampToArea(covered);
  DrawState_SubBlendEmulationBegin(&r);
  const int result = draw();
  DrawState_SubBlendEmulationEnd(&r);
  return result;
}

// What the prologue found for one draw. The records belong to the handle table and are looked up
// again for the next draw; blend is null when no blend graph applies, and device says which path
// to take.
struct GraphDraw {
  GRAPHRECORD* graph;
  GRAPHRECORD* blend;
  bool device;
};

// The common prologue of the graph entries. Returns 1 to go on (out filled),
// 0 or -1 to return that at once.
int GraphPrologue(int handle, bool checkStarted, GraphDraw* out) {
  // Draw2D_Graph and Draw2D_GraphQuadList ask for this check. It comes before the area test, so
  // that a call made too early gives -1 and not 0.
  if (checkStarted && !DrawStateRecord.initialised) return -1;
  // An empty area ends the call before the handle is looked up, so even a bad handle gives 0 here.
  if (DrawStateRecord.areaEmpty) return 0;
  Window_WaitWhileInactive();
  GRAPHRECORD* g = GraphHandle_GetRecord(handle, 0);
  if (!g || !g->texSet) return -1;
  GRAPHRECORD* blend = nullptr;
  if (GraphicsBlendGraph >= 1) {
    blend = GraphHandle_GetRecord(GraphicsBlendGraph, 0);
    // The software path needs a blend picture at least as large as the graph: a 64 x 64 graph with
    // a 32 x 64 blend picture is refused with -1. On hardware the sizes aren't compared.
    if (blend && !Graphics_IsHardware() && (blend->width < g->width || blend->height < g->height)) return -1;
  }
  if (g->movieHandle != -1 && DrawState_GetHooks().movieUpdateFrame) {
    DrawState_GetHooks().movieUpdateFrame(g->movieHandle, 0);
    g = GraphHandle_GetRecord(handle, 0);  // the frame update may move the record
    if (!g || !g->texSet) return -1;
  }
  if (Graphics_IsHardware() && !DrawStateRecord.transform.projection2DSet) Graphics_Enter2DMode();
  *out = {g, blend, HasDeviceTextures(g)};
  return 1;
}

// The common prologue of the shape entries; 1 to go on.
int ShapePrologue() {
  // Shapes have no handle that could be bad, so the answer is 0 or 1. The caller returns anything
  // but 1 as its own result.
  if (DrawStateRecord.areaEmpty) return 0;
  Window_WaitWhileInactive();
  if (Graphics_IsHardware() && !DrawStateRecord.transform.projection2DSet) Graphics_Enter2DMode();
  return 1;
}

// Null without a usable target. The software wrappers then draw nothing and still return 0, so a
// missing target isn't an error to the caller.
MEMIMG* SoftTarget() {
  MEMIMG* t = DrawStateRecord.softTarget;
  return t && MemImg_IsValid(t) ? t : nullptr;
}

const MEMIMG* SoftImage(int graph) {
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  return g && MemImg_IsValid(&g->softImage) ? &g->softImage : nullptr;
}

int GraphWidth(int graph, int* w, int* h) { return GraphHandle_GetSize(graph, w, h); }

// Narrows the draw area to r intersected with the current one for the
// length of one draw; the previous area comes back with Restore.
class NarrowedArea {
 public:
  // Saves the area in its three forms: whole dots, floats and the empty flag. It must live as a
  // local around the draw, since the destructor puts them back.
  explicit NarrowedArea(const GraphRect& r) {
    const DRAWSTATE& s = DrawStateRecord;
    saved_ = s.area;
    std::memcpy(savedF_, s.areaF, sizeof savedF_);
    savedEmpty_ = s.areaEmpty;
    GraphRect n{std::max(r.left, saved_.left), std::max(r.top, saved_.top), std::min(r.right, saved_.right),
                std::min(r.bottom, saved_.bottom)};
    // Right and bottom lie outside the area, so equal edges are already empty. A cut-out of 700 to
    // 800 in an area of 0 to 640 gives left 700 and right 640. The state is then left alone, and
    // empty_ tells the destructor that there is nothing to restore.
    empty_ = n.left >= n.right || n.top >= n.bottom;
    if (empty_) return;
    Store(n, 0);
  }
  ~NarrowedArea() {
    if (empty_) return;
    Store(saved_, savedEmpty_);
    // Store has just filled areaF from the whole-dot edges, so the saved floats go in after it;
    // the other way round they would be overwritten.
    std::memcpy(DrawStateRecord.areaF, savedF_, sizeof savedF_);
  }
  bool empty() const { return empty_; }

 private:
  static void Store(const GraphRect& r, int empty) {
    DRAWSTATE& s = DrawStateRecord;
    s.area = r;
    s.areaF[0] = static_cast<float>(r.left);
    s.areaF[1] = static_cast<float>(r.top);
    s.areaF[2] = static_cast<float>(r.right);
    s.areaF[3] = static_cast<float>(r.bottom);
    s.areaEmpty = empty;
    DrawState_ApplySoftArea(r);
    // A device clips to the area it was given: it gets the narrowed one
    // and the one before again.
    if (Graphics_IsHardware() && !empty) GraphicsDevice_ApplyDrawArea();
  }
  GraphRect saved_;
  float savedF_[4];
  int savedEmpty_;
  bool empty_;
};

// Rotated covered rectangle: the graph's corners about its centre, turned
// by the angle (as float), scaled and moved, widened by 5 dots.
GraphRect RotatedCover(int x, int y, int w, int h, double scale, double angle) {
  const float a = static_cast<float>(angle);
  const double s = std::sin(a), c = std::cos(a);
  // Whole-dot halves: an odd side puts the extra dot on the right and below.
  // NOLINTNEXTLINE(bugprone-integer-division)
  const double xs[2] = {static_cast<double>(-(w / 2)), static_cast<double>(w - w / 2)};
  // NOLINTNEXTLINE(bugprone-integer-division)
  const double ys[2] = {static_cast<double>(-(h / 2)), static_cast<double>(h - h / 2)};
  // The bounds start beyond any real corner, so that the first corner replaces them all.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (double px : xs)
    for (double py : ys) {
      const double rx = (px * c - py * s) * scale + x;
      const double ry = (px * s + py * c) * scale + y;
      minX = std::min(minX, rx);
      maxX = std::max(maxX, rx);
      minY = std::min(minY, ry);
      maxY = std::max(maxY, ry);
    }
  // A 5 x 4 graph at (100, 100), unturned and at scale 1, has corners from 98 to 103 across and 98
  // to 102 down. With the margin the cover is 93 to 108 and 93 to 107.
  return {Math_DoubleToInt(minX - 5), Math_DoubleToInt(minY - 5), Math_DoubleToInt(maxX + 5),
          Math_DoubleToInt(maxY + 5)};
}

// Multiplies a vertex colour by the bright colour and the blend parameter.
struct Modulation {
  bool on;
  int bb, bg, br, ba;
};
// Reads the factors for vertex colours once per list. The bright colour is stored blue first, so
// index 0 goes with b and index 2 with r.
Modulation CurrentModulation() {
  const DRAWSTATE& s = DrawStateRecord;
  const bool white = DrawState_BrightRgb() == 0xFFFFFFu;
  Modulation m{};
  // Off when multiplying would change nothing: white bright colour, and either no blending or a
  // full parameter of 255. Draw2D_PrimitiveList can then hand on the caller's vertices without a
  // copy.
  m.on = !(white && (s.blendMode == DrawBlend::None || s.blendParam == 255));
  m.bb = s.bright[0];
  m.bg = s.bright[1];
  m.br = s.bright[2];
  // Without a blend mode the parameter has no say, whatever value it still holds, so alpha gets
  // the full factor.
  m.ba = s.blendMode != DrawBlend::None ? s.blendParam : 255;
  return m;
}
void Modulate(const Modulation& m, uint8_t* b, uint8_t* g, uint8_t* r, uint8_t* a) {
  *b = static_cast<uint8_t>(MemImgMulTable[m.bb][*b]);
  *g = static_cast<uint8_t>(MemImgMulTable[m.bg][*g]);
  *r = static_cast<uint8_t>(MemImgMulTable[m.br][*r]);
  *a = static_cast<uint8_t>(MemImgMulTable[m.ba][*a]);
}

// Graph handling of the vertex lists: 1 when the device draws (graph set to
// the record or null), 0 when nothing is drawn, -1 for a bad handle.
int VertexListGraph(int graph, GRAPHRECORD** out) {
  *out = nullptr;
  // Drawing without a texture is left to the device: the answer 1 comes with a null record, which
  // the callers pass on as it is.
  if (graph == kGraphNone) return Graphics_IsHardware() ? 1 : 0;
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  if (!g || !g->texSet) return -1;
  if (g->movieHandle != -1 && DrawState_GetHooks().movieUpdateFrame) {
    DrawState_GetHooks().movieUpdateFrame(g->movieHandle, 0);
    g = GraphHandle_GetRecord(graph, 0);
    if (!g || !g->texSet) return -1;
  }
  *out = g;
  // A 0 from here leaves the record in *out. Draw2D_PrimitiveList tells by it a software picture,
  // which it can still draw, from having no graph at all.
  return HasDeviceTextures(g) ? 1 : 0;
}

// A derived graph of a rectangle for one draw; deleted when it goes.
class TempDerived {
 public:
  // Owns the derived handle, so it must stay a local that nobody copies: a copy would delete the
  // same handle again. Callers test handle() for a negative value, which means that the graph
  // couldn't be made.
  TempDerived(int srcX, int srcY, int width, int height, int graph)
      : handle_(GraphHandle_CreateDerived(srcX, srcY, width, height, graph)) {}
  ~TempDerived() {
    if (handle_ >= 0) Handle_Delete(handle_);
  }
  int handle() const { return handle_; }

 private:
  int handle_;
};

}  // namespace

// ---------------------------------------------------------------- graphs

int Draw2D_Graph(int x, int y, int graph, int trans) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, true, &d); r != 1) return r;
  if (!d.device) return SoftRender_DrawGraph(x, y, graph, trans);
  const GraphRect cover{x, y, x + d.graph->width, y + d.graph->height};
  return DeviceDraw(cover, [&] {
    // The last argument is 1 from the whole-dot entries and 0 from their F twins; the stretched
    // and rotated pairs below keep to the same rule.
    return GraphicsDevice_RenderGraph(x, y, static_cast<float>(x), static_cast<float>(y), d.graph, d.blend, trans, 1);
  });
}

int Draw2D_GraphF(float x, float y, int graph, int trans) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, false, &d); r != 1) return r;
  // The whole-dot position serves the software draw and the cover. The device gets it together
  // with the exact floats.
  const int ix = Trunc(x), iy = Trunc(y);
  if (!d.device) return SoftRender_DrawGraph(ix, iy, graph, trans);
  const GraphRect cover{ix, iy, ix + d.graph->width, iy + d.graph->height};
  return DeviceDraw(cover, [&] { return GraphicsDevice_RenderGraph(ix, iy, x, y, d.graph, d.blend, trans, 0); });
}

int Draw2D_GraphTurned(int x, int y, int graph, int trans) {
  int w, h;
  if (GraphWidth(graph, &w, &h) < 0) return -1;
  // Mirrors by giving the right edge as the first one: a graph 32 wide at x = 10 is stretched from
  // 42 to 10. The size is read first because that edge depends on it, so a bad handle gives -1
  // even with an empty area.
  return Draw2D_GraphStretched(x + w, y, x, y + h, graph, trans);
}

int Draw2D_GraphTurnedF(float x, float y, int graph, int trans) {
  int w, h;
  if (GraphWidth(graph, &w, &h) < 0) return -1;
  return Draw2D_GraphStretchedF(x + w, y, x, y + h, graph, trans);
}

int Draw2D_GraphStretched(int x1, int y1, int x2, int y2, int graph, int trans) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, false, &d); r != 1) return r;
  if (!d.device) return SoftRender_DrawGraphStretched(x1, y1, x2, y2, graph, trans);
  // A mirrored draw has its first edge beyond the second. The cover is sorted because ClampToArea
  // expects left before right, while the device gets the edges as given, since their order carries
  // the mirroring.
  return DeviceDraw(Sorted(x1, y1, x2, y2), [&] {
    return GraphicsDevice_RenderGraphStretched(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1),
                                               static_cast<float>(x2), static_cast<float>(y2), d.graph, d.blend, trans,
                                               1);
  });
}

int Draw2D_GraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, false, &d); r != 1) return r;
  const int i1 = Trunc(x1), j1 = Trunc(y1), i2 = Trunc(x2), j2 = Trunc(y2);
  if (!d.device) return SoftRender_DrawGraphStretched(i1, j1, i2, j2, graph, trans);
  return DeviceDraw(Sorted(i1, j1, i2, j2), [&] {
    return GraphicsDevice_RenderGraphStretched(i1, j1, i2, j2, x1, y1, x2, y2, d.graph, d.blend, trans, 0);
  });
}

int Draw2D_GraphRotated(int x, int y, double scale, double angle, int graph, int trans, int turn) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, false, &d); r != 1) return r;
  if (!d.device)
    return SoftRender_DrawGraphRotated(static_cast<float>(x), static_cast<float>(y), scale, angle, graph, trans, turn);
  const GraphRect cover = RotatedCover(x, y, d.graph->width, d.graph->height, scale, angle);
  return DeviceDraw(cover, [&] {
    return GraphicsDevice_RenderGraphRotated(x, y, static_cast<float>(x), static_cast<float>(y), scale, angle, d.graph,
                                             d.blend, trans, turn, 1);
  });
}

int Draw2D_GraphRotatedF(float x, float y, double scale, double angle, int graph, int trans, int turn) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, false, &d); r != 1) return r;
  if (!d.device) return SoftRender_DrawGraphRotated(x, y, scale, angle, graph, trans, turn);
  const int ix = Trunc(x), iy = Trunc(y);
  const GraphRect cover = RotatedCover(ix, iy, d.graph->width, d.graph->height, scale, angle);
  return DeviceDraw(cover, [&] {
    return GraphicsDevice_RenderGraphRotated(ix, iy, x, y, scale, angle, d.graph, d.blend, trans, turn, 0);
  });
}

int Draw2D_GraphRotatedXY(int x, int y, int pivotX, int pivotY, double scaleX, double scaleY, double angle, int graph,
                          int trans, int turn) {
  // The comparisons are exact on purpose of the route: with no turn and both scales at exactly 1
  // the pivot is a plain shift, and the whole-dot entries draw it. Whatever else comes in goes
  // through the float version.
  if (angle == 0.0 && scaleX == 1.0 && scaleY == 1.0) {
    return turn ? Draw2D_GraphTurned(x - pivotX, y - pivotY, graph, trans)
                : Draw2D_Graph(x - pivotX, y - pivotY, graph, trans);
  }
  return Draw2D_GraphRotatedXYF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(pivotX),
                                static_cast<float>(pivotY), scaleX, scaleY, angle, graph, trans, turn);
}

namespace {

// The corners of a w x h picture turned by `angle` and scaled about its
// point (pivotX, pivotY) put at (x, y), in the order the quad draw takes
// them (top-left, top-right, bottom-right, bottom-left; mirrored when
// turned over): x1, y1 ... x4, y4.
std::array<float, 8> TurnedScaledCorners(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY,
                                         double angle, int w, int h, int turn) {
  const float sx = static_cast<float>(scaleX), sy = static_cast<float>(scaleY);
  // Edges are measured from the pivot before turning. A 10 x 10 picture with pivot (5, 5) and
  // scale 2 reaches from -10 to 10, so at (100, 100) without a turn it covers 90 to 110. A quarter
  // turn takes its top-left corner (-10, -10) to (110, 90).
  const float left = -pivotX * sx, right = (w - pivotX) * sx;
  const float top = -pivotY * sy, bottom = (h - pivotY) * sy;
  const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
  auto rx = [&](float cx, float cy) { return c * cx - s * cy + x; };
  auto ry = [&](float cx, float cy) { return c * cy + s * cx + y; };
  const float tlx = rx(left, top), tly = ry(left, top), trx = rx(right, top), try_ = ry(right, top);
  const float brx = rx(right, bottom), bry = ry(right, bottom), blx = rx(left, bottom), bly = ry(left, bottom);
  // Turning over swaps the left and right corners in the list while the places stay the same. The
  // quad draw ties picture corners to list positions, so the picture comes out mirrored and no
  // flag has to be passed on.
  if (turn) return {trx, try_, tlx, tly, blx, bly, brx, bry};
  return {tlx, tly, trx, try_, brx, bry, blx, bly};
}

// The software quad's two triangles: corners top-left, top-right,
// bottom-left, bottom-right of a w x h picture.
void SoftQuadTriangles(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int w, int h,
                       MEMIMGVERTEX (&a)[3], MEMIMGVERTEX (&b)[3]) {
  // Both triangles share the edge from corner 2 to corner 3. Texture positions are in texels, with
  // w and h as the far edges, and not in the 0 to 1 range of the vertex lists.
  a[0] = {x1, y1, 0, 0};
  a[1] = {x2, y2, w, 0};
  a[2] = {x3, y3, 0, h};
  b[0] = {x2, y2, w, 0};
  b[1] = {x3, y3, 0, h};
  b[2] = {x4, y4, w, h};
}

// How Draw2D_GraphRotatedXYF draws a turned w x h picture: turned and
// scaled, as a quad of the corners (top-left, top-right, bottom-right,
// bottom-left, x then y); turned alone, as the graph turned about its
// centre texel, which lands on (centreX, centreY).
struct TurnedDraw {
  bool quad;
  std::array<float, 8> corners;
  float centreX, centreY;
};

// Shared by Draw2D_GraphRotatedXYF and Draw2D_GraphRotatedXYTexelAt, so that the texel answer
// follows the same geometry as the draw. Of the results only one half is filled: corners for a
// quad, the centre otherwise.
TurnedDraw TurnedDrawOf(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY, double angle, int w,
                        int h, int turn) {
  TurnedDraw d{};
  d.quad = scaleX != 1.0 || scaleY != 1.0;
  if (d.quad) {
    d.corners = TurnedScaledCorners(x, y, pivotX, pivotY, scaleX, scaleY, angle, w, h, turn);
    return d;
  }
  // The way from the pivot to the picture's centre, which is then turned and added to the
  // position. For a 32 x 16 picture with pivot (0, 0) that is (16, 8); a quarter turn at (100,
  // 100) makes it (-8, 16) and puts the centre at (92, 116).
  const float r = w * 0.5f - pivotX, t = h * 0.5f - pivotY;
  const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
  d.centreX = c * r - s * t + x;
  d.centreY = c * t + s * r + y;
  return d;
}

}  // namespace

int Draw2D_GraphRotatedXYF(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY, double angle,
                           int graph, int trans, int turn) {
  int w, h;
  if (GraphWidth(graph, &w, &h) < 0) return -1;
  const bool scaled = scaleX != 1.0 || scaleY != 1.0;
  // The angle is tested first, because a turned picture needs the quad or the rotated draw.
  // Without an angle, scaling alone comes down to an upright stretch, and with neither the picture
  // is just moved.
  if (angle != 0.0) {
    const TurnedDraw d = TurnedDrawOf(x, y, pivotX, pivotY, scaleX, scaleY, angle, w, h, turn);
    if (d.quad) {
      const std::array<float, 8>& c = d.corners;
      // The corners already carry the mirroring, so turn isn't handed on here; the rotated draw
      // below still needs it.
      return Draw2D_GraphQuadFEx(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], graph, trans, 1);
    }
    return Draw2D_GraphRotatedF(d.centreX, d.centreY, 1.0, angle, graph, trans, turn);
  }
  if (scaled) {
    // With x = 100, pivot 5, scale 2 and a width of 10 the picture runs from 90 to 110. Turned
    // over, the two side edges change places, as in Draw2D_GraphTurnedF.
    const float left = static_cast<float>(x - scaleX * pivotX), right = static_cast<float>(left + w * scaleX);
    const float top = static_cast<float>(y - scaleY * pivotY), bottom = static_cast<float>(top + h * scaleY);
    return turn ? Draw2D_GraphStretchedF(right, top, left, bottom, graph, trans)
                : Draw2D_GraphStretchedF(left, top, right, bottom, graph, trans);
  }
  return turn ? Draw2D_GraphTurnedF(x - pivotX, y - pivotY, graph, trans)
              : Draw2D_GraphF(x - pivotX, y - pivotY, graph, trans);
}

// Tells which texel the same call of Draw2D_GraphRotatedXYF would show at the dot (px, py), by
// asking the rasteriser that would draw it. 1 comes with the column and row, 0 means that the dot
// isn't covered, and -1 stands for a zero angle or an unusable graph. It draws nothing itself.
int Draw2D_GraphRotatedXYTexelAt(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY,
                                 double angle, int graph, int turn, int px, int py, int* col, int* row) {
  // Without an angle the draw takes the stretched or plain route, which this function doesn't
  // model.
  if (angle == 0.0) return -1;
  GRAPHRECORD* g = GraphHandle_GetRecord(graph, 0);
  if (!g || !g->texSet || g->width <= 0 || g->height <= 0) return -1;
  const int w = g->width, h = g->height;
  const TurnedDraw d = TurnedDrawOf(x, y, pivotX, pivotY, scaleX, scaleY, angle, w, h, turn);
  int32_t u = 0, v = 0;
  if (HasDeviceTextures(g)) {
    // The device's own rasteriser on the record the draw gives it.
    const std::array<float, 8>& c = d.corners;
    // As Draw2D_GraphQuadFEx hands the corners to the device.
    const float corners[8] = {c[0], c[1], c[2], c[3], c[6], c[7], c[4], c[5]};
    const GraphQuadDrawF quad{corners, g, nullptr, 0, 1};
    const GraphRotateDraw rotated{
        Trunc(d.centreX), Trunc(d.centreY), d.centreX, d.centreY, 1.0, angle, g, nullptr, 0, turn, 0};
    DrawnTexelQuestion question{};
    // One of the two pointers is set and the other null, following the route the draw would take.
    question.quad = d.quad ? &quad : nullptr;
    question.rotated = d.quad ? nullptr : &rotated;
    question.x = px;
    question.y = py;
    const int answer = GraphicsDevice_DrawnTexelAt(question);
    // An answer other than 1 is passed straight on, and the caller's col and row keep their old
    // values.
    if (answer != 1) return answer;
    u = question.column;
    v = question.row;
  } else if (d.quad) {
    // As Draw2D_GraphQuadFEx hands the corners to the software quad.
    const std::array<float, 8>& c = d.corners;
    MEMIMGVERTEX a[3], b[3];
    SoftQuadTriangles(Trunc(c[0]), Trunc(c[1]), Trunc(c[2]), Trunc(c[3]), Trunc(c[6]), Trunc(c[7]), Trunc(c[4]),
                      Trunc(c[5]), w, h, a, b);
    // The second triangle is drawn over the first.
    if (!MemImg_TriangleTexelAt(b, w, h, px, py, &u, &v) && !MemImg_TriangleTexelAt(a, w, h, px, py, &u, &v)) return 0;
  } else {
    // As SoftRender_DrawGraphRotated walks it.
    if (!MemImg_RotatedTexelAt(w, h, Trunc(d.centreX), Trunc(d.centreY), static_cast<float>(angle), 1.0f, 1.0f, turn,
                               px, py, &u, &v))
      return 0;
  }
  // Either pointer may be null when the caller needs just the other value, or only whether the dot
  // is covered.
  if (col) *col = u;
  if (row) *row = v;
  return 1;
}

int Draw2D_GraphQuadEx(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int graph, int trans, int flag) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, false, &d); r != 1) return r;
  // This entry takes its corners round the outline, while the software and device quads take them
  // row by row. Corners 3 and 4 therefore change places on both routes; in the old order the quad
  // would cross over itself. The cover needs no order.
  if (!d.device) return SoftRender_DrawGraphQuad(x1, y1, x2, y2, x4, y4, x3, y3, graph, trans);
  const int32_t corners[8] = {x1, y1, x2, y2, x4, y4, x3, y3};
  const GraphRect cover{std::min({x1, x2, x3, x4}), std::min({y1, y2, y3, y4}), std::max({x1, x2, x3, x4}),
                        std::max({y1, y2, y3, y4})};
  return DeviceDraw(cover, [&] { return GraphicsDevice_RenderGraphQuad(corners, d.graph, d.blend, trans, flag); });
}

int Draw2D_GraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int graph, int trans) {
  return Draw2D_GraphQuadEx(x1, y1, x2, y2, x3, y3, x4, y4, graph, trans, 0);
}

int Draw2D_GraphQuadFEx(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                        int trans, int flag) {
  GraphDraw d;
  if (int r = GraphPrologue(graph, false, &d); r != 1) return r;
  if (!d.device) return SoftRender_DrawGraphQuadF(x1, y1, x2, y2, x4, y4, x3, y3, graph, trans);
  const float corners[8] = {x1, y1, x2, y2, x4, y4, x3, y3};
  // The corners become whole dots before the smallest and largest are picked, so the cover is
  // built from integers like that of the whole-dot quad.
  const int xs[4] = {Trunc(x1), Trunc(x2), Trunc(x3), Trunc(x4)};
  const int ys[4] = {Trunc(y1), Trunc(y2), Trunc(y3), Trunc(y4)};
  const GraphRect cover{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                        *std::max_element(ys, ys + 4)};
  return DeviceDraw(cover, [&] { return GraphicsDevice_RenderGraphQuadF(corners, d.graph, d.blend, trans, flag); });
}

int Draw2D_GraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                      int trans) {
  return Draw2D_GraphQuadFEx(x1, y1, x2, y2, x3, y3, x4, y4, graph, trans, 0);
}

int Draw2D_GraphRect(int x, int y, int srcX, int srcY, int width, int height, int graph, int trans, int turn) {
  if (width < 1 || height < 1) return -1;
  int w = 0, h = 0;
  if (turn && GraphWidth(graph, &w, &h) < 0) return -1;
  // The cut-out is made by clipping: the whole picture is drawn, shifted so that the wanted part
  // falls into the narrowed area. With srcX = 32 and x = 100 the picture starts at 68, and its
  // column 32 lands on 100.
  NarrowedArea area({x, y, x + width, y + height});
  // An empty cut-out draws nothing; the area is left as it was.
  if (area.empty()) return 0;
  if (!turn) return Draw2D_Graph(x - srcX, y - srcY, graph, trans);
  // In the mirrored picture the columns run from right to left, so the shift counts from the other
  // side. With w = 64, srcX = 32, width = 16 and x = 100 it starts at 84; column 32 lands on 115
  // and column 47 on 100, the two ends of the cut-out.
  return Draw2D_GraphTurned(x + srcX + width - w, y - srcY, graph, trans);
}

int Draw2D_GraphRectStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int width, int height, int graph,
                              int trans) {
  int w, h;
  if (width < 1 || height < 1 || GraphWidth(graph, &w, &h) < 0) return -1;
  const bool mirrorX = x2 < x1, mirrorY = y2 < y1;
  const GraphRect dest = Sorted(x1, y1, x2, y2);
  NarrowedArea area(dest);
  if (area.empty()) return 0;
  // Screen dots per texel of the cut-out. The size test above keeps the divisor at 1 or more, and
  // the area test has ruled out a destination without width or height.
  const double sx = static_cast<double>(dest.right - dest.left) / width;
  const double sy = static_cast<double>(dest.bottom - dest.top) / height;
  int X1, X2, Y1, Y2;
  // The whole picture is stretched at this scale and the narrowed area cuts it. Showing 16 columns
  // from srcX = 32 of a 64 wide picture in 100 to 132 gives sx = 2, X1 = 100 - 64 = 36 and X2 =
  // 100 + 64 = 164.
  if (!mirrorX) {
    X1 = dest.left - Math_DoubleToInt(srcX * sx);
    X2 = dest.left + Math_DoubleToInt((w - srcX) * sx);
  } else {
    // Mirrored, the same sums run from the right edge: for the numbers above X1 = 132 + 64 = 196
    // and X2 = 132 - 64 = 68. X2 being the smaller makes the stretched draw mirror the picture.
    X1 = dest.right + Math_DoubleToInt(srcX * sx);
    X2 = dest.right - Math_DoubleToInt((w - srcX) * sx);
  }
  if (!mirrorY) {
    Y1 = dest.top - Math_DoubleToInt(srcY * sy);
    Y2 = dest.top + Math_DoubleToInt((h - srcY) * sy);
  } else {
    Y1 = dest.bottom + Math_DoubleToInt(srcY * sy);
    Y2 = dest.bottom - Math_DoubleToInt((h - srcY) * sy);
  }
  return Draw2D_GraphStretched(X1, Y1, X2, Y2, graph, trans);
}

int Draw2D_GraphRectF(float x, float y, int srcX, int srcY, int width, int height, int graph, int trans, int turn) {
  if (width < 1 || height < 1) return -1;
  // NarrowedArea knows whole dots only, so a cut-out at a fractional place is drawn as a graph of
  // its own, which lasts until this function returns.
  TempDerived tmp(srcX, srcY, width, height, graph);
  if (tmp.handle() < 0) return -1;
  const int r = turn ? Draw2D_GraphTurnedF(x, y, tmp.handle(), trans) : Draw2D_GraphF(x, y, tmp.handle(), trans);
  // Results are levelled to -1 or 0 here, as in the other entries that use a derived graph.
  return r < 0 ? -1 : 0;
}

int Draw2D_GraphRectStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                               int graph, int trans) {
  if (width < 1 || height < 1) return -1;
  TempDerived tmp(srcX, srcY, width, height, graph);
  if (tmp.handle() < 0) return -1;
  return Draw2D_GraphStretchedF(x1, y1, x2, y2, tmp.handle(), trans) < 0 ? -1 : 0;
}

int Draw2D_GraphRectQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int srcX, int srcY, int width,
                         int height, int graph, int trans) {
  if (width < 1 || height < 1) return -1;
  TempDerived tmp(srcX, srcY, width, height, graph);
  if (tmp.handle() < 0) return -1;
  return Draw2D_GraphQuadEx(x1, y1, x2, y2, x3, y3, x4, y4, tmp.handle(), trans, 0) < 0 ? -1 : 0;
}

int Draw2D_GraphWithBlendGraph(int x, int y, int graph, int trans, int blendGraph, int borderParam, int borderRange) {
  // These values are read before the switch, because the second DrawState_SetBlendGraphParam needs
  // them to bring the caller's blend graph and border back after the draw.
  const int previous = GraphicsBlendGraph;
  const int prevParam = DrawStateRecord.blendGraphBorderParam;
  const int prevRange = DrawStateRecord.blendGraphBorderRange;
  DrawState_SetBlendGraphParam(blendGraph, 1, borderParam, borderRange);
  Draw2D_Graph(x, y, graph, trans);
  DrawState_SetBlendGraphParam(previous, 1, prevParam, prevRange);
  return 0;
}

int Draw2D_GraphQuadList(const GraphQuadList* list) {
  if (!list) return -1;
  GraphDraw d;
  if (int r = GraphPrologue(list->graph, true, &d); r != 1) return r;
  // The list is drawn by the device alone; for a software picture the call ends with 0 and nothing
  // drawn.
  if (!d.device) return 0;
  // The emulation covers every quad of the list.
  GraphRect cover{0, 0, 0, 0};
  if (list->count > 0 && list->quads) {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    // The loop runs over corners, four to a quad, with four floats to a corner of which the first
    // two are x and y. A list of 2 quads is 8 corners in 32 floats. The 64-bit count keeps the
    // product from overflowing for a very long list.
    for (int64_t i = 0; i < static_cast<int64_t>(list->count) * 4; ++i) {
      const float* c = list->quads + i * 4;
      minX = std::min(minX, c[0]);
      maxX = std::max(maxX, c[0]);
      minY = std::min(minY, c[1]);
      maxY = std::max(maxY, c[1]);
    }
    cover = {Trunc(minX), Trunc(minY), Trunc(maxX), Trunc(maxY)};
  }
  return DeviceDraw(cover, [&] { return GraphicsDevice_RenderGraphQuadList(list, d.graph, d.blend); });
}

// ---------------------------------------------------------------- vertex lists

int Draw2D_PrimitiveList(const ScreenVertex* vertices, int count, int primitiveType, int graph, int trans) {
  Window_WaitWhileInactive();
  GRAPHRECORD* g;
  const int use = VertexListGraph(graph, &g);
  // A software picture can be drawn as a triangle list only. Its other primitive types fall
  // through to the next test and return 0.
  if (use == 0 && g && !Graphics_IsHardware() && primitiveType == kTriangleList) {
    if (DrawStateRecord.areaEmpty || count <= 0 || !vertices) return 0;
    return SoftRender_DrawTriangleList(vertices, count, graph, trans);
  }
  if (use <= 0) return use;
  if (DrawStateRecord.areaEmpty || count <= 0 || !vertices) return 0;
  const ScreenVertex* draw = vertices;
  const Modulation m = CurrentModulation();
  // The vertices are const and belong to the caller, so the bright colour and the blend parameter
  // are multiplied into a copy.
  if (m.on) {
    const size_t bytes = static_cast<size_t>(count) * sizeof(ScreenVertex);
    // The old contents aren't needed, so the buffer is freed before the larger one is asked for.
    // If that fails, pointer and size are null and 0, and the next list tries again.
    if (g_vertexBufferBytes < bytes) {
      Memory_Free(g_vertexBuffer);
      g_vertexBuffer = static_cast<ScreenVertex*>(Memory_Alloc(bytes, kGraphicsMemoryTag, __LINE__));
      g_vertexBufferBytes = g_vertexBuffer ? bytes : 0;
      if (!g_vertexBuffer) return -1;
    }
    for (int i = 0; i < count; ++i) {
      ScreenVertex v = vertices[i];
      Modulate(m, &v.b, &v.g, &v.r, &v.a);
      g_vertexBuffer[i] = v;
    }
    draw = g_vertexBuffer;
  }
  if (Graphics_IsHardware() && !DrawStateRecord.transform.projection2DSet) Graphics_Enter2DMode();
  // The bounds of the vertices aren't gathered here, so the emulation is given the whole draw
  // area.
  return DeviceDraw(DrawStateRecord.area,
                    [&] { return GraphicsDevice_RenderPrimitiveList(draw, count, primitiveType, g, trans); });
}

int Draw2D_PrimitiveUV(const ColorUVVertex* vertices, int count, int primitiveType, int graph, int trans,
                       int relativeUV) {
  Window_WaitWhileInactive();
  GRAPHRECORD* g;
  const int use = VertexListGraph(graph, &g);
  if (use <= 0) return use;
  if (DrawStateRecord.areaEmpty || count <= 0 || !vertices) return 0;
  // Relative u, v over a graph that is not one whole texture map into its
  // first piece's part of that piece's texture.
  float su = 1.0f, sv = 1.0f, ou = 0.0f, ov = 0.0f;
  // Without relativeUV, or without a piece to refer to, the scale stays 1 and the offset 0, so u
  // and v pass through unchanged.
  if (relativeUV && g && g->drawPieceCount > 0 && g->drawPieces[0].piece) {
    const GRAPHDRAWPIECE& p = g->drawPieces[0];
    const float tw = static_cast<float>(p.piece->textureWidth), th = static_cast<float>(p.piece->textureHeight);
    const bool whole = g->drawPieceCount == 1 && p.srcX == 0 && p.srcY == 0 && p.width == p.piece->textureWidth &&
                       p.height == p.piece->textureHeight;
    if (!whole && tw > 0 && th > 0) {
      // A piece 64 wide at srcX = 64 in a texture 256 wide gives su = 0.25 and ou = 0.25, so u
      // from 0 to 1 becomes 0.25 to 0.5. The float divisors keep these from being integer
      // divisions.
      su = p.width / tw;
      sv = p.height / th;
      ou = p.srcX / tw;
      ov = p.srcY / th;
    }
  }
  // A buffer for this call alone, unlike that of Draw2D_PrimitiveList. It is freed after the draw
  // has returned, so a new early return between here and there would leak it.
  ScreenVertex* buf = static_cast<ScreenVertex*>(
      Memory_Alloc(static_cast<size_t>(count) * sizeof(ScreenVertex), kGraphicsMemoryTag, __LINE__));
  if (!buf) return -1;
  const Modulation m = CurrentModulation();
  float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
  for (int i = 0; i < count; ++i) {
    const ColorUVVertex& in = vertices[i];
    ScreenVertex& v = buf[i];
    v.x = in.x;
    v.y = in.y;
    // The input has just x and y. Depth comes from the draw state, and rhw = 1 leaves the screen
    // positions without perspective.
    v.z = DrawStateRecord.depth2D;
    v.rhw = 1.0f;
    v.b = in.b;
    v.g = in.g;
    v.r = in.r;
    v.a = in.a;
    if (m.on) Modulate(m, &v.b, &v.g, &v.r, &v.a);
    v.u = in.u * su + ou;
    v.v = in.v * sv + ov;
    minX = std::min(minX, in.x);
    maxX = std::max(maxX, in.x);
    minY = std::min(minY, in.y);
    maxY = std::max(maxY, in.y);
  }
  if (Graphics_IsHardware() && !DrawStateRecord.transform.projection2DSet) Graphics_Enter2DMode();
  // One dot of margin on every side, so that the conversion to whole dots can't cut into the edge
  // of the shape.
  const GraphRect cover{Trunc(minX - 1), Trunc(minY - 1), Trunc(maxX + 1), Trunc(maxY + 1)};
  const int r =
      DeviceDraw(cover, [&] { return GraphicsDevice_RenderPrimitiveBatch(buf, count, primitiveType, g, trans); });
  Memory_Free(buf);
  return r;
}

// ---------------------------------------------------------------- shapes

int Draw2D_Box(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
  return fill ? Draw2D_BoxFilled(x1, y1, x2, y2, colour) : Draw2D_BoxOutline(x1, y1, x2, y2, colour);
}

int Draw2D_BoxFilled(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (int r = ShapePrologue(); r != 1) return r;
  if (!Graphics_IsHardware()) return SoftRender_FillBox(x1, y1, x2, y2, colour);
  return DeviceDraw({x1, y1, x2, y2}, [&] { return GraphicsDevice_RenderBoxFilled(x1, y1, x2, y2, colour); });
}

int Draw2D_BoxOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (int r = ShapePrologue(); r != 1) return r;
  if (!Graphics_IsHardware()) return SoftRender_DrawBoxOutline(x1, y1, x2, y2, colour);
  return DeviceDraw({x1, y1, x2, y2}, [&] { return GraphicsDevice_RenderBoxOutline(x1, y1, x2, y2, colour); });
}

int Draw2D_Line(int x1, int y1, int x2, int y2, uint32_t colour, int thickness) {
  // Thick lines go to Draw2D_LineThick, which sends a thickness of 1 or less back here as 1. The
  // two therefore call each other once at most.
  if (thickness > 1) return Draw2D_LineThick(x1, y1, x2, y2, colour, thickness);
  if (int r = ShapePrologue(); r != 1) return r;
  if (!Graphics_IsHardware()) return SoftRender_DrawLine(x1, y1, x2, y2, colour);
  const int t = thickness;
  // The margin is the thickness, and right and bottom get one dot more because they lie outside
  // the rectangle. A line from (10, 10) to (20, 10) of thickness 1 is covered by 9 to 22 across
  // and 9 to 12 down.
  const GraphRect cover{std::min(x1, x2) - t, std::min(y1, y2) - t, std::max(x1, x2) + t + 1, std::max(y1, y2) + t + 1};
  return DeviceDraw(cover, [&] { return GraphicsDevice_RenderLine(x1, y1, x2, y2, colour); });
}

int Draw2D_LineThick(int x1, int y1, int x2, int y2, uint32_t colour, int thickness) {
  if (thickness <= 1) return Draw2D_Line(x1, y1, x2, y2, colour, 1);
  const int t = thickness;
  // An upright or level line of odd thickness is a plain box around its centre. At x = 10 with a
  // thickness of 3 it reaches from 9 to 12, which is the dots 9, 10 and 11.
  if (t % 2 == 1 && x1 == x2) return Draw2D_BoxFilled(x1 - t / 2, y1, x1 + t - t / 2, y2, colour);
  if (t % 2 == 1 && y1 == y2) return Draw2D_BoxFilled(x1, y1 - t / 2, x2, y1 + t - t / 2, colour);
  if (DrawStateRecord.areaEmpty) return 0;
  // A line without length has no direction to be thick across.
  if (x1 == x2 && y1 == y2) return 0;
  const float half = t * 0.5f;
  // This is the line's direction turned by a right angle, so dx is made from the y values. For a
  // line from (0, 0) to (30, 40) of thickness 10 it is (40, -30) with length 50, and the offset to
  // either side becomes (4, -3). The length can't be 0 after the test above.
  const float dx = static_cast<float>(y2 - y1), dy = static_cast<float>(x1 - x2);
  const float length = std::sqrt(static_cast<float>(x1 - x2) * (x1 - x2) + static_cast<float>(y2 - y1) * (y2 - y1));
  const float nx = half * dx / length, ny = half * dy / length;
  if (!Graphics_IsHardware()) {
    // The wait is needed on this route alone, since Draw2D_PrimitiveUV does its own on the other.
    Window_WaitWhileInactive();
    SoftRender_DrawQuad(Trunc(x1 + nx), Trunc(y1 + ny), Trunc(x2 + nx), Trunc(y2 + ny), Trunc(x2 - nx), Trunc(y2 - ny),
                        Trunc(x1 - nx), Trunc(y1 - ny), colour, 1);
    return 0;
  }
  int r = 0, g = 0, b = 0;
  ScreenColor_GetRgb(colour, &r, &g, &b);
  // The alpha is full here; the bright colour and the blend parameter are multiplied in by
  // Draw2D_PrimitiveUV.
  auto vertex = [&](float x, float y) {
    return ColorUVVertex{x,  y, 0.0f, 0.0f, static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r),
                         255};
  };
  // The corners go start and end along one side, then start and end along the other, unlike the
  // round order of the software quad above.
  const ColorUVVertex v[4] = {vertex(x1 + nx, y1 + ny), vertex(x2 + nx, y2 + ny), vertex(x1 - nx, y1 - ny),
                              vertex(x2 - nx, y2 - ny)};
  Draw2D_PrimitiveUV(v, 4, 5, kGraphNone, 0, 0);
  return 0;
}

int Draw2D_Circle(int x, int y, int radius, uint32_t colour, int fill, int thickness) {
  if (DrawStateRecord.areaEmpty) return 0;
  Window_WaitWhileInactive();
  if (radius < 0) return 0;
  if (Graphics_IsHardware() && !DrawStateRecord.transform.projection2DSet) Graphics_Enter2DMode();
  if (!Graphics_IsHardware()) {
    // fill counts for a thickness of 1 only. With another thickness a ring is drawn and fill isn't
    // looked at; the device route makes the same choice.
    return thickness == 1 ? SoftRender_DrawCircle(x, y, radius, colour, fill, 0, 0)
                          : SoftRender_DrawCircleOutline(x, y, radius, colour, thickness);
  }
  const GraphRect cover{x - radius - 1, y - radius - 1, x + radius + 1, y + radius + 1};
  return DeviceDraw(cover, [&] {
    return thickness == 1 ? GraphicsDevice_RenderCircle(x, y, radius, colour, fill)
                          : GraphicsDevice_RenderCircleThick(x, y, radius, colour, thickness);
  });
}

// ---------------------------------------------------------------- software wrappers

int SoftRender_DrawGraph(int x, int y, int graph, int trans) {
  MEMIMG* t = SoftTarget();
  const MEMIMG* src = SoftImage(graph);
  if (t && src) MemImg_Blit(t, src, x, y, trans, DrawState_SoftBlendImage());
  return 0;
}

int SoftRender_DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans) {
  MEMIMG* t = SoftTarget();
  const MEMIMG* src = SoftImage(graph);
  const MemImgRect r{x1, y1, x2, y2};
  if (t && src) MemImg_BlitStretched(t, src, &r, trans, DrawState_SoftBlendImage());
  return 0;
}

int SoftRender_DrawGraphRotated(float x, float y, double scale, double angle, int graph, int trans, int turn) {
  MEMIMG* t = SoftTarget();
  const MEMIMG* src = SoftImage(graph);
  if (t && src)
    MemImg_BlitRotated(t, src, Trunc(x), Trunc(y), static_cast<float>(angle), static_cast<float>(scale),
                       static_cast<float>(scale), trans, turn, DrawState_SoftBlendImage());
  return 0;
}

int SoftRender_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int graph, int trans) {
  MEMIMG* t = SoftTarget();
  const MEMIMG* src = SoftImage(graph);
  if (!t || !src) return 0;
  const MEMIMG* blend = DrawState_SoftBlendImage();
  MEMIMGVERTEX a[3], b[3];
  SoftQuadTriangles(x1, y1, x2, y2, x3, y3, x4, y4, src->width, src->height, a, b);
  MemImg_DrawTriangle(t, src, a, trans, blend, 0);
  MemImg_DrawTriangle(t, src, b, trans, blend, 0);
  return 0;
}

// Whole triangles of a list, textured from the graph's picture. A
// triangle's colour (its first vertex's) multiplies the bright colour, and
// its alpha the blend parameter (the plain copy becoming alpha blending);
// the draw state is as before afterwards.
int SoftRender_DrawTriangleList(const ScreenVertex* vertices, int count, int graph, int trans) {
  MEMIMG* t = SoftTarget();
  const MEMIMG* src = SoftImage(graph);
  if (!t || !src) return 0;
  const float w = static_cast<float>(src->width), h = static_cast<float>(src->height);
  const MEMIMG* blend = DrawState_SoftBlendImage();
  const DrawBlend mode = DrawStateRecord.blendMode;
  const int param = DrawStateRecord.blendParam;
  const uint8_t bright[3] = {DrawStateRecord.bright[0], DrawStateRecord.bright[1], DrawStateRecord.bright[2]};
  // Starts as opaque white, which multiplies to the state as it stands, so a list of plain white
  // vertices doesn't touch the draw state until the end.
  uint32_t colour = 0xFFFFFFFFu;  // a, r, g, b of the state in force
  auto apply = [&](uint32_t argb) {
    if (argb == colour) return;
    colour = argb;
    const int a = static_cast<int>(argb >> 24), r = static_cast<int>(argb >> 16 & 255);
    const int g = static_cast<int>(argb >> 8 & 255), b = static_cast<int>(argb & 255);
    // The product is taken from the bright colour saved at the start and not from the current one;
    // otherwise the colours would pile up from triangle to triangle. The saved array runs blue,
    // green, red, while the call takes red first.
    DrawState_SetBright(MemImgMulTable[bright[2]][r], MemImgMulTable[bright[1]][g], MemImgMulTable[bright[0]][b]);
    // An opaque triangle sets the original mode again, because one before it may have switched to
    // alpha blending.
    if (a == 255) {
      DrawState_SetBlendMode(mode, param);
    } else if (mode == DrawBlend::None) {
      DrawState_SetBlendMode(DrawBlend::Alpha, a);
    } else {
      // An active blend mode is kept and its parameter scaled by the alpha. The clamp keeps the
      // table index within 0 to 255.
      DrawState_SetBlendMode(mode, MemImgMulTable[std::clamp(param, 0, 255)][a]);
    }
  };
  // Leftover vertices that make no whole triangle are dropped: 7 vertices give two triangles.
  for (int i = 0; i + 2 < count; i += 3) {
    const ScreenVertex& first = vertices[i];
    apply(static_cast<uint32_t>(first.a) << 24 | static_cast<uint32_t>(first.r) << 16 |
          static_cast<uint32_t>(first.g) << 8 | first.b);
    MEMIMGVERTEX corner[3];
    for (int k = 0; k < 3; ++k) {
      const ScreenVertex& v = vertices[i + k];
      // u and v are fractions of the picture here, and the software triangle wants texels: u = 0.5
      // on a picture 64 wide becomes 32.
      corner[k] = {Trunc(v.x), Trunc(v.y), Trunc(v.u * w), Trunc(v.v * h)};
    }
    MemImg_DrawTriangle(t, src, corner, trans, blend, 0);
  }
  DrawState_SetBright(bright[2], bright[1], bright[0]);
  DrawState_SetBlendMode(mode, param);
  return 0;
}

int SoftRender_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                              int trans) {
  return SoftRender_DrawGraphQuad(Trunc(x1), Trunc(y1), Trunc(x2), Trunc(y2), Trunc(x3), Trunc(y3), Trunc(x4),
                                  Trunc(y4), graph, trans);
}

int SoftRender_FillBox(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (MEMIMG* t = SoftTarget()) {
    const MemImgRect r{x1, y1, x2, y2};
    MemImg_FillBox(t, &r, colour);
  }
  return 0;
}

int SoftRender_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (MEMIMG* t = SoftTarget()) {
    const int p = DrawStateRecord.blendParam;
    // x2 and y2 lie just outside the box, so its far sides are drawn at x2 - 1 and y2 - 1: a box
    // from 10 to 20 has its sides at 10 and 19.
    const MemImgLine lines[4] = {{x1, y1, x2 - 1, y1, colour, p},
                                 {x2 - 1, y1, x2 - 1, y2 - 1, colour, p},
                                 {x2 - 1, y2 - 1, x1, y2 - 1, colour, p},
                                 {x1, y2 - 1, x1, y1, colour, p}};
    MemImg_DrawLines(t, lines, 4);
  }
  return 0;
}

int SoftRender_DrawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (MEMIMG* t = SoftTarget()) MemImg_DrawLine(t, x1, y1, x2, y2, colour);
  return 0;
}

int SoftRender_DrawCircle(int x, int y, int radius, uint32_t colour, int fill, int evenWidth, int evenHeight) {
  if (MEMIMG* t = SoftTarget()) MemImg_DrawCircle(t, x, y, radius, colour, fill, evenWidth, evenHeight);
  return 0;
}

// Records, row by row, how far a ring's outer and inner circles reach. The table is indexed by the
// screen row itself, so it needs entries up to the area's bottom, and its flags must be zero at
// the start.
void Circle_StoreSpan(int cx, int cy, int radius, int thickness, CircleSpan* table) {
  const int top = DrawStateRecord.area.top, bottom = DrawStateRecord.area.bottom;
  // 64-bit positions: centre plus radius may leave the int range.
  auto mark = [&](int64_t row, int64_t left, int64_t right, bool inner) {
    // Rows outside the draw area have no entry to write, so this test also keeps the index within
    // the table.
    if (row < top || row >= bottom) return;
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    CircleSpan& s = table[row];
    if (!inner) {
      // Bits 1 and 2 of flags say that the outer left and right are known, bits 4 and 8 the same
      // for the inner ones. A row is marked several times: the outer circle keeps its widest reach
      // and the inner one its narrowest, which leaves the hole clear of the ring.
      if (!(s.flags & 1) || left < s.outerLeft) s.outerLeft = fit(left);
      if (!(s.flags & 2) || right > s.outerRight) s.outerRight = fit(right);
      s.flags |= 3;
    } else {
      if (!(s.flags & 4) || left > s.innerLeft) s.innerLeft = fit(left);
      if (!(s.flags & 8) || right < s.innerRight) s.innerRight = fit(right);
      s.flags |= 12;
    }
  };
  auto circle = [&](int r, bool inner) {
    // A ring thicker than its circle has an inner radius below 0. Nothing is marked for it then,
    // and the rows are filled from edge to edge.
    if (r < 0) return;
    // Walks one eighth of the circle in whole numbers and mirrors it into the other seven; d
    // decides when y steps inwards. For r = 3, d goes -3, 3, 5 and the points are (0, 3), (1, 3)
    // and (2, 2).
    int64_t x = 0, y = r, d = 3 - 2 * static_cast<int64_t>(r);
    while (x <= y) {
      mark(cy + y, cx - x, cx + x, inner);
      mark(cy - y, cx - x, cx + x, inner);
      mark(cy + x, cx - y, cx + y, inner);
      mark(cy - x, cx - y, cx + y, inner);
      if (d < 0) {
        d += 4 * x + 6;
      } else {
        d += 4 * (x - y) + 10;
        --y;
      }
      ++x;
    }
  };
  const int outer = radius + thickness / 2;
  // An even thickness can't lie evenly about the radius, so the extra dot goes outside. Radius 10
  // with thickness 3 gives circles 9 to 11, with thickness 4 circles 9 to 12.
  const int inner = radius - thickness / 2 + (thickness % 2 == 0 ? 1 : 0);
  circle(outer, false);
  circle(inner, true);
}

int SoftRender_DrawCircleOutline(int x, int y, int radius, uint32_t colour, int thickness) {
  MEMIMG* t = SoftTarget();
  // A ring thinner than a dot is no ring (its inner circle would lie
  // outside the outer one): nothing is drawn, as a device refuses it.
  if (!t || thickness < 1) return 0;
  const int top = DrawStateRecord.area.top, bottom = DrawStateRecord.area.bottom;
  if (bottom <= top) return 0;
  // The size counts from row 0 and not from top, because Circle_StoreSpan indexes by screen row.
  const size_t bytes = static_cast<size_t>(bottom) * sizeof(CircleSpan);
  if (Graphics_ReserveWorkBuffer(1, bytes) < 0) return -1;
  CircleSpan* table = static_cast<CircleSpan*>(Graphics_GetWorkBuffer(1));
  // The work buffer is reused and may hold an older ring, while a flags value of 0 has to mean
  // that a row wasn't touched.
  std::memset(table, 0, bytes);
  Circle_StoreSpan(x, y, radius, thickness, table);
  for (int row = top; row < bottom; ++row) {
    const CircleSpan& s = table[row];
    if (!s.flags) continue;
    // The inner circle's own dots belong to the ring, so the left part ends one past innerLeft and
    // the right part starts at innerRight. With radius 10 and thickness 3 the middle row's left
    // part runs from x - 11 to x - 8. Rows above or below the hole have no inner marks and become
    // one line.
    if ((s.flags & 12) && s.innerLeft < s.innerRight) {
      MemImg_DrawLine(t, s.outerLeft, row, s.innerLeft + 1, row, colour);
      MemImg_DrawLine(t, s.innerRight, row, s.outerRight + 1, row, colour);
    } else {
      MemImg_DrawLine(t, s.outerLeft, row, s.outerRight + 1, row, colour);
    }
  }
  return 0;
}

int SoftRender_DrawQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t colour, int fill) {
  MEMIMG* t = SoftTarget();
  if (!t) return 0;
  if (fill == 1) {
    // The corners come round the outline, and the quad is split along the line from corner 2 to
    // corner 4. There is no source picture, so the texture positions stay 0 and the colour is
    // passed instead.
    const MEMIMGVERTEX a[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x4, y4, 0, 0}};
    const MEMIMGVERTEX b[3] = {{x3, y3, 0, 0}, {x4, y4, 0, 0}, {x2, y2, 0, 0}};
    MemImg_DrawTriangle(t, nullptr, a, 0, nullptr, colour);
    MemImg_DrawTriangle(t, nullptr, b, 0, nullptr, colour);
    return 0;
  }
  const int p = DrawStateRecord.blendParam;
  const MemImgLine lines[4] = {{x1, y1, x2, y2, colour, p},
                               {x2, y2, x3, y3, colour, p},
                               {x3, y3, x4, y4, colour, p},
                               {x4, y4, x1, y1, colour, p}};
  MemImg_DrawLines(t, lines, 4);
  return 0;
}

// Size and pointer are cleared together, so that the next Draw2D_PrimitiveList that needs a copy
// allocates afresh and doesn't write into freed memory.
void Draw2D_FreeWorkBuffers() {
  Memory_Free(g_vertexBuffer);
  g_vertexBuffer = nullptr;
  g_vertexBufferBytes = 0;
}

}  // namespace DaDor
