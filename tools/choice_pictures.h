// The second scene's button choice and gaiji, drawn here and written under
// the data folder by scene_pictures: system/select/gift_rose.png and
// gift_star.png with their lit "_on" twins (240 x 80 plates: a pink flower
// or a yellow star beside "ROSE" or "STAR" in block letters), and
// system/gaiji/heart.png (28 x 28, a pink heart on a clear ground, the
// picture of gaiji 0 in the message text); the rest stop's picture choice
// system/select/rest_bench.png and rest_fountain.png with their "_on" twins
// (240 x 80: a bench or a fountain beside "BENCH" or "FOUNTAIN"); the way
// home's list of plans system/select/plan_bakery.png and plan_books.png with
// their "_on" twins (440 x 72 plates: a loaf or a book at the left, room for
// the title the engine writes), the plans' description panel
// system/select/plan_panel.png (400 x 300: a light band for the heading over
// a dark body for the text), the mark system/select/plan_mark.png (56 x 28,
// "NEW" on red), and the list's scroll bar Parts/mission/arrow.png (16 x
// 400), arrow_button.png and arrow_button_over.png (16 x 32). All of them
// are ours.
#pragma once
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "tools/picture_writer.h"
#include "tools/title_pictures.h"

namespace tools {

// The rest stop's picture choice and the way home's list of plans (see
// the top of the file).
inline bool WriteRestAndPlanPictures(const std::filesystem::path& data) {
  const auto mix = [](int a, int b, double t) { return static_cast<int>(a + (b - a) * std::clamp(t, 0.0, 1.0)); };
  bool ok = true;
  // A bench (seat, back and legs) and a fountain (basin and a jet), both
  // about (40, 40).
  const auto bench = [](int x, int y) {
    const bool back = x >= 14 && x < 66 && y >= 22 && y < 30;
    const bool seat = x >= 10 && x < 70 && y >= 40 && y < 46;
    const bool legs = (std::abs(x - 18) < 3 || std::abs(x - 62) < 3) && y >= 46 && y < 60;
    const bool posts = (std::abs(x - 18) < 2 || std::abs(x - 62) < 2) && y >= 30 && y < 40;
    return back || seat || legs || posts;
  };
  const auto fountain = [](int x, int y) -> int {  // 0 none, 1 stone, 2 water
    const bool basin = y >= 48 && y < 60 && std::abs(x - 40) < 28 - (y - 48) / 2;
    if (basin) return 1;
    // A jet that rises from the basin and falls both ways in arcs.
    const double dx = x - 40;
    const bool jet = std::fabs(dx) < 2.5 && y >= 16 && y < 48;
    const double fall = 16 + (dx * dx) / 14.0;
    const bool arcs = std::fabs(dx) > 2 && std::fabs(dx) < 22 && std::fabs(y - fall) < 2.0;
    return jet || arcs ? 2 : 0;
  };
  for (const bool isBench : {true, false})
    for (const bool lit : {false, true}) {
      const std::string label = isBench ? "BENCH" : "FOUNTAIN";
      const std::string file =
          std::string("system/select/rest_") + (isBench ? "bench" : "fountain") + (lit ? "_on.png" : ".png");
      ok &= WritePng("scene_pictures", data / file, 240, 80, [=](int x, int y) -> Rgba {
        const int edge = std::min({x, y, 239 - x, 79 - y});
        if (edge < 3) return {230, 235, 255, 255};
        if (OnBlockText(label, 86, 30, 3, x, y)) return {255, 255, 255, 255};
        if (isBench) {
          if (bench(x, y)) return {170, 110, 60, 255};
        } else if (const int part = fountain(x, y)) {
          return part == 1 ? Rgba{190, 190, 200, 255} : Rgba{120, 200, 255, 255};
        }
        if (lit) return {mix(80, 40, y / 80.0), mix(190, 130, y / 80.0), mix(120, 80, y / 80.0), 240};
        return {20, mix(80, 40, y / 80.0), mix(70, 40, y / 80.0), 230};
      });
    }
  // The plans: a loaf of bread and an open book at (12..60, 12..60).
  const auto loaf = [](int x, int y) -> int {  // 0 none, 1 crust, 2 score
    const double dx = (x - 36) / 24.0, dy = (y - 40) / 16.0;
    if (dx * dx + dy * dy >= 1) return 0;
    return (std::abs((x - 36) - (y - 40)) % 12 < 2 && y < 44) ? 2 : 1;
  };
  const auto book = [](int x, int y) -> int {  // 0 none, 1 cover, 2 page
    if (x < 12 || x >= 60 || y < 20 || y >= 58) return 0;
    if (y >= 54 || x < 14 || x >= 58) return 1;
    return std::abs(x - 36) < 1 ? 1 : 2;
  };
  for (const bool isBakery : {true, false})
    for (const bool lit : {false, true}) {
      const std::string file =
          std::string("system/select/plan_") + (isBakery ? "bakery" : "books") + (lit ? "_on.png" : ".png");
      ok &= WritePng("scene_pictures", data / file, 440, 72, [=](int x, int y) -> Rgba {
        const int edge = std::min({x, y, 439 - x, 71 - y});
        if (edge < 2) return {90, 70, 40, 255};
        if (isBakery) {
          if (const int part = loaf(x, y)) return part == 2 ? Rgba{250, 220, 150, 255} : Rgba{200, 130, 50, 255};
        } else if (const int part = book(x, y)) {
          return part == 1 ? Rgba{60, 90, 170, 255} : Rgba{250, 248, 235, 255};
        }
        if (lit) return {255, mix(236, 214, y / 72.0), mix(180, 140, y / 72.0), 245};
        return {mix(246, 226, y / 72.0), mix(236, 214, y / 72.0), mix(214, 190, y / 72.0), 235};
      });
    }
  // The description panel: a light band for the black heading, a dark body
  // for the white text, a thin gold frame.
  ok &= WritePng("scene_pictures", data / "system/select/plan_panel.png", 400, 300, [&](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 399 - x, 299 - y});
    if (edge < 3) return {220, 180, 90, 255};
    if (y < 70) return {250, 240, 215, 245};
    if (y < 73) return {220, 180, 90, 255};
    return {mix(40, 24, (y - 73) / 227.0), mix(46, 28, (y - 73) / 227.0), mix(70, 44, (y - 73) / 227.0), 235};
  });
  // The mark: "NEW" in white on a red tag.
  ok &= WritePng("scene_pictures", data / "system/select/plan_mark.png", 56, 28, [](int x, int y) -> Rgba {
    if (OnBlockText("NEW", 3, 4, 3, x, y)) return {255, 255, 255, 255};
    const int edge = std::min({x, y, 55 - x, 27 - y});
    return edge < 1 ? Rgba{150, 20, 30, 255} : Rgba{220, 40, 50, 255};
  });
  // The list's scroll bar: a dark track and a light knob.
  ok &= WritePng("scene_pictures", data / "Parts/mission/arrow.png", 16, 400, [](int x, int y) -> Rgba {
    const int edge = std::min({x, y, 15 - x, 399 - y});
    return edge < 2 ? Rgba{150, 150, 160, 255} : Rgba{50, 52, 60, 220};
  });
  for (const bool lit : {false, true})
    ok &= WritePng("scene_pictures",
                   data / (lit ? "Parts/mission/arrow_button_over.png" : "Parts/mission/arrow_button.png"), 16, 32,
                   [=](int x, int y) -> Rgba {
                     const int edge = std::min({x, y, 15 - x, 31 - y});
                     if (edge < 2) return {90, 90, 100, 255};
                     return lit ? Rgba{255, 255, 255, 255} : Rgba{200, 200, 210, 255};
                   });
  return ok;
}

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
  ok &= WriteRestAndPlanPictures(data);
  return ok;
}

}  // namespace tools
