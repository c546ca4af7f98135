// What the GPU back ends share of 2D drawing, without a GL call: the 2D
// vertex and the batch that queues it, the choice of fragment shader and
// blend row from the draw settings, and the geometry of every 2D call of the
// front end (graphs placed, stretched, turned and bent; quads, vertex lists,
// boxes, lines, circles), written once in Gpu2DBackend. A back end derives
// from Gpu2DBackend and gives it the few things that need its device: the
// texture of a piece, the flush of the batch, the viewport of the draw area
// and whether a fragment shader of the family can be made.
//
// The batch: 2D draws queue their vertices and are sent in one draw call for
// as long as nothing that changes how they look comes between them. It is
// flushed before a vertex of another kind (shader, textures, blend row,
// sampling, factor colour), another topology, or one that would pass its
// capacity. Strips and fans are turned into lists as they arrive so that
// every queue is of one of three list topologies.
//
// The fragment family (its switches and sources: gpu_shader_family.h) is
// chosen by GpuShader_Select; each back end compiles it in its dialect.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/graphics/backend.h"
#include "lib/graphics/backends/gpu_shader_family.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/transform.h"

namespace DaDor {

// ---------------------------------------------------------------- vertex and batch

// The 2D vertex: position in target dots and its depth (0 near .. 1 far:
// the draw state's 2D depth, a vertex list's own z), colour, the graph's
// texel coordinates and the blend graph's. (Every 2D vertex is already in
// target dots: its reciprocal w is 1 and is not kept.)
struct GpuVertex2D {
  float x, y, z;
  uint8_t r, g, b, a;
  float u, v;
  float u1, v1;
};
// A field added to the vertex must be carried by GpuVertex2D_Mix (every cut
// of a primitive makes its vertices there); change the size below only
// once it is.
static_assert(sizeof(GpuVertex2D) == 32);

// The vertex a fraction t of the way from a to b, every field of it:
// position and depth, colour (rounded to the nearest step) and both pairs of
// texel coordinates.
GpuVertex2D GpuVertex2D_Mix(const GpuVertex2D& a, const GpuVertex2D& b, float t);

enum class GpuTopology : int { Points = 0, Lines = 1, Triangles = 2 };

// What vertices of one draw call share; the textures are the back end's own
// objects.
struct GpuBatchKind {
  int32_t fragment;
  const void* texture;
  const void* blendTexture;
  int32_t blendRow;
  int32_t drawMode;  // 0 nearest, 1 bilinear, 2 anisotropic
  float factor[4];
  int32_t alphaFunc = 0;  // the alpha test (GpuShaderChoice)
  int32_t alphaRef = 0;
  bool operator==(const GpuBatchKind&) const = default;
};

// Why a vertex run cannot join the queue (0: it can).
enum class GpuFlushReason : int { None = 0, Kind, Topology, Capacity };

class GpuBatch {
 public:
  explicit GpuBatch(int capacity) : capacity_(capacity) {}

  // The reason the queue must be sent before `count` vertices of this kind
  // and topology join it; None when they can join (or the queue is empty).
  GpuFlushReason NeedsFlush(const GpuBatchKind& kind, GpuTopology topology, int count) const;
  // Starts or continues the queue (the caller flushed first when asked).
  void Begin(const GpuBatchKind& kind, GpuTopology topology);
  void Add(const GpuVertex2D& v) { vertices_.push_back(v); }
  // Two triangles of a quad: corners top-left, top-right, bottom-left,
  // bottom-right.
  void AddQuad(const GpuVertex2D& tl, const GpuVertex2D& tr, const GpuVertex2D& bl, const GpuVertex2D& br);

  bool Empty() const { return vertices_.empty(); }
  int Count() const { return static_cast<int>(vertices_.size()); }
  int Capacity() const { return capacity_; }
  const GpuVertex2D* Data() const { return vertices_.data(); }
  const GpuBatchKind& Kind() const { return kind_; }
  GpuTopology Topology() const { return topology_; }
  void Clear() { vertices_.clear(); }

