#version 120
attribute vec3 aPosition;
attribute vec4 aColor;
attribute vec2 aTexCoord0;
attribute vec2 aTexCoord1;
uniform vec4 uScreen;
varying vec4 vColor;
varying vec4 vSpecular;
varying vec2 vTex0;
varying vec2 vTex1;
void main() {
  vColor = aColor;
  vSpecular = vec4(0.0);
  vTex0 = aTexCoord0;
  vTex1 = aTexCoord1;
  // The depth buffer holds z itself (0 near .. 1 far).
  gl_Position = vec4((aPosition.xy + uScreen.zw) * uScreen.xy - 1.0, aPosition.z * 2.0 - 1.0, 1.0);
}
