#version 120
uniform sampler2D uSource;
varying vec2 vTex0;
void main() {
  gl_FragColor = texture2D(uSource, vTex0);
}