 private:
  int capacity_;
  GpuBatchKind kind_{};
  GpuTopology topology_ = GpuTopology::Triangles;
  std::vector<GpuVertex2D> vertices_;
};

// The topology of a list of the front end's primitive kind (1 points,
// 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 fan) and the
// vertices of it as a list; false for an unknown kind.
bool GpuBatch_ToList(int primitiveType, const GpuVertex2D* in, int count, GpuTopology* topology,
                     std::vector<GpuVertex2D>* out);

// Turns a vertex's graph dots (in u, v) into the texels of a draw piece;
// -1 for a piece without a texture size.
int GpuPiece_Texel(const GRAPHDRAWPIECE& piece, GpuVertex2D* v);
// The part of a list of whole primitives of `topology` (graph dots in u, v)
// that lies on a draw piece, cut at the piece's edges, in its texels: each
// vertex made at an edge lies between two listed ones, every field of it
// (GpuVertex2D_Mix). -1 for a piece without a texture size.
int GpuList_CutToPiece(const std::vector<GpuVertex2D>& listed, const GRAPHDRAWPIECE& piece, GpuTopology topology,
                       std::vector<GpuVertex2D>* out);

// The rule a GL rasteriser fills a 2D triangle by, as a question about one
// dot: the vertices on a grid of 1 / 2^kGpuSubpixelBits dot, a dot drawn
// where its centre lies inside the triangle, and a centre on an edge drawn
// for a top or left edge only (of the target's rows as the front end counts
// them). True with the triangle's weights of its three vertices at the
// centre, which give the texel GL interpolates there.
constexpr int kGpuSubpixelBits = 8;
bool GpuRaster_CoversDot(const GpuVertex2D& a, const GpuVertex2D& b, const GpuVertex2D& c, int x, int y,
                         double weights[3]);

// ---------------------------------------------------------------- shader choice

struct GpuShaderInputs {
  int32_t blendMode;            // DrawBlend number
  int32_t blendParam;           // 0..255
  int32_t textured;             // a graph is drawn (0: a shape in one colour)
  int32_t trans;                // the caller's trans flag
  int32_t blendGraphKind;       // -1 none, 0 cross-fade, 1 rule wipe, 2 rule wipe by the kept border
  int32_t blendGraphValues[2];  // cross-fade: the fade; rule wipes: position, range
  int32_t subtractCapable;      // 1: subtraction is one blend equation
  int32_t vertexColours;        // 1: the vertices carry their own colours and alpha
  int32_t targetAlpha;          // 1: the draw target is a graph with an alpha channel
  int32_t premultipliedSource;  // 1: the graph drawn is such a target (premultiplied)
  int32_t alphaTestMode = -1;   // the draw state's alpha test (DrawColorSetting)
  int32_t alphaTestParam = 0;
  int32_t depthWrite = 0;  // 1: the draw writes the depth buffer
};

// The alpha test of the family's ALPHA_TEST switch: function 0 is the back
// ends' own rule (a dot whose texel has no alpha goes); 1 to 8 compare the
// dot's alpha (0..255) with the reference (1 never, 2 less, 3 equal, 4 less
// or equal, 5 greater, 6 not equal, 7 greater or equal, 8 always).
constexpr int kGpuAlphaTestDefault = 0;

struct GpuShaderChoice {
  int32_t fragment;     // index in the family
  int32_t blendRow;     // row of the blend table (a DrawBlend number, or a row below)
  int32_t alphaTest;    // 1: the alpha test below discards dots
  int32_t alphaFunc;    // kGpuAlphaTestDefault or a compare function
  int32_t alphaRef;     // 0..255
  int32_t discardAll;   // 1: the draw changes nothing (or is dropped) and is skipped
  uint8_t vertexAlpha;  // what the vertex colour's alpha carries
  float factor[4];      // the blend graph's parameters
};

GpuShaderChoice GpuShader_Select(const GpuShaderInputs& in);

// ---------------------------------------------------------------- blend table

// How a blend row mixes the source into the target: factors and equations
// of colour and alpha, in the terms every GPU API has.
enum class GpuBlendFactor : uint8_t { Zero, One, SrcAlpha, InvSrcAlpha, SrcColor, InvDstColor, InvDstAlpha };
enum class GpuBlendOp : uint8_t { Add, ReverseSubtract };
struct GpuBlendRow {
  bool enable;
  GpuBlendFactor srcColor, destColor;
  GpuBlendOp colorOp;
  GpuBlendFactor srcAlpha, destAlpha;
  GpuBlendOp alphaOp;
};
// Rows past the DrawBlend numbers:
// - the alpha blend into a target with an alpha channel. Such a target holds
//   premultiplied colour (a graph drawn with alpha leaves c x a + d x (1 - a)
//   in it), so its alpha must be the coverage a + d.a x (1 - a), not the
//   a x a + d.a x (1 - a) that the alpha row's factors give; drawn back, the
//   family's PREMULTIPLIED_SOURCE switch undoes the premultiplication so the
//   picture is what the graph drawn straight gives.
constexpr int kGpuBlendRowAlphaIntoAlphaTarget = 23;
constexpr int kGpuBlendRows = 24;
// The row of a blend-table index (0..23; others: row 0, the plain copy).
const GpuBlendRow& GpuBlend_Row(int index);
// The row in GL's numbers (the values GL itself defines for its blend
// factors and equations), for the GL back ends.
struct GpuBlendGl {
  int32_t enable;
  uint32_t srcColor, destColor, colorOp;
  uint32_t srcAlpha, destAlpha, alphaOp;
};
GpuBlendGl GpuBlend_Gl(int index);

// The GL compare function of a depth or alpha compare code: 1 never,
// 2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal, 7 greater or
// equal; 8 and anything else always (GL_NEVER .. GL_ALWAYS).
uint32_t GpuCompare_Gl(int func);

// The colour a fill leaves in a drawable graph (0..1 each): a graph with
// an alpha channel holds premultiplied colour, as drawing into it leaves.
void GpuFill_Colour(const GraphFill& fill, float rgba[4]);

// ---------------------------------------------------------------- 3D part of the draw settings

// The flag word a draw takes the 3D part of the draw state by: what a
// vertex list allows (the 2D figures allow none of it).
constexpr uint32_t kGpuDrawFog = 0x80;             // the draw state's fog switch (else fog off)
constexpr uint32_t kGpuDrawLighting = 0x200;       // lighting, unless the draw state forbids it
constexpr uint32_t kGpuDrawSpecular = 0x400;       // specular, unless the draw state disables it
constexpr uint32_t kGpuDrawDepth3D = 0x800;        // the 3D depth test (else the 2D one)
constexpr uint32_t kGpuDrawAddressModes = 0x1000;  // the samplers' address modes (else the first four clamp)
constexpr uint32_t kGpuDrawCull = 0x4000;          // the draw state's cull mode (else none)
// A vertex list's word: cull mode and address modes; with the 3D flag also
// the fog and the 3D depth test.
constexpr uint32_t GpuDraw_ListWord(int use3D) {
  return kGpuDrawCull | kGpuDrawAddressModes | (use3D ? kGpuDrawFog | kGpuDrawDepth3D : 0u);
}

// Where the 3D settings of a draw go: a back end's state cache. Each call
// sends only what differs from what the cache holds.
class GpuDrawStateSink {
 public:
  virtual void Lighting(int on) = 0;
  virtual void Specular(int on) = 0;
  virtual void VertexColours(int diffuse, int specular) = 0;
  virtual void Material(const MaterialParams& material) = 0;
  // Off: the test and the depth writes off (the function and bias kept).
  virtual void Depth(const DepthTestSetting& depth) = 0;
  virtual void FillMode(int mode) = 0;
  virtual void Fog(int on) = 0;
  virtual void Cull(int mode) = 0;
  // A sampler's address modes as the cache holds them, and their setters.
  virtual int AddressU(int slot) const = 0;
  virtual int AddressV(int slot) const = 0;
  virtual void SetAddressU(int slot, int mode) = 0;
  virtual void SetAddressV(int slot, int mode) = 0;
  virtual void SetAddressUVW(int slot, int mode) = 0;

