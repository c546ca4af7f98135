// 2D drawing: graphs at a position, stretched, rotated, on four corners, a
// rectangle of a graph, vertex and quad lists, boxes, lines and circles on
// the current draw target.
//
// Each entry checks its arguments against the draw state (draw_state.h) and
// hands the work to the active back end through the device operation table
// or, for a graph without device textures and for shapes in software mode,
// to the software renderer through the SoftRender_ wrappers, which draw onto
// the software draw target and always report 0. Around a device draw in
// blend mode 3 on a device that cannot subtract-blend the entry runs the
// subtract emulation over the rectangle the draw covers.
//
// Positions are in dots of the draw target, x right, y down; rectangles are
// {left, top, right, bottom} with right and bottom exclusive; float
// positions become integers by truncation toward zero.
//
// Results: 0 when nothing had to be drawn or the draw succeeded, -1 on a bad
// argument, otherwise the device operation's result. Every entry returns 0
// without drawing while the draw area is empty.
#pragma once
#include <cstdint>

#include "lib/graphics/device.h"

namespace DaDor {

// The 2D vertex of the vertex lists and of the device's 2D batches.
struct ScreenVertex {
  float x, y, z, rhw;
  uint8_t b, g, r, a;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

// The vertex of Draw2D_PrimitiveUV.
struct ColorUVVertex {
  float x, y, u, v;
  uint8_t b, g, r, a;
};
static_assert(sizeof(ColorUVVertex) == 20);

// Argument of Draw2D_GraphQuadList: `count` quads of four corners (top-left,
// top-right, bottom-left, bottom-right), each x, y, u, v.
struct GraphQuadList {
  int32_t count;
  const float* quads;  // count * 16 floats
  int32_t graph;
  int32_t flags;  // passed to the device
};
using QuadListRecord = GraphQuadList;

// One row of the circle span table. The x values are 32-bit so that rings
// far outside a 16-bit range land where they belong.
struct CircleSpan {
  int32_t outerLeft, outerRight, innerLeft, innerRight;
  int32_t flags;  // bit 0 outer left, 1 outer right, 2 inner left, 3 inner right
};

constexpr int kGraphNone = -5;  // vertex lists without a texture

// --- Graphs ---
int Draw2D_Graph(int x, int y, int graph, int trans);
int Draw2D_GraphF(float x, float y, int graph, int trans);
int Draw2D_GraphTurned(int x, int y, int graph, int trans);
int Draw2D_GraphTurnedF(float x, float y, int graph, int trans);
int Draw2D_GraphStretched(int x1, int y1, int x2, int y2, int graph, int trans);
int Draw2D_GraphStretchedF(float x1, float y1, float x2, float y2, int graph, int trans);
int Draw2D_GraphRotated(int x, int y, double scale, double angle, int graph, int trans, int turn);
int Draw2D_GraphRotatedF(float x, float y, double scale, double angle, int graph, int trans, int turn);
int Draw2D_GraphRotatedXY(int x, int y, int pivotX, int pivotY, double scaleX, double scaleY, double angle, int graph,
                          int trans, int turn);
int Draw2D_GraphRotatedXYF(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY, double angle,
                           int graph, int trans, int turn);
// The texel of the graph that Draw2D_GraphRotatedXYF, with the same
// placement and a turn, puts on dot (px, py) of the draw target, by the rule
// of the renderer that draws the graph: the software walk of that draw, or
// the device's own rasteriser on the vertices the draw sends it. 1 with its
// column and row, 0 where no texel of the graph lands on the dot, -1 for an
// angle of 0 (the caller follows the unturned draw's rule) or no graph.
int Draw2D_GraphRotatedXYTexelAt(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY,
                                 double angle, int graph, int turn, int px, int py, int* col, int* row);
// Corners top-left, top-right, bottom-right, bottom-left.
int Draw2D_GraphQuadEx(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int graph, int trans, int flag);
int Draw2D_GraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int graph, int trans);
int Draw2D_GraphQuadFEx(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                        int trans, int flag);
int Draw2D_GraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                      int trans);
int Draw2D_GraphRect(int x, int y, int srcX, int srcY, int width, int height, int graph, int trans, int turn);
int Draw2D_GraphRectF(float x, float y, int srcX, int srcY, int width, int height, int graph, int trans, int turn);
int Draw2D_GraphRectStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int width, int height, int graph,
                              int trans);
int Draw2D_GraphRectStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                               int graph, int trans);
int Draw2D_GraphRectQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int srcX, int srcY, int width,
                         int height, int graph, int trans);
int Draw2D_GraphWithBlendGraph(int x, int y, int graph, int trans, int blendGraph, int borderParam, int borderRange);
int Draw2D_GraphQuadList(const GraphQuadList* list);

// --- Vertex lists ---
// Primitive kinds of the vertex lists.
inline constexpr int kTriangleList = 4;
// On a device every kind is drawn; in software only triangle lists
// (kTriangleList) over a graph, as software triangles of one colour each
// (their first vertex's). Draw2D_PrimitiveUV draws nothing in software.
int Draw2D_PrimitiveList(const ScreenVertex* vertices, int count, int primitiveType, int graph, int trans);
int Draw2D_PrimitiveUV(const ColorUVVertex* vertices, int count, int primitiveType, int graph, int trans,
                       int relativeUV);

// --- Shapes (colours are screen colour codes) ---
int Draw2D_Box(int x1, int y1, int x2, int y2, uint32_t colour, int fill);
int Draw2D_BoxFilled(int x1, int y1, int x2, int y2, uint32_t colour);
int Draw2D_BoxOutline(int x1, int y1, int x2, int y2, uint32_t colour);
int Draw2D_Line(int x1, int y1, int x2, int y2, uint32_t colour, int thickness);
int Draw2D_LineThick(int x1, int y1, int x2, int y2, uint32_t colour, int thickness);
int Draw2D_Circle(int x, int y, int radius, uint32_t colour, int fill, int thickness);

// --- Software wrappers (onto the software draw target; return 0) ---
int SoftRender_DrawGraph(int x, int y, int graph, int trans);
int SoftRender_DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans);
int SoftRender_DrawGraphRotated(float x, float y, double scale, double angle, int graph, int trans, int turn);
// Corners top-left, top-right, bottom-left, bottom-right.
int SoftRender_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int graph, int trans);
// Triangles (three vertices each, u and v 0..1 over the graph's picture).
int SoftRender_DrawTriangleList(const ScreenVertex* vertices, int count, int graph, int trans);
int SoftRender_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                              int trans);
int SoftRender_FillBox(int x1, int y1, int x2, int y2, uint32_t colour);
int SoftRender_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour);
int SoftRender_DrawLine(int x1, int y1, int x2, int y2, uint32_t colour);
int SoftRender_DrawCircle(int x, int y, int radius, uint32_t colour, int fill, int evenWidth, int evenHeight);
int SoftRender_DrawCircleOutline(int x, int y, int radius, uint32_t colour, int thickness);
// Corners P1..P4 in drawing order; fill 1: two flat triangles, else four lines.
int SoftRender_DrawQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t colour, int fill);

// Records the ring of the given thickness row by row into `table` (one
// CircleSpan per target row, zeroed by the caller); rows outside the draw
// area are not touched.
void Circle_StoreSpan(int cx, int cy, int radius, int thickness, CircleSpan* table);

// Frees the vertex work buffer (the end of the graphics layer).
void Draw2D_FreeWorkBuffers();

}  // namespace DaDor
