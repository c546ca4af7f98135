// The drawable graphs the GPU back ends' suites make, and the first piece
// of a graph's textures, whose device objects (the back end's own record of
// them) a suite looks into.
#pragma once
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"

namespace zorbe_test {

struct DrawableShape {
  int width, height;
  int cube;           // 1: six faces
  int mips;           // levels that are draw targets
  int depth;          // 1: a depth buffer of its own
  int samples = 0;    // samples a dot (0: not multisampled)
  int depthBits = 0;  // the depth buffer's bits asked for (0: the default)
};

// A drawable graph of 32-bit colour without alpha of the shape, or -1.
inline int MakeDrawableGraph(const DrawableShape& s) {
  DaDor::GraphCreateParam p;
  DaDor::GraphCreateParam_InitRenderTarget(&p, 32, 0);
  p.cubeMap = s.cube;
  p.drawTargetMipCount = s.mips;
  p.multisampleCount = s.samples;
  p.depthBuffer = s.depth;
  if (s.depthBits > 0) p.depthBits = s.depthBits;
  return DaDor::GraphHandle_CreateFromParam(&p, s.width, s.height, 0, 0, 0, 0);
}

// The first piece of a graph's textures, or null for a graph without any.
inline const DaDor::GRAPHTEXPIECE* FirstPieceOf(int graph) {
  DaDor::GRAPHRECORD* g = DaDor::GraphHandle_GetRecord(graph, 0);
  return g && g->texSet && g->texSet->pieceCount > 0 ? &g->texSet->pieces[0] : nullptr;
}

}  // namespace zorbe_test
