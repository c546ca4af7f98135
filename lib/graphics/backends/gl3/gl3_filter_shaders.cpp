/*
 * Builds the GLSL of the image filter passes and keeps the fragment shaders as named files in an
 * archive in memory. An entry number gives a name and a set of defines, and the defines pick one
 * body out of a text the whole family shares. Gl3Fx_ExpandArchive must succeed before
 * Gl3Fx_ReadShaderFile can find a shader; Gl3Fx_ReleaseArchive drops the archive, which may then
 * be expanded again. The vertex shader and the indexed RGBA mixes are handed out directly, without
 * the archive. Colours are worked as integer bytes, except in the resampling kernels and one blend
 * kind.
 */
#include "lib/graphics/backends/gl3/gl3_filter_shaders.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/base/archive.h"
#include "lib/base/archive_write.h"

namespace DaDor {

namespace {

// The position in this table is the entry number that EntryDefines tests, so a name cannot be
// moved, added or removed in the middle without shifting the shaders behind it. The empty strings
// hold places where there is no shader.
const char* const kNames[kGl3FxNameCount] = {
    "Mono.pso",
    "Gauss8.pso",
    "Gauss16.pso",
    "Gauss32.pso",
    "DownScaleX2.pso",
    "DownScaleX4.pso",
    "DownScaleX8.pso",
    "BrightClipLess.pso",
    "BrightClipLess_PMA.pso",
    "BrightClipFillLess.pso",
    "BrightClipFillLess_PMA.pso",
    "BrightClipGreater.pso",
    "BrightClipGreater_PMA.pso",
    "BrightClipFillGreater.pso",
    "BrightClipFillGreater_PMA.pso",
    "BrightnessScale.pso",
    "BrightnessScale_PMA.pso",
    "Hsb_HSB_BASE.pso",
    "Hsb_HSB_BASE_PMA.pso",
    "Hsb_HSB_HLOCK.pso",
    "Hsb_HSB_HLOCK_PMA.pso",
    "",
    "",
    "Invert.pso",
    "Invert_PMA.pso",
    "Level.pso",
    "Level_PMA.pso",
    "TwoColor.pso",
    "TwoColor_PMA.pso",
    "GradientMap.pso",
    "GradientMap_PMA.pso",
    "GradientMapRev.pso",
    "GradientMapRev_PMA.pso",
    "PremultipliedAlpha.pso",
    "InterpolatedAlpha.pso",
    "Y2uv2ToRgb.pso",
    "Y2uv1ToRgb.pso",
    "Y2uv2ToRgb_RRA.pso",
    "Y2uv1ToRgb_RRA.pso",
    "Bicubic.pso",
    "Lanczos3.pso",
    "",
    "BasBF_Normal.pso",
    "",
    "BasBF_Multiple.pso",
    "BasBF_Difference.pso",
    "BasBF_Add.pso",
    "BasBF_Screen.pso",
    "BasBF_Overlay.pso",
    "BasBF_Dodge.pso",
    "BasBF_Burn.pso",
    "BasBF_Darken.pso",
    "BasBF_Lighten.pso",
    "BasBF_SoftLight.pso",
    "BasBF_HardLight.pso",
    "BasBF_Exclusion.pso",
    "BasBF_Normal_AlphaCh.pso",
    "BasBF_Add_AlphaCh.pso",
    "BasBF_Multiple_AOnly.pso",
    "BasBF_Normal_PMA.pso",
    "",
    "BasBF_Multiple_PMA.pso",
    "BasBF_Difference_PMA.pso",
    "BasBF_Add_PMA.pso",
    "BasBF_Screen_PMA.pso",
    "BasBF_Overlay_PMA.pso",
    "BasBF_Dodge_PMA.pso",
    "BasBF_Burn_PMA.pso",
    "BasBF_Darken_PMA.pso",
    "BasBF_Lighten_PMA.pso",
    "BasBF_SoftLight_PMA.pso",
    "BasBF_HardLight_PMA.pso",
    "BasBF_Exclusion_PMA.pso",
    "BasBF_Normal_AlphaCh_PMA.pso",
    "BasBF_Add_AlphaCh_PMA.pso",
    "BasBF_Multiple_AOnly_PMA.pso",
    "RGBAMix_Base.pso",
    "RGBAMix_Base_PMA.pso",
    "R",
    "G",
    "B",
    "A",
};

// The constants of every pass (Gl3FxConstants).
#define ZORBE_FX_BLOCK                  \
  "layout(std140) uniform PsFilter {\n" \
  "  ivec4 uOut;\n"                     \
  "  ivec4 uSrc;\n"                     \
  "  ivec4 uSrcMin;\n"                  \
  "  ivec4 uTarget;\n"                  \
  "  ivec4 uMisc;\n"                    \
  "  ivec4 uI[4];\n"                    \
  "  vec4 uF[4];\n"                     \
  "};\n"

// Makes the output rectangle from gl_VertexID alone, so the pass needs no vertex attributes:
// vertices 0 to 3 are left-first row, right-first row, left-last row and right-last row, the order
// of a triangle strip. Row 0 lands at clip y -1, where gl_FragCoord.y starts, so Dot() in the
// fragment shaders counts from the same corner. With a 640 x 480 target and uOut (0, 0, 320, 480),
// x runs from -1 to 0 and y from -1 to 1.
constexpr const char* kVertex = "#version 330 core\n" ZORBE_FX_BLOCK R"(void main() {
  int k = gl_VertexID;
  vec2 p = vec2(float((k & 1) != 0 ? uOut.z : uOut.x), float((k & 2) != 0 ? uOut.w : uOut.y));
  gl_Position = vec4(p / vec2(uTarget.xy) * 2.0 - 1.0, 0.0, 1.0);
}
)";

