#version 330 core
// The present's quad where the window shows the screen smaller (beside
// present.frag, which a software rasteriser draws fastest): each window dot
// is the mean of the screen dots its area covers, each weighed by how much
// of it lies inside, as the software present shrinks, so that a line
// thinner than a window dot stays, fainter, instead of falling between two.
// Along an axis not shrunk a dot takes the screen dot under its centre. The
// screen texture is read dot by dot (unit 0).
uniform sampler2D uFrame;
in vec2 vTexCoord;
out vec4 oColour;
void main() {
  ivec2 texels = textureSize(uFrame, 0);
  vec2 centre = vTexCoord * vec2(texels);
  // The screen dots across one window dot (the quad is neither turned nor
  // sheared: x follows the window's columns, y its rows).
  vec2 reach = abs(vec2(dFdx(centre.x), dFdy(centre.y)));
  bvec2 shrunk = greaterThan(reach, vec2(1.0 + 1.0 / 256.0));
  vec2 under = floor(centre);
  vec2 lo = mix(under, centre - 0.5 * reach, shrunk);
  vec2 hi = mix(under + 1.0, centre + 0.5 * reach, shrunk);
  // A dot reached by less than 1/1024 of its width is left out (the sums'
  // own rounding reaches past that): a window dot then takes as many screen
  // dots as its neighbours, two by two at 0.8.
  ivec2 first = ivec2(floor(lo + 1.0 / 1024.0)), last = ivec2(ceil(hi - 1.0 / 1024.0)) - 1;
  if (last.x - first.x == 1 && last.y - first.y == 1) {
    // Two by two: four dots, no loop.
    vec2 a = max(min(vec2(first + 1), hi) - max(vec2(first), lo), 0.0);
    vec2 b = max(min(vec2(first + 2), hi) - max(vec2(first + 1), lo), 0.0);
    ivec2 p = clamp(first, ivec2(0), texels - 1), q = clamp(first + 1, ivec2(0), texels - 1);
    vec4 c = a.x * texelFetch(uFrame, p, 0) + b.x * texelFetch(uFrame, ivec2(q.x, p.y), 0);
    vec4 d = a.x * texelFetch(uFrame, ivec2(p.x, q.y), 0) + b.x * texelFetch(uFrame, q, 0);
    oColour = (a.y * c + b.y * d) / ((a.x + b.x) * (a.y + b.y));
    return;
  }
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int y = first.y; y <= last.y; ++y) {
    float wy = max(min(float(y + 1), hi.y) - max(float(y), lo.y), 0.0);
    for (int x = first.x; x <= last.x; ++x) {
      float w = max(min(float(x + 1), hi.x) - max(float(x), lo.x), 0.0) * wy;
      sum += w * texelFetch(uFrame, clamp(ivec2(x, y), ivec2(0), texels - 1), 0);
      total += w;
    }
  }
  oColour = sum / total;
}
