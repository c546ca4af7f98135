#version 330 core
// What both stages of the standard 3D shaders share: the uniform blocks of
// the library's 3D state (std140, the byte layouts of gl3_constants.h) and
// the fixed-function lighting. The switches of a family's index
// (gpu_standard3d.h) come right after the #version line; LIGHT<i>_TYPE is
// the type of slot i (0 off, 1 point, 2 spot, 3 directional), known when
// the shader is made, so each slot's light has its own straight code.
struct Light {
  ivec4 type;
  vec4 positionRangeSq;    // view space
  vec4 directionFalloff;   // view space
  vec4 diffuseCosHalfPhi;
  vec4 specularSpotScale;  // w: 1 / (cos(theta / 2) - cos(phi / 2))
  vec4 ambient;            // the light's ambient x the material's
  vec4 attenuation;
};
layout(std140) uniform Common {
  Light uLights[6];
  vec4 uMatDiffuse;
  vec4 uMatSpecular;
  vec4 uMatAmbientEmissive;  // global ambient x material ambient + emissive
  vec4 uMatPowerExtra;
  vec4 uFog;  // end / range, -1 / range, density, e
  vec4 uFogColor;
};
layout(std140) uniform VsBase {
  mat4 uProjection2D;
  mat4 uProjection;
  vec4 uView[3];
  vec4 uWorld[3];
  vec4 uOutline;
  vec4 uSwitches;  // vertex diffuse, vertex specular, specular on
};

// Adds what light i of `type` gives a point P (view space) of unit normal
// N: its diffuse, specular and ambient shares, each weighed by the
// attenuation and the spot cone, nothing past the range.
void AddLight(int i, int type, vec3 P, vec3 N, vec3 toEye, inout vec3 dsum, inout vec3 ssum, inout vec3 asum) {
  vec3 L;
  float att = 1.0;
  if (type == 3) {
    L = normalize(-uLights[i].directionFalloff.xyz);
  } else {
    vec3 d = uLights[i].positionRangeSq.xyz - P;
    float dist2 = dot(d, d);
    if (dist2 > uLights[i].positionRangeSq.w) return;
    float dist = sqrt(dist2);
    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
    vec3 a = uLights[i].attenuation.xyz;
    att = 1.0 / max(a.x + a.y * dist + a.z * dist2, 1e-7);
    if (type == 2) {
      float rho = dot(-L, normalize(uLights[i].directionFalloff.xyz));
      float cosPhi = uLights[i].diffuseCosHalfPhi.w;
      if (rho <= cosPhi) return;
      float s = clamp((rho - cosPhi) * uLights[i].specularSpotScale.w, 0.0, 1.0);
      att *= pow(s, max(uLights[i].directionFalloff.w, 1e-7));
    }
  }
  float ndl = max(dot(N, L), 0.0);
  dsum += uLights[i].diffuseCosHalfPhi.rgb * ndl * att;
  asum += uLights[i].ambient.rgb * att;
  if (uSwitches.z > 0.5 && ndl > 0.0)
    ssum += uLights[i].specularSpotScale.rgb * pow(max(dot(N, normalize(L + toEye)), 0.0), uMatPowerExtra.x) * att;
}

// The lit colour of a point: (diffuse x lights + ambient + emissive,
// diffuse alpha), the material's colours or the vertex's as the switches
// say; its specular share in *specular.
vec4 LitColour(vec3 P, vec3 normal, vec4 vertexDiffuse, vec4 vertexSpecular, out vec3 specular) {
  vec4 diffuse = uSwitches.x > 0.5 ? vertexDiffuse : uMatDiffuse;
  vec3 specularColour = uSwitches.y > 0.5 ? vertexSpecular.rgb : uMatSpecular.rgb;
  float len = length(normal);
  vec3 N = len > 0.0 ? normal / len : normal;
  vec3 toEye = normalize(-P);
  vec3 dsum = vec3(0.0), ssum = vec3(0.0), asum = vec3(0.0);
#if LIGHTS > 0 && LIGHT0_TYPE != 0
  AddLight(0, LIGHT0_TYPE, P, N, toEye, dsum, ssum, asum);
#endif
#if LIGHTS > 1 && LIGHT1_TYPE != 0
  AddLight(1, LIGHT1_TYPE, P, N, toEye, dsum, ssum, asum);
#endif
#if LIGHTS > 2 && LIGHT2_TYPE != 0
  AddLight(2, LIGHT2_TYPE, P, N, toEye, dsum, ssum, asum);
#endif
#if LIGHTS > 3 && LIGHT3_TYPE != 0
  AddLight(3, LIGHT3_TYPE, P, N, toEye, dsum, ssum, asum);
#endif
#if LIGHTS > 4 && LIGHT4_TYPE != 0
  AddLight(4, LIGHT4_TYPE, P, N, toEye, dsum, ssum, asum);
#endif
#if LIGHTS > 5 && LIGHT5_TYPE != 0
  AddLight(5, LIGHT5_TYPE, P, N, toEye, dsum, ssum, asum);
#endif
  specular = specularColour * ssum;
  return vec4(clamp(diffuse.rgb * dsum + asum + uMatAmbientEmissive.rgb, 0.0, 1.0), diffuse.a);
}
