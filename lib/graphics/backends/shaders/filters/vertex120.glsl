// The output rectangle from four corners (0 or 1 across, 0 or 1 down), in
// the output texture's dots.
attribute vec2 aPosition;
void main() {
  vec2 p = mix(vec2(uOut.xy), vec2(uOut.zw), aPosition);
  gl_Position = vec4(p / vec2(uTarget.xy) * 2.0 - 1.0, 0.0, 1.0);
}
