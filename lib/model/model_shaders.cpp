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
//   LIGHTING  per-dot lights of the Common block (those in the light mask)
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

constexpr const char* kLightStruct = R"(
struct Light {
  ivec4 type;
  vec4 positionRangeSq;
  vec4 directionFalloff;
  vec4 diffuseCosHalfPhi;
  vec4 specularSpotScale;
  vec4 ambient;
  vec4 attenuation;
};
)";

// The members of each block, one declaration a line.
constexpr const char* kCommonMembers = R"(
Light uLights[6];
vec4 uMatDiffuse;
vec4 uMatSpecular;
vec4 uMatAmbientEmissive;
vec4 uMatPowerExtra;  // power, light mask, sphere-map mode, unused
vec4 uFog;            // end / range, -1 / range, density, e
vec4 uFogColor;
)";
constexpr const char* kVsBaseMembers = R"(
mat4 uProjection2D;
mat4 uProjection;
vec4 uView[3];
vec4 uWorld[3];
vec4 uOutline;
vec4 uSwitches;  // vertex diffuse, vertex specular, specular on
)";
constexpr const char* kVsLocalWorldMembers = R"(
vec4 uBones[162];
)";
constexpr const char* kVsOtherMembers = R"(
mat4 uShadowMatrices[3];
vec4 uTexTransform[2];  // identity while no transform is set
)";
constexpr const char* kPsBaseMembers = R"(
vec4 uFactor;
float uPremultipliedAlpha;
float uAlphaRef;
vec2 uPad;
int uAlphaFunc;
)";

// What the vertex stage hands the fragment stage.
constexpr const char* kVaryings = R"(
VARYING vec3 vViewPos;
VARYING vec3 vViewNormal;
VARYING vec3 vViewTangent;
VARYING vec3 vViewBinormal;
VARYING vec4 vDiffuse;
VARYING vec4 vSpecular;
VARYING vec2 vTex0;
VARYING vec2 vTex1;
VARYING vec2 vTex0Raw;
)";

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

constexpr const char* kVertexBody = R"(
ATTRIBUTE(0) vec3 aPosition;
ATTRIBUTE(1) vec4 aColor;
ATTRIBUTE(2) vec4 aTexCoord0;
ATTRIBUTE(3) vec4 aTexCoord1;
ATTRIBUTE(4) vec3 aNormal;
ATTRIBUTE(5) vec4 aSpecular;
ATTRIBUTE(6) vec4 aBlendWeight;
ATTRIBUTE(7) vec4 aBlendIndices;
ATTRIBUTE(8) vec3 aTangent;
ATTRIBUTE(9) vec3 aBinormal;
ATTRIBUTE(10) vec4 aBlendWeight2;
ATTRIBUTE(11) vec4 aBlendIndices2;

// The matrix whose first register is r.
vec3 Bone(int r, vec4 p) {
  return vec3(dot(p, BONE_REG(r)), dot(p, BONE_REG(r + 1)), dot(p, BONE_REG(r + 2)));
}
// Adds four weighted matrices' share of a position, normal and tangent frame.
void Blend(vec4 weights, vec4 indices, vec4 p, vec4 n, vec4 t, vec4 b, inout vec3 wp, inout vec3 wn, inout vec3 wt,
           inout vec3 wb) {
  for (int k = 0; k < 4; ++k) {
    float w = weights[k];
    if (w == 0.0) continue;
    int i = int(indices[k] + 0.5) * BONE_STRIDE;
    wp += w * Bone(i, p);
    wn += w * Bone(i, n);
    wt += w * Bone(i, t);
    wb += w * Bone(i, b);
  }
}
vec3 World(vec4 p) { return vec3(dot(p, WORLD_REG(0)), dot(p, WORLD_REG(1)), dot(p, WORLD_REG(2))); }
vec3 View(vec4 p) { return vec3(dot(p, VIEW_REG(0)), dot(p, VIEW_REG(1)), dot(p, VIEW_REG(2))); }