// What every fragment shader of the family starts with. Channels are held
// as ivec4 (red, green, blue, alpha) of bytes.
constexpr const char* kPrelude = ZORBE_FX_BLOCK R"(
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
out vec4 oColor;

#ifndef PMA
#define PMA 0
#endif

ivec2 Dot() { return ivec2(gl_FragCoord.xy) - uOut.xy; }
ivec4 Texel(sampler2D t, ivec2 at) { return ivec4(floor(texelFetch(t, at, 0) * 255.0 + 0.5)); }
// The source dot p of the rectangle, the reads held inside it.
ivec4 Src(ivec2 p) { return Texel(uTexture, clamp(uSrc.xy + p, uSrcMin.xy, uSrc.zw)); }
ivec4 SrcRaw(ivec2 p) { return Texel(uTexture, uSrc.xy + p); }
ivec4 Second(ivec2 p) { return Texel(uBlendTexture, uSrcMin.zw + p); }
void Put(ivec4 c) { oColor = vec4(c) / 255.0; }
int Mul(int v, int a) { return v * a / 255; }
ivec3 Mul3(ivec3 v, int a) { return ivec3(Mul(v.r, a), Mul(v.g, a), Mul(v.b, a)); }
int Div(int v, int a) { return a == 0 ? 0 : min(255, 255 * v / a); }
ivec3 Div3(ivec3 v, int a) { return ivec3(Div(v.r, a), Div(v.g, a), Div(v.b, a)); }
// Integer division rounding towards zero, as the processor's.
int TDiv(int a, int b) { return a >= 0 ? a / b : -((-a) / b); }
int Luma(ivec3 c) { return 2404 * c.g + 1224 * c.r + 466 * c.b; }
ivec3 ReadRgb(ivec4 s) { return PMA != 0 ? Div3(s.rgb, s.a) : s.rgb; }
ivec4 WriteRgb(ivec3 c, int a) {
  c = c & ivec3(255);
  return ivec4(PMA != 0 ? Mul3(c, a) : c, a);
}

struct Hsl {
  int mx, mn, d, l, s;
  int fr, fg, fb;
  int r0, g0, b0;
  int maxc;
};
Hsl Analyse(ivec3 c) {
  Hsl h;
  h.mx = max(c.r, max(c.g, c.b));
  h.mn = min(c.r, min(c.g, c.b));
  h.d = h.mx - h.mn;
  h.l = (h.mx + h.mn) >> 1;
  h.maxc = h.mx == c.r ? 0 : (h.mx == c.g ? 1 : 2);
  if (h.d == 0) {
    h.s = 0; h.fr = 0; h.fg = 0; h.fb = 0; h.r0 = 255; h.g0 = 0; h.b0 = 0;
    return h;
  }
  int q = h.l > 128 ? 512 - h.mn - h.mx : h.mx + h.mn;
  h.s = (h.d * 256) / q;
  h.fr = ((h.mx - c.r) * 256) / h.d;
  h.fg = ((h.mx - c.g) * 256) / h.d;
  h.fb = ((h.mx - c.b) * 256) / h.d;
  h.r0 = 0; h.g0 = 0; h.b0 = 0;
  if (h.maxc == 0) {
    h.r0 = 255;
    if (h.fb > h.fg) h.g0 = h.fb - h.fg; else h.b0 = h.fg - h.fb;
  } else if (h.maxc == 1) {
    h.g0 = 255;
    if (h.fr > h.fb) h.b0 = h.fr - h.fb; else h.r0 = h.fb - h.fr;
  } else {
    h.b0 = 255;
    if (h.fg > h.fr) h.r0 = h.fg - h.fr; else h.g0 = h.fr - h.fg;
  }
  return h;
}
int Rebuild(int x0, int s, int l) {
  int i = 256 - s;
  int x1 = x0 + (((128 - x0) * i) >> 8);
  if (l <= 128) return (2 * l * x1) >> 8;
  return x1 + (((255 - x1) * (l - 128) * 2) >> 8);
}
int Clip15(int v) { return v < 0 ? 0 : (v > 255 * 32768 ? 255 : v >> 15); }
)";

