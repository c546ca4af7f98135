// The GL 3.3 back end's decisions that need no GL: the 2D shader choice,
// the 3D part of the draw settings a draw sends, the vertex batch's flush
// rules, and the records of the windows it presents to.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "lib/graphics/backends/gl3/gl3_batch.h"
#include "lib/graphics/backends/gl3/gl3_shaders.h"
#include "lib/graphics/backends/gl3/gl3_swap_chain.h"
#include "lib/image/draw_blend.h"

namespace DaDor {
namespace {

struct SelectionRow {
  const char* what;
  // The inputs are given by position. As the rows use them: blend mode, its parameter, textured,
  // trans, kind of blend graph (-1 for none), the graph's position and range, subtract as one
  // equation, vertex list, target with alpha, source holding premultiplied colour, then alpha test
  // function (-1 for none), its reference and depth writing.
  Gl3ShaderInputs in;
  int fragment;
  int blendRow;
  int alphaTest;
  int discardAll;
  int vertexAlpha;
};

constexpr int T = kGpuFsTextured, I = kGpuFsIgnoreTextureAlpha, A = kGpuFsAlphaTest;
// These four are values of two-bit fields and not single flags. Type1 | Type2 would read back as
// 3, a different value, so an index may hold at most one of each pair.
constexpr int Type1 = 1 << kGpuFsTypeShift, Type2 = 2 << kGpuFsTypeShift;
constexpr int Cross = 1 << kGpuFsBlendGraphShift, Rule = 2 << kGpuFsBlendGraphShift;
constexpr int P = kGpuFsPremultipliedSource;

TEST(Gl3ShaderSelection, TheDrawSettingsPickTheShaderAndBlend) {
  // Each row states the whole choice, so a change to one rule shows in every row it touches. The
  // parameter counts only where the mode uses it: alpha at 128 gives vertexAlpha 128, while the
  // shape copy at 90 still gives 255. The blend row can also differ from the mode asked for: a
  // trans copy (mode 0) becomes row 1, and subtract (mode 3) becomes row 16 where one equation can
  // do it.
  const SelectionRow rows[] = {
      {"opaque copy", {0, 255, 1, 0, -1, {}, 1, 0, 0, 0}, T | I, 0, 0, 0, 255},
      // A trans graph's dots of no alpha go; where the blend keeps the target
      // under them anyway (and no depth is written) the test is left out.
      {"trans copy weighs by texel alpha", {0, 255, 1, 1, -1, {}, 1, 0, 0, 0}, T, 1, 0, 0, 255},
      {"and tests it where it writes depth", {0, 255, 1, 1, -1, {}, 1, 0, 0, 0, -1, 0, 1}, T | A, 1, 1, 0, 255},
      {"trans add keeps the target under no alpha", {2, 255, 1, 1, -1, {}, 1, 0, 0, 0}, T, 2, 0, 0, 255},
      {"trans subtract too", {3, 255, 1, 1, -1, {}, 1, 0, 0, 0}, T, 16, 0, 0, 255},
      {"trans multiply does not", {4, 255, 1, 1, -1, {}, 1, 0, 0, 0}, T | A, 4, 1, 0, 255},
      {"trans invert does not", {9, 255, 1, 1, -1, {}, 1, 0, 0, 0}, T | A, 9, 1, 0, 255},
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
      {"so is one of a wide range", {0, 255, 1, 1, 1, {255, 255}, 1, 0, 0, 0}, T | Rule, 1, 0, 1, 255},
      {"a rule wipe just before it draws", {0, 255, 1, 0, 1, {254, 1}, 1, 0, 0, 0}, T | I | Rule, 1, 0, 0, 255},
      {"a cross-fade at full draws", {0, 255, 1, 0, 0, {255, 0}, 1, 0, 0, 0}, T | I | Cross, 1, 0, 0, 255},
      {"a shape ignores the blend graph", {1, 255, 0, 0, 1, {128, 63}, 1, 0, 0, 0}, 0, 1, 0, 0, 255},
      {"a vertex list's copy weighs by its alpha", {0, 255, 0, 0, -1, {}, 1, 1, 0, 0}, 0, 1, 0, 0, 255},
      // A target with an alpha channel holds premultiplied colour.
      {"alpha into an alpha target keeps the coverage", {1, 128, 0, 0, -1, {}, 1, 0, 1, 0}, 0, 23, 0, 0, 128},
      {"so does a trans graph", {0, 255, 1, 1, -1, {}, 1, 0, 1, 0}, T, 23, 0, 0, 255},
      {"add into an alpha target", {2, 255, 1, 0, -1, {}, 1, 0, 1, 0}, T | I, 2, 0, 0, 255},
      {"a target drawn back with trans is divided back", {0, 255, 1, 1, -1, {}, 1, 0, 0, 1}, T | P, 1, 0, 0, 255},
      {"and into another alpha target", {1, 200, 1, 1, -1, {}, 1, 0, 1, 1}, T | P, 23, 0, 0, 200},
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
    // A right index is not enough by itself: a combination newly chosen by the selection must also
    // be accepted by GpuFragmentIndexUsed, or the row fails here.
    EXPECT_TRUE(GpuFragmentIndexUsed(c.fragment)) << "the store holds the shader";
  }
  // The rule wipe's position and range reach the shader as its factor colour.
  const Gl3ShaderChoice rule = Gl3Shader_Select({0, 255, 1, 0, 1, {128, 63}, 1, 0, 0, 0});
  // Position and range go over unscaled, in the 0 to 255 range they were given in, and are not
  // divided down to 0..1.
  EXPECT_EQ(rule.factor[0], 128.0f);
  EXPECT_EQ(rule.factor[1], 63.0f);
}

// The draw state's alpha test takes the place of the back ends' own rule
// (a trans graph's dots of no alpha go): a graph drawn with or without
// trans, a shape, a cross-fade; a rule wipe of kind 1 keeps its own. Its
// function and reference reach the shader; an unknown function passes all.
TEST(Gl3ShaderSelection, TheDrawStatesAlphaTestReplacesTheDefaultRule) {
  struct Row {
    const char* what;
    Gl3ShaderInputs in;
    int fragment, alphaTest, alphaFunc, alphaRef;
  };
  // The last two inputs are the test's function and reference. A function of -1 leaves the default
  // rule in charge, which tests the trans multiply graph and not the opaque one. In the last row
  // function 12 is unknown and becomes 8, and the reference 300 is held to 255.
  const Row rows[] = {
      {"none: a trans multiply graph's default",
       {4, 255, 1, 1, -1, {}, 1, 0, 0, 0, -1, 0},
       T | A,
       1,
       kGpuAlphaTestDefault,
       0},
      {"none: an opaque graph tests nothing", {0, 255, 1, 0, -1, {}, 1, 0, 0, 0, -1, 0}, T | I, 0, 0, 0},
      {"a trans graph at 128 or more", {0, 255, 1, 1, -1, {}, 1, 0, 0, 0, 7, 128}, T | A, 1, 7, 128},
      {"an opaque graph too", {1, 200, 1, 0, -1, {}, 1, 0, 0, 0, 5, 100}, T | I | A, 1, 5, 100},
      {"a shape", {1, 90, 0, 0, -1, {}, 1, 0, 0, 0, 2, 40}, A, 1, 2, 40},
      {"a cross-fade", {1, 255, 1, 0, 0, {40, 0}, 1, 0, 0, 0, 4, 9}, T | I | A | Cross, 1, 4, 9},
      {"a rule wipe of kind 2", {0, 255, 1, 0, 2, {128, 63}, 1, 0, 0, 0, 6, 1}, T | I | A | Rule, 1, 6, 1},
      {"a rule wipe of kind 1 keeps its rule", {0, 255, 1, 0, 1, {128, 63}, 1, 0, 0, 0, 6, 1}, T | I | Rule, 0, 0, 0},
      {"an unknown function passes all", {0, 255, 1, 0, -1, {}, 1, 0, 0, 0, 12, 300}, T | I | A, 1, 8, 255},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Gl3ShaderChoice c = Gl3Shader_Select(r.in);
    EXPECT_EQ(c.fragment, r.fragment);
    EXPECT_EQ(c.alphaTest, r.alphaTest);
    // Without an alpha test the function and reference have no effect on the draw, so the zeros in
    // such rows are fillers and are not compared.
    if (!r.alphaTest) continue;
    EXPECT_EQ(c.alphaFunc, r.alphaFunc);
    EXPECT_EQ(c.alphaRef, r.alphaRef);
    EXPECT_TRUE(GpuFragmentIndexUsed(c.fragment)) << "the store holds the shader";
  }
}

// What a draw sends of the 3D part of the draw state, by its flag word: a
// 2D figure lighting, specular, fog and culling off, its 2D depth test and
// the first four samplers clamped; a vertex list its cull mode and every
// sampler's address modes (U and V apart where they differ, else all three
// as one); with the 3D flag the 3D depth test and the fog.
struct Draw3DCall {
  // Arguments a call does not have stay 0, so {"fog", 1} equals a recorded call whose other three
  // numbers were never set. The numbers are compared by position, and their meaning depends on
  // `what`.
  std::string what;
  int a = 0, b = 0, c = 0, d = 0;
  bool operator==(const Draw3DCall&) const = default;
};
// gtest prints a failed comparison through this operator. It has to stay in the namespace of
// Draw3DCall to be found by argument-dependent lookup; otherwise failures would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Draw3DCall& c) {
  return o << c.what << "(" << c.a << ", " << c.b << ", " << c.c << ", " << c.d << ")";
}

// Stands in for the state cache: it logs each setting in the order it arrives and also remembers
// the samplers' address modes. The second part is needed because GpuDraw_ApplySettings sends an
// address mode only where it differs from the one in force, so the getters must answer with what
// the setters last stored.
class RecordingDrawSink final : public GpuDrawStateSink {
 public:
  std::vector<Draw3DCall> calls;
  int u[16], v[16];
  RecordingDrawSink() {
    // Mode 3 is clamping, the state a figure wants. Starting there means that a figure on a new
    // sink sends no address calls, as the first row of the settings test expects.
    for (int i = 0; i < 16; ++i) u[i] = v[i] = 3;
  }
  void Lighting(int on) override { calls.push_back({"lighting", on}); }
  void Specular(int on) override { calls.push_back({"specular", on}); }
  void VertexColours(int diffuse, int specular) override { calls.push_back({"vertex colours", diffuse, specular}); }
  void Material(const MaterialParams& m) override {
    // The floats are turned into whole numbers to fit the record: a diffuse of 0.5 becomes 50 and
    // a power of 7 stays 7. The cast cuts off fractions, so test values should come out whole
    // after the scaling.
    calls.push_back({"material", static_cast<int>(m.diffuse[0] * 100), static_cast<int>(m.power)});
  }
  void Depth(const DepthTestSetting& d) override {
    calls.push_back({"depth", d.enable, d.writeEnable, d.compareFunc, d.bias});
  }
  void FillMode(int mode) override { calls.push_back({"fill", mode}); }
  void Fog(int on) override { calls.push_back({"fog", on}); }
  void Cull(int mode) override { calls.push_back({"cull", mode}); }
  int AddressU(int slot) const override { return u[slot]; }
  int AddressV(int slot) const override { return v[slot]; }
  void SetAddressU(int slot, int mode) override {
    u[slot] = mode;
    calls.push_back({"address u", slot, mode});
  }
  void SetAddressV(int slot, int mode) override {
    v[slot] = mode;
    calls.push_back({"address v", slot, mode});
  }
  void SetAddressUVW(int slot, int mode) override {
    u[slot] = v[slot] = mode;
    calls.push_back({"address uvw", slot, mode});
  }
};

TEST(Gl3DrawSettings, ADrawTakesThe3DStateItsWordAllows) {
  Draw3DSettings s;
  // The 2D and 3D depth settings differ in write flag, function and bias, so the recorded call
  // tells which of the two was taken.
  s.depth2D = {1, 1, 2, 0};
  s.depth3D = {1, 0, 7, 3};
  s.fillMode = 2;
  s.cullMode = 1;
  s.fogOn = 1;
  // Lighting is on in the draw state, yet the common calls expect 0, because none of the words in
  // the table carries kGpuDrawLighting.
  s.lightingOn = 1;
  s.useVertexDiffuse = 0;
  s.addressU[0] = 1;  // U wraps, V clamps: the two apart
  // Sampler 5 changes U and V to the same mode and so takes a single uvw call. Sampler 0 needs
  // only a U call, since its V is already at 3.
  s.addressU[5] = s.addressV[5] = 2;
  MaterialParams m{};
  m.diffuse[0] = 0.5f;
  m.power = 7;
  using C = std::vector<Draw3DCall>;
  // These calls come first for every word in the table, and the vectors are compared whole, so an
  // added, missing or reordered call fails the test.
  const C common = {{"lighting", 0}, {"material", 50, 7}, {"vertex colours", 0, 1}, {"specular", 0}};
  struct Row {
    const char* what;
    uint32_t word;
    C tail;
  };
  const Row rows[] = {
      {"a figure", 0, {{"depth", 1, 1, 2, 0}, {"fill", 2}, {"fog", 0}, {"cull", 0}}},
      {"a vertex list",
       GpuDraw_ListWord(0),
       {{"depth", 1, 1, 2, 0}, {"fill", 2}, {"fog", 0}, {"cull", 1}, {"address u", 0, 1}, {"address uvw", 5, 2}}},
      {"a vertex list of 3D",
       GpuDraw_ListWord(1),
       {{"depth", 1, 0, 7, 3}, {"fill", 2}, {"fog", 1}, {"cull", 1}, {"address u", 0, 1}, {"address uvw", 5, 2}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row needs a new sink: address modes left by a vertex list would make the next row send
    // other calls.
    RecordingDrawSink sink;
    GpuDraw_ApplySettings(r.word, s, &m, sink);
    C want = common;
    want.insert(want.end(), r.tail.begin(), r.tail.end());
    EXPECT_EQ(sink.calls, want);
  }
  // The figure after a list clamps the first four samplers again, and a
  // depth test that is off writes nothing; lighting goes on only where the
  // word allows it and the draw state does not forbid it.
  RecordingDrawSink sink;
  GpuDraw_ApplySettings(GpuDraw_ListWord(0), s, nullptr, sink);
  // Only the log is emptied. The sink still holds the list's modes, U of sampler 0 at 1 and
  // sampler 5 at 2, which is what the figure after it has to deal with.
  sink.calls.clear();
  s.depth2D = {0, 1, 5, 0};
  GpuDraw_ApplySettings(0, s, nullptr, sink);
  // With no material passed the calls are lighting, vertex colours, specular, depth, so depth is
  // at index 3; a material would move it to 4. The write flag was set to 1 but arrives as 0
  // because the test itself is off.
  EXPECT_EQ(sink.calls[3], (Draw3DCall{"depth", 0, 0, 5, 0}));
  EXPECT_EQ(sink.calls.back(), (Draw3DCall{"address uvw", 0, 3}));
  EXPECT_EQ(sink.u[5], 2) << "samplers past the fourth keep their modes";
  // Lighting needs both the word's flag and the draw state's switch. The u on the last 0 keeps the
  // three tuples of one type, without which the braced list would not compile.
  for (const auto& [lightingOn, word, on] :
       {std::tuple{1, kGpuDrawLighting, 1}, {0, kGpuDrawLighting, 0}, {1, 0u, 0}}) {
    s.lightingOn = lightingOn;
    RecordingDrawSink lit;
    GpuDraw_ApplySettings(word, s, nullptr, lit);
    EXPECT_EQ(lit.calls[0], (Draw3DCall{"lighting", on}));
  }
}

TEST(Gl3ShaderSelection, EveryIndexHasItsSwitches) {
  // Together the four indices cover TEXTURED 0 and 1, and the values 0, 1 and 2 of both TYPE and
  // BLEND_GRAPH.
  for (int index : {0, T, T | I | Type2 | A | Rule, Type1 | Cross}) {
    const std::string s = Gl3Shader_FragmentSource(index);
    EXPECT_NE(s.find("#define TEXTURED " + std::to_string(index & T ? 1 : 0)), std::string::npos);
    EXPECT_NE(s.find("#define TYPE " + std::to_string((index >> kGpuFsTypeShift) & 3)), std::string::npos);
    EXPECT_NE(s.find("#define BLEND_GRAPH " + std::to_string((index >> kGpuFsBlendGraphShift) & 3)), std::string::npos);
    // Searching backwards from position 0 can match only at the very start. GLSL lets nothing but
    // white space and comments stand before #version, so the defines have to follow it.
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
  // The two images have the same contents, so only their addresses tell them apart: a batch's
  // texture is compared by pointer.
  const Gl3Image texA{}, texB{};
  const Gl3BatchKind base{T, &texA, nullptr, 1, 0, {}};
  // Each copy differs from the base in exactly one field, so a failing row names the field that
  // the comparison lost.
  Gl3BatchKind otherTexture = base, otherShader = base, otherBlend = base, otherFactor = base, otherMode = base;
  otherTexture.texture = &texB;
  otherShader.fragment = T | I;
  otherBlend.blendRow = 2;
  otherFactor.factor[0] = 1;
  otherMode.drawMode = 1;
  // The counts are vertices, against a batch of 36: 30 queued and 6 more fill it exactly and still
  // join, while 32 and 6 make 38 and need a flush first. An empty batch has nothing to draw, so
  // neither another texture nor another topology matters to it.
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
  // Each vertex carries its own number in x, so the order of the output can be read back from it
  // below.
  for (int i = 0; i < 5; ++i) in[i].x = static_cast<float>(i);
  struct Row {
    int type;
    Gl3Topology topology;
    std::vector<int> order;
  };
  // Five vertices leave a remainder in the plain lists, and it is dropped: type 2 makes two lines
  // and ignores vertex 4, type 4 makes one triangle and ignores 3 and 4. In the strip (type 5) the
  // second triangle is 2 1 3 and not 1 2 3, which keeps its winding the same as its neighbours';
  // the fan (type 6) starts each triangle at vertex 0.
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
  // An unknown primitive type is answered with false, so a caller must check the result before it
  // draws the list.
  EXPECT_FALSE(Gl3Batch_ToList(7, in.data(), 5, &t, &out));
}

// The blend of every blend mode as GL gets it: source and destination
// factors and equation, of colour and of alpha. A wrong factor changes the
// picture of that mode only, and most modes have no picture test.
TEST(Gl3BlendTable, EveryModeBlendsWithItsFactors) {
  // These are GL's own enum values: source colour, source alpha, one minus source alpha, one minus
  // destination alpha and one minus destination colour, then the add and reverse subtract
  // equations.
  constexpr uint32_t Z = 0, O = 1, SC = 0x0300, SA = 0x0302, ISA = 0x0303, IDA = 0x0305, IDC = 0x0307;
  constexpr uint32_t Add = 0x8006, Rev = 0x800B;
  // The index is the blend mode, so the order of the rows matters. Row 1 with a source alpha of
  // 0.25 gives 0.25 of the source plus 0.75 of the target. Row 16 subtracts the weighted source
  // from the target: 0.8 - 0.5 * 0.4 = 0.6.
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
    // Factors are compared even where blending is off, so modes 0, 6 and 7 must still report one,
    // zero and add.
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

// The records of the windows: one a window, found again by a second start;
// 256 at most; a record's back buffer resized, never to nothing.
TEST(Gl3SwapChains, OneRecordAWindowAnd256AtMost) {
  Gl3SwapChainTable table;
  const Gl3SwapChainDesc desc = Gl3SwapChainTable::DescFor(320, 240, 0, 1);
  EXPECT_EQ(desc.refreshNumerator, 60) << "no refresh rate asked for";
  EXPECT_EQ(desc.refreshDenominator, 1);
  EXPECT_EQ(desc.format, 0x8058u) << "RGBA8";
  EXPECT_EQ(desc.sampleCount, 1);
  EXPECT_EQ(desc.bufferCount, 2);
  EXPECT_EQ(Gl3SwapChainTable::DescFor(640, 480, 75, 0).refreshNumerator, 75);
  // A window is known to the table by its address alone. The ints are never given values; the
  // array only supplies 257 different addresses, one more than there are records.
  int windows[kGl3SwapChainRecords + 1];
  EXPECT_EQ(table.Create(&windows[0], desc), 0);
  Gl3SwapChainDesc other = desc;
  other.width = 1;
  EXPECT_EQ(table.Create(&windows[0], other), 0) << "the window's record, unchanged";
  EXPECT_EQ(table.Record(0)->desc.width, 320);
  EXPECT_EQ(table.Count(), 1);
  // Records are handed out in order from the lowest free index, so window i gets record i. The
  // test relies on this below when it expects window 7 in record 7.
  for (int i = 1; i < kGl3SwapChainRecords; ++i) ASSERT_EQ(table.Create(&windows[i], desc), i);
  EXPECT_EQ(table.Create(&windows[kGl3SwapChainRecords], desc), -1) << "all 256 in use";
  // A window given here decides which record goes, whatever the index says: record 7 is freed
  // although 0 is passed. The index counts only when the window is null, as in the calls below.
  EXPECT_EQ(table.Release(&windows[7], 0), 0);
  EXPECT_EQ(table.Record(7), nullptr);
  EXPECT_EQ(table.Create(&windows[kGl3SwapChainRecords], desc), 7) << "a free record is taken again";
  EXPECT_EQ(table.Release(nullptr, 7), 0);
  EXPECT_EQ(table.Release(nullptr, 7), -1);
  // Window 7 lost its record above, so this fails instead of falling back to index 0; the resize
  // of record 0 that follows still finds it in use.
  EXPECT_EQ(table.Release(&windows[7], 0), -1);
  EXPECT_EQ(table.Resize(0, 800, 600), 0);
  EXPECT_EQ(table.Record(0)->desc.width, 800);
  EXPECT_EQ(table.Resize(0, 0, 600), -1);
  // Valid indices end at 255, so the number of records itself is already out of range.
  EXPECT_EQ(table.Resize(kGl3SwapChainRecords, 8, 8), -1);
  EXPECT_EQ(table.Resize(7, 8, 8), -1) << "a free record";
  table.ReleaseAll();
  EXPECT_EQ(table.Count(), 0);
}

}  // namespace
}  // namespace DaDor
