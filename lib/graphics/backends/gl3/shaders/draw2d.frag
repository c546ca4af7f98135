// The 2D fragment family. The packer puts "#version 330 core" and the
// switches TEXTURED, TYPE, IGNORE_TEXTURE_ALPHA, ALPHA_TEST and BLEND_GRAPH
// of each index of the family in front of this text.
layout(std140) uniform PsBase {
  vec4 uFactor;
  float uPremultipliedAlpha;
  float uAlphaRef;
  vec2 uPad;
  int uAlphaFunc;
};
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
out vec4 oColor;
void main() {
  vec4 v = vColor;
#if TEXTURED
  vec4 t = texture(uTexture, vTex0);
#if IGNORE_TEXTURE_ALPHA
  t.a = 1.0;
#endif
#if ALPHA_TEST
  if (t.a <= 0.0) discard;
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
#if BLEND_GRAPH == 1
  c.a *= texture(uBlendTexture, vTex1).b;
#elif BLEND_GRAPH == 2
  // The software renderer's threshold table, step by step: the rule's grey
  // i, the range d and the position's shift s give the weight w / 256.
  int i = int(texture(uBlendTexture, vTex1).b * 255.0 + 0.5);
  int d = int(uFactor.y + 0.5) + 1;
  int s = ((65536 / d + 256) * int(uFactor.x + 0.5)) / 256;
  int w = clamp(i * 256 / d + 256 - s, 0, 255);
  c.a *= float(w) / 256.0;
#endif
#if TYPE == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#endif
  oColor = c;
}