// The bodies, one per kind family.
constexpr const char* kBodies = R"(
#if defined(KIND_MONO)
void main() {
  ivec4 s = Src(Dot());
  int l = Luma(s.rgb);
  Put(ivec4(clamp((l + uI[0].z) >> 12, 0, 255), clamp((l + uI[0].y) >> 12, 0, 255),
            clamp((l + uI[0].x) >> 12, 0, 255), s.a));
}
#elif defined(KIND_GAUSS)
int Weight(int j) { return uI[j >> 2][j & 3]; }
void main() {
  ivec2 p = Dot();
  ivec2 dir = uTarget.w != 0 ? ivec2(0, 1) : ivec2(1, 0);
  ivec4 sum = ivec4(0);
  for (int j = 1; j < TAPS / 2; ++j) {
    int a = 2 * j - 1, b = 2 * j;
    sum += Weight(j) * (Src(p - dir * a) + Src(p - dir * b) + Src(p + dir * a) + Src(p + dir * b));
  }
  Put(((sum >> 1) + Weight(0) * Src(p)) >> 16);
}
#elif defined(KIND_DOWNSCALE)
void main() {
  ivec2 p = Dot() * DIVISOR;
  ivec4 sum = ivec4(0);
  for (int j = 0; j < DIVISOR; ++j)
    for (int i = 0; i < DIVISOR; ++i) sum += SrcRaw(p + ivec2(i, j));
  Put(sum >> (DIVISOR == 2 ? 2 : (DIVISOR == 4 ? 4 : 6)));
}
#elif defined(KIND_BRIGHTCLIP)
// uI[0]: comparison, threshold, fill, keep (1: the kept dot comes from the
// second texture, 0: it stays in the output); uI[1]: the fill dot.
void main() {
  ivec2 p = Dot();
  ivec4 s = Src(p);
  int l = Luma(ReadRgb(s));
  bool clipped = uI[0].x == 2 ? l < uI[0].y : l > uI[0].y;
  if (!clipped) Put(s);
  else if (uI[0].z != 0) Put(uI[1]);
  else if (uI[0].w != 0) Put(Second(p));
  else discard;
}
#elif defined(KIND_BRIGHTSCALE)
void main() {
  ivec4 s = Src(Dot());
  Hsl h = Analyse(ReadRgb(s));
  int l = ((h.l - uI[0].x) * uI[0].y) >> 12;
  if (l < 0) {
    Put(WriteRgb(ivec3(0), s.a));
    return;
  }
  l = min(l, 255);
  Put(WriteRgb(ivec3(Rebuild(h.r0, h.s, l), Rebuild(h.g0, h.s, l), Rebuild(h.b0, h.s, l)), s.a));
}
#elif defined(KIND_HSB)
// uI[0]: hue (sixths x 256), brightness step, saturation factor, fixed hue.
void main() {
  ivec4 s = Src(Dot());
  ivec3 c = ReadRgb(s);
  int v = uI[0].y;
  for (int k = 0; k < 3; ++k) {
    int q = c[k];
    q = v > 0 ? q + (((255 - q) * v) >> 8) : (q * (v + 256)) >> 8;
    c[k] = clamp(q, 0, 255);
  }
  Hsl hs = Analyse(c);
  int s2 = min(256, (uI[0].z * hs.s) >> 8);
  int t;
#if HLOCK
  t = uI[0].w;
#else
  int own = 0;
  if (hs.d != 0) {
    own = hs.maxc == 0 ? hs.fb - hs.fg : (hs.maxc == 1 ? hs.fr - hs.fb + 512 : hs.fg - hs.fr + 1024);
    if (own < 0) own += 1536;
  }
  t = own + uI[0].x;
  if (t < 0) t += 1536;
  else if (t >= 1536) t -= 1536;
  t = clamp(t, 0, 1535);
#endif
  int fr = t & 255;
  ivec3 h0;
  if (t < 256) h0 = ivec3(255, fr, 0);
  else if (t < 512) h0 = ivec3(255 - fr, 255, 0);
  else if (t < 768) h0 = ivec3(0, 255, fr);
  else if (t < 1024) h0 = ivec3(0, 255 - fr, 255);
  else if (t < 1280) h0 = ivec3(fr, 0, 255);
  else h0 = ivec3(255, 0, 255 - fr);
  Put(WriteRgb(ivec3(Rebuild(h0.r, s2, hs.l), Rebuild(h0.g, s2, hs.l), Rebuild(h0.b, s2, hs.l)), s.a));
}
#elif defined(KIND_INVERT)
void main() {
  ivec4 s = Src(Dot());
#if PMA
  Put(ivec4(Mul3(ivec3(255) - Div3(s.rgb, s.a), s.a), s.a));
#else
  Put(ivec4(ivec3(255) - s.rgb, s.a));
#endif
}
#elif defined(KIND_LEVEL)
// The second texture is the 256 x 1 table of the level's output values
// (red channel).
int Level(int x) { return Second(ivec2(x, 0)).r; }
void main() {
  ivec4 s = Src(Dot());
  ivec3 c = ReadRgb(s);
  Put(WriteRgb(ivec3(Level(c.r), Level(c.g), Level(c.b)), s.a));
}
#elif defined(KIND_TWOCOLOR)
void main() {
  ivec4 s = Src(Dot());
  Put(Luma(ReadRgb(s)) < uI[0].x ? uI[1] : uI[2]);
}
#elif defined(KIND_GRADIENT)
// uI[0]: the gradient graph's width. The second texture is its first row.
void main() {
  ivec4 s = Src(Dot());
  int i = Luma(ReadRgb(s)) >> 12;
#if REVERSE
  i = 255 - i;
#endif
  ivec4 g = Second(ivec2((i * uI[0].x) >> 8, 0));
#if PMA
  g.rgb = Mul3(g.rgb, g.a);
#endif
  Put(g);
}
#elif defined(KIND_TOPREMUL)
void main() {
  ivec4 s = Src(Dot());
  Put(ivec4((s.rgb * s.a) >> 8, s.a));
}
#elif defined(KIND_FROMPREMUL)
void main() {
  ivec4 s = Src(Dot());
  ivec3 c = s.a == 0 ? ivec3(0) : min(ivec3(255), (s.rgb * 255) / s.a);
  Put(ivec4(c, s.a));
}
#elif defined(KIND_YUV)
// uI[0]: group width, height, groups across, down; uI[1]: the UV dot of
// the first group x, y, the UV graph's width and height; uI[2]: half the
// plane's width, half the UV width, the plane's width, 1 when the Y graph's
// channel is red; uI[3].x: 1 when the UV graph's first channel is red,
// uI[3].y: 1 for video-range planes (Y from 16, the movie decoder's Q14
// factors), 0 for full range (Q15).
int Plane(ivec4 t) { return uI[2].w != 0 ? t.r : t.b; }
int Clip14(int x) { return clamp(x >> 14, 0, 255); }
// Red from a luminance and a V: the alpha half takes the same equation.
int RedOf(int y, int v) {
  return uI[3].y != 0 ? Clip14(19070 * (y - 16) + 26148 * v) : Clip15(y * 32768 + 45940 * v);
}
void main() {
  ivec2 p = Dot();
  int i = p.x / uI[0].x, j = p.y / uI[0].y;
  int uvX = uI[1].x + i, uvY = uI[1].y + j;
  if (i >= uI[0].z || j >= uI[0].w || uvY >= uI[1].w || uvX >= uI[1].z || (ALPHA_HALF != 0 && uvX + uI[2].y >= uI[1].z)) {
    Put(ivec4(0));
    return;
  }
  ivec4 uv = Second(ivec2(uvX, uvY));
  int u = (uI[3].x != 0 ? uv.r : uv.b) - 128, v = uv.g - 128;
  int y = Plane(SrcRaw(p));
  int a = 255;
#if ALPHA_HALF
  int va = Second(ivec2(uvX + uI[2].y, uvY)).g - 128;
  int xa = p.x + uI[2].x;
  if (xa < uI[2].z) a = RedOf(Plane(SrcRaw(ivec2(xa, p.y))), va);
#endif
  if (uI[3].y != 0) {
    int luma = 19070 * (y - 16);
    Put(ivec4(Clip14(luma + 26148 * v), Clip14(luma - 6406 * u - 13320 * v), Clip14(luma + 33062 * u), a));
    return;
  }
  int luma = y * 32768;
  Put(ivec4(Clip15(luma + 45940 * v), Clip15(luma - 11272 * u - 23396 * v), Clip15(luma + 58064 * u), a));
}
#elif defined(KIND_BICUBIC) || defined(KIND_LANCZOS3)
// uI[0]: source width, height (the rectangle); output width, height.
#if defined(KIND_BICUBIC)
const int kReach = 2;
float Kernel(float x) {
  x = abs(x);
  if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return 0.0;
}
#else
const int kReach = 3;
float Kernel(float x) {
  x = abs(x);
  if (x < 1e-6) return 1.0;
  if (x >= 3.0) return 0.0;
  float px = 3.14159265358979 * x;
  return 3.0 * sin(px) * sin(px / 3.0) / (px * px);
}
#endif
void main() {
  ivec2 p = Dot();
  vec2 scale = vec2(uI[0].xy) / vec2(uI[0].zw);
  vec2 at = (vec2(p) + 0.5) * scale - 0.5;
  ivec2 base = ivec2(floor(at));
  vec2 f = at - vec2(base);
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int j = 1 - kReach; j <= kReach; ++j) {
    float wy = Kernel(float(j) - f.y);
    for (int i = 1 - kReach; i <= kReach; ++i) {
      float w = Kernel(float(i) - f.x) * wy;
      sum += w * vec4(Src(base + ivec2(i, j)));
      total += w;
    }
  }
  Put(ivec4(clamp(floor(sum / total + 0.5), 0.0, 255.0)));
}
#elif defined(KIND_BLEND)
// uI[0].x: the ratio x 256.
int Mix(int s, int x, int a) { return ((s * 65536 + (x - s) * a) >> 16) & 255; }
int Value(int s, int b) {
#if BLEND_KIND == 0
  return b;
#elif BLEND_KIND == 2
  return (b * s) >> 8;
#elif BLEND_KIND == 3
  return max(s - b, 0);
#elif BLEND_KIND == 4
  return min(s + b, 255);
#elif BLEND_KIND == 5
  return 255 - (((255 - b) * (255 - s)) >> 8);
#elif BLEND_KIND == 6
  if (s < 128) return (2 * b * s) >> 8;
  return min(255, ((2 * ((256 - b) * s + 256 * b)) >> 8) - 255);
#elif BLEND_KIND == 7
  if (b == 255) return 255;
  return min(255, (s * 256) / (255 - b));
#elif BLEND_KIND == 8
  return max(0, 255 + TDiv((s - 255) * 256, b + 1));
#elif BLEND_KIND == 9
  return min(s, b);
#elif BLEND_KIND == 10
  return max(s, b);
#elif BLEND_KIND == 11
  float sf = float(s) / 255.0;
  float bf = float(b) / 255.0;
  float e = b < 128 ? 2.0 * (1.0 - bf) : 0.5 / bf;
  return clamp(int(pow(sf, e) * 255.0), 0, 255);
#elif BLEND_KIND == 12
  if (b < 128) return (2 * s * b) >> 8;
  return min(255, ((2 * ((256 - b) * s + 256 * b)) >> 8) - 255);
#elif BLEND_KIND == 13
  return min(255, (2 * ((128 - b) * s + 128 * b)) >> 8);
#else
  return s;
#endif
}
void main() {
  ivec2 p = Dot();
  ivec4 s = Src(p), b = Second(p);
  ivec3 sc = ReadRgb(s), bc = ReadRgb(b);
  int sa = s.a, ba = b.a, r = uI[0].x;
  ivec4 o;
#if BLEND_KIND == 14
  int ap = (ba * r) >> 8;
  int i = 256 - ap;
  int total = sa * i + ap * 256;
  if (total == 0) {
    Put(ivec4(0));
    return;
  }
  for (int c = 0; c < 3; ++c) o[c] = ((sc[c] * sa * i + bc[c] * ap * 256) / total) & 255;
  o.a = total >> 8;
#elif BLEND_KIND == 15
  int ap = (ba * r) >> 8;
  int total = ((256 - ap) * sa + ap * 256) >> 8;
  if (total == 0) {
    Put(ivec4(0));
    return;
  }
  for (int c = 0; c < 3; ++c) o[c] = min(255, (sc[c] * sa + bc[c] * ap) / total);
  o.a = total;
#elif BLEND_KIND == 16
  o.rgb = sc;
  int t = (sa * ba) >> 8;
  o.a = ((sa * 65536 + (t - sa) * r * 255) >> 16) & 255;
#else
  int a = ba * r;
  for (int c = 0; c < 3; ++c) o[c] = Mix(sc[c], Value(sc[c], bc[c]), a);
  o.a = sa;
#endif
#if PMA
  o.rgb = Mul3(o.rgb & ivec3(255), o.a);
#endif
  Put(o);
}
#elif defined(KIND_MIXBASE)
// uI[0]: the selectors of red, green, blue and alpha (0..3 the first
// texture's, 4..7 the second's); others give 0.
void main() {
  ivec2 p = Dot();
  ivec4 s = Src(p), b = Second(p);
  ivec4 o;
  for (int k = 0; k < 4; ++k) {
    int sel = uI[0][k];
    o[k] = sel < 0 || sel > 7 ? 0 : (sel < 4 ? s[sel] : b[sel - 4]);
  }
  Put(o);
}
#elif defined(KIND_MIX)
void main() {
  ivec2 p = Dot();
  ivec4 s = Src(p), b = Second(p);
  Put(ivec4(MIX_R, MIX_G, MIX_B, MIX_A));
}
#endif
)";

