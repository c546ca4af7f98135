// The bodies, one per kind family, chosen by the KIND_ define of the file.
#if defined(KIND_MONO)
void main() {
  ivec4 s = Src(Dot());
  int l = Luma(s.rgb);
  Put(ivec4(IClamp(Shr((l + uI[0].z), 12), 0, 255), IClamp(Shr((l + uI[0].y), 12), 0, 255),
            IClamp(Shr((l + uI[0].x), 12), 0, 255), s.a));
}
#elif defined(KIND_GAUSS)
int Weight(int j) { return uI[j / 4][j - (j / 4) * 4]; }
void main() {
  ivec2 p = Dot();
  ivec2 dir = uTarget.w != 0 ? ivec2(0, 1) : ivec2(1, 0);
  ivec4 sum = ivec4(0);
  for (int j = 1; j < TAPS / 2; ++j) {
    int a = 2 * j - 1, b = 2 * j;
    sum += Weight(j) * (Src(p - dir * a) + Src(p - dir * b) + Src(p + dir * a) + Src(p + dir * b));
  }
  Put(Shr(((Shr(sum, 1)) + Weight(0) * Src(p)), 16));
}
#elif defined(KIND_DOWNSCALE)
void main() {
  ivec2 p = Dot() * DIVISOR;
  ivec4 sum = ivec4(0);
  for (int j = 0; j < DIVISOR; ++j)
    for (int i = 0; i < DIVISOR; ++i) sum += SrcRaw(p + ivec2(i, j));
  Put(Shr(sum, DIVISOR == 2 ? 2 : (DIVISOR == 4 ? 4 : 6)));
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
  int l = Shr(((h.l - uI[0].x) * uI[0].y), 12);
  if (l < 0) {
    Put(WriteRgb(ivec3(0), s.a));
    return;
  }
  l = IMin(l, 255);
  Put(WriteRgb(ivec3(Rebuild(h.r0, h.s, l), Rebuild(h.g0, h.s, l), Rebuild(h.b0, h.s, l)), s.a));
}
#elif defined(KIND_HSB)
// uI[0]: hue (sixths x 256), brightness step, saturation factor, fixed hue.
// HSB_STEP 0: one pass; 1: the first of two, which writes the hue,
// saturation, lightness and alpha as integers over 2048 into a float work
// graph; 2: the second, which reads them back and rebuilds the colour.
#ifndef HSB_STEP
#define HSB_STEP 0
#endif
void HsbPut(int t, int s2, int l, int a) {
  int fr = Low8(t);
  ivec3 h0;
  if (t < 256) h0 = ivec3(255, fr, 0);
  else if (t < 512) h0 = ivec3(255 - fr, 255, 0);
  else if (t < 768) h0 = ivec3(0, 255, fr);
  else if (t < 1024) h0 = ivec3(0, 255 - fr, 255);
  else if (t < 1280) h0 = ivec3(fr, 0, 255);
  else h0 = ivec3(255, 0, 255 - fr);
  Put(WriteRgb(ivec3(Rebuild(h0.r, s2, l), Rebuild(h0.g, s2, l), Rebuild(h0.b, s2, l)), a));
}
#if HSB_STEP == 2
void main() {
  ivec4 q = ivec4(floor(Fetch0(IClamp(uSrc.xy + Dot(), uSrcMin.xy, uSrc.zw)) * 2048.0 + 0.5));
  HsbPut(q.x, q.y, q.z, q.w);
}
#else
void main() {
  ivec4 s = Src(Dot());
  ivec3 c = ReadRgb(s);
  int v = uI[0].y;
  for (int k = 0; k < 3; ++k) {
    int q = c[k];
    q = v > 0 ? q + (Shr(((255 - q) * v), 8)) : Shr((q * (v + 256)), 8);
    c[k] = IClamp(q, 0, 255);
  }
  Hsl hs = Analyse(c);
  int s2 = IMin(256, Shr((uI[0].z * hs.s), 8));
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
  t = IClamp(t, 0, 1535);
#endif
#if HSB_STEP == 1
  oColor = vec4(float(t), float(s2), float(hs.l), float(s.a)) / 2048.0;
#else
  HsbPut(t, s2, hs.l, s.a);
#endif
}
#endif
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
  int i = Shr(Luma(ReadRgb(s)), 12);
#if REVERSE
  i = 255 - i;
#endif
  ivec4 g = Second(ivec2(Shr((i * uI[0].x), 8), 0));
#if PMA
  g.rgb = Mul3(g.rgb, g.a);