 protected:
  ~GpuDrawStateSink() = default;
};
// Sends the 3D part of the draw state a draw of flag word `word` takes:
// lighting and specular as allowed, the vertex-colour switches, the
// material, the 2D or 3D depth test, the fill mode, the fog as allowed, the
// cull mode (or none) and the samplers' address modes (each sampler's, U
// and V apart where they differ, else all three as one; or the first four
// samplers clamped).
void GpuDraw_ApplySettings(uint32_t word, const Draw3DSettings& settings, const MaterialParams* material,
                           GpuDrawStateSink& sink);

// ---------------------------------------------------------------- 2D drawing

// Vertices along each side of a free quad's grid (7 x 7 cells).
constexpr int kGpuFreeQuadGrid = 8;

// The damage clip of a GPU device (GpuDeviceBackend::SetDamageClip): the
// draws into `target` (the back end's draw source of the clipped screen or
// graph: a gl3 image, a gl2 texture) are cut to `rect` (target dots, rows
// from the top, right and bottom outside); no target, no clip. The device
// holds it: its cull reads it, and the call layer scissors with it.
struct GpuDamageClip {
  const void* target = nullptr;
  GraphRect rect{};
};

class Gpu2DBackend : public GraphicsBackend {
 public:
  explicit Gpu2DBackend(int batchCapacity) : batch_(batchCapacity) {}