// The order of the pieces matters: GLSL wants #version ahead of everything else, and the defines
// must precede the prelude, which sets PMA to 0 when it is not yet defined. The bodies are one #if
// chain on the KIND_ names, so a text with no KIND_ define would have no main().
std::string Family(const std::string& defines) {
  return std::string("#version 330 core\n") + defines + kPrelude + kBodies;
}

// The closing newline lets calls be joined with +: Def("KIND_GAUSS", 1) + Def("TAPS", 16) gives
// two separate directives.
std::string Def(const char* name, int value) {
  return "#define " + std::string(name) + " " + std::to_string(value) + "\n";
}

// The defines of a name-table entry; empty for an entry without a shader.
std::string EntryDefines(int e) {
  // The luminance weights add up to 4094, not 4096, so white gives 255 * 4094 >> 12 = 254 before
  // the tint. The offsets in uI[0] are added ahead of that shift, so 4096 is one step of a
  // channel; red takes z, green y and blue x.
  if (e == kFxEntryMono) return Def("KIND_MONO", 1);
  // TAPS becomes 8, 16 or 32. The body reads weights 0 to TAPS / 2 - 1, so 32 taps use weights up
  // to 15, which is uI[3][3], the last integer the block has; a wider blur would need a larger
  // block.
  if (e >= kFxEntryGauss8 && e < kFxEntryGauss8 + 3)
    return Def("KIND_GAUSS", 1) + Def("TAPS", 8 << (e - kFxEntryGauss8));
  // DIVISOR becomes 2, 4 or 8, and the body averages DIVISOR x DIVISOR dots with a shift of 2, 4
  // or 6. For 8 that is 64 dots and a shift of 6; another divisor needs its own shift in the body.
  // These reads are not clamped to the source rectangle.
  if (e >= kFxEntryDownScale2 && e < kFxEntryDownScale2 + 3)
    return Def("KIND_DOWNSCALE", 1) + Def("DIVISOR", 2 << (e - kFxEntryDownScale2));
  // Eight names share two texts: the low bit of the offset is PMA, while the comparison and the
  // fill arrive in uI[0] when the pass runs. The threshold is compared with the unshifted
  // luminance, so it lies on a scale of 0 to 255 * 4094 = 1043970.
  if (e >= kFxEntryBrightClip && e < kFxEntryBrightClip + 8)
    return Def("KIND_BRIGHTCLIP", 1) + Def("PMA", (e - kFxEntryBrightClip) & 1);
  // The new lightness is ((l - uI[0].x) * uI[0].y) >> 12, so a factor of 4096 leaves the scale
  // alone. With l = 100, a lower bound of 64 and a factor of 8192 it is 36 * 2 = 72. A negative
  // result gives black with the alpha kept, and one above 255 is held at 255.
  if (e >= kFxEntryBrightScale && e < kFxEntryBrightScale + 2)
    return Def("KIND_BRIGHTSCALE", 1) + Def("PMA", e - kFxEntryBrightScale);
  // Bit 0 of the offset is PMA and bit 1 the fixed hue: offset 2 is HLOCK 1, PMA 0, which is the
  // place of Hsb_HSB_HLOCK.pso. Hue is counted in 1536 steps, 256 for each sixth of the circle,
  // and a shifted hue is wrapped by one turn at most, then clamped.
  if (e >= kFxEntryHsb && e < kFxEntryHsb + 4)
    return Def("KIND_HSB", 1) + Def("PMA", (e - kFxEntryHsb) & 1) + Def("HLOCK", (e - kFxEntryHsb) >> 1);
  // The premultiplied form divides by alpha, inverts and multiplies back. Red 64 at alpha 128
  // becomes 127, then 128, then 64 again, every division rounding down.
  if (e >= kFxEntryInvert && e < kFxEntryInvert + 2) return Def("KIND_INVERT", 1) + Def("PMA", e - kFxEntryInvert);
  // The values come from a table in the second texture, so a pass of this kind needs that texture
  // bound as well as the source.
  if (e >= kFxEntryLevel && e < kFxEntryLevel + 2) return Def("KIND_LEVEL", 1) + Def("PMA", e - kFxEntryLevel);
  // Both result colours are written as they stand in uI[1] and uI[2], alpha included; PMA affects
  // how the source is read for the comparison and nothing else.
  if (e >= kFxEntryTwoColor && e < kFxEntryTwoColor + 2)
    return Def("KIND_TWOCOLOR", 1) + Def("PMA", e - kFxEntryTwoColor);
  // Bit 0 of the offset is PMA and bit 1 REVERSE, so offset 3 is GradientMapRev_PMA.pso. The
  // column read is (i * width) >> 8 with i at most 255, which stays below the width whatever it
  // is. The output alpha is the gradient's, not the source's.
  if (e >= kFxEntryGradientMap && e < kFxEntryGradientMap + 4)
    return Def("KIND_GRADIENT", 1) + Def("PMA", (e - kFxEntryGradientMap) & 1) +
           Def("REVERSE", (e - kFxEntryGradientMap) >> 1);
  // These two need no PMA define, as their bodies do the conversion themselves. They round
  // differently: to premultiplied is a shift by 8, back is a division by alpha, so 200 at alpha
  // 128 becomes 100 and returns as 199. Alpha 0 gives black on the way back instead of a division
  // by zero.
  if (e == kFxEntryToPremul) return Def("KIND_TOPREMUL", 1);
  if (e == kFxEntryFromPremul) return Def("KIND_FROMPREMUL", 1);
  // The offsets come in pairs: 0 and 1 have no alpha half, 2 and 3 have one. Within a pair the
  // text is the same, since the size of the dot group sharing one UV value arrives in uI[0]. With
  // the alpha half, alpha is worked out from the right half of both planes by the red equation.
  if (e >= kFxEntryYuv && e < kFxEntryYuv + 4) return Def("KIND_YUV", 1) + Def("ALPHA_HALF", (e - kFxEntryYuv) >> 1);
  // Bicubic and Lanczos3 share one body and differ in kernel and reach: 2 gives 4 x 4 = 16 reads a
  // dot, 3 gives 6 x 6 = 36. The sum is divided by the total weight, so reads held at the
  // rectangle's edge do not change the brightness.
  if (e == kFxEntryBicubic) return Def("KIND_BICUBIC", 1);
  if (e == kFxEntryLanczos3) return Def("KIND_LANCZOS3", 1);
  // The 34 entries are 17 blend kinds followed by the same 17 for premultiplied graphs: offset 19
  // is kind 2 with PMA 1, BasBF_Multiple_PMA.pso. Kinds 0 to 13 keep the source's alpha, while 14,
  // 15 and 16 work out a new one. The ratio is out of 256 and is multiplied by the second
  // texture's alpha, so at 256 and alpha 255 the weight is 65280 of 65536: blending 255 over 0
  // gives 254.
  if (e >= kFxEntryBlend && e < kFxEntryBlend + 34) {
    const int kind = e - kFxEntryBlend;
    const int premul = kind >= 17 ? 1 : 0;
    const int k = premul ? kind - 17 : kind;
    // Kind 1 has no blend equation in the bodies. Its place is kept in both halves of the range so
    // that the later kinds stay in step with the name table.
    if (k == 1) return {};
    return Def("KIND_BLEND", 1) + Def("BLEND_KIND", k) + Def("PMA", premul);
  }
  // The plain and _PMA names get the same text: channels are picked by the selectors in uI[0] and
  // copied as stored, with no division or multiplication by alpha.
  if (e == kFxEntryRgbaMixBase || e == kFxEntryRgbaMixBase + 1) return Def("KIND_MIXBASE", 1);
  // An empty result tells Gl3Fx_ExpandArchive to leave the entry out.
  return {};
}

