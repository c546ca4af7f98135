// The standard 3D shader choice of the GPU back ends (no GL): the light
// numbers, the families and their index formulas, the blend modes' shader
// types and the switches an index is made with.
#include "lib/graphics/backends/gpu_standard3d.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zorbe_test {
namespace {

using namespace DaDor;
using Family = GpuStandard3DFamily;

// Every non-increasing sequence gets its own number, densely from 0; any
// other sequence none.
TEST(GpuStandard3DLightsTest, TheTablesNumberTheSequencesDensely) {
  // The sizes checked at the end are counts of non-increasing sequences: 84 ways to fill six
  // places from four types, 20 to fill three from four, and 10 to fill three from the three kinds.
  std::set<int> six, near, kinds;
  for (int n = 0; n < 4096; ++n) {
    // Two bits a light with the first light on top, so 4096 values cover the sequences of six
    // types. For example n = 1024 is {1, 0, 0, 0, 0, 0}.
    const int t[6] = {n >> 10 & 3, n >> 8 & 3, n >> 6 & 3, n >> 4 & 3, n >> 2 & 3, n & 3};
    const bool ordered = t[0] >= t[1] && t[1] >= t[2] && t[2] >= t[3] && t[3] >= t[4] && t[4] >= t[5];
    const int number = GpuStandard3D_Lights6(t);
    if (!ordered) {
      EXPECT_EQ(number, -1);
      continue;
    }
    EXPECT_TRUE(six.insert(number).second) << n;
    // The low six bits are zero here, so the last three lights are off and each ordered triple
    // comes up once: {3, 2, 1} at n = 3648.
    if (n % 64 == 0) {
      EXPECT_TRUE(near.insert(GpuStandard3D_Lights3(t)).second) << n;
      // A repeat is no failure here, since triples of different types can share their kinds: {1,
      // 0, 0} and {2, 0, 0} both give 1.
      kinds.insert(GpuStandard3D_LightKinds3(t));
    }
  }
  // With 84 distinct numbers, the lowest 0 and the highest 83, there can be no gap between them.
  EXPECT_EQ(six.size(), 84u);
  EXPECT_EQ(*six.begin(), 0);
  EXPECT_EQ(*six.rbegin(), 83);
  EXPECT_EQ(near.size(), 20u);
  EXPECT_EQ(*near.rbegin(), 19);
  EXPECT_EQ(kinds.size(), 10u);
  EXPECT_EQ(*kinds.rbegin(), 9);
}

TEST(GpuStandard3DLightsTest, KnownNumbers) {
  struct Six {
    int t[6];
    int number;
  };
  // The numbers follow the sequences in rising dictionary order. Sequences whose first type is
  // below 3 take 0 to 27, which is why {3, 0, 0, 0, 0, 0} is 28.
  for (const Six& c :
       {Six{{0, 0, 0, 0, 0, 0}, 0}, Six{{1, 0, 0, 0, 0, 0}, 1}, Six{{1, 1, 1, 1, 0, 0}, 4}, Six{{2, 2, 2, 1, 0, 0}, 19},
        Six{{3, 0, 0, 0, 0, 0}, 28}, Six{{3, 3, 2, 2, 1, 0}, 59}, Six{{3, 3, 3, 3, 3, 3}, 83}})
    EXPECT_EQ(GpuStandard3D_Lights6(c.t), c.number) << c.number;
  struct Three {
    int t[3];
    int near, kinds;
  };
  // Kinds: 0 off, 1 point or spot, 2 directional.
  for (const Three& c : {Three{{0, 0, 0}, 0, 0}, Three{{1, 0, 0}, 1, 1}, Three{{1, 1, 1}, 3, 3}, Three{{2, 0, 0}, 4, 1},
                         Three{{2, 1, 0}, 5, 2}, Three{{3, 0, 0}, 10, 4}, Three{{3, 2, 1}, 14, 6},
                         Three{{3, 3, 2}, 18, 8}, Three{{3, 3, 3}, 19, 9}}) {
    EXPECT_EQ(GpuStandard3D_Lights3(c.t), c.near) << c.near;
    EXPECT_EQ(GpuStandard3D_LightKinds3(c.t), c.kinds) << c.near;
  }
  // The order is judged by the types themselves. Types 1 and 2 are both kind 1, so the kinds of
  // this triple would be in order, yet it has no kind number either.
  const int rising[3] = {1, 2, 0};
  EXPECT_EQ(GpuStandard3D_Lights3(rising), -1);
  EXPECT_EQ(GpuStandard3D_LightKinds3(rising), -1);
}

TEST(GpuStandard3DTypesTest, ShaderTypesAndDefaultAlphaTests) {
  const int types[23] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 3, 3, 0, 0, 0, 4, 4, 4, 5, 6, 6};
  for (int mode = 0; mode < 23; ++mode) {
    EXPECT_EQ(GpuStandard3D_ShaderType(mode), types[mode]) << mode;
    const bool off = mode == 4 || mode == 8 || mode == 9 || mode == 14 || mode == 15;
    EXPECT_EQ(GpuStandard3D_DefaultAlphaTest(mode), off ? 0 : 1) << mode;
  }
  // A variant is needed when the override differs from a default test that is on: 5 needs none, 7
  // does. With the default off, 7 needs none.
  EXPECT_EQ(GpuStandard3D_NeedsAlphaTestVariant(1, 5), 0);
  EXPECT_EQ(GpuStandard3D_NeedsAlphaTestVariant(1, 7), 1);
  EXPECT_EQ(GpuStandard3D_NeedsAlphaTestVariant(0, 7), 0);
}

