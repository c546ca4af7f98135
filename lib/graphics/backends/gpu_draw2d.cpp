#include "lib/graphics/backends/gpu_draw2d.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "lib/base/log.h"
#include "lib/base/system.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/graph.h"
#include "lib/image/draw_blend.h"

namespace DaDor {

namespace {

// An angle reduced to one turn and snapped to the axis when it lies within
// a hair of it, so a quarter turn copies dots exactly.
void SnappedSinCos(double angle, double* s, double* c) {
  constexpr double kTurn = 6.283185307179586;
  constexpr double kQuarter = kTurn / 4;
  constexpr double kWindow = 1e-6;
  double a = std::fmod(angle, kTurn);
  if (a < 0) a += kTurn;
  const double k = std::round(a / kQuarter);
  if (std::fabs(a - k * kQuarter) < kWindow) {
    static const double kSin[4] = {0, 1, 0, -1}, kCos[4] = {1, 0, -1, 0};
    const int i = static_cast<int>(k) & 3;
    *s = kSin[i];
    *c = kCos[i];
    return;
  }
  *s = std::sin(a);
  *c = std::cos(a);
}

// The midpoint stepping of a circle of radius r, one octant: step(x, y) for
// each of its dots (the other seven are the caller's reflections).
template <class Step>
void MidpointOctant(int r, Step step) {
  if (r < 0) return;
  int64_t x = 0, y = r, d = 3 - 2 * static_cast<int64_t>(r);
  while (x <= y) {
    step(x, y);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}
constexpr double kCornerShift = 0.5;
constexpr double kSourceHair = 1.0 / 256;

}  // namespace

// ---------------------------------------------------------------- batch

GpuFlushReason GpuBatch::NeedsFlush(const GpuBatchKind& kind, GpuTopology topology, int count) const {
  if (vertices_.empty()) return GpuFlushReason::None;
  if (!(kind == kind_)) return GpuFlushReason::Kind;
  if (topology != topology_) return GpuFlushReason::Topology;
  if (Count() + count > capacity_) return GpuFlushReason::Capacity;
  return GpuFlushReason::None;
}

void GpuBatch::Begin(const GpuBatchKind& kind, GpuTopology topology) {
  if (vertices_.empty()) {
    kind_ = kind;
    topology_ = topology;
  }
}

void GpuBatch::AddQuad(const GpuVertex2D& tl, const GpuVertex2D& tr, const GpuVertex2D& bl, const GpuVertex2D& br) {
  vertices_.push_back(tl);
  vertices_.push_back(tr);
  vertices_.push_back(bl);
  vertices_.push_back(tr);
  vertices_.push_back(br);
  vertices_.push_back(bl);
}

namespace {

// std::lround's answer (halves away from zero) for a byte's mix, without
// the library call: a float from 0 to 256 plus one half is exact in double
// (or, for a float far below a half, still below one), so its whole part is
// the rounded value; anything else goes to lround itself.
uint8_t RoundedByte(float value) {
  if (value >= 0.0f && value < 256.0f) {
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): exact for a float at or above 0 (see above)
    return static_cast<uint8_t>(static_cast<int>(static_cast<double>(value) + 0.5));
  }
  return static_cast<uint8_t>(std::lround(value));
}

}  // namespace

GpuVertex2D GpuVertex2D_Mix(const GpuVertex2D& a, const GpuVertex2D& b, float t) {
  auto mix = [t](float p, float q) { return p + (q - p) * t; };
  auto mixByte = [t](uint8_t p, uint8_t q) {
    return RoundedByte(static_cast<float>(p) + (static_cast<float>(q) - p) * t);
  };
  // Built as one aggregate in field order: a field the struct gains and this
  // leaves out is a compile warning (missing initializer) as well as the
  // size check beside the struct.
  return GpuVertex2D{mix(a.x, b.x),     mix(a.y, b.y),     mix(a.z, b.z),     mixByte(a.r, b.r),
                     mixByte(a.g, b.g), mixByte(a.b, b.b), mixByte(a.a, b.a), mix(a.u, b.u),
                     mix(a.v, b.v),     mix(a.u1, b.u1),   mix(a.v1, b.v1)};
}

bool GpuBatch_ToList(int primitiveType, const GpuVertex2D* in, int count, GpuTopology* topology,
                     std::vector<GpuVertex2D>* out) {
  out->clear();
  if (count <= 0) return primitiveType >= 1 && primitiveType <= 6;
  switch (primitiveType) {
    case 1:
      *topology = GpuTopology::Points;
      out->assign(in, in + count);
      return true;
    case 2:
      *topology = GpuTopology::Lines;
      out->assign(in, in + (count & ~1));
      return true;
    case 3:
      *topology = GpuTopology::Lines;
      for (int i = 0; i + 1 < count; ++i) {
        out->push_back(in[i]);
        out->push_back(in[i + 1]);
      }
      return true;
    case 4:
      *topology = GpuTopology::Triangles;
      out->assign(in, in + count - count % 3);
      return true;
    case 5:
      *topology = GpuTopology::Triangles;
      // Every other triangle of a strip is turned back to keep its winding.
      for (int i = 0; i + 2 < count; ++i) {
        const bool odd = (i & 1) != 0;
        out->push_back(in[odd ? i + 1 : i]);
        out->push_back(in[odd ? i : i + 1]);
        out->push_back(in[i + 2]);
      }
      return true;
    case 6:
      *topology = GpuTopology::Triangles;
      for (int i = 1; i + 1 < count; ++i) {
        out->push_back(in[0]);
        out->push_back(in[i]);
        out->push_back(in[i + 1]);
      }
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- shader choice

namespace {

bool IsAlphaRow(const GpuBlendRow& r) {
  return r.enable && r.srcColor == GpuBlendFactor::SrcAlpha && r.destColor == GpuBlendFactor::InvSrcAlpha &&
         r.colorOp == GpuBlendOp::Add && r.srcAlpha == GpuBlendFactor::SrcAlpha;
}

// True where a source dot of no alpha leaves the target as it was, colour
// and alpha: the source's colour weighed by its alpha (or not at all) and
// the target's kept whole.
bool KeepsTargetUnderNoAlpha(const GpuBlendRow& r) {
  const auto keeps = [](GpuBlendFactor dest) {
    return dest == GpuBlendFactor::InvSrcAlpha || dest == GpuBlendFactor::One;
  };
  return r.enable && (r.srcColor == GpuBlendFactor::SrcAlpha || r.srcColor == GpuBlendFactor::Zero) &&
         keeps(r.destColor) && keeps(r.destAlpha);
}

}  // namespace

GpuShaderChoice GpuShader_Select(const GpuShaderInputs& in) {
  GpuShaderChoice out{};
  const int mode = in.blendMode < 0 || in.blendMode > 22 ? 0 : in.blendMode;
  const int param = in.blendParam < 0 ? 0 : in.blendParam > 255 ? 255 : in.blendParam;
  int type = 0;
  out.blendRow = mode;
  out.vertexAlpha = mode == DrawBlendNumber(DrawBlend::None) ? 255 : static_cast<uint8_t>(param);
  switch (static_cast<DrawBlend>(mode)) {
    case DrawBlend::Subtract:
      if (in.subtractCapable) out.blendRow = DrawBlendNumber(DrawBlend::DeviceSubtract);
      break;
    case DrawBlend::KeepDestination: out.discardAll = 1; break;
    case DrawBlend::InvertedAlpha: type = 2; break;
    case DrawBlend::MultiplyAlpha: type = 1; break;
    default: break;
  }
  const bool copyRow = out.blendRow == 0 || out.blendRow == 6 || out.blendRow == 7;
  const bool blendGraph = in.textured && in.blendGraphKind >= 0;
  // A plain copy that must weigh its dots (per-dot alpha, a blend graph,
  // the vertices' own alpha) becomes the alpha blend with the vertex alpha
  // at full.
  if (copyRow && ((in.textured && in.trans) || blendGraph || in.vertexColours))
    out.blendRow = DrawBlendNumber(DrawBlend::Alpha);
  int index = in.textured ? kGpuFsTextured : 0;
  index |= type << kGpuFsTypeShift;
  if (in.textured && !in.trans) index |= kGpuFsIgnoreTextureAlpha;
  if (in.textured && in.trans) {
    index |= kGpuFsAlphaTest;
    out.alphaTest = 1;
  }
  out.alphaFunc = kGpuAlphaTestDefault;
  // Kind 2 wipes by the rule as kind 1 does, with the border settings the
  // front end keeps (the software renderer draws it so).
  const bool ruleWipe = in.blendGraphKind == 1 || in.blendGraphKind == 2;
  // The draw state's own alpha test takes the place of the default rule,
  // for shapes too; a rule wipe of kind 1 weighs its dots by its own rule.
  if (in.alphaTestMode != -1 && !(blendGraph && in.blendGraphKind == 1)) {
    index |= kGpuFsAlphaTest;
    out.alphaTest = 1;
    out.alphaFunc = in.alphaTestMode >= 1 && in.alphaTestMode <= 8 ? in.alphaTestMode : 8;
    out.alphaRef = std::clamp(in.alphaTestParam, 0, 255);
  }
  if (blendGraph) {
    index |= (ruleWipe ? 2 : 1) << kGpuFsBlendGraphShift;
    out.factor[0] = static_cast<float>(in.blendGraphValues[0]);
    out.factor[1] = static_cast<float>(in.blendGraphValues[1]);
    // A rule wipe at its last position has passed over the whole graph:
    // what it draws is dropped (the software renderer's weights there are
    // at most 2 of 256).
    if (ruleWipe && in.blendGraphValues[0] >= 255) out.discardAll = 1;
  }
  // A target's premultiplied colour is divided back wherever the blend
  // weighs the source by its alpha itself (not in the premultiplied rows).
  if (in.textured && in.trans && in.premultipliedSource && GpuBlend_Row(out.blendRow).srcColor != GpuBlendFactor::One)
    index |= kGpuFsPremultipliedSource;
  // Into a target with alpha the alpha blend keeps premultiplied colour and
  // the coverage as the target's alpha.
  if (in.targetAlpha && IsAlphaRow(GpuBlend_Row(out.blendRow))) out.blendRow = kGpuBlendRowAlphaIntoAlphaTarget;
  // A graph's own rule drops its dots of no alpha; the dot the shader gives
  // for one has no alpha either (every switch keeps the texel's alpha as a
  // factor). Where the blend then leaves the target as it was and no depth
  // is written, the test changes nothing and goes: a shader that may
  // discard costs a software rasteriser dearly on every dot it draws.
  if (out.alphaTest && out.alphaFunc == kGpuAlphaTestDefault && !in.depthWrite &&
      KeepsTargetUnderNoAlpha(GpuBlend_Row(out.blendRow))) {
    index &= ~kGpuFsAlphaTest;
    out.alphaTest = 0;
  }
  out.fragment = index;
  return out;
}

// ---------------------------------------------------------------- blend table

namespace {

using F = GpuBlendFactor;
using Op = GpuBlendOp;
constexpr GpuBlendRow Row(bool on, F src, F dest, Op op) { return {on, src, dest, op, src, dest, op}; }
constexpr GpuBlendRow kCopy = Row(false, F::One, F::Zero, Op::Add);
constexpr GpuBlendRow kAlpha = Row(true, F::SrcAlpha, F::InvSrcAlpha, Op::Add);
constexpr GpuBlendRow kAdd = Row(true, F::SrcAlpha, F::One, Op::Add);
constexpr GpuBlendRow kInvertDest = {true, F::InvDstColor, F::Zero, Op::Add, F::InvDstAlpha, F::Zero, Op::Add};
constexpr GpuBlendRow kMultiply = {true, F::Zero, F::SrcColor, Op::Add, F::Zero, F::SrcAlpha, Op::Add};
constexpr GpuBlendRow kKeep = Row(true, F::Zero, F::One, Op::Add);
constexpr GpuBlendRow kPlainCopy = Row(true, F::One, F::Zero, Op::Add);
constexpr GpuBlendRow kPremul = Row(true, F::One, F::InvSrcAlpha, Op::Add);
constexpr GpuBlendRow kSubtract = Row(true, F::SrcAlpha, F::One, Op::ReverseSubtract);
constexpr GpuBlendRow kPremulAdd = Row(true, F::One, F::One, Op::Add);
constexpr GpuBlendRow kPremulSubtract = Row(true, F::One, F::One, Op::ReverseSubtract);
constexpr GpuBlendRow kAlphaIntoAlphaTarget = {true,   F::SrcAlpha,    F::InvSrcAlpha, Op::Add,
                                               F::One, F::InvSrcAlpha, Op::Add};

constexpr GpuBlendRow kBlendRows[kGpuBlendRows] = {
    kCopy,     kAlpha,      kAdd,       kInvertDest,     kMultiply, kAdd,    kCopy,      kCopy,
    kKeep,     kInvertDest, kAlpha,     kMultiply,       kAlpha,    kAdd,    kPlainCopy, kPremul,
    kSubtract, kPremul,     kPremulAdd, kPremulSubtract, kPremul,   kPremul, kPremulAdd, kAlphaIntoAlphaTarget,
};

}  // namespace

const GpuBlendRow& GpuBlend_Row(int index) { return kBlendRows[index >= 0 && index < kGpuBlendRows ? index : 0]; }

GpuBlendGl GpuBlend_Gl(int index) {
  auto factor = [](GpuBlendFactor f) -> uint32_t {
    switch (f) {
      case GpuBlendFactor::Zero: return 0;              // GL_ZERO
      case GpuBlendFactor::One: return 1;               // GL_ONE
      case GpuBlendFactor::SrcColor: return 0x0300;     // GL_SRC_COLOR
      case GpuBlendFactor::SrcAlpha: return 0x0302;     // GL_SRC_ALPHA
      case GpuBlendFactor::InvSrcAlpha: return 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
      case GpuBlendFactor::InvDstAlpha: return 0x0305;  // GL_ONE_MINUS_DST_ALPHA
      case GpuBlendFactor::InvDstColor: return 0x0307;  // GL_ONE_MINUS_DST_COLOR
    }
    return 1;
  };
  // GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD
  auto op = [](GpuBlendOp o) -> uint32_t { return o == GpuBlendOp::ReverseSubtract ? 0x800B : 0x8006; };
  const GpuBlendRow& r = GpuBlend_Row(index);
  return {r.enable ? 1 : 0,   factor(r.srcColor),  factor(r.destColor), op(r.colorOp),
          factor(r.srcAlpha), factor(r.destAlpha), op(r.alphaOp)};
}

uint32_t GpuCompare_Gl(int func) {
  // GL_NEVER (0x0200) .. GL_GEQUAL (0x0206) in the codes' order.
  return func >= 1 && func <= 7 ? 0x0200u + static_cast<uint32_t>(func - 1) : 0x0207u;  // else GL_ALWAYS
}

void GpuFill_Colour(const GraphFill& fill, float rgba[4]) {
  const GRAPHTEXSET* set = fill.graph ? fill.graph->texSet : nullptr;
  const int alpha = std::clamp(fill.alpha, 0, 255);
  const int weight = set && set->format.alphaChannel ? alpha : 255;
  const int channels[3] = {fill.red, fill.green, fill.blue};
  for (int i = 0; i < 3; ++i) {
    const int level = (std::clamp(channels[i], 0, 255) * weight + 127) / 255;  // premultiplied, rounded
    rgba[i] = static_cast<float>(level) / 255.0f;
  }
  rgba[3] = static_cast<float>(alpha) / 255.0f;
}

// ---------------------------------------------------------------- 2D drawing

int Gpu2DBackend::UpdateDrawColor(const DrawColorSetting& colour) {
  drawColour_ = colour;
  return 0;
}

void Gpu2DBackend::TakeSettings3D(const Draw3DSettings& settings) {
  settings3D_ = settings;
  hasMaterial_ = settings.material != nullptr;
  if (hasMaterial_) material_ = *settings.material;
  // The copy's own material is what the draws send.
  settings3D_.material = nullptr;
}

void GpuDraw_ApplySettings(uint32_t word, const Draw3DSettings& s, const MaterialParams* material,
                           GpuDrawStateSink& sink) {
  sink.Lighting((word & kGpuDrawLighting) && s.lightingOn ? 1 : 0);
  if (material) sink.Material(*material);
  sink.VertexColours(s.useVertexDiffuse, s.useVertexSpecular);
  sink.Specular((word & kGpuDrawSpecular) && s.specularOn ? 1 : 0);
  DepthTestSetting depth = word & kGpuDrawDepth3D ? s.depth3D : s.depth2D;
  if (!depth.enable) depth.writeEnable = 0;
  sink.Depth(depth);
  sink.FillMode(s.fillMode);
  sink.Fog((word & kGpuDrawFog) && s.fogOn ? 1 : 0);
  sink.Cull(word & kGpuDrawCull ? s.cullMode : 0);
  constexpr int kClamp = 3;
  if (!(word & kGpuDrawAddressModes)) {
    for (int slot = 0; slot < 4; ++slot)
      if (sink.AddressU(slot) != kClamp || sink.AddressV(slot) != kClamp) sink.SetAddressUVW(slot, kClamp);
    return;
  }
  for (int slot = 0; slot < kDrawSamplerSlots; ++slot) {
    const int u = s.addressU[slot], v = s.addressV[slot];
    if (u != v) {
      if (sink.AddressU(slot) != u) sink.SetAddressU(slot, u);
      if (sink.AddressV(slot) != v) sink.SetAddressV(slot, v);
    } else if (sink.AddressU(slot) != u || sink.AddressV(slot) != v) {
      sink.SetAddressUVW(slot, u);
    }
  }
}

template <class Draw>
int Gpu2DBackend::ForEachDrawPiece(GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, Draw draw) {
  return ForEachDrawPiece(graph, blend, trans, draw, [](const GRAPHDRAWPIECE&) { return false; });
}

template <class Draw, class Unseen>
int Gpu2DBackend::ForEachDrawPiece(GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, Draw draw, Unseen unseen) {
  if (!HasDevice()) return -1;
  if (!graph || !graph->texSet) return -1;
  // The draw's shader, chosen with its first piece that changes a dot.
  GpuShaderChoice choice{};
  bool chosen = false;
  for (int i = 0; i < graph->drawPieceCount; ++i) {
    const GRAPHDRAWPIECE& p = GraphRecord_DrawPieces(graph)[i];
    // (A question of which dot a draw would give asks every piece.)
    if (!probe_.on && unseen(p)) continue;
    if (!chosen) {
      choice = ChoiceFor(graph, trans, blend);
      chosen = true;
    }
    if (probe_.on) {
      probe_.graph = graph;
      probe_.piece = p.piece;
    }
    const void* texture = PieceTexture(p.piece);
    if (!texture || draw(choice, texture, p) < 0) return -1;
  }
  return 0;
}

template <class Place>
int Gpu2DBackend::DrawGraphMapped(GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, Place place) {
  // A piece placed wholly outside the damage clip changes no dot: its
  // quad would be left out once cut to the area (the cut lies inside the
  // quad), so neither its texture nor the cut is asked for (the glyphs of a
  // text away from a moving figure cost a box test each).
  GraphRect damage{};
  const bool damaged = DamageOfTarget(&damage);
  const auto unseen = [&](const GRAPHDRAWPIECE& p) {
    if (!damaged) return false;
    GpuVertex2D corners[4]{};
    for (int k = 0; k < 4; ++k) place(p.corners[k].x, p.corners[k].y, &corners[k].x, &corners[k].y);
    return OutsideDamage(corners, 4);
  };
  const auto drawPiece = [&](const GpuShaderChoice& choice, const void* texture, const GRAPHDRAWPIECE& p) {
    GpuVertex2D quad[4];
    for (int k = 0; k < 4; ++k) {
      const GRAPHDRAWCORNER& corner = p.corners[k];
      GpuVertex2D& o = quad[k];
      o = {};
      place(corner.x, corner.y, &o.x, &o.y);
      o.u = corner.u;
      o.v = corner.v;
      o.r = o.g = o.b = o.a = 255;
      if (blend && blend->texSet && blend->texSet->pieceCount > 0) GraphTexel(blend, corner.x, corner.y, &o.u1, &o.v1);
    }
    return QueueQuad(choice, texture, blend, quad);
  };
  return ForEachDrawPiece(graph, blend, trans, drawPiece, unseen);
}

int Gpu2DBackend::DrawGrid(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend,
                           GpuVertex2D* vertices, int columns, int rows) {
  if (!HasDevice()) return -1;
  if (columns < 2 || rows < 2) return -1;
  for (int y = 0; y + 1 < rows; ++y)
    for (int x = 0; x + 1 < columns; ++x) {
      const GpuVertex2D* top = vertices + static_cast<ptrdiff_t>(y) * columns + x;
      GpuVertex2D cell[4] = {top[0], top[1], top[columns], top[columns + 1]};
      if (QueueQuad(choice, texture, blend, cell) < 0) return -1;
    }
  return 0;
}

int Gpu2DBackend::ApplyBlendGraph(const BlendGraphSetting& setting) {
  blend_ = {};
  if (!setting.blend || setting.kind < 0) return 0;
  blend_.graph = setting.blend;
  blend_.kind = setting.kind;
  if (setting.values) {
    blend_.values[0] = setting.values[0];
    blend_.values[1] = setting.values[1];
  }
  return 0;
}

int Gpu2DBackend::RenderGraph(const GraphPlainDraw& d) {
  const float x = d.exactTexel ? static_cast<float>(d.x) : d.xf;
  const float y = d.exactTexel ? static_cast<float>(d.y) : d.yf;
  return DrawGraphMapped(d.graph, d.blend, d.trans,
                         [&](float cx, float cy, float* ox, float* oy) { *ox = x + cx, *oy = y + cy; });
}

int Gpu2DBackend::RenderGraphStretched(const GraphStretchDraw& d) {
  if (!d.graph || d.graph->widthF <= 0 || d.graph->heightF <= 0) return -1;
  // An empty rectangle draws nothing and is refused.
  if (d.x1 == d.x2 || d.y1 == d.y2) return -1;
  const float x1 = d.exactTexel ? static_cast<float>(d.x1) : d.x1f;
  const float y1 = d.exactTexel ? static_cast<float>(d.y1) : d.y1f;
  const float x2 = d.exactTexel ? static_cast<float>(d.x2) : d.x2f;
  const float y2 = d.exactTexel ? static_cast<float>(d.y2) : d.y2f;
  const float sx = (x2 - x1) / d.graph->widthF, sy = (y2 - y1) / d.graph->heightF;
  return DrawGraphMapped(d.graph, d.blend, d.trans, [&](float cx, float cy, float* ox, float* oy) {
    *ox = x1 + cx * sx;
    *oy = y1 + cy * sy;
  });
}

int Gpu2DBackend::RenderGraphRotated(const GraphRotateDraw& d) {
  // A scale of 0 draws nothing and is refused.
  if (!d.graph || d.scale == 0.0) return -1;
  double s, c;
  SnappedSinCos(d.angle, &s, &c);
  const double x = d.integerAdjust ? d.x : d.xf, y = d.integerAdjust ? d.y : d.yf;
  // Whole-dot halves: an odd side puts its extra dot right and below.
  const int halfWidthDots = d.graph->width / 2, halfHeightDots = d.graph->height / 2;
  const double halfW = halfWidthDots, halfH = halfHeightDots;
  const double w = d.graph->width;
  const int turn = d.turn;
  return DrawGraphMapped(d.graph, d.blend, d.trans, [&](float cx, float cy, float* ox, float* oy) {
    // A hair of the source's own width keeps its right and lower edges
    // out of the figure whichever way it turns.
    const double px = (turn ? w - cx : cx) - halfW - kSourceHair, py = cy - halfH - kSourceHair;
    // A target dot takes the texel its top-left corner turns onto (not its
    // centre), as the software renderer walks them: the figure moves half
    // a dot.
    *ox = static_cast<float>((px * c - py * s) * d.scale + x + kCornerShift);
    *oy = static_cast<float>((px * s + py * c) * d.scale + y + kCornerShift);
  });
}

int Gpu2DBackend::RenderGraphQuad(const GraphQuadDraw& d) {
  if (!d.corners) return -1;
  float f[8];
  for (int i = 0; i < 8; ++i) f[i] = static_cast<float>(d.corners[i]);
  return DrawQuad(f, d.graph, d.blend, d.trans);
}

int Gpu2DBackend::RenderGraphQuadF(const GraphQuadDrawF& d) {
  if (!d.corners) return -1;
  return DrawQuad(d.corners, d.graph, d.blend, d.trans, d.pivoted != 0);
}

int Gpu2DBackend::RenderGraphQuadList(const GraphQuadListDraw& d) {
  if (!HasDevice() || !d.list || !d.graph || !d.graph->texSet) return -1;
  // The quads' texel coordinates name one texture: a graph cut into
  // several pieces is refused.
  if (d.graph->drawPieceCount != 1) return -1;
  const GRAPHDRAWPIECE& piece = GraphRecord_DrawPieces(d.graph)[0];
  const void* view = piece.piece ? PieceTexture(piece.piece) : nullptr;
  if (!view) return -1;
  for (int n = 0; n < d.list->count; ++n) {
    const float* c = d.list->quads + n * 16;
    GpuVertex2D v[4];
    for (int k = 0; k < 4; ++k) {
      v[k].u = c[k * 4 + 2] * d.graph->widthF;
      v[k].v = c[k * 4 + 3] * d.graph->heightF;
      if (PieceTexel(piece, &v[k]) < 0) return -1;
      v[k].x = c[k * 4];
      v[k].y = c[k * 4 + 1];
      v[k].u1 = v[k].v1 = 0;
      v[k].r = v[k].g = v[k].b = v[k].a = 255;
    }
    const int q = Queue(ChoiceFor(d.graph, 1, d.blend), view, d.blend, GpuTopology::Triangles, 4, &v[0], 6);
    if (q < 0) return -1;
    if (q == 0) batch_.AddQuad(v[0], v[1], v[2], v[3]);
  }
  return 0;
}

int Gpu2DBackend::RenderBoxFilled(const BoxDraw& b) {
  const int x1 = std::min(b.x1, b.x2), x2 = std::max(b.x1, b.x2);
  const int y1 = std::min(b.y1, b.y2), y2 = std::max(b.y1, b.y2);
  return FillRect(x1, y1, x2, y2, b.colour);
}

int Gpu2DBackend::RenderBoxOutline(const BoxDraw& b) {
  const int x1 = std::min(b.x1, b.x2), x2 = std::max(b.x1, b.x2);
  const int y1 = std::min(b.y1, b.y2), y2 = std::max(b.y1, b.y2);
  if (x2 <= x1 || y2 <= y1) return HasDevice() ? 0 : -1;
  // Four sides that share no dot: a blended outline draws each dot once,
  // a box one dot wide or high included.
  if (FillRect(x1, y1, x2, y1 + 1, b.colour) < 0) return -1;
  if (y2 - 1 > y1) FillRect(x1, y2 - 1, x2, y2, b.colour);
  if (y2 - 1 > y1 + 1) {
    FillRect(x1, y1 + 1, x1 + 1, y2 - 1, b.colour);
    if (x2 - 1 > x1) FillRect(x2 - 1, y1 + 1, x2, y2 - 1, b.colour);
  }
  return 0;
}

int Gpu2DBackend::RenderLine(const LineDraw& l) {
  if (!HasDevice()) return -1;
  if (l.x1 == l.x2 && l.y1 == l.y2) return 0;
  GpuVertex2D v[2] = {ColourVertex(l.x1 + 0.5f, l.y1 + 0.5f, l.colour),
                      ColourVertex(l.x2 + 0.5f, l.y2 + 0.5f, l.colour)};
  const int q = Queue(ChoiceFor(nullptr, 0, nullptr), nullptr, nullptr, GpuTopology::Lines, 2, v);
  if (q < 0) return -1;
  if (q == 0) {
    batch_.Add(v[0]);
    batch_.Add(v[1]);
  }
  return 0;
}

namespace {

// What a circle collects lies in the graphics layer's work buffer 0: at
// least the 40,000 bytes every device's circles reserve, more for a large
// one; a circle that cannot have them is refused.
constexpr size_t kCircleWorkBytes = 40000;
using CircleDot = std::pair<int32_t, int32_t>;

CircleDot* CircleWork(size_t count) {
  const size_t bytes = std::max(kCircleWorkBytes, count * sizeof(CircleDot));
  if (Graphics_ReserveWorkBuffer(0, bytes) < 0) return nullptr;
  return static_cast<CircleDot*>(Graphics_GetWorkBuffer(0));
}

}  // namespace

int Gpu2DBackend::RenderCircle(const CircleDraw& c) {
  if (!HasDevice()) return -1;
  if (c.radius < 0) return 0;
  // The right and lower halves one dot nearer the centre for a circle of
  // even width or height: (dx, dy) of the positive reflections move.
  const int ro = c.rightOffset ? 1 : 0, lo = c.lowerOffset ? 1 : 0;
  const size_t rowCount = 2 * static_cast<size_t>(c.radius) + 2;
  if (c.fill) {
    // The widest span of each row of the midpoint stepping (work buffer 0),
    // and a mark a row down to the draw area's bottom (work buffer 1):
    // every row of the disc is drawn once.
    CircleDot* rows = CircleWork(rowCount);
    if (!rows) return -1;
    const int bottom = std::max(drawArea_.bottom, 1);
    if (Graphics_ReserveWorkBuffer(1, static_cast<size_t>(bottom)) < 0) {
      Log_AddTextWide(u"メモリの確保に失敗しました in G_D3D_DrawCircle");
      return -1;
    }
    auto* marked = static_cast<uint8_t*>(Graphics_GetWorkBuffer(1));
    std::memset(marked, 0, static_cast<size_t>(bottom));
    std::fill(rows, rows + rowCount, CircleDot{INT32_MAX, INT32_MIN});
    auto mark = [&](int64_t dy, int64_t left, int64_t right) {
      CircleDot& r = rows[static_cast<size_t>(dy + c.radius + 1)];
      r.first = std::min<int>(r.first, static_cast<int>(left));
      r.second = std::max<int>(r.second, static_cast<int>(right) - ro);
    };
    MidpointOctant(c.radius, [&](int64_t x, int64_t y) {
      mark(y - lo, -x, x);
      mark(-y, -x, x);
      mark(x - lo, -y, y);
      mark(-x, -y, y);
    });
    for (size_t i = 0; i < rowCount; ++i) {
      const int row = c.y + static_cast<int>(i) - c.radius - 1;
      if (rows[i].first > rows[i].second || row < drawArea_.top || row >= bottom || marked[row]) continue;
      marked[row] = 1;
      FillRect(c.x + rows[i].first, row, c.x + rows[i].second + 1, row + 1, c.colour);
    }
    return 0;
  }
  // The outline: the dots of the stepping in eightfold symmetry, each
  // place once (the stepping takes at most radius + 1 steps).
  CircleDot* dots = CircleWork(8 * (static_cast<size_t>(c.radius) + 1));
  if (!dots) return -1;
  size_t count = 0;
  MidpointOctant(c.radius, [&](int64_t x, int64_t y) {
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    for (auto p : {CircleDot{xi - ro, yi - lo},
                   {-xi, yi - lo},
                   {xi - ro, -yi},
                   {-xi, -yi},
                   {yi - ro, xi - lo},
                   {-yi, xi - lo},
                   {yi - ro, -xi},
                   {-yi, -xi}})
      dots[count++] = p;
  });
  std::sort(dots, dots + count);
  count = static_cast<size_t>(std::unique(dots, dots + count) - dots);
  const GpuShaderChoice choice = ChoiceFor(nullptr, 0, nullptr);
  for (size_t i = 0; i < count; ++i) {
    GpuVertex2D v = ColourVertex(c.x + dots[i].first + 0.5f, c.y + dots[i].second + 0.5f, c.colour);
    const int q = Queue(choice, nullptr, nullptr, GpuTopology::Points, 1, &v);
    if (q < 0) return -1;
    if (q == 0) batch_.Add(v);
  }
  return 0;
}

int Gpu2DBackend::RenderCircleThick(const ThickCircleDraw& c) {
  if (!HasDevice()) return -1;
  // A ring of one dot or less is not a ring: refused, nothing drawn.
  if (c.thickness <= 1) return -1;
  if (c.radius < 0) return 0;
  if (!CircleWork(0)) return -1;
  // The rows of two midpoint circles in the span table (the software
  // ring's): the ring is what lies between the outer and the inner.
  const int top = drawArea_.top, bottom = drawArea_.bottom;
  if (bottom <= top) return 0;
  const size_t bytes = static_cast<size_t>(bottom) * sizeof(CircleSpan);
  if (Graphics_ReserveWorkBuffer(1, bytes) < 0) return -1;
  auto* rows = static_cast<CircleSpan*>(Graphics_GetWorkBuffer(1));
  std::memset(rows, 0, bytes);
  Circle_StoreSpan(c.x, c.y, c.radius, c.thickness, rows);
  for (int row = top; row < bottom; ++row) {
    const CircleSpan& s = rows[row];
    if (!s.flags) continue;
    if ((s.flags & 12) && s.innerLeft < s.innerRight) {
      FillRect(s.outerLeft, row, s.innerLeft + 1, row + 1, c.colour);
      FillRect(s.innerRight, row, s.outerRight + 1, row + 1, c.colour);
    } else {
      FillRect(s.outerLeft, row, s.outerRight + 1, row + 1, c.colour);
    }
  }
  return 0;
}

GpuShaderChoice Gpu2DBackend::ChoiceFor(const GRAPHRECORD* graph, int trans, GRAPHRECORD* blend,
                                        bool vertexColours) const {
  GpuShaderInputs in{};
  in.blendMode = drawColour_.blendMode;
  in.blendParam = drawColour_.blendParam;
  in.textured = graph ? 1 : 0;
  in.trans = trans ? 1 : 0;
  in.blendGraphKind = blend && blend_.graph == blend ? blend_.kind : blend ? 1 : -1;
  in.blendGraphValues[0] = blend_.values[0];
  in.blendGraphValues[1] = blend_.values[1];
  in.subtractCapable = SubtractCapable();
  in.vertexColours = vertexColours ? 1 : 0;
  in.targetAlpha = targetAlpha_;
  in.alphaTestMode = drawColour_.alphaTestMode;
  in.alphaTestParam = drawColour_.alphaTestParam;
  const DepthTestSetting& depth = listWord_ & kGpuDrawDepth3D ? settings3D_.depth3D : settings3D_.depth2D;
  in.depthWrite = depth.enable && depth.writeEnable ? 1 : 0;
  // What a draw target with alpha holds is premultiplied (see the blend
  // table's rows).
  const GRAPHTEXSET* set = graph ? graph->texSet : nullptr;
  in.premultipliedSource = set && set->format.drawable && set->format.alphaChannel ? 1 : 0;
  return GpuShader_Select(in);
}

int Gpu2DBackend::RefreshTargetAlphaFlag(const TargetAlphaState& state) {
  targetAlpha_ = state.targetAlpha;
  return 0;
}

bool Gpu2DBackend::CutToArea(GpuVertex2D v[4], bool* cut) const {
  *cut = false;
  if (!(v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[2].x && v[1].x == v[3].x)) return true;
  *cut = true;
  auto along = [&](float a, float b, float lo, float hi, auto get, auto set) {
    if (a == b) return false;
    const float from = std::max(std::min(a, b), lo), to = std::min(std::max(a, b), hi);
    if (from >= to) return false;
    const float na = a < b ? from : to, nb = a < b ? to : from;
    const float ta = (na - a) / (b - a), tb = (nb - a) / (b - a);
    // Vertices 0/2 sit at a and 1/3 at b (x), or 0/1 at a and 2/3 at b (y).
    for (const auto& [i, j] : get()) {
      GpuVertex2D& va = v[i];
      GpuVertex2D& vb = v[j];
      const GpuVertex2D oa = va, ob = vb;
      va = GpuVertex2D_Mix(oa, ob, ta);
      vb = GpuVertex2D_Mix(oa, ob, tb);
      // The cut lands exactly on the area's edge.
      set(va, na);
      set(vb, nb);
    }
    return true;
  };
  using Pairs = std::array<std::pair<int, int>, 2>;
  if (!along(
          v[0].x, v[1].x, static_cast<float>(drawArea_.left), static_cast<float>(drawArea_.right),
          [] {
            return Pairs{{{0, 1}, {2, 3}}};
          },
          [](GpuVertex2D& x, float p) { x.x = p; }))
    return false;
  return along(
      v[0].y, v[2].y, static_cast<float>(drawArea_.top), static_cast<float>(drawArea_.bottom),
      [] {
        return Pairs{{{0, 2}, {1, 3}}};
      },
      [](GpuVertex2D& x, float p) { x.y = p; });
}

namespace {

// Whether the box of `count` vertices lies wholly outside `damage`. A dot is
// drawn when its centre lies inside the figure; a dot's margin more is left
// for the rasteriser's edge rules.
bool OutsideRect(const GraphRect& damage, const GpuVertex2D* v, int count) {
  float left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
  for (int i = 1; i < count; ++i) {
    left = std::min(left, v[i].x);
    right = std::max(right, v[i].x);
    top = std::min(top, v[i].y);
    bottom = std::max(bottom, v[i].y);
  }
  return right <= static_cast<float>(damage.left - 1) || left >= static_cast<float>(damage.right + 1) ||
         bottom <= static_cast<float>(damage.top - 1) || top >= static_cast<float>(damage.bottom + 1);
}

}  // namespace

bool Gpu2DBackend::OutsideDamage(const GpuVertex2D* v, int count) const {
  GraphRect damage{};
  return count > 0 && DamageOfTarget(&damage) && OutsideRect(damage, v, count);
}

int Gpu2DBackend::QueueQuad(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend, GpuVertex2D v[4]) {
  bool cut = false;
  // Wholly outside the damage, the quad is left out before it is cut (the
  // cut lies inside it); one that reaches into it may still be cut out of it.
  if (HasDevice() && !probe_.on && OutsideDamage(v, 4)) return 0;
  if (!CutToArea(v, &cut)) return HasDevice() ? 0 : -1;
  if (probe_.on) {
    ProbeQuad(v);
    return 0;
  }
  if (OutsideDamage(v, 4)) return 0;
  const int q = Queue(choice, texture, blend, GpuTopology::Triangles, 4, v, 6, false, cut);
  if (q == 0) batch_.AddQuad(v[0], v[1], v[2], v[3]);
  return q < 0 ? -1 : 0;
}

int Gpu2DBackend::Queue(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend, GpuTopology topology,
                        int count, GpuVertex2D* vertices, int room, bool modulated, bool inArea) {
  if (!HasDevice()) return -1;
  if (choice.discardAll) return 1;
  // The 3D part of the draw state this draw takes; a change sends what is
  // queued first.
  if (GpuDrawStateSink* sink = DrawStateSink())
    GpuDraw_ApplySettings(listWord_, settings3D_, hasMaterial_ ? &material_ : nullptr, *sink);
  if (!inArea) AreaViewport();
  if (!FragmentReady(choice.fragment)) return -1;
  GpuBatchKind kind{};
  kind.fragment = choice.fragment;
  kind.texture = texture;
  kind.blendTexture = blend ? GraphTexture(blend) : nullptr;
  kind.blendRow = choice.blendRow;
  kind.drawMode = DrawMode();
  std::memcpy(kind.factor, choice.factor, sizeof kind.factor);
  kind.alphaFunc = choice.alphaTest ? choice.alphaFunc : kGpuAlphaTestDefault;
  kind.alphaRef = choice.alphaTest ? choice.alphaRef : 0;
  if (batch_.NeedsFlush(kind, topology, room < 0 ? count : room) != GpuFlushReason::None) FlushNow();
  batch_.Begin(kind, topology);
  const uint8_t r = static_cast<uint8_t>((drawColour_.brightRgb >> 16) & 0xFF);
  const uint8_t g = static_cast<uint8_t>((drawColour_.brightRgb >> 8) & 0xFF);
  const uint8_t b = static_cast<uint8_t>(drawColour_.brightRgb & 0xFF);
  for (int i = 0; i < count && !modulated; ++i) {
    vertices[i].z = settings3D_.z2D;
    vertices[i].r = static_cast<uint8_t>(vertices[i].r * r / 255);
    vertices[i].g = static_cast<uint8_t>(vertices[i].g * g / 255);
    vertices[i].b = static_cast<uint8_t>(vertices[i].b * b / 255);
    vertices[i].a = static_cast<uint8_t>(vertices[i].a * choice.vertexAlpha / 255);
  }
  return 0;
}

bool Gpu2DBackend::DropQueueWhenEnding() {
  if (!System_GetEndRequest()) return false;
  batch_.Clear();
  return true;
}

GpuVertex2D Gpu2DBackend::ColourVertex(float x, float y, uint32_t colour) {
  GpuVertex2D v{};
  v.x = x;
  v.y = y;
  v.r = static_cast<uint8_t>((colour >> 16) & 0xFF);
  v.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  v.b = static_cast<uint8_t>(colour & 0xFF);
  v.a = 255;
  return v;
}

int Gpu2DBackend::FillRect(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!HasDevice()) return -1;
  if (x2 <= x1 || y2 <= y1) return 0;
  GpuVertex2D v[4] = {ColourVertex(static_cast<float>(x1), static_cast<float>(y1), colour),
                      ColourVertex(static_cast<float>(x2), static_cast<float>(y1), colour),
                      ColourVertex(static_cast<float>(x1), static_cast<float>(y2), colour),
                      ColourVertex(static_cast<float>(x2), static_cast<float>(y2), colour)};
  return QueueQuad(ChoiceFor(nullptr, 0, nullptr), nullptr, nullptr, v);
}

const void* Gpu2DBackend::GraphTexture(const GRAPHRECORD* g) const {
  if (!g || !g->texSet || g->texSet->pieceCount <= 0) return nullptr;
  return PieceTexture(&g->texSet->pieces[0]);
}

int Gpu2DBackend::GraphTexel(const GRAPHRECORD* g, float gx, float gy, float* u, float* v) {
  const GRAPHTEXPIECE& p = g->texSet->pieces[0];
  if (p.textureWidth <= 0 || p.textureHeight <= 0) return -1;
  *u = (static_cast<float>(g->x - p.x) + gx) / static_cast<float>(p.textureWidth);
  *v = (static_cast<float>(g->y - p.y) + gy) / static_cast<float>(p.textureHeight);
  return 0;
}

int Gpu2DBackend::DrawQuad(const float* c, GRAPHRECORD* graph, GRAPHRECORD* blend, int trans, bool pivoted) {
  if (!graph || graph->widthF <= 0 || graph->heightF <= 0) return -1;
  const double w = graph->widthF, h = graph->heightF;
  // A turned draw's quad takes a turned graph's rule (RenderGraphRotated):
  // the picture moved back along both of its axes by a hair of its texels,
  // and by at least a step of the rasteriser's grid (1/256 dot) where it is
  // zoomed out, so that whatever the zoom no dot's centre lies on its edge
  // and no dot samples on a texel's edge, where the rasteriser's rounding
  // would decide.
  double hairX = 0, hairY = 0;
  if (pivoted) {
    const double alongX = (c[2] - c[0]) / w, alongY = (c[3] - c[1]) / w;  // a texel along a row
    const double downX = (c[4] - c[0]) / h, downY = (c[5] - c[1]) / h;    // and down a column
    const double across = std::max(1.0, 1.0 / std::hypot(alongX, alongY)) * kSourceHair;
    const double down = std::max(1.0, 1.0 / std::hypot(downX, downY)) * kSourceHair;
    hairX = -(alongX * across + downX * down);
    hairY = -(alongY * across + downY * down);
  }
  const auto drawPiece = [&](const GpuShaderChoice& choice, const void* texture, const GRAPHDRAWPIECE& p) {
    // The piece's corners on the target: the quad's own for a graph of one
    // piece, else where the graph's bilinear map puts them. Each dot takes
    // the texel under its corner, as the software triangles do.
    float corners[8];
    for (int k = 0; k < 4; ++k) {
      const double s = p.corners[k].x / w, t = p.corners[k].y / h;
      const double leftX = c[0] + t * (c[4] - c[0]), leftY = c[1] + t * (c[5] - c[1]);
      const double rightX = c[2] + t * (c[6] - c[2]), rightY = c[3] + t * (c[7] - c[3]);
      corners[k * 2] = static_cast<float>(leftX + s * (rightX - leftX) + kCornerShift + hairX);
      corners[k * 2 + 1] = static_cast<float>(leftY + s * (rightY - leftY) + kCornerShift + hairY);
    }
    return DrawPieceQuad(choice, texture, blend, p, corners);
  };
  return ForEachDrawPiece(graph, blend, trans, drawPiece);
}

namespace {

// Whether a quad (top-left, top-right, bottom-left, bottom-right) is a
// parallelogram within one dot: its top and bottom edges, and its left and
// right edges, agree within a dot in x and in y.
bool NearParallelogram(const float* q) {
  const auto close = [](float a, float b) { return std::fabs(a - b) <= 1.0f; };
  return close(q[2] - q[0], q[6] - q[4]) && close(q[3] - q[1], q[7] - q[5]) && close(q[4] - q[0], q[6] - q[2]) &&
         close(q[5] - q[1], q[7] - q[3]);
}

}  // namespace

int Gpu2DBackend::DrawPieceQuad(const GpuShaderChoice& choice, const void* texture, GRAPHRECORD* blend,
                                const GRAPHDRAWPIECE& piece, const float* q) {
  const GRAPHTEXPIECE* tex = piece.piece;
  if (!tex || tex->textureWidth <= 0 || tex->textureHeight <= 0) return -1;
  const GRAPHDRAWCORNER& a = piece.corners[0];
  const GRAPHDRAWCORNER& b = piece.corners[3];
  const bool blended = blend && blend->texSet && blend->texSet->pieceCount > 0;
  // A vertex a fraction (fx, fy) across the piece, at target position
  // (x, y), with texel coordinates over the piece's [u0, u1] x [v0, v1].
  const auto vertexAt = [&](float fx, float fy, float x, float y, float u0, float u1, float v0, float v1) {
    GpuVertex2D o{};
    o.x = x;
    o.y = y;
    o.u = u0 + (u1 - u0) * fx;
    o.v = v0 + (v1 - v0) * fy;
    o.r = o.g = o.b = o.a = 255;
    if (blended) GraphTexel(blend, a.x + (b.x - a.x) * fx, a.y + (b.y - a.y) * fy, &o.u1, &o.v1);
    return o;
  };
  if (NearParallelogram(q)) {
    // Two triangles over the piece's texels edge to edge: each dot takes
    // the texel under it, as on the software renderer (texels drawn in from
    // the piece's edges would move a dot in every few onto its neighbour on
    // a quad of about the graph's own size).
    GpuVertex2D quad[4];
    for (int k = 0; k < 4; ++k)
      quad[k] =
          vertexAt(static_cast<float>(k & 1), static_cast<float>(k >> 1), q[k * 2], q[k * 2 + 1], a.u, b.u, a.v, b.v);
    // The triangles keep one winding: unless both corner turns are clockwise
    // on the target (or flat), the order turns (top-right and bottom-left
    // change places, which leaves the two triangles the same).
    const float turnTop = (q[2] - q[0]) * (q[5] - q[1]) - (q[3] - q[1]) * (q[4] - q[0]);
    const float turnBottom = (q[4] - q[6]) * (q[3] - q[7]) - (q[5] - q[7]) * (q[2] - q[6]);
    if (turnTop > 0 || turnBottom > 0) std::swap(quad[1], quad[2]);
    return QueueQuad(choice, texture, blend, quad);
  }
  // Any other shape: a grid of kGpuFreeQuadGrid x kGpuFreeQuadGrid vertices
  // of the bilinear map (along the left and right edges, then across). A
  // texel edge of the piece that is not the texture's border moves a
  // thousandth of a dot inward, so the grid never samples past the piece.
  const float spanU = b.x > a.x ? (b.u - a.u) / (b.x - a.x) : 0.0f;
  const float spanV = b.y > a.y ? (b.v - a.v) / (b.y - a.y) : 0.0f;
  const float u0 = a.u < 1e-6f ? a.u : a.u + 0.001f * spanU;
  const float u1 = b.u > 0.99999f ? b.u : b.u - 0.001f * spanU;
  const float v0 = a.v < 1e-6f ? a.v : a.v + 0.001f * spanV;
  const float v1 = b.v > 0.99999f ? b.v : b.v - 0.001f * spanV;
  constexpr int kSide = kGpuFreeQuadGrid;
  constexpr float kStep = 1.0f / static_cast<float>(kSide - 1);
  gridVertices_.resize(static_cast<size_t>(kSide) * kSide);
  for (int gy = 0; gy < kSide; ++gy) {
    const float fy = static_cast<float>(gy) * kStep;
    const float leftX = q[0] + (q[4] - q[0]) * fy, leftY = q[1] + (q[5] - q[1]) * fy;
    const float rightX = q[2] + (q[6] - q[2]) * fy, rightY = q[3] + (q[7] - q[3]) * fy;
    for (int gx = 0; gx < kSide; ++gx) {
      const float fx = static_cast<float>(gx) * kStep;
      gridVertices_[static_cast<size_t>(gy) * kSide + static_cast<size_t>(gx)] =
          vertexAt(fx, fy, leftX + (rightX - leftX) * fx, leftY + (rightY - leftY) * fx, u0, u1, v0, v1);
    }
  }
  // A hit test asks the cells as the grid's own triangles, whatever way a
  // back end sends them.
  if (probe_.on) return Gpu2DBackend::DrawGrid(choice, texture, blend, gridVertices_.data(), kSide, kSide);
  return DrawGrid(choice, texture, blend, gridVertices_.data(), kSide, kSide);
}

int Gpu2DBackend::DrawnTexelAt(DrawnTexelQuestion& question) {
  probe_ = TexelProbe{};
  probe_.on = true;
  probe_.x = question.x;
  probe_.y = question.y;
  const int drawn = question.rotated ? RenderGraphRotated(*question.rotated)
                    : question.quad  ? RenderGraphQuadF(*question.quad)
                                     : -1;
  const TexelProbe found = probe_;
  probe_ = TexelProbe{};
  if (drawn < 0) return -1;
  if (!found.hit) return 0;
  question.column = found.column;
  question.row = found.row;
  return 1;
}

void Gpu2DBackend::ProbeQuad(const GpuVertex2D v[4]) {
  const GRAPHTEXPIECE* piece = probe_.piece;
  if (!probe_.graph || !piece || piece->textureWidth <= 0 || piece->textureHeight <= 0) return;
  // The quad's two triangles as the batch lists them (GpuBatch::AddQuad);
  // the second is drawn over the first.
  const GpuVertex2D* triangles[2][3] = {{&v[0], &v[1], &v[2]}, {&v[1], &v[3], &v[2]}};
  for (const auto& t : triangles) {
    double w[3];
    if (!GpuRaster_CoversDot(*t[0], *t[1], *t[2], probe_.x, probe_.y, w)) continue;
    const double u = w[0] * t[0]->u + w[1] * t[1]->u + w[2] * t[2]->u;
    const double tv = w[0] * t[0]->v + w[1] * t[1]->v + w[2] * t[2]->v;
    // The nearest texel of the piece's texture, then of the graph.
    const auto texel = [](double at, int size) {
      return std::clamp(static_cast<int32_t>(std::floor(at * size)), 0, size - 1);
    };
    const int32_t column = piece->x + texel(u, piece->textureWidth) - probe_.graph->x;
    const int32_t row = piece->y + texel(tv, piece->textureHeight) - probe_.graph->y;
    probe_.hit = true;
    probe_.column = std::clamp(column, 0, std::max(probe_.graph->width - 1, 0));
    probe_.row = std::clamp(row, 0, std::max(probe_.graph->height - 1, 0));
  }
}

bool GpuRaster_CoversDot(const GpuVertex2D& a, const GpuVertex2D& b, const GpuVertex2D& c, int x, int y,
                         double weights[3]) {
  // Positions on the rasteriser's grid, rounded to the nearest step.
  constexpr float kSteps = static_cast<float>(1 << kGpuSubpixelBits);
  const auto snap = [](float p) { return static_cast<int64_t>(std::nearbyint(p * kSteps)); };
  const int64_t px[3] = {snap(a.x), snap(b.x), snap(c.x)}, py[3] = {snap(a.y), snap(b.y), snap(c.y)};
  const int64_t half = int64_t{1} << (kGpuSubpixelBits - 1);
  const int64_t cx = (int64_t{x} << kGpuSubpixelBits) + half, cy = (int64_t{y} << kGpuSubpixelBits) + half;
  // Twice the signed area; a triangle of none draws nothing.
  const int64_t area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
  if (area == 0) return false;
  const int64_t sign = area > 0 ? 1 : -1;
  int64_t e[3];
  for (int i = 0; i < 3; ++i) {
    // The edge from vertex i to the next, and the side of the third.
    const int j = (i + 1) % 3;
    const int64_t dx = px[j] - px[i], dy = py[j] - py[i];
    e[i] = sign * (dx * (cy - py[i]) - dy * (cx - px[i]));
    if (e[i] < 0) return false;
    if (e[i] == 0) {
      // On the edge: drawn for a top edge (level, the triangle below it)
      // or a left edge (the triangle to its right), the edge turned to run
      // clockwise on the target. (GL leaves the rule to the driver; the
      // turned draws keep their edges off the dots' centres.)
      const int64_t ex = sign * dx, ey = sign * dy;
      const bool top = ey == 0 && ex > 0;
      const bool left = ey < 0;
      if (!top && !left) return false;
    }
  }
  // The weights at the centre, from the positions the draw sent.
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, qx = c.x, qy = c.y;
  const double centreX = x + 0.5, centreY = y + 0.5;
  const double full = (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
  if (full == 0) return false;
  weights[1] = ((centreX - ax) * (qy - ay) - (centreY - ay) * (qx - ax)) / full;
  weights[2] = ((bx - ax) * (centreY - ay) - (by - ay) * (centreX - ax)) / full;
  weights[0] = 1.0 - weights[1] - weights[2];
  return true;
}

int Gpu2DBackend::PieceTexel(const GRAPHDRAWPIECE& piece, GpuVertex2D* v) { return GpuPiece_Texel(piece, v); }

int GpuPiece_Texel(const GRAPHDRAWPIECE& piece, GpuVertex2D* v) {
  const GRAPHTEXPIECE* p = piece.piece;
  if (!p || p->textureWidth <= 0 || p->textureHeight <= 0) return -1;
  v->u = (v->u - piece.destXF + piece.srcXF) / static_cast<float>(p->textureWidth);
  v->v = (v->v - piece.destYF + piece.srcYF) / static_cast<float>(p->textureHeight);
  return 0;
}

namespace {

float AxisOf(const GpuVertex2D& v, bool vertical) { return vertical ? v.v : v.u; }

// Where the edge a-b crosses the line at `at` on one axis; always taken from
// the end with the smaller coordinate, so two pieces that share the line
// get the very same vertex.
GpuVertex2D CrossAt(const GpuVertex2D& a, const GpuVertex2D& b, bool vertical, float at) {
  const bool turn = AxisOf(a, vertical) > AxisOf(b, vertical);
  const GpuVertex2D& lo = turn ? b : a;
  const GpuVertex2D& hi = turn ? a : b;
  const float span = AxisOf(hi, vertical) - AxisOf(lo, vertical);
  return GpuVertex2D_Mix(lo, hi, span != 0 ? (at - AxisOf(lo, vertical)) / span : 0.0f);
}

// Cuts a convex polygon (graph dots in u, v) to one side of a line: the
// part at or above `at` (keepAbove) or at or below it. `out` is scratch
// room (it holds the polygon's old vertices afterwards).
void CutPolygon(std::vector<GpuVertex2D>* poly, bool vertical, float at, bool keepAbove,
                std::vector<GpuVertex2D>& out) {
  out.clear();
  const size_t n = poly->size();
  auto inside = [&](const GpuVertex2D& v) { return keepAbove ? AxisOf(v, vertical) >= at : AxisOf(v, vertical) <= at; };
  for (size_t i = 0; i < n; ++i) {
    const GpuVertex2D& a = (*poly)[i];
    const GpuVertex2D& b = (*poly)[(i + 1) % n];
    const bool ina = inside(a), inb = inside(b);
    if (ina) out.push_back(a);
    if (ina != inb) out.push_back(CrossAt(a, b, vertical, at));
  }
  poly->swap(out);
}

}  // namespace

int GpuList_CutToPiece(const std::vector<GpuVertex2D>& listed, const GRAPHDRAWPIECE& piece, GpuTopology topology,
                       std::vector<GpuVertex2D>* out) {
  out->clear();
  const float left = piece.destXF, right = piece.destXF + piece.widthF;
  const float top = piece.destYF, bottom = piece.destYF + piece.heightF;
  auto keep = [&](GpuVertex2D v) {
    if (GpuPiece_Texel(piece, &v) < 0) return false;
    out->push_back(v);
    return true;
  };
  if (topology == GpuTopology::Points) {
    for (const GpuVertex2D& v : listed)
      if (v.u >= left && v.u < right && v.v >= top && v.v < bottom && !keep(v)) return -1;
    return 0;
  }
  const size_t unit = topology == GpuTopology::Lines ? 2 : 3;
  std::vector<GpuVertex2D> poly, scratch;
  for (size_t first = 0; first + unit <= listed.size(); first += unit) {
    if (unit == 3) {
      // What the cuts below give, without them: a triangle wholly on the
      // piece is kept as it is, one wholly past an edge left out. (Past a
      // row edge only when it lies between the column edges, which then
      // leave its vertices as they are.)
      const GpuVertex2D* t = &listed[first];
      const float uLo = std::min({t[0].u, t[1].u, t[2].u}), uHi = std::max({t[0].u, t[1].u, t[2].u});
      const float vLo = std::min({t[0].v, t[1].v, t[2].v}), vHi = std::max({t[0].v, t[1].v, t[2].v});
      const bool uOn = uLo >= left && uHi <= right;
      const bool uOff = uHi < left || (uLo > right && right >= left);
      const bool vOff = vHi < top || (vLo > bottom && bottom >= top);
      if (uOff || (uOn && vOff)) continue;
      if (uOn && vLo >= top && vHi <= bottom) {
        if (!(keep(t[0]) && keep(t[1]) && keep(t[2]))) return -1;
        continue;
      }
    }
    poly.assign(listed.begin() + static_cast<std::ptrdiff_t>(first),
                listed.begin() + static_cast<std::ptrdiff_t>(first + unit));
    if (topology == GpuTopology::Lines) {
      // A segment: its part between the piece's edges, on each axis.
      GpuVertex2D a = poly[0], b = poly[1];
      bool any = true;
      for (int axis = 0; axis < 2 && any; ++axis) {
        const bool vertical = axis == 1;
        const float lo = vertical ? top : left, hi = vertical ? bottom : right;
        const float pa = AxisOf(a, vertical), pb = AxisOf(b, vertical);
        if ((pa < lo && pb < lo) || (pa > hi && pb > hi)) any = false;
        if (!any) break;
        const GpuVertex2D oa = a, ob = b;
        if (pa < lo) a = CrossAt(oa, ob, vertical, lo);
        if (pa > hi) a = CrossAt(oa, ob, vertical, hi);
        if (pb < lo) b = CrossAt(oa, ob, vertical, lo);
        if (pb > hi) b = CrossAt(oa, ob, vertical, hi);
      }
      if (any && !(keep(a) && keep(b))) return -1;
      continue;
    }
    CutPolygon(&poly, false, left, true, scratch);
    CutPolygon(&poly, false, right, false, scratch);
    CutPolygon(&poly, true, top, true, scratch);
    CutPolygon(&poly, true, bottom, false, scratch);
    // What is left is convex: a fan of triangles.
    for (size_t i = 1; i + 1 < poly.size(); ++i)
      if (!(keep(poly[0]) && keep(poly[i]) && keep(poly[i + 1]))) return -1;
  }
  return 0;
}

int Gpu2DBackend::QueueList(const GpuShaderChoice& choice, const void* texture, GpuTopology topology,
                            std::vector<GpuVertex2D>* list) {
  // Runs that fit the batch, whole primitives each.
  const int unit = topology == GpuTopology::Triangles ? 3 : topology == GpuTopology::Lines ? 2 : 1;
  // Triangles wholly outside the damage clip are left out (a line or a
  // point may reach past its vertices: those are all queued).
  GraphRect damage{};
  if (topology == GpuTopology::Triangles && DamageOfTarget(&damage)) {
    size_t kept = 0;
    for (size_t t = 0; t + 3 <= list->size(); t += 3) {
      if (OutsideRect(damage, &(*list)[t], 3)) continue;
      if (kept != t)
        std::copy_n(list->begin() + static_cast<std::ptrdiff_t>(t), 3,
                    list->begin() + static_cast<std::ptrdiff_t>(kept));
      kept += 3;
    }
    list->resize(kept);
  }
  const int run = batch_.Capacity() / unit * unit;
  for (size_t first = 0; first < list->size(); first += static_cast<size_t>(run)) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(run), list->size() - first));
    // The vertex colours carry their own alpha; the bright multiplies them.
    if (Queue(choice, texture, nullptr, topology, n, &(*list)[first], -1, true) != 0) return choice.discardAll ? 0 : -1;
    for (int i = 0; i < n; ++i) batch_.Add((*list)[first + static_cast<size_t>(i)]);
  }
  return 0;
}