// A channel letter as the GLSL of that channel of the first (s) or second
// (b) texture.
std::string Channel(char texture, char letter) {
  // Any letter other than R, G or B is taken as alpha. Channel('b', 'G') gives "b.g", where s and
  // b are the names of the two texel variables in the KIND_MIX body, so renaming them there breaks
  // this.
  const char c = letter == 'R' ? 'r' : letter == 'G' ? 'g' : letter == 'B' ? 'b' : 'a';
  return std::string(1, texture) + "." + std::string(1, c);
}

// The four strings are pasted in as GLSL expressions, so the choice of channels is fixed when the
// shader is compiled, unlike the KIND_MIXBASE body, which reads selectors from the constants.
std::string MixSource(const std::string& r, const std::string& g, const std::string& b, const std::string& a) {
  return Family(Def("KIND_MIX", 1) + "#define MIX_R " + r + "\n#define MIX_G " + g + "\n#define MIX_B " + b +
                "\n#define MIX_A " + a + "\n");
}

// The object is opened on the image's own bytes, so the image is filled before the open and
// emptied after the close.
struct Archive {
  bool expanded = false;
  std::vector<uint8_t> image;
  ArchiveObject object{};
};
// One archive for the whole program, with no lock taken here: expanding or releasing it must not
// overlap a read on another thread.
Archive g_archive;

