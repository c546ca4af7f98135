// A naive model of the software triangles, for differential tests.
//
// It shares no code with lib/soft: rows and columns come from closed-form
// edge positions, texture coordinates are recomputed for every dot, and
// every blend mode is worked channel by channel in 64-bit arithmetic from
// the written per-channel rules (including the saturating add and subtract,
// which production does on the packed dot).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/lib_soft/oracle.h"

namespace tri_oracle {

struct Vtx {
  int x, y, u, v;
};

// The dots of the triangle as (x, y), row by row, left to right, unclipped;
// empty for a degenerate triangle.
std::vector<std::pair<int, int>> Coverage(const Vtx v[3]);

// Draws a triangle into dst under st (flat when src is null).
void DrawTriangle(oracle::Img& dst, const oracle::Img* src, const Vtx v[3], int transFlag, const oracle::Img* blend,
                  uint32_t color, const oracle::State& st);

}  // namespace tri_oracle
