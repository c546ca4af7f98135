#version 330 core
// The GLSL 330 dialect of the 2D fragment family (shaders/draw2d.frag of
// the GPU back ends): the packer puts each index's switches after the first
// line and the family's body after this text.
#define FAMILY_IN in
#define SAMPLE_2D texture
#define FRAGMENT_COLOR oColor
layout(std140) uniform PsBase {
  vec4 uFactor;
  float uPremultipliedAlpha;
  float uAlphaRef;
  vec2 uPad;
  int uAlphaFunc;
};
#define ALPHA_FUNC uAlphaFunc
#define ALPHA_REF uAlphaRef
out vec4 oColor;