// The position is the channel number used by the two-bit fields of Gl3Fx_RgbaMixTableSource. Alpha
// must stay last, because the loop over single colour channels in Gl3Fx_ExpandArchive takes the
// first three.
const char kLetters[4] = {'R', 'G', 'B', 'A'};

}  // namespace

// A number outside the table gives the same empty string as a place without a shader, and
// Gl3Fx_ReadShaderFile answers false for it, so a caller can pass the result on unchecked.
const char* Gl3Fx_ShaderName(int entry) { return entry >= 0 && entry < kGl3FxNameCount ? kNames[entry] : ""; }

const char* Gl3Fx_VertexSource() { return kVertex; }

// The letters after S name channels of the first texture, the one after B a channel of the second:
// "R", "G", "B", "A" with premul 0 gives RGBAMix_SRSGSBBA.pso. The archive is filled and searched
// by this name, so a change of format has to go through here. With single letters the longest name
// has 24 characters, well inside the buffer.
std::string Gl3Fx_RgbaMixName(const char* r, const char* g, const char* b, const char* a, int premul) {
  char name[64];
  std::snprintf(name, sizeof name, "RGBAMix_S%sS%sS%sB%s%s.pso", r, g, b, a, premul ? "_PMA" : "");
  return name;
}

// Unpacks four two-bit channel numbers, red from bits 7 and 8 down to alpha from bits 1 and 2, all
// of them taken from the first texture. Index 54 is 0, 1, 2, 3 and copies the texture unchanged;
// bit 0 is not looked at, so 55 gives the same text.
std::string Gl3Fx_RgbaMixTableSource(int index) {
  const int r = (index >> 7) & 3, g = (index >> 5) & 3, b = (index >> 3) & 3, a = (index >> 1) & 3;
  return MixSource(Channel('s', kLetters[r]), Channel('s', kLetters[g]), Channel('s', kLetters[b]),
                   Channel('s', kLetters[a]));
}

