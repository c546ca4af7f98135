// GLSL 1.20: textures read at texel centres (nearest sampling) over their
// sizes, and the integer operators 1.20 lacks as functions: Shr is a shift right (rounding towards
// minus infinity, as >> does), Low8 the low byte (as & 255).
uniform vec4 uSizes;  // the sizes of the textures on units 0 (xy) and 1 (zw)
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
#define oColor gl_FragColor

int Shr(int a, int n) {
  int p = int(exp2(float(n)) + 0.5);
  return a >= 0 ? a / p : -((p - 1 - a) / p);
}
ivec3 Shr(ivec3 a, int n) { return ivec3(Shr(a.x, n), Shr(a.y, n), Shr(a.z, n)); }
ivec4 Shr(ivec4 a, int n) { return ivec4(Shr(a.x, n), Shr(a.y, n), Shr(a.z, n), Shr(a.w, n)); }
int Low8(int a) { return a - Shr(a, 8) * 256; }
ivec3 Low8(ivec3 a) { return ivec3(Low8(a.x), Low8(a.y), Low8(a.z)); }
int IMin(int a, int b) { return a < b ? a : b; }
int IMax(int a, int b) { return a > b ? a : b; }
int IClamp(int x, int lo, int hi) { return IMin(IMax(x, lo), hi); }
ivec2 IClamp(ivec2 x, ivec2 lo, ivec2 hi) { return ivec2(IClamp(x.x, lo.x, hi.x), IClamp(x.y, lo.y, hi.y)); }
ivec3 IMin(ivec3 a, ivec3 b) { return ivec3(IMin(a.x, b.x), IMin(a.y, b.y), IMin(a.z, b.z)); }
vec4 Fetch0(ivec2 at) { return texture2D(uTexture, (vec2(at) + 0.5) / uSizes.xy); }
vec4 Fetch1(ivec2 at) { return texture2D(uBlendTexture, (vec2(at) + 0.5) / uSizes.zw); }