#endif
  Put(g);
}
#elif defined(KIND_TOPREMUL)
void main() {
  ivec4 s = Src(Dot());
  Put(ivec4(Shr((s.rgb * s.a), 8), s.a));
}
#elif defined(KIND_FROMPREMUL)
void main() {
  ivec4 s = Src(Dot());
  ivec3 c = s.a == 0 ? ivec3(0) : IMin(ivec3(255), (s.rgb * 255) / s.a);
  Put(ivec4(c, s.a));
}
#elif defined(KIND_YUV)
// uI[0]: group width, height, groups across, down; uI[1]: the UV dot of
// the first group x, y, the UV graph's width and height; uI[2]: half the
// plane's width, half the UV width, the plane's width, 1 when the Y graph's
// channel is red; uI[3].x: 1 when the UV graph's first channel is red,
// uI[3].y: 1 for video-range planes (Y from 16, the movie decoder's Q14
// factors), 0 for full range (Q15). NO_UV (kinds 12 and 14): no chroma
// plane, so the chroma is neutral (U = V = 128) and only uI[2] and uI[3].y
// are read.
int Plane(ivec4 t) { return uI[2].w != 0 ? t.r : t.b; }
int Clip14(int x) { return IClamp(Shr(x, 14), 0, 255); }
// Red from a luminance and a V: the alpha half takes the same equation.
int RedOf(int y, int v) {
  return uI[3].y != 0 ? Clip14(19070 * (y - 16) + 26148 * v) : Clip15(y * 32768 + 45940 * v);
}
void main() {
  ivec2 p = Dot();
#if NO_UV
  int u = 0, v = 0;
  int y = Plane(SrcRaw(p));
  int a = 255;
#if ALPHA_HALF
  int xa = p.x + uI[2].x;
  if (xa < uI[2].z) a = RedOf(Plane(SrcRaw(ivec2(xa, p.y))), 0);
#endif
#else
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
int Mix(int s, int x, int a) { return Low8(Shr(s * 65536 + (x - s) * a, 16)); }
int Value(int s, int b) {
#if BLEND_KIND == 0
  return b;
#elif BLEND_KIND == 2
  return Shr((b * s), 8);
#elif BLEND_KIND == 3
  return IMax(s - b, 0);
#elif BLEND_KIND == 4
  return IMin(s + b, 255);
#elif BLEND_KIND == 5
  return 255 - (Shr(((255 - b) * (255 - s)), 8));
#elif BLEND_KIND == 6
  if (s < 128) return Shr((2 * b * s), 8);
  return IMin(255, (Shr((2 * ((256 - b) * s + 256 * b)), 8)) - 255);
#elif BLEND_KIND == 7
  if (b == 255) return 255;
  return IMin(255, (s * 256) / (255 - b));
#elif BLEND_KIND == 8
  return IMax(0, 255 + TDiv((s - 255) * 256, b + 1));
#elif BLEND_KIND == 9
  return IMin(s, b);
#elif BLEND_KIND == 10
  return IMax(s, b);
#elif BLEND_KIND == 11
  float sf = float(s) / 255.0;
  float bf = float(b) / 255.0;
  float e = b < 128 ? 2.0 * (1.0 - bf) : 0.5 / bf;
  return IClamp(int(pow(sf, e) * 255.0), 0, 255);
#elif BLEND_KIND == 12
  if (b < 128) return Shr((2 * s * b), 8);
  return IMin(255, (Shr((2 * ((256 - b) * s + 256 * b)), 8)) - 255);
#elif BLEND_KIND == 13
  return IMin(255, Shr((2 * ((128 - b) * s + 128 * b)), 8));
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
  int ap = Shr((ba * r), 8);
  int i = 256 - ap;
  int total = sa * i + ap * 256;
  if (total == 0) {
    Put(ivec4(0));
    return;
  }
  for (int c = 0; c < 3; ++c) o[c] = Low8((sc[c] * sa * i + bc[c] * ap * 256) / total);
  o.a = Shr(total, 8);
#elif BLEND_KIND == 15
  int ap = Shr((ba * r), 8);
  int total = Shr(((256 - ap) * sa + ap * 256), 8);
  if (total == 0) {
    Put(ivec4(0));
    return;
  }
  for (int c = 0; c < 3; ++c) o[c] = IMin(255, (sc[c] * sa + bc[c] * ap) / total);
  o.a = total;
#elif BLEND_KIND == 16
  o.rgb = sc;
  int t = Shr((sa * ba), 8);
  o.a = Low8(Shr(sa * 65536 + (t - sa) * r * 255, 16));
#else
  int a = ba * r;
  for (int c = 0; c < 3; ++c) o[c] = Mix(sc[c], Value(sc[c], bc[c]), a);
  o.a = sa;
#endif
#if PMA
  o.rgb = Mul3(Low8(o.rgb), o.a);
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