// Writes all the shader texts into an archive tree, packs it into one image and opens that image
// for reading. It answers 0 when the archive is ready and -1 on failure, which leaves it
// unexpanded so that a later call starts over.
int Gl3Fx_ExpandArchive() {
  // A repeated call must stop here: going on would replace the image under an object that is still
  // open.
  if (g_archive.expanded) return 0;
  ArchiveWriteNode root;
  root.directory = true;
  // Stores the characters without a terminating zero, so a read gives back a string of the same
  // length.
  auto add = [&](const std::string& name, const std::string& source) {
    ArchiveWrite_AddFile(&root, name, std::vector<uint8_t>(source.begin(), source.end()));
  };
  for (int e = 0; e < kGl3FxNameCount; ++e) {
    const std::string defines = EntryDefines(e);
    // An entry needs both a name and defines; one that lacks either is passed over and does not
    // count as a failure.
    if (kNames[e][0] && !defines.empty()) add(kNames[e], Family(defines));
  }
  // The named RGBA-mix forms: the source's red, green and blue (or one
  // colour channel three times) with a channel of the second graph as alpha.
  for (int premul = 0; premul < 2; ++premul)
    for (char alpha : kLetters) {
      const std::string l(1, alpha);
      // The loops add 2 x 4 x 4 = 32 files. The _PMA name gets the same text as the plain one,
      // since a mix copies channels as they are stored.
      add(Gl3Fx_RgbaMixName("R", "G", "B", l.c_str(), premul),
          MixSource(Channel('s', 'R'), Channel('s', 'G'), Channel('s', 'B'), Channel('b', alpha)));
      // For example, c = 1 with alpha letter R stores s.g, s.g, s.g, b.r as RGBAMix_SGSGSGBR.pso.
      for (int c = 0; c < 3; ++c) {
        const std::string x(1, kLetters[c]);
        add(Gl3Fx_RgbaMixName(x.c_str(), x.c_str(), x.c_str(), l.c_str(), premul),
            MixSource(Channel('s', kLetters[c]), Channel('s', kLetters[c]), Channel('s', kLetters[c]),
                      Channel('b', alpha)));
      }
    }
  ArchiveWriteOptions options;
  // Each file holds the prelude and all the bodies, not just the one its defines select, so the
  // texts are long and largely alike.
  options.compress = true;
  options.keyMode = ArchiveKeyMode::NoKey;
  std::string error;
  std::vector<uint8_t> image;
  // The image is built in a local, so a failed build leaves g_archive as it was.
  if (!ArchiveWrite_Build(root, options, &image, &error)) return -1;
  // Moved into g_archive ahead of the open, so that the bytes the object is given last until
  // Gl3Fx_ReleaseArchive instead of ending with this call.
  g_archive.image = std::move(image);
  // The object may have served an earlier expansion that was released since, so it is reset before
  // it is opened again.
  Archive_ClearObject(&g_archive.object);
  if (Archive_OpenMemoryImage(&g_archive.object, g_archive.image.data(), g_archive.image.size(), 0, 0, nullptr,
                              nullptr) != 0) {
    g_archive.image.clear();
    return -1;
  }
  // Set last, because this flag is what lets reads through and what makes the release close the
  // object.
  g_archive.expanded = true;
  return 0;
}

