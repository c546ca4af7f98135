#version 120
attribute vec2 aPosition;
attribute vec4 aColor;
uniform vec4 uScreen;
varying vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = vec4((aPosition + uScreen.zw) * uScreen.xy - 1.0, 0.0, 1.0);
}