  int UpdateDrawColor(const DrawColorSetting& colour) override;
  int ApplyBlendGraph(const BlendGraphSetting& setting) override;
  int RefreshTargetAlphaFlag(const TargetAlphaState& state) override;
  int RenderGraph(const GraphPlainDraw& d) override;
  int RenderGraphStretched(const GraphStretchDraw& d) override;
  int RenderGraphRotated(const GraphRotateDraw& d) override;
  int RenderGraphQuad(const GraphQuadDraw& d) override;
  int RenderGraphQuadF(const GraphQuadDrawF& d) override;
  int RenderGraphQuadList(const GraphQuadListDraw& d) override;
  int RenderPrimitiveList(const PrimitiveDraw& d) override { return DrawPrimitives(d); }
  int RenderPrimitiveBatch(const PrimitiveDraw& d) override { return DrawPrimitives(d); }
  int RenderBoxFilled(const BoxDraw& b) override;
  int RenderBoxOutline(const BoxDraw& b) override;
  int RenderLine(const LineDraw& l) override;
  int RenderCircle(const CircleDraw& c) override;
  int RenderCircleThick(const ThickCircleDraw& c) override;
  // The draw of the question made as a draw is made, each quad it would
  // queue asked whether GL's rule fills the dot (GpuRaster_CoversDot), the
  // last one that does giving the texel; nothing is queued.
  int DrawnTexelAt(DrawnTexelQuestion& question) override;

 protected:
  // What the back end gives.
  virtual bool HasDevice() const = 0;
  // The texture a piece is sampled through (null: none made).
  virtual const void* PieceTexture(const GRAPHTEXPIECE* piece) const = 0;
  // Sends the queued vertices (and empties the batch); 0 or -1.
  virtual int FlushNow() = 0;
  // Makes the viewport the draw area, for figures not cut to it.
  virtual int AreaViewport() = 0;
  // Whether the family's shader of this index can be used.
  virtual bool FragmentReady(int index) = 0;
  virtual int DrawMode() const = 0;
  virtual int SubtractCapable() const = 0;
  // Draws a grid of `columns` x `rows` vertices (row by row) as its cells,
  // each two triangles split from top-right to bottom-left, in the draw
  // area's viewport; the vertices take the draw colour on the way. 0, or
  // -1 without a device or for fewer than two columns or rows. By default
  // each cell is queued as a quad.
  virtual int DrawGrid(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend, GpuVertex2D* vertices,
                       int columns, int rows);

  // Where a draw's 3D settings go (null: the back end keeps none).
  virtual GpuDrawStateSink* DrawStateSink() { return nullptr; }
  // The damage clip, in target dots, while the back end's scissor cuts the
  // draw target's draws to it (false: nothing narrows them). A figure wholly
  // outside it would change no dot, and is not queued at all.
  virtual bool DamageOfTarget(GraphRect* rect) const {
    (void)rect;
    return false;
  }

  // The 3D part of the draw state the front end last gave (with a vertex
  // list, or with the whole draw state), kept with a copy of its material.
  void TakeSettings3D(const Draw3DSettings& settings);

  struct BlendGraphState {
    GRAPHRECORD* graph = nullptr;
    int kind = -1;
    int32_t values[2] = {};
  };