bool Gl3Fx_ArchiveExpanded() { return g_archive.expanded; }

void Gl3Fx_ReleaseArchive() {
  // Without an open archive there is nothing to close, so a second release, or one after a failed
  // expansion, does nothing.
  if (!g_archive.expanded) return;
  // Closed while the image is still there, as the object was opened on those bytes.
  Archive_CloseObject(&g_archive.object);
  g_archive.image.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory itself to be given back.
  g_archive.image.shrink_to_fit();
  g_archive.expanded = false;
}

// Looks the name up in the archive, waits for the image, checks the entry and reads its data. On
// every false return *out is left untouched, so a caller may keep an earlier text there.
bool Gl3Fx_ReadShaderFile(const char* name, std::string* out) {
  // A null name is refused before strlen sees it, and an empty one is what Gl3Fx_ShaderName gives
  // for a place without a shader.
  if (!g_archive.expanded || !name || !*name) return false;
  ArchiveEntry entry;
  if (!Archive_FindEntry(&g_archive.object, name, std::strlen(name), 0, &entry)) return false;
  // The wait comes ahead of the check and the read, both of which deal with the entry's data.
  Archive_WaitLoadedImage(&g_archive.object);
  if (!Archive_CheckEntryData(&g_archive.object, entry)) return false;
  std::vector<uint8_t> data(static_cast<size_t>(entry.dataSize));
  // An entry of no bytes skips the read, as an empty vector may have no storage to point at, and
  // succeeds with an empty text.
  if (!data.empty() && !Archive_ReadEntryData(&g_archive.object, entry, data.data())) return false;
  out->assign(data.begin(), data.end());
  return true;
}

}  // namespace DaDor
