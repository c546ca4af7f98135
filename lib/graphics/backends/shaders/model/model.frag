
// The light set a program is made for (the shader selection's light-set
// code): the slots it lights, and which types it lights in the near slots
// (0 to 2) and the far ones (3 to 5). Without one, every type in all six.
#ifndef LIGHT_SLOTS
#define LIGHT_SLOTS 6
#endif
#ifndef NEAR_POINT
#define NEAR_POINT 1
#define NEAR_SPOT 1
#define NEAR_DIRECTIONAL 1
#endif
#ifndef FAR_POINT
#define FAR_POINT 1
#define FAR_SPOT 1
#define FAR_DIRECTIONAL 1
#endif

bool TypeLit(int slot, int type) {
  if (type < 1 || type > 3) return true;
  if (slot < 3)
    return (type == 1 && NEAR_POINT != 0) || (type == 2 && NEAR_SPOT != 0) || (type == 3 && NEAR_DIRECTIONAL != 0);
  return (type == 1 && FAR_POINT != 0) || (type == 2 && FAR_SPOT != 0) || (type == 3 && FAR_DIRECTIONAL != 0);
}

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
  for (int i = 0; i < LIGHT_SLOTS; ++i) {
    if (!LIGHT_ON(mask, i)) continue;
    int type = LIGHT_TYPE(i);
    if (!TypeLit(i, type)) continue;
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
