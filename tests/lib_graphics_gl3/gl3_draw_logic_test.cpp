// The GL 3.3 back end's drawing decisions that need no GL: the 2D shader
// choice and the vertex batch's flush rules.
#include <gtest/gtest.h>

#include <vector>

#include "lib/graphics/backends/gl3/gl3_batch.h"
#include "lib/graphics/backends/gl3/gl3_shaders.h"
#include "lib/image/draw_blend.h"

namespace DaDor {
namespace {

struct SelectionRow {
  const char* what;
  Gl3ShaderInputs in;
  int fragment;
  int blendRow;
  int alphaTest;
  int discardAll;
  int vertexAlpha;
};

constexpr int T = kGpuFsTextured, I = kGpuFsIgnoreTextureAlpha, A = kGpuFsAlphaTest;
constexpr int Type1 = 1 << kGpuFsTypeShift, Type2 = 2 << kGpuFsTypeShift;
constexpr int Cross = 1 << kGpuFsBlendGraphShift, Rule = 2 << kGpuFsBlendGraphShift;
constexpr int P = kGpuFsPremultipliedSource;

TEST(Gl3ShaderSelection, TheDrawSettingsPickTheShaderAndBlend) {
  const SelectionRow rows[] = {
      {"opaque copy", {0, 255, 1, 0, -1, {}, 1, 0, 0, 0}, T | I, 0, 0, 0, 255},
      {"trans copy weighs by texel alpha", {0, 255, 1, 1, -1, {}, 1, 0, 0, 0}, T | A, 1, 1, 0, 255},
      {"shape copy", {0, 90, 0, 0, -1, {}, 1, 0, 0, 0}, 0, 0, 0, 0, 255},
      {"alpha 128 carries the parameter", {1, 128, 1, 0, -1, {}, 1, 0, 0, 0}, T | I, 1, 0, 0, 128},
      {"add", {2, 200, 1, 0, -1, {}, 1, 0, 0, 0}, T | I, 2, 0, 0, 200},
      {"subtract is one equation", {3, 255, 1, 0, -1, {}, 1, 0, 0, 0}, T | I, 16, 0, 0, 255},
      {"subtract emulated", {3, 255, 1, 0, -1, {}, 0, 0, 0, 0}, T | I, 3, 0, 0, 255},
      {"multiply", {4, 255, 1, 0, -1, {}, 1, 0, 0, 0}, T | I, 4, 0, 0, 255},
      {"keep destination draws nothing", {8, 255, 0, 0, -1, {}, 1, 0, 0, 0}, 0, 8, 0, 1, 255},
      {"inverted source textured", {10, 255, 1, 0, -1, {}, 1, 0, 0, 0}, T | I | Type2, 10, 0, 0, 255},
      {"inverted source untextured", {10, 255, 0, 0, -1, {}, 1, 0, 0, 0}, Type2, 10, 0, 0, 255},
      {"multiply then alpha", {11, 77, 1, 1, -1, {}, 1, 0, 0, 0}, T | A | Type1, 11, 1, 0, 77},
      {"rule wipe turns the copy into alpha", {0, 255, 1, 0, 1, {128, 63}, 1, 0, 0, 0}, T | I | Rule, 1, 0, 0, 255},
      {"cross-fade", {1, 255, 1, 0, 0, {40, 0}, 1, 0, 0, 0}, T | I | Cross, 1, 0, 0, 255},
      {"a rule wipe at its last position is dropped",
       {0, 255, 1, 0, 1, {255, 1}, 1, 0, 0, 0},
       T | I | Rule,
       1,
       0,
       1,
       255},
      {"so is one of a wide range", {0, 255, 1, 1, 1, {255, 255}, 1, 0, 0, 0}, T | A | Rule, 1, 1, 1, 255},
      {"a rule wipe just before it draws", {0, 255, 1, 0, 1, {254, 1}, 1, 0, 0, 0}, T | I | Rule, 1, 0, 0, 255},
      {"a cross-fade at full draws", {0, 255, 1, 0, 0, {255, 0}, 1, 0, 0, 0}, T | I | Cross, 1, 0, 0, 255},
      {"a shape ignores the blend graph", {1, 255, 0, 0, 1, {128, 63}, 1, 0, 0, 0}, 0, 1, 0, 0, 255},
      {"a vertex list's copy weighs by its alpha", {0, 255, 0, 0, -1, {}, 1, 1, 0, 0}, 0, 1, 0, 0, 255},
      // A target with an alpha channel holds premultiplied colour.
      {"alpha into an alpha target keeps the coverage", {1, 128, 0, 0, -1, {}, 1, 0, 1, 0}, 0, 23, 0, 0, 128},
      {"so does a trans graph", {0, 255, 1, 1, -1, {}, 1, 0, 1, 0}, T | A, 23, 1, 0, 255},
      {"add into an alpha target", {2, 255, 1, 0, -1, {}, 1, 0, 1, 0}, T | I, 2, 0, 0, 255},
      {"a target drawn back with trans is divided back", {0, 255, 1, 1, -1, {}, 1, 0, 0, 1}, T | A | P, 1, 1, 0, 255},
      {"and into another alpha target", {1, 200, 1, 1, -1, {}, 1, 0, 1, 1}, T | A | P, 23, 1, 0, 200},
      {"a premultiplied mode takes it as it is", {15, 255, 1, 1, -1, {}, 1, 0, 0, 1}, T | A, 15, 1, 0, 255},
      {"without trans its colour shows as it is", {0, 255, 1, 0, -1, {}, 1, 0, 0, 1}, T | I, 0, 0, 0, 255},
      {"a mode out of range copies", {99, 255, 1, 0, -1, {}, 1, 0, 0, 0}, T | I, 0, 0, 0, 255},
  };
  for (const SelectionRow& r : rows) {
    SCOPED_TRACE(r.what);
    const Gl3ShaderChoice c = Gl3Shader_Select(r.in);
    EXPECT_EQ(c.fragment, r.fragment);
    EXPECT_EQ(c.blendRow, r.blendRow);
    EXPECT_EQ(c.alphaTest, r.alphaTest);
    EXPECT_EQ(c.discardAll, r.discardAll);
    EXPECT_EQ(c.vertexAlpha, r.vertexAlpha);
  }
  // The rule wipe's position and range reach the shader as its factor colour.
  const Gl3ShaderChoice rule = Gl3Shader_Select({0, 255, 1, 0, 1, {128, 63}, 1, 0, 0, 0});
  EXPECT_EQ(rule.factor[0], 128.0f);
  EXPECT_EQ(rule.factor[1], 63.0f);
}

TEST(Gl3ShaderSelection, EveryIndexHasItsSwitches) {
  for (int index : {0, T, T | I | Type2 | A | Rule, Type1 | Cross}) {
    const std::string s = Gl3Shader_FragmentSource(index);
    EXPECT_NE(s.find("#define TEXTURED " + std::to_string(index & T ? 1 : 0)), std::string::npos);
    EXPECT_NE(s.find("#define TYPE " + std::to_string((index >> kGpuFsTypeShift) & 3)), std::string::npos);
    EXPECT_NE(s.find("#define BLEND_GRAPH " + std::to_string((index >> kGpuFsBlendGraphShift) & 3)), std::string::npos);
    EXPECT_EQ(s.rfind("#version 330 core", 0), 0u);
  }
}

struct FlushRow {
  const char* what;
  int queued;
  Gl3BatchKind next;
  Gl3Topology topology;
  int adding;
  Gl3FlushReason reason;
};

TEST(Gl3Batch, FlushRules) {
  const Gl3Image texA{}, texB{};
  const Gl3BatchKind base{T, &texA, nullptr, 1, 0, {}};
  Gl3BatchKind otherTexture = base, otherShader = base, otherBlend = base, otherFactor = base, otherMode = base;
  otherTexture.texture = &texB;
  otherShader.fragment = T | I;
  otherBlend.blendRow = 2;
  otherFactor.factor[0] = 1;
  otherMode.drawMode = 1;
  const FlushRow rows[] = {
      {"an empty batch takes anything", 0, otherTexture, Gl3Topology::Lines, 6, Gl3FlushReason::None},
      {"the same kind joins", 6, base, Gl3Topology::Triangles, 6, Gl3FlushReason::None},
      {"another texture", 6, otherTexture, Gl3Topology::Triangles, 6, Gl3FlushReason::Kind},
      {"another shader", 6, otherShader, Gl3Topology::Triangles, 6, Gl3FlushReason::Kind},
      {"another blend", 6, otherBlend, Gl3Topology::Triangles, 6, Gl3FlushReason::Kind},
      {"another factor colour", 6, otherFactor, Gl3Topology::Triangles, 6, Gl3FlushReason::Kind},
      {"another sampling", 6, otherMode, Gl3Topology::Triangles, 6, Gl3FlushReason::Kind},
      {"another topology", 6, base, Gl3Topology::Lines, 2, Gl3FlushReason::Topology},
      {"exactly full", 30, base, Gl3Topology::Triangles, 6, Gl3FlushReason::None},
      {"past the capacity", 32, base, Gl3Topology::Triangles, 6, Gl3FlushReason::Capacity},
  };
  for (const FlushRow& r : rows) {
    SCOPED_TRACE(r.what);
    Gl3Batch batch(36);
    batch.Begin(base, Gl3Topology::Triangles);
    for (int i = 0; i < r.queued; ++i) batch.Add({});
    EXPECT_EQ(batch.NeedsFlush(r.next, r.topology, r.adding), r.reason);
  }
}

TEST(Gl3Batch, StripsAndFansBecomeLists) {
  std::vector<Gl3Vertex2D> in(5);
  for (int i = 0; i < 5; ++i) in[i].x = static_cast<float>(i);
  struct Row {
    int type;
    Gl3Topology topology;
    std::vector<int> order;
  };
  const Row rows[] = {
      {1, Gl3Topology::Points, {0, 1, 2, 3, 4}},
      {2, Gl3Topology::Lines, {0, 1, 2, 3}},
      {3, Gl3Topology::Lines, {0, 1, 1, 2, 2, 3, 3, 4}},
      {4, Gl3Topology::Triangles, {0, 1, 2}},
      {5, Gl3Topology::Triangles, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {6, Gl3Topology::Triangles, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    Gl3Topology t{};
    std::vector<Gl3Vertex2D> out;
    ASSERT_TRUE(Gl3Batch_ToList(r.type, in.data(), 5, &t, &out));
    EXPECT_EQ(t, r.topology);
    std::vector<int> order;
    for (const Gl3Vertex2D& v : out) order.push_back(static_cast<int>(v.x));
    EXPECT_EQ(order, r.order);
  }
  std::vector<Gl3Vertex2D> out;
  Gl3Topology t{};
  EXPECT_FALSE(Gl3Batch_ToList(7, in.data(), 5, &t, &out));
}

// The blend of every blend mode as GL gets it: source and destination
// factors and equation, of colour and of alpha. A wrong factor changes the
// picture of that mode only, and most modes have no picture test.
TEST(Gl3BlendTable, EveryModeBlendsWithItsFactors) {
  constexpr uint32_t Z = 0, O = 1, SC = 0x0300, SA = 0x0302, ISA = 0x0303, IDA = 0x0305, IDC = 0x0307;
  constexpr uint32_t Add = 0x8006, Rev = 0x800B;
  const GpuBlendGl rows[23] = {
      {0, O, Z, Add, O, Z, Add},       {1, SA, ISA, Add, SA, ISA, Add}, {1, SA, O, Add, SA, O, Add},
      {1, IDC, Z, Add, IDA, Z, Add},   {1, Z, SC, Add, Z, SA, Add},     {1, SA, O, Add, SA, O, Add},
      {0, O, Z, Add, O, Z, Add},       {0, O, Z, Add, O, Z, Add},       {1, Z, O, Add, Z, O, Add},
      {1, IDC, Z, Add, IDA, Z, Add},   {1, SA, ISA, Add, SA, ISA, Add}, {1, Z, SC, Add, Z, SA, Add},
      {1, SA, ISA, Add, SA, ISA, Add}, {1, SA, O, Add, SA, O, Add},     {1, O, Z, Add, O, Z, Add},
      {1, O, ISA, Add, O, ISA, Add},   {1, SA, O, Rev, SA, O, Rev},     {1, O, ISA, Add, O, ISA, Add},
      {1, O, O, Add, O, O, Add},       {1, O, O, Rev, O, O, Rev},       {1, O, ISA, Add, O, ISA, Add},
      {1, O, ISA, Add, O, ISA, Add},   {1, O, O, Add, O, O, Add},
  };
  for (int mode = 0; mode < 23; ++mode) {
    const GpuBlendGl got = GpuBlend_Gl(mode), want = rows[mode];
    EXPECT_EQ(got.enable, want.enable) << "mode " << mode;
    EXPECT_EQ(got.srcColor, want.srcColor) << "mode " << mode;
    EXPECT_EQ(got.destColor, want.destColor) << "mode " << mode;
    EXPECT_EQ(got.colorOp, want.colorOp) << "mode " << mode;
    EXPECT_EQ(got.srcAlpha, want.srcAlpha) << "mode " << mode;
    EXPECT_EQ(got.destAlpha, want.destAlpha) << "mode " << mode;
    EXPECT_EQ(got.alphaOp, want.alphaOp) << "mode " << mode;
  }
}

}  // namespace
}  // namespace DaDor
