// The second scene's button choice and gaiji, drawn here and written under
// the data folder by scene_pictures: system/select/gift_rose.png and
// gift_star.png with their lit "_on" twins (240 x 80 plates: a pink flower
// or a yellow star beside "ROSE" or "STAR" in block letters), and
// system/gaiji/heart.png (28 x 28, a pink heart on a clear ground, the
// picture of gaiji 0 in the message text). All of them are ours.
#pragma once
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "tools/picture_writer.h"
#include "tools/title_pictures.h"

namespace tools {

inline bool WriteChoicePictures(const std::filesystem::path& data) {
  const auto mix = [](int a, int b, double t) { return static_cast<int>(a + (b - a) * std::clamp(t, 0.0, 1.0)); };
  // A flower of five round petals about a yellow heart, and a five-pointed
  // star, both about (40, 40) in the plate.
  const auto rose = [](int x, int y) -> int {  // 0 none, 1 petal, 2 heart
    const double dx = x - 40, dy = y - 40, r = std::hypot(dx, dy);
    if (r < 7) return 2;
    const double a = std::atan2(dy, dx);
    return r < 14 + 10 * std::fabs(std::cos(2.5 * a)) ? 1 : 0;
  };
  const auto star = [](int x, int y) {
    const double dx = x - 40, dy = y - 40, r = std::hypot(dx, dy);
    const double a = std::atan2(dy, dx) + M_PI / 2;
    return r < 12 + 14 * std::pow(std::fabs(std::cos(2.5 * a)), 3);
  };
  bool ok = true;
  for (const bool isRose : {true, false})
    for (const bool lit : {false, true}) {
      const std::string label = isRose ? "ROSE" : "STAR";
      const std::string file =
          std::string("system/select/gift_") + (isRose ? "rose" : "star") + (lit ? "_on.png" : ".png");
      ok &= WritePng("scene_pictures", data / file, 240, 80, [=](int x, int y) -> Rgba {
        const int edge = std::min({x, y, 239 - x, 79 - y});
        if (edge < 3) return {230, 235, 255, 255};
        if (OnBlockText(label, 96, 26, 4, x, y)) return {255, 255, 255, 255};
        if (isRose) {
          const int part = rose(x, y);
          if (part == 2) return {255, 220, 80, 255};
          if (part == 1) return {240, 90, 140, 255};
        } else if (star(x, y)) {
          return {255, 215, 60, 255};
        }
        if (lit) return {mix(240, 190, y / 80.0), mix(150, 90, y / 80.0), 50, 240};
        return {20, mix(50, 24, y / 80.0), mix(130, 70, y / 80.0), 230};
      });
    }
  // The heart: two discs over a point, in one pink.
  ok &= WritePng("scene_pictures", data / "system/gaiji/heart.png", 28, 28, [](int x, int y) -> Rgba {
    const double px = x + 0.5, py = y + 0.5;
    const bool lobes = std::hypot(px - 9, py - 10) < 6.5 || std::hypot(px - 19, py - 10) < 6.5;
    const bool point = py >= 10 && py < 25 && std::fabs(px - 14) < (25 - py) * 0.85;
    return lobes || point ? Rgba{240, 70, 130, 255} : Rgba{0, 0, 0, 0};
  });
  return ok;
}

}  // namespace tools
