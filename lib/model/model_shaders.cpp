// The model shaders of both GPU back ends: one vertex and one fragment body,
// written once and compiled as GLSL 330 (the primary back end: uniform
// blocks, bone matrices three registers apart) or GLSL 1.20 (the fallback:
// two register files, bone indices that already count registers),
// specialised by switches:
//   PASS      0 the model, 1 its outline (moved out along the normal, drawn
//             in the outline colour)
//   SKIN      0 rigid (the world matrix), 1 up to four weighted matrices,
//             2 up to eight
//   TOON      0 plain lighting; 1 the diffuse and specular light through the
//             gradation textures, the light's hue from the maximum-brightness
//             volume; 2 as 1 with the sphere map
//   FOG       0 none, 1 exponential, 2 squared exponential, 3 linear
//   LIGHTING  per-dot lights of the Common block (those in the light mask);
//             a device's shader selection may narrow the slots and the
//             light types a program lights (LIGHT_SLOTS, NEAR_..., FAR_...)
//   NORMALMAP the normal from the normal map in the vertex's tangent frame
//   SECOND    0 no second diffuse texture; 1 it lies over the first by its
//             alpha, 2 it is added (the alphas multiplied), 3 multiplied
// On GLSL 330 the uniform blocks are the back end's constant buffers
// (std140, the byte layouts of gl3_constants.h); the model path keeps its
// bone matrices in the local-world block and its light mask and sphere-map
// mode in the material's extra floats. On GLSL 1.20 the same names stand
// for registers of the files (ModelRegister): the bodies read arrays and
// lights through macros (BONE_REG, LIGHT ...) that each dialect defines.
#include <string>

#include "lib/model/model_shaders.h"