void main() {
  vec4 p = vec4(aPosition, 1.0);
  vec4 n = vec4(aNormal, 0.0);
  vec4 t = vec4(aTangent, 0.0);
  vec4 b = vec4(aBinormal, 0.0);
#if SKIN == 0
  vec3 wp = World(p);
  vec3 wn = World(n);
  vec3 wt = World(t);
  vec3 wb = World(b);
#else
  vec3 wp = vec3(0.0), wn = vec3(0.0), wt = vec3(0.0), wb = vec3(0.0);
  Blend(aBlendWeight, aBlendIndices, p, n, t, b, wp, wn, wt, wb);
#if SKIN == 2
  Blend(aBlendWeight2, aBlendIndices2, p, n, t, b, wp, wn, wt, wb);
#endif
#endif
#if PASS == 1
  float len = length(wn);
  if (len > 1e-7) wp += wn / len * uOutline.x;
#endif
  vViewPos = View(vec4(wp, 1.0));
  vViewNormal = View(vec4(wn, 0.0));
  vViewTangent = View(vec4(wt, 0.0));
  vViewBinormal = View(vec4(wb, 0.0));
  vDiffuse = aColor.bgra;
  vSpecular = aSpecular.bgra;
  vTex0 = vec2(dot(aTexCoord0, TEXTURE_TRANSFORM_REG(0)), dot(aTexCoord0, TEXTURE_TRANSFORM_REG(1)));
  vTex1 = aTexCoord1.xy;
  vTex0Raw = aTexCoord0.xy;
  gl_Position = PROJECT(vec4(vViewPos, 1.0));
  // Targets keep their first row at the top.
  gl_Position.y = -gl_Position.y;
}
)";

constexpr const char* kFragmentBody = R"(
uniform sampler2D uDiffuseMap;
uniform sampler2D uNormalMap;
uniform sampler2D uSpecularMap;
uniform sampler2D uToonDiffuse;
uniform sampler2D uToonSpecular;
uniform sampler2D uSphereMap;
#if SECOND != 0
uniform sampler2D uSecondMap;
#endif
#if TOON != 0
uniform sampler3D uMaxBrightness;
#endif

bool AlphaPasses(float a) {
  if (uAlphaRef < 0.0) return true;
  float r = uAlphaRef;
  if (uAlphaFunc == 1) return false;
  if (uAlphaFunc == 2) return a < r;
  if (uAlphaFunc == 3) return a == r;
  if (uAlphaFunc == 4) return a <= r;
  if (uAlphaFunc == 5) return a > r;
  if (uAlphaFunc == 6) return a != r;
  if (uAlphaFunc == 7) return a >= r;
  return true;
}