int Gpu2DBackend::DrawPrimitives(const PrimitiveDraw& d) {
  if (!HasDevice() || !d.vertices || d.count < 0) return -1;
  if (d.graph && (!d.graph->texSet || d.graph->texSet->pieceCount <= 0 || d.graph->drawPieceCount <= 0)) return -1;
  if (d.settings3D) TakeSettings3D(*d.settings3D);
  // The list's vertices are queued under its word; a 2D figure after it
  // takes the 2D settings again.
  listWord_ = GpuDraw_ListWord(d.use3D);
  const struct ResetWord {
    uint32_t& word;
    ~ResetWord() { word = 0; }
  } resetWord{listWord_};
  std::vector<GpuVertex2D> in(static_cast<size_t>(d.count));
  for (int i = 0; i < d.count; ++i) {
    const ScreenVertex& s = d.vertices[i];
    GpuVertex2D& v = in[i];
    v = {};
    v.x = s.x;
    v.y = s.y;
    v.z = s.z;
    v.r = s.r, v.g = s.g, v.b = s.b, v.a = s.a;
    // Graph dots for now; each piece turns them into its texels.
    if (d.graph) v.u = s.u * d.graph->widthF, v.v = s.v * d.graph->heightF;
  }
  GpuTopology topology;
  if (!GpuBatch_ToList(d.primitiveType, in.data(), d.count, &topology, &listed_)) return -1;
  if (listed_.empty()) return 0;
  const GpuShaderChoice choice = ChoiceFor(d.graph, d.trans, nullptr, true);
  if (!d.graph) return QueueList(choice, nullptr, topology, &listed_);
  if (d.graph->drawPieceCount == 1) {
    const GRAPHDRAWPIECE& piece = GraphRecord_DrawPieces(d.graph)[0];
    const void* view = piece.piece ? PieceTexture(piece.piece) : nullptr;
    if (!view) return -1;
    for (GpuVertex2D& v : listed_)
      if (PieceTexel(piece, &v) < 0) return -1;
    return QueueList(choice, view, topology, &listed_);
  }
  // A graph of several pieces: each piece draws the part of every
  // primitive that lies on it, with its own texture.
  for (int i = 0; i < d.graph->drawPieceCount; ++i) {
    const GRAPHDRAWPIECE& piece = GraphRecord_DrawPieces(d.graph)[i];
    const void* view = piece.piece ? PieceTexture(piece.piece) : nullptr;
    if (!view) return -1;
    if (GpuList_CutToPiece(listed_, piece, topology, &pieceList_) < 0) return -1;
    if (QueueList(choice, view, topology, &pieceList_) < 0) return -1;
  }
  return 0;
}

}  // namespace DaDor
