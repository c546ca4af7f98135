#version 330 core
// Positions arrive in target dots; the projection of the draw area (the
// viewport) turns them into clip space. Rows count from the top in every
// target, so no turn is needed here.
layout(std140) uniform VsBase {
  mat4 uProjection2D;
};
in vec2 aPosition;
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
  gl_Position = vec4(aPosition, 0.0, 1.0) * uProjection2D;
}
