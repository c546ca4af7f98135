#version 330 core
// Positions arrive in target dots with their depth; the projection of
// the draw area (the viewport) turns them into clip space. Rows count from the top in every
// target, so no turn is needed here.
layout(std140) uniform VsBase {
  mat4 uProjection2D;
};
in vec3 aPosition;
in vec4 aColor;
in vec2 aTexCoord0;
in vec2 aTexCoord1;
out vec4 vColor;
out vec2 vTex0;
out vec2 vTex1;
void main() {
  vColor = aColor;
  vTex0 = aTexCoord0;
  vTex1 = aTexCoord1;
  // The depth buffer holds z itself (0 near .. 1 far): GL's clip space
  // runs from -1 to 1.
  vec4 p = vec4(aPosition.xy, 0.0, 1.0) * uProjection2D;
  gl_Position = vec4(p.xy, aPosition.z * 2.0 - 1.0, 1.0);
}
