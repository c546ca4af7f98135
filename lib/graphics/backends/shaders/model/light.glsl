
struct Light {
  ivec4 type;
  vec4 positionRangeSq;
  vec4 directionFalloff;
  vec4 diffuseCosHalfPhi;
  vec4 specularSpotScale;
  vec4 ambient;
  vec4 attenuation;
};
