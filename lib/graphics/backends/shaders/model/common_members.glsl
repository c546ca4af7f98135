
Light uLights[6];
vec4 uMatDiffuse;
vec4 uMatSpecular;
vec4 uMatAmbientEmissive;
vec4 uMatPowerExtra;  // power, light mask, sphere-map mode, unused
vec4 uFog;            // end / range, -1 / range, density, e
vec4 uFogColor;
