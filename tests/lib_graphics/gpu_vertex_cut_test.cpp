// The cut of a vertex list drawn over a graph of several pieces, as both GPU
// back ends make it: each piece draws the part of every primitive that lies
// on it, and the vertices made at a piece's edge must carry every field of
// the list between the two they were cut from. A field left behind (the
// depth was) turns up as whatever the memory held: both 2D vertex shaders
// turn the depth into clip depth, so GL clipped those triangles at random.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/graph.h"

namespace {

using namespace DaDor;

struct CutField {
  const char* name;
  float (*get)(const GpuVertex2D&);
};
const CutField kCutFields[] = {
    {"x", [](const GpuVertex2D& v) { return v.x; }},
    {"y", [](const GpuVertex2D& v) { return v.y; }},
    {"z", [](const GpuVertex2D& v) { return v.z; }},
    {"r", [](const GpuVertex2D& v) { return static_cast<float>(v.r); }},
    {"g", [](const GpuVertex2D& v) { return static_cast<float>(v.g); }},
    {"b", [](const GpuVertex2D& v) { return static_cast<float>(v.b); }},
    {"a", [](const GpuVertex2D& v) { return static_cast<float>(v.a); }},
    {"u", [](const GpuVertex2D& v) { return v.u; }},
    {"v", [](const GpuVertex2D& v) { return v.v; }},
    {"u1", [](const GpuVertex2D& v) { return v.u1; }},
    {"v1", [](const GpuVertex2D& v) { return v.v1; }},
};

TEST(GpuVertexMix, EveryFieldGoesTheSameFractionOfTheWay) {
  const GpuVertex2D from{10, 20, 0.25f, 0, 40, 80, 120, 1, 2, 3, 4};
  const GpuVertex2D to{50, 100, 0.75f, 200, 240, 0, 160, 9, 10, 11, 12};
  for (const float t : {0.0f, 0.25f, 1.0f}) {
    const GpuVertex2D mid = GpuVertex2D_Mix(from, to, t);
    for (const CutField& f : kCutFields)
      EXPECT_FLOAT_EQ(f.get(mid), f.get(from) + (f.get(to) - f.get(from)) * t) << f.name << " at " << t;
  }
}

// A byte's mix is rounded as std::lround rounds the same float: halves away
// from zero, and a value a hair under a half down (a rounding that adds the
// half in float would take 0.49999997 up).
TEST(GpuVertexMix, ABytesMixIsRoundedAsLroundRoundsIt) {
  const uint8_t ends[] = {0, 1, 2, 127, 128, 254, 255};
  const float ts[] = {0.0f, 0.5f, 0.25f, 0.49999997f, 0.50000006f, 1.0f / 3.0f, 0.999999f, 1.0f};
  for (const uint8_t p : ends)
    for (const uint8_t q : ends)
      for (const float t : ts) {
        GpuVertex2D a{}, b{};
        a.r = p, b.r = q;
        const float value = static_cast<float>(p) + (static_cast<float>(q) - p) * t;
        EXPECT_EQ(GpuVertex2D_Mix(a, b, t).r, static_cast<uint8_t>(std::lround(value)))
            << int(p) << " to " << int(q) << " at " << t;
      }
  GpuVertex2D a{}, b{};
  b.r = 1;
  EXPECT_EQ(GpuVertex2D_Mix(a, b, 0.49999997f).r, 0);
  EXPECT_EQ(GpuVertex2D_Mix(a, b, 0.5f).r, 1);
}

// A graph of 64 x 32 dots in two pieces side by side, each 32 x 32 in a
// texture of its own. Every field of the listed vertices is an affine
// function of the graph dot the vertex sits on, so every vertex a piece
// gets, cut or not, must hold that function's value there.
class GpuPiecedListCut : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      textures[i] = {nullptr, 32 * i, 0, 32, 32, 32, 32};
      GRAPHDRAWPIECE& p = pieces[i];
      p = {};
      p.piece = &textures[i];
      p.destX = 32 * i;
      p.destXF = 32.0f * static_cast<float>(i);
      p.width = p.height = 32;
      p.widthF = p.heightF = 32;
    }
  }
  // What each field holds at graph dot (gx, gy).
  static float X(float gx) { return 100 + gx; }
  static float Y(float gy) { return 50 + gy; }
  static float Z(float gx, float gy) { return 0.1f + 0.3f * gx / 64 + 0.5f * gy / 32; }
  static float R(float gx) { return 200 * gx / 64; }
  static float G(float gy) { return 240 * gy / 32; }
  static float B(float gx, float gy) { return 40 + 100 * gx / 64 + 60 * gy / 32; }
  static float A(float gy) { return 255 - 120 * gy / 32; }
  static float U1(float gx) { return 0.25f + gx / 128; }
  static float V1(float gy) { return 0.75f - gy / 64; }
  // A listed vertex at graph dot (gx, gy): graph dots in u, v.
  static GpuVertex2D At(float gx, float gy) {
    GpuVertex2D v{};
    v.x = X(gx), v.y = Y(gy), v.z = Z(gx, gy);
    v.r = static_cast<uint8_t>(std::lround(R(gx))), v.g = static_cast<uint8_t>(std::lround(G(gy)));
    v.b = static_cast<uint8_t>(std::lround(B(gx, gy))), v.a = static_cast<uint8_t>(std::lround(A(gy)));
    v.u = gx, v.v = gy;
    v.u1 = U1(gx), v.v1 = V1(gy);
    return v;
  }

  GRAPHTEXPIECE textures[2] = {};
  GRAPHDRAWPIECE pieces[2] = {};
};