// A state with the depth test on (so the texture's alpha counts), lit by
// `lights` of the given types.
GpuStandard3DInputs Lit(std::initializer_list<int> lights) {
  GpuStandard3DInputs in;
  in.lighting = 1;
  in.depthTest = 1;
  int i = 0;
  // The index is not checked, so the list must fit lightTypes; entries past the list keep the
  // value they start with.
  for (int t : lights) in.lightTypes[i++] = t;
  return in;
}

// Answers that no per-texel shader exists, which makes the choice fall back to the per-vertex
// family.
bool NoPerTexel(int, int) { return false; }

struct SelectCase {
  const char* name;
  GpuStandard3DInputs in;
  Family family;
  int vertex, fragment;
};

TEST(GpuStandard3DSelectTest, FamiliesAndIndices) {
  std::vector<SelectCase> cases;
  {
    // The shadow-map draw wins over the two lights. Its fragment index is the variant bit plus 2
    // when the texture's alpha is ignored, so these two cases give 1 and 2.
    GpuStandard3DInputs in = Lit({3, 2});
    in.shadowMapDraw = 1;
    in.alphaTestMode = 7;
    cases.push_back({"shadow-map draw, general test", in, Family::ShadowMapDraw, 0, 1});
    in.depthTest = 0;
    in.alphaTestMode = -1;
    cases.push_back({"shadow-map draw, texture alpha ignored", in, Family::ShadowMapDraw, 0, 2});
  }
  {
    // An unlit fragment index is type x 8 + ignoreColor x 4 + ignored texture alpha x 2 + variant,
    // here 16 + 4 + 2 = 22. The vertex index is the fog mode, or 0 with fog off even if a mode is
    // still set.
    GpuStandard3DInputs in;
    in.fogOn = 1;
    in.fogMode = 3;
    in.blendMode = 10;  // type 2
    in.ignoreColor = 1;
    in.lightTypes[0] = 3;  // a light on while lighting is off lights nothing
    cases.push_back({"unlit", in, Family::Unlit, 3, 2 * 8 + 4 + 2});
    in.fogOn = 0;
    in.alphaTestMode = 2;
    in.useAlphaChannel = 1;
    cases.push_back({"unlit, fog off", in, Family::Unlit, 0, 2 * 8 + 4 + 1});
  }
  {
    // Vertex: 80 for shadow maps (two count like one), 20 for each fog mode step, and 14 for {3,
    // 2, 1}. Fragment: 560 for shadow maps, 56 for each light kind number, then the unlit formula.
    GpuStandard3DInputs in = Lit({3, 2, 1});
    in.fogOn = 1;
    in.fogMode = 1;
    in.shadowMaps = 2;
    in.blendMode = 11;  // type 1
    in.alphaTestMode = 5;
    cases.push_back({"per-vertex, three lights", in, Family::PerVertex, 80 + 20 + 14, 560 + 6 * 56 + 8});
    GpuStandard3DInputs none = Lit({});
    none.fogOn = 1;
    none.fogMode = 2;
    none.blendMode = 17;  // type 4
    cases.push_back({"per-vertex, no light", none, Family::PerVertex, 40, 4 * 8});
  }
  {
    // Five lights go per texel, numbered as six with the last off: {3, 3, 2, 2, 1, 0} is 59.
    // Shadow maps add 84 x 56 = 4704 to the fragment index and 4 to the vertex index.
    GpuStandard3DInputs in = Lit({3, 3, 2, 2, 1});
    in.blendMode = 1;
    in.alphaTestMode = 8;
    cases.push_back({"per-texel, five lights", in, Family::PerTexel, 0, 59 * 56 + 1});
    in.shadowMaps = 1;
    in.fogOn = 1;
    in.fogMode = 3;
    cases.push_back({"per-texel, shadow maps and fog", in, Family::PerTexel, 7, 4704 + 59 * 56 + 1});
    // The fallback keeps the first three lights, {3, 3, 2}: number 18 for the vertex shader and
    // kinds number 8 for the fragment shader.
    in.perTexelExists = NoPerTexel;
    cases.push_back({"per-texel codes missing", in, Family::PerVertex, 80 + 60 + 18, 560 + 8 * 56 + 1});
  }
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GpuStandard3DChoice got = GpuStandard3D_Select(c.in);
    EXPECT_EQ(got.family, c.family);
    EXPECT_EQ(got.vertex, c.vertex);
    EXPECT_EQ(got.fragment, c.fragment);
    const int f = static_cast<int>(got.family);
    EXPECT_LT(got.vertex, kGpuStandard3DVertexCount[f]);
    EXPECT_LT(got.fragment, kGpuStandard3DFragmentCount[f]);
  }
}

