// What every filter shader holds after its dialect prelude: dots read and
// written as ivec4 bytes (red, green, blue, alpha) and the helpers the
// kinds share. Integer arithmetic, as the software loops compute.
#ifndef PMA
#define PMA 0
#endif

ivec2 Dot() { return ivec2(gl_FragCoord.xy) - uOut.xy; }
ivec4 Bytes(vec4 v) { return ivec4(floor(v * 255.0 + 0.5)); }
// The source dot p of the rectangle, the reads held inside it.
ivec4 Src(ivec2 p) { return Bytes(Fetch0(IClamp(uSrc.xy + p, uSrcMin.xy, uSrc.zw))); }
ivec4 SrcRaw(ivec2 p) { return Bytes(Fetch0(uSrc.xy + p)); }
ivec4 Second(ivec2 p) { return Bytes(Fetch1(uSrcMin.zw + p)); }
void Put(ivec4 c) { oColor = vec4(c) / 255.0; }
int Mul(int v, int a) { return v * a / 255; }
ivec3 Mul3(ivec3 v, int a) { return ivec3(Mul(v.r, a), Mul(v.g, a), Mul(v.b, a)); }
int Div(int v, int a) { return a == 0 ? 0 : IMin(255, 255 * v / a); }
ivec3 Div3(ivec3 v, int a) { return ivec3(Div(v.r, a), Div(v.g, a), Div(v.b, a)); }
// Integer division rounding towards zero, as the processor's.
int TDiv(int a, int b) { return a >= 0 ? a / b : -((-a) / b); }
int Luma(ivec3 c) { return 2404 * c.g + 1224 * c.r + 466 * c.b; }
ivec3 ReadRgb(ivec4 s) { return PMA != 0 ? Div3(s.rgb, s.a) : s.rgb; }
ivec4 WriteRgb(ivec3 c, int a) {
  c = Low8(c);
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
  h.mx = IMax(c.r, IMax(c.g, c.b));
  h.mn = IMin(c.r, IMin(c.g, c.b));
  h.d = h.mx - h.mn;
  h.l = Shr((h.mx + h.mn), 1);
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
  int x1 = x0 + (Shr(((128 - x0) * i), 8));
  if (l <= 128) return Shr((2 * l * x1), 8);
  return x1 + (Shr(((255 - x1) * (l - 128) * 2), 8));
}
int Clip15(int v) { return v < 0 ? 0 : (v > 255 * 32768 ? 255 : Shr(v, 15)); }
