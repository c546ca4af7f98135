// showcase_picture: draws the sample game's showcase picture (a small
// landscape postcard of our own: sky, sun, hills, a lake and an orange frame)
// and writes it as a PNG with the library's own writer.
//
//   showcase_picture <output.png>
//
// The frame is 4 dots of 0xFF8000 so that the picture's corners are easy to
// find on screen; everything inside is opaque too.
#include <cmath>
#include <cstdio>

#include "tools/picture_writer.h"

namespace {

constexpr int kWidth = 160, kHeight = 120, kFrame = 4;

struct Rgb {
  int r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return {static_cast<int>(a.r + (b.r - a.r) * t + 0.5), static_cast<int>(a.g + (b.g - a.g) * t + 0.5),
          static_cast<int>(a.b + (b.b - a.b) * t + 0.5)};
}

Rgb Dot(int x, int y) {
  if (x < kFrame || y < kFrame || x >= kWidth - kFrame || y >= kHeight - kFrame) return {0xFF, 0x80, 0x00};
  const double horizon = 78;
  // Lake: the sky's colours, darker, with ripples.
  if (y >= horizon) {
    const double t = (y - horizon) / (kHeight - horizon);
    Rgb water = Mix({40, 90, 160}, {10, 30, 80}, t);
    if ((static_cast<int>(x * 0.5 + y * 1.7) % 9) == 0) water = Mix(water, {220, 230, 255}, 0.5);
    return water;
  }
  // Hills: two sine ridges.
  const double far = 58 + 8 * std::sin(x * 0.06) + 4 * std::sin(x * 0.17 + 1.0);
  const double near = 68 + 6 * std::sin(x * 0.045 + 2.0) + 3 * std::sin(x * 0.21);
  if (y >= near) return Mix({60, 150, 70}, {30, 90, 40}, (y - near) / (horizon - near));
  if (y >= far) return Mix({110, 130, 170}, {90, 110, 150}, (y - far) / 20.0);
  // Sun with a soft rim, then the sky.
  const double dx = x - 112, dy = y - 36, d = std::sqrt(dx * dx + dy * dy);
  const Rgb sky = Mix({255, 170, 120}, {70, 130, 220}, 1.0 - y / horizon);
  if (d < 14) return {255, 240, 170};
  if (d < 20) return Mix({255, 220, 140}, sky, (d - 14) / 6);
  return sky;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: showcase_picture <output.png>\n");
    return 2;
  }
  return tools::WritePng("showcase_picture", argv[1], kWidth, kHeight,
                         [](int x, int y) -> tools::Rgba {
                           const Rgb c = Dot(x, y);
                           return {c.r, c.g, c.b, 255};
                         })
             ? 0
             : 1;
}