TEST_F(GpuPiecedListCut, EveryVertexCutAtThePiecesEdgeCarriesEveryFieldOfTheList) {
  struct Case {
    const char* what;
    GpuTopology topology;
    std::vector<std::array<float, 2>> dots;
    size_t atLeast;  // vertices the pieces get (more than listed: the cut made some)
  };
  const Case cases[] = {
      {"two triangles over both pieces",
       GpuTopology::Triangles,
       {{0, 0}, {64, 0}, {0, 32}, {64, 0}, {64, 32}, {0, 32}},
       9},
      {"a slanted triangle", GpuTopology::Triangles, {{4, 2}, {60, 12}, {20, 30}}, 6},
      {"lines across the seam", GpuTopology::Lines, {{0, 16}, {64, 20}, {10, 2}, {50, 31}}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GpuVertex2D> listed;
    for (const auto& d : c.dots) listed.push_back(At(d[0], d[1]));
    size_t count = 0;
    bool onTheSeam = false;
    for (int piece = 0; piece < 2; ++piece) {
      std::vector<GpuVertex2D> cut;
      ASSERT_EQ(GpuList_CutToPiece(listed, pieces[piece], c.topology, &cut), 0);
      for (const GpuVertex2D& v : cut) {
        ++count;
        // The piece's texels back to graph dots.
        const float gx = v.u * 32 + 32.0f * static_cast<float>(piece), gy = v.v * 32;
        onTheSeam = onTheSeam || std::abs(gx - 32) < 1e-4f;
        const std::string where =
            "piece " + std::to_string(piece) + " at graph dot (" + std::to_string(gx) + ", " + std::to_string(gy) + ")";
        EXPECT_GE(v.u, -1e-6f) << where;
        EXPECT_LE(v.u, 1 + 1e-6f) << where;
        EXPECT_NEAR(v.x, X(gx), 1e-3f) << where;
        EXPECT_NEAR(v.y, Y(gy), 1e-3f) << where;
        EXPECT_NEAR(v.z, Z(gx, gy), 1e-5f) << where;
        EXPECT_NEAR(v.r, R(gx), 1.01f) << where;
        EXPECT_NEAR(v.g, G(gy), 1.01f) << where;
        EXPECT_NEAR(v.b, B(gx, gy), 1.01f) << where;
        EXPECT_NEAR(v.a, A(gy), 1.01f) << where;
        EXPECT_NEAR(v.u1, U1(gx), 1e-5f) << where;
        EXPECT_NEAR(v.v1, V1(gy), 1e-5f) << where;
      }
    }
    EXPECT_GE(count, c.atLeast);
    EXPECT_TRUE(onTheSeam) << "no vertex was made at the seam";
  }
}

// A triangle wholly on a piece (its edges included) reaches it as it was
// listed, in the piece's texels, vertex for vertex; a piece it lies wholly
// off gets nothing of it.
TEST_F(GpuPiecedListCut, ATriangleWhollyOnAPieceIsKeptAsListedAndWhollyOffItLeftOut) {
  struct Case {
    const char* what;
    std::array<std::array<float, 2>, 3> dots;
    int on;         // the piece it lies on
    bool offOther;  // and wholly off the other (not touching the seam)
  };
  const Case cases[] = {
      {"inside the first", {{{2, 3}, {20, 5}, {9, 30}}}, 0, true},
      {"on the first's edges", {{{0, 0}, {32, 0}, {0, 32}}}, 0, false},
      {"inside the second", {{{40, 1}, {63, 31}, {33, 20}}}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GpuVertex2D> listed;
    for (const auto& d : c.dots) listed.push_back(At(d[0], d[1]));
    std::vector<GpuVertex2D> cut;
    ASSERT_EQ(GpuList_CutToPiece(listed, pieces[c.on], GpuTopology::Triangles, &cut), 0);
    ASSERT_EQ(cut.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      GpuVertex2D texel = listed[i];
      ASSERT_EQ(GpuPiece_Texel(pieces[c.on], &texel), 0);
      EXPECT_EQ(std::memcmp(&cut[i], &texel, sizeof texel), 0) << "vertex " << i;
    }
    ASSERT_EQ(GpuList_CutToPiece(listed, pieces[1 - c.on], GpuTopology::Triangles, &cut), 0);
    if (c.offOther) {
      EXPECT_TRUE(cut.empty());
    }
  }
}

// A piece without a texture size has no texels to cut to: refused.
TEST_F(GpuPiecedListCut, APieceWithoutATextureSizeIsRefused) {
  GRAPHTEXPIECE none = {nullptr, 0, 0, 32, 32, 0, 0};
  GRAPHDRAWPIECE p = pieces[0];
  p.piece = &none;
  std::vector<GpuVertex2D> cut;
  const std::vector<GpuVertex2D> listed = {At(0, 0), At(64, 0), At(0, 32)};
  EXPECT_EQ(GpuList_CutToPiece(listed, p, GpuTopology::Triangles, &cut), -1);
}

}  // namespace
