#version 120
uniform sampler2D uStage0;
varying vec4 vColor;
varying vec2 vTex0;
void main() {
  gl_FragColor = texture2D(uStage0, vTex0) * vColor;
}
