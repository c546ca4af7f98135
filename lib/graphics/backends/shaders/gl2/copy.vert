#version 120
attribute vec2 aPosition;
attribute vec2 aTexCoord0;
varying vec2 vTex0;
void main() {
  vTex0 = aTexCoord0;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
