// The mask screen's blend through a channel of a graph (MASK_CHANNEL: a, r,
// g or b), or through what the channel leaves (MASK_REVERSE 1); the version
// line and the two defines come before it.
uniform sampler2D uStage0;
uniform sampler2D uStage1;
varying vec4 vColor;
varying vec2 vTex0;
varying vec2 vTex1;
void main() {
  vec4 c = texture2D(uStage0, vTex0);
  float shown = texture2D(uStage1, vTex1).MASK_CHANNEL;
#if MASK_REVERSE
  shown = 1.0 - shown;
#endif
  gl_FragColor = vec4(c.rgb, c.a * shown) * vColor;
}
