// GLSL 330: the constants in the uniform block "PsFilter" (std140, laid out
// as GpuFxConstants), textures read with texelFetch, integer operators.
layout(std140) uniform PsFilter {
  ivec4 uOut;
  ivec4 uSrc;
  ivec4 uSrcMin;
  ivec4 uTarget;
  ivec4 uMisc;
  ivec4 uI[4];
  vec4 uF[4];
};
uniform sampler2D uTexture;
uniform sampler2D uBlendTexture;
out vec4 oColor;

#define Shr(a, n) ((a) >> (n))
#define Low8(a) ((a) & 255)
#define IMin min
#define IMax max
#define IClamp clamp
vec4 Fetch0(ivec2 at) { return texelFetch(uTexture, at, 0); }
vec4 Fetch1(ivec2 at) { return texelFetch(uBlendTexture, at, 0); }