  // `graph` (null for a shape) and `vertexColours` (a vertex list) tell how
  // the draw weighs its dots.
  GpuShaderChoice ChoiceFor(const GRAPHRECORD* graph, int trans, GRAPHRECORD* blend, bool vertexColours = false) const;
  // Makes room for `count` vertices of this choice; -1 without a device or
  // shader, 1 when the draw changes nothing (the caller adds nothing).
  // `count` vertices get the draw colour unless `modulated` (vertex lists
  // arrive with the bright and the parameter in their colours); `room`
  // (-1: count) are queued; `inArea`: the vertices were cut to the draw area.
  int Queue(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend, GpuTopology topology, int count,
            GpuVertex2D* vertices, int room = -1, bool modulated = false, bool inArea = false);
  // Cuts an axis-aligned quad (top-left, top-right, bottom-left,
  // bottom-right) to the draw area, its texel coordinates with it; false
  // when nothing is left. A quad that is not axis-aligned is left whole
  // (*cut false) for the viewport to clip.
  bool CutToArea(GpuVertex2D v[4], bool* cut) const;
  // Whether the damage clip leaves every dot of the `count` vertices' box
  // alone (see DamageOfTarget).
  bool OutsideDamage(const GpuVertex2D* v, int count) const;
  // Queues a quad: cut to the area when it is a rectangle, else drawn in
  // the area's viewport.
  int QueueQuad(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend, GpuVertex2D v[4]);
  // Once the program is asked to end, a flush drops what is queued instead
  // of drawing it; true when it did (the batch is then empty).
  bool DropQueueWhenEnding();
  static GpuVertex2D ColourVertex(float x, float y, uint32_t colour);
  int FillRect(int x1, int y1, int x2, int y2, uint32_t colour);
  const void* GraphTexture(const GRAPHRECORD* g) const;
  // Texture coordinates of a dot position of a graph of one piece.
  static int GraphTexel(const GRAPHRECORD* g, float gx, float gy, float* u, float* v);
  // Runs `draw(choice, texture, piece)` for every draw piece of a graph
  // with the shader choice of the draw; -1 without a device or a piece's
  // texture, or when a piece's draw fails. A piece `unseen(piece)` says
  // changes no dot is passed over (its texture not asked for).
  template <class Draw>
  int ForEachDrawPiece(GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, Draw draw);
  template <class Draw, class Unseen>
  int ForEachDrawPiece(GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, Draw draw, Unseen unseen);
  // Draws every piece of a graph as two triangles, its corners placed by
  // `place` (graph dots to target dots, an affine placement).
  template <class Place>
  int DrawGraphMapped(GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, Place place);
  // A quad of corners top-left, top-right, bottom-left, bottom-right (x
  // then y): each piece of the graph where the quad's bilinear map puts it,
  // by DrawPieceQuad; `pivoted`: the quad of a turned draw (a hair moved, as
  // a turned graph is).
  int DrawQuad(const float* c, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, bool pivoted = false);
  // One piece onto four target corners (top-left, top-right, bottom-left,
  // bottom-right, x then y): a parallelogram within a dot as two triangles
  // over the piece's texels edge to edge, any other shape as a grid of kGpuFreeQuadGrid x kGpuFreeQuadGrid vertices
  // through DrawGrid.
  int DrawPieceQuad(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend, const GRAPHDRAWPIECE& piece,
                    const float* corners);
  int DrawPrimitives(const PrimitiveDraw& d);
  // Turns a vertex's graph dots (in u, v) into the texels of a draw piece.
  static int PieceTexel(const GRAPHDRAWPIECE& piece, GpuVertex2D* v);
  // Queues a vertex list of whole primitives in runs that fit the batch.
  int QueueList(const GpuShaderChoice& choice, const void* texture, GpuTopology topology,
                std::vector<GpuVertex2D>* list);
  // A new device starts with no queue and no blend graph.
  void ResetDrawing() {
    batch_.Clear();
    blend_ = {};
  }

  // A hit test under way (DrawnTexelAt): the draw's quads are tested
  // against its dot instead of being queued.
  struct TexelProbe {
    bool on = false;
    int32_t x = 0, y = 0;
    const GRAPHRECORD* graph = nullptr;  // the graph and piece being drawn
    const GRAPHTEXPIECE* piece = nullptr;
    bool hit = false;
    int32_t column = 0, row = 0;
  };
  void ProbeQuad(const GpuVertex2D v[4]);

  GpuBatch batch_;
  TexelProbe probe_;
  Draw3DSettings settings3D_{};
  MaterialParams material_{};
  bool hasMaterial_ = false;
  // The flag word of the vertex list being queued (0: a 2D figure).
  uint32_t listWord_ = 0;
  std::vector<GpuVertex2D> listed_;
  std::vector<GpuVertex2D> gridVertices_;  // a free quad's grid (DrawPieceQuad)
  std::vector<GpuVertex2D> pieceList_;
  DrawColorSetting drawColour_{};
  GraphRect drawArea_{};
  BlendGraphState blend_;
  int targetAlpha_ = 0;
};

}  // namespace DaDor
