#version 120
// The mask screen's blend: the screen drawn through the mask, whose first
// channel is how much of each dot shows.
uniform sampler2D uStage0;
uniform sampler2D uStage1;
varying vec4 vColor;
varying vec2 vTex0;
varying vec2 vTex1;
void main() {
  vec4 c = texture2D(uStage0, vTex0);
  float shown = texture2D(uStage1, vTex1).r;
  gl_FragColor = vec4(c.rgb, c.a * shown) * vColor;
}
