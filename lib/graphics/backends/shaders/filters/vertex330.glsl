// The output rectangle as a strip of four vertices made from the vertex
// index, in the output texture's dots.
void main() {
  int k = gl_VertexID;
  vec2 p = vec2(float((k & 1) != 0 ? uOut.z : uOut.x), float((k & 2) != 0 ? uOut.w : uOut.y));
  gl_Position = vec4(p / vec2(uTarget.xy) * 2.0 - 1.0, 0.0, 1.0);
}
