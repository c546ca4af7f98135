// The standard 3D fragment shaders (behind standard3d_common.glsl). The
// vertex colour (lit by the vertex shader in the per-vertex family, lit
// here with LIGHT<i>_TYPE of six slots in the per-texel family) times the
// texel, the specular share added, then by TYPE (the blend mode's shader
// type): 0 as it is; 1 multiply-then-alpha (rgb = mix(1, c, a)); 2 the
// inverted source ((1 - t) x v); 3 as 0; 4 premultiplied by its alpha;
// 5 inverted and premultiplied; 6 as 4. IGNORE_COLOR takes the texel's
// alpha alone, IGNORE_TEXTURE_ALPHA its colour alone. The alpha test:
// ALPHA_TEST_VARIANT 0 passes a dot whose alpha (0..255) is greater than
// the reference, 1 compares by the draw's function; a negative reference
// is no test. Fog mixes in the fog colour; the shadow-map draw (FAMILY 0)
// writes the depth instead of a colour.
layout(std140) uniform PsBase {
  vec4 uFactor;  // a: the draw's opacity
  float uPremultipliedAlpha;
  float uAlphaRef;
  vec2 uPad;
  int uAlphaFunc;
};
uniform sampler2D uTexture;
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex0;
in vec2 vTex1;
in vec3 vViewPos;
in vec3 vViewNormal;
in float vFog;
out vec4 oColor;

// The compare functions 1 never, 2 less, 3 equal, 4 less or equal,
// 5 greater, 6 not equal, 7 greater or equal, else always, in whole steps.
bool AlphaPasses(float a, int func) {
  float d = floor(a * 255.0 + 0.5);
  float r = floor(uAlphaRef * 255.0 + 0.5);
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
  vec4 t = texture(uTexture, vTex0);
#if IGNORE_TEXTURE_ALPHA
  t.a = 1.0;
#endif
#if IGNORE_COLOR
  t.rgb = vec3(1.0);
#endif
#if FAMILY == 2
  vec3 specular;
  vec4 v = LitColour(vViewPos, vViewNormal, vDiffuse, vSpecular, specular);
  if (uSwitches.z < 0.5) specular = vec3(0.0);
#else
  vec4 v = vDiffuse;
  vec3 specular = vSpecular.rgb;
#endif
#if TYPE == 2 || TYPE == 5
  vec4 c = vec4((1.0 - t.rgb) * v.rgb, t.a * v.a);
#else
  vec4 c = t * v;
#endif
  c.rgb = min(c.rgb + specular, vec3(1.0));
  c.a *= uFactor.a;
#if FAMILY != 0
  c.rgb = mix(uFogColor.rgb, c.rgb, vFog);
#endif
  if (uAlphaRef >= 0.0) {
#if ALPHA_TEST_VARIANT
    if (!AlphaPasses(c.a, uAlphaFunc)) discard;
#else
    if (!AlphaPasses(c.a, 5)) discard;
#endif
  }
#if TYPE == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#elif TYPE >= 4
  c.rgb *= c.a;
#endif
#if FAMILY == 0
  oColor = vec4(vec3(gl_FragCoord.z), c.a);
#else
  oColor = c;
#endif
}
