// GLSL 1.20: the constants of a pass as plain uniforms, named as the
// members of GpuFxConstants.
uniform ivec4 uOut;
uniform ivec4 uSrc;
uniform ivec4 uSrcMin;
uniform ivec4 uTarget;
uniform ivec4 uMisc;
uniform ivec4 uI[4];
uniform vec4 uF[4];
