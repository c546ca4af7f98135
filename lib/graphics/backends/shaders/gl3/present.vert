#version 330 core
// The present's quad: the viewport is the frame's place in the window, the
// four corners come from the vertex number alone (no vertex buffer), and
// uSource holds the screen texture's u1, v1 (the frame's top), u2, v2.
uniform vec4 uSource;
out vec2 vTexCoord;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
  vTexCoord = mix(uSource.xw, uSource.zy, corner);
}