namespace DaDor {

namespace {

// The fixed parts, packed by the build from the files of
// lib/graphics/backends/shaders/model as they are: the light record
// (light.glsl), each block's members, one declaration a line
// (*_members.glsl), what the vertex stage hands the fragment stage
// (varyings.glsl), and the two bodies (model.vert, model.frag).
#include "model_shader_sources.inc"

// A uniform block of the GLSL 330 programs.
std::string Block(const char* name, const char* members) {
  return std::string("layout(std140) uniform ") + name + " {" + members + "};\n";
}

// What differs between the dialects, for each stage.
std::string Prologue(ModelShaderDialect d, bool vertex) {
  if (d == ModelShaderDialect::Glsl330)
    return std::string("#version 330 core\n#define ATTRIBUTE(n) layout(location = n) in\n#define BONE_STRIDE 3\n") +
           "#define TEXTURE texture\n#define TEXTURE3D texture\n#define LIGHT_ON(mask, i) (((mask >> i) & 1) != 0)\n" +
           "#define PROJECT(v) ((v) * uProjection)\n#define VIEW_REG(i) uView[i]\n#define WORLD_REG(i) uWorld[i]\n" +
           "#define BONE_REG(r) uBones[r]\n#define TEXTURE_TRANSFORM_REG(i) uTexTransform[i]\n" +
           "#define LIGHT_TYPE(i) uLights[i].type.x\n#define LIGHT(i, field, n) uLights[i].field\n" +
           (vertex ? "#define VARYING out\n" : "#define VARYING in\nout vec4 oColor;\n");
  return std::string("#version 120\n#define ATTRIBUTE(n) attribute\n#define BONE_STRIDE 1\n") +
         "#define TEXTURE texture2D\n#define TEXTURE3D texture3D\n" +
         "#define LIGHT_ON(mask, i) (mod(floor(float(mask) / exp2(float(i))), 2.0) > 0.5)\n" +
         (vertex ? "#define VARYING varying\n" : "#define VARYING varying\n#define oColor gl_FragColor\n");
}

// The register files of the GLSL 1.20 programs and the names the bodies
// read them by.
std::string Registers(bool vertex) {
  namespace R = ModelRegister;
  const auto at = [](const char* file, int reg) { return std::string(file) + "[" + std::to_string(reg) + "]"; };
  const auto from = [](const char* file, int reg, const char* index) {
    return std::string(file) + "[" + std::to_string(reg) + " + (" + index + ")]";
  };
  std::string s;
  const auto define = [&](const std::string& name, const std::string& value) {
    s += "#define " + name + " " + value + "\n";
  };
  if (vertex) {
    s += "uniform vec4 uVertexF[" + std::to_string(R::kVertexCount) + "];\n";
    const char* f = "uVertexF";
    define("PROJECT(v)", "vec4(dot(v, " + at(f, R::kProjection) + "), dot(v, " + at(f, R::kProjection + 1) +
                             "), dot(v, " + at(f, R::kProjection + 2) + "), dot(v, " + at(f, R::kProjection + 3) +
                             "))");
    define("VIEW_REG(i)", from(f, R::kView, "i"));
    define("WORLD_REG(i)", from(f, R::kMatrices, "i"));
    define("BONE_REG(r)", from(f, R::kMatrices, "r"));
    define("TEXTURE_TRANSFORM_REG(i)", from(f, R::kTexTransform, "i"));
    define("uOutline", at(f, R::kOutline));
    return s;
  }
  s += "uniform vec4 uFragmentF[" + std::to_string(R::kFragmentCount) + "];\n";
  const char* f = "uFragmentF";
  const std::string sw = at(f, R::kSwitches);
  define("uMatDiffuse", at(f, R::kMatDiffuse));
  define("uMatSpecular", at(f, R::kMatSpecular));
  define("uMatAmbientEmissive", at(f, R::kMatAmbientEmissive));
  define("uMatPowerExtra", "vec4(max(" + at(f, R::kMatPower) + ".x, 1e-11), " + sw + ".yzw)");
  define("uFog", at(f, R::kFogCopy));
  define("uFogColor", at(f, R::kFogColor));
  define("uSwitches", "vec4(" + at(f, R::kVertexSwitchesCopy) + ".xy, " + sw + ".x, 0.0)");
  define("uFactor", at(f, R::kFactor));
  define("uAlphaRef", at(f, R::kAlphaTest) + ".x");
  define("uAlphaFunc", "int(" + at(f, R::kAlphaTest) + ".y + 0.5)");
  define("uPremultipliedAlpha", at(f, R::kPremultiplied) + ".x");
  define("LIGHT_TYPE(i)", "int(" + from(f, R::kLightTypes, "i") + ".x + 0.5)");
  define("LIGHT(i, field, n)", "LightRegister(i, n)");
  // The light block as the body reads it (register n of the primary back
  // end's light record), from the state cache's.
  const std::string b = std::to_string(R::kLights) + " + i * " + std::to_string(R::kLightRegisters);
  s += "vec4 LightRegister(int i, int n) {\n  int b = " + b + ";\n" +
       "  if (n == 1) return vec4(uFragmentF[b].xyz, uFragmentF[b + 5].x);\n" +
       "  if (n == 2) return vec4(uFragmentF[b + 1].xyz, uFragmentF[b + 5].y);\n" +
       "  if (n == 3) return vec4(uFragmentF[b + 2].rgb, uFragmentF[b + 6].y);\n" +
       "  if (n == 4) return vec4(uFragmentF[b + 3].rgb, uFragmentF[b + 6].z == 0.0 ? 1e6 : uFragmentF[b + 6].z);\n" +
       "  if (n == 5) return uFragmentF[b + 4];\n" +
       "  return vec4(uFragmentF[b + 5].zw, uFragmentF[b + 6].x, 0.0);\n}\n";
  return s;
}

std::string Switches(const ModelShaderVariant& v) {
  std::string s;
  s += "#define PASS " + std::to_string(v.pass) + "\n";
  s += "#define SKIN " + std::to_string(v.skin) + "\n";
  s += "#define TOON " + std::to_string(v.toon) + "\n";
  s += "#define FOG " + std::to_string(v.fog) + "\n";
  s += "#define LIGHTING " + std::to_string(v.lighting) + "\n";
  s += "#define NORMALMAP " + std::to_string(v.normalMap) + "\n";
  s += "#define SECOND " + std::to_string(v.second) + "\n";
  return s;
}

}  // namespace

const char* const kModelSamplerNames[kModelSamplerCount] = {"uDiffuseMap",    "uNormalMap",    "uSpecularMap",
                                                            "uToonDiffuse",   "uToonSpecular", "uSphereMap",
                                                            "uMaxBrightness", "uSecondMap"};

int ModelShaderVariant_Index(const ModelShaderVariant& v) {
  return (((((v.pass * 3 + v.skin) * 3 + v.toon) * 4 + v.fog) * 2 + v.lighting) * 2 + v.normalMap) * 4 + v.second;
}

ModelShaderVariant ModelShaderVariant_FromIndex(int index) {
  ModelShaderVariant v{};
  const auto digit = [&index](int radix) {
    const int d = index % radix;
    index /= radix;
    return d;
  };
  v.second = digit(4);
  v.normalMap = digit(2);
  v.lighting = digit(2);
  v.fog = digit(4);
  v.toon = digit(3);
  v.skin = digit(3);
  v.pass = digit(2);
  return v;
}

std::string ModelShader_VertexSource(const ModelShaderVariant& v, ModelShaderDialect d, const std::string& lights) {
  if (d == ModelShaderDialect::Glsl120)
    return Prologue(d, true) + Switches(v) + lights + Registers(true) + kModelShaderVaryings + kModelShaderVertexBody;
  return Prologue(d, true) + Switches(v) + lights + kModelShaderLight + Block("Common", kModelShaderCommonMembers) +
         Block("VsBase", kModelShaderVsBaseMembers) + Block("VsLocalWorld", kModelShaderVsLocalWorldMembers) +
         Block("VsOther", kModelShaderVsOtherMembers) + kModelShaderVaryings + kModelShaderVertexBody;
}

std::string ModelShader_FragmentSource(const ModelShaderVariant& v, ModelShaderDialect d, const std::string& lights) {
  if (d == ModelShaderDialect::Glsl120)
    return Prologue(d, false) + Switches(v) + lights + Registers(false) + kModelShaderVaryings +
           kModelShaderFragmentBody;
  return Prologue(d, false) + Switches(v) + lights + kModelShaderLight + Block("Common", kModelShaderCommonMembers) +
         Block("VsBase", kModelShaderVsBaseMembers) + Block("PsBase", kModelShaderPsBaseMembers) +
         kModelShaderVaryings + kModelShaderFragmentBody;
}

}  // namespace DaDor
