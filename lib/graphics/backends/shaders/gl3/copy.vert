#version 330 core
// The image copies: a quad in clip space with the source's (and a second
// source's) coordinates.
in vec2 aPosition;
in vec2 aTexCoord0;
in vec2 aTexCoord1;
out vec2 vTex0;
out vec2 vTex1;
void main() {
  vTex0 = aTexCoord0;
  vTex1 = aTexCoord1;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
