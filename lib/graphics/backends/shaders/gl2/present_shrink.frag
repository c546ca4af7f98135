#version 120
// The present's copy where the window shows the screen smaller (beside
// copy.frag, which a software rasteriser draws fastest): each window dot is
// the mean of the screen texels its area covers, each weighed by how much
// of it lies inside, as the software present shrinks. uShrink.xy is the
// texture's size in texels, uShrink.zw the texels across one window dot
// (an axis at 1 or less is not shrunk: a dot takes the texel under its
// centre). The texture is read at texel centres, nearest.
uniform sampler2D uSource;
uniform vec4 uShrink;
varying vec2 vTex0;
void main() {
  vec2 size = uShrink.xy;
  vec2 centre = vTex0 * size;
  vec2 lo = floor(centre), hi = lo + 1.0;
  if (uShrink.z > 1.0) {
    lo.x = centre.x - 0.5 * uShrink.z;
    hi.x = centre.x + 0.5 * uShrink.z;
  }
  if (uShrink.w > 1.0) {
    lo.y = centre.y - 0.5 * uShrink.w;
    hi.y = centre.y + 0.5 * uShrink.w;
  }
  // A texel reached by less than 1/1024 of its width is left out (the
  // sums' own rounding reaches past that): a window dot then takes as many
  // texels as its neighbours, two by two at 0.8.
  vec2 first = floor(lo + 1.0 / 1024.0), last = ceil(hi - 1.0 / 1024.0) - 1.0;
  if (last.x - first.x == 1.0 && last.y - first.y == 1.0) {
    // Two by two: four texels, no loop.
    vec2 a = max(min(first + 1.0, hi) - max(first, lo), 0.0);
    vec2 b = max(min(first + 2.0, hi) - max(first + 1.0, lo), 0.0);
    vec2 p = (clamp(first, vec2(0.0), size - 1.0) + 0.5) / size;
    vec2 q = (clamp(first + 1.0, vec2(0.0), size - 1.0) + 0.5) / size;
    vec4 c = a.x * texture2D(uSource, p) + b.x * texture2D(uSource, vec2(q.x, p.y));
    vec4 d = a.x * texture2D(uSource, vec2(p.x, q.y)) + b.x * texture2D(uSource, q);
    gl_FragColor = (a.y * c + b.y * d) / ((a.x + b.x) * (a.y + b.y));
    return;
  }
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (float y = first.y; y <= last.y; y += 1.0) {
    float wy = max(min(y + 1.0, hi.y) - max(y, lo.y), 0.0);
    for (float x = first.x; x <= last.x; x += 1.0) {
      float w = max(min(x + 1.0, hi.x) - max(x, lo.x), 0.0) * wy;
      sum += w * texture2D(uSource, (clamp(vec2(x, y), vec2(0.0), size - 1.0) + 0.5) / size);
      total += w;
    }
  }
  gl_FragColor = sum / total;
}