TEST(GpuStandard3DSelectTest, BlendModesTextureAlphaAndTheAlphaTestVariant) {
  struct Case {
    int mode, f, c, textured, targetAlpha, depth, override;
    int effective, type, ignoreTextureAlpha, variant;
  };
  for (const Case& k : {Case{0, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0}, Case{0, 1, 0, 1, 0, 0, -1, 1, 0, 0, 0},
                        Case{0, 1, 0, 0, 1, 0, -1, 14, 0, 0, 0}, Case{0, 0, 0, 1, 1, 0, -1, 14, 0, 1, 0},
                        Case{0, 1, 0, 1, 1, 0, -1, 1, 0, 0, 0}, Case{3, 0, 1, 1, 0, 0, 5, 16, 0, 0, 0},
                        Case{10, 0, 0, 1, 0, 1, 6, 10, 2, 0, 1}, Case{21, 0, 0, 1, 0, 0, 1, 21, 6, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " f " << k.f << " target alpha " << k.targetAlpha);
    GpuStandard3DInputs in;
    in.blendMode = k.mode;
    in.useAlphaChannel = k.f;
    in.alphaTestFlag = k.c;
    in.textured = k.textured;
    in.targetAlpha = k.targetAlpha;
    in.depthTest = k.depth;
    in.alphaTestMode = k.override;
    const GpuStandard3DChoice got = GpuStandard3D_Select(in);
    EXPECT_EQ(got.effectiveMode, k.effective);
    EXPECT_EQ(got.shaderType, k.type);
    EXPECT_EQ(got.ignoreTextureAlpha, k.ignoreTextureAlpha);
    EXPECT_EQ(got.alphaTestVariant, k.variant);
    // Lighting and ignoreColor are left unset, so the unlit formula holds without its 4. The last
    // case gives 6 x 8 + 2 + 1 = 51.
    EXPECT_EQ(got.fragment, k.type * 8 + k.ignoreTextureAlpha * 2 + k.variant);
  }
}

// The newline makes the match end with the value, so "LIGHTS 1" is not found in "LIGHTS 10".
bool Has(const std::string& s, const std::string& line) { return s.find(line + "\n") != std::string::npos; }

TEST(GpuStandard3DSwitchesTest, AnIndexIsMadeWithWhatItNumbers) {
  // Taking the index apart again: 114 is 80 + 34, so shadow maps are on; 34 is 20 + 14, so fog is
  // 1 and the lights are number 14.
  const std::string vertex = GpuStandard3D_VertexSwitches(Family::PerVertex, 80 + 20 + 14);
  for (const char* line : {"#define FAMILY 3", "#define FOG 1", "#define SHADOW_MAPS 1", "#define LIGHTS 3",
                           "#define LIGHT0_TYPE 3", "#define LIGHT1_TYPE 2", "#define LIGHT2_TYPE 1"})
    EXPECT_TRUE(Has(vertex, line)) << line << "\n" << vertex;

  const std::string texel = GpuStandard3D_FragmentSwitches(Family::PerTexel, 4704 + 59 * 56 + 2 * 8 + 4 + 1);
  for (const char* line : {"#define FAMILY 2", "#define SHADOW_MAPS 1", "#define LIGHTS 6", "#define LIGHT0_TYPE 3",
                           "#define LIGHT1_TYPE 3", "#define LIGHT2_TYPE 2", "#define LIGHT3_TYPE 2",
                           "#define LIGHT4_TYPE 1", "#define LIGHT5_TYPE 0", "#define TYPE 2", "#define IGNORE_COLOR 1",
                           "#define IGNORE_TEXTURE_ALPHA 0", "#define ALPHA_TEST_VARIANT 1"})
    EXPECT_TRUE(Has(texel, line)) << line << "\n" << texel;

  // 362 is 6 x 56 + 26: kinds number 6 is {2, 1, 1}, and 26 is type 3 with the texture's alpha
  // ignored.
  const std::string perVertex = GpuStandard3D_FragmentSwitches(Family::PerVertex, 6 * 56 + 3 * 8 + 2);
  for (const char* line : {"#define LIGHT0_KIND 2", "#define LIGHT1_KIND 1", "#define LIGHT2_KIND 1", "#define TYPE 3",
                           "#define IGNORE_TEXTURE_ALPHA 1", "#define ALPHA_TEST_VARIANT 0"})
    EXPECT_TRUE(Has(perVertex, line)) << line << "\n" << perVertex;

  EXPECT_TRUE(Has(GpuStandard3D_VertexSwitches(Family::PerTexel, 6), "#define FOG 2"));
  EXPECT_TRUE(Has(GpuStandard3D_VertexSwitches(Family::PerTexel, 6), "#define SHADOW_MAPS 1"));
  EXPECT_TRUE(Has(GpuStandard3D_FragmentSwitches(Family::ShadowMapDraw, 2), "#define IGNORE_TEXTURE_ALPHA 1"));
  // A family's count is the first index past its end, and such an index yields an empty string.
  for (int f = 0; f < kGpuStandard3DFamilies; ++f) {
    EXPECT_TRUE(GpuStandard3D_VertexSwitches(static_cast<Family>(f), kGpuStandard3DVertexCount[f]).empty());
    EXPECT_TRUE(GpuStandard3D_FragmentSwitches(static_cast<Family>(f), kGpuStandard3DFragmentCount[f]).empty());
    EXPECT_TRUE(GpuStandard3D_FragmentSwitches(static_cast<Family>(f), -1).empty());
  }
  // GLSL wants the version line before other code, so the switches go in right after it.
  EXPECT_EQ(GpuStandard3D_Source("#version 330 core\nbody\n", "#define A 1\n"),
            "#version 330 core\n#define A 1\nbody\n");
}

}  // namespace
}  // namespace zorbe_test
