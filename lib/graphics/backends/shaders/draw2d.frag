// The 2D fragment family of every GPU back end, in neutral GLSL: a back end
// puts its dialect's prelude (FAMILY_IN, SAMPLE_2D, FRAGMENT_COLOR, uFactor,
// ALPHA_FUNC, ALPHA_REF) and an index's switches (TEXTURED, TYPE, IGNORE_TEXTURE_ALPHA, ALPHA_TEST,
// BLEND_GRAPH, PREMULTIPLIED_SOURCE) in front of this text.
//
// The rule wipe's whole-number steps are floors of float quotients (GLSL
// 1.20 has neither integer division nor an integer clamp). Every value stays
// below 2^24 and every quotient that is not whole is at least 1/256 off one,
// so the small bias only guards a quotient that is whole.
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
FAMILY_IN vec4 vColor;
FAMILY_IN vec2 vTex0;
FAMILY_IN vec2 vTex1;
float wholeQuotient(float a, float b) { return floor(a / b + 0.001); }
// The draw's alpha test on a dot's alpha: the compare functions 1 never,
// 2 less, 3 equal, 4 less or equal, 5 greater, 6 not equal, 7 greater or
// equal, anything else always, on whole 0..255 steps.
bool alphaPasses(float a, int func) {
  float d = floor(a * 255.0 + 0.5);
  float r = floor(ALPHA_REF * 255.0 + 0.5);
  if (func == 1) return false;
  if (func == 2) return d < r;
  if (func == 3) return d == r;
  if (func == 4) return d <= r;
  if (func == 5) return d > r;
  if (func == 6) return d != r;
  if (func == 7) return d >= r;
  return true;
}
void main() {
  vec4 v = vColor;
#if TEXTURED
  vec4 t = SAMPLE_2D(uTexture, vTex0);
#if PREMULTIPLIED_SOURCE
  // A target's colour was weighed by its alpha when it was drawn into.
  t.rgb = t.a > 0.0 ? min(t.rgb / t.a, vec3(1.0)) : vec3(0.0);
#endif
#if IGNORE_TEXTURE_ALPHA
  t.a = 1.0;
#endif
#endif
#if TYPE == 2
#if TEXTURED
  vec4 c = vec4((1.0 - t.rgb) * v.rgb, t.a * v.a);
#else
  vec4 c = vec4(1.0 - v.rgb, v.a);
#endif
#elif TEXTURED
  vec4 c = t * v;
#else
  vec4 c = v;
#endif
#if ALPHA_TEST
  // Without an alpha test of the draw's own, a graph's dots of no alpha
  // go; with one, the dot's alpha as drawn is compared.
  // The function is the same for every dot of a draw: as a branch of its
  // own, the common test of a graph (function 0) skips the compare chain
  // (a conditional expression could have every dot work out both sides).
  int alphaFunc = ALPHA_FUNC;
#if TEXTURED
  if (alphaFunc == 0) {
    if (t.a <= 0.0) discard;
  } else if (!alphaPasses(c.a, alphaFunc)) {
    discard;
  }
#else
  if (!alphaPasses(c.a, alphaFunc)) discard;
#endif
#endif
#if BLEND_GRAPH == 1
  c.a *= SAMPLE_2D(uBlendTexture, vTex1).b;
#elif BLEND_GRAPH == 2
  // The software renderer's threshold table, step by step: the rule's grey
  // i, the range d and the position's shift s give the weight w / 256.
  float i = floor(SAMPLE_2D(uBlendTexture, vTex1).b * 255.0 + 0.5);
  float d = floor(uFactor.y + 0.5) + 1.0;
  float s = wholeQuotient((wholeQuotient(65536.0, d) + 256.0) * floor(uFactor.x + 0.5), 256.0);
  float w = clamp(wholeQuotient(i * 256.0, d) + 256.0 - s, 0.0, 255.0);
  c.a *= w / 256.0;
#endif
#if TYPE == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#endif
  FRAGMENT_COLOR = c;
}
