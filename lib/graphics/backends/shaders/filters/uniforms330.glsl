// GLSL 330: the constants of a pass in the uniform block "PsFilter"
// (std140, laid out as GpuFxConstants).
layout(std140) uniform PsFilter {
  ivec4 uOut;
  ivec4 uSrc;
  ivec4 uSrcMin;
  ivec4 uTarget;
  ivec4 uMisc;
  ivec4 uI[4];
  vec4 uF[4];
};
