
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
