// The standard 3D vertex shaders (behind standard3d_common.glsl). FAMILY:
// 0 shadow-map draw, 1 unlit, 2 per-texel lit (the fragment lights),
// 3 per-vertex lit (lit here with the slots' LIGHT<i>_TYPE). FOG: 0 none,
// 1 exp, 2 exp2, 3 linear, of the view depth, handed on as the share of
// the colour that stays (1: no fog).
layout(std140) uniform VsOther {
  mat4 uShadowMatrices[3];
  vec4 uTexTransform[2];  // identity while no transform is set
};
in vec3 aPosition;
in vec4 aColor;
in vec2 aTexCoord0;
in vec2 aTexCoord1;
in vec3 aNormal;
in vec4 aSpecular;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTex0;
out vec2 vTex1;
out vec3 vViewPos;
out vec3 vViewNormal;
out float vFog;

vec3 World(vec4 p) { return vec3(dot(p, uWorld[0]), dot(p, uWorld[1]), dot(p, uWorld[2])); }
vec3 View(vec4 p) { return vec3(dot(p, uView[0]), dot(p, uView[1]), dot(p, uView[2])); }

void main() {
  vViewPos = View(vec4(World(vec4(aPosition, 1.0)), 1.0));
  vViewNormal = View(vec4(World(vec4(aNormal, 0.0)), 0.0));
  // The colours arrive as bytes B, G, R, A.
  vec4 diffuse = aColor.bgra, specular = aSpecular.bgra;
#if FAMILY == 3
  vec3 lit;
  vDiffuse = LitColour(vViewPos, vViewNormal, diffuse, specular, lit);
  vSpecular = vec4(lit, 0.0);
#elif FAMILY == 1
  vDiffuse = diffuse;
  vSpecular = vec4(uSwitches.z > 0.5 ? specular.rgb : vec3(0.0), 0.0);
#else
  vDiffuse = diffuse;
  vSpecular = specular;
#endif
  vec4 t = vec4(aTexCoord0, 0.0, 1.0);
  vTex0 = vec2(dot(t, uTexTransform[0]), dot(t, uTexTransform[1]));
  vTex1 = aTexCoord1;
  float z = abs(vViewPos.z);
#if FOG == 1
  vFog = clamp(exp(-uFog.z * z), 0.0, 1.0);
#elif FOG == 2
  vFog = clamp(exp(-(uFog.z * z) * (uFog.z * z)), 0.0, 1.0);
#elif FOG == 3
  vFog = clamp(uFog.x + z * uFog.y, 0.0, 1.0);
#else
  vFog = 1.0;
#endif
  gl_Position = vec4(vViewPos, 1.0) * uProjection;
  // Targets keep their first row at the top; the projection's depth runs
  // from 0 to w, GL's clip space from -w to w.
  gl_Position.y = -gl_Position.y;
  gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
}