void main() {
  vec4 texel = TEXTURE(uDiffuseMap, vTex0);
#if PASS == 1
  vec4 c = vec4(uMatDiffuse.rgb, 1.0) * texel;
#else
#if SECOND != 0
  // The second diffuse texture, at the second coordinate set when the mesh
  // has one (uMatPowerExtra.w), else at the first, untransformed.
  vec4 t2 = TEXTURE(uSecondMap, uMatPowerExtra.w > 0.5 ? vTex1 : vTex0Raw);
#if SECOND == 1
  texel.rgb = mix(texel.rgb, t2.rgb, t2.a);
#elif SECOND == 2
  texel = vec4(min(texel.rgb + t2.rgb, 1.0), texel.a * t2.a);
#else
  texel *= t2;
#endif
#endif
  vec4 diffuse = uSwitches.x > 0.5 ? vDiffuse : uMatDiffuse;
  vec3 specularColor = (uSwitches.y > 0.5 ? vSpecular.rgb : uMatSpecular.rgb) * TEXTURE(uSpecularMap, vTex0).rgb;
  vec3 N = normalize(vViewNormal);
#if NORMALMAP
  vec3 m = TEXTURE(uNormalMap, vTex0).xyz * 2.0 - 1.0;
  N = normalize(m.x * normalize(vViewTangent) + m.y * normalize(vViewBinormal) + m.z * N);
#endif
  vec4 c;
#if LIGHTING
  vec3 dsum = vec3(0.0), ssum = vec3(0.0), asum = vec3(0.0);
  int mask = int(uMatPowerExtra.y + 0.5);
  vec3 toEye = normalize(-vViewPos);
  for (int i = 0; i < 6; ++i) {
    if (!LIGHT_ON(mask, i)) continue;
    int type = LIGHT_TYPE(i);
    vec3 L;
    float att = 1.0;
    if (type == 3) {
      L = normalize(-LIGHT(i, directionFalloff, 2).xyz);
    } else {
      vec3 d = LIGHT(i, positionRangeSq, 1).xyz - vViewPos;
      float dist2 = dot(d, d);
      if (dist2 > LIGHT(i, positionRangeSq, 1).w) continue;
      float dist = sqrt(dist2);
      L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
      vec3 a = LIGHT(i, attenuation, 6).xyz;
      att = 1.0 / max(a.x + a.y * dist + a.z * dist2, 1e-7);
      if (type == 2) {
        float rho = dot(-L, normalize(LIGHT(i, directionFalloff, 2).xyz));
        float cosPhi = LIGHT(i, diffuseCosHalfPhi, 3).w;
        if (rho <= cosPhi) {
          att = 0.0;
        } else {
          float s = clamp((rho - cosPhi) * LIGHT(i, specularSpotScale, 4).w, 0.0, 1.0);
          att *= pow(s, max(LIGHT(i, directionFalloff, 2).w, 1e-7));
        }
      }
    }
    float ndl = max(dot(N, L), 0.0);
    dsum += LIGHT(i, diffuseCosHalfPhi, 3).rgb * ndl * att;
    asum += LIGHT(i, ambient, 5).rgb * att;
    if (uSwitches.z > 0.5 && ndl > 0.0)
      ssum += LIGHT(i, specularSpotScale, 4).rgb * pow(max(dot(N, normalize(L + toEye)), 0.0), uMatPowerExtra.x) * att;
  }
#if TOON != 0
  float tone = clamp(max(dsum.r, max(dsum.g, dsum.b)), 0.0, 1.0);
  // The hue of the light at its greatest brightness, from the volume of
  // every colour's (texel i of an axis holds level 2i).
  vec3 hue = TEXTURE3D(uMaxBrightness, clamp(dsum, 0.0, 1.0) * (127.5 / 128.0) + 0.5 / 128.0).rgb;
  vec3 lit = diffuse.rgb * hue * TEXTURE(uToonDiffuse, vec2(tone, 0.5)).rgb + asum + uMatAmbientEmissive.rgb;
  float shine = clamp(max(ssum.r, max(ssum.g, ssum.b)), 0.0, 1.0);
  vec3 specularTerm = specularColor * TEXTURE(uToonSpecular, vec2(shine, 0.5)).rgb * step(1e-5, shine);
#else
  vec3 lit = diffuse.rgb * dsum + asum + uMatAmbientEmissive.rgb;
  vec3 specularTerm = specularColor * ssum;
#endif
  c = vec4(clamp(lit, 0.0, 1.0), diffuse.a);
#else
  c = diffuse;
  vec3 specularTerm = vec3(0.0);
#endif
  c *= texel;
#if TOON == 2
  vec2 sphereUv = vec2(N.x * 0.5 + 0.5, 0.5 - N.y * 0.5);
  vec3 sphere = TEXTURE(uSphereMap, sphereUv).rgb;
  if (uMatPowerExtra.z > 1.5) c.rgb += sphere;
  else if (uMatPowerExtra.z > 0.5) c.rgb *= sphere;
#endif
  c.rgb = clamp(c.rgb + specularTerm, 0.0, 1.0);
#endif
#if FOG != 0
  float z = abs(vViewPos.z);
#if FOG == 1
  float f = exp(-uFog.z * z);
#elif FOG == 2
  float f = exp(-(uFog.z * z) * (uFog.z * z));
#else
  float f = uFog.x + z * uFog.y;
#endif
  c.rgb = mix(uFogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));
#endif
  if (!AlphaPasses(c.a)) discard;
  c.a *= uFactor.a;
  if (uPremultipliedAlpha > 0.5) c.rgb *= uFactor.a;
  oColor = c;
}
)";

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

std::string ModelShader_VertexSource(const ModelShaderVariant& v, ModelShaderDialect d) {
  if (d == ModelShaderDialect::Glsl120)
    return Prologue(d, true) + Switches(v) + Registers(true) + kVaryings + kVertexBody;
  return Prologue(d, true) + Switches(v) + kLightStruct + Block("Common", kCommonMembers) +
         Block("VsBase", kVsBaseMembers) + Block("VsLocalWorld", kVsLocalWorldMembers) +
         Block("VsOther", kVsOtherMembers) + kVaryings + kVertexBody;
}

std::string ModelShader_FragmentSource(const ModelShaderVariant& v, ModelShaderDialect d) {
  if (d == ModelShaderDialect::Glsl120)
    return Prologue(d, false) + Switches(v) + Registers(false) + kVaryings + kFragmentBody;
  return Prologue(d, false) + Switches(v) + kLightStruct + Block("Common", kCommonMembers) +
         Block("VsBase", kVsBaseMembers) + Block("PsBase", kPsBaseMembers) + kVaryings + kFragmentBody;
}

}  // namespace DaDor
